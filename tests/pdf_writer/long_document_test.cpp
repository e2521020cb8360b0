// Long documents, plain and RC4-encrypted: every page and bookmark is
// written as soon as it is final, the stream lengths right after their
// streams, and the result must read back whole with qpdf and poppler.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/pdf/pdf_output.h"
#include "engine/run/page_geometry.h"
#include "tests/engine/jpeg_fixture.h"
#include "tests/engine/mount_fixture.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::AllMatches;

// Long and short PDFs are written through PdfOutput, then judged from outside by qpdf, by
// pdfimages for the long ones, and by a look at the raw bytes. The long test alternates two JPEGs
// over 600 pages with a bookmark each, once plain and twice encrypted; the short one writes a
// single separate file and expects no outline. In both, the writer lives in an inner scope that
// ends after Commit, so it is gone before a reader opens the file. Each qpdf run must exit with 0,
// and its output goes back to the test to be searched.
std::string Qpdf(const std::vector<std::string>& args, const std::string& password) {
  std::vector<std::string> argv = {test::Tool("qpdf")};
  if (!password.empty()) argv.push_back("--password=" + password);
  argv.insert(argv.end(), args.begin(), args.end());
  const test::CommandResult r = test::RunCommand(argv);
  // qpdf exits with 3 for mere warnings, so 0 rules those out too. EXPECT is needed here because
  // ASSERT cannot return from a function with a non-void result.
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return r.out;
}

TEST(LongDocumentTest, PagesAndBookmarksWrittenAsTheyComeReadBackWhole) {
  test::ScratchDir dir;
  const std::string wide = (dir.path() / "wide.jpg").string();
  const std::string tall = (dir.path() / "tall.jpg").string();
  test::WriteTestJpeg(wide, 30, 20, 3);
  test::WriteTestJpeg(tall, 10, 40, 1);
  constexpr int kPages = 600;
  struct Case {
    const char* name;
    std::optional<EncryptionOptions> encryption;
    std::string password;
  };
  const std::vector<Case> cases = {
      {"plain", std::nullopt, ""},
      {"rc4-40", EncryptionOptions{"user", "owner", false, 4}, "user"},
      {"rc4-128", EncryptionOptions{"user", "", true, 20}, "user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = dir.path() / (std::string(c.name) + ".pdf");
    {
      PdfOutput out(pdf.string(), DocumentKind::SingleFile, c.encryption);
      ConversionSettings s;
      s.title = "Long 文档";
      for (int i = 0; i < kPages; ++i) {
        const auto image = out.EmbedJpeg(i % 2 == 0 ? wide : tall);
        const double w = PdfOutput::ImageWidth(*image);
        const double h = PdfOutput::ImageHeight(*image);
        const PageSize page = PageSizeFromImage(s, w, h);
        out.AddPage(*image, page, PlaceImage(s, false, w, h, page.width, page.height));
        out.AddBookmark("第 " + std::to_string(i + 1) + " 页");
      }
      out.SetInfo(s);
      out.Commit();
    }
    const std::string check = Qpdf({"--check", pdf.string()}, c.password);
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
    EXPECT_EQ(Qpdf({"--show-npages", pdf.string()}, c.password), std::to_string(kPages) + "\n");

    // The bookmarks, in order, each leading to its own page.
    const std::string outlines =
        Qpdf({"--json=2", "--json-key=outlines", pdf.string()}, c.password);
    const std::vector<std::string> titles = AllMatches(outlines, R"re("title": "([^"]*)")re");
    const std::vector<std::string> targets =
        AllMatches(outlines, R"re("destpageposfrom1": (\d+))re");
    // Fatal, because the indexing and back() below need all the entries to be there.
    ASSERT_EQ(titles.size(), static_cast<size_t>(kPages));
    ASSERT_EQ(targets.size(), static_cast<size_t>(kPages));
    // The step is odd, so the samples 0, 149, 298, 447 and 596 fall on both wide and tall pages.
    for (int i = 0; i < kPages; i += 149) {
      EXPECT_EQ(titles[static_cast<size_t>(i)], "第 " + std::to_string(i + 1) + " 页");
      EXPECT_EQ(targets[static_cast<size_t>(i)], std::to_string(i + 1));
    }
    EXPECT_EQ(targets.back(), std::to_string(kPages));

    // Each page draws the picture it was given (poppler's view).
    std::vector<std::string> argv = {test::Tool("pdfimages"), "-list"};
    if (!c.password.empty()) argv.insert(argv.end(), {"-upw", c.password});
    argv.push_back(pdf.string());
    const test::CommandResult images = test::RunCommand(argv);
    ASSERT_EQ(images.exitCode, 0) << images.err;
    // Only rows of type image match. The capture keeps the column padding, which is why the
    // expected sizes hold four spaces.
    const std::vector<std::string> sizes =
        AllMatches(images.out, R"(\n\s*\d+\s+\d+\s+image\s+(\d+\s+\d+))");
    ASSERT_EQ(sizes.size(), static_cast<size_t>(kPages));
    EXPECT_EQ(sizes[0], "30    20");
    EXPECT_EQ(sizes[1], "10    40");
    // Index 599 is odd, so the last page holds the tall picture.
    EXPECT_EQ(sizes[kPages - 1], "10    40");

    // One table lists every object, from 0 up to the trailer.
    const std::string bytes = test::ReadFile(pdf);
    // The leading newline keeps the startxref keyword from matching.
    const size_t xref = bytes.rfind("\nxref\n");
    ASSERT_NE(xref, std::string::npos);
    const std::string size = AllMatches(bytes.substr(xref), R"(/Size (\d+))").at(0);
    // Nine bytes surround the digits of the size: six for the xref line with the newline before
    // it, two for the 0 and its space, one for the closing newline.
    EXPECT_EQ(bytes.compare(xref, 9 + size.size(), "\nxref\n0 " + size + "\n"), 0);
    // A table entry takes exactly 20 bytes, so a /Size of 1000 would put the trailer 13 + 20000
    // bytes after xref.
    EXPECT_EQ(bytes.find("trailer\n", xref), xref + 9 + size.size() + std::stoul(size) * 20);
  }
}

TEST(LongDocumentTest, SeparateFileDocumentWithOnePage) {
  test::ScratchDir dir;
  const std::string jpeg = (dir.path() / "one.jpg").string();
  test::WriteTestJpeg(jpeg, 12, 9, 3);
  const fs::path pdf = dir.path() / "one.pdf";
  {
    PdfOutput out(pdf.string(), DocumentKind::SeparateFile, std::nullopt);
    const auto image = out.EmbedJpeg(jpeg);
    ConversionSettings s;
    const PageSize page = PageSizeFromImage(s, 12, 9);
    out.AddPage(*image, page, PlaceImage(s, false, 12, 9, page.width, page.height));
    out.AddBookmark("ignored");
    out.Commit();
  }
  const std::string check = Qpdf({"--check", pdf.string()}, "");
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  EXPECT_EQ(Qpdf({"--show-npages", pdf.string()}, ""), "1\n");
  // The bookmark added above must leave no trace in a separate file.
  EXPECT_EQ(test::ReadFile(pdf).find("/Outlines"), std::string::npos);
}

}  // namespace
}  // namespace tessaly
