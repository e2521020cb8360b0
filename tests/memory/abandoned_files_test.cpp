// What a killed run leaves behind (its private temporary folder and its
// unfinished .part output) is removed by a later run, once no process holds
// its lock; a live run's files are never touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <filesystem>
#include <string>

#include "base/file_util.h"
#include "engine/run/temp_folder.h"
#include "tests/memory/attack_files.h"
#include "tests/memory/process_util.h"
#include "tests/support/test_support.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

// True when someone else holds the lock of `p` (a file or a folder).
bool LockedElsewhere(const fs::path& p) {
  const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

void Write(const fs::path& p, const attack::Bytes& b) {
  WriteFile(p, std::string(b.begin(), b.end()));
}

TEST(AbandonedFiles, OnlyUnlockedLeftoversOfThisUserGo) {
  ScratchDir dir;
  const fs::path root = dir / "tmp";
  fs::create_directories(root / "tessaly-run-free01");
  WriteFile(root / "tessaly-run-free01" / "ATemp0.jpg", "x");
  fs::create_directories(root / "tessaly-run-held01");
  fs::create_directories(root / "tessaly-run-new001");  // changed just now
  fs::create_directories(root / "tessaly-other-0001");  // not a run folder's name
  fs::create_directories(root / "target");
  fs::create_directory_symlink(root / "target", root / "tessaly-run-link01");
  const std::string hex = "0123456789abcdef";
  WriteFile(root / (".tessaly-" + hex + ".part"), "free");
  WriteFile(root / (".tessaly-fedcba9876543210.part"), "held");
  WriteFile(root / (".tessaly-00000000000000aa.part"), "new");
  WriteFile(root / ".tessaly-short.part", "odd name");
  WriteFile(root / "photo.part", "someone else's");
  for (const auto& e : Entries(root)) {
    if (e.filename() != "tessaly-run-new001" && e.filename() != ".tessaly-00000000000000aa.part") {
      Backdate(e);
    }
  }

  // Another process holds two of them.
  Child holdFolder = Child::HoldingLock((root / "tessaly-run-held01").string());
  Child holdFile = Child::HoldingLock((root / ".tessaly-fedcba9876543210.part").string());
  ASSERT_TRUE(holdFolder.started() && holdFile.started());
  ASSERT_TRUE(WaitFor(
      [&] {
        return LockedElsewhere(root / "tessaly-run-held01") &&
               LockedElsewhere(root / ".tessaly-fedcba9876543210.part");
      },
      10));

  EXPECT_EQ(TempFolder::RemoveAbandoned(root.string()), 1);
  EXPECT_EQ(RemoveStaleTempFiles(root.string()), 1);
  auto exists = [&](const std::string& name) {
    return fs::exists(fs::symlink_status(root / name));
  };
  EXPECT_FALSE(exists("tessaly-run-free01"));
  EXPECT_FALSE(exists(".tessaly-" + hex + ".part"));
  for (const char* kept : {"tessaly-run-held01", "tessaly-run-new001", "tessaly-other-0001",
                           "tessaly-run-link01", "target", ".tessaly-fedcba9876543210.part",
                           ".tessaly-00000000000000aa.part", ".tessaly-short.part", "photo.part"}) {
    EXPECT_TRUE(exists(kept)) << kept;
  }

  // Once the holders are gone, theirs go too; the fresh ones stay.
  holdFolder.Kill();
  holdFile.Kill();
  EXPECT_EQ(TempFolder::RemoveAbandoned(root.string()), 1);
  EXPECT_EQ(RemoveStaleTempFiles(root.string()), 1);
  EXPECT_FALSE(exists("tessaly-run-held01"));
  EXPECT_FALSE(exists(".tessaly-fedcba9876543210.part"));
  EXPECT_TRUE(exists("tessaly-run-new001"));
  EXPECT_TRUE(exists(".tessaly-00000000000000aa.part"));
  EXPECT_TRUE(exists("target"));
}

// A run's own folder and .part file are locked while it lives.
TEST(AbandonedFiles, ARunLocksWhatItMakes) {
  ScratchDir dir;
  std::string part;
  {
    TempFolder temp(dir.path().string());
    Backdate(temp.path());
    EXPECT_TRUE(LockedElsewhere(temp.path()));
    EXPECT_EQ(TempFolder::RemoveAbandoned(dir.path().string()), 0);
    EXPECT_TRUE(fs::exists(temp.path()));
    const int fd = CreateTempFileIn(dir.path().string(), part);
    ASSERT_GE(fd, 0);
    Backdate(part);
    EXPECT_TRUE(LockedElsewhere(part));
    EXPECT_EQ(RemoveStaleTempFiles(dir.path().string()), 0);
    EXPECT_TRUE(fs::exists(part));
    close(fd);
    EXPECT_EQ(RemoveStaleTempFiles(dir.path().string()), 1);
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// tessaly-cli killed in the middle of a run, a second run while it is still
// alive, and a third after it is gone.
TEST(AbandonedFiles, AKilledRunIsCleanedUpByTheNextOne) {
  ScratchDir dir;
  const fs::path tmp = dir / "tmp";
  const fs::path out = dir / "out";
  fs::create_directories(tmp);
  fs::create_directories(out);
  // Many frames of a large screen: the run takes a while.
  Write(dir / "slow.gif", attack::GifScreen(8000, 8000, 200));
  Write(dir / "small.png", attack::InterlacedRgbaPng(64));
  const std::string cli = (BinDir() / "tessaly-cli").string();
  const std::string tmpEnv = "TMPDIR=" + tmp.string();

  Child slow({cli, "-q", "-j", "1", "--pixel-limit", "100000", "-o", (out / "slow.pdf").string(),
              (dir / "slow.gif").string()},
             {tmpEnv});
  ASSERT_TRUE(slow.started());
  ASSERT_TRUE(WaitFor(
      [&] {
        return Entries(tmp, "tessaly-run-").size() == 1 && Entries(out, ".tessaly-").size() == 1;
      },
      10));
  const fs::path folder = Entries(tmp, "tessaly-run-")[0];
  const fs::path part = Entries(out, ".tessaly-")[0];

  // Alive: its files stay, however old they look.
  Backdate(folder);
  Backdate(part);
  CommandResult second = RunCommand(
      {cli, "-q", "-o", (out / "second.pdf").string(), (dir / "small.png").string()}, {}, {tmpEnv});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(part));
  ASSERT_TRUE(slow.Running());

  // Killed: nothing cleans up at once...
  const int status = slow.Kill();
  EXPECT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(folder));
  ASSERT_TRUE(fs::exists(part));
  // ... and the next run removes what it left.
  Backdate(folder);
  Backdate(part);
  CommandResult third = RunCommand(
      {cli, "-q", "-o", (out / "third.pdf").string(), (dir / "small.png").string()}, {}, {tmpEnv});
  EXPECT_EQ(third.exitCode, 0) << third.err;
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(part));
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_EQ(Entries(out).size(), 2u);  // second.pdf and third.pdf
}

}  // namespace
}  // namespace tessaly::test
