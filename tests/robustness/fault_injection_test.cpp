// Faults injected into runs, beyond what tests/cli and tests/engine already
// prove (full output file system, missing output folder, outputs that are
// folders or devices, a full temporary folder, writes to /dev/full): the
// temporary folder missing or not a folder, OpenSSL's legacy provider
// missing for an encrypted run, an encrypted run on a full file system,
// rows that are pipes or devices, and inputs deleted or truncated after the
// rows were listed. A failed run ends with exit status 3 and a message that
// names the place and the cause, leaves no file under the output's name and
// no temporary file in $TMPDIR or the output folder, and keeps the statuses
// it had written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/run/conversion_run.h"
#include "engine/run/messages.h"
#include "tests/engine/mount_fixture.h"
#include "tests/robustness/pdf_checks.h"
#include "tests/support/test_support.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

const std::string kOk = "成功";
const std::string kNotWritten = "未写入";
const std::string kFailed = "载入文件失败";

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class FaultTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  fs::path tmp = dir / "tmp";

  void SetUp() override { fs::create_directories(tmp); }

  CommandResult Cli(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), (BinDir() / "tessaly-cli").string());
    if (std::none_of(env.begin(), env.end(),
                     [](const std::string& e) { return e.rfind("TMPDIR=", 0) == 0; })) {
      env.push_back("TMPDIR=" + tmp.string());
    }
    return RunCommand(args, {}, env, 60);
  }

  std::string Sample(const std::string& name, const std::string& as) {
    fs::copy_file(SamplesDir() / name, dir / as, fs::copy_options::overwrite_existing);
    return (dir / as).string();
  }
};

TEST_F(FaultTest, TemporaryFolderMissingOrNotAFolder) {
  const std::string a = Sample("01-photo.jpg", "a.jpg");
  WriteFile(dir / "plain", "x");
  fs::create_directories(dir / "out");
  const std::set<std::string> before = Names(dir.path());
  struct Case {
    fs::path tmpdir;
    std::string cause;
  };
  for (const Case& c : {Case{dir / "nowhere", "No such file or directory"},
                        Case{dir / "plain", "Not a directory"}}) {
    for (const bool separate : {false, true}) {
      SCOPED_TRACE(c.tmpdir.string() + (separate ? " separate" : " single"));
      std::vector<std::string> args = {"-o", (dir / (separate ? "out" : "out.pdf")).string(), a};
      if (separate) args.insert(args.begin(), "--separate");
      const CommandResult r = Cli(args, {"TMPDIR=" + c.tmpdir.string()});
      EXPECT_EQ(r.exitCode, 3) << r.err;
      EXPECT_NE(r.err.find(c.tmpdir.string() + ": cannot create a temporary folder: " + c.cause),
                std::string::npos)
          << r.err;
      EXPECT_EQ(r.out, "");  // no row was reached
      EXPECT_EQ(Names(dir.path()), before) << "something was left in the output folder";
      EXPECT_TRUE(fs::is_empty(dir / "out"));
    }
  }
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_EQ(ReadFile(dir / "plain"), "x");
}

TEST_F(FaultTest, EncryptionWithoutOpenSslsLegacyProviderIsRefused) {
  const std::string a = Sample("01-photo.jpg", "a.jpg");
  fs::create_directories(dir / "no-modules");
  const fs::path out = dir / "out.pdf";
  WriteFile(out, "%PDF-1.3 old");  // an earlier output
  const std::set<std::string> before = Names(dir.path());
  for (const char* bits : {"128", "40"}) {
    SCOPED_TRACE(bits);
    const CommandResult r =
        Cli({"-o", out.string(), "-y", "--encrypt", "--key-length", bits, a},
            {"OPENSSL_MODULES=" + (dir / "no-modules").string(), "TESSALY_USER_PASSWORD=u"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("RC4 encryption is not available: OpenSSL's legacy provider cannot be "
                         "loaded"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(out.string()), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(out), "%PDF-1.3 old");
    EXPECT_EQ(Names(dir.path()), before);
    EXPECT_TRUE(fs::is_empty(tmp));
  }
}

// The encrypted document is written through its own path (image data
// encrypted ahead of the library); a full disk there fails the same way.
TEST_F(FaultTest, EncryptedOutputOnAFullFileSystem) {
  const fs::path full = dir / "full";
  fs::create_directories(full);
  PrivateMount mount;
  if (!mount.Tmpfs(full.string(), "96k")) GTEST_SKIP() << mount.why();
  std::vector<std::string> rows = {Sample("06-bilevel.png", "small.png")};
  for (int i = 0; i < 4; ++i)
    rows.push_back(Sample("01-photo.jpg", "p" + std::to_string(i) + ".jpg"));
  const fs::path out = full / "out.pdf";
  WriteFile(out, "%PDF-1.3 old");  // an earlier output

  std::vector<std::string> args = {"-o", out.string(), "-y", "-j", "1", "--encrypt"};
  args.insert(args.end(), rows.begin(), rows.end());
  const CommandResult r = Cli(args, {"TESSALY_USER_PASSWORD=u", "TESSALY_OWNER_PASSWORD=o"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find(out.string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(out), "%PDF-1.3 old") << "the old output was damaged";
  EXPECT_EQ(Names(full), std::set<std::string>{"out.pdf"}) << "a partial file was left behind";
  EXPECT_TRUE(fs::is_empty(tmp));
  // The rows reached say their pages were not written, in order; the
  // others have no status.
  std::string reached;
  size_t n = 0;
  for (; n < rows.size() && r.out.rfind(reached + rows[n] + "\t" + kNotWritten + "\n", 0) == 0;
       ++n) {
    reached += rows[n] + "\t" + kNotWritten + "\n";
  }
  EXPECT_EQ(r.out, reached);
  EXPECT_GE(n, 1u);
  EXPECT_LT(n, rows.size());
}

// A pipe or a device among the rows is refused at once: opening a pipe for
// reading would otherwise wait for a writer forever.
TEST_F(FaultTest, PipesAndDevicesAmongTheRowsAreRefusedWithoutWaiting) {
  const fs::path fifo = dir / "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path zero = dir / "zero.jpg";  // reads like /dev/zero
  ASSERT_EQ(mknod(zero.c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
  const std::string a = Sample("01-photo.jpg", "a.jpg");
  for (const bool separate : {false, true}) {
    fs::create_directories(dir / "out");
    const CommandResult r =
        Cli({separate ? "--separate" : "-y", "-o", (dir / (separate ? "out" : "out.pdf")).string(),
             fifo.string(), zero.string(), a});
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, fifo.string() + "\t" + kFailed + "\n" + zero.string() + "\t" + kFailed + "\n" +
                         a + "\t" + kOk + "\n");
    EXPECT_TRUE(fs::is_empty(tmp));
  }
  EXPECT_EQ(QpdfPages(dir / "out.pdf"), 1);
  EXPECT_EQ(Names(dir / "out"), std::set<std::string>{"a.pdf"});
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file(zero));
}

// ---- inputs that change under a running conversion (engine level) ----------

class ChangingHost : public RunHost {
 public:
  std::vector<std::string> rows;
  std::map<int, std::string> statuses;
  std::vector<RunNotice> notices;
  std::function<void(int row)> onStatus;
  std::function<void(const RunProgress&)> onProgress;

  int RowCount() const override { return static_cast<int>(rows.size()); }
  std::string RowPath(int row) const override { return rows.at(static_cast<size_t>(row)); }
  void SetRowStatus(int row, RowStatus status) override {
    statuses[row] = messages::StatusText(status);
    if (onStatus) onStatus(row);
  }
  bool Ask(const RunQuestion&) override { return false; }
  void Notify(const RunNotice& n) override { notices.push_back(n); }
  void ShowOutput(const std::string&) override {}
  void OnProgress(const RunProgress& p) override {
    if (onProgress) onProgress(p);
  }
};

// One worker and one frame in flight: when the writer reports row i, no
// row beyond i + 1 has been touched yet, and frame k + 1 of a row is not
// started before frame k is taken.
TEST(InputsChangedMidRun, DeletedAndTruncatedRowsFailAndTheRunGoesOn) {
  ScratchDir dir;
  fs::create_directories(dir / "tmp");
  auto copy = [&](const std::string& sample, const std::string& as) {
    fs::copy_file(SamplesDir() / sample, dir / as);
    return (dir / as).string();
  };
  // A three-frame GIF whose second image ends before its first pixel:
  // frames 1 and 2 (drawn over it) cannot be decoded.
  const std::string image = std::string("\x2C\0\0\0\0\x01\0\x01\0\0", 10);
  const std::string gif = std::string("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xFF\xFF\xFF", 19) + image +
                          std::string("\x02\x02\x44\x01\0", 5) + image +
                          std::string("\x02\x01\x2C\0", 4) + image +
                          std::string("\x02\x02\x44\x01\0", 5) + "\x3B";
  WriteFile(dir / "anim.gif", gif);
  ChangingHost host;
  host.rows = {copy("01-photo.jpg", "a.jpg"),    copy("02-ramp.png", "b.png"),
               copy("01-photo.jpg", "gone.jpg"), copy("02-ramp.png", "cut.png"),
               copy("01-photo.jpg", "cut.jpg"),  copy("03-pages.tif", "scan.tif"),
               copy("02-ramp.png", "c.png"),     (dir / "anim.gif").string()};
  // While row 0 is written: row 2 is deleted, rows 3 and 4 are cut short.
  host.onProgress = [&](const RunProgress& p) {
    if (p.row != 0) return;
    fs::remove(host.rows[2]);
    fs::resize_file(host.rows[3], fs::file_size(host.rows[3]) / 2);
    fs::resize_file(host.rows[4], fs::file_size(host.rows[4]) * 3 / 4);
  };
  // The three-page TIFF disappears once its first page is decoded: the
  // worker that read it keeps its bytes, so all its pages are converted.
  host.onStatus = [&](int row) {
    if (row == 5) fs::remove(host.rows[5]);
  };
  ConversionSettings settings;
  settings.outputPath = (dir / "out.pdf").string();
  RunOptions options;
  options.jobs = 1;
  options.framesInFlight = 1;
  options.tempRoot = (dir / "tmp").string();
  ConversionRun run(host, settings, options);
  const RunResult result = run.OnConvert();

  EXPECT_EQ(result.outcome, RunOutcome::Completed) << result.error;
  // A JPEG cut short fails as the PNG does; the GIF, reached as decoded,
  // fails at its second frame (its first frame's page stays).
  EXPECT_EQ(host.statuses, (std::map<int, std::string>{{0, kOk},
                                                       {1, kOk},
                                                       {2, kFailed},
                                                       {3, kFailed},
                                                       {4, kFailed},
                                                       {5, kOk},
                                                       {6, kOk},
                                                       {7, kFailed}}));
  EXPECT_TRUE(host.notices.empty());
  EXPECT_EQ(result.framesSkipped, 2);
  EXPECT_TRUE(QpdfChecks(dir / "out.pdf"));
  const std::vector<std::string> titles = QpdfOutlineTitles(dir / "out.pdf");
  EXPECT_EQ(titles, (std::vector<std::string>{"a.jpg", "b.png", "scan.tif", "scan.tif(1)",
                                              "scan.tif(2)", "c.png", "anim.gif"}));
  EXPECT_EQ(QpdfPages(dir / "out.pdf"), static_cast<int>(titles.size()));
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

}  // namespace
}  // namespace tessaly::test
