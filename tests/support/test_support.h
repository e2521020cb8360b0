// Helpers shared by the test executables: where things are, scratch
// folders, and running the independent PDF readers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::test {

// ../shared/corpus (configurable). Fails the calling test loudly when missing.
std::filesystem::path CorpusDir();

// Why the corpus tests cannot run here, as one line ("corpus tests skipped:
// ../shared/corpus not found"), or "" when they can: the corpus is present,
// or TESSALY_REQUIRE_CORPUS=1 asks for it, so that CorpusDir() fails the test.
std::string CorpusSkipReason();
std::filesystem::path SourceDir();
std::filesystem::path SamplesDir();
// build/bin: tessaly-cli and friends.
std::filesystem::path BinDir();

// A fresh folder removed when the object goes out of scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  int exitCode = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// Runs argv (no shell) with an optional stdin text and extra environment
// entries ("NAME=value"); captures stdout and stderr.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = {},
                         const std::vector<std::string>& extraEnv = {}, int timeoutSeconds = 120);

std::string ReadFile(const std::filesystem::path& p);

// Group `group` of every match of the regular expression in `text`.
std::vector<std::string> AllMatches(const std::string& text, const std::string& pattern,
                                    int group = 1);
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

// True when a file whose path holds `library` is mapped into this process
// (/proc/self/maps): a library or module loaded, eagerly or on first use.
bool Mapped(const std::string& library);

}  // namespace tessaly::test

// The first statement of every test that reads the corpus: skips the test,
// saying why, on a checkout without the corpus beside it.
#define TESSALY_SKIP_WITHOUT_CORPUS()                                         \
  do {                                                                        \
    if (const std::string tessaly_why_ = ::tessaly::test::CorpusSkipReason(); \
        !tessaly_why_.empty())                                                \
      GTEST_SKIP() << tessaly_why_;                                           \
  } while (0)
