#include "base/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace tessaly {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

std::string RandomHex(size_t bytes) {
  unsigned char raw[16] = {};
  if (bytes > sizeof raw) bytes = sizeof raw;
  size_t got = 0;
  while (got < bytes) {
    const ssize_t n = getrandom(raw + got, bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (got < bytes) {
    // No entropy source: fall back to the clock and a counter. O_EXCL still
    // guarantees that nothing existing is reused.
    static unsigned long long counter = 0;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    unsigned long long mix = static_cast<unsigned long long>(ts.tv_nsec) ^
                             (static_cast<unsigned long long>(ts.tv_sec) << 30) ^ ++counter;
    for (size_t i = got; i < bytes; ++i) {
      mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
      raw[i] = static_cast<unsigned char>(mix >> 56);
    }
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    out.push_back(kHex[raw[i] >> 4]);
    out.push_back(kHex[raw[i] & 15]);
  }
  return out;
}

}  // namespace

int CreateTempFileIn(const std::string& folder, std::string& tempPath) {
  const std::string prefix = (folder == "/" ? std::string() : folder) + "/.tessaly-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string candidate = prefix + RandomHex(8) + ".part";
    const int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Marks the file as in use; a file system without locks still works.
      while (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EINTR) {
      }
      tempPath = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

namespace {

// A file or folder left by a process that died keeps its last change
// time; one just made has not been locked yet for a moment. Anything
// changed more recently than this is left alone.
constexpr time_t kAbandonedAfterSeconds = 10;

bool IsTempFileName(const char* name) {
  // ".tessaly-" + 16 hex digits + ".part"
  const size_t n = std::strlen(name);
  if (n != 9 + 16 + 5 || std::strncmp(name, ".tessaly-", 9) != 0 ||
      std::strcmp(name + 25, ".part") != 0) {
    return false;
  }
  for (size_t i = 9; i < 25; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

bool TakeAbandoned(int fd, bool folder) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
  if (st.st_uid != geteuid()) return false;
  if (time(nullptr) - st.st_mtime < kAbandonedAfterSeconds) return false;
  int rc;
  while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return rc == 0;
}

int RemoveStaleTempFiles(const std::string& folder) {
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return 0;
  }
  int removed = 0;
  while (const dirent* e = readdir(dir)) {
    if (!IsTempFileName(e->d_name)) continue;
    const int fd = openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // The name must still be the file whose lock was taken.
    if (TakeAbandoned(fd, false) && fstat(fd, &held) == 0 &&
        fstatat(dirFd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
        unlinkat(dirFd, e->d_name, 0) == 0) {
      ++removed;
    }
    close(fd);
  }
  closedir(dir);
  return removed;
}

namespace {

// Writes every byte, at *offset (advanced) when given, else at the file
// position; retries partial writes and EINTR.
bool WriteFully(int fd, const char* data, size_t size, off_t* offset) {
  while (size > 0) {
    const ssize_t n = offset != nullptr ? pwrite(fd, data, size, *offset) : write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    if (offset != nullptr) *offset += n;
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, const char* data, size_t size) { return WriteFully(fd, data, size, nullptr); }

bool PWriteAll(int fd, const char* data, size_t size, off_t offset) {
  return WriteFully(fd, data, size, &offset);
}

namespace {

// The errors by which a file system says it cannot do a kind of operation.
bool Unsupported(int err) {
  return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP || err == EPERM;
}

}  // namespace

int MoveWithoutReplacing(const std::string& from, const std::string& to, NoReplaceWay first) {
  if (first == NoReplaceWay::Rename) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EPERM here is a real refusal (a sticky folder), not a missing feature.
    if (errno == EPERM || !Unsupported(errno)) return errno;
    first = NoReplaceWay::Link;
  }
  if (first == NoReplaceWay::Link) {
    if (link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return 0;
    }
    if (!Unsupported(errno)) return errno;
    first = NoReplaceWay::Claim;
  }
  // The name is this process's once the empty file is made; the rename then
  // replaces only that.
  const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  close(fd);
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  const int err = errno;
  unlink(to.c_str());
  return err;
}

bool IsRegularOrMissing(const std::string& path, bool& exists) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    exists = false;
    return errno == ENOENT;
  }
  exists = true;
  return S_ISREG(st.st_mode);
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::string ErrnoText(int err) {
  char buf[256];
  // GNU strerror_r returns the message (maybe not in buf).
  const char* text = strerror_r(err, buf, sizeof buf);
  return text ? std::string(text) : "error " + std::to_string(err);
}

}  // namespace tessaly
