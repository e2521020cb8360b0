// Searchable pages from JPEG scans: a JPEG coded again band by band (a
// default run, recognised from that one decode) and a JPEG kept as it is
// (--lossless) are read back where their words were drawn, and keep the
// pictures of a run without recognition.
#include <string>
#include <vector>

#include "tests/ocr/ocr_pages.h"

namespace tessaly::ocr_test {
namespace {

TEST_F(OcrRun, JpegPagesReadBackWhereTheyWereDrawn) {
  Page("page", kText);
  const Grey grey = ReadPgm(dir_ / "page.pgm");
  const Box ink = FirstWordInk(grey, 10);
  struct Case {
    const char* name;
    const char* coder;  // page.pgm in, the JPEG out
  };
  // Grey, and colour stored 4:2:0 (dark blue ink on cream paper).
  const Case cases[] = {
      {"grey", "cjpeg -quality 85 -grayscale"},
      {"colour", "pgmtoppm '#102040-#fff8e8' | cjpeg -quality 85 -sample 2x2"},
  };
  for (const Case& c : cases) {
    const fs::path jpg = dir_ / (std::string(c.name) + ".jpg");
    CommandResult made = RunCommand({"/bin/sh", "-c",
                                     std::string(c.coder) + " < '" + (dir_ / "page.pgm").string() +
                                         "' > '" + jpg.string() + "'"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    for (const bool lossless : {false, true}) {
      const std::string tag = std::string(c.name) + (lossless ? "-lossless" : "-default");
      const fs::path with = dir_ / (tag + "-ocr.pdf");
      const fs::path without = dir_ / (tag + ".pdf");
      std::vector<std::string> common = {"-q"};
      if (lossless) common.push_back("--lossless");
      std::vector<std::string> a = common, b = common;
      a.insert(a.end(), {"--ocr", "eng", "-o", with.string(), jpg.string()});
      b.insert(b.end(), {"-o", without.string(), jpg.string()});
      CommandResult r = Cli(a);
      ASSERT_EQ(r.exitCode, 0) << tag << ": " << r.err;
      ASSERT_EQ(Cli(b).exitCode, 0) << tag;
      EXPECT_TRUE(test::PdfChecks(with)) << tag;

      const std::vector<std::string> drawn = Words(kText);
      const std::string text = test::PdfPageText(with, 1);
      EXPECT_GE(FoundInOrder(drawn, Words(text)) * 10, drawn.size() * 9) << tag << ": " << text;
      // One page unit a pixel: the first word stands where its ink is.
      const std::vector<Word> words = BoxedWords(with);
      ASSERT_FALSE(words.empty()) << tag;
      EXPECT_EQ(words[0].text, "The") << tag;
      const double dx = 0.03 * grey.width;
      const double dy = 0.03 * grey.height;
      EXPECT_NEAR(words[0].box.left, ink.left, dx) << tag;
      EXPECT_NEAR(words[0].box.right, ink.right, dx) << tag;
      EXPECT_NEAR(words[0].box.top, ink.top, dy) << tag;
      EXPECT_NEAR(words[0].box.bottom, ink.bottom, dy) << tag;

      const std::vector<std::string> pictures = Pictures(with, tag + "-ocr");
      ASSERT_EQ(pictures.size(), 1u) << tag;
      EXPECT_TRUE(pictures == Pictures(without, tag)) << tag;
      // Kept as it is, the JPEG is the file's own bytes.
      if (lossless) {
        EXPECT_TRUE(pictures[0] == ReadFile(jpg)) << tag;
      }
    }
  }
}

}  // namespace
}  // namespace tessaly::ocr_test
