/*
 * Provides the low-level steps for putting an output file in place: finding a path's folder,
 * creating a uniquely named temporary file in it, writing bytes in full and syncing the folder.
 * The file calls report failure by their return value and leave the cause in errno, which
 * ErrnoText turns into words. SyncFolder is the exception: it is best effort and returns nothing.
 */
#include "engine/file_util_internal.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace tessaly::internal {

// "a/b.pdf" gives "a", "b.pdf" gives "." and "/b.pdf" gives "/", so the result can be opened as a
// folder in each case.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

// Returns two digits a byte and caps `bytes` at 16, the size of `raw`.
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
    // Starts at `got`, so bytes the kernel did deliver are kept.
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
    // O_EXCL makes creation fail if the name exists; mode 0666 leaves the final permissions to the
    // umask.
    const int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      tempPath = std::move(candidate);
      return fd;
    }
    // Only a name clash is worth another try; for other errors errno still holds open's cause.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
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
    // A write that makes no progress would loop forever, so it becomes an I/O error.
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

bool WriteAll(int fd, const char* data, size_t size) {
  return WriteFully(fd, data, size, nullptr);
}

bool PWriteAll(int fd, const char* data, size_t size, off_t offset) {
  return WriteFully(fd, data, size, &offset);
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

}  // namespace tessaly::internal
