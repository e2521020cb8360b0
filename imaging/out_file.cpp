#include "imaging/out_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/file_util.h"
#include "imaging/errors.h"

namespace tessaly::imaging {

OutFile::OutFile(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) Fail(errno);
}

OutFile::~OutFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!done_) ::unlink(path_.c_str());
}

void OutFile::Write(const uint8_t* data, size_t size) {
  if (!WriteAll(fd_, reinterpret_cast<const char*>(data), size)) Fail(errno);
}

void OutFile::Finish() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
  done_ = true;
}

void OutFile::Fail(int error) const {
  throw ImagingError(ErrorKind::WriteFailed, Format::Unknown,
                     "cannot write " + path_ + ": " + ErrnoText(error));
}

}  // namespace tessaly::imaging
