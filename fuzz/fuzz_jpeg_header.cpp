// The frame header the PDF writer reads from a JPEG it embeds as it is,
// from a file a few kilobytes at a time, dropping the segments it has
// walked: it must find the frame header a walk over the whole data in
// memory finds, with the same fields, or say why not.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/pdf/jpeg_header_internal.h"
#include "imaging/jpeg_segments.h"

namespace {

using tessaly::internal::JpegHeader;

// The input as a file, in memory, rewound for each input.
int InputFile(const uint8_t* data, size_t size) {
  static const int fd = [] {
    const int f = memfd_create("fuzz.jpg", MFD_CLOEXEC);
    if (f < 0) std::abort();
    return f;
  }();
  if (ftruncate(fd, 0) != 0) std::abort();
  for (size_t at = 0; at < size;) {
    const ssize_t n = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
    if (n <= 0) std::abort();
    at += static_cast<size_t>(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
  return fd;
}

// The first frame header of the whole data, walked in memory: false when
// the walk stops, or meets the scan or the end of the image, first.
bool FrameHeaderInMemory(const uint8_t* data, size_t size, JpegHeader& h) {
  using namespace tessaly::imaging;
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
  JpegSegments walk(data, size, 2);
  JpegSegment s;
  while (walk.Next(s)) {
    if (s.marker == 0xD9 || s.marker == 0xDA) return false;
    if (s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xC8 &&
        s.marker != 0xCC) {
      if (s.size < 6) return false;
      h.precision = s.body[0];
      h.height = unsigned{s.body[1]} << 8 | s.body[2];
      h.width = unsigned{s.body[3]} << 8 | s.body[4];
      h.components = s.body[5];
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JpegHeader read;
  const std::string problem = tessaly::internal::ReadJpegHeader(InputFile(data, size), read);
  JpegHeader walked;
  const bool found = FrameHeaderInMemory(data, size, walked);
  const bool usable = found && walked.width != 0 && walked.height != 0 && walked.precision == 8 &&
                      (walked.components == 1 || walked.components == 3 || walked.components == 4);
  if (problem.empty() != usable) std::abort();
  if (problem.empty() &&
      (read.width != walked.width || read.height != walked.height ||
       read.components != walked.components || read.precision != walked.precision)) {
    std::abort();
  }
  return 0;
}
