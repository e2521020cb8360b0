#include "base/emergency_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>

namespace tessaly {

namespace {

constexpr int kSlots = 32;
constexpr size_t kMaxPath = 4096;

// A slot is free (0), being written (1) or listed (2). Only a listed slot is
// read by RemoveListedNow, so it never sees a half-written path.
struct Slot {
  std::atomic<int> state{0};
  CleanupKind kind = CleanupKind::File;
  char path[kMaxPath] = {};
};

Slot gSlots[kSlots];

// The RemoveListedNow of modules with their own list (AlsoRemoveWith).
using Remover = void (*)() noexcept;
constexpr int kRemovers = 4;
std::atomic<Remover> gRemovers[kRemovers];

static_assert(std::atomic<int>::is_always_lock_free, "slot states must be usable in a handler");

// linux_dirent64 as the getdents64 system call fills it.
struct DirEntry64 {
  unsigned long long ino;
  long long off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// Removes the files in the folder, then the folder. Only system calls: no
// allocation, no stdio, no locks. Files another thread creates meanwhile
// are taken by a second pass.
void RemoveFolder(const char* path) noexcept {
  for (int pass = 0; pass < 3; ++pass) {
    const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    alignas(8) char buf[4096];
    for (;;) {
      const long got = syscall(SYS_getdents64, dir, buf, sizeof buf);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        const auto* e = reinterpret_cast<const DirEntry64*>(buf + at);
        at += e->reclen;
        const char* name = e->name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        unlinkat(dir, name, 0);
      }
    }
    close(dir);
    if (rmdir(path) == 0) return;
  }
}

}  // namespace

void EmergencyCleanup::Set(const std::string& path, CleanupKind kind) {
  Clear();
  if (path.empty() || path.size() >= kMaxPath) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!gSlots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
    gSlots[i].kind = kind;
    gSlots[i].state.store(2);
    slot_ = i;
    return;
  }
}

void EmergencyCleanup::Clear() noexcept {
  if (slot_ < 0) return;
  gSlots[slot_].state.store(0);
  slot_ = -1;
}

StopSignalsHeld::StopSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void EmergencyCleanup::AlsoRemoveWith(void (*remover)() noexcept) noexcept {
  if (remover == nullptr || remover == &EmergencyCleanup::RemoveListedNow) return;
  for (std::atomic<Remover>& r : gRemovers) {
    Remover expected = nullptr;
    if (r.compare_exchange_strong(expected, remover) || expected == remover) return;
  }
}

void EmergencyCleanup::RemoveListedNow() noexcept {
  for (Slot& s : gSlots) {
    if (s.state.load() != 2) continue;
    if (s.kind == CleanupKind::Folder) {
      RemoveFolder(s.path);
    } else {
      unlink(s.path);
    }
  }
  for (std::atomic<Remover>& r : gRemovers) {
    if (const Remover remover = r.load(); remover != nullptr) remover();
  }
}

}  // namespace tessaly
