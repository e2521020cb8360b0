/*
 * Gives tests their folders, scratch space, child processes and whole-file reads and writes. The
 * folder functions return paths fixed at compile time; the corpus one first checks that its folder
 * is there, and CorpusSkipReason() makes the same check, so that a test can skip before
 * CorpusDir() would fail it. RunCommand() forks a child with three pipes and serves them all from
 * one poll loop until both output streams close or the time runs out, then reaps the child.
 * Failures of setup, such as a pipe or folder that cannot be made, are thrown as
 * std::runtime_error, while a child's own failure is reported in its CommandResult.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tessaly::test {

namespace fs = std::filesystem;

namespace {

// Looks for the pillow subfolder, so an empty corpus folder counts as missing.
bool CorpusPresent() { return fs::is_directory(fs::path(TESSALY_CORPUS_DIR) / "pillow"); }

}  // namespace

fs::path CorpusDir() {
  fs::path p = TESSALY_CORPUS_DIR;
  if (!CorpusPresent()) {
    ADD_FAILURE() << "test corpus missing at " << p
                  << " (set -DTESSALY_CORPUS_DIR=...); corpus tests cannot run. A test that "
                     "reads the corpus starts with TESSALY_SKIP_WITHOUT_CORPUS() and has the "
                     "label corpus (CORPUS_TESTS in its CMakeLists.txt), so that it skips "
                     "without it";
    // ADD_FAILURE() only records the failure and carries on; the throw stops the test before it
    // uses the folder.
    throw std::runtime_error("corpus missing");
  }
  return p;
}

std::string CorpusSkipReason() {
  if (CorpusPresent()) return "";
  const char* require = std::getenv("TESSALY_REQUIRE_CORPUS");
  // Only the exact value "1" counts. The test then runs on into CorpusDir(), which fails it
  // instead of skipping.
  if (require && std::string(require) == "1") return "";
  // The folder as configured, beside the checkout when it is the default.
  std::string shown = TESSALY_CORPUS_DIR;
  // The slash keeps a sibling folder whose name merely starts the same from being cut. With
  // sources in /w/app, "/w/app/../shared/corpus" is shown as "../shared/corpus".
  const std::string source = SourceDir().string() + "/";
  if (shown.rfind(source, 0) == 0) shown.erase(0, source.size());
  return "corpus tests skipped: " + shown + " not found";
}

fs::path SourceDir() { return fs::path(TESSALY_SOURCE_DIR); }
fs::path SamplesDir() { return SourceDir() / "samples"; }
fs::path BinDir() { return fs::path(TESSALY_BIN_DIR); }

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaly-test-XXXXXX";
  // mkdtemp() replaces the X's in place, so it needs a writable buffer ending in a zero byte.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload does not throw on a file system error, which in a destructor would end
  // the process; a folder that cannot be removed is left behind.
  fs::remove_all(path_, ec);
}

namespace {

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// write() to a child's standard input, which the child may have closed
// without reading it: then EPIPE, and the SIGPIPE the write raises is taken
// here (blocked in this thread for the write) instead of ending the test.
ssize_t WriteToChild(int fd, const char* data, size_t size) {
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  const ssize_t w = write(fd, data, size);
  if (w < 0 && errno == EPIPE) {
    const timespec now{};
    // With a zero timeout this only collects a SIGPIPE that is already pending. It has to happen
    // before the old mask is restored, or the signal would be delivered then.
    while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return w;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input,
                         const std::vector<std::string>& extraEnv, int timeoutSeconds) {
  int inPipe[2], outPipe[2], errPipe[2];
  // O_CLOEXEC drops the original pipe ends at execve, while the dup2 copies stay open. A child
  // that kept the write end of its own input would never see end of file.
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  for (const auto& kv : extraEnv) {
    auto eq = kv.find('=');
    std::string name = kv.substr(0, eq);
    // An entry replaces the inherited one and any earlier one of that name. The "=" in the
    // comparison makes "LANG=C" drop LANG but keep LANGUAGE.
    std::erase_if(envStrings, [&](const std::string& s) { return s.rfind(name + "=", 0) == 0; });
    if (eq != std::string::npos) envStrings.push_back(kv);  // "NAME" alone unsets
  }
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // Arguments and environment are laid out before the fork, so the child only makes system calls;
  // allocating there could hang on a lock another thread held. The strings must not be resized
  // once their pointers are taken.
  std::vector<std::string> args = argv;
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // Puts the child in a process group of its own, so that the kill after a timeout also reaches
    // processes it started.
    setpgid(0, 0);
    // execve does not search PATH, so argv[0] has to be a path to the program.
    execve(cargv[0], cargv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
  }
  // While the parent held the child's ends of the output pipes, reading them would never give end
  // of file.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // A blocking write of a large input could stall here while the child waits for its own full
  // output pipe to be read.
  SetNonBlocking(inPipe[1]);
  SetNonBlocking(outPipe[0]);
  SetNonBlocking(errPipe[0]);

  CommandResult r;
  size_t written = 0;
  if (input.empty()) {
    close(inPipe[1]);
    inPipe[1] = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool outOpen = true, errOpen = true, timedOut = false;
  char buf[65536];
  // Ends when both outputs are closed, not when the child exits: a descendant that still holds
  // stdout keeps the loop going until the deadline.
  while (outOpen || errOpen) {
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({outPipe[0], POLLIN, 0});
    if (errOpen) fds.push_back({errPipe[0], POLLIN, 0});
    if (inPipe[1] >= 0) fds.push_back({inPipe[1], POLLOUT, 0});
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    int n = poll(fds.data(), fds.size(), static_cast<int>(std::min<long>(left.count(), 1000)));
    if (n < 0 && errno != EINTR) break;
    for (auto& f : fds) {
      if (!f.revents) continue;
      if (f.fd == inPipe[1]) {
        ssize_t w = WriteToChild(inPipe[1], input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // Closing the pipe after the last byte tells the child its input is complete; a child that
        // closed its input early just ends the writing.
        if (w < 0 || written == input.size()) {
          close(inPipe[1]);
          inPipe[1] = -1;
        }
        continue;
      }
      // A hang-up without data also leads here: read returns 0 and the stream is marked closed.
      ssize_t got = read(f.fd, buf, sizeof buf);
      if (got > 0) {
        (f.fd == outPipe[0] ? r.out : r.err).append(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        if (f.fd == outPipe[0])
          outOpen = false;
        else
          errOpen = false;
      }
    }
  }
  if (timedOut) kill(-pid, SIGKILL);
  if (inPipe[1] >= 0) close(inPipe[1]);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    r.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
  }
  if (timedOut) {
    // Overrides the status of a child that exited by itself just as the time ran out, so a timeout
    // is always -1.
    r.exitCode = -1;
    r.err += "\n[test harness: killed after timeout]";
  }
  return r;
}

std::vector<std::string> AllMatches(const std::string& text, const std::string& pattern,
                                    int group) {
  std::vector<std::string> out;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    // A group that took no part in a match gives an empty string, so there is one entry for each
    // match.
    out.push_back((*it)[static_cast<size_t>(group)].str());
  }
  return out;
}

bool Mapped(const std::string& library) {
  return ReadFile("/proc/self/maps").find(library) != std::string::npos;
}

// A file that cannot be opened reads as an empty string. Copying to the end of the stream also
// suits /proc files, whose reported size is 0.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace tessaly::test
