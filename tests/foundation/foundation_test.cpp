// The test harness itself: corpus and samples are where the build says,
// and commands run with their output and status captured.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace tessaly::test;

TEST(Foundation, SamplesArePresent) { EXPECT_TRUE(fs::is_directory(SamplesDir())); }

TEST(Foundation, CorpusIsPresent) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  EXPECT_TRUE(fs::exists(CorpusDir() / "pillow" / "REFERENCE.tsv"));
}

TEST(Foundation, RunCapturesOutputStatusAndInput) {
  auto r = RunCommand({"/bin/sh", "-c", "cat; echo err >&2; exit 3"}, "hello");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "hello");
  EXPECT_EQ(r.err, "err\n");
  auto t = RunCommand({"/bin/sleep", "10"}, {}, {}, 1);
  EXPECT_EQ(t.exitCode, -1);
}

// A program that ends without reading the input it was given (a usage error)
// leaves the test running: the write fails, no SIGPIPE ends the test.
TEST(Foundation, RunSurvivesAChildThatLeavesItsInputUnread) {
  const auto r = RunCommand({"/bin/sh", "-c", "echo done; exit 2"}, std::string(1 << 20, 'x'));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "done\n");
}
