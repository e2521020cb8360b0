// The manual pages as installed (configured in the build): the exit codes
// tessaly-cli's man page explains are those its --help names, and both
// pages carry the program's version.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

const fs::path kManDir = TESSALY_MAN_DIR;

std::string Cli(const std::string& option) {
  const CommandResult r = RunCommand({(BinDir() / "tessaly-cli").string(), option});
  EXPECT_EQ(r.exitCode, 0) << option << ": " << r.err;
  return r.out;
}

// The lines of `page` from its ".SH name" heading to the next heading.
std::string Section(const std::string& page, const std::string& name) {
  const std::string heading = "\n.SH " + name + "\n";
  const size_t start = page.find(heading);
  if (start == std::string::npos) return "";
  const size_t end = page.find("\n.SH ", start + heading.size());
  return page.substr(start + heading.size(),
                     end == std::string::npos ? std::string::npos : end - start - heading.size());
}

std::set<int> Numbers(const std::vector<std::string>& texts) {
  std::set<int> out;
  for (const std::string& t : texts) out.insert(std::stoi(t));
  return out;
}

TEST(ManPage, ExitStatusExplainsEveryCodeTheHelpNames) {
  const std::string help = Cli("--help");
  const size_t at = help.find("Exit status:");
  ASSERT_NE(at, std::string::npos) << help;
  // "Exit status: 0 every image converted, ... 143 SIGTERM, 129 SIGHUP, 131 SIGQUIT."
  // A code is a number followed by a word ("128 + its number" is none).
  const std::string paragraph = help.substr(at, help.find(". ", at) - at);
  const std::set<int> helpCodes = Numbers(AllMatches(paragraph, R"(\b(\d+)\s+[A-Za-z])"));
  ASSERT_EQ(helpCodes, (std::set<int>{0, 1, 2, 3, 129, 130, 131, 143})) << paragraph;

  const std::string exitStatus = Section(ReadFile(kManDir / "tessaly-cli.1"), "EXIT STATUS");
  ASSERT_FALSE(exitStatus.empty());
  EXPECT_EQ(Numbers(AllMatches(exitStatus, R"(\n\.B (\d+)\n)")), helpCodes) << exitStatus;
  // 3 also stands for a closed standard output, as --help says.
  EXPECT_NE(exitStatus.find("standard output"), std::string::npos) << exitStatus;
}

TEST(ManPage, TitleLinesCarryTheVersion) {
  // "tessaly-cli 0.1.0"
  const std::string version = Cli("--version");
  const std::string number =
      version.substr(version.find(' ') + 1, version.find('\n') - version.find(' ') - 1);
  ASSERT_FALSE(number.empty()) << version;
  for (const char* page : {"tessaly.1", "tessaly-cli.1"}) {
    const std::string text = ReadFile(kManDir / page);
    const std::string th = text.substr(0, text.find('\n'));
    EXPECT_NE(th.find("\"Tessaly " + number + "\""), std::string::npos) << page << ": " << th;
  }
}

}  // namespace
}  // namespace tessaly::test
