// The frame header of a JPEG file the writer embeds as it is: its size,
// components and precision, read from the file's markers.
#pragma once

#include <string>

namespace tessaly::internal {

struct JpegHeader {
  unsigned width = 0;
  unsigned height = 0;
  unsigned components = 0;
  unsigned precision = 0;
};

// Finds the frame header (SOFn). Returns an empty text, or why the file is
// no JPEG that can be embedded.
std::string ReadJpegHeader(int fd, JpegHeader& header);

}  // namespace tessaly::internal
