// tessaly-cli end to end: the program as a user runs it, its output read
// back with qpdf and poppler. The fixture and helpers the cli tests share.
#pragma once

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

namespace fs = std::filesystem;

// Gives each test a scratch folder and runs the built tessaly-cli in a subprocess, handing back
// its result for the test to judge. Sample and Broken place input files in the folder and return
// their paths, ready to be passed to Cli. SetUp creates the temporary folder, which has to exist
// before Cli points TMPDIR at it or ExpectTempClean looks inside. The free functions bring bytes
// and text into forms that are easy to compare.
class CliTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  // Built from dir, so it must be declared after it.
  fs::path tmp = dir / "tmp";

  void SetUp() override { fs::create_directories(tmp); }

  // Runs tessaly-cli with TMPDIR in the scratch folder.
  CommandResult Cli(std::vector<std::string> args, const std::string& input = {},
                    std::vector<std::string> env = {}) {
    args.insert(args.begin(), (BinDir() / "tessaly-cli").string());
    // A TMPDIR passed by the test wins over the fixture's own.
    bool ownTmp = std::any_of(env.begin(), env.end(),
                              [](const std::string& e) { return e.rfind("TMPDIR=", 0) == 0; });
    if (!ownTmp) env.push_back("TMPDIR=" + tmp.string());
    return RunCommand(args, input, env);
  }

  std::string Sample(const std::string& name, const std::string& as) {
    // Overwriting lets a test put another sample under a name already used.
    fs::copy_file(SamplesDir() / name, dir / as, fs::copy_options::overwrite_existing);
    return (dir / as).string();
  }

  std::string Broken(const std::string& as) {
    WriteFile(dir / as, "this is not an image\n");
    return (dir / as).string();
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  // Every run removes its private temporary folder.
  void ExpectTempClean() const { EXPECT_TRUE(fs::is_empty(tmp)) << "temporary files left"; }
};

inline std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (char ch : bytes) {
    // Without the cast a byte such as 0xAF could be negative and index outside the digits; with it
    // the result is "af".
    const auto c = static_cast<unsigned char>(ch);
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final line break adds no empty line: "a\nb\n" gives two lines, as does "a\nb".
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string Lines(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string s;
  for (const auto& [path, status] : rows) s += path + "\t" + status + "\n";
  return s;
}

inline const std::string kOk = "成功";

inline const std::string kFailed = "载入文件失败";

inline const std::string kNotWritten = "未写入";

}  // namespace tessaly::test
