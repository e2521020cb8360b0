/*
 * Gives tests a size-limited tmpfs or a read-only directory, mounted in a separate mount
 * namespace. Both kinds enter the namespace first, leave the reason in why_ on failure, and record
 * the directory in dir_ for the destructor to unmount. A separate helper looks a program up on
 * PATH.
 */
#include "tests/engine/mount_fixture.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessaly::test {

namespace {

std::string Text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool PrivateMount::EnterNamespace() {
  // Shared by all objects: the namespace is left only once, however many mounts follow.
  static bool entered = false;
  if (entered) return true;
  if (unshare(CLONE_NEWNS) != 0) {
    why_ = Text("unshare(CLONE_NEWNS)");
    return false;
  }
  // A new namespace can still share mount events with the old one; without this, the test's mounts
  // could spread to the host.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why_ = Text("making / private");
    return false;
  }
  entered = true;
  return true;
}

bool PrivateMount::Tmpfs(const std::string& dir, const std::string& size) {
  if (!EnterNamespace()) return false;
  const std::string options = "size=" + size;
  if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_ = Text("mounting a tmpfs");
    return false;
  }
  dir_ = dir;
  return true;
}

bool PrivateMount::ReadOnly(const std::string& dir) {
  if (!EnterNamespace()) return false;
  // Binding the directory onto itself makes it a mount point, so the remount below affects it and
  // not its whole filesystem.
  if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    why_ = Text("bind mount");
    return false;
  }
  // Set before the remount, so the destructor undoes the bind even if that fails.
  dir_ = dir;
  if (mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    why_ = Text("remounting read-only");
    return false;
  }
  return true;
}

PrivateMount::~PrivateMount() {
  // Detaching works even while files under the mount are still open.
  if (!dir_.empty()) umount2(dir_.c_str(), MNT_DETACH);
}

}  // namespace tessaly::test

namespace tessaly::test {

std::string Tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // Empty entries are skipped: "/a::/b" tries /a, then /b.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

}  // namespace tessaly::test
