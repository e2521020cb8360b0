#include "engine/run/temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/file_util.h"
#include "engine/errors.h"

namespace tessaly {

std::string TempFolder::SystemRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? std::string(tmp) : std::string("/tmp");
}

TempFolder::TempFolder(const std::string& root) {
  std::string base = root.empty() ? SystemRoot() : root;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/tessaly-run-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkdtemp makes the folder with mode 0700 and a name no one else holds.
  {
    StopSignalsHeld held;  // created and listed as one step
    if (!mkdtemp(buf.data())) {
      int e = errno;
      throw OutputError(base, std::string("cannot create a temporary folder: ") + ErrnoText(e));
    }
    path_ = buf.data();
    listed_.Set(path_, CleanupKind::Folder);
  }
  lockFd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lockFd_ >= 0) {
    while (flock(lockFd_, LOCK_EX | LOCK_NB) != 0 && errno == EINTR) {
    }
  }
  root_ = base;
}

TempFolder::~TempFolder() {
  listed_.Clear();
  // remove_all does not follow symbolic links found inside the folder.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (lockFd_ >= 0) close(lockFd_);
}

namespace {

// "tessaly-run-" and the six characters mkdtemp chose.
bool IsRunFolderName(const char* name) {
  return std::strncmp(name, "tessaly-run-", 12) == 0 && std::strlen(name) == 18 &&
         std::strchr(name + 12, '/') == nullptr;
}

}  // namespace

int TempFolder::RemoveAbandoned(const std::string& root) {
  DIR* dir = opendir(root.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* e = readdir(dir)) {
    if (!IsRunFolderName(e->d_name)) continue;
    const std::string path = root + "/" + e->d_name;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (TakeAbandoned(fd, true)) {
      // Held locked while it goes, so no other run takes it meanwhile.
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
      if (!ec) ++removed;
    }
    close(fd);
  }
  closedir(dir);
  return removed;
}

std::string TempJpegName(int row, int frame) {
  if (frame == 0) return "ATemp" + std::to_string(row) + ".jpg";
  return "ATemp" + std::to_string(row) + "_" + std::to_string(frame) + ".jpg";
}

}  // namespace tessaly
