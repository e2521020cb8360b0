// PDF files written by PdfOutput: the file on disk — what it replaces and
// keeps, permissions, free names, read-only folders, full file systems.
#include <gtest/gtest.h>

#include "tests/engine/pdf_output_fixture.h"

namespace tessaly {
namespace {

using namespace pdf_output_test;

// Replacing a file keeps its permission bits, already while the new content
// is written; a new file gets what the umask leaves of 0666.
TEST_F(PdfOutputTest, ReplacingAFileKeepsItsPermissions) {
  struct Case {
    int existing;  // -1: no file yet
    mode_t mask;
    int expected;
  };
  const std::vector<Case> cases = {
      {0600, 022, 0600}, {0640, 077, 0640}, {0604, 022, 0604},
      {0755, 022, 0755}, {-1, 022, 0644},   {-1, 027, 0640},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path folder = dir_ / ("perm" + std::to_string(n++));
    fs::create_directory(folder);
    const fs::path pdf = folder / "out.pdf";
    SCOPED_TRACE(std::to_string(c.existing) + " umask " + std::to_string(c.mask));
    if (c.existing >= 0) {
      test::WriteFile(pdf, "old");
      ASSERT_EQ(chmod(pdf.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    const mode_t previousMask = umask(c.mask);
    {
      PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
      AddPages(out, {}, std::nullopt, {grey_}, {"grey.jpg"});
      for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path() == pdf) continue;
        struct stat part {};
        ASSERT_EQ(stat(e.path().c_str(), &part), 0);
        EXPECT_EQ(part.st_mode & 0777, static_cast<mode_t>(c.expected))
            << "while written: " << e.path();
      }
      out.Commit();
    }
    umask(previousMask);
    struct stat st {};
    ASSERT_EQ(stat(pdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(c.expected));
    ExpectCleanCheck(pdf);
  }
}

TEST_F(PdfOutputTest, ReplacesARegularFileAndNothingElse) {
  const fs::path pdf = dir_ / "out.pdf";
  test::WriteFile(pdf, "old contents");
  {
    PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
    out.SetInfo(ConversionSettings{});
    out.Commit();
  }
  EXPECT_EQ(Header(pdf), "%PDF-1.3");

  // A folder or a pipe under the output's name is refused, when opening or,
  // if it appears later, when committing; it is never removed.
  const fs::path folder = dir_ / "folder.pdf";
  fs::create_directory(folder);
  EXPECT_THROW(PdfOutput(folder.string(), DocumentKind::SingleFile, std::nullopt), OutputError);
  EXPECT_TRUE(fs::is_directory(folder));

  const fs::path fifo = dir_ / "fifo.pdf";
  {
    PdfOutput out(fifo.string(), DocumentKind::SingleFile, std::nullopt);
    AddPages(out, ConversionSettings{}, std::nullopt, {grey_}, {"g"});
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_THROW(out.Commit(), OutputError);
  }
  EXPECT_TRUE(fs::is_fifo(fifo));

  const fs::path missing = dir_ / "no" / "such" / "out.pdf";
  EXPECT_THROW(PdfOutput(missing.string(), DocumentKind::SingleFile, std::nullopt), OutputError);
  // out.pdf, folder.pdf, fifo.pdf and the three JPEGs: no temporary files.
  EXPECT_EQ(FilesIn(dir_.path()), 6u);
}

// With keepExisting nothing is ever replaced: whatever took the name while
// the document was written (a file, a pipe, a link) stays, and the document
// takes the first free numbered name.
TEST_F(PdfOutputTest, KeepExistingTakesTheNextFreeName) {
  struct Case {
    std::string label;
    std::vector<std::string> taken;  // made after opening, before Commit
    std::string want;
  };
  const std::vector<Case> cases = {
      {"free", {}, "a.pdf"},
      {"a file appeared", {"a.pdf"}, "a (2).pdf"},
      {"numbered names taken too", {"a.pdf", "a (2).pdf", "a (3).pdf"}, "a (4).pdf"},
      {"a pipe appeared", {"fifo:a.pdf"}, "a (2).pdf"},
      {"a link appeared", {"link:a.pdf"}, "a (2).pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = dir_ / ("k" + std::to_string(&c - cases.data()));
    fs::create_directory(folder);
    OutputOptions options;
    options.keepExisting = true;
    PdfOutput out((folder / "a.pdf").string(), DocumentKind::SingleFile, std::nullopt, options);
    AddPages(out, ConversionSettings{}, std::nullopt, {grey_}, {"g"});
    std::vector<std::pair<fs::path, std::string>> before;
    for (const std::string& t : c.taken) {
      if (t.rfind("fifo:", 0) == 0) {
        ASSERT_EQ(mkfifo((folder / t.substr(5)).c_str(), 0644), 0);
      } else if (t.rfind("link:", 0) == 0) {
        fs::create_symlink(dir_ / "elsewhere", folder / t.substr(5));
      } else {
        test::WriteFile(folder / t, "the user's " + t);
        before.emplace_back(folder / t, "the user's " + t);
      }
    }
    out.Commit();
    EXPECT_EQ(out.finalPath(), (folder / c.want).string());
    ExpectCleanCheck(folder / c.want);
    for (const auto& [path, content] : before) EXPECT_EQ(test::ReadFile(path), content);
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
    EXPECT_EQ(FilesIn(folder), c.taken.size() + 1);  // no temporary file left
  }
}

// Each way of moving a file into place without replacing: a free name is
// taken, a taken one is refused with EEXIST and both files stay as they were.
TEST(MoveWithoutReplacingTest, EveryWayRefusesATakenName) {
  test::ScratchDir dir;
  for (NoReplaceWay way : {NoReplaceWay::Rename, NoReplaceWay::Link, NoReplaceWay::Claim}) {
    SCOPED_TRACE(static_cast<int>(way));
    const fs::path from = dir / "from", to = dir / "to";
    fs::remove(to);
    test::WriteFile(from, "new");
    EXPECT_EQ(MoveWithoutReplacing(from.string(), to.string(), way), 0);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(test::ReadFile(to), "new");

    test::WriteFile(from, "newer");
    EXPECT_EQ(MoveWithoutReplacing(from.string(), to.string(), way), EEXIST);
    EXPECT_EQ(test::ReadFile(from), "newer");
    EXPECT_EQ(test::ReadFile(to), "new");
    fs::remove(from);

    // A dangling link counts as taken: nothing is made where it points.
    fs::remove(to);
    fs::create_symlink(dir / "target", to);
    test::WriteFile(from, "new");
    EXPECT_EQ(MoveWithoutReplacing(from.string(), to.string(), way), EEXIST);
    EXPECT_FALSE(fs::exists(dir / "target"));
    fs::remove(from);
    fs::remove(to);
  }
}

TEST_F(PdfOutputTest, ReadOnlyFolderIsReported) {
  const fs::path folder = dir_ / "ro";
  fs::create_directory(folder);
  test::PrivateMount mount;
  if (!mount.ReadOnly(folder.string())) GTEST_SKIP() << mount.why();
  try {
    PdfOutput out((folder / "out.pdf").string(), DocumentKind::SingleFile, std::nullopt);
    ADD_FAILURE() << "opened an output in a read-only folder";
  } catch (const OutputError& e) {
    EXPECT_NE(std::string(e.what()).find("Read-only file system"), std::string::npos) << e.what();
  }
  EXPECT_EQ(FilesIn(folder), 0u);
}

TEST_F(PdfOutputTest, AbandonedOutputLeavesNothing) {
  const fs::path pdf = dir_ / "never.pdf";
  {
    PdfOutput out(pdf.string(), DocumentKind::SingleFile, EncryptionFromSettings({}));
    AddPages(out, ConversionSettings{}, std::nullopt, {rgb_}, {"a"});
  }
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(FilesIn(dir_.path()), 3u);
}

// A full disk: the failure is reported, the temporary file is removed, and
// whatever was under the output's name before is left as it was.
TEST_F(PdfOutputTest, FullFileSystem) {
  const fs::path small = dir_ / "small";
  fs::create_directory(small);
  test::PrivateMount mount;
  if (!mount.Tmpfs(small.string(), "64k")) GTEST_SKIP() << mount.why();

  const fs::path noise = dir_ / "noise.jpg";
  test::WriteTestJpeg(noise.string(), 300, 300, 3, /*noise=*/true);
  ASSERT_GT(fs::file_size(noise), 70000u);

  // Fails while writing the pages.
  const fs::path pdf = small / "out.pdf";
  std::optional<OutputError> error = WriteOnePage(pdf, noise.string());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->path(), pdf.string());
  EXPECT_NE(std::string(error->what()).find("No space left on device"), std::string::npos)
      << error->what();
  EXPECT_EQ(FilesIn(small), 0u);

  // Fails only when the buffered tail is written at the end; the previous
  // output survives untouched.
  test::WriteFile(pdf, "previous output");
  const fs::path filler = small / "filler";
  {
    std::string block(1024, 'f');
    FILE* f = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  EXPECT_TRUE(WriteOnePage(pdf, grey_).has_value());
  EXPECT_EQ(test::ReadFile(pdf), "previous output");
  EXPECT_EQ(FilesIn(small), 2u);  // out.pdf and the filler
}

// The image and the output on one full file system: running out of room
// while a picture's bytes are copied is reported as for any other write.
TEST_F(PdfOutputTest, FullFileSystemWhileCopyingAPicture) {
  const fs::path small = dir_ / "small";
  fs::create_directory(small);
  test::PrivateMount mount;
  if (!mount.Tmpfs(small.string(), "256k")) GTEST_SKIP() << mount.why();
  const fs::path noise = small / "noise.jpg";
  test::WriteTestJpeg(noise.string(), 420, 420, 3, /*noise=*/true);
  ASSERT_GT(fs::file_size(noise), 140000u);
  ASSERT_LT(fs::file_size(noise), 250000u);

  const std::optional<OutputError> error = WriteOnePage(small / "out.pdf", noise.string());
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(std::string(error->what()).find("No space left on device"), std::string::npos)
      << error->what();
  EXPECT_EQ(FilesIn(small), 1u);  // the picture only
}

}  // namespace
}  // namespace tessaly
