// tessaly-cli end to end: encryption and where its passwords come from
// (files, environment, standard input, a terminal prompt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace tessaly::test {
namespace {

// Runs tessaly-cli with --encrypt and judges the result from outside: the PDF must stay shut
// without a password and open with the right one. Passwords reach the program through files,
// variables, standard input or a terminal. Each test builds its inputs in the fixture's scratch
// folder, runs the program, then checks exit status, messages and the PDF. RunOnTerminal serves
// the prompt test, which needs a real terminal to type on; its steps must follow the order in
// which the program asks. Tests that end with ExpectTempClean also fail when a run leaves a
// temporary file.
TEST_F(CliTest, PasswordsComeFromFilesEnvironmentOrStandardInput) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  WriteFile(dir / "user.txt", "s3cret\n");
  WriteFile(dir / "owner.txt", "b0ss\n");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> env;
  };
  // The rows give the same two passwords by different roads, so one set of checks serves them. In
  // the last row "-" takes the user password from standard input while the owner password still
  // comes from a file.
  const Case cases[] = {
      {{"--user-password-file", Path("user.txt"), "--owner-password-file", Path("owner.txt")},
       "",
       {}},
      {{}, "", {"TESSALY_USER_PASSWORD=s3cret", "TESSALY_OWNER_PASSWORD=b0ss"}},
      {{"--user-password-file", "-", "--owner-password-file", Path("owner.txt")}, "s3cret\n", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-o", Path("enc.pdf"), "-y", "--encrypt", "--allow", "print"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The image follows the options of the case. Every case writes the same enc.pdf, which is why
    // -y is among the arguments: without it the second case would meet the first one's file.
    args.push_back(a);
    CommandResult r = Cli(args, c.input, c.env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PdfPageCount(Path("enc.pdf")), -1) << "opens without a password";
    EXPECT_EQ(PdfPageCount(Path("enc.pdf"), "s3cret"), 1);
    EXPECT_TRUE(PdfChecks(Path("enc.pdf"), "b0ss"));
    CommandResult show =
        RunCommand({"/usr/bin/qpdf", "--show-encryption", "--password=b0ss", Path("enc.pdf")});
    // Granting print alone must not grant more: high-resolution printing and extraction stay
    // refused.
    EXPECT_NE(show.out.find("print high resolution: not allowed"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("extract for any purpose: not allowed"), std::string::npos) << show.out;
    // rfind with position 0 can match at the first byte only, so this tests that the file starts
    // with the version.
    EXPECT_EQ(ReadFile(Path("enc.pdf")).rfind("%PDF-1.5", 0), 0u);
  }
  // Encrypted while written: no intermediate file beside the output.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().string().find("_0.pdf"), std::string::npos) << e.path();
    EXPECT_EQ(e.path().filename().string().rfind(".", 0), std::string::npos) << e.path();
  }
  ExpectTempClean();
}

// Every file of a separate-files run is encrypted like the merged PDF.
TEST_F(CliTest, SeparateFilesAreEncrypted) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  std::string scan = Sample("03-pages.tif", "scan.tif");
  WriteFile(dir / "user.txt", "s3cret\n");
  WriteFile(dir / "owner.txt", "b0ss\n");
  CommandResult r = Cli({"--separate", "-o", Path("out"), "--encrypt", "--key-length", "40",
                         "--user-password-file", Path("user.txt"), "--owner-password-file",
                         Path("owner.txt"), a, scan});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Counting guards the loop: an empty folder would otherwise pass with no check made.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir / "out")) {
    ++files;
    EXPECT_EQ(PdfPageCount(e.path()), -1) << e.path() << " opens without a password";
    EXPECT_EQ(PdfPageCount(e.path(), "s3cret"), 1) << e.path();
    CommandResult show =
        RunCommand({"/usr/bin/qpdf", "--show-encryption", "--password=s3cret", e.path().string()});
    EXPECT_NE(show.out.find("R = 2"), std::string::npos) << show.out;
  }
  // One page from the photo and three from the TIFF give four files.
  EXPECT_EQ(files, 4);
  ExpectTempClean();
}

TEST_F(CliTest, ProtectionFlagsNeedEncryptAndTheVariablesAloneAreWarnedAbout) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  WriteFile(dir / "pw", "pw\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit;
    std::string err;
  };
  // The first five rows are usage errors, status 2, and write no PDF. The last two succeed with a
  // warning. A variable set to an empty value still counts as set.
  const Case cases[] = {
      {{"--user-password-file", Path("pw")}, {}, 2, "--user-password-file needs --encrypt"},
      {{"--owner-password-file", Path("pw")}, {}, 2, "--owner-password-file needs --encrypt"},
      {{"--owner-password-file", "-"}, {}, 2, "--owner-password-file needs --encrypt"},
      {{"--allow", "print"}, {}, 2, "--allow needs --encrypt"},
      {{"--key-length", "128"}, {}, 2, "--key-length needs --encrypt"},
      // The variables alone protect nothing, and say so.
      {{},
       {"TESSALY_USER_PASSWORD=pw", "TESSALY_OWNER_PASSWORD=pw"},
       0,
       "warning: TESSALY_USER_PASSWORD and TESSALY_OWNER_PASSWORD are set but --encrypt is not "
       "given: the PDF is not protected"},
      {{},
       {"TESSALY_OWNER_PASSWORD="},
       0,
       "warning: TESSALY_OWNER_PASSWORD is set but --encrypt is not given: the PDF is not "
       "protected"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-o", Path("o.pdf"), "-y"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(a);
    // Standard input holds a password in every case, so the row with "-" is refused for the
    // missing --encrypt and not for an empty input.
    CommandResult r = Cli(args, "pw\n", c.env);
    EXPECT_EQ(r.exitCode, c.exit) << testing::PrintToString(c.args) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.exit == 0) {
      EXPECT_EQ(PdfPageCount(Path("o.pdf")), 1) << "encrypted without --encrypt";
    } else {
      EXPECT_FALSE(fs::exists(Path("o.pdf")));
    }
  }
}

// Password files: trailing line ends go, 1 KiB at most, pipes work, and
// the warnings for passwords that protect less than they seem to.
TEST_F(CliTest, PasswordFilesAndWarnings) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  const std::string cli = (BinDir() / "tessaly-cli").string();
  struct Case {
    std::string name;
    std::string userFile;  // contents; "" = no file
    std::string ownerFile;
    int exit;
    std::string err;        // part of stderr ("" = nothing in particular)
    std::string opensWith;  // the password that opens the file
  };
  // 40 characters, eight more than the 32 bytes the warning speaks of.
  const std::string longPw(40, 'p');
  // "s3cret\r\n\n\r\n" must come down to "s3cret": each trailing CR and LF goes, not just one line
  // end. The 1025-byte file is one byte over the limit of 1024.
  const Case cases[] = {
      {"line ends", "s3cret\r\n\n\r\n", "b0ss\n", 0, "", "s3cret"},
      {"no line end", "s3cret", "b0ss", 0, "", "s3cret"},
      {"too long a file", std::string(1025, 'x'), "b0ss", 2, "holds more than 1024 bytes", ""},
      {"RC4 cuts it", longPw, "b0ss", 0, "the user password is longer than 32 bytes", longPw},
      {"both empty", "\n", "\n", 0, "anyone can open the file", ""},
      {"owner only", "", "b0ss\n", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "u", c.userFile);
    WriteFile(dir / "o", c.ownerFile);
    // These runs have no -y, so the PDF of the case before must go first. Its absence also makes
    // the check after a refused run mean something.
    fs::remove(Path("e.pdf"));
    CommandResult r = Cli({"-o", Path("e.pdf"), "--encrypt", "--user-password-file", Path("u"),
                           "--owner-password-file", Path("o"), a});
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.exit == 2) {
      EXPECT_NE(r.err.find(Path("u")), std::string::npos) << "names the file: " << r.err;
      EXPECT_FALSE(fs::exists(Path("e.pdf")));
      continue;
    }
    if (!c.opensWith.empty()) {
      EXPECT_EQ(PdfPageCount(Path("e.pdf")), -1);
      EXPECT_EQ(PdfPageCount(Path("e.pdf"), c.opensWith), 1);
    }
  }
  // A file that never ends, and process substitution (a pipe).
  CommandResult zero =
      Cli({"-o", Path("z.pdf"), "--encrypt", "--user-password-file", "/dev/zero", a});
  EXPECT_EQ(zero.exitCode, 2) << zero.err;
  EXPECT_NE(zero.err.find("/dev/zero holds more than"), std::string::npos) << zero.err;
  // bash is used because process substitution is not part of plain sh. $0, $1 and $2 are the
  // program, the output and the image, which keeps their paths out of the script text.
  CommandResult piped =
      RunCommand({"/bin/bash", "-c",
                  "\"$0\" -o \"$1\" --encrypt --user-password-file <(printf 'pipe\\n\\n') \"$2\"",
                  cli, Path("p.pdf"), a},
                 {}, {"TMPDIR=" + tmp.string()});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(PdfPageCount(Path("p.pdf"), "pipe"), 1);
  ExpectTempClean();
}

// --open starts a viewer that must not see the passwords.
TEST_F(CliTest, TheViewerDoesNotInheritThePasswords) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  fs::create_directories(dir / "bin");
  const fs::path seen = dir / "viewer-env.txt";
  WriteFile(dir / "bin" / "xdg-open", "#!/bin/sh\nenv > '" + seen.string() + ".part' && mv '" +
                                          seen.string() + ".part' '" + seen.string() + "'\n");
  fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
  CommandResult r = Cli({"-o", Path("o.pdf"), "--encrypt", "--open", a}, {},
                        {"PATH=" + (dir / "bin").string() + ":/usr/bin:/bin",
                         "TESSALY_USER_PASSWORD=u53r", "TESSALY_OWNER_PASSWORD=0wn3r"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The viewer may still be at work when the program has ended, hence the wait of about 4 seconds
  // at most (200 times 20 ms).
  for (int i = 0; i < 200 && !fs::exists(seen); ++i) usleep(20 * 1000);
  ASSERT_TRUE(fs::exists(seen)) << "the viewer was not started";
  std::string env = ReadFile(seen);
  EXPECT_EQ(env.find("TESSALY_USER_PASSWORD"), std::string::npos) << env;
  EXPECT_EQ(env.find("TESSALY_OWNER_PASSWORD"), std::string::npos) << env;
  EXPECT_EQ(env.find("u53r"), std::string::npos);
  EXPECT_EQ(PdfPageCount(Path("o.pdf"), "u53r"), 1);
}

// Runs argv on a pseudo-terminal. For each step: waits for its prompt to
// appear and for echo to be off, then types its line. Returns the exit
// status (-1 when a prompt did not come) and everything the terminal showed.
using TerminalSteps = std::vector<std::pair<std::string, std::string>>;

// Forks the program onto a new terminal and plays the user: it collects output until a prompt
// shows, types the answer, then drains the terminal until the program ends. Time limits on both
// phases keep a hung program from hanging the test.
std::pair<int, std::string> RunOnTerminal(const std::vector<std::string>& argv,
                                          const TerminalSteps& steps, const std::string& tmpdir) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {-1, "forkpty failed"};
  if (pid == 0) {
    setenv("TMPDIR", tmpdir.c_str(), 1);
    unsetenv("TESSALY_USER_PASSWORD");
    unsetenv("TESSALY_OWNER_PASSWORD");
    std::vector<std::string> args = argv;
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    execv(cargv[0], cargv.data());
    // Reached only if execv failed. _exit leaves without running the test program's own exit
    // handlers in the child.
    _exit(127);
  }
  std::string shown;
  bool eof = false;
  auto readSome = [&](int timeoutMs) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      shown.append(buf, static_cast<size_t>(n));
    } else {
      // On Linux a read on the master side fails once the other side is closed, so an error counts
      // as the end just like zero bytes.
      eof = true;
    }
  };
  bool stuck = false;
  size_t from = 0;
  for (const auto& [prompt, line] : steps) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      termios t{};
      // Typing before echo is off would put the password on the screen and fail the test for the
      // wrong reason.
      const bool quiet = tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) == 0;
      size_t at = shown.find(prompt, from);
      if (at != std::string::npos && quiet) {
        // The confirming prompt has the same text for both passwords. Searching on from here keeps
        // its first showing from answering for the second.
        from = at + prompt.size();
        break;
      }
      if (eof || std::chrono::steady_clock::now() > give_up) {
        stuck = true;
        break;
      }
      readSome(50);
    }
    if (stuck) break;
    std::string typed = line + "\r";
    if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!eof && std::chrono::steady_clock::now() < give_up) readSome(100);
  // Without the end of output the program may still run, and waitpid would then wait without
  // limit.
  if (!eof) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  if (stuck) return {-1, shown};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown};
}

// The prompt asks each password twice, without echo, and refuses two
// different answers.
TEST_F(CliTest, PasswordPromptAsksTwice) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  const std::string user = "User (open) password, empty for none: ";
  const std::string owner = "Owner password: ";
  const std::string again = "Again, to confirm: ";
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> steps;
    int exit;
    std::string shows;
  };
  const Case cases[] = {
      {"the same twice",
       {{user, "u53r"}, {again, "u53r"}, {owner, "0wn3r"}, {again, "0wn3r"}},
       0,
       "wrote"},
      {"user mismatch",
       {{user, "u53r"}, {again, "u53R"}},
       2,
       "the two user passwords typed differ"},
      {"owner mismatch",
       {{user, "u53r"}, {again, "u53r"}, {owner, "0wn3r"}, {again, "owner"}},
       2,
       "the two owner passwords typed differ"},
  };
  // A mismatch must stop the run at once: after two different user passwords no step answers an
  // owner prompt, and no PDF may exist.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Path("t.pdf"));
    auto [exit, shown] =
        RunOnTerminal({(BinDir() / "tessaly-cli").string(), "-o", Path("t.pdf"), "--encrypt", a},
                      c.steps, tmp.string());
    EXPECT_EQ(exit, c.exit) << shown;
    EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
    EXPECT_EQ(shown.find("u53r"), std::string::npos) << "echoed: " << shown;
    EXPECT_EQ(shown.find("0wn3r"), std::string::npos) << "echoed: " << shown;
    if (c.exit == 0) {
      EXPECT_EQ(PdfPageCount(Path("t.pdf")), -1);
      EXPECT_EQ(PdfPageCount(Path("t.pdf"), "u53r"), 1);
      EXPECT_TRUE(PdfChecks(Path("t.pdf"), "0wn3r"));
    } else {
      EXPECT_FALSE(fs::exists(Path("t.pdf")));
    }
  }
  ExpectTempClean();
}

}  // namespace
}  // namespace tessaly::test
