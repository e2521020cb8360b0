// tessaly-cli end to end: the program as a user runs it, its output read
// back with qpdf and poppler.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/pdf_readers.h"
#include "tests/support/test_support.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

// Drives the built tessaly-cli as a separate process and compares its exit status, both output
// streams and the PDFs it leaves with what a user should get. The fixture gives each test a
// scratch folder, copies samples into it and points TMPDIR at a subfolder, so that leftovers can
// be found at the end. Most tests go through Cli. Those that must stop a run half-way use SpawnCli
// with a pipe or a signal, and the password prompt uses RunOnTerminal. In those tests the order of
// closing, reading and waiting matters, since a wrong order can block for good.
class CliTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  // Must stay declared after dir: members are initialised in order of declaration, and this path
  // is built from dir.
  fs::path tmp = dir / "tmp";

  // The folder has to exist before a run is given it as TMPDIR, and ExpectTempClean needs it to
  // look into.
  void SetUp() override { fs::create_directories(tmp); }

  // Runs tessaly-cli with TMPDIR in the scratch folder.
  CommandResult Cli(std::vector<std::string> args, const std::string& input = {},
                    std::vector<std::string> env = {}) {
    // The program's own path becomes the first argument, so callers pass just the options and
    // images.
    args.insert(args.begin(), (BinDir() / "tessaly-cli").string());
    // A caller that names its own TMPDIR keeps it, as FullFileSystem does to place temporary files
    // on the full disk. Otherwise the scratch one is added.
    bool ownTmp = std::any_of(env.begin(), env.end(),
                              [](const std::string& e) { return e.rfind("TMPDIR=", 0) == 0; });
    if (!ownTmp) env.push_back("TMPDIR=" + tmp.string());
    return RunCommand(args, input, env);
  }

  // Copies a sample under a name chosen by the test and returns the full path, which is also the
  // path expected in the status lines. An earlier copy of that name is replaced.
  std::string Sample(const std::string& name, const std::string& as) {
    fs::copy_file(SamplesDir() / name, dir / as, fs::copy_options::overwrite_existing);
    return (dir / as).string();
  }

  // The name may end in .png or .jpg, yet the content is plain text, so the row fails on what the
  // file holds and not because it is missing.
  std::string Broken(const std::string& as) {
    WriteFile(dir / as, "this is not an image\n");
    return (dir / as).string();
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  // Every run removes its private temporary folder.
  void ExpectTempClean() const { EXPECT_TRUE(fs::is_empty(tmp)) << "temporary files left"; }
};

// Two lower-case digits a byte, the form in which the JSON output gives names that are not UTF-8.
std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (char ch : bytes) {
    // Where char is signed, a byte such as 0xE9 is negative and would index outside the digits. As
    // unsigned it gives 14 and 9, "e9".
    const auto c = static_cast<unsigned char>(ch);
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// A final line end adds no empty entry, so the size of the result is the number of output lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Builds the complete expected standard output, path, tab, status and line end for each row in
// order. Comparing it whole also catches extra lines and a wrong order.
std::string Lines(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string s;
  for (const auto& [path, status] : rows) s += path + "\t" + status + "\n";
  return s;
}

// The Chinese status texts. A run shows them when its language is Chinese;
// StatusLinesSpeakTheLocalesLanguage covers how that is chosen and the English words.
const std::string kOk = "成功";
const std::string kFailed = "载入文件失败";
const std::string kNotWritten = "未写入";

TEST_F(CliTest, ThreeFrameTiffMakesThreePagesWithFlatFitBookmarks) {
  std::string scan = Sample("03-pages.tif", "scan.tif");
  CommandResult r = Cli({"-o", Path("out.pdf"), scan});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Lines({{scan, kOk}}));
  EXPECT_NE(r.err.find("wrote " + Path("out.pdf") + ": 3 pages"), std::string::npos) << r.err;
  EXPECT_TRUE(PdfChecks(Path("out.pdf")));
  EXPECT_EQ(PdfPageCount(Path("out.pdf")), 3);
  Outline o = PdfOutline(Path("out.pdf"));
  // The first frame keeps the plain file name and the later ones count from 1, so three frames end
  // at (2).
  EXPECT_EQ(o.titles, (std::vector<std::string>{"scan.tif", "scan.tif(1)", "scan.tif(2)"}));
  EXPECT_TRUE(o.flat);
  EXPECT_TRUE(o.allFit);
  EXPECT_EQ(PdfInfoField(Path("out.pdf"), "PDF version"), "1.3");
  ExpectTempClean();
}

// A picture with a side over what a JPEG holds gets its page, without loss,
// and a note; the run goes on and ends well, in either mode.
TEST_F(CliTest, PictureBeyondAJpegGetsItsPageAndANote) {
  // A raw PBM two pixels wide packs each row into one byte, so 88121 rows need 88121 bytes. The
  // height is over the 65500 named in the note.
  WriteFile(dir / "tall.pbm", std::string("P4 2 88121\n") + std::string(88121, '\0'));
  const std::string tall = Path("tall.pbm");
  const std::string scan = Sample("03-pages.tif", "scan.tif");
  const std::string note = "tessaly-cli: note: " + tall +
                           " is 2 x 88121 pixels, more than a JPEG holds (65500 a side): its "
                           "page holds the picture without loss instead\n";
  CommandResult r = Cli({"-o", Path("out.pdf"), tall, scan});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Lines({{tall, kOk}, {scan, kOk}}));
  EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
  // One page for the tall picture and three for the TIFF.
  EXPECT_EQ(PdfPageCount(Path("out.pdf")), 4);
  EXPECT_TRUE(PdfChecks(Path("out.pdf")));
  // The same variable takes the second run; the slash after the folder name must make no
  // difference to where the files go.
  r = Cli({"--separate", "-o", Path("sep") + "/", tall, scan});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
  EXPECT_EQ(PdfPageCount(Path("sep/tall.pdf")), 1);
  EXPECT_TRUE(PdfChecks(Path("sep/tall.pdf")));
  ExpectTempClean();
}

TEST_F(CliTest, ThreeFrameTiffSeparateFilesEachReadPageOne) {
  std::string scan = Sample("03-pages.tif", "scan.tif");
  fs::create_directories(dir / "out");
  // The footer prints the page number, which makes it visible that numbering starts again in each
  // file.
  CommandResult r = Cli({"--separate", "-o", Path("out"), "--footer", "Page ~page NO~", scan});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Lines({{scan, kOk}}));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename());
  // A directory is listed in no particular order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  // One file a frame, numbered from the second on: scan.pdf, scan_1.pdf, scan_2.pdf.
  EXPECT_EQ(names, (std::vector<std::string>{"scan.pdf", "scan_1.pdf", "scan_2.pdf"}));
  for (const auto& n : names) {
    fs::path pdf = dir / "out" / n;
    EXPECT_TRUE(PdfChecks(pdf)) << n;
    EXPECT_EQ(PdfPageCount(pdf), 1) << n;
    // Page 1 in all three files: a count carried over from file to file would show 2 and 3 in the
    // later ones.
    EXPECT_NE(PdfPageText(pdf, 1).find("Page 1"), std::string::npos) << n;
    // Bookmarks belong to the merged PDF; single-page files get none.
    EXPECT_TRUE(PdfOutline(pdf).titles.empty()) << n;
  }
  ExpectTempClean();
}

TEST_F(CliTest, FailingRowsUseNoPageNumberOrBookmark) {
  std::string bad = Broken("bad.jpg");
  std::string a = Sample("01-photo.jpg", "a.jpg");
  std::string scan = Sample("03-pages.tif", "scan.tif");
  std::string b = Sample("02-ramp.png", "b.png");
  std::string folder = dir.path().string();  // a folder is a row that cannot load
  CommandResult r =
      Cli({"-o", Path("out.pdf"), "--footer", "Page ~page NO~", bad, a, folder, scan, bad, b});
  // Status 1 means that the run went to its end but some rows failed. The rows that could be read
  // are still converted.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(
      r.out,
      Lines({{bad, kFailed}, {a, kOk}, {folder, kFailed}, {scan, kOk}, {bad, kFailed}, {b, kOk}}));
  // a.jpg gives page 1, the TIFF pages 2 to 4 and b.png page 5. The three failing rows between
  // them take no number.
  ASSERT_EQ(PdfPageCount(Path("out.pdf")), 5);
  for (int page = 1; page <= 5; ++page) {
    EXPECT_NE(PdfPageText(Path("out.pdf"), page).find("Page " + std::to_string(page)),
              std::string::npos)
        << "page " << page;
  }
  // The titles match the five pages one for one, with no entry for a failed row.
  EXPECT_EQ(PdfOutline(Path("out.pdf")).titles,
            (std::vector<std::string>{"a.jpg", "scan.tif", "scan.tif(1)", "scan.tif(2)", "b.png"}));
  ExpectTempClean();
}

TEST_F(CliTest, AllRowsFailing) {
  std::string bad = Broken("bad.png");
  std::string missing = Path("missing.tif");
  fs::create_directories(dir / "out");
  // Single file: no page, so no document; a file already there is kept.
  CommandResult r = Cli({"-o", Path("out.pdf"), bad, missing});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, Lines({{bad, kFailed}, {missing, kFailed}}));
  EXPECT_NE(r.err.find("No page was written: " + Path("out.pdf") + " was not written"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(Path("out.pdf")));
  // It starts like a PDF because -y replaces nothing else; with other content the file would be
  // kept for a different reason than the one tested.
  WriteFile(Path("out.pdf"), "%PDF-1.3 old");  // an earlier output
  r = Cli({"-o", Path("out.pdf"), "-y", bad});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // Even with -y the old file goes only when there is a new document to put in its place.
  EXPECT_EQ(ReadFile(Path("out.pdf")), "%PDF-1.3 old");
  fs::remove(Path("out.pdf"));
  // Separate files: nothing.
  r = Cli({"--separate", "-o", Path("out"), bad, missing});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, Lines({{bad, kFailed}, {missing, kFailed}}));
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  ExpectTempClean();
}

// "components" column of pdfimages -list for the only image.
std::string Components(const fs::path& pdf) {
  std::vector<std::string> rows = PdfImageList(pdf);
  // Several images, or none, give a text that equals no expected value, so the failing check shows
  // the count.
  if (rows.size() != 1) return "images: " + std::to_string(rows.size());
  std::istringstream in(rows[0]);
  std::string page, num, type, w, h, color, comp;
  in >> page >> num >> type >> w >> h >> color >> comp;
  // The seven leading columns are read to reach colour and components. The result looks like "rgb
  // 3" or "gray 1".
  return color + " " + comp;
}

// Two images with one base name: the second never replaces the file the
// run wrote for the first; files there before the run are asked about.
TEST_F(CliTest, SameBaseNameNeverReplacesTheFileJustWritten) {
  // The colours tell the two PDFs apart later: "rgb 3" can come only from the photo and "gray 1"
  // from the ramp.
  std::string jpg = Sample("01-photo.jpg", "a.jpg");  // colour
  std::string png = Sample("02-ramp.png", "a.png");   // grey
  fs::create_directories(dir / "out");
  const fs::path pdf = dir / "out" / "a.pdf";
  const fs::path second = dir / "out" / "a (2).pdf";
  const std::string question = "File " + pdf.string() + " exists, overwrite?";

  CommandResult yes = Cli({"--separate", "-o", Path("out"), "-y", jpg, png});
  EXPECT_EQ(yes.exitCode, 0) << yes.err;
  EXPECT_EQ(yes.out, Lines({{jpg, kOk}, {png, kOk}}));
  // -y allows replacing files from before the run, not one the run itself has just written. The
  // first image therefore keeps a.pdf and the second goes to "a (2).pdf".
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
  // The row still reads as a success although its file was kept; standard error tells about the
  // refusal.
  EXPECT_EQ(no.out, Lines({{png, kOk}}));
  EXPECT_NE(no.err.find(question + " No (--no-overwrite)"), std::string::npos) << no.err;
  // Still the colour photo, so the grey image did not get through.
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
  // The pointers lead into the strings of argv, so argv must be complete by now and stay unchanged
  // until the spawn.
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  // The settings given come before the inherited ones, because a lookup by name finds the first
  // entry in the list.
  std::vector<std::string> envCopy = env;
  for (char** e = environ; *e; ++e) envCopy.emplace_back(*e);
  // Taken only after the copying is done: growing envCopy moves its strings and would leave
  // earlier pointers dangling.
  for (std::string& e : envCopy) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With no terminal on standard input the program cannot stop to ask a question.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy on descriptor 1 does not inherit close-on-exec, so the child keeps that one while the
  // pipe's original descriptors close in it.
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn returns an error number and does not promise a usable pid then, so a failure is
  // turned into -1 for the caller to test.
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The end of a pipe comes only when every write end is closed. A caller must close its own copy
// first or this waits for ever. An interrupted read is tried again; other errors end the text as
// the end of file does.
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

// Collects the child, trying again after an interruption. The result is -1 when the child was
// ended by a signal, which no expected exit status equals.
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
  // -n asks for no replacement, which is what makes both runs give way to a PDF already there.
  std::vector<std::string> first = {"-n", "--json", "-o", pdf.string()};
  for (int i = 0; i < 60; ++i) first.push_back(photo);  // about 9 KiB of rows
  const std::vector<std::string> second = {"-n", "--json", "-o", pdf.string(),
                                           Sample("02-ramp.png", "b.png")};
  // Both runs share the scratch TMPDIR, so the check at the end covers what either leaves behind.
  const std::vector<std::string> env = {"TMPDIR=" + tmp.string()};

  // Close-on-exec keeps the pipe out of the second run. If that run held the write end too, the
  // end of the first one's output could not be seen.
  int held[2];
  ASSERT_EQ(pipe2(held, O_CLOEXEC), 0);
  // The kernel's default pipe would take the rows whole. A capacity of 4096 bytes is less than
  // half of them.
  ASSERT_GT(fcntl(held[1], F_SETPIPE_SZ, 4096), 0);
  const pid_t a = SpawnCli(first, env, held[1], dir / "a.err");
  // From here on the child alone holds the write end, which lets ReadToEnd finish when the child
  // exits.
  close(held[1]);
  ASSERT_GT(a, 0);
  // Its unfinished document in the output folder shows that it is past its
  // look at the output; it is stopped there (its rows come only at its end,
  // so the full pipe alone does not hold it before it publishes) until the
  // second run has published.
  for (int i = 0; i < 60000 && fs::is_empty(folder); ++i) usleep(200);
  ASSERT_EQ(kill(a, SIGSTOP), 0);
  // Both checks confirm the hold: something is in the folder, so the run has begun its document,
  // and out.pdf is not there yet.
  EXPECT_FALSE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(pdf)) << "the first run published before it could be held";

  // The second run writes to a plain file, so it cannot block on its rows and can be waited for
  // without reading along.
  const int toFile = open((dir / "b.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t b = SpawnCli(second, env, toFile, dir / "b.err");
  close(toFile);
  ASSERT_GT(b, 0);
  // It must end while the first run is stopped; that is what puts its PDF in place first.
  EXPECT_EQ(WaitExit(b), 0) << ReadFile(dir / "b.err");
  ASSERT_EQ(kill(a, SIGCONT), 0);
  // Read before waiting: the first run blocks on the full pipe until somebody empties it, so
  // waiting for its exit first would never return.
  const std::string json = ReadToEnd(held[0]);
  close(held[0]);
  EXPECT_EQ(WaitExit(a), 0) << ReadFile(dir / "a.err");

  // One page is the second run's picture and sixty are the first run's, so the counts prove which
  // run owns which name.
  EXPECT_EQ(PdfPageCount(pdf), 1);
  EXPECT_EQ(PdfPageCount(numbered), 60);
  // Two entries mean that the unfinished document seen earlier is gone from the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2);
  const std::string err = ReadFile(dir / "a.err");
  EXPECT_NE(err.find(pdf.string() + " appeared during the run and was not replaced; wrote " +
                     numbered.string() + " instead"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("wrote " + numbered.string() + ": 60 pages"), std::string::npos) << err;
  // Scripts find the change here: outputs holds the name really used, and renamed pairs it with
  // the one asked for.
  EXPECT_NE(json.find("\"outputs\":[\"" + numbered.string() + "\"],\"renamed\":[{\"requested\":\"" +
                      pdf.string() + "\",\"output\":\"" + numbered.string() + "\"}]}"),
            std::string::npos)
      << json.substr(json.rfind("{\"summary"));
  // The run that got the name it asked for has nothing to report.
  EXPECT_EQ(ReadFile(dir / "b.out").find("renamed"), std::string::npos);
  ExpectTempClean();
}

// Three answers to one question: No by flag, No for want of a terminal, and Yes by flag. The first
// two must leave the old bytes and report no row, as nothing was converted.
TEST_F(CliTest, SingleFileOverwriteAnswers) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  const std::string out = Path("out.pdf");
  const std::string question = "File " + out + " exists, overwrite?";
  WriteFile(out, "%PDF-1.4 precious");  // an earlier output

  CommandResult no = Cli({"-o", out, "-n", a});
  // Status 3 marks an output that was not written, apart from 1 for images that failed and 2 for
  // wrong usage.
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
  // A hard link gives w.jpg a second name where the output for v.png would go. The paths differ,
  // so comparing names alone cannot find out that it is the same file.
  ASSERT_EQ(link(w.c_str(), (dir / "sep" / "v.pdf").c_str()), 0);
  const std::string bytesV = ReadFile(v), bytesW = ReadFile(w);
  struct Case {
    std::vector<std::string> args;
    std::string told;  // part of the message
  };
  // Rows are counted from 1 in these messages. In the second case v comes after w and is therefore
  // row 2.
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
    // A question would suggest that the output might be replaced, so its text must not appear.
    EXPECT_EQ(r.err.find("overwrite?"), std::string::npos) << "asked: " << r.err;
    EXPECT_EQ(r.out, "");
    // The exit status alone would not show a picture that was damaged before the refusal, hence
    // the bytes.
    EXPECT_EQ(ReadFile(v), bytesV);
    EXPECT_EQ(ReadFile(w), bytesW);
  }
  ExpectTempClean();
}

TEST_F(CliTest, OutputsThatAreNotRegularFilesAreRefusedAndKept) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  fs::create_directories(dir / "folder.pdf");
  fs::path device = dir / "device.pdf";
  // Making a device node takes privileges on Linux, and without them the test fails at this line.
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);  // like /dev/null
  // Opening a pipe to write waits for a reader, and there is none here. A run that tried would
  // hang instead of refusing.
  fs::path fifo = dir / "fifo.pdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  WriteFile(dir / "target", "keep");
  // The link points at a file with known content, so writing through the link would show in the
  // target.
  fs::path link = dir / "link.pdf";
  fs::create_symlink(dir / "target", link);

  // -y is given throughout: consent to overwrite does not stretch to things that are not regular
  // files.
  for (const fs::path& out : {dir / "folder.pdf", device, fifo, link}) {
    CommandResult r = Cli({"-o", out.string(), "-y", a});
    EXPECT_EQ(r.exitCode, 3) << out;
    EXPECT_EQ(r.out, "") << out;
    EXPECT_NE(r.err.find("File " + out.string() + " cannot be overwritten."), std::string::npos)
        << r.err;
  }
  // The kinds are checked again after the runs, since a refusal could still have followed a
  // removal or a replacement.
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
  // The rows read as successes, so the one refused output shows in the exit status and not here.
  EXPECT_EQ(r.out, Lines({{a, kOk}, {b, kOk}}));
  EXPECT_TRUE(fs::is_directory(dir / "out" / "a.pdf"));
  EXPECT_EQ(PdfPageCount(dir / "out" / "b.pdf"), 1);
  ExpectTempClean();
}

// Three ways in which the output's folder cannot be used: it is missing, the folder above it is
// missing, or a plain file stands in its place. Each ends with status 3, names the output and
// creates nothing on the way.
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
  // The message names the file that could not be written, a.pdf, and not just the folder.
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
  // Mounting needs root, so elsewhere the test is skipped rather than failed. 64 KiB is small
  // enough for a few photos to overflow.
  if (mount("tessaly-test", full.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  }
  // Unmounts on every way out of the test, a failed ASSERT included. It runs before the fixture
  // removes the scratch folder, which would fail on a folder still mounted. MNT_DETACH works even
  // while something has the file system open.
  struct Unmount {
    fs::path p;
    ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
  } unmount{full};
  // The small bilevel picture comes first because it fits on the disk and the photos do not. The
  // separate-files part below relies on this order.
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
  // The single entry allowed is the old out.pdf.
  auto entries = std::distance(fs::directory_iterator(full), fs::directory_iterator());
  EXPECT_EQ(entries, 1) << "a partial file was left behind";
  // No page reached a file: no row says it was converted.
  EXPECT_EQ(r.out.find(kOk), std::string::npos) << r.out;
  // Even the first row, small as it is, counts as not written, because the merged document as a
  // whole reached no file.
  EXPECT_EQ(r.out.rfind(rows[0] + "\t" + kNotWritten + "\n", 0), 0u) << r.out;

  // The same in JSON: the rows reached were not written, for the run's
  // cause, and the summary counts nothing on disk.
  args.insert(args.begin(), "--json");
  r = Cli(args);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  std::vector<std::string> lines = SplitLines(r.out);
  // At least one row and the summary. The exact number is left open, as it depends on how far the
  // run got before the disk was full.
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0].rfind("{\"row\":0,\"path\":\"" + rows[0] +
                               "\",\"status\":\"not written\",\"cause\":\"The conversion failed: ",
                           0),
            0u)
      << lines[0];
  // Leaves out the last line, the summary, which has its own check.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_NE(lines[i].find("\"status\":\"not written\""), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find("No space left on device"), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find("\"pages\":0,\"outputs\":[]}"), std::string::npos) << lines[i];
  }
  // With n lines there are n - 1 rows, and all of them must be counted as not written.
  EXPECT_NE(lines.back().find("\"converted\":0,\"failed\":0,\"notWritten\":" +
                              std::to_string(lines.size() - 1) + ",\"pages\":0,\"outputs\":[]"),
            std::string::npos)
      << lines.back();

  // Frees the space taken by the old output before the same rows are tried as separate files.
  fs::remove(full / "out.pdf");
  fs::create_directories(full / "sep");
  args = {"--separate", "-o", (full / "sep").string()};
  args.insert(args.end(), rows.begin(), rows.end());
  r = Cli(args);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  // small.pdf is complete before the first photo fails. The run stops there, so the other three
  // photos get no line at all.
  EXPECT_EQ(r.out, Lines({{rows[0], kOk}, {rows[1], kNotWritten}}));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(full / "sep")) left.push_back(e.path().filename());
  // No part of the failed photo's PDF may stay beside the finished one.
  EXPECT_EQ(left, std::vector<std::string>{"small.pdf"});
  EXPECT_TRUE(PdfChecks(full / "sep" / "small.pdf"));

  // In JSON: one file on disk, one row converted.
  fs::remove_all(full / "sep");
  fs::create_directories(full / "sep");
  args.insert(args.begin(), "--json");
  r = Cli(args);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  lines = SplitLines(r.out);
  // Two rows reached and the summary.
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
  // Unlike the merged run, the finished file counts here: one row converted, one page, one output.
  EXPECT_NE(lines[2].find("\"converted\":1,\"failed\":0,\"notWritten\":1,\"pages\":1,"
                          "\"outputs\":" +
                          small),
            std::string::npos)
      << lines[2];

  // The temporary folder on the full file system: the run stops and says
  // why rather than leaving the pages out.
  fs::remove_all(full / "sep");
  // 40 of the 64 KiB are taken, which leaves too little for the temporary files. The output itself
  // goes to the scratch folder outside this disk, so the failure can come only from TMPDIR.
  WriteFile(full / "filler", std::string(40 * 1024, 'x'));
  r = Cli({"-o", Path("out.pdf"), rows[1], rows[2]}, {}, {"TMPDIR=" + full.string()});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("Cannot write the temporary file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("out.pdf")));
  // The one entry is the filler.
  EXPECT_EQ(std::distance(fs::directory_iterator(full), fs::directory_iterator()), 1)
      << "the private temporary folder was left behind";
  ExpectTempClean();
}

TEST_F(CliTest, ExitStatusesAndUsageErrors) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string err;  // part of stderr
  };
  // Status 2 stands for a usage error, and the message has to contain the flag at fault. An empty
  // text in the last column is found in any output, so that row checks the status alone.
  const Case cases[] = {
      {{"-o", Path("o.pdf")}, 2, "no image"},
      {{a}, 2, "--output"},
      {{"-o", Path("o.pdf"), "--dpi", "fast", a}, 2, "--dpi"},
      {{"-o", Path("o.pdf"), "--page-size", "B99", a}, 2, "--page-size"},
      {{"-o", Path("o.pdf"), "--page-size", "100000", a}, 2, "--page-size"},
      {{"-o", Path("o.pdf"), "--user-password-file", Path("nope"), a}, 2, "--user-password-file"},
      {{"-o", Path("o.pdf"), "--no-such-flag", a}, 2, "--no-such-flag"},
      // A setting the run refuses: named by the flag given, nothing written.
      {{"-o", Path("o.pdf"), "--page-size", "A4", "--margins", "200", a}, 2, "--margins"},
      {{"-o", Path("o.pdf"), "-q", a}, 0, ""},
  };
  for (const Case& c : cases) {
    CommandResult r = Cli(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << testing::PrintToString(c.args) << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // -q: the status line stays, the summary goes.
  CommandResult q = Cli({"-o", Path("q.pdf"), "-q", a});
  // Scripts read the status lines, so -q must not remove them; it silences standard error.
  EXPECT_EQ(q.out, Lines({{a, kOk}}));
  EXPECT_EQ(q.err, "");

  CommandResult help = Cli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // A flag dropped from the help text by mistake is reported by name.
  for (const char* flag : {"--output",
                           "--separate",
                           "--page-size",
                           "--landscape",
                           "--scale",
                           "--scale-factor",
                           "--dpi",
                           "--margins",
                           "--margin-top",
                           "--header-align",
                           "--footer",
                           "--watermark-position",
                           "--watermark-size",
                           "--creator",
                           "--encrypt",
                           "--key-length",
                           "--allow",
                           "--user-password-file",
                           "--owner-password-file",
                           "--no-overwrite",
                           "--jobs",
                           "--sort",
                           "--list-page-sizes",
                           "--open",
                           "--quiet",
                           "--version"}) {
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  }
  CommandResult version = Cli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Only the start is compared, so a new version number does not break the test.
  EXPECT_EQ(version.out.rfind("tessaly-cli ", 0), 0u) << version.out;
  ExpectTempClean();
}

TEST_F(CliTest, PageSizeListAndLookup) {
  CommandResult list = Cli({"--list-page-sizes"});
  ASSERT_EQ(list.exitCode, 0);
  // Row 0 stands for the picture's own size. Its place at the top matters because the row numbers
  // are accepted by --page-size, as the test does below.
  EXPECT_EQ(list.out.rfind("0\t使用图像大小\n", 0), 0u) << list.out;
  std::smatch m;
  // The two spaces after A4 keep longer names that begin with A4 from matching. The captured
  // number is that row's index in the list.
  ASSERT_TRUE(std::regex_search(list.out, m, std::regex("\n(\\d+)\tA4  ")));
  std::string a4Row = m[1];

  std::string a = Sample("01-photo.jpg", "a.jpg");
  // A name in lower case and a row number must both lead to A4, which is 595 x 842 points.
  for (const std::string& size : {std::string("a4"), a4Row}) {
    CommandResult r = Cli({"-o", Path("a4.pdf"), "-y", "--page-size", size, a});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::regex_search(PdfInfoField(Path("a4.pdf"), "Page size"),
                                  std::regex("^595(\\.\\d+)? x 842(\\.\\d+)? ")))
        << size;
  }
  CommandResult land = Cli({"-o", Path("l.pdf"), "--page-size", "A4", "--landscape", a});
  ASSERT_EQ(land.exitCode, 0) << land.err;
  EXPECT_TRUE(std::regex_search(PdfInfoField(Path("l.pdf"), "Page size"),
                                std::regex("^842(\\.\\d+)? x 595(\\.\\d+)? ")));
  // With size 0 the page takes the picture's measure: 640 x 480 pixels become 640 x 480 points.
  CommandResult own = Cli({"-o", Path("own.pdf"), "--page-size", "0", a});
  ASSERT_EQ(own.exitCode, 0) << own.err;
  EXPECT_NE(PdfInfoField(Path("own.pdf"), "Page size").find("640 x 480"), std::string::npos);
}

// A copy of the program in its own folder keeps PageSize.txt beside it.
// Whatever stands there, the run neither hangs nor writes through it: a
// link, a pipe or a device gives one warning and the built-in page sizes;
// a usage error writes nothing at all.
TEST_F(CliTest, PageSizeFileThatIsNoPlainFileIsLeftAlone) {
  // The program is copied because it looks for PageSize.txt in its own folder. Planting odd files
  // beside the built program would disturb other tests.
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  fs::copy_file(BinDir() / "tessaly-cli", bin / "tessaly-cli");
  const fs::path catalog = bin / "PageSize.txt";
  const fs::path target = dir / "notes.txt";
  const std::string a = Sample("01-photo.jpg", "a.jpg");
  // Like Cli, but it starts the copied program instead of the one in the build folder.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), (bin / "tessaly-cli").string());
    return RunCommand(args, {}, {"TMPDIR=" + tmp.string()}, 60);
  };
  // The set-up is kept as a function so that it runs inside the loop, after the catalog of the
  // case before has been removed.
  struct Case {
    std::string label;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a link to other text",
       [&] {
         WriteFile(target, "my notes\n");
         fs::create_symlink(target, catalog);
       }},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(catalog.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", catalog); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Removing a link takes the link and not what it points to, so /dev/zero and the notes are not
    // touched by this line.
    fs::remove(catalog);
    fs::remove(target);
    c.make();
    // A good conversion, a usage error and a plain listing, since each of them may look for the
    // list file.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--page-size", "A4", "-y", "-o", Path("a4.pdf"), a},
          std::vector<std::string>{"--page-size", "nonesuch", "-o", Path("x.pdf"), a},
          std::vector<std::string>{"--list-page-sizes"}}) {
      const CommandResult r = run(args);
      const bool usageError = std::find(args.begin(), args.end(), "nonesuch") != args.end();
      // Ended by no signal, so the run came to its end by itself.
      EXPECT_EQ(r.signal, 0) << args.front();
      EXPECT_EQ(r.exitCode, usageError ? 2 : 0) << r.err;
      const std::string warning =
          "tessaly-cli: warning: the page-size list " + catalog.string() + " is not used";
      size_t warnings = 0;
      // Counts each place where the text occurs. The search goes on one character after the last
      // hit, so a repeated warning is found and the count of one can fail.
      for (size_t at = r.err.find(warning); at != std::string::npos;
           at = r.err.find(warning, at + 1)) {
        ++warnings;
      }
      EXPECT_EQ(warnings, 1u) << r.err;
    }
    EXPECT_TRUE(std::regex_search(PdfInfoField(Path("a4.pdf"), "Page size"),
                                  std::regex("^595(\\.\\d+)? x 842(\\.\\d+)? ")));
    // symlink_status looks at the link itself. Following it would report on the target, and a link
    // to a text file would look like a regular file.
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(catalog)));
    // Just the first case has a target file; it must come through with its text unchanged.
    if (fs::exists(target)) {
      EXPECT_EQ(ReadFile(target), "my notes\n");
    }
  }

  // A usage error never writes the file; a good run creates it.
  fs::remove(catalog);
  EXPECT_EQ(run({"--page-size", "nonesuch", "-o", Path("x.pdf"), a}).exitCode, 2);
  // Asking about the link itself means that even a dangling link would count as something written.
  EXPECT_FALSE(fs::exists(fs::symlink_status(catalog)));
  EXPECT_EQ(run({"--page-size", "A4", "-y", "-o", Path("x.pdf"), a}).exitCode, 0);
  // The created list holds the size in plain text, name and millimetres, so the line is compared
  // as it stands.
  EXPECT_NE(ReadFile(catalog).find("A4,209.903 X 297.039(mm),a4,209.903000,297.039000\n"),
            std::string::npos);
  ExpectTempClean();
}

TEST_F(CliTest, PasswordsComeFromFilesEnvironmentOrStandardInput) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  WriteFile(dir / "user.txt", "s3cret\n");
  WriteFile(dir / "owner.txt", "b0ss\n");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> env;
  };
  // One pair of passwords, three sources: two files, two variables, and standard input together
  // with a file. The results must not differ.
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
    // Images come after the options, so the case's flags are put in before this.
    args.push_back(a);
    CommandResult r = Cli(args, c.input, c.env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PdfPageCount(Path("enc.pdf")), -1) << "opens without a password";
    EXPECT_EQ(PdfPageCount(Path("enc.pdf"), "s3cret"), 1);
    // The owner password has to work by itself as well, which shows that both were set and not one
    // for both.
    EXPECT_TRUE(PdfChecks(Path("enc.pdf"), "b0ss"));
    CommandResult show =
        RunCommand({"/usr/bin/qpdf", "--show-encryption", "--password=b0ss", Path("enc.pdf")});
    // Permission to print covers the basic kind only, and nothing was said about extraction, so
    // both are reported as not allowed.
    EXPECT_NE(show.out.find("print high resolution: not allowed"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("extract for any purpose: not allowed"), std::string::npos) << show.out;
    EXPECT_EQ(ReadFile(Path("enc.pdf")).rfind("%PDF-1.5", 0), 0u);
  }
  // Encrypted while written: no intermediate file beside the output.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().string().find("_0.pdf"), std::string::npos) << e.path();
    EXPECT_EQ(e.path().filename().string().rfind(".", 0), std::string::npos) << e.path();
  }
  ExpectTempClean();
}

// The same output whatever the number of workers (fixed date and ID).
TEST_F(CliTest, ParallelRunWritesTheSerialRunsBytes) {
  // Mixes formats and has a three-page TIFF near each end, so that with several workers rows are
  // likely to finish out of order.
  std::vector<std::string> rows;
  for (const char* s : {"01-photo.jpg", "03-pages.tif", "02-ramp.png", "04-camo.gif",
                        "05-poles.bmp", "06-bilevel.png", "03-pages.tif"}) {
    rows.push_back((SamplesDir() / s).string());
  }
  // A failing row early on checks that the order and the page numbers hold when one worker has
  // nothing to deliver. It also makes status 1 the expected result.
  rows.insert(rows.begin() + 2, Broken("bad.bmp"));
  std::string reference, referenceOut;
  for (const char* jobs : {"1", "2", "4"}) {
    // One output a run, j1.pdf to j4.pdf, so no run meets another's file.
    std::string out = Path(std::string("j") + jobs + ".pdf");
    std::vector<std::string> args = {
        "-o",          out,  "-j",        jobs, "--footer", "~page NO~ ~filename~",
        "--page-size", "A5", "--margins", "10"};
    args.insert(args.end(), rows.begin(), rows.end());
    // Fixes the date, which would otherwise differ between runs. The document ID is taken out
    // before the bytes are compared.
    CommandResult r = Cli(args, {}, {"SOURCE_DATE_EPOCH=1236243600"});
    ASSERT_EQ(r.exitCode, 1) << r.err;
    std::string bytes = BytesWithoutDocumentId(out);
    // The first pass, with one worker, supplies the reference for the others. The order of the job
    // counts therefore matters.
    if (reference.empty()) {
      reference = bytes;
      referenceOut = r.out;
      // Two TIFFs of three pages and five pictures of one page make 11; the broken row adds none.
      EXPECT_EQ(PdfPageCount(out), 11);
    } else {
      EXPECT_TRUE(bytes == reference) << "-j" << jobs << " differs from -j1";
      EXPECT_EQ(r.out, referenceOut);
    }
  }
  ExpectTempClean();
}

TEST_F(CliTest, SortOrdersAndOpenWithoutAViewer) {
  // Given in the order 10, 2, 1, which neither sorting keeps. The content is the same picture each
  // time, as just the names matter.
  std::vector<std::string> given = {Sample("02-ramp.png", "page10.png"),
                                    Sample("02-ramp.png", "page2.png"),
                                    Sample("02-ramp.png", "page1.png")};
  std::vector<std::string> args = {"-o", Path("n.pdf"), "--sort", "natural", "--open"};
  args.insert(args.end(), given.begin(), given.end());
  // No viewer on the path: --open is harmless.
  CommandResult r = Cli(args, {}, {"PATH=/nonexistent"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            Lines({{Path("page1.png"), kOk}, {Path("page2.png"), kOk}, {Path("page10.png"), kOk}}));
  // The mode is the fourth argument and the output the second, so these two places are changed and
  // the rest is used again. A new output name avoids the overwrite question. By name, page10 comes
  // before page2, because the character 1 sorts before 2.
  args[3] = "name";
  args[1] = Path("m.pdf");
  r = Cli(args, {}, {"PATH=/nonexistent"});
  EXPECT_EQ(r.out,
            Lines({{Path("page1.png"), kOk}, {Path("page10.png"), kOk}, {Path("page2.png"), kOk}}));
  args[3] = "none";
  args[1] = Path("k.pdf");
  r = Cli(args, {}, {"PATH=/nonexistent"});
  // Without sorting the rows come out just as they were given.
  EXPECT_EQ(r.out, Lines({{given[0], kOk}, {given[1], kOk}, {given[2], kOk}}));
}

// Every file of a separate-files run is encrypted like the merged PDF.
TEST_F(CliTest, SeparateFilesAreEncrypted) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  std::string scan = Sample("03-pages.tif", "scan.tif");
  WriteFile(dir / "user.txt", "s3cret\n");
  WriteFile(dir / "owner.txt", "b0ss\n");
  // A 40-bit key is asked for so that the setting can be recognised in each file, not just the
  // presence of a password.
  CommandResult r = Cli({"--separate", "-o", Path("out"), "--encrypt", "--key-length", "40",
                         "--user-password-file", Path("user.txt"), "--owner-password-file",
                         Path("owner.txt"), a, scan});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int files = 0;
  // qpdf is asked about each file on its own, so one that was left open cannot hide behind the
  // others.
  for (const auto& e : fs::directory_iterator(dir / "out")) {
    ++files;
    EXPECT_EQ(PdfPageCount(e.path()), -1) << e.path() << " opens without a password";
    EXPECT_EQ(PdfPageCount(e.path(), "s3cret"), 1) << e.path();
    CommandResult show =
        RunCommand({"/usr/bin/qpdf", "--show-encryption", "--password=s3cret", e.path().string()});
    // R = 2 is the revision qpdf shows for the 40-bit key, which proves that --key-length reached
    // the separate files.
    EXPECT_NE(show.out.find("R = 2"), std::string::npos) << show.out;
  }
  // Photo one, TIFF three. The count also fails an empty folder, for which the loop would check
  // nothing.
  EXPECT_EQ(files, 4);
  ExpectTempClean();
}

// Flags that make sense only with encryption are errors without it, since the user clearly wanted
// protection. Variables may be set for other runs, so they earn a warning and an ordinary PDF.
TEST_F(CliTest, ProtectionFlagsNeedEncryptAndTheVariablesAloneAreWarnedAbout) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  WriteFile(dir / "pw", "pw\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit;
    std::string err;
  };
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
    // The same input is offered to every case; the row that names "-" must fail on the missing
    // --encrypt even though a password is waiting there.
    CommandResult r = Cli(args, "pw\n", c.env);
    EXPECT_EQ(r.exitCode, c.exit) << testing::PrintToString(c.args) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.exit == 0) {
      EXPECT_EQ(PdfPageCount(Path("o.pdf")), 1) << "encrypted without --encrypt";
    } else {
      // A refused run may not leave an unprotected PDF. The refusals come before the cases that
      // write one, so the file cannot be a leftover.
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
  // Longer than the 32 bytes that RC4 encryption of PDFs takes into account, so the program
  // accepts it with a warning.
  const std::string longPw(40, 'p');
  // The rows cover line ends in both styles, none at all, one byte over the limit, a password cut
  // short and empty ones. A file holding just "\n" counts as an empty password and leads to the
  // warning that anyone can open the PDF.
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
    // The output must be absent before each case: the runs do not pass -y, and the refused one is
    // checked for writing nothing.
    fs::remove(Path("e.pdf"));
    CommandResult r = Cli({"-o", Path("e.pdf"), "--encrypt", "--user-password-file", Path("u"),
                           "--owner-password-file", Path("o"), a});
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.exit == 2) {
      // Two password files are given, so the message has to tell which one is too long.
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
  // A pipe has no size to ask for beforehand, so the password must be read through to its end. The
  // two line ends after "pipe" go, like those of a plain file.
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
  // The script is started as a program and needs the execute permission, which a newly written
  // file lacks.
  fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
  CommandResult r = Cli({"-o", Path("o.pdf"), "--encrypt", "--open", a}, {},
                        {"PATH=" + (dir / "bin").string() + ":/usr/bin:/bin",
                         "TESSALY_USER_PASSWORD=u53r", "TESSALY_OWNER_PASSWORD=0wn3r"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Looks every 20 ms, 200 times at most, about 4 seconds. The program does not have to wait for
  // its viewer, so the file may come after its exit.
  for (int i = 0; i < 200 && !fs::exists(seen); ++i) usleep(20 * 1000);
  ASSERT_TRUE(fs::exists(seen)) << "the viewer was not started";
  std::string env = ReadFile(seen);
  EXPECT_EQ(env.find("TESSALY_USER_PASSWORD"), std::string::npos) << env;
  EXPECT_EQ(env.find("TESSALY_OWNER_PASSWORD"), std::string::npos) << env;
  // The value is searched for too: the password must not appear under some other name either.
  EXPECT_EQ(env.find("u53r"), std::string::npos);
  // Shows that the variables did reach the program itself, without which the checks before would
  // prove little.
  EXPECT_EQ(PdfPageCount(Path("o.pdf"), "u53r"), 1);
}

// A missing folder is made for separate files, and the user is told, so that a mistyped name does
// not go unnoticed.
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
  // One worker and 60 TIFFs of three frames, 180 files in all, leave time to interrupt the run
  // before its end.
  std::vector<std::string> args = {
      (BinDir() / "tessaly-cli").string(), "--separate", "-o", Path("out"), "-j", "1"};
  for (int i = 0; i < 60; ++i) {
    args.push_back(Sample("03-pages.tif", "s" + std::to_string(i) + ".tif"));
  }
  fs::create_directories(dir / "out");
  // The script waits for the first finished file, so at least one is kept, and then sends the
  // signal. A non-interactive sh starts background commands with SIGINT ignored, so the cancelling
  // works only because the program sets its own handling of it. The final echo hands the status
  // back on standard output.
  std::string script =
      "\"$@\" 2>\"$ERR\" >/dev/null & pid=$!\n"
      "while [ ! -e \"$OUT/s0.pdf\" ]; do sleep 0.01; done\n"
      "kill -INT $pid; wait $pid; echo $?\n";
  std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandResult r = RunCommand(
      argv, {}, {"TMPDIR=" + tmp.string(), "ERR=" + Path("err.txt"), "OUT=" + Path("out")});
  // 130 is the status the help text gives for a cancelled run, 128 plus signal number 2.
  EXPECT_EQ(r.out, "130\n");
  std::string err = ReadFile(Path("err.txt"));
  // Counted from the folder and not assumed, since how far the run gets varies. The message must
  // name this same number.
  int files = static_cast<int>(
      std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()));
  EXPECT_GT(files, 0);
  // 180 files would mean that the run ended before the signal and nothing was cancelled.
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
  // One worker keeps the order of files and rows fixed, which the hold at the first row depends
  // on.
  const fs::path out = dir / "out";
  fs::create_directories(out);
  std::vector<std::string> args = {"--json", "--separate", "-o", out.string(), "-j", "1"};
  for (int i = 0; i < 60; ++i) {
    args.push_back(Sample("03-pages.tif", "s" + std::to_string(i) + ".tif"));
  }

  int held[2];
  ASSERT_EQ(pipe2(held, O_CLOEXEC), 0);
  // A small pipe is quickly filled, and here it must be filled to the last byte before the program
  // starts.
  ASSERT_GT(fcntl(held[1], F_SETPIPE_SZ, 4096), 0);
  // Full before the run: the pipe takes no byte more.
  ASSERT_EQ(fcntl(held[1], F_SETFL, O_NONBLOCK), 0);
  // Non-blocking writes this small go in whole or not at all, so the count in filled is exact.
  const std::string chunk(512, 'x');
  size_t filled = 0;
  for (;;) {
    const ssize_t put = write(held[1], chunk.data(), chunk.size());
    if (put > 0) {
      filled += static_cast<size_t>(put);
    } else if (put < 0 && errno == EAGAIN) {
      // No room for 512 bytes does not mean no room. Single bytes fill the rest until even one is
      // refused, or the program's first line might still fit in part.
      if (write(held[1], chunk.data(), 1) < 0 && errno == EAGAIN) break;
      ++filled;
    } else {
      FAIL() << "cannot fill the pipe: " << std::strerror(errno);
    }
  }
  // The flag belongs to the open pipe, which the child shares. Left non-blocking, the child's
  // write would fail at once instead of holding it.
  ASSERT_EQ(fcntl(held[1], F_SETFL, 0), 0);

  const pid_t pid = SpawnCli(args, {"TMPDIR=" + tmp.string()}, held[1], dir / "err.txt");
  // The child now has the last write end, so reading ends when the child does.
  close(held[1]);
  ASSERT_GT(pid, 0);
  // The first row's last file there: the run is at (or on its way to) its
  // first line, and touches the folder no more until that line is read.
  const fs::path lastOfFirst = out / "s0_2.pdf";
  // Waits at least two minutes in the worst case, 120000 times 1 ms, as a loaded machine may be
  // slow to write three files.
  for (int i = 0; i < 120000 && !fs::exists(lastOfFirst); ++i) usleep(1000);
  const bool reached = fs::exists(lastOfFirst);
  EXPECT_TRUE(reached) << ReadFile(dir / "err.txt");
  // If the files never came, the folder is left alone, but the test goes on to read and to wait so
  // that no child process stays behind.
  if (reached) {
    // Exactly the first row's three files: a fourth would mean that the pipe did not hold the run.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), 3);
    std::error_code ec;
    fs::remove_all(out, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_FALSE(fs::exists(out));
  }
  // Has to come before WaitExit, because the child is blocked on this pipe and exits only after it
  // has been emptied.
  const std::string read = ReadToEnd(held[0]);  // lets the run go on
  close(held[0]);
  EXPECT_EQ(WaitExit(pid), 3);
  // Checked this late on purpose: the child has been collected by now, so leaving the test is
  // harmless.
  ASSERT_TRUE(reached);
  ASSERT_GE(read.size(), filled);
  // The filling comes out ahead of the program's output. Confirming it is whole makes it right to
  // cut off that many characters below.
  EXPECT_EQ(read.substr(0, filled), std::string(filled, 'x'));

  const std::string err = ReadFile(dir / "err.txt");
  EXPECT_NE(
      err.find("the 3 files written before were lost with " + out.string() + ", which was removed"),
      std::string::npos)
      << err;
  EXPECT_EQ(err.find("stay in"), std::string::npos) << err;
  const std::vector<std::string> lines = SplitLines(read.substr(filled));
  // The first row, at least one row that met the missing folder, and the summary.
  ASSERT_GE(lines.size(), 3u) << read.substr(filled);
  EXPECT_NE(lines.back().find("\"outcome\":\"failed\""), std::string::npos) << lines.back();
  // The first row counts as not written too, although its three files had been finished, because
  // they went with the folder. Of n lines the summary is one, so n - 1 rows are expected.
  EXPECT_NE(lines.back().find("\"converted\":0,\"failed\":0,\"notWritten\":" +
                              std::to_string(lines.size() - 1) + ",\"pages\":0,\"outputs\":[]"),
            std::string::npos)
      << lines.back();
  EXPECT_NE(lines[lines.size() - 2].find("\"status\":\"not written\""), std::string::npos)
      << lines[lines.size() - 2];
  ExpectTempClean();
}

// --json: one object a line, paths with newlines or bytes that are not
// UTF-8 included; the plain lines are not printed.
TEST_F(CliTest, JsonLinesForScripts) {
  // Two good images and two broken ones with awkward names: a line end in one, and in the other a
  // byte that is not UTF-8.
  std::string a = Sample("01-photo.jpg", "a.jpg");
  std::string scan = Sample("03-pages.tif", "scan.tif");
  std::string odd = Broken("new\nline.png");
  std::string latin = Broken("caf\xE9.png");
  CommandResult r = Cli({"--json", "-o", Path("j.pdf"), a, odd, scan, latin});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Four rows and the summary. A line end printed raw from the second name would make it six.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  const std::string pdf = "[\"" + Path("j.pdf") + "\"]";
  EXPECT_EQ(lines[0],
            "{\"row\":0,\"path\":\"" + a +
                "\",\"status\":\"converted\",\"cause\":null,\"pages\":1,\"outputs\":" + pdf + "}");
  EXPECT_EQ(lines[1], "{\"row\":1,\"path\":\"" + Path("new\\nline.png") +
                          "\",\"status\":\"failed\",\"cause\":\"not an image format that is "
                          "read\",\"pages\":0,\"outputs\":[]}");
  EXPECT_NE(lines[2].find("\"pages\":3"), std::string::npos) << lines[2];
  // The byte E9 cannot stand in JSON text and is shown as the replacement character, EF BF BD in
  // UTF-8. That loses the real name, so pathHex must carry the bytes.
  EXPECT_NE(lines[3].find("caf\xEF\xBF\xBD.png"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("\"pathHex\":\""), std::string::npos) << lines[3];
  // Pages are 1 from the photo and 3 from the TIFF. exitStatus repeats the status the process ends
  // with.
  EXPECT_EQ(lines[4],
            "{\"summary\":true,\"outcome\":\"completed\",\"exitStatus\":1,\"images\":4,"
            "\"converted\":2,\"failed\":2,\"notWritten\":0,\"pages\":4,\"outputs\":" +
                pdf + "}");
  // An independent parser reads every line, when one is installed.
  if (fs::exists("/usr/bin/python3")) {
    CommandResult parsed =
        RunCommand({"/usr/bin/python3", "-c",
                    "import json,sys\nfor l in sys.stdin: json.loads(l)\nprint('ok')"},
                   r.out);
    EXPECT_EQ(parsed.out, "ok\n") << parsed.err;
  }

  // Output names that are not UTF-8 come with their bytes, as paths do:
  // outputsHex, entry by entry (null for a name that is UTF-8).
  std::string latinJpeg = Sample("01-photo.jpg", "caf\xE9.jpg");
  // A converted image with such a name hands it on to its PDF, so the outputs need the same care
  // as the paths.
  r = Cli({"--json", "--separate", "-o", Path("sep"), a, latinJpeg});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  const std::string latinPdf = Path("sep/caf\xE9.pdf");
  EXPECT_NE(lines[1].find(",\"outputs\":[\"" + Path("sep/caf\xEF\xBF\xBD.pdf") +
                          "\"],\"outputsHex\":[\"" + Hex(latinPdf) + "\"]}"),
            std::string::npos)
      << lines[1];
  // With nothing but UTF-8 names the field is left out altogether; null entries appear where names
  // are mixed, as in the summary.
  EXPECT_EQ(lines[0].find("outputsHex"), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find(",\"outputsHex\":[null,\"" + Hex(latinPdf) + "\"]"), std::string::npos)
      << lines[2];
  EXPECT_TRUE(fs::exists(latinPdf));
}

// Control characters in paths are shown escaped: one status line stays one
// line and no escape sequence reaches the terminal.
TEST_F(CliTest, ControlCharactersInPathsArePrintedEscaped) {
  // Holds a tab, an escape sequence for red text, a carriage return and a line end, each of which
  // could upset a terminal or a script that splits lines.
  std::string odd = Broken("a\tb\x1b[31mred\rx\n.png");
  CommandResult r = Cli({"-o", Path("c.pdf"), odd});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // The same path as it must be printed: the backslashes are doubled here, so the text holds a
  // backslash and a letter and no control character.
  const std::string shown = Path("a\\tb\\x1b[31mred\\rx\\n.png");
  EXPECT_EQ(r.out, shown + "\t" + kFailed + "\n");
  EXPECT_NE(r.err.find(shown + ": not an image format that is read"), std::string::npos) << r.err;
  // Printed raw, this byte would start a colour change in the user's terminal.
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
}

// -o - writes the PDF to standard output; the image - comes from standard input.
TEST_F(CliTest, StandardInputAndOutput) {
  // Read into memory and fed in as standard input, so the program sees bytes without a file name.
  const std::string jpeg = ReadFile(SamplesDir() / "01-photo.jpg");
  CommandResult r = Cli({"-o", "-", "-"}, jpeg);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("%PDF-", 0), 0u);
  WriteFile(dir / "std.pdf", r.out);
  EXPECT_TRUE(PdfChecks(dir / "std.pdf"));
  // With no name to take, the bookmark falls back to "stdin".
  EXPECT_EQ(PdfOutline(dir / "std.pdf").titles, std::vector<std::string>{"stdin"});
  // Standard output carries the PDF, so the status line moves to standard error; mixed in, it
  // would damage the document.
  EXPECT_NE(r.err.find("-\t" + kOk + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("wrote standard output: 1 page"), std::string::npos) << r.err;
  ExpectTempClean();

  // Standard output that cannot take it: the run fails and says so.
  CommandResult full =
      RunCommand({"/bin/sh", "-c", "\"$0\" -o - \"$1\" >/dev/full",
                  (BinDir() / "tessaly-cli").string(), Sample("01-photo.jpg", "a.jpg")},
                 {}, {"TMPDIR=" + tmp.string()});
  // Writing to /dev/full fails as on a full disk. The run must notice that and not count the PDF
  // as delivered.
  EXPECT_EQ(full.exitCode, 3) << full.err;
  EXPECT_NE(full.err.find("cannot write the PDF to standard output: No space left on device"),
            std::string::npos)
      << full.err;
  EXPECT_EQ(full.err.find("wrote standard output"), std::string::npos) << full.err;
  ExpectTempClean();

  // Nothing to write: standard output stays empty.
  CommandResult none = Cli({"-o", "-", Broken("bad.png")});
  EXPECT_EQ(none.exitCode, 1);
  // Not even the start of a PDF may appear, since the reader of a pipe could take it for a
  // document.
  EXPECT_EQ(none.out, "");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Combinations in which two things want one stream: several files or JSON rows on the PDF's
  // output, and two readers of standard input. They are refused as usage errors.
  for (const Case& c : std::vector<Case>{
           {{"-o", "-", "--separate", "x.png"}, "--separate"},
           {{"-o", "-", "--json", "x.png"}, "--json"},
           {{"-o", Path("o.pdf"), "-", "-"}, "only once"},
           {{"-o", Path("o.pdf"), "--encrypt", "--user-password-file", "-", "-"}, "both read"}}) {
    CommandResult u = Cli(c.args);
    EXPECT_EQ(u.exitCode, 2) << testing::PrintToString(c.args);
    EXPECT_NE(u.err.find(c.err), std::string::npos) << u.err;
  }
  ExpectTempClean();
}

TEST_F(CliTest, PageSizesOfOnesOwn) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  struct Case {
    std::string size;
    std::string want;  // pdfinfo "Page size" start, or "" for a usage error
  };
  // The same A4 in millimetres, without a unit and in centimetres must agree: 210 / 25.4 * 72 is
  // 595.276 and 297 / 25.4 * 72 is 841.89. In inches 8.5 * 72 is 612. Letters may be capitals. The
  // rows without a wanted size have a zero or missing side, an unknown unit or too great a width.
  for (const Case& c : std::vector<Case>{{"210x297mm", "595.276 x 841.89"},
                                         {"210x297", "595.276 x 841.89"},
                                         {"21x29.7cm", "595.276 x 841.89"},
                                         {"8.5X11IN", "612 x 792"},
                                         {"612x792pt", "612 x 792"},
                                         {"0x297mm", ""},
                                         {"210x", ""},
                                         {"x297", ""},
                                         {"210x297km", ""},
                                         {"99999x1in", ""}}) {
    CommandResult r = Cli({"-o", Path("p.pdf"), "-y", "--page-size", c.size, a});
    if (c.want.empty()) {
      EXPECT_EQ(r.exitCode, 2) << c.size << r.err;
      EXPECT_NE(r.err.find("--page-size"), std::string::npos) << r.err;
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << c.size << r.err;
    // Compares just the start, because pdfinfo may add the name of the paper after the numbers.
    EXPECT_EQ(PdfInfoField(Path("p.pdf"), "Page size").rfind(c.want, 0), 0u)
        << c.size << ": " << PdfInfoField(Path("p.pdf"), "Page size");
  }
  CommandResult land = Cli({"-o", Path("l.pdf"), "--page-size", "8.5x11in", "--landscape", a});
  ASSERT_EQ(land.exitCode, 0) << land.err;
  // Landscape swaps the sides of a size given by hand just as it does for a named one.
  EXPECT_EQ(PdfInfoField(Path("l.pdf"), "Page size").rfind("792 x 612", 0), 0u);
}

// Page geometry no reader could use is refused before anything is written,
// in every page-size mode, naming the flag given.
TEST_F(CliTest, PageSetupOutsideItsBoundsIsRefused) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  struct Case {
    std::vector<std::string> flags;
    std::string named;  // "" = converted
  };
  // The message must name the flag that is out of bounds: with --margins 5 and --margin-right 5081
  // that is the second. Some settings fail just in combination: 5080 mm are 200 inches, and at
  // 10000 dpi that makes a page of 2 000 000 units a side. The two rows with an empty name must
  // convert.
  const std::vector<Case> cases = {
      {{"--dpi", "0.1", "--margins", "1e300"}, "--margins"},
      {{"--margins", "-5"}, "--margins"},
      {{"--margin-bottom", "-5", "--page-size", "A4"}, "--margin-bottom"},
      {{"--margins", "1e9", "--page-size", "A4", "--scale", "none"}, "--margins"},
      {{"--margins", "5", "--margin-right", "5081"}, "--margin-right"},
      {{"--dpi", "0"}, "--dpi"},
      {{"--dpi", "-72", "--page-size", "A4"}, "--dpi"},
      {{"--dpi", "10001"}, "--dpi"},
      {{"--page-size", "A4", "--scale", "factor", "--margin-left", "210"}, "--margin-left"},
      {{"--page-size", "5080x5080mm", "--dpi", "10000"}, "--page-size"},
      {{"--dpi", "10000", "--margins", "1400"}, "--margins"},
      {{"--dpi", "10000", "--margins", "5"}, ""},
      {{"--page-size", "A4", "--dpi", "2000", "--margins", "5080"}, "--margins"},
      {{"--page-size", "A4", "--dpi", "2000", "--footer", "x"}, ""},  // 16 535 x 23 386 units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    // The accepted rows write the file, and a later refusal has to be judged without it.
    fs::remove(Path("o.pdf"));
    std::vector<std::string> args = {"-o", Path("o.pdf")};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back(a);
    CommandResult r = Cli(args);
    if (c.named.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(PdfChecks(Path("o.pdf")));
      continue;
    }
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // Searches for "error:" with the flag and a colon, because the flag's name alone might also
    // turn up in advice about another setting.
    EXPECT_NE(r.err.find("error: " + c.named + ": "), std::string::npos) << r.err;
    // No status line either: the settings are judged before a row is begun.
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(Path("o.pdf")));
  }
  // Separate files: refused before the output folder is made.
  CommandResult sep = Cli({"--separate", "-o", Path("sep"), "--dpi", "0", a});
  EXPECT_EQ(sep.exitCode, 2) << sep.err;
  EXPECT_FALSE(fs::exists(dir / "sep"));
  ExpectTempClean();
}

// A 20000 x 300 screenshot at 72 dpi: a page readers take, of the printed size.
TEST_F(CliTest, WidePagesKeepTheirPrintedSize) {
  // A raw PGM with one byte a pixel, six million in all, in a flat mid grey.
  std::string pgm = "P5 20000 300 255\n" + std::string(20000 * 300, '\x80');
  WriteFile(dir / "wide.pgm", pgm);
  CommandResult r = Cli({"-o", Path("w.pdf"), "--footer", "foot ~page NO~", Path("wide.pgm")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(PdfChecks(Path("w.pdf")));
  // UserUnit came with PDF 1.6, so the version has to rise from the usual 1.3.
  EXPECT_EQ(PdfInfoField(Path("w.pdf"), "PDF version"), "1.6");
  CommandResult json = RunCommand({"/usr/bin/qpdf", "--json=2", Path("w.pdf")});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  std::smatch unit, box;
  ASSERT_TRUE(std::regex_search(json.out, unit, std::regex(R"("/UserUnit": ([0-9.]+))")));
  ASSERT_TRUE(std::regex_search(
      json.out, box, std::regex(R"re("/MediaBox": \[\s*0,\s*0,\s*([0-9.]+),\s*([0-9.]+))re")));
  // The size of one page unit in points. A side may have at most 14400 units, so 20000 points need
  // a unit of at least 20000 / 14400, about 1.39.
  const double u = std::stod(unit[1]);
  EXPECT_LE(std::stod(box[1]), 14400);
  // Units times their size must give back the full 20000 points: the page is described more
  // coarsely but not printed smaller.
  EXPECT_NEAR(std::stod(box[1]) * u, 20000, 1e-3);
  EXPECT_NEAR(std::stod(box[2]) * u, 300, 1e-3);
  // The footer sits at the foot of the page, inside it.
  EXPECT_NE(PdfPageText(Path("w.pdf"), 1).find("foot 1"), std::string::npos);
  ExpectTempClean();
}

TEST_F(CliTest, HelpSpeaksTheUsersLanguage) {
  CommandResult help = Cli({"--help"});
  ASSERT_EQ(help.exitCode, 0);
  // Internal numbers of the settings do not belong in the help text.
  for (const char* gone : {"(output type", "(0)", "(1)", "(2)"}) {
    EXPECT_EQ(help.out.find(gone), std::string::npos) << gone;
  }
  // These texts name the stamp fields, the line-break mark, sizes and exit status that users look
  // up. Both ~minute~ and ~mintute~ have to be listed.
  for (const char* there :
       {"~year~", "~month~", "~date~", "~hour~", "~minute~", "~mintute~", "~page NO~", "~filename~",
        "e.g. scan.tif", "#$%# inserts a CR LF into the text; PDF readers show it on one line",
        "how many page units make an inch", "true size", "--json", "210x297mm", "130 cancelled"}) {
    EXPECT_NE(help.out.find(there), std::string::npos) << there;
  }
}

TEST_F(CliTest, FlagsWithoutEffectAreWarnedAbout) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  CommandResult r = Cli({"-o", Path("w.pdf"), "--scale-factor", "2", "--watermark-size", "9", a});
  // A flag that does nothing is no error: the PDF is written and the warnings name the setting
  // that is lacking.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const char* w : {"warning: --scale-factor has no effect without --scale factor",
                        "warning: --watermark-size has no effect without --watermark"}) {
    EXPECT_NE(r.err.find(w), std::string::npos) << r.err;
  }
  // The same factor with --scale factor and a page size does have an effect, so no warning may
  // appear.
  CommandResult quiet = Cli({"-o", Path("w.pdf"), "-y", "--scale", "factor", "--scale-factor", "2",
                             "--page-size", "A4", a});
  EXPECT_EQ(quiet.err.find("warning"), std::string::npos) << quiet.err;
}

// The status lines use one text for every failure, so the cause has to be told apart on standard
// error: wrong content, no file, or a folder.
TEST_F(CliTest, FailedRowsSayWhyOnStandardError) {
  std::string bad = Broken("bad.png");
  std::string missing = Path("missing.tif");
  std::string folder = dir.path().string();
  CommandResult r = Cli({"-o", Path("out.pdf"), bad, missing, folder});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, Lines({{bad, kFailed}, {missing, kFailed}, {folder, kFailed}}));
  for (const std::string& line : {bad + ": not an image format that is read",
                                  missing + ": no such file", folder + ": a folder"}) {
    // Looks for the whole line, prefix and line end included, so that nothing unexpected can
    // follow the cause.
    EXPECT_NE(r.err.find("tessaly-cli: " + line + "\n"), std::string::npos) << r.err;
  }
}

// Runs argv on a pseudo-terminal. For each step: waits for its prompt to
// appear and for echo to be off, then types its line. Returns the exit
// status (-1 when a prompt did not come) and everything the terminal showed.
using TerminalSteps = std::vector<std::pair<std::string, std::string>>;
// The parent acts as the person at the keyboard of a terminal made for the child. It reads what
// the child prints, answers the prompts in the order of steps, and goes on reading until the
// output ends. A prompt that does not come within 30 seconds, or an early end, leads to -1 with
// the text seen so far.
std::pair<int, std::string> RunOnTerminal(const std::vector<std::string>& argv,
                                          const TerminalSteps& steps, const std::string& tmpdir) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {-1, "forkpty failed"};
  // The child's side. The password variables go, since a password found there would make the
  // prompts needless and the test would wait in vain.
  if (pid == 0) {
    setenv("TMPDIR", tmpdir.c_str(), 1);
    unsetenv("TESSALY_USER_PASSWORD");
    unsetenv("TESSALY_OWNER_PASSWORD");
    // execv wants pointers to characters that may be changed, so the arguments are copied, and the
    // copy is not touched after the pointers are taken.
    std::vector<std::string> args = argv;
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    execv(cargv[0], cargv.data());
    // Only a failed execv gets here. A plain return would run the rest of the tests a second time
    // in the child.
    _exit(127);
  }
  std::string shown;
  bool eof = false;
  // Waits up to the given time for output and adds it to shown. A timeout changes nothing, so
  // callers must keep their own limit.
  auto readSome = [&](int timeoutMs) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      shown.append(buf, static_cast<size_t>(n));
    } else {
      // When the child has closed its side, Linux reports an error on this one instead of zero
      // bytes. Both mean that nothing more will come.
      eof = true;
    }
  };
  bool stuck = false;
  size_t from = 0;
  for (const auto& [prompt, line] : steps) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      termios t{};
      // The master side reports the settings of the shared terminal. Prompt and echo are checked
      // together, because the prompt may show a moment before echo is switched off.
      const bool quiet = tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) == 0;
      size_t at = shown.find(prompt, from);
      if (at != std::string::npos && quiet) {
        // Moves past this prompt. "Again, to confirm: " comes twice, and a search from the start
        // would take the first one for the second and type too early.
        from = at + prompt.size();
        break;
      }
      if (eof || std::chrono::steady_clock::now() > give_up) {
        stuck = true;
        break;
      }
      // Waits briefly for more output and then looks again at both conditions, since the echo can
      // change without any new text.
      readSome(50);
    }
    if (stuck) break;
    // The Enter key sends a carriage return, which the terminal turns into a line end for the
    // program.
    std::string typed = line + "\r";
    if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
  }
  // After the last answer the program still converts and prints. Reading on collects that text and
  // keeps it from blocking on a full terminal buffer.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!eof && std::chrono::steady_clock::now() < give_up) readSome(100);
  // A program still running after the time limit is ended by force, so that waitpid returns.
  if (!eof) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  // Takes precedence over the real exit status, so a missing prompt cannot pass for an expected
  // failure.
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
  // The user password is asked and confirmed before the owner password. A mismatch ends the run at
  // that point, which is why the second case has just two steps. "u53r" and "u53R" differ in one
  // capital, so the comparison must heed case.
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No -y is given, so a PDF from an earlier case would bring up a question that no step
    // answers.
    fs::remove(Path("t.pdf"));
    auto [exit, shown] =
        RunOnTerminal({(BinDir() / "tessaly-cli").string(), "-o", Path("t.pdf"), "--encrypt", a},
                      c.steps, tmp.string());
    EXPECT_EQ(exit, c.exit) << shown;
    EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
    // What the terminal showed must not hold the password; with echo left on it would appear after
    // the prompt.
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

// --overwrite replaces PDFs only: a forgotten output name (-o photos/*.jpg)
// keeps the first photo, and the question says what the file is.
TEST_F(CliTest, OverwriteReplacesOnlyPdfs) {
  // a plays the forgotten output name: when a shell expands *.jpg after -o, the first photo lands
  // in the output's place.
  std::string a = Sample("01-photo.jpg", "a.jpg");
  std::string b = Sample("02-ramp.png", "b.png");
  const std::string bytes = ReadFile(a);
  CommandResult r = Cli({"-y", "-o", a, b});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  // The message says what the file really is, so that the user sees the slip. -y does not count as
  // consent for this.
  EXPECT_NE(r.err.find(a + " is a JPEG picture, not a PDF: replace it? No"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("delete it first or name another output"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(a), bytes);
  // Separate files: that output is kept, the run says so with its status.
  fs::create_directories(dir / "sep");
  // Named like a PDF but holding plain text: the content decides, not the ending.
  WriteFile(dir / "sep" / "b.pdf", "notes");
  r = Cli({"-y", "--separate", "-o", Path("sep"), b, a});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("b.pdf is not a PDF: replace it? No"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "sep" / "b.pdf"), "notes");
  // The refusal of b.pdf does not stop the run; the other image still gets its file, while status
  // 3 reports the one kept.
  EXPECT_EQ(PdfPageCount(dir / "sep" / "a.pdf"), 1);
  // Without a terminal to ask, it is kept too, with the same hint.
  r = Cli({"-o", a, b});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("No (no terminal to ask; delete it first or name another output)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(a), bytes);
}

// True for empty text as well, so a caller must check separately that something was printed.
bool IsAscii(const std::string& text) {
  // Without the cast a signed char of 0x80 or more is negative, passes the comparison and hides
  // the very bytes looked for.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The status lines follow the locale (English unless it is Chinese) or
// TESSALY_LANG; everything the program says under LANG=C is ASCII; the
// JSON words never change.
TEST_F(CliTest, StatusLinesSpeakTheLocalesLanguage) {
  std::string good = Sample("01-photo.jpg", "good.jpg");
  std::string bad = Broken("bad.jpg");
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string ok, failed;
  };
  // The variables that take part in choosing the language. They are named in each case, so the
  // language of the machine running the tests does not decide the result.
  const std::vector<std::string> unset = {"TESSALY_LANG", "LC_ALL", "LC_MESSAGES", "LANG"};
  // The settings of a case come after the bare names, for example LANG first and LANG=C later in
  // the same list.
  auto with = [&](std::vector<std::string> set) {
    std::vector<std::string> env = unset;
    env.insert(env.end(), set.begin(), set.end());
    return env;
  };
  // The rows also fix who wins: LC_ALL goes before LANG, and TESSALY_LANG before the locale, in
  // either direction. A language other than Chinese, such as German, gets English.
  const Case cases[] = {
      {"no locale", with({}), "Success", "Cannot load file"},
      {"LANG=C", with({"LANG=C"}), "Success", "Cannot load file"},
      {"LANG=de_DE.UTF-8", with({"LANG=de_DE.UTF-8"}), "Success", "Cannot load file"},
      {"LANG=zh_CN.UTF-8", with({"LANG=zh_CN.UTF-8"}), kOk, kFailed},
      {"LC_ALL=C over LANG=zh_CN.UTF-8", with({"LC_ALL=C", "LANG=zh_CN.UTF-8"}), "Success",
       "Cannot load file"},
      {"TESSALY_LANG=zh, LANG=C", with({"TESSALY_LANG=zh", "LANG=C"}), kOk, kFailed},
      {"TESSALY_LANG=en, LANG=zh_CN.UTF-8", with({"TESSALY_LANG=en", "LANG=zh_CN.UTF-8"}),
       "Success", "Cannot load file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The JSON run of the case before leaves this file, and the first run of the next one has no
    // --overwrite.
    fs::remove(Path("out.pdf"));
    CommandResult r = Cli({"-o", Path("out.pdf"), good, bad}, {}, c.env);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, Lines({{good, c.ok}, {bad, c.failed}}));
    // Checks both streams whole, so one Chinese word or typographic quote in any message is enough
    // to fail.
    if (c.ok == "Success") {
      EXPECT_TRUE(IsAscii(r.out + r.err)) << r.out << r.err;
    }
    // Repeats the run with the same language settings; scripts compare these words, so they may
    // not follow the locale.
    CommandResult json =
        Cli({"--json", "--overwrite", "-o", Path("out.pdf"), good, bad}, {}, c.env);
    EXPECT_NE(json.out.find("\"status\":\"converted\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"status\":\"failed\""), std::string::npos) << json.out;
  }
  // Help and the page-size list are ASCII under LANG=C as well.
  for (const char* flag : {"--help", "--list-page-sizes"}) {
    CommandResult r = Cli({flag}, {}, with({"LANG=C"}));
    EXPECT_EQ(r.exitCode, 0) << flag;
    EXPECT_TRUE(IsAscii(r.out + r.err)) << flag << "\n" << r.out << r.err;
  }
  // The counterpart to the ASCII check: in a Chinese locale the list does use its Chinese texts.
  CommandResult sizes = Cli({"--list-page-sizes"}, {}, with({"LANG=zh_CN.UTF-8"}));
  EXPECT_EQ(sizes.out.rfind("0\t使用图像大小\n", 0), 0u) << sizes.out;
  ExpectTempClean();
}

// A stamp character that no installed font has (fontconfig sees only
// Liberation here): every page is written without it, and the run says so
// once per character and stamp, on standard error and in the JSON summary.
TEST_F(CliTest, StampCharacterNoFontHasIsNamedOnce) {
  const fs::path conf = dir / "fonts.conf";
  // The font cache goes to the scratch folder, so the run neither uses nor changes the user's own.
  WriteFile(conf,
            "<?xml version=\"1.0\"?>\n<fontconfig>\n"
            "  <dir>/usr/share/fonts/truetype/liberation</dir>\n"
            "  <cachedir>" +
                (dir / "fc-cache").string() + "</cachedir>\n</fontconfig>\n");
  const std::string pdf = Path("stamped.pdf");
  // The header mixes two characters the fonts lack with a page number and plain text, and the
  // watermark has one of the two again. The bytes are the UTF-8 forms of U+13000 and U+5317.
  std::vector<std::string> args = {"--json",
                                   "-o",
                                   pdf,
                                   "--header",
                                   "Scan \xF0\x93\x80\x80 ~page NO~ \xE5\x8C\x97",
                                   "--watermark",
                                   "\xF0\x93\x80\x80"};
  // Three pages, so that a warning given for each page would show up three times.
  for (int i = 0; i < 3; ++i)
    args.push_back(Sample("02-ramp.png", "p" + std::to_string(i) + ".png"));
  const CommandResult r = Cli(args, {}, {"FONTCONFIG_FILE=" + conf.string()});
  // A missing character is no failure: the status stays 0 and the pages are made.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string header =
      "warning: no installed font has U+13000; it is left out of the header\n";
  const std::string watermark =
      "warning: no installed font has U+13000; it is left out of the watermark\n";
  const std::string han = "warning: no installed font has U+5317; it is left out of the header\n";
  // The same character in header and watermark earns two warnings, one a stamp, and with the
  // second header character that makes three lines.
  for (const std::string& line : {header, watermark, han}) {
    const size_t at = r.err.find(line);
    EXPECT_NE(at, std::string::npos) << r.err;
    // Searches on from just after the first hit; finding the line again means that it was told for
    // more than one page.
    EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "told twice:\n" << r.err;
  }
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_FALSE(lines.empty());
  // The order is fixed as well: first the header's characters as they stand in the text, then the
  // watermark's.
  EXPECT_NE(lines.back().find("\"warnings\":[\"no installed font has U+13000; it is left out of "
                              "the header\",\"no installed font has U+5317; it is left out of the "
                              "header\",\"no installed font has U+13000; it is left out of the "
                              "watermark\"]"),
            std::string::npos)
      << lines.back();
  // The rest of the header is there on every page.
  const auto text = RunCommand({"/usr/bin/pdftotext", pdf, "-"});
  // Counts the header's plain word in the text of the whole PDF, once a page, to show that losing
  // a character did not lose the stamp.
  int scans = 0;
  for (size_t at = text.out.find("Scan"); at != std::string::npos;
       at = text.out.find("Scan", at + 1)) {
    ++scans;
  }
  EXPECT_EQ(scans, 3) << text.out;
}

}  // namespace
}  // namespace tessaly::test
