/*
 * Writes one output file that survives only if it is completed. Opening truncates the path, writes
 * append in call order, and Finish closes the file and marks it done. An object destroyed before
 * that, as when an exception unwinds, removes the path.
 */
#include "imaging/out_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/file_util.h"
#include "imaging/errors.h"

namespace tessaly::imaging {

OutFile::OutFile(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // A throw here skips the destructor, so nothing is unlinked.
  if (fd_ < 0) Fail(errno);
}

OutFile::~OutFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!done_) ::unlink(path_.c_str());
}

void OutFile::Write(const uint8_t* data, size_t size) {
  if (!WriteAll(fd_, reinterpret_cast<const char*>(data), size)) Fail(errno);
}

void OutFile::WritePieces(const std::vector<std::pair<const uint8_t*, size_t>>& pieces) {
  std::vector<iovec> batch;
  size_t next = 0;
  while (next < pieces.size()) {
    batch.clear();
    for (; next < pieces.size() && batch.size() < IOV_MAX; ++next) {
      // An all-empty batch would make writev return 0, which is treated as an error below.
      if (pieces[next].second == 0) continue;
      batch.push_back({const_cast<uint8_t*>(pieces[next].first), pieces[next].second});
    }
    // A short write leaves the rest of a piece, and the pieces after it.
    size_t first = 0;
    while (first < batch.size()) {
      const ssize_t n = ::writev(fd_, batch.data() + first, static_cast<int>(batch.size() - first));
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) errno = EIO;
      if (n <= 0) Fail(errno);
      auto left = static_cast<size_t>(n);
      // With pieces of 100 and 50 bytes and n = 120, the first is dropped and the second resumes
      // at byte 20 with 30 left.
      for (; first < batch.size() && left >= batch[first].iov_len; ++first) {
        left -= batch[first].iov_len;
      }
      if (left > 0) {
        batch[first].iov_base = static_cast<char*>(batch[first].iov_base) + left;
        batch[first].iov_len -= left;
      }
    }
  }
}

void OutFile::Finish() {
  const int fd = fd_;
  // Cleared before close, so that the destructor cannot close the descriptor again if Fail throws.
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
  done_ = true;
}

void OutFile::Fail(int error) const {
  throw ImagingError(ErrorKind::WriteFailed, Format::Unknown,
                     "cannot write " + path_ + ": " + ErrnoText(error));
}

}  // namespace tessaly::imaging
