/*
 * Turns a conversion run's callbacks into terminal output: rows become status lines or JSON
 * objects, questions become prompts or fixed answers, and notices go to stderr.
 * SetRowStatusWithCause queues a row in held_, OnProgress adds its pages and files, and
 * EmitSettled prints from the front, which keeps list order. Finish prints the rows still queued,
 * counts again what is on disk and settles the exit status. Passwords take a separate path:
 * ScrubPasswordEnvironment must run first, because ResolvePasswords reads the values it put into
 * the config.
 */
#include "cli/cli_host.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "base/file_util.h"
#include "cli/signals.h"
#include "cli/text_out.h"
#include "engine/run/messages.h"

extern char** environ;

namespace tessaly::cli {

namespace {

// Rounds to the nearest second and treats a negative time as 0. 59.6 becomes 60 and prints as
// "1:00"; 3725.4 becomes 3725 and prints as "1:02:05".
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
    // The 100 ms limit sends the loop back to the signal check even when nothing is typed. A
    // timeout and EINTR are handled alike: try again.
    const int ready = poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    char c = 0;
    // One byte at a time leaves everything after the newline unread. A larger read could swallow
    // the line meant for the next call, such as the repeated password.
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // Input that ends without a newline still counts as a line if it gave any bytes, so a final
    // "y" is a valid answer.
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
  // The Enter typed with echo off does not show, so the line break is written here; otherwise the
  // next prompt would continue on the same line.
  if (quiet && quiet->active()) {
    quiet.reset();
    std::fputs("\n", stderr);
  }
  // Checked again, so a line completed just as a stop signal came in is not taken as an answer.
  return ok && StopSignal() == 0;
}

// Every trailing CR and LF goes: no reader can type them.
void StripLineEnds(std::string& s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
    s.back() = '\0';
    s.pop_back();
  }
}

// Tries the file first ("-" is standard input), then a terminal prompt, and gives an empty
// password when there is neither. Descriptors opened here are closed on every way out, but
// standard input is left open.
std::string ReadPassword(const std::string& flag, const std::string& file, const char* prompt,
                         const char* what) {
  if (!file.empty()) {
    int fd = file == "-" ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw UsageError(flag + ": cannot read " + file + ": " + std::strerror(errno));
    // Reserved once, so that no copy of the password is left behind by a
    // reallocation; read up to one byte past the limit to see it passed.
    std::string data;
    data.reserve(kMaxPasswordFileBytes + 1);
    char buf[256];
    for (;;) {
      // Never 0: with 1024 bytes held the room is 1, and receiving that byte makes 1025, which
      // throws below. A read of length 0 would return 0 and look like the end of the file.
      const size_t room = kMaxPasswordFileBytes + 1 - data.size();
      ssize_t got = read(fd, buf, std::min(sizeof buf, room));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        // Saved first, because close may change errno before the message is built.
        int e = errno;
        if (fd != STDIN_FILENO) close(fd);
        WipeString(data);
        throw UsageError(flag + ": cannot read " + file + ": " + std::strerror(e));
      }
      if (got == 0) break;
      data.append(buf, static_cast<size_t>(got));
      // The stack buffer held a piece of the password too, so it is cleared in each round rather
      // than once at the end.
      explicit_bzero(buf, sizeof buf);
      // Line ends count here, since they are stripped only after the loop: 1024 password bytes
      // plus a newline are refused.
      if (data.size() > kMaxPasswordFileBytes) {
        if (fd != STDIN_FILENO) close(fd);
        WipeString(data);
        throw UsageError(flag + ": " + file + " holds more than " +
                         std::to_string(kMaxPasswordFileBytes) +
                         " bytes; a password file holds the password alone");
      }
    }
    if (fd != STDIN_FILENO) close(fd);
    StripLineEnds(data);
    return data;
  }
  if (isatty(STDIN_FILENO)) {
    std::string first, second;
    // ReadStdinLine appends byte by byte; with the room reserved, a line up to the limit does not
    // move to a new buffer and leave a copy behind.
    first.reserve(kMaxPasswordFileBytes);
    second.reserve(kMaxPasswordFileBytes);
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    ReadTerminalLine(true, first);
    std::fputs("Again, to confirm: ", stderr);
    std::fflush(stderr);
    ReadTerminalLine(true, second);
    StripLineEnds(first);
    StripLineEnds(second);
    // Compared after the line ends are gone. The second copy is wiped at once, and the first too
    // before the throw on a mismatch.
    const bool same = first == second;
    WipeString(second);
    if (!same) {
      WipeString(first);
      throw UsageError(std::string("the two ") + what +
                       " passwords typed differ; nothing was written");
    }
    return first;
  }
  // No file and no terminal: the password is empty, and nothing is asked.
  return {};
}

// The variable's value, wiped where the environment holds it and removed,
// so that no child (xdg-open) inherits it.
std::string TakeEnvironmentPassword(const char* name, bool* found) {
  std::string value;
  // `found` tells a variable that is set but empty from one that is not set; the returned string
  // is empty in both cases.
  if (char* v = std::getenv(name)) {
    if (found) *found = true;
    value.reserve(std::strlen(v) + 1);
    value = v;
    // Must come before unsetenv, which only takes the entry out of the environment and leaves its
    // bytes in memory.
    explicit_bzero(v, std::strlen(v));
  }
  unsetenv(name);
  return value;
}

}  // namespace

void WipeString(std::string& s) {
  // The whole buffer: a moved-from or shortened string keeps old bytes there.
  explicit_bzero(s.data(), s.capacity());
  s.clear();
}

std::vector<std::string> ScrubPasswordEnvironment(CliConfig& config) {
  bool user = false, owner = false;
  // Both variables are taken before --encrypt is looked at, so they leave the environment in
  // either case.
  std::string u = TakeEnvironmentPassword(kUserPasswordVariable, &user);
  std::string o = TakeEnvironmentPassword(kOwnerPasswordVariable, &owner);
  std::vector<std::string> warnings;
  if (config.settings.encrypt) {
    // Filled only when the variable existed. A variable set to nothing therefore gives an engaged,
    // empty optional, which ResolvePasswords accepts as an answer instead of prompting.
    if (user) config.envUserPassword = u;
    if (owner) config.envOwnerPassword = o;
  } else if (user || owner) {
    // Whoever set them meant the file to be protected; it will not be.
    const std::string names = user && owner ? std::string(kUserPasswordVariable) + " and " +
                                                  kOwnerPasswordVariable + " are"
                              : user ? std::string(kUserPasswordVariable) + " is"
                                     : std::string(kOwnerPasswordVariable) + " is";
    warnings.push_back(names + " set but --encrypt is not given: the PDF is not protected");
  }
  // The config received copies, so these locals are wiped separately.
  WipeString(u);
  WipeString(o);
  return warnings;
}

std::vector<std::string> ResolvePasswords(CliConfig& config) {
  std::vector<std::string> warnings;
  if (!config.settings.encrypt) return warnings;  // the variables alone change nothing
  // Standard input can be read to its end only once; the second password would find nothing left.
  if (config.userPasswordFile == "-" && config.ownerPasswordFile == "-") {
    throw UsageError(
        "--user-password-file and --owner-password-file cannot both read standard input");
  }
  // The references point into `config`, so the loop below writes the passwords straight into the
  // settings and clears the environment copies in place.
  struct Source {
    const char* flag;
    const std::string& file;
    std::optional<std::string>& env;
    const char* prompt;
    std::string& into;
    const char* what;
  };
  Source sources[] = {
      {"--user-password-file", config.userPasswordFile, config.envUserPassword,
       "User (open) password, empty for none: ", config.settings.userPassword, "user"},
      {"--owner-password-file", config.ownerPasswordFile, config.envOwnerPassword,
       "Owner password: ", config.settings.ownerPassword, "owner"},
  };
  for (Source& src : sources) {
    WipeString(src.into);
    // A file named by flag wins over the environment. The test is whether the optional is engaged,
    // not whether its text is empty.
    if (src.file.empty() && src.env) {
      src.into = *src.env;
    } else {
      src.into = ReadPassword(src.flag, src.file, src.prompt, src.what);
    }
    // Wiped even when a file was used instead. The optional stays engaged with an empty string, so
    // a second call on the same config would take that as the password; call this once.
    if (src.env) WipeString(*src.env);
    if (StopSignal() != 0) return warnings;  // interrupted at the prompt
    // AES-256 takes up to 127 bytes (of the password after SASLprep).
    const bool aes = config.settings.aes256 != 0;
    // Compared in bytes, not characters. A 40-byte password with RC4 warns that only the first 32
    // are used; the setting itself keeps all 40.
    const size_t limit = aes ? 127 : kRc4PasswordBytes;
    if (src.into.size() > limit) {
      warnings.push_back(std::string("the ") + src.what + " password is longer than " +
                         std::to_string(limit) + " bytes; " + (aes ? "AES-256" : "RC4") +
                         " encryption uses only its first " + std::to_string(limit));
    }
  }
  if (config.settings.userPassword.empty() && config.settings.ownerPassword.empty()) {
    warnings.push_back(
        "--encrypt with both passwords empty: anyone can open the file and remove its "
        "restrictions");
  }
  return warnings;
}

bool OpenFolder(const std::string& folder, std::string& why) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets /dev/null for all three streams, so nothing it prints can mix with the status
  // lines, the JSON or a PDF on standard output.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // argv needs writable char pointers, hence the local strings. The folder is a single argument,
  // so spaces in it need no quoting.
  std::string program = "xdg-open";
  std::string arg = folder;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno, which is why `rc` goes to
  // strerror. The child is not waited for: true means it was started, not that a folder is
  // showing.
  int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    why = std::string("xdg-open: ") + std::strerror(rc);
    return false;
  }
  return true;
}

// The bar redraws one line in place with escape codes, so it needs a terminal on stderr. start_ is
// set here, and OnProgress measures its rate from this moment.
CliHost::CliHost(std::vector<const char*> rows, OverwriteAnswer overwrite, bool open, bool quiet,
                 Presentation presentation)
    : presentation_(std::move(presentation)),
      rows_(std::make_shared<const PathList>(PathList::Borrowing(std::move(rows)))),
      overwrite_(overwrite),
      open_(open),
      quiet_(quiet),
      bar_(!quiet && isatty(STDERR_FILENO)),
      start_(std::chrono::steady_clock::now()) {}

std::string CliHost::RowName(int row) const {
  return row == presentation_.stdinRow ? std::string(kStdinImage) : RowPath(row);
}

std::string CliHost::Shown(const std::string& text) const {
  const std::string& alias = presentation_.outputAlias;
  // An empty search text would match at every position, so no alias means no replacement.
  if (alias.empty()) return text;
  std::string out = text;
  // The search goes on after the inserted name, so the loop ends even if that name contains the
  // alias.
  for (auto at = out.find(alias); at != std::string::npos;
       at = out.find(alias, at + presentation_.outputAliasName.size())) {
    out.replace(at, alias.size(), presentation_.outputAliasName);
  }
  return out;
}

// Polled by the run to learn whether to stop. stdoutError_ is never reset, so once standard output
// has failed the answer stays true.
bool CliHost::IsCancelled() {
  ProbeStdout();
  return StopSignal() != 0 || stdoutError_ != 0;
}

void CliHost::CheckStdout() {
  // Standard output gone (a closed pipe, a full disk): the run stops.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && stdoutError_ == 0) {
    // Only the first error is kept. errno may be 0 when ferror reports an earlier write, and EIO
    // then keeps the field nonzero, since 0 means no failure.
    stdoutError_ = errno != 0 ? errno : EIO;
  }
}

void CliHost::ProbeStdout() {
  // Rows are printed once settled, so a pipe whose reader went away would
  // otherwise be noticed only then: the poll tells at once.
  if (stdoutError_ != 0 || presentation_.statusOnStderr) return;
  // No events are asked for because POLLERR and POLLHUP are reported anyway, and the zero timeout
  // never blocks. EPIPE is what a write to the closed pipe would have given.
  pollfd p{STDOUT_FILENO, 0, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0) stdoutError_ = EPIPE;
}

// Returns to the line's start and erases it. The flag keeps these escape codes out of a stderr
// where no bar was drawn.
void CliHost::ClearBar() {
  if (barShown_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    barShown_ = false;
  }
}

void CliHost::Message(const std::string& text) {
  ClearBar();
  // The alias is replaced before control characters are escaped, since escaping could change the
  // bytes the search has to match.
  std::fprintf(stderr, "tessaly-cli: %s\n", Printable(Shown(text)).c_str());
  std::fflush(stderr);
}

// The reference points into details_ or to a shared empty string, so it holds only until the row's
// entry is erased.
const std::string& CliHost::CauseOf(const HeldRow& h) const {
  static const std::string kNone;
  const auto it = details_.find(h.row);
  return it != details_.end() ? it->second.cause : kNone;
}

const std::vector<CliHost::Output>& CliHost::OutputsOf(const HeldRow& h) const {
  static const std::vector<Output> kNone;
  const auto it = details_.find(h.row);
  return it != details_.end() ? it->second.outputs : kNone;
}

void CliHost::SetCause(const HeldRow& h, const std::string& text) {
  // operator[] below would create an entry, so an empty cause is stored only over an existing one.
  // This keeps the map to rows that have something to say.
  if (text.empty() && details_.count(h.row) == 0) return;
  details_[h.row].cause = text;
}

void CliHost::SetRowStatus(int row, RowStatus status) { SetRowStatusWithCause(row, status, {}); }

void CliHost::SetRowStatusWithCause(int row, RowStatus status, const std::string& cause) {
  // A row reached as decoded that fails at a later frame: still one line,
  // failed with that cause, printed once settled like any other (with the
  // pages its other frames gave).
  if (!held_.empty() && held_.Last().row == row) {
    // `h` is a copy, so the change counts only after SetLast, which has to come before EmitSettled
    // reads the queue.
    HeldRow h = held_.Last();
    h.failed = status == RowStatus::LoadFailed;
    SetCause(h, cause);
    h.failedLate = true;
    held_.SetLast(h);
    EmitSettled();
    return;
  }
  HeldRow h;
  h.row = row;
  h.failed = status == RowStatus::LoadFailed;
  SetCause(h, cause);
  // A row that failed at once has no frames to wait for; a decoded row becomes done in OnProgress.
  h.done = h.failed;
  held_.Add(h);
  EmitSettled();
}

// Stops at the first row that is not settled, even if later ones are. In a single-file run with
// row 0 failed, row 1 decoded and row 2 failed, row 0 prints at once while rows 1 and 2 wait for
// Finish.
void CliHost::EmitSettled() {
  while (!held_.empty()) {
    const HeldRow h = held_.Front();
    if (h.failed && !h.failedLate) {
      Emit(h, Verdict::LoadFailed, CauseOf(h), {});
    } else if (h.failed && !SingleFile() && h.done) {
      // A late failure in a separate-files run waits for the last frame, because the row's other
      // frames may still add files to its line.
      Emit(h, Verdict::LoadFailed, CauseOf(h), OutputsOf(h));
    } else if (h.failed) {
      break;
    } else if (!SingleFile() && h.done) {
      Emit(h, Verdict::Converted, {}, OutputsOf(h));
    } else {
      break;
    }
    // Erased only after Emit, whose cause and outputs are references into this entry.
    details_.erase(h.row);
    held_.PopFront();
  }
}

// Builds two lists of equal length, so index i means the same file in both. "outputsHex" holds
// null where the name is valid UTF-8, and is left out altogether when every name is.
std::string CliHost::JsonOutputs(const std::vector<std::string>& outputs) const {
  std::string list = ",\"outputs\":[";
  std::string hex = ",\"outputsHex\":[";
  bool anyHex = false;
  for (size_t i = 0; i < outputs.size(); ++i) {
    const std::string name = Shown(outputs[i]);
    if (i > 0) {
      list += ",";
      hex += ",";
    }
    list += JsonString(name);
    if (IsUtf8(name)) {
      hex += "null";
    } else {
      hex.append("\"").append(Hex(name)).append("\"");
      anyHex = true;
    }
  }
  return list + "]" + (anyHex ? hex + "]" : std::string());
}

// Prints one row and counts it for the summary. Converted rows are tallied by how Finish can check
// them again: no file, the single PDF, or a list of their own files.
void CliHost::Emit(const HeldRow& h, Verdict verdict, const std::string& cause,
                   const std::vector<Output>& outputs) {
  std::vector<std::string> paths;
  int pages = 0;
  for (const Output& o : outputs) {
    paths.push_back(o.path);
    pages += o.pages;
  }
  if (verdict == Verdict::LoadFailed) {
    ++printedFailed_;
  } else if (verdict == Verdict::NotWritten) {
    ++printedNotWritten_;
  } else if (paths.empty()) {
    ++printedConverted_;
  } else if (SingleFile() && paths.size() == 1 && paths[0] == presentation_.singleOutput) {
    ++printedIntoSingle_;
  } else {
    printedOutputs_.push_back(paths);
  }
  const std::string name = RowName(h.row);
  ClearBar();
  if (presentation_.json) {
    // Indexed by the verdict's numeric value, so the words must stay in the order of the
    // RowVerdict enumerators.
    static const char* const kWords[] = {"converted", "failed", "not written"};
    // The row number is the zero-based index into the list, the same one RowPath takes. "pathHex"
    // is added only when the name is not valid UTF-8.
    std::string line = "{\"row\":" + std::to_string(h.row) + ",\"path\":" + JsonString(name);
    if (!IsUtf8(name)) line += ",\"pathHex\":\"" + Hex(name) + "\"";
    line += std::string(",\"status\":\"") + kWords[static_cast<int>(verdict)] + "\"";
    line += ",\"cause\":" + (cause.empty() ? std::string("null") : JsonString(Shown(cause)));
    line += ",\"pages\":" + std::to_string(pages) + JsonOutputs(paths) + "}\n";
    std::fputs(line.c_str(), stdout);
    CheckStdout();
    return;
  }
  const char* text = VerdictText(verdict, presentation_.language);
  std::FILE* out = presentation_.statusOnStderr ? stderr : stdout;
  std::fprintf(out, "%s\t%s\n", Printable(name).c_str(), text);
  if (out == stdout) {
    CheckStdout();
  } else {
    std::fflush(out);
  }
  // The plain status line has no place for a cause, so it follows on stderr. In JSON it is already
  // in the object, and that branch has returned.
  if (verdict == Verdict::LoadFailed && !cause.empty()) Message(name + ": " + cause);
}

bool CliHost::Ask(const RunQuestion& question) {
  if (question.kind != QuestionKind::Overwrite && question.kind != QuestionKind::ReplaceNonPdf) {
    // All kinds of question other than the two about existing files get the fixed answer from the
    // constructor.
    return open_;  // closing questions: --open
  }
  std::string text = messages::QuestionText(question);
  if (question.kind == QuestionKind::ReplaceNonPdf && overwrite_ == OverwriteAnswer::Yes) {
    // --overwrite stands for replacing PDFs, not whatever the name holds.
    Message("error: " + text +
            " No: --overwrite replaces only PDF files; delete it first or name another output");
    // Finish raises the exit status to 3 when this count is not 0, so a script learns that a file
    // was kept despite --overwrite.
    ++nonPdfKept_;
    return false;
  }
  if (overwrite_ == OverwriteAnswer::Yes) return true;
  if (overwrite_ == OverwriteAnswer::No) {
    Message(text + " No (--no-overwrite)");
    return false;
  }
  // With no terminal the answer is no, so a script neither hangs on the prompt nor loses a file.
  if (!isatty(STDIN_FILENO)) {
    Message(text + (question.kind == QuestionKind::ReplaceNonPdf
                        ? " No (no terminal to ask; delete it first or name another output)"
                        : " No (no terminal to ask; --overwrite replaces it)"));
    return false;
  }
  ClearBar();
  // Written directly rather than through Message, which would end the line; the answer is typed
  // right after the prompt.
  std::fprintf(stderr, "tessaly-cli: %s [y/N] ", Printable(text).c_str());
  std::fflush(stderr);
  std::string line;
  if (!ReadTerminalLine(false, line)) return false;
  // Anything else, an empty line included, means no, as the capital N in the prompt says.
  return line == "y" || line == "Y" || line == "yes" || line == "Yes" || line == "YES";
}

void CliHost::Notify(const RunNotice& notice) {
  if (notice.kind == NoticeKind::SettingsRefused) {
    Message("error: " + FlagForSetting(notice.setting, presentation_.given) + ": " + notice.cause);
    return;
  }
  // Notice kinds without a branch of their own below are reported as errors.
  const char* prefix = "error: ";
  if (notice.kind == NoticeKind::FrameFailed || notice.kind == NoticeKind::NoPageWritten) {
    prefix = "warning: ";
  } else if (notice.kind == NoticeKind::CharacterMissing) {
    prefix = "warning: ";
    warnings_.push_back(messages::NoticeText(notice));
  } else if (notice.kind == NoticeKind::OutputRenamed) {
    prefix = "";
    renamed_.emplace_back(notice.requestedPath, notice.path);
    // Emit compares a row's path with singleOutput and Finish looks for that file on disk, so the
    // field has to follow the new name.
    if (presentation_.singleOutput == notice.requestedPath)
      presentation_.singleOutput = notice.path;
  } else if (notice.kind == NoticeKind::FrameNotJpeg) {
    prefix = "note: ";
  }
  Message(prefix + messages::NoticeText(notice));
}

void CliHost::ShowOutput(const std::string& folder) {
  std::string why;
  if (!OpenFolder(folder, why)) Message("cannot show " + folder + ": " + why);
}

void CliHost::OnProgress(const RunProgress& p) {
  // pagesWritten is a running total: with 5 seen before and 7 reported now, this report accounts
  // for 2 pages.
  const int pages = p.pagesWritten - pagesSeen_;
  pagesSeen_ = p.pagesWritten;
  // Recorded apart from the held row, whose details are erased once it is printed; Finish goes
  // through this list for the summary.
  if (!p.output.empty()) written_.push_back({p.output, pages});
  if (!held_.empty() && held_.Last().row == p.row) {
    HeldRow h = held_.Last();
    h.pages += pages;
    if (!p.output.empty()) details_[h.row].outputs.push_back({p.output, pages});
    // Frames count from 0, so a row of 3 frames is done at frame 2. The comparison also settles a
    // row reported with a frame count of 0.
    if (p.frame >= p.frameCount - 1) h.done = true;
    held_.SetLast(h);
    EmitSettled();
  }
  // Only the drawing depends on the bar; the counts above are needed in every run.
  if (!bar_) return;
  auto now = std::chrono::steady_clock::now();
  bool last = p.framesDone >= p.framesExpected;
  // Redraws at most every 100 ms, except for the last frame and when no bar is showing, as after a
  // message has cleared it.
  if (!last && barShown_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  double elapsed = std::chrono::duration<double>(now - start_).count();
  double rate = elapsed > 0 ? p.framesDone / elapsed : 0;
  // The larger of the two keeps the bar within its width if more frames are done than expected.
  int total = std::max(p.framesExpected, p.framesDone);
  double left = rate > 0 ? (total - p.framesDone) / rate : 0;
  const int width = 24;
  // With 30 of 120 frames done in 10 seconds, 30 * 24 / 120 gives 6 marks and 18 dots, the rate is
  // 3.0/s and the 90 left take "0:30". A total of 0 shows a full bar.
  int filled = total > 0 ? p.framesDone * width / total : width;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(static_cast<size_t>(width), '.');
  std::fprintf(stderr, "\r\033[K[%s] %d/%d pages  %.1f/s  %s left", bar.c_str(), p.framesDone,
               total, rate, Duration(left).c_str());
  std::fflush(stderr);
  barShown_ = true;
}

// The order of the tests decides: a completed run with both a refused output and a failed row
// returns 3, not 1. A refusal gives 2 only when it names a setting.
int ExitStatus(const RunResult& r) {
  if (r.outcome == RunOutcome::Cancelled) return kExitCancelled;
  if (r.outcome == RunOutcome::Refused && !r.refusedSetting.empty()) return 2;
  if (r.outcome != RunOutcome::Completed) return 3;
  if (r.outputsRefused > 0) return 3;
  if (r.rowsFailed > 0 || r.framesFailed > 0 || r.outputsWithoutPages > 0) return 1;
  return 0;
}

namespace {

const char* OutcomeWord(RunOutcome o) {
  switch (o) {
    case RunOutcome::Completed:
      return "completed";
    case RunOutcome::Declined:
      return "declined";
    case RunOutcome::Refused:
      return "refused";
    case RunOutcome::Failed:
      return "failed";
    case RunOutcome::Cancelled:
      return "cancelled";
    case RunOutcome::NotStarted:
      return "not started";
  }
  return "";
}

// Follows symbolic links and accepts regular files only. Any failure of stat, a missing permission
// included, reads as not there.
bool OnDisk(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Files(size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

// What became of the files a run wrote before it stopped: "the 3 files
// completed before stay in out", or what is left of them.
std::string KeptFiles(const std::vector<std::string>& all, size_t onDisk, const std::string& verb,
                      const std::string& folder) {
  // The caller makes sure the list is not empty. With 3 files of which 2 are found, the result is
  // "2 of the 3 files completed before stay in out; the others are gone". A missing folder is
  // tested before the zero count, so that it is named as the reason.
  const std::string those = "the " + Files(all.size()) + " " + verb + " before";
  if (onDisk == all.size()) return those + (all.size() == 1 ? " stays in " : " stay in ") + folder;
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    return those + (all.size() == 1 ? " was" : " were") + " lost with " + folder +
           ", which was removed";
  }
  if (onDisk == 0) return those + (all.size() == 1 ? " is" : " are") + " gone from " + folder;
  return std::to_string(onDisk) + " of " + those + " stay in " + folder + "; the others are gone";
}

}  // namespace

int CliHost::Finish(const ConversionSettings& s, const RunResult& r) {
  ClearBar();
  int status = ExitStatus(r);
  // A lost standard output also ends the run as cancelled, by way of IsCancelled; it is reported
  // as a failure instead of 130.
  if (r.outcome == RunOutcome::Cancelled && stdoutError_ != 0) status = 3;
  if (nonPdfKept_ > 0 && status < 3) status = 3;  // a file --overwrite did not replace
  // Stopped by a signal: 128 + its number, as a shell reports a process it
  // ended (130 for Ctrl-C). A signal after the output was written changes
  // nothing.
  if (r.outcome != RunOutcome::Completed && StopSignal() != 0) status = 128 + StopSignal();
  const int rows = RowCount();

  // The rows still held: their pages reached a file only if the run went
  // through and that file is there.
  std::string cause = r.error;
  // The run's own error comes first, then a failed standard output, then cancellation. The last
  // text is for a run that names no reason but left no file.
  if (cause.empty() && stdoutError_ != 0) {
    cause = std::string("cannot write to standard output: ") + std::strerror(stdoutError_);
  } else if (cause.empty() && r.outcome == RunOutcome::Cancelled) {
    cause = "cancelled";
  } else if (cause.empty()) {
    cause = "the output is not on disk";
  }
  const bool completed = r.outcome == RunOutcome::Completed;
  // The tests run left to right, so outputs[0] is read only when it exists.
  const bool singleOnDisk = SingleFile() && completed && !r.outputs.empty() && OnDisk(r.outputs[0]);
  held_.ForEach([&](const HeldRow& h) {
    if (h.failed) {
      // A row that failed at a later frame names the pages of its other
      // frames that reached a file.
      std::vector<Output> kept;
      if (h.failedLate && SingleFile() && singleOnDisk && h.pages > 0) {
        kept.push_back({presentation_.singleOutput, h.pages});
      } else if (h.failedLate) {
        for (const Output& o : OutputsOf(h)) {
          if (OnDisk(o.path)) kept.push_back(o);
        }
      }
      Emit(h, Verdict::LoadFailed, CauseOf(h), kept);
    } else if (SingleFile() && singleOnDisk && h.pages > 0) {
      Emit(h, Verdict::Converted, {}, {{presentation_.singleOutput, h.pages}});
    } else if (completed && h.pages == 0) {
      Emit(h, Verdict::Converted, {}, {});  // decoded; no page of it was made
    } else {
      // A row can read as not written and still list files: those its earlier frames completed
      // before the run stopped.
      std::vector<Output> kept;
      for (const Output& o : OutputsOf(h)) {
        if (OnDisk(o.path)) kept.push_back(o);
      }
      Emit(h, Verdict::NotWritten, cause, kept);
    }
  });
  held_.Clear();
  details_.clear();

  // Counted on disk: a file written earlier may have gone since (its
  // folder removed while the run went on).
  std::vector<std::string> outputs;
  int pages = 0;
  if (SingleFile()) {
    if (singleOnDisk) {
      outputs.push_back(r.outputs[0]);
      pages = r.pagesWritten;
    }
  } else {
    for (const Output& o : written_) {
      if (OnDisk(o.path)) {
        outputs.push_back(o.path);
        pages += o.pages;
      }
    }
  }
  const int failed = printedFailed_;
  int converted = printedConverted_, notWritten = printedNotWritten_;
  // One check of the PDF decides for all rows that went into it.
  if (printedIntoSingle_ > 0 && OnDisk(presentation_.singleOutput)) {
    converted += printedIntoSingle_;
  } else {
    notWritten += printedIntoSingle_;
  }
  for (const std::vector<std::string>& files : printedOutputs_) {
    // A row counts as converted only if all its files are still there; with one of three gone it
    // moves to not written, though its printed line stays as it was.
    if (!std::all_of(files.begin(), files.end(), OnDisk)) {
      ++notWritten;
    } else {
      ++converted;
    }
  }
  if (presentation_.json) {
    std::string line =
        std::string("{\"summary\":true,\"outcome\":\"") + OutcomeWord(r.outcome) +
        "\",\"exitStatus\":" + std::to_string(status) + ",\"images\":" + std::to_string(rows) +
        ",\"converted\":" + std::to_string(converted) + ",\"failed\":" + std::to_string(failed) +
        ",\"notWritten\":" + std::to_string(notWritten) + ",\"pages\":" + std::to_string(pages) +
        JsonOutputs(outputs);
    if (!r.error.empty()) line += ",\"error\":" + JsonString(Shown(r.error));
    if (!warnings_.empty()) {
      line += ",\"warnings\":[";
      for (size_t i = 0; i < warnings_.size(); ++i) {
        if (i > 0) line += ",";
        line += JsonString(Shown(warnings_[i]));
      }
      line += "]";
    }
    if (!renamed_.empty()) {
      line += ",\"renamed\":[";
      for (size_t i = 0; i < renamed_.size(); ++i) {
        if (i > 0) line += ",";
        line += "{\"requested\":" + JsonString(Shown(renamed_[i].first)) +
                ",\"output\":" + JsonString(Shown(renamed_[i].second)) + "}";
      }
      line += "]";
    }
    line += "}\n";
    std::fputs(line.c_str(), stdout);
  }
  // The summary carries the status computed so far. If this flush fails, the raised value reaches
  // only the caller of Finish.
  CheckStdout();
  if (stdoutError_ != 0 && status < 3) status = 3;  // the report did not reach its reader

  // The added letter gives a path ending in a slash a last component: "out/" becomes "out/x",
  // which lies in the same folder as the files.
  const std::string folder = FolderOf(s.outputPath + "x");
  switch (r.outcome) {
    case RunOutcome::Completed: {
      // Quiet drops only the message of a completed run; the other outcomes are still reported.
      if (quiet_) break;
      std::ostringstream m;
      if (s.outputType == OutputType::Merged && r.outputs.empty()) {
        m << "nothing written: no page for " << s.outputPath;
      } else if (s.outputType == OutputType::Merged) {
        m << "wrote " << r.outputs.front() << ": " << r.pagesWritten
          << (r.pagesWritten == 1 ? " page" : " pages");
      } else {
        m << "wrote " << Files(r.outputs.size()) << " into " << folder;
      }
      m << " from " << converted << " of " << rows << (rows == 1 ? " image" : " images");
      if (failed) m << "; " << failed << " could not be loaded";
      if (r.framesFailed) m << "; " << r.framesFailed << " frames could not be embedded";
      if (r.outputsDeclined) m << "; " << r.outputsDeclined << " existing files kept";
      if (r.outputsRefused) m << "; " << r.outputsRefused << " outputs refused";
      // `outputs` holds what was found on disk, r.outputs what the run wrote: 5 written and 3
      // found gives "2 of them are gone since".
      if (outputs.size() < r.outputs.size()) {
        m << "; " << (r.outputs.size() - outputs.size()) << " of them are gone since";
      }
      Message(m.str());
      break;
    }
    case RunOutcome::Declined:
      Message("nothing written: " + s.outputPath + " exists and was not replaced");
      break;
    case RunOutcome::Cancelled:
      // If a signal came as well, it takes precedence here, just as it does for the exit status
      // above.
      if (stdoutError_ != 0 && StopSignal() == 0) {
        Message(std::string("error: cannot write to standard output: ") +
                std::strerror(stdoutError_) + "; stopped, the output was not written");
      } else if (s.outputType == OutputType::Merged) {
        Message("cancelled; the output was not written");
      } else if (r.outputs.empty()) {
        Message("cancelled; no file was completed");
      } else {
        Message("cancelled; " + KeptFiles(r.outputs, outputs.size(), "completed", folder));
      }
      break;
    case RunOutcome::Refused:
    case RunOutcome::Failed:
      if (r.outputs.empty()) {
        Message("nothing written under " + s.outputPath);
      } else {
        Message("stopped; " + KeptFiles(r.outputs, outputs.size(), "written", folder));
      }
      break;
    case RunOutcome::NotStarted:
      Message("nothing to do");
      break;
  }
  return status;
}

}  // namespace tessaly::cli
