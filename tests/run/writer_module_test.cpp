// The PDF writer is a module the run loads for its first document: a
// program that links the engine starts without PoDoFo and the libraries it
// pulls in, and what the module lists for removal at once (a document's
// private file) is removed by the program's own clean-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/emergency_cleanup.h"
#include "engine/errors.h"
#include "engine/pdf/document_writer.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::Mapped;

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(WriterModule, LoadedForTheFirstDocumentAndItsFileRemovedAtOnce) {
  const test::ScratchDir dir;
  EXPECT_FALSE(Mapped("libtessaly_pdf.so"));
  EXPECT_FALSE(Mapped("libpodofo"));
  std::unique_ptr<DocumentWriter> writer = OpenDocumentWriter(
      (dir.path() / "out.pdf").string(), DocumentKind::SingleFile, std::nullopt, OutputOptions{});
  EXPECT_TRUE(Mapped("libtessaly_pdf.so"));
  EXPECT_TRUE(Mapped("libpodofo"));
  // The document is written to a private file beside the output.
  const std::vector<std::string> before = NamesIn(dir.path());
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].rfind(".tessaly-", 0), 0u) << before[0];
  // A process that must end at once removes it, though the module listed it.
  EmergencyCleanup::RemoveListedNow();
  EXPECT_TRUE(NamesIn(dir.path()).empty());
  writer.reset();
  EXPECT_TRUE(NamesIn(dir.path()).empty());
}

// A copy of this program with no lib/tessaly/ beside it runs the test
// again, told so by this variable: there the module cannot load.
constexpr char kWithoutModule[] = "TESSALY_TEST_WITHOUT_WRITER_MODULE";

// Without the module (an installation fault) a document cannot be opened:
// an OutputError on its path that says why, and no file made; the hash of
// document IDs fails the same way.
TEST(WriterModule, WithoutItNoDocumentIsOpenedAndNoFileMade) {
  if (std::getenv(kWithoutModule) == nullptr) {
    const test::ScratchDir dir;
    fs::create_directory(dir / "bin");
    const fs::path copy = dir / "bin" / "writer_module_test";
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    fs::copy_file(self, copy);
    const test::CommandResult r = test::RunCommand(
        {copy.string(), "--gtest_filter=WriterModule.WithoutItNoDocumentIsOpenedAndNoFileMade"}, {},
        {std::string(kWithoutModule) + "=1"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    return;
  }
  const test::ScratchDir dir;
  const std::string out = (dir.path() / "out.pdf").string();
  for (int attempt = 0; attempt < 2; ++attempt) {  // the second finds the failure kept
    try {
      OpenDocumentWriter(out, DocumentKind::SingleFile, std::nullopt, OutputOptions{});
      ADD_FAILURE() << "a document opened without the writer's module";
    } catch (const OutputError& e) {
      EXPECT_EQ(e.path(), out);
      EXPECT_EQ(std::string(e.what()).rfind("the PDF writer is missing: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find("libtessaly_pdf.so"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(WriterSha256(), OutputError);
  EXPECT_TRUE(NamesIn(dir.path()).empty());
  EXPECT_FALSE(Mapped("libpodofo"));
}

}  // namespace
}  // namespace tessaly
