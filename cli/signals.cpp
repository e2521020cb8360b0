#include "cli/signals.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "base/emergency_cleanup.h"

namespace tessaly::cli {

namespace {

std::atomic<int> gStopSignal{0};

// The terminal whose echo is off, and its settings before (-1: none).
std::atomic<int> gEchoFd{-1};
termios gSavedTerminal{};

static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

void RestoreEcho() noexcept {
  const int fd = gEchoFd.exchange(-1);
  if (fd >= 0) tcsetattr(fd, TCSANOW, &gSavedTerminal);
}

extern "C" void OnStopSignal(int sig) {
  const int savedErrno = errno;
  // Echo comes back at once: a prompt interrupted here ends right after.
  RestoreEcho();
  int none = 0;
  if (sig != SIGQUIT && gStopSignal.compare_exchange_strong(none, sig)) {
    errno = savedErrno;
    return;  // the run notices and stops, cleaning up on its way out
  }
  // Asked again (or SIGQUIT): no waiting for the run.
  EmergencyCleanup::RemoveListedNow();
  _exit(128 + sig);
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&sa.sa_mask, sig);
  // No SA_RESTART: a prompt waiting for a line returns at once.
  sa.sa_flags = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int StopSignal() { return gStopSignal.load(); }

TerminalEchoOff::TerminalEchoOff(int fd) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Published before echo goes off, so a signal in between restores it.
  gSavedTerminal = saved;
  gEchoFd.store(fd);
  if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
    gEchoFd.store(-1);
    return;
  }
  active_ = true;
}

TerminalEchoOff::~TerminalEchoOff() {
  if (active_) RestoreEcho();
}

}  // namespace tessaly::cli
