#include "engine/pdf/checked_output_device_internal.h"

#include <fcntl.h>
#include <podofo/base/PdfError.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_util.h"

namespace tessaly::internal {

CheckedOutputDevice::CheckedOutputDevice(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), buffer_(kBufferSize) {}

// The owner decides what happens to unwritten bytes (Sync or throw away).
CheckedOutputDevice::~CheckedOutputDevice() = default;

void CheckedOutputDevice::Fail(int err) {
  if (error_ == 0) error_ = err != 0 ? err : EIO;
  throw PoDoFo::PdfError(PoDoFo::ePdfError_InvalidDeviceOperation, __FILE__, __LINE__,
                         "cannot write " + name_ + ": " + ErrorText());
}

std::string CheckedOutputDevice::ErrorText() const {
  return error_ != 0 ? ErrnoText(error_) : std::string();
}

bool CheckedOutputDevice::FlushBuffer() {
  if (bufferUsed_ == 0) return true;
  if (!PWriteAll(fd_, buffer_.data(), bufferUsed_, static_cast<off_t>(bufferStart_))) {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    return false;
  }
  bufferStart_ += bufferUsed_;
  bufferUsed_ = 0;
  return SyncAsItGoes();
}

bool CheckedOutputDevice::SyncAsItGoes() {
  // Everything before bufferStart_ has been handed to the kernel.
  if (bufferStart_ < syncedTo_ + kSyncStep) {
    if (bufferStart_ >= writebackFrom_ + kWritebackStep) {
      // The disk starts on what has come so far and the run goes on. Only
      // a start: the final Sync (or the next fdatasync) waits for the bytes
      // and reports any failure to write them. A file that cannot take the
      // hint (a pipe) is no failure.
      sync_file_range(fd_, static_cast<off_t>(writebackFrom_),
                      static_cast<off_t>(bufferStart_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
      writebackFrom_ = bufferStart_;
    }
    return true;
  }
  while (fdatasync(fd_) != 0) {
    if (errno == EINTR) continue;
    // Devices and pipes cannot be synced; that is no write failure. Any
    // other failure is one, and it is kept: a later fsync may not report
    // it again.
    if (errno == EINVAL || errno == EROFS) break;
    if (error_ == 0) error_ = errno;
    return false;
  }
  syncedTo_ = bufferStart_;
  writebackFrom_ = bufferStart_;
  return true;
}

void CheckedOutputDevice::Write(const char* data, size_t size) {
  if (abandoned_) return;
  if (error_ != 0) Fail(error_);
  if (size == 0) return;

  const bool insideBuffer = position_ >= bufferStart_ && position_ <= bufferStart_ + bufferUsed_ &&
                            position_ - bufferStart_ + size <= buffer_.size();
  if (!insideBuffer) {
    if (!FlushBuffer()) Fail(error_);
    bufferStart_ = position_;
    if (size >= buffer_.size()) {
      if (!PWriteAll(fd_, data, size, static_cast<off_t>(position_))) Fail(errno);
      position_ += size;
      bufferStart_ = position_;
      length_ = std::max(length_, position_);
      if (!SyncAsItGoes()) Fail(error_);
      return;
    }
  }
  const size_t at = position_ - bufferStart_;
  std::memcpy(buffer_.data() + at, data, size);
  bufferUsed_ = std::max(bufferUsed_, at + size);
  position_ += size;
  length_ = std::max(length_, position_);
}

void CheckedOutputDevice::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0) {
    va_end(args);
    Fail(EINVAL);
  }
  PrintV(format, needed, args);
  va_end(args);
}

void CheckedOutputDevice::PrintV(const char* format, long bytes, va_list args) {
  if (bytes < 0) Fail(EINVAL);
  std::vector<char> text(static_cast<size_t>(bytes) + 1);
  const int written = std::vsnprintf(text.data(), text.size(), format, args);
  if (written < 0) Fail(EINVAL);
  Write(text.data(), std::min(static_cast<size_t>(written), static_cast<size_t>(bytes)));
}

size_t CheckedOutputDevice::Read(char* data, size_t size) {
  if (error_ != 0) Fail(error_);
  if (!FlushBuffer()) Fail(error_);
  bufferStart_ = position_;
  size_t total = 0;
  while (total < size) {
    const ssize_t n = pread(fd_, data + total, size - total, static_cast<off_t>(position_ + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  position_ += total;
  bufferStart_ = position_;
  return total;
}

bool CheckedOutputDevice::ReadBack(size_t offset, char* data, size_t size) {
  if (error_ != 0 || abandoned_ || offset + size > length_) return false;
  if (offset >= bufferStart_ && offset + size <= bufferStart_ + bufferUsed_) {
    std::memcpy(data, buffer_.data() + (offset - bufferStart_), size);
    return true;
  }
  if (offset + size > bufferStart_ && !FlushBuffer()) return false;
  size_t total = 0;
  while (total < size) {
    const ssize_t n = pread(fd_, data + total, size - total, static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    total += static_cast<size_t>(n);
  }
  return true;
}

void CheckedOutputDevice::Seek(size_t offset) {
  if (abandoned_) return;
  if (error_ != 0) Fail(error_);
  position_ = offset;  // Write moves the buffer when it has to
}

void CheckedOutputDevice::Flush() {
  if (abandoned_) return;
  if (error_ != 0) Fail(error_);
  if (!FlushBuffer()) Fail(error_);
  bufferStart_ = position_;
}

bool CheckedOutputDevice::Sync() {
  if (abandoned_ || error_ != 0) return false;
  if (!FlushBuffer()) return false;
  bufferStart_ = position_;
  while (fsync(fd_) != 0) {
    if (errno == EINTR) continue;
    // Devices and pipes cannot be synced; that is no write failure.
    if (errno == EINVAL || errno == EROFS) break;
    error_ = errno;
    return false;
  }
  return true;
}

}  // namespace tessaly::internal
