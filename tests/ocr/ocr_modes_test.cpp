// Searchable pages beside the other features of a run: the stamps, one
// bookmark a page, and one PDF per picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/ocr/ocr_pages.h"

namespace tessaly {
namespace {

using namespace ocr_test;

constexpr char kSecondText[] =
    "Bright stars shine over quiet hills\n"
    "while seven ships sail past the harbour\n";

// At least 90 % of `drawn` read back from page `page` of `pdf`, in order.
void ExpectWords(const fs::path& pdf, int page, const std::string& drawn) {
  const std::vector<std::string> want = Words(drawn);
  const std::string text = test::PdfPageText(pdf, page);
  EXPECT_GE(FoundInOrder(want, Words(text)) * 10, want.size() * 9)
      << pdf << " page " << page << ":\n"
      << text;
}

TEST_F(OcrRun, StampsBookmarksAndSeparateFilesKeepTheText) {
  const fs::path one = Page("one", kText);
  const fs::path two = Page("two", kSecondText);

  // One document: each page has its words and its stamped header, and a
  // bookmark of its own.
  const fs::path both = dir_ / "both.pdf";
  CommandResult r = Cli({"-q", "--ocr", "eng", "--header", "Ledger ~page NO~", "-o", both.string(),
                         one.string(), two.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(test::PdfChecks(both));
  ExpectWords(both, 1, kText);
  ExpectWords(both, 2, kSecondText);
  for (int page : {1, 2}) {
    EXPECT_NE(test::PdfPageText(both, page).find("Ledger " + std::to_string(page)),
              std::string::npos)
        << "page " << page;
  }
  CommandResult outline =
      RunCommand({"/usr/bin/qpdf", "--json=2", "--json-key=outlines", both.string()});
  ASSERT_EQ(outline.exitCode, 0) << outline.err;
  EXPECT_EQ(test::AllMatches(outline.out, "\"title\": \"([^\"]*)\""),
            (std::vector<std::string>{"one.png", "two.png"}))
      << outline.out;

  // One PDF a picture, each searchable on its own.
  const fs::path folder = dir_ / "each";
  r = Cli({"-q", "--ocr", "eng", "--separate", "-o", folder.string(), one.string(), two.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const auto& [name, text] :
       {std::pair{"one.pdf", kText}, std::pair{"two.pdf", kSecondText}}) {
    const fs::path pdf = folder / name;
    EXPECT_TRUE(test::PdfChecks(pdf)) << name;
    ExpectWords(pdf, 1, text);
  }
}

}  // namespace
}  // namespace tessaly
