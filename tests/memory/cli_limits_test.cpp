// The run's memory and pixel limits as tessaly-cli takes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"

namespace tessaly::cli {
namespace {

// Checks how command-line text becomes a run's limits, by parsing short argument lists and
// comparing the result with default-built limits. Parse adds an output and an input after the
// tested arguments, so each test names only the flags it is about.
CliConfig Parse(std::vector<std::string> args) {
  for (const char* more : {"-o", "out.pdf", "a.png"}) args.emplace_back(more);
  std::vector<const char*> argv = {"tessaly-cli"};
  for (auto& a : args) argv.push_back(a.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CliLimits, MemoryAndPixelLimits) {
  const imaging::Limits defaults;
  const CliConfig plain = Parse({});
  EXPECT_EQ(plain.run.limits.maxMemoryBytes, defaults.maxMemoryBytes);
  EXPECT_EQ(plain.run.limits.maxPixelsPerFile, 2'000'000'000u);

  const CliConfig set = Parse({"--memory-limit", "512", "--pixel-limit", "1000"});
  // The flag counts MiB: 512 becomes 512 << 20 = 536870912 bytes.
  EXPECT_EQ(set.run.limits.maxMemoryBytes, 512ull << 20);
  // Megapixels are decimal millions, so 1000 gives 1000000000 pixels.
  EXPECT_EQ(set.run.limits.maxPixelsPerFile, 1'000'000'000u);
  EXPECT_EQ(set.run.limits.maxPixelsPerFrame, defaults.maxPixelsPerFrame);

  for (const char* flag : {"--memory-limit", "--pixel-limit"}) {
    for (const char* bad : {"0", "-1", "1.5", "lots", "", "99999999999"}) {
      SCOPED_TRACE(std::string(flag) + " " + bad);
      try {
        Parse({flag, bad});
        // Reached only if Parse did not throw; it records a failure without leaving the loop, so
        // the remaining values are still tried.
        ADD_FAILURE() << "accepted";
      } catch (const UsageError& e) {
        EXPECT_NE(std::string(e.what()).find(flag), std::string::npos) << e.what();
      }
    }
  }
  const std::string help = Parse({"--help"}).helpText;
  EXPECT_NE(help.find("--memory-limit MIB"), std::string::npos);
  EXPECT_NE(help.find("--pixel-limit MEGAPIXELS"), std::string::npos);
}

}  // namespace
}  // namespace tessaly::cli
