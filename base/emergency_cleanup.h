// Files and folders a process that must end at once (a second Ctrl-C, a
// fatal signal) removes before it goes: a run's private temporary folder and
// the partly written output. Each is listed for as long as it exists;
// RemoveListedNow may be called from a signal handler.
#pragma once

#include <signal.h>

#include <string>

namespace tessaly {

enum class CleanupKind {
  File,    // removed with unlink
  Folder,  // its entries (files only) removed, then the folder
};

// Lists a path while the object lives. A path that cannot be listed (too
// long, every place taken) is simply not removed early: the ordinary
// clean-up on the way out still removes it.
class EmergencyCleanup {
 public:
  EmergencyCleanup() = default;
  EmergencyCleanup(const std::string& path, CleanupKind kind) { Set(path, kind); }
  ~EmergencyCleanup() { Clear(); }
  EmergencyCleanup(const EmergencyCleanup&) = delete;
  EmergencyCleanup& operator=(const EmergencyCleanup&) = delete;

  // Lists `path` instead of whatever was listed before.
  void Set(const std::string& path, CleanupKind kind);
  // No longer listed (the path was removed, or renamed into place).
  void Clear() noexcept;

  // Removes every listed path, without allocating or locking: safe in a
  // signal handler, on any thread. Does not stop the threads that may be
  // writing into them: the caller ends the process right after.
  static void RemoveListedNow() noexcept;

  // A module that holds its own copy of this list (it links this room
  // statically) hands its RemoveListedNow here, so that the program's call
  // removes what the module listed too. At most a few; ignored beyond.
  static void AlsoRemoveWith(void (*remover)() noexcept) noexcept;

 private:
  int slot_ = -1;
};

// Holds the stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) back on this
// thread while it lives: around creating a path and listing it, so that a
// handler never finds it created but not yet listed.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace tessaly
