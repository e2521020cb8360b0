// Searchable pages: words recognised on pages drawn with netpbm's pbmtext
// are read back by pdftotext where they were drawn; the pictures are those
// of a run without recognition; the text is encrypted with the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ocr/text_recogniser.h"
#include "engine/pdf/text_layer.h"
#include "engine/stamps/text_encoding.h"
#include "tests/ocr/ocr_pages.h"

namespace tessaly {
namespace {

using namespace ocr_test;

// The command reads the PNG, while the position is checked against the PGM that Page() writes from
// the same drawing, so nothing tessaly produced serves as its own reference.
TEST_F(OcrRun, WordsReadBackWhereTheyWereDrawn) {
  const fs::path png = Page("page", kText);
  const fs::path pdf = dir_ / "page.pdf";
  CommandResult r = Cli({"-q", "--ocr", "eng", "-o", pdf.string(), png.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(test::PdfChecks(pdf));

  // At least 90 % of the words drawn are read back, in the order drawn.
  const std::vector<std::string> drawn = Words(kText);
  const std::vector<std::string> read = Words(test::PdfPageText(pdf, 1));
  // Both sides are scaled to stay in whole numbers. kText has 26 words, so found * 10 must reach
  // 234: 24 words pass and 23 do not.
  EXPECT_GE(FoundInOrder(drawn, read) * 10, drawn.size() * 9) << test::PdfPageText(pdf, 1);

  // The first word stands where its ink is: one page unit a pixel here.
  const Grey grey = ReadPgm(dir_ / "page.pgm");
  // Up to 10 light columns in a row still count as inside the word. The page is enlarged four
  // times, so that is two and a half pixels of the font: wider than the space between letters,
  // narrower than the space between words.
  const Box ink = FirstWordInk(grey, 10);
  const std::vector<Word> words = BoxedWords(pdf);
  // Stops the test here when nothing was read, since words[0] below needs an element.
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words[0].text, "The");
  // The tolerance is 3 % of the whole page's side, not of the word's, because a recognised box
  // need not hug the ink to the pixel.
  const double dx = 0.03 * grey.width;
  const double dy = 0.03 * grey.height;
  EXPECT_NEAR(words[0].box.left, ink.left, dx);
  EXPECT_NEAR(words[0].box.right, ink.right, dx);
  EXPECT_NEAR(words[0].box.top, ink.top, dy);
  EXPECT_NEAR(words[0].box.bottom, ink.bottom, dy);
}

TEST_F(OcrRun, WordsFollowThePictureOntoAFixedPageWithMargins) {
  const fs::path png = Page("page", kText);
  const fs::path pdf = dir_ / "a4.pdf";
  // A4 landscape, the picture fitted inside 20 mm margins.
  CommandResult r = Cli({"-q", "--ocr", "eng", "--page-size", "A4", "--landscape", "--margins",
                         "20", "-o", pdf.string(), png.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Grey grey = ReadPgm(dir_ / "page.pgm");
  const Box ink = FirstWordInk(grey, 10);
  // Where the picture is drawn, from the page's content (its cm).
  const std::string qdf = Uncompressed(pdf);
  // The match holds iterators into qdf, so that string has to stay alive and unchanged until m has
  // been read.
  std::smatch m;
  // A cm takes six numbers. The pattern wants the second and third to be zero, so it finds only a
  // picture drawn without turn or skew, and captures width, height, left and bottom in that order.
  ASSERT_TRUE(std::regex_search(
      qdf, m,
      std::regex(R"(([0-9.]+) 0(?:\.0+)? 0(?:\.0+)? ([0-9.]+) ([0-9.]+) ([0-9.]+) cm\s*/\S+ Do)")))
      << qdf.substr(0, 2000);
  const double w = std::stod(m[1]), h = std::stod(m[2]), x = std::stod(m[3]), y = std::stod(m[4]);
  // The field reads like "842 x 595 pts": the number after the x is the height, and stod skips the
  // space before it and stops at the unit.
  const double pageHeight =
      std::stod(test::PdfInfoField(pdf, "Page size")
                    .substr(test::PdfInfoField(pdf, "Page size").find('x') + 1));
  const std::vector<Word> words = BoxedWords(pdf);
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words[0].text, "The");
  const double sx = w / grey.width, sy = h / grey.height;
  EXPECT_NEAR(words[0].box.left, x + ink.left * sx, 0.03 * w);
  // PDF content measures y up from the bottom edge, pdftotext's boxes down from the top. On a page
  // 600 high, a picture 500 high drawn at y = 50 starts 600 - 50 - 500 = 50 below the top, and the
  // scaled ink offset is added to that.
  EXPECT_NEAR(words[0].box.top, pageHeight - y - h + ink.top * sy, 0.03 * h);
}

TEST_F(OcrRun, PicturesAreThoseOfARunWithoutRecognition) {
  const fs::path png = Page("page", kText);
  for (const bool lossless : {false, true}) {
    const std::string tag = lossless ? "lossless" : "default";
    std::vector<std::string> common = {"-q"};
    if (lossless) common.push_back("--lossless");
    std::vector<std::string> with = common, without = common;
    with.insert(with.end(),
                {"--ocr", "eng", "-o", (dir_ / (tag + "-ocr.pdf")).string(), png.string()});
    without.insert(without.end(), {"-o", (dir_ / (tag + ".pdf")).string(), png.string()});
    ASSERT_EQ(Cli(with).exitCode, 0);
    ASSERT_EQ(Cli(without).exitCode, 0);
    // Each PDF gets a tag of its own because Pictures() returns every file in the tag's folder; a
    // shared one would mix the pictures of both runs.
    const std::vector<std::string> a = Pictures(dir_ / (tag + "-ocr.pdf"), tag + "-ocr");
    const std::vector<std::string> b = Pictures(dir_ / (tag + ".pdf"), tag);
    // Without this, two runs that both yielded no picture would compare equal below.
    ASSERT_EQ(a.size(), 1u) << tag;
    EXPECT_TRUE(a == b) << tag;
    EXPECT_FALSE(Words(test::PdfPageText(dir_ / (tag + "-ocr.pdf"), 1)).empty()) << tag;
    // The plain run has to be free of text, which shows that the words found in the other PDF come
    // from recognition.
    EXPECT_TRUE(Words(test::PdfPageText(dir_ / (tag + ".pdf"), 1)).empty()) << tag;
  }
}

TEST_F(OcrRun, EncryptedTextNeedsThePassword) {
  const fs::path png = Page("page", kText);
  const fs::path pdf = dir_ / "secret.pdf";
  CommandResult r = Cli({"-q", "--ocr", "eng", "--encrypt", "-o", pdf.string(), png.string()},
                        {"TESSALY_USER_PASSWORD=sesame"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  CommandResult locked = RunCommand({"/usr/bin/pdftotext", pdf.string(), "-"});
  EXPECT_NE(locked.exitCode, 0);
  EXPECT_EQ(locked.out.find("quick"), std::string::npos);
  CommandResult open = RunCommand({"/usr/bin/pdftotext", "-upw", "sesame", pdf.string(), "-"});
  EXPECT_NE(open.out.find("quick"), std::string::npos) << open.out;
  // The layer's operators are in the decrypted content, never in the file.
  EXPECT_NE(Uncompressed(pdf, "sesame").find("3 Tr"), std::string::npos);
  EXPECT_EQ(ReadFile(pdf).find("3 Tr"), std::string::npos);
}

TEST_F(OcrRun, APageWithoutTextGetsNoTextLayer) {
  const fs::path png = Page("blank", " \n");
  const fs::path pdf = dir_ / "blank.pdf";
  CommandResult r = Cli({"-q", "--ocr", "eng", "-o", pdf.string(), png.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The content has to be uncompressed first: in a compressed stream the names and operators
  // searched for below would not be found even if present.
  const std::string qdf = Uncompressed(pdf);
  EXPECT_EQ(qdf.find("/Type3"), std::string::npos);
  EXPECT_EQ(qdf.find("BT"), std::string::npos);
}

TEST_F(OcrRun, MissingLanguageDataIsRefusedBeforeTheRun) {
  // A readable picture, so that the language is the only reason left to refuse the run.
  const fs::path png = Page("page", "Hello\n");
  const fs::path empty = dir_ / "tessdata";
  fs::create_directories(empty);
  struct Case {
    std::string languages;
    std::vector<std::string> env;
    std::vector<std::string> expected;
  };
  // With several languages missing, the message is expected to name the first: "eng" for
  // "eng+chi_tra". Package names take a hyphen where the language has an underscore.
  const std::vector<Case> cases = {
      {"klingon", {}, {"\"klingon\"", "tesseract-ocr-klingon"}},
      {"eng+chi_tra", {"TESSDATA_PREFIX=" + empty.string()}, {"\"eng\"", "tesseract-ocr-eng"}},
      {"chi_sim", {"TESSDATA_PREFIX=" + empty.string()}, {"\"chi_sim\"", "tesseract-ocr-chi-sim"}},
      {"eng++chi_sim", {}, {"not a list of languages"}},
  };
  for (const Case& c : cases) {
    const fs::path pdf = dir_ / "refused.pdf";
    CommandResult r = Cli({"-q", "--ocr", c.languages, "-o", pdf.string(), png.string()}, c.env);
    EXPECT_EQ(r.exitCode, 2) << c.languages << ": " << r.err;
    for (const std::string& e : c.expected) {
      EXPECT_NE(r.err.find(e), std::string::npos) << c.languages << ": " << r.err;
    }
    // All cases share one output path, so a file left behind by one would fail the later ones too.
    EXPECT_FALSE(fs::exists(pdf)) << c.languages;
  }
}

TEST_F(OcrRun, ChineseCharactersReadBackWhereTheyWereDrawn) {
  // A line drawn by HarfBuzz in WenQuanYi Zen Hei, 60 pixels from the left.
  const std::string line = "我们今天学习中文";
  const fs::path png = dir_ / "zh.png";
  CommandResult font = RunCommand({"/usr/bin/fc-match", "-f", "%{file}", "WenQuanYi Zen Hei"});
  ASSERT_EQ(font.exitCode, 0);
  // From a file: an argument is read in the locale's encoding, which need
  // not be UTF-8.
  const fs::path text = dir_ / "zh.txt";
  test::WriteFile(text, line);
  // The margin of 60 is the left edge that the first word's box is compared with at the end.
  CommandResult drawn = RunCommand({"/usr/bin/hb-view", "--font-file=" + font.out, "--font-size=72",
                                    "--margin=60", "--background=white", "--foreground=black", "-O",
                                    "png", "-o", png.string(), "--text-file=" + text.string()});
  ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
  const fs::path pdf = dir_ / "zh.pdf";
  CommandResult r = Cli({"-q", "--ocr", "chi_sim", "-o", pdf.string(), png.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Characters, not words: recognition splits Chinese words as it likes.
  std::string read;
  // Dropping single bytes cannot cut a character in two, as every byte of a multi-byte UTF-8
  // character is 0x80 or above.
  for (char c : test::PdfPageText(pdf, 1)) {
    if (c != ' ' && c != '\n' && c != '\f') read.push_back(c);
  }
  const std::u32string want = DecodeUtf8(line);
  const std::u32string got = DecodeUtf8(read);
  size_t found = 0;
  // Counts characters present anywhere in the text read, whatever their order. The line has 8, so
  // found * 10 must reach 72 and all 8 are needed.
  for (char32_t c : want) {
    if (got.find(c) != std::u32string::npos) ++found;
  }
  EXPECT_GE(found * 10, want.size() * 9) << read;
  const std::vector<Word> words = BoxedWords(pdf);
  ASSERT_FALSE(words.empty());
  // stod stops after the first number of the field, which is the page's width.
  const double width = std::stod(test::PdfInfoField(pdf, "Page size"));
  EXPECT_NEAR(words[0].box.left, 60, 0.03 * width);
  // Only the first character is compared, since the first word may be of any length.
  EXPECT_EQ(DecodeUtf8(words[0].text)[0], want[0]);
}

TEST(TextRecogniser, LanguageListsAndTheirPackages) {
  struct Case {
    std::string text;
    std::vector<std::string> languages;
  };
  // One bad part empties the whole list: "eng+" does not give "eng". An empty result therefore
  // stands for a malformed text as well as an empty one.
  const std::vector<Case> cases = {
      {"eng", {"eng"}},
      {"chi_sim+eng", {"chi_sim", "eng"}},
      {"deu-frak", {"deu-frak"}},
      {"", {}},
      {"+eng", {}},
      {"eng+", {}},
      {"eng eng", {}},
      {"../eng", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLanguages(c.text), c.languages) << c.text;
  EXPECT_EQ(LanguagePackage("chi_sim"), "tesseract-ocr-chi-sim");
  EXPECT_EQ(LanguagePackage("eng"), "tesseract-ocr-eng");
  // Two underscores, to show that each is replaced and not just the first.
  EXPECT_EQ(LanguagePackage("chi_sim_vert"), "tesseract-ocr-chi-sim-vert");
}

TEST(TextLayer, WordBoxesMapOntoThePicturesRectangle) {
  RecognisedText text;
  text.width = 1000;
  text.height = 500;
  struct Case {
    RecognisedWord word;
    double x, y, w, h;  // the picture's rectangle on the page
    LaidWord expected;
  };
  // Boxes are left, top, right, bottom in pixels from the top. In the second case the scale is 500
  // / 1000 = 0.5: x is 36 + 200 * 0.5 = 136, the baseline is the box's bottom edge at 72 + 250 -
  // 150 * 0.5 = 247, the size is the box's height, 50 * 0.5 = 25, and the width 200 * 0.5 = 100.
  // In the third only the width scale is 2, so the size stays 250 while the width doubles to 1000.
  const std::vector<Case> cases = {
      // One unit a pixel, at the origin: y turns upwards.
      {{"a", 0, 0, 100, 50}, 0, 0, 1000, 500, {0, 450, 50, 100}},
      // Moved by margins, shrunk by half.
      {{"b", 200, 100, 400, 150}, 36, 72, 500, 250, {136, 72 + 250 - 75, 25, 100}},
      // Stretched across only (a picture drawn at a pixel shape).
      {{"c", 500, 250, 1000, 500}, 0, 0, 2000, 500, {1000, 0, 250, 1000}},
  };
  for (const Case& c : cases) {
    const LaidWord laid = LayWord(c.word, text, c.x, c.y, c.w, c.h);
    EXPECT_DOUBLE_EQ(laid.x, c.expected.x) << c.word.text;
    EXPECT_DOUBLE_EQ(laid.baseline, c.expected.baseline) << c.word.text;
    EXPECT_DOUBLE_EQ(laid.size, c.expected.size) << c.word.text;
    EXPECT_DOUBLE_EQ(laid.width, c.expected.width) << c.word.text;
  }
}

}  // namespace
}  // namespace tessaly
