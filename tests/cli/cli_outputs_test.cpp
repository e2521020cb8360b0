// tessaly-cli end to end: where the outputs go and what they may replace;
// full disks, missing and vanishing folders, concurrent runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace tessaly::test {
namespace {

// "components" column of pdfimages -list for the only image.
std::string Components(const fs::path& pdf) {
  std::vector<std::string> rows = PdfImageList(pdf);
  if (rows.size() != 1) return "images: " + std::to_string(rows.size());
  std::istringstream in(rows[0]);
  std::string page, num, type, w, h, color, comp;
  in >> page >> num >> type >> w >> h >> color >> comp;
  return color + " " + comp;
}

// Two images with one base name: the second never replaces the file the
// run wrote for the first; files there before the run are asked about.
TEST_F(CliTest, SameBaseNameNeverReplacesTheFileJustWritten) {
  std::string jpg = Sample("01-photo.jpg", "a.jpg");  // colour
  std::string png = Sample("02-ramp.png", "a.png");   // grey
  fs::create_directories(dir / "out");
  const fs::path pdf = dir / "out" / "a.pdf";
  const fs::path second = dir / "out" / "a (2).pdf";
  const std::string question = "File " + pdf.string() + " exists, overwrite?";

  CommandResult yes = Cli({"--separate", "-o", Path("out"), "-y", jpg, png});
  EXPECT_EQ(yes.exitCode, 0) << yes.err;
  EXPECT_EQ(yes.out, Lines({{jpg, kOk}, {png, kOk}}));
  EXPECT_EQ(Components(pdf), "rgb 3");
  EXPECT_EQ(Components(second), "gray 1");
  EXPECT_NE(yes.err.find(pdf.string() + " was written earlier in this run; wrote " +
                         second.string() + " instead"),
            std::string::npos)
      << yes.err;
  EXPECT_NE(yes.err.find("wrote 2 files into"), std::string::npos) << yes.err;

  // Files there before the run: the question, as before.
  CommandResult no = Cli({"--separate", "-o", Path("out"), "-n", png});
  EXPECT_EQ(no.exitCode, 0) << no.err;
  EXPECT_EQ(no.out, Lines({{png, kOk}}));
  EXPECT_NE(no.err.find(question + " No (--no-overwrite)"), std::string::npos) << no.err;
  EXPECT_EQ(Components(pdf), "rgb 3");

  // No terminal to ask on: No, and said so.
  CommandResult ask = Cli({"--separate", "-o", Path("out"), png});
  EXPECT_EQ(ask.exitCode, 0) << ask.err;
  EXPECT_NE(ask.err.find(question + " No (no terminal"), std::string::npos) << ask.err;
  EXPECT_EQ(Components(pdf), "rgb 3");
  ExpectTempClean();
}

// Starts tessaly-cli with stdout on `outFd` and stderr into a file; returns
// its pid.
pid_t SpawnCli(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd,
               const fs::path& err) {
  std::vector<std::string> argv = {(BinDir() / "tessaly-cli").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  for (char** e = environ; *e; ++e) envCopy.emplace_back(*e);
  for (std::string& e : envCopy) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string ReadToEnd(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buf, static_cast<size_t>(got));
  }
}

int WaitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two -n runs into one output at the same time: each found no file there at
// its start, so neither may replace the other's PDF. The first run is held
// mid-way by a full standard output (its JSON rows fill a small pipe nobody
// reads yet) while the second one runs to its end; the first then keeps its
// PDF under the next numbered name and says so.
TEST_F(CliTest, ConcurrentRunsThatReplaceNothingKeepBothPdfs) {
  const fs::path folder = dir / "o";
  fs::create_directories(folder);
  const fs::path pdf = folder / "out.pdf";
  const fs::path numbered = folder / "out (2).pdf";
  const std::string photo = Sample("01-photo.jpg", "a.jpg");
  std::vector<std::string> first = {"-n", "--json", "-o", pdf.string()};
  for (int i = 0; i < 60; ++i) first.push_back(photo);  // about 9 KiB of rows
  const std::vector<std::string> second = {"-n", "--json", "-o", pdf.string(),
                                           Sample("02-ramp.png", "b.png")};
  const std::vector<std::string> env = {"TMPDIR=" + tmp.string()};

  int held[2];
  ASSERT_EQ(pipe2(held, O_CLOEXEC), 0);
  ASSERT_GT(fcntl(held[1], F_SETPIPE_SZ, 4096), 0);
  const pid_t a = SpawnCli(first, env, held[1], dir / "a.err");
  close(held[1]);
  ASSERT_GT(a, 0);
  // Its unfinished document in the output folder shows that it is past its
  // look at the output; it is stopped there (its rows come only at its end,
  // so the full pipe alone does not hold it before it publishes) until the
  // second run has published.
  for (int i = 0; i < 60000 && fs::is_empty(folder); ++i) usleep(200);
  ASSERT_EQ(kill(a, SIGSTOP), 0);
  EXPECT_FALSE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(pdf)) << "the first run published before it could be held";

  const int toFile = open((dir / "b.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t b = SpawnCli(second, env, toFile, dir / "b.err");
  close(toFile);
  ASSERT_GT(b, 0);
  EXPECT_EQ(WaitExit(b), 0) << ReadFile(dir / "b.err");
  ASSERT_EQ(kill(a, SIGCONT), 0);
  const std::string json = ReadToEnd(held[0]);
  close(held[0]);
  EXPECT_EQ(WaitExit(a), 0) << ReadFile(dir / "a.err");

  EXPECT_EQ(PdfPageCount(pdf), 1);
  EXPECT_EQ(PdfPageCount(numbered), 60);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2);
  const std::string err = ReadFile(dir / "a.err");
  EXPECT_NE(err.find(pdf.string() + " appeared during the run and was not replaced; wrote " +
                     numbered.string() + " instead"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("wrote " + numbered.string() + ": 60 pages"), std::string::npos) << err;
  EXPECT_NE(json.find("\"outputs\":[\"" + numbered.string() + "\"],\"renamed\":[{\"requested\":\"" +
                      pdf.string() + "\",\"output\":\"" + numbered.string() + "\"}]}"),
            std::string::npos)
      << json.substr(json.rfind("{\"summary"));
  EXPECT_EQ(ReadFile(dir / "b.out").find("renamed"), std::string::npos);
  ExpectTempClean();
}

TEST_F(CliTest, SingleFileOverwriteAnswers) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  const std::string out = Path("out.pdf");
  const std::string question = "File " + out + " exists, overwrite?";
  WriteFile(out, "%PDF-1.4 precious");  // an earlier output

  CommandResult no = Cli({"-o", out, "-n", a});
  EXPECT_EQ(no.exitCode, 3);
  EXPECT_EQ(no.out, "");  // statuses untouched
  EXPECT_NE(no.err.find(question), std::string::npos) << no.err;
  EXPECT_EQ(ReadFile(out), "%PDF-1.4 precious");

  CommandResult ask = Cli({"-o", out, a});
  EXPECT_EQ(ask.exitCode, 3);
  EXPECT_EQ(ask.out, "");
  EXPECT_NE(ask.err.find("no terminal"), std::string::npos) << ask.err;
  EXPECT_EQ(ReadFile(out), "%PDF-1.4 precious");

  CommandResult yes = Cli({"-o", out, "--overwrite", a});
  EXPECT_EQ(yes.exitCode, 0) << yes.err;
  EXPECT_EQ(yes.out, Lines({{a, kOk}}));
  EXPECT_EQ(PdfPageCount(out), 1);
  ExpectTempClean();
}

// An output that is one of the images destroys it: refused unasked, exit 3,
// naming the image, even with --overwrite.
TEST_F(CliTest, AnOutputThatIsAnImageIsRefused) {
  std::string v = Sample("02-ramp.png", "v.png");
  std::string w = Sample("01-photo.jpg", "w.jpg");
  fs::create_directories(dir / "sep");
  ASSERT_EQ(link(w.c_str(), (dir / "sep" / "v.pdf").c_str()), 0);
  const std::string bytesV = ReadFile(v), bytesW = ReadFile(w);
  struct Case {
    std::vector<std::string> args;
    std::string told;  // part of the message
  };
  const std::vector<Case> cases = {
      {{"-y", "-o", v, v}, v + " is an image to be converted (row 1)"},
      {{"-o", v, w, v}, v + " is an image to be converted (row 2)"},
      // sep/v.pdf is w.jpg under another name.
      {{"-y", "--separate", "-o", Path("sep"), v, w},
       Path("sep/v.pdf") + " is the image " + w + " to be converted (row 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CommandResult r = Cli(c.args);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("overwrite?"), std::string::npos) << "asked: " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(v), bytesV);
    EXPECT_EQ(ReadFile(w), bytesW);
  }
  ExpectTempClean();
}

TEST_F(CliTest, OutputsThatAreNotRegularFilesAreRefusedAndKept) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  fs::create_directories(dir / "folder.pdf");
  fs::path device = dir / "device.pdf";
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);  // like /dev/null
  fs::path fifo = dir / "fifo.pdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  WriteFile(dir / "target", "keep");
  fs::path link = dir / "link.pdf";
  fs::create_symlink(dir / "target", link);

  for (const fs::path& out : {dir / "folder.pdf", device, fifo, link}) {
    CommandResult r = Cli({"-o", out.string(), "-y", a});
    EXPECT_EQ(r.exitCode, 3) << out;
    EXPECT_EQ(r.out, "") << out;
    EXPECT_NE(r.err.find("File " + out.string() + " cannot be overwritten."), std::string::npos)
        << r.err;
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder.pdf"));
  EXPECT_TRUE(fs::is_character_file(device));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(dir / "target"), "keep");

  // Separate files: that one output is refused, the others are written.
  fs::create_directories(dir / "out" / "a.pdf");
  std::string b = Sample("02-ramp.png", "b.png");
  CommandResult r = Cli({"--separate", "-o", Path("out"), "-y", a, b});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_EQ(r.out, Lines({{a, kOk}, {b, kOk}}));
  EXPECT_TRUE(fs::is_directory(dir / "out" / "a.pdf"));
  EXPECT_EQ(PdfPageCount(dir / "out" / "b.pdf"), 1);
  ExpectTempClean();
}

TEST_F(CliTest, MissingOutputFolderFailsNamingTheFile) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  std::string b = Sample("02-ramp.png", "b.png");
  const std::string out = Path("nowhere/out.pdf");
  CommandResult r = Cli({"-o", out, a, b});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");  // the document could not be opened: no row reached
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  // --separate makes its folder, but not the folders above it.
  r = Cli({"--separate", "-o", Path("nowhere/deeper"), a, b});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find(Path("nowhere/deeper/a.pdf")), std::string::npos) << r.err;
  // The first row's page reached no file; the second row is never reached.
  EXPECT_EQ(r.out, Lines({{a, kNotWritten}}));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  // An output "folder" that is a file.
  WriteFile(dir / "file", "x");
  r = Cli({"-o", Path("file/out.pdf"), a});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find(Path("file/out.pdf")), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "file"), "x");
  ExpectTempClean();
}

// A file system too small for the output: the run fails, names the file and
// the cause, and leaves nothing there (nor the old file damaged).
TEST_F(CliTest, FullFileSystem) {
  fs::path full = dir / "full";
  fs::create_directories(full);
  if (mount("tessaly-test", full.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  }
  struct Unmount {
    fs::path p;
    ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
  } unmount{full};
  std::vector<std::string> rows = {Sample("06-bilevel.png", "small.png")};
  for (int i = 0; i < 4; ++i)
    rows.push_back(Sample("01-photo.jpg", "p" + std::to_string(i) + ".jpg"));
  WriteFile(full / "out.pdf", "%PDF-1.3 old");  // an earlier output

  std::vector<std::string> args = {"-o", (full / "out.pdf").string(), "-y"};
  args.insert(args.end(), rows.begin(), rows.end());
  CommandResult r = Cli(args);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find((full / "out.pdf").string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFile(full / "out.pdf") == "%PDF-1.3 old") << "the old output was damaged";
  auto entries = std::distance(fs::directory_iterator(full), fs::directory_iterator());
  EXPECT_EQ(entries, 1) << "a partial file was left behind";
  // No page reached a file: no row says it was converted.
  EXPECT_EQ(r.out.find(kOk), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind(rows[0] + "\t" + kNotWritten + "\n", 0), 0u) << r.out;

  // The same in JSON: the rows reached were not written, for the run's
  // cause, and the summary counts nothing on disk.
  args.insert(args.begin(), "--json");
  r = Cli(args);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0].rfind("{\"row\":0,\"path\":\"" + rows[0] +
                               "\",\"status\":\"not written\",\"cause\":\"The conversion failed: ",
                           0),
            0u)
      << lines[0];
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_NE(lines[i].find("\"status\":\"not written\""), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find("No space left on device"), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find("\"pages\":0,\"outputs\":[]}"), std::string::npos) << lines[i];
  }
  EXPECT_NE(lines.back().find("\"converted\":0,\"failed\":0,\"notWritten\":" +
                              std::to_string(lines.size() - 1) + ",\"pages\":0,\"outputs\":[]"),
            std::string::npos)
      << lines.back();

  fs::remove(full / "out.pdf");
  fs::create_directories(full / "sep");
  args = {"--separate", "-o", (full / "sep").string()};
  args.insert(args.end(), rows.begin(), rows.end());
  r = Cli(args);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, Lines({{rows[0], kOk}, {rows[1], kNotWritten}}));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(full / "sep")) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"small.pdf"});
  EXPECT_TRUE(PdfChecks(full / "sep" / "small.pdf"));

  // In JSON: one file on disk, one row converted.
  fs::remove_all(full / "sep");
  fs::create_directories(full / "sep");
  args.insert(args.begin(), "--json");
  r = Cli(args);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  const std::string small = "[\"" + (full / "sep" / "small.pdf").string() + "\"]";
  EXPECT_EQ(lines[0], "{\"row\":0,\"path\":\"" + rows[0] +
                          "\",\"status\":\"converted\",\"cause\":null,\"pages\":1,\"outputs\":" +
                          small + "}");
  EXPECT_EQ(lines[1].rfind("{\"row\":1,\"path\":\"" + rows[1] +
                               "\",\"status\":\"not written\",\"cause\":\"The conversion failed: ",
                           0),
            0u)
      << lines[1];
  EXPECT_NE(lines[1].find("No space left on device\",\"pages\":0,\"outputs\":[]}"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("\"converted\":1,\"failed\":0,\"notWritten\":1,\"pages\":1,"
                          "\"outputs\":" +
                          small),
            std::string::npos)
      << lines[2];

  // The temporary folder on the full file system: the run stops and says
  // why rather than leaving the pages out.
  fs::remove_all(full / "sep");
  WriteFile(full / "filler", std::string(40 * 1024, 'x'));
  r = Cli({"-o", Path("out.pdf"), rows[1], rows[2]}, {}, {"TMPDIR=" + full.string()});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("Cannot write the temporary file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("out.pdf")));
  EXPECT_EQ(std::distance(fs::directory_iterator(full), fs::directory_iterator()), 1)
      << "the private temporary folder was left behind";
  ExpectTempClean();
}

TEST_F(CliTest, SeparateCreatesItsOutputFolder) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  CommandResult r = Cli({"--separate", "-o", Path("new"), a});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "new" / "a.pdf"));
  EXPECT_NE(r.err.find("created the output folder " + Path("new")), std::string::npos) << r.err;
}

// Ctrl-C while separate files are written: the files completed stay, and
// the message says how many.
TEST_F(CliTest, CancelledSeparateRunCountsTheFilesKept) {
  std::vector<std::string> args = {
      (BinDir() / "tessaly-cli").string(), "--separate", "-o", Path("out"), "-j", "1"};
  for (int i = 0; i < 60; ++i) {
    args.push_back(
        Sample("03-pages.tif", std::string("s").append(std::to_string(i)).append(".tif")));
  }
  fs::create_directories(dir / "out");
  std::string script =
      "\"$@\" 2>\"$ERR\" >/dev/null & pid=$!\n"
      "while [ ! -e \"$OUT/s0.pdf\" ]; do sleep 0.01; done\n"
      "kill -INT $pid; wait $pid; echo $?\n";
  std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandResult r = RunCommand(
      argv, {}, {"TMPDIR=" + tmp.string(), "ERR=" + Path("err.txt"), "OUT=" + Path("out")});
  EXPECT_EQ(r.out, "130\n");
  std::string err = ReadFile(Path("err.txt"));
  int files = static_cast<int>(
      std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()));
  EXPECT_GT(files, 0);
  EXPECT_LT(files, 180);
  EXPECT_NE(err.find("cancelled; the " + std::to_string(files) +
                     (files == 1 ? " file completed before stays in "
                                 : " files completed before stay in ") +
                     Path("out")),
            std::string::npos)
      << err;
  for (const auto& e : fs::directory_iterator(dir / "out")) EXPECT_TRUE(PdfChecks(e.path()));
  ExpectTempClean();
}

// The output folder removed while a separate-files run goes on: the run
// stops, and neither the message nor the JSON claims the files written
// before are still there. The run is held at a known point: its standard
// output is a pipe filled before it starts, so it stops at its first row's
// line, after that row's three files; the folder is removed whole while it
// waits, and reading the pipe lets it go on.
TEST_F(CliTest, OutputFolderRemovedDuringTheRun) {
  const fs::path out = dir / "out";
  fs::create_directories(out);
  std::vector<std::string> args = {"--json", "--separate", "-o", out.string(), "-j", "1"};
  for (int i = 0; i < 60; ++i) {
    args.push_back(
        Sample("03-pages.tif", std::string("s").append(std::to_string(i)).append(".tif")));
  }

  int held[2];
  ASSERT_EQ(pipe2(held, O_CLOEXEC), 0);
  ASSERT_GT(fcntl(held[1], F_SETPIPE_SZ, 4096), 0);
  // Full before the run: the pipe takes no byte more.
  ASSERT_EQ(fcntl(held[1], F_SETFL, O_NONBLOCK), 0);
  const std::string chunk(512, 'x');
  size_t filled = 0;
  for (;;) {
    const ssize_t put = write(held[1], chunk.data(), chunk.size());
    if (put > 0) {
      filled += static_cast<size_t>(put);
    } else if (put < 0 && errno == EAGAIN) {
      if (write(held[1], chunk.data(), 1) < 0 && errno == EAGAIN) break;
      ++filled;
    } else {
      FAIL() << "cannot fill the pipe: " << std::strerror(errno);
    }
  }
  ASSERT_EQ(fcntl(held[1], F_SETFL, 0), 0);

  const pid_t pid = SpawnCli(args, {"TMPDIR=" + tmp.string()}, held[1], dir / "err.txt");
  close(held[1]);
  ASSERT_GT(pid, 0);
  // The first row's last file there: the run is at (or on its way to) its
  // first line, and touches the folder no more until that line is read.
  const fs::path lastOfFirst = out / "s0_2.pdf";
  for (int i = 0; i < 120000 && !fs::exists(lastOfFirst); ++i) usleep(1000);
  const bool reached = fs::exists(lastOfFirst);
  EXPECT_TRUE(reached) << ReadFile(dir / "err.txt");
  if (reached) {
    EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), 3);
    std::error_code ec;
    fs::remove_all(out, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_FALSE(fs::exists(out));
  }
  const std::string read = ReadToEnd(held[0]);  // lets the run go on
  close(held[0]);
  EXPECT_EQ(WaitExit(pid), 3);
  ASSERT_TRUE(reached);
  ASSERT_GE(read.size(), filled);
  EXPECT_EQ(read.substr(0, filled), std::string(filled, 'x'));

  const std::string err = ReadFile(dir / "err.txt");
  EXPECT_NE(
      err.find("the 3 files written before were lost with " + out.string() + ", which was removed"),
      std::string::npos)
      << err;
  EXPECT_EQ(err.find("stay in"), std::string::npos) << err;
  const std::vector<std::string> lines = SplitLines(read.substr(filled));
  ASSERT_GE(lines.size(), 3u) << read.substr(filled);
  EXPECT_NE(lines.back().find("\"outcome\":\"failed\""), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("\"converted\":0,\"failed\":0,\"notWritten\":" +
                              std::to_string(lines.size() - 1) + ",\"pages\":0,\"outputs\":[]"),
            std::string::npos)
      << lines.back();
  EXPECT_NE(lines[lines.size() - 2].find("\"status\":\"not written\""), std::string::npos)
      << lines[lines.size() - 2];
  ExpectTempClean();
}

// --overwrite replaces PDFs only: a forgotten output name (-o photos/*.jpg)
// keeps the first photo, and the question says what the file is.
TEST_F(CliTest, OverwriteReplacesOnlyPdfs) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  std::string b = Sample("02-ramp.png", "b.png");
  const std::string bytes = ReadFile(a);
  CommandResult r = Cli({"-y", "-o", a, b});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find(a + " is a JPEG picture, not a PDF: replace it? No"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("delete it first or name another output"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(a), bytes);
  // Separate files: that output is kept, the run says so with its status.
  fs::create_directories(dir / "sep");
  WriteFile(dir / "sep" / "b.pdf", "notes");
  r = Cli({"-y", "--separate", "-o", Path("sep"), b, a});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("b.pdf is not a PDF: replace it? No"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "sep" / "b.pdf"), "notes");
  EXPECT_EQ(PdfPageCount(dir / "sep" / "a.pdf"), 1);
  // Without a terminal to ask, it is kept too, with the same hint.
  r = Cli({"-o", a, b});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("No (no terminal to ask; delete it first or name another output)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(a), bytes);
}

}  // namespace
}  // namespace tessaly::test
