// The PDF writer is a module the run loads for its first document: a
// program that links the engine starts without PoDoFo and the libraries it
// pulls in, and what the module lists for removal at once (a document's
// private file) is removed by the program's own clean-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/emergency_cleanup.h"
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

}  // namespace
}  // namespace tessaly
