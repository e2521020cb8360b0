// Small POSIX file helpers shared by the writers of the engine and the
// settings: private temporary files beside a target, checked writes, and
// syncing a folder after a rename.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace tessaly {

// The folder of a path: "." when the path names no folder.
std::string FolderOf(const std::string& path);

// Creates a new, empty file with a random name in `folder` (O_EXCL, so an
// existing file or link is never reused), mode 0666 less the umask. Returns
// the descriptor and sets `tempPath`; returns -1 with errno set on failure.
// The file is locked (flock) for as long as the descriptor stays open, so
// that RemoveStaleTempFiles knows it is in use.
int CreateTempFileIn(const std::string& folder, std::string& tempPath);

// Removes the files CreateTempFileIn made in `folder` that a process which
// ended without cleaning up left behind: those of this user, unchanged for
// a few seconds, whose lock nobody holds. A live process's file is never
// touched. Best effort; returns how many were removed.
int RemoveStaleTempFiles(const std::string& folder);

// Whether a left-behind temporary file or folder may go: of this user,
// unchanged for a few seconds, and `fd` (open on it) takes its lock.
// The lock, when taken, stays with `fd`.
bool TakeAbandoned(int fd, bool folder);

// Writes every byte (at the file position, or at `offset`), retrying partial
// writes and EINTR. False with errno set.
bool WriteAll(int fd, const char* data, size_t size);
bool PWriteAll(int fd, const char* data, size_t size, off_t offset);

// How MoveWithoutReplacing claims the new name. Each way is tried in turn,
// from `first` on, when the file system cannot do the one before.
enum class NoReplaceWay {
  Rename,  // renameat2 with RENAME_NOREPLACE: one atomic step
  Link,    // a second name made with link(), then the first removed
  Claim,   // an empty file made with O_EXCL, then renamed onto (no hard links)
};

// Moves `from` to `to` unless something already stands at `to`. Returns 0,
// EEXIST when `to` is taken (`from` is then left as it was), or another
// errno value on failure.
int MoveWithoutReplacing(const std::string& from, const std::string& to,
                         NoReplaceWay first = NoReplaceWay::Rename);

// Whether `path` is a regular file (not followed when it is a link) or
// names nothing; `exists` tells which. False for anything else, or when
// it cannot be looked at.
bool IsRegularOrMissing(const std::string& path, bool& exists);

// fsync on a folder, so that a rename inside it survives a crash. Best effort.
void SyncFolder(const std::string& folder);

// strerror(err) without the thread-safety trap of strerror.
std::string ErrnoText(int err);

// Owns a file descriptor: closed when the object goes (or Reset).
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Closes and reports whether close succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace tessaly
