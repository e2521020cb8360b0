// A PoDoFo output device over a file descriptor whose every write, flush and
// seek is checked. PoDoFo's own file device ignores errors of buffered
// writes and of closing, so a full disk gives a truncated file and no error;
// this one raises PdfError at the first failure and remembers the cause.
#pragma once

#include <podofo/base/PdfOutputDevice.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

namespace tessaly::internal {

class CheckedOutputDevice : public PoDoFo::PdfOutputDevice {
 public:
  // Writes at the file's offsets from 0 on. The descriptor is not owned.
  // `name` is the file's name in messages.
  CheckedOutputDevice(int fd, std::string name);
  ~CheckedOutputDevice() override;
  CheckedOutputDevice(const CheckedOutputDevice&) = delete;
  CheckedOutputDevice& operator=(const CheckedOutputDevice&) = delete;

  size_t GetLength() const override { return length_; }
  void Print(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void PrintV(const char* format, long bytes, va_list args) override
      __attribute__((format(printf, 2, 0)));
  void Write(const char* data, size_t size) override;
  size_t Read(char* data, size_t size) override;
  void Seek(size_t offset) override;
  size_t Tell() const override { return position_; }
  void Flush() override;

  // Hands every buffered byte to the kernel and fsyncs the file. False (and
  // failed()) when that fails.
  bool Sync();
  // Copies bytes already written at `offset` (from the buffer or the file).
  // False when they cannot be had, e.g. a write-only descriptor.
  bool ReadBack(size_t offset, char* data, size_t size);
  // From now on writes are dropped without error: the output is being
  // thrown away and the library may still try to write while it unwinds.
  void Abandon() { abandoned_ = true; }

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }
  // "No space left on device" and the like; empty while nothing failed.
  std::string ErrorText() const;
  const std::string& name() const { return name_; }

 private:
  bool FlushBuffer();
  [[noreturn]] void Fail(int err);
  // Makes each further kSyncStep bytes handed to the kernel durable while
  // the document is still being made (the pictures of later pages are
  // being prepared meanwhile): the final Sync then has only the last part
  // to wait for, when nothing else is left to do. False (and failed()) when
  // that fails.
  bool SyncAsItGoes();

  static constexpr size_t kBufferSize = 64 * 1024;
  static constexpr size_t kSyncStep = size_t{8} << 20;
  // Between those, every kWritebackStep bytes handed to the kernel are
  // sent on to the disk at once (sync_file_range), without waiting: the
  // final Sync of a smaller document then waits for less.
  static constexpr size_t kWritebackStep = size_t{256} << 10;

  int fd_;
  std::string name_;
  std::vector<char> buffer_;
  size_t bufferStart_ = 0;  // file offset of buffer_[0]
  size_t bufferUsed_ = 0;
  size_t position_ = 0;
  size_t length_ = 0;
  size_t syncedTo_ = 0;       // what SyncAsItGoes has made durable
  size_t writebackFrom_ = 0;  // what it has not yet sent to the disk
  int error_ = 0;
  bool abandoned_ = false;
};

}  // namespace tessaly::internal
