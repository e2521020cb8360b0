#include "cli/cli_host.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "cli/signals.h"
#include "engine/messages.h"

extern char** environ;

namespace tessaly::cli {

namespace {

std::string Duration(double seconds) {
  long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  }
  return buf;
}

// One line from standard input, read byte by byte (a terminal hands over
// whole lines). False at the end of the input with nothing read, on an
// error, or once a stop signal arrived: the wait is polled, so a signal
// that lands just before the read still ends it.
bool ReadStdinLine(std::string& line) {
  line.clear();
  for (;;) {
    if (StopSignal() != 0) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !line.empty();
    if (c == '\n') return true;
    line.push_back(c);
  }
}

// Reads one line from the terminal; echo off when `secret`. A stop signal
// ends the wait with false.
bool ReadTerminalLine(bool secret, std::string& line) {
  std::optional<TerminalEchoOff> quiet;
  if (secret) quiet.emplace(STDIN_FILENO);
  bool ok = ReadStdinLine(line);
  if (quiet && quiet->active()) {
    quiet.reset();
    std::fputs("\n", stderr);
  }
  return ok && StopSignal() == 0;
}

std::string StripOneNewline(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

std::string ReadPassword(const std::string& flag, const std::string& file, const char* env,
                         const char* prompt, bool wanted) {
  if (!file.empty()) {
    int fd = file == "-" ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw UsageError(flag + ": cannot read " + file + ": " + std::strerror(errno));
    std::string data;
    char buf[4096];
    for (;;) {
      ssize_t got = read(fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        int e = errno;
        if (fd != STDIN_FILENO) close(fd);
        throw UsageError(flag + ": cannot read " + file + ": " + std::strerror(e));
      }
      if (got == 0) break;
      data.append(buf, static_cast<size_t>(got));
    }
    if (fd != STDIN_FILENO) close(fd);
    return StripOneNewline(data);
  }
  if (const char* v = std::getenv(env)) return v;
  if (wanted && isatty(STDIN_FILENO)) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    std::string line;
    ReadTerminalLine(true, line);
    return line;
  }
  return {};
}

}  // namespace

void ResolvePasswords(CliConfig& config) {
  if (config.userPasswordFile == "-" && config.ownerPasswordFile == "-") {
    throw UsageError(
        "--user-password-file and --owner-password-file cannot both read standard input");
  }
  bool wanted = config.settings.encrypt != 0;
  config.settings.userPassword =
      ReadPassword("--user-password-file", config.userPasswordFile, "TESSALY_USER_PASSWORD",
                   "User (open) password, empty for none: ", wanted);
  if (StopSignal() != 0) return;  // interrupted at the prompt
  config.settings.ownerPassword =
      ReadPassword("--owner-password-file", config.ownerPasswordFile, "TESSALY_OWNER_PASSWORD",
                   "Owner password: ", wanted);
}

bool OpenFolder(const std::string& folder, std::string& why) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "xdg-open";
  std::string arg = folder;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    why = std::string("xdg-open: ") + std::strerror(rc);
    return false;
  }
  return true;
}

CliHost::CliHost(std::vector<std::string> rows, OverwriteAnswer overwrite, bool open, bool quiet)
    : rows_(std::move(rows)),
      overwrite_(overwrite),
      open_(open),
      quiet_(quiet),
      bar_(!quiet && isatty(STDERR_FILENO)),
      start_(std::chrono::steady_clock::now()) {}

bool CliHost::IsCancelled() { return StopSignal() != 0 || stdoutError_ != 0; }

void CliHost::ClearBar() {
  if (barShown_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    barShown_ = false;
  }
}

void CliHost::Message(const std::string& text) {
  ClearBar();
  std::fprintf(stderr, "tessaly-cli: %s\n", text.c_str());
  std::fflush(stderr);
}

void CliHost::SetRowStatus(int row, RowStatus status) {
  ClearBar();
  std::fprintf(stdout, "%s\t%s\n", RowPath(row).c_str(), messages::StatusText(status));
  // Standard output gone (a closed pipe, a full disk): the run stops.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && stdoutError_ == 0) {
    stdoutError_ = errno != 0 ? errno : EIO;
  }
}

bool CliHost::Ask(const RunQuestion& question) {
  if (question.kind != QuestionKind::Overwrite) return open_;  // closing questions: --open
  std::string text = messages::QuestionText(question);
  if (overwrite_ == OverwriteAnswer::Yes) return true;
  if (overwrite_ == OverwriteAnswer::No) {
    Message(text + " No (--no-overwrite)");
    return false;
  }
  if (!isatty(STDIN_FILENO)) {
    Message(text + " No (no terminal to ask; --overwrite replaces it)");
    return false;
  }
  ClearBar();
  std::fprintf(stderr, "tessaly-cli: %s [y/N] ", text.c_str());
  std::fflush(stderr);
  std::string line;
  if (!ReadTerminalLine(false, line)) return false;
  return line == "y" || line == "Y" || line == "yes" || line == "Yes" || line == "YES";
}

void CliHost::Notify(const RunNotice& notice) {
  if (notice.kind == NoticeKind::SettingsRefused) {
    Message("error: " + FlagForSetting(notice.setting) + ": " + notice.cause);
    return;
  }
  std::string prefix = notice.kind == NoticeKind::FrameFailed ? "warning: " : "error: ";
  Message(prefix + messages::NoticeText(notice));
}

void CliHost::ShowOutput(const std::string& folder) {
  std::string why;
  if (!OpenFolder(folder, why)) Message("cannot show " + folder + ": " + why);
}

void CliHost::OnProgress(const RunProgress& p) {
  if (!bar_) return;
  auto now = std::chrono::steady_clock::now();
  bool last = p.framesDone >= p.framesExpected;
  if (!last && barShown_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  double elapsed = std::chrono::duration<double>(now - start_).count();
  double rate = elapsed > 0 ? p.framesDone / elapsed : 0;
  int total = std::max(p.framesExpected, p.framesDone);
  double left = rate > 0 ? (total - p.framesDone) / rate : 0;
  const int width = 24;
  int filled = total > 0 ? p.framesDone * width / total : width;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(static_cast<size_t>(width), '.');
  std::fprintf(stderr, "\r\033[K[%s] %d/%d pages  %.1f/s  %s left", bar.c_str(), p.framesDone,
               total, rate, Duration(left).c_str());
  std::fflush(stderr);
  barShown_ = true;
}

int ExitStatus(const RunResult& r) {
  if (r.outcome != RunOutcome::Completed) return 3;
  if (r.outputsRefused > 0) return 3;
  if (r.rowsFailed > 0 || r.framesFailed > 0) return 1;
  return 0;
}

int CliHost::Finish(const ConversionSettings& s, const RunResult& r) {
  ClearBar();
  int status = ExitStatus(r);
  const int rows = RowCount();
  switch (r.outcome) {
    case RunOutcome::Completed: {
      if (quiet_) break;
      std::ostringstream m;
      if (s.outputType == 0) {
        m << "wrote " << s.outputPath << ": " << r.pagesWritten
          << (r.pagesWritten == 1 ? " page" : " pages");
      } else {
        m << "wrote " << r.outputs.size() << (r.outputs.size() == 1 ? " file" : " files")
          << " into " << FolderOf(s.outputPath + "x");
      }
      m << " from " << r.rowsConverted << " of " << rows << (rows == 1 ? " image" : " images");
      if (r.rowsFailed) m << "; " << r.rowsFailed << " could not be loaded";
      if (r.framesFailed) m << "; " << r.framesFailed << " frames could not be embedded";
      if (r.outputsDeclined) m << "; " << r.outputsDeclined << " existing files kept";
      if (r.outputsRefused) m << "; " << r.outputsRefused << " outputs refused";
      Message(m.str());
      break;
    }
    case RunOutcome::Declined:
      Message("nothing written: " + s.outputPath + " exists and was not replaced");
      break;
    case RunOutcome::Cancelled:
      if (stdoutError_ != 0 && StopSignal() == 0) {
        Message(std::string("error: cannot write to standard output: ") +
                std::strerror(stdoutError_) + "; stopped, the output was not written");
      } else {
        Message("cancelled; the output was not written");
      }
      break;
    case RunOutcome::Refused:
    case RunOutcome::Failed:
      if (r.outputs.empty()) {
        Message("nothing written under " + s.outputPath);
      } else {
        Message("stopped; the " + std::to_string(r.outputs.size()) +
                " files written before stay in " + FolderOf(s.outputPath + "x"));
      }
      break;
    case RunOutcome::NotStarted:
      Message("nothing to do");
      break;
  }
  return status;
}

}  // namespace tessaly::cli
