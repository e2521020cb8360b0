// tessaly-cli stopped by signals while it works: exit statuses, nothing
// left behind (private temporary folder, partly written output), the
// terminal's echo restored at the password prompt, and a closed standard
// output ending the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

// An RGB PNG, quickly written. A large one takes long enough to decode and
// to write as a JPEG for a signal to land in the middle.
void WritePng(const fs::path& path, uint32_t side) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t{side} * 3);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<png_byte>(i * 7 + i / 9);
  for (uint32_t y = 0; y < side; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

struct Child {
  pid_t pid = -1;
  int status = 0;
};

// Starts tessaly-cli with the given standard streams (-1: /dev/null).
Child Start(const std::vector<std::string>& args, const std::vector<std::string>& env, int in,
            int out, int err) {
  std::vector<std::string> argv = {(BinDir() / "tessaly-cli").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(in >= 0 ? in : null, 0);
    dup2(out >= 0 ? out : null, 1);
    dup2(err >= 0 ? err : null, 2);
    // A clean signal state, whatever the test runner set.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_DFL);
    unsetenv("TESSALY_USER_PASSWORD");
    unsetenv("TESSALY_OWNER_PASSWORD");
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> cargv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  return c;
}

// Waits for the child to end (at most two minutes); its exit status, or
// 1000 + the signal that killed it.
int Wait(Child& c) {
  for (int i = 0; i < 12000; ++i) {
    const pid_t r = waitpid(c.pid, &c.status, WNOHANG);
    if (r == c.pid) {
      return WIFEXITED(c.status) ? WEXITSTATUS(c.status) : 1000 + WTERMSIG(c.status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(c.pid, SIGKILL);
  waitpid(c.pid, &c.status, 0);
  ADD_FAILURE() << "tessaly-cli did not end";
  return -1;
}

// Polls until `ready` holds or the child has ended. False when it ended.
bool WaitUntil(Child& c, const std::function<bool()>& ready) {
  for (int i = 0; i < 60000; ++i) {
    if (ready()) return true;
    if (waitpid(c.pid, &c.status, WNOHANG) == c.pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool HasEntryStartingWith(const fs::path& folder, const std::string& prefix) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
  }
  return false;
}

class SignalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bigPng_ = new ScratchDir;
    WritePng(*bigPng_ / "large.png", 7000);
    WritePng(*bigPng_ / "small.png", 16);
  }
  static void TearDownTestSuite() {
    delete bigPng_;
    bigPng_ = nullptr;
  }

  void SetUp() override {
    fs::create_directories(tmp);
    fs::create_directories(out);
  }

  std::string Large() const { return (*bigPng_ / "large.png").string(); }
  std::string Small() const { return (*bigPng_ / "small.png").string(); }
  std::vector<std::string> Env() const { return {"TMPDIR=" + tmp.string()}; }

  // Starts a single-file run of three large pictures and waits until it is
  // under way: its private temporary folder and the output's .part file
  // exist.
  Child StartBusyRun(int err = -1, int stdoutFd = -1) {
    Child c = Start({"-q", "-y", "-o", (out / "doc.pdf").string(), Large(), Large(), Large()},
                    Env(), -1, stdoutFd, err);
    const bool busy = WaitUntil(c, [&] {
      return HasEntryStartingWith(tmp, "tessaly-run-") && HasEntryStartingWith(out, ".tessaly-");
    });
    EXPECT_TRUE(busy) << "the run ended before it could be interrupted";
    return c;
  }

  static std::string Listing(const fs::path& folder) {
    std::string names;
    for (const auto& e : fs::directory_iterator(folder))
      names += e.path().filename().string() + " ";
    return names;
  }

  void ExpectNothingLeft() const {
    EXPECT_TRUE(fs::is_empty(tmp)) << "the private temporary folder was left: " << Listing(tmp);
    EXPECT_TRUE(fs::is_empty(out)) << "a .part file or an output was left: " << Listing(out);
  }

  static ScratchDir* bigPng_;
  ScratchDir dir;
  fs::path tmp = dir / "tmp";
  fs::path out = dir / "out";
};

ScratchDir* SignalTest::bigPng_ = nullptr;

// Each stop signal ends the run with 128 + its number and cleans up.
TEST_F(SignalTest, AStopSignalEndsTheRunAndRemovesItsFiles) {
  const std::vector<std::pair<int, int>> cases = {
      {SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGQUIT, 131}};
  for (const auto& [sig, status] : cases) {
    SCOPED_TRACE(strsignal(sig));
    Child c = StartBusyRun();
    kill(c.pid, sig);
    EXPECT_EQ(Wait(c), status);
    ExpectNothingLeft();
  }
}

// A second stop signal before the run has stopped: no waiting, the files
// go at once. Both signals are pending when the program resumes, so the
// second is handled while the first is still being acted on.
TEST_F(SignalTest, ASecondStopSignalEndsAtOnce) {
  const fs::path errPath = dir / "err.txt";
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Child c = StartBusyRun(err);
  close(err);
  kill(c.pid, SIGSTOP);
  int stopped = 0;
  ASSERT_EQ(waitpid(c.pid, &stopped, WUNTRACED), c.pid);
  ASSERT_TRUE(WIFSTOPPED(stopped));
  kill(c.pid, SIGINT);
  kill(c.pid, SIGTERM);
  kill(c.pid, SIGCONT);
  EXPECT_EQ(Wait(c), 143);
  ExpectNothingLeft();
  // Ended in the handler: the run never reported a cancel.
  EXPECT_EQ(ReadFile(errPath).find("cancelled"), std::string::npos) << ReadFile(errPath);

  // Two Ctrl-C in a row: 130 whichever way the run ended.
  Child twice = StartBusyRun();
  kill(twice.pid, SIGINT);
  kill(twice.pid, SIGINT);
  EXPECT_EQ(Wait(twice), 130);
  ExpectNothingLeft();
}

// A closed standard output (`tessaly-cli ... | head -c 0`) ends the run:
// no death by SIGPIPE, the failed run's status, nothing left behind.
TEST_F(SignalTest, AClosedStandardOutputEndsTheRun) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  close(pipeFds[0]);
  const fs::path errPath = dir / "err.txt";
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Child c = Start({"-y", "-o", (out / "doc.pdf").string(), Small(), Large(), Large()}, Env(), -1,
                  pipeFds[1], err);
  close(pipeFds[1]);
  close(err);
  EXPECT_EQ(Wait(c), 3);
  ExpectNothingLeft();
  EXPECT_NE(ReadFile(errPath).find("cannot write to standard output"), std::string::npos)
      << ReadFile(errPath);
}

// Ctrl-C (or SIGQUIT) at the password prompt gives the terminal its echo
// back.
TEST_F(SignalTest, InterruptingThePasswordPromptRestoresEcho) {
  for (const auto& [sig, status] :
       std::vector<std::pair<int, int>>{{SIGINT, 130}, {SIGQUIT, 131}}) {
    SCOPED_TRACE(strsignal(sig));
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    ASSERT_NE(t.c_lflag & ECHO, 0u);
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    Child c = Start({"--encrypt", "-y", "-o", (out / "doc.pdf").string(), Large()}, Env(), slave,
                    -1, errPipe[1]);
    close(errPipe[1]);
    // Wait for the prompt.
    std::string err;
    while (err.find("password") == std::string::npos) {
      pollfd p{errPipe[0], POLLIN, 0};
      ASSERT_GT(poll(&p, 1, 60000), 0) << "no prompt: " << err;
      char buf[256];
      const ssize_t n = read(errPipe[0], buf, sizeof buf);
      ASSERT_GT(n, 0) << "no prompt: " << err;
      err.append(buf, static_cast<size_t>(n));
    }
    // Echo goes off right after the prompt is shown.
    const bool quiet =
        WaitUntil(c, [&] { return tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO) == 0; });
    EXPECT_TRUE(quiet) << "echo is on at the prompt";
    kill(c.pid, sig);
    EXPECT_EQ(Wait(c), status);
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_NE(t.c_lflag & ECHO, 0u) << "echo stayed off";
    ExpectNothingLeft();
    close(errPipe[0]);
    close(master);
    close(slave);
  }
}

}  // namespace
}  // namespace tessaly::test
