// How tessaly-cli ends on a signal. SIGINT, SIGTERM and SIGHUP ask the run
// to stop: it drops its work, removes its temporary folder and the partly
// written output, and the program exits with 128 + the signal number. A
// second such signal, or SIGQUIT, removes those at once and exits with 128 +
// that signal's number. SIGPIPE is ignored: a failed write to standard
// output is seen (and ends the run) where it happens.
#pragma once

namespace tessaly::cli {

void InstallSignalHandlers();

// The first stop signal received (SIGINT, SIGTERM, SIGHUP); 0 when none.
int StopSignal();

// Turns echo off on a terminal for a secret answer, and back on when it goes
// away or when a signal ends the program meanwhile. Does nothing when `fd`
// is not a terminal.
class TerminalEchoOff {
 public:
  explicit TerminalEchoOff(int fd);
  ~TerminalEchoOff();
  TerminalEchoOff(const TerminalEchoOff&) = delete;
  TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace tessaly::cli
