// A file the coders write: created (mode 0600, replacing what was at the
// path), written in full, and removed again unless Finish succeeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessaly::imaging {

class OutFile {
 public:
  // Throws ImagingError(WriteFailed) when the file cannot be created.
  explicit OutFile(std::string path);
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Writes all of `data`; throws ImagingError(WriteFailed) when it cannot.
  void Write(const uint8_t* data, size_t size);
  // Writes the pieces (start, size) one after the other, many to a system
  // call; throws ImagingError(WriteFailed) when it cannot.
  void WritePieces(const std::vector<std::pair<const uint8_t*, size_t>>& pieces);
  // Closes the file, which then stays; throws ImagingError(WriteFailed).
  void Finish();

 private:
  [[noreturn]] void Fail(int error) const;
  std::string path_;
  int fd_ = -1;
  bool done_ = false;
};

}  // namespace tessaly::imaging
