// Small files claiming huge pictures, at full size, through tessaly-cli
// under an address-space cap (prlimit --as) and, where the machine lets us
// make one, in a memory control group: each is refused with its reason or
// converted within the limit, the process is never killed, and nothing is
// left in the temporary folder or beside the output.
//
// The reasons come from limit_probe (the imaging layer with its default
// limits, as the run uses them before sharing memory out among workers);
// the run's row statuses from tessaly-cli.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/memory/attack_files.h"
#include "tests/memory/process_util.h"
#include "tests/robustness/pdf_checks.h"
#include "tests/support/test_support.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

const std::string kOk = "成功";
const std::string kFailed = "载入文件失败";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::vector<std::string> Capped(int capMb, std::vector<std::string> argv) {
  argv.insert(argv.begin(),
              {"/usr/bin/prlimit", "--as=" + std::to_string(uint64_t(capMb) << 20), "--"});
  return argv;
}

void Write(const fs::path& p, const attack::Bytes& b) {
  WriteFile(p, std::string(b.begin(), b.end()));
}

struct Case {
  std::string name;
  attack::Bytes bytes;
  std::string probe;   // limit_probe's line; '*' stands for any text
  std::string status;  // the row's status in the run
};

TEST(MemoryAttacks, RefusedOrConvertedWithinTheCap) {
  if (kSanitized) GTEST_SKIP() << "an address-space cap does not work under AddressSanitizer";
  ScratchDir dir;
  constexpr int kCapMb = 1024;
  std::vector<Case> cases;
  cases.push_back(
      {"interlaced30000.png", attack::InterlacedRgbaPng(30000),
       "refused LimitExceeded PNG: decoding would hold 6.3 GB at once (the file 3.56 MB, "
       "the PNG library's rows *, the output 2.7 GB, the staging rows 3.6 GB), above "
       "the memory limit of 4.29 GB",
       kFailed});
  cases.push_back({"claiming31622.png", attack::PngClaiming(31622),
                   "refused Corrupt PNG: data ends at row 2 of 31622 (its 115 bytes of image "
                   "data cannot hold more rows)",
                   kFailed});
  cases.push_back({"claiming30000.jpg", attack::JpegClaiming(30000, 30000),
                   "refused Corrupt JPEG: data ends at row 1 of 30000", kFailed});
  cases.push_back({"screen20000x10000.gif", attack::GifScreen(20000, 20000, 10000),
                   "refused LimitExceeded GIF: its 10000 frames would decode 4000000000000 pixels, "
                   "above the limit of 2000000000 per file",
                   kFailed});
  // Within the limits: converted.
  cases.push_back(
      {"interlaced2000.png", attack::InterlacedRgbaPng(2000), "decoded 2000x2000 frames 0", kOk});
  cases.push_back(
      {"screen3000x4.gif", attack::GifScreen(3000, 3000, 4), "decoded 3000x3000 frames 4", kOk});
  EXPECT_EQ(cases[1].bytes.size(), 172u);
  EXPECT_LT(cases[0].bytes.size(), 4u << 20);

  std::vector<std::string> cli = {(BinDir() / "tessaly-cli").string(), "-q", "-j", "2", "-o",
                                  (dir / "out" / "all.pdf").string()};
  std::string expectedRows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.name;
    Write(file, c.bytes);
    const CommandResult r = RunCommand(
        Capped(kCapMb, {(BinDir() / "limit_probe").string(), file.string()}), {}, {}, 20);
    EXPECT_EQ(r.signal, 0) << r.err;
    const std::string line = r.out.substr(0, r.out.find('\n'));
    EXPECT_TRUE(GlobMatch(c.probe, line)) << line << "\n" << r.err;
    cli.push_back(file.string());
    expectedRows += file.string() + "\t" + c.status + "\n";
  }

  fs::create_directories(dir / "tmp");
  fs::create_directories(dir / "out");
  const CommandResult run =
      RunCommand(Capped(kCapMb, cli), {}, {"TMPDIR=" + (dir / "tmp").string()}, 60);
  EXPECT_EQ(run.signal, 0) << run.err;
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, expectedRows) << run.err;
  EXPECT_TRUE(QpdfChecks(dir / "out" / "all.pdf"));
  EXPECT_EQ(QpdfPages(dir / "out" / "all.pdf"), 1 + 4);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  EXPECT_EQ(Entries(dir / "out").size(), 1u) << "only the PDF";
}

// Two workers, each holding a decode that would pass its share alone in
// the old reckoning, within a 3 GiB cap: refused, not killed.
void TwoInterlacedPngs(
    const std::function<std::vector<std::string>(std::vector<std::string>)>& wrap) {
  ScratchDir dir;
  Write(dir / "a.png", attack::InterlacedRgbaPng(16000));
  fs::copy_file(dir / "a.png", dir / "b.png");
  Write(dir / "small.png", attack::InterlacedRgbaPng(500));
  fs::create_directories(dir / "tmp");
  const CommandResult run = RunCommand(
      wrap({(BinDir() / "tessaly-cli").string(), "-q", "-j", "2", "-o", (dir / "all.pdf").string(),
            (dir / "a.png").string(), (dir / "b.png").string(), (dir / "small.png").string()}),
      {}, {"TMPDIR=" + (dir / "tmp").string()}, 60);
  EXPECT_EQ(run.signal, 0) << run.err;
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, (dir / "a.png").string() + "\t" + kFailed + "\n" + (dir / "b.png").string() +
                         "\t" + kFailed + "\n" + (dir / "small.png").string() + "\t" + kOk + "\n")
      << run.err;
  EXPECT_EQ(QpdfPages(dir / "all.pdf"), 1);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  EXPECT_EQ(Entries(dir.path(), ".tessaly-").size(), 0u);
}

TEST(MemoryAttacks, TwoWorkersWithinAnAddressSpaceCap) {
  if (kSanitized) GTEST_SKIP() << "an address-space cap does not work under AddressSanitizer";
  TwoInterlacedPngs([](std::vector<std::string> argv) { return Capped(3072, std::move(argv)); });
}

// The same in a memory control group of 3 GiB, made by systemd for this
// test (a transient scope of the user's manager).
TEST(MemoryAttacks, TwoWorkersWithinAMemoryCgroup) {
  const CommandResult probe = RunCommand(
      {"/usr/bin/systemd-run", "--user", "--scope", "--quiet", "-p", "MemoryMax=64M", "true"}, {},
      {}, 20);
  if (probe.exitCode != 0) {
    GTEST_SKIP() << "no memory control group can be made here (systemd-run --user --scope: "
                 << probe.err.substr(0, probe.err.find('\n')) << ")";
  }
  TwoInterlacedPngs([](std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/usr/bin/systemd-run", "--user", "--scope", "--quiet", "-p",
                               "MemoryMax=3G", "-p", "MemorySwapMax=0"});
    return argv;
  });
}

}  // namespace
}  // namespace tessaly::test
