// Stamps drawn into real PDF pages, read back by poppler and qpdf.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <openssl/provider.h>
#include <podofo/podofo.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pdf/stamp_drawer.h"
#include "tests/stamps/only_fonts.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunCommand;
using test::ScratchDir;

// WritePdf stamps its pages at this instant through a FixedClock, so tokens drawn from the clock
// give the same text on each run. The header "Scan 扫描 ~year~" is expected back as "Scan 扫描 2009"
// because of the year here.
const LocalTime kMorning{2009, 3, 5, 9, 7};

// Input for one page of WritePdf. The default size is A4 in points, where header and footer come
// out at 842 x 0.02 = 16.84. With the texts and the JPEG left unset the page stays blank, which
// the file size comparison uses as its base.
struct PageStamps {
  double W = 595;
  double H = 842;
  ConversionSettings s;
  RunState state;
  std::string jpeg;  // drawn first when set
};

// Draws one page per entry, in order, with a single StampDrawer for the whole document, so that
// pages can share fonts. `encrypt` is a plain pointer that this function does not free; the caller
// holds it for the length of the call.
void WritePdf(const fs::path& path, const std::vector<PageStamps>& pages,
              PoDoFo::PdfEncrypt* encrypt = nullptr) {
  using namespace PoDoFo;
  // 128-bit RC4 encryption came with PDF 1.4, so an encrypted document cannot be declared as 1.3
  // like the others.
  PdfStreamedDocument document(path.c_str(), encrypt ? ePdfVersion_1_5 : ePdfVersion_1_3, encrypt);
  const FixedClock clock(kMorning);
  StampDrawer drawer(document);
  for (const PageStamps& layout : pages) {
    PdfPage* page = document.CreatePage(PdfRect(0, 0, layout.W, layout.H));
    PdfPainter painter;
    painter.SetPage(page);
    // Declared outside the branch so that the image object is still there when the painter
    // finishes the page.
    std::unique_ptr<PdfImage> image;
    if (!layout.jpeg.empty()) {
      image = std::make_unique<PdfImage>(&document);
      image->LoadFromFile(layout.jpeg.c_str());
      painter.DrawImage(0, 0, image.get());
    }
    // Drawn after the image, so the stamps lie on top of it. The page height goes into
    // StampsForPage and the width into Draw, and both must belong to this page, since sizes change
    // from page to page within one document.
    drawer.Draw(painter, layout.W, StampsForPage(layout.H, layout.s, layout.state, clock));
    painter.FinishPage();
  }
  // Comes after the last Draw and before Close: the glyphs a shared subset needs are known only
  // once all pages are drawn, and a closed document can take no more font data.
  drawer.Finish();
  document.Close();
}

// qpdf exits with 0 only if it finds neither errors nor warnings (3 stands for warnings alone), so
// a file that merely needs a warning fails as well. The failure does not end the test, and the
// checks after it still run.
void ExpectQpdfClean(const fs::path& pdf) {
  const auto r = RunCommand({"/usr/bin/qpdf", "--check", pdf.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// One word as pdftotext -bbox reports it: edges in points from the page's top left corner, with y
// growing downwards, and pages counted from 1. ExpectPlaced turns the y values round before
// comparing them with PDF coordinates.
struct Word {
  int page = 0;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::string text;
};

// Reads the -bbox markup line by line. A page element raises the counter before its words arrive,
// so the words of the first page get 1. The text is taken as it stands in the markup, without
// undoing entities such as &amp;.
std::vector<Word> Words(const fs::path& pdf) {
  const auto r = RunCommand({"/usr/bin/pdftotext", "-bbox", pdf.string(), "-"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<Word> words;
  const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">(.*)</word>)re");
  std::istringstream in(r.out);
  std::string line;
  int page = 0;
  while (std::getline(in, line)) {
    if (line.find("<page ") != std::string::npos) ++page;
    std::smatch m;
    if (std::regex_search(line, m, word)) {
      words.push_back(
          Word{page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
    }
  }
  return words;
}

// Gives the first match, or null if the page lacks the word; ExpectPlaced reports the null as a
// failure. The pointer leads into `words`, so it holds only as long as that vector lives
// unchanged.
const Word* Find(const std::vector<Word>& words, int page, const std::string& text) {
  for (const Word& w : words) {
    if (w.page == page && w.text == text) return &w;
  }
  return nullptr;
}

// The text pdftotext reads from the file: its non-empty lines.
std::vector<std::string> TextLines(const fs::path& pdf) {
  // The encoding is named so that the output can be compared byte for byte with the UTF-8 literals
  // of the tests, whatever the reader's default.
  const auto r = RunCommand({"/usr/bin/pdftotext", "-enc", "UTF-8", pdf.string(), "-"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  std::string line;
  // pdftotext ends a page with a form feed, which lands in front of the next page's first line:
  // "\fScan" has to become "Scan" to compare equal. Lines of all pages run on in one list, with no
  // mark between pages.
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\f' || line.back() == ' ')) line.pop_back();
    while (!line.empty() && line.front() == '\f') line.erase(0, 1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The file in qpdf's plain form: uncompressed, one object after the other.
std::string Qdf(const fs::path& pdf, const ScratchDir& dir) {
  // The name comes from the PDF's stem, so a second call for the same file and folder overwrites
  // the first result. The plain form is what lets the tests search for operators such as BT, and
  // for /Font, as ordinary text.
  const fs::path out = dir / (pdf.stem().string() + ".qdf");
  const auto r = RunCommand(
      {"/usr/bin/qpdf", "--qdf", "--object-streams=disable", pdf.string(), out.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return ReadFile(out);
}

// Content stream of every page, in page order.
std::vector<std::string> PageContents(const std::string& qdf) {
  std::vector<std::string> contents;
  std::size_t at = 0;
  // In this form qpdf writes a "%% Contents for page" remark ahead of a page's content stream,
  // which serves as the anchor here. Resuming at the end of the stream just read keeps the search
  // moving forward.
  while ((at = qdf.find("%% Contents for page", at)) != std::string::npos) {
    // The 7 is the length of "stream\n", so the slice begins with the first byte of the content.
    // It runs up to "endstream" and keeps the line break before that word.
    const std::size_t start = qdf.find("stream\n", at) + 7;
    const std::size_t end = qdf.find("endstream", start);
    contents.push_back(qdf.substr(start, end - start));
    at = end;
  }
  return contents;
}

// Matches do not overlap, as the search resumes behind the whole needle. The needle must not be
// empty: the position would then never advance and the loop would not end.
int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

// Where a reader puts a font's box relative to its baseline, in units of
// the font size: the top at baseline + ascent x size, the bottom at
// baseline + descent x size. Readers take these from the font descriptor
// or from the metrics of their substitute for a font they do not embed,
// so they are learnt from the first word checked and must then hold for
// every other word of that font, whatever its size and baseline.
struct BoxMetrics {
  // False until the first word has been checked. Use a fresh BoxMetrics for a test, and pass the
  // same one on for words that share their box metrics.
  bool known = false;
  double ascent = 0;
  double descent = 0;
};

// Checks a word's box against a stamp drawn at `size` with its baseline at
// `y`, aligned `align` in the band from 5 to W - 5 of a page W x H
// (-1: a word within a line, whose place along it is not checked).
void ExpectPlaced(const Word* w, double W, double H, double size, double y, int align,
                  BoxMetrics& metrics, const std::string& what) {
  ASSERT_NE(w, nullptr) << what << ": word not found";
  const double tolerance = 0.02;
  // Page space has y upwards, pdftotext's boxes downwards.
  const double top = H - w->yMin;
  const double bottom = H - w->yMax;
  if (!metrics.known) {
    // With size 16.84 and baseline 5, a top at 20.24 gives an ascent of 15.24 / 16.84 = 0.905. The
    // first word fits its own metrics by construction, so for that word the four range checks
    // below are what catches a wrong size or baseline.
    metrics = BoxMetrics{true, (top - y) / size, (bottom - y) / size};
    EXPECT_GT(metrics.ascent, 0.6) << what;
    EXPECT_LT(metrics.ascent, 1.2) << what;
    EXPECT_LT(metrics.descent, -0.1) << what;
    EXPECT_GT(metrics.descent, -0.4) << what;
  }
  // The difference of the two edges does not depend on the baseline, so this tests the size alone.
  // The next check then takes the size as given and works back from the bottom edge to the
  // baseline.
  EXPECT_NEAR(top - bottom, (metrics.ascent - metrics.descent) * size, tolerance)
      << what << ": font size";
  EXPECT_NEAR(bottom - metrics.descent * size, y, tolerance) << what << ": baseline";
  switch (align) {
    case 0:
      EXPECT_NEAR(w->xMin, 5, tolerance) << what << ": left";
      break;
    case 1:
      // The middle of the band, (5 + W - 5) / 2, is the middle of the page.
      EXPECT_NEAR((w->xMin + w->xMax) / 2, W / 2, tolerance) << what << ": centre";
      break;
    case 2:
      EXPECT_NEAR(w->xMax, W - 5, tolerance) << what << ": right";
      break;
    default:
      break;
  }
}

TEST(StampPlacement, HeaderFooterAndAllNineWatermarkPositionsOnTwoPageSizes) {
  ScratchDir dir;
  const fs::path pdf = dir / "placed.pdf";
  // The first four values go into the page and its settings; the last two are the sizes expected
  // back. Both kinds of size have a lower limit of 10, and the rows cover a header and a watermark
  // on either side of it.
  struct Size {
    double W, H, dpi, mm;
    double headerSize, markSize;
  };
  // 842 x 0.02 = 16.84; 400 x 0.02 = 8 -> 10. 4 mm at 72 dpi = 11.34;
  // 4 mm at 50 dpi = 7.87 -> 10; 10 mm at 72 dpi = 28.35.
  const Size sizes[] = {{595, 842, 72, 4, 16.84, 4 * 72 * 0.03937007874015748},
                        {300, 400, 50, 4, 10, 10},
                        {300, 400, 72, 10, 10, 10 * 72 * 0.03937007874015748}};
  std::vector<PageStamps> pages;
  for (const Size& size : sizes) {
    for (int position = 0; position < 9; ++position) {
      PageStamps p;
      p.W = size.W;
      p.H = size.H;
      p.s.dpi = size.dpi;
      p.s.watermarkSizeMm = size.mm;
      p.s.footerText = "Footer~page NO~";
      p.s.headerText = "Header";
      p.s.watermarkText = "Mark";
      // Footer and watermark share a column while the header sits one further on. For positions 6
      // to 8 the watermark also has the footer's baseline of 5, so the two words are drawn over
      // each other and must still be read as separate words.
      p.s.footerAlign = position % 3;
      p.s.headerAlign = (position + 1) % 3;
      p.s.watermarkPosition = position;
      // Counted from 1 across all sizes, so the footers read Footer1 to Footer27 and each page has
      // a word of its own to look up.
      p.state.pageNumber = static_cast<int>(pages.size()) + 1;
      // Margins play no part.
      p.s.marginLeftMm = 20;
      p.s.marginTopMm = 30;
      pages.push_back(p);
    }
  }
  WritePdf(pdf, pages);
  ExpectQpdfClean(pdf);
  const std::string qdf = Qdf(pdf, dir);
  BoxMetrics metrics;
  const std::vector<Word> words = Words(pdf);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PageStamps& p = pages[i];
    const Size& size = sizes[i / 9];
    const int page = static_cast<int>(i) + 1;
    const std::string at = "page " + std::to_string(page);
    ExpectPlaced(Find(words, page, "Footer" + std::to_string(page)), p.W, p.H, size.headerSize, 5,
                 p.s.footerAlign, metrics, at + " footer");
    ExpectPlaced(Find(words, page, "Header"), p.W, p.H, size.headerSize, p.H - 5 - size.headerSize,
                 p.s.headerAlign, metrics, at + " header");
    // Undoes position = row x 3 + column. For i = 13 the size is sizes[1] and the position 4, so
    // row 1 and column 1: y = 0.5 x 400 - 5 - 10 = 185, centred.
    const int row = p.s.watermarkPosition / 3;
    const double y = row == 0   ? p.H - 5 - size.markSize
                     : row == 1 ? 0.5 * p.H - 5 - size.markSize
                                : 5;
    ExpectPlaced(Find(words, page, "Mark"), p.W, p.H, size.markSize, y, p.s.watermarkPosition % 3,
                 metrics, at + " watermark");
  }
  // One text operation per stamp, in black.
  for (const std::string& content : PageContents(qdf)) {
    // A stamp split into several text objects, or drawn twice, would raise the count above the
    // three stamps of the page.
    EXPECT_EQ(Count(content, "BT"), 3);
    EXPECT_EQ(Count(content, "0.000 0.000 0.000 rg"), 3);
  }
}

TEST(StampPlacement, TextWiderThanTheBandIsDrawnInFull) {
  ScratchDir dir;
  const fs::path pdf = dir / "wide.pdf";
  // 31 W of 943 thousandths at size 10: 292.33, wider than the band of 290
  // yet narrow enough for the page, where pdftotext sees every letter.
  const std::string wide(31, 'W');
  std::vector<PageStamps> pages;
  for (int align = 0; align < 3; ++align) {
    PageStamps p;
    p.W = 300;
    p.H = 400;
    p.s.headerText = wide;
    p.s.headerAlign = align;
    pages.push_back(p);
  }
  WritePdf(pdf, pages);
  ExpectQpdfClean(pdf);
  BoxMetrics metrics;
  const std::vector<Word> words = Words(pdf);
  for (int align = 0; align < 3; ++align) {
    const Word* w = Find(words, align + 1, wide);
    ExpectPlaced(w, 300, 400, 10, 400 - 5 - 10, align, metrics, "wide");
    // The assertion inside ExpectPlaced leaves only that function, so the pointer has to be
    // checked again before it is used here.
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->xMax - w->xMin, 292.33, 0.01);
    if (align == 1) {
      // Centred, the text starts at (300 - 292.33) / 2 = 3.835; right-aligned, at 295 - 292.33 =
      // 2.67. Both lie left of the band's edge at 5, which shows that the text is neither shrunk
      // nor pushed back into the band.
      EXPECT_NEAR(w->xMin, 3.835, 0.01);
    } else if (align == 2) {
      EXPECT_NEAR(w->xMin, 2.67, 0.01);
    }
  }
  for (const std::string& content : PageContents(Qdf(pdf, dir))) {
    EXPECT_EQ(Count(content, "BT"), 1);
    EXPECT_NE(content.find("(" + wide + ") Tj"), std::string::npos) << content;
  }
}

TEST(StampPlacement, NothingIsDrawnWithoutABandOrAFiniteSize) {
  ScratchDir dir;
  const fs::path pdf = dir / "narrow.pdf";
  std::vector<PageStamps> pages;
  // The band runs from 5 to W - 5: at a width of 10 it has no extent, at 4 it would end at -1. The
  // Latin and the Chinese text take the two different font routes, and neither may draw.
  for (double W : {10.0, 4.0}) {
    PageStamps p;
    p.W = W;
    p.H = 400;
    p.s.headerText = "Header";
    p.s.footerText = "页脚";
    p.s.watermarkText = "Mark";
    pages.push_back(p);
  }
  PageStamps huge;
  huge.s.headerText = "Header";
  huge.s.watermarkText = "Mark";
  huge.s.watermarkSizeMm = 1e300;
  pages.push_back(huge);
  // The page before was copied into the vector, so changing `huge` now affects only the page added
  // next.
  huge.s.watermarkSizeMm = std::nan("");
  pages.push_back(huge);
  WritePdf(pdf, pages);
  ExpectQpdfClean(pdf);
  const std::vector<std::string> contents = PageContents(Qdf(pdf, dir));
  // Stops the test here if a page is missing, since the checks below index the list directly.
  ASSERT_EQ(contents.size(), 4u);
  EXPECT_EQ(Count(contents[0], "BT"), 0) << contents[0];
  EXPECT_EQ(Count(contents[1], "BT"), 0) << contents[1];
  // NaN is not below 10, so it is no size either.
  EXPECT_EQ(Count(contents[2], "BT"), 1) << contents[2];
  EXPECT_EQ(Count(contents[3], "BT"), 1) << contents[3];
}

TEST(StampText, LineBreakMarkerStaysInOneTextOperationOnOneBaseline) {
  ScratchDir dir;
  const fs::path pdf = dir / "break.pdf";
  PageStamps p;
  p.s.footerText = "one#$%#two";
  p.s.headerText = "上#$%#下";
  WritePdf(pdf, {p});
  ExpectQpdfClean(pdf);
  const std::vector<std::string> contents = PageContents(Qdf(pdf, dir));
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(Count(contents[0], "BT"), 2);
  EXPECT_EQ(Count(contents[0], "Tj"), 2);
  // The marker ends up as a carriage return and a line feed inside the string, written in the file
  // as the escapes \r and \n. Tj does not move to a new line for them, so both words stay on one
  // baseline.
  EXPECT_NE(contents[0].find("(one\\r\\ntwo) Tj"), std::string::npos) << contents[0];
  const std::vector<Word> words = Words(pdf);
  const Word* one = Find(words, 1, "one");
  const Word* two = Find(words, 1, "two");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_DOUBLE_EQ(one->yMax, two->yMax);
  EXPECT_GT(two->xMin, one->xMax);
}

TEST(StampText, PdfDocEncodingTextUsesArialNotEmbedded) {
  ScratchDir dir;
  const fs::path pdf = dir / "latin.pdf";
  PageStamps p;
  p.s.footerText = "Café–Ünïcødé•€";
  p.s.footerAlign = 2;
  p.s.headerText = "“Zürich” — Œuvre";
  p.s.headerAlign = 1;
  WritePdf(pdf, {p});
  ExpectQpdfClean(pdf);
  const std::vector<std::string> lines = TextLines(pdf);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "“Zürich” — Œuvre");
  EXPECT_EQ(lines[1], "Café–Ünïcødé•€");
  const std::string qdf = Qdf(pdf, dir);
  // Calibrated on a plain word at the same size and baseline.
  BoxMetrics metrics;
  const std::vector<Word> words = Words(pdf);
  ExpectPlaced(Find(words, 1, "Café–Ünïcødé•€"), 595, 842, 16.84, 5, 2, metrics, "footer");
  // This word is the last of a centred line, so its own box says nothing about the alignment; -1
  // leaves that out and checks size and baseline against the metrics learnt from the footer.
  ExpectPlaced(Find(words, 1, "Œuvre"), 595, 842, 16.84, 842 - 5 - 16.84, -1, metrics, "header");
  const auto fonts = RunCommand({"/usr/bin/pdffonts", pdf.string()});
  EXPECT_TRUE(std::regex_search(fonts.out, std::regex(R"(\nArial +TrueType +Custom +no +no +no )")))
      << fonts.out;
  // pdffonts prints two heading lines and then one line per font, so three line breaks mean one
  // font.
  EXPECT_EQ(Count(fonts.out, "\n"), 3) << "one font only:\n" << fonts.out;
  EXPECT_EQ(qdf.find("FontFile"), std::string::npos);
}

// Texts whose first two characters read like a UTF-16 byte-order mark in
// PDFDocEncoding (FE FF, FF FE) are drawn as typed, not lost or reversed.
TEST(StampText, TextOpeningLikeAByteOrderMarkIsDrawnAsTyped) {
  ScratchDir dir;
  const fs::path pdf = dir / "bom.pdf";
  PageStamps p;
  p.s.headerText = "þÿbom";
  p.s.headerAlign = 1;
  p.s.footerText = "ÿþ mark";
  p.s.footerAlign = 0;
  // The same two characters away from the start, where they cannot pass for a byte-order mark.
  p.s.watermarkText = "xþÿ";
  p.s.watermarkPosition = 4;
  WritePdf(pdf, {p});
  ExpectQpdfClean(pdf);
  EXPECT_EQ(TextLines(pdf), (std::vector<std::string>{"þÿbom", "xþÿ", "ÿþ mark"}));
}

TEST(StampText, ChineseHeaderAndFileNameUseAnEmbeddedSubset) {
  ScratchDir dir;
  const fs::path plain = dir / "plain.pdf";
  const fs::path chinese = dir / "chinese.pdf";
  PageStamps p;
  // The same page without stamps, as the base for measuring what the stamps add to the file.
  WritePdf(plain, {p});
  p.s.headerText = "页眉测试";
  p.s.headerAlign = 1;
  p.s.footerText = "~filename~";
  p.s.footerAlign = 2;
  p.state.currentFileName = "扫描.tif";
  WritePdf(chinese, {p});
  ExpectQpdfClean(chinese);

  EXPECT_EQ(TextLines(chinese), (std::vector<std::string>{"页眉测试", "扫描.tif"}));
  // The Chinese in a face that has it, ".tif" in Liberation Sans: both
  // embedded subsets.
  const auto fonts = RunCommand({"/usr/bin/pdffonts", chinese.string()});
  EXPECT_TRUE(std::regex_search(
      fonts.out,
      std::regex(R"(\n[A-Z]{6}\+\S+ +CID (TrueType|Type 0C) +Identity-H +yes +yes +yes )")))
      << fonts.out;
  EXPECT_TRUE(std::regex_search(
      fonts.out,
      std::regex(R"(\n[A-Z]{6}\+LiberationSans +CID TrueType +Identity-H +yes +yes +yes )")))
      << fonts.out;
  EXPECT_EQ(Count(fonts.out, "\n"), 4) << "two fonts:\n" << fonts.out;
  // File sizes are unsigned: if the stamped file were the smaller one, the difference would wrap
  // to a huge number and fail the limit.
  const auto growth = fs::file_size(chinese) - fs::file_size(plain);
  EXPECT_LT(growth, 30u * 1024u) << "the stamps added " << growth << " bytes";

  BoxMetrics metrics;
  const std::vector<Word> words = Words(chinese);
  ExpectPlaced(Find(words, 1, "扫描.tif"), 595, 842, 16.84, 5, 2, metrics, "footer");
  ExpectPlaced(Find(words, 1, "页眉测试"), 595, 842, 16.84, 842 - 5 - 16.84, 1, metrics, "header");
}

TEST(StampText, EveryScriptAndMixedTextOnManyPagesShareTheSubsets) {
  ScratchDir dir;
  const fs::path pdf = dir / "scripts.pdf";
  const std::vector<std::string> names = {"扫描.tif", "照片 2009.png", "Фото.jpg", "plain.jpg"};
  std::vector<PageStamps> pages;
  for (std::size_t i = 0; i < names.size(); ++i) {
    PageStamps p;
    p.W = i % 2 == 0 ? 595 : 300;
    p.H = i % 2 == 0 ? 842 : 400;
    p.s.headerText = "Scan 扫描 ~year~";
    p.s.footerText = "~filename~ ~page NO~";
    p.s.watermarkText = "Водяной знак";
    p.s.watermarkPosition = static_cast<int>(i) * 2 + 1;
    p.state.currentFileName = names[i];
    p.state.pageNumber = static_cast<int>(i) + 1;
    pages.push_back(p);
  }
  WritePdf(pdf, pages);
  ExpectQpdfClean(pdf);
  const std::vector<std::string> contents = PageContents(Qdf(pdf, dir));
  ASSERT_EQ(contents.size(), names.size());
  for (const std::string& content : contents) EXPECT_EQ(Count(content, "BT"), 3);
  const std::vector<std::string> lines = TextLines(pdf);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string footer = names[i] + " " + std::to_string(i + 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), footer), lines.end()) << footer;
  }
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Scan 扫描 2009"), 4);
  const auto fonts = RunCommand({"/usr/bin/pdffonts", pdf.string()});
  EXPECT_GE(Count(fonts.out, "CID TrueType"), 1) << fonts.out;
  // Four pages with three stamps each may list at most two such fonts; a subset made anew for each
  // page would exceed that.
  EXPECT_LE(Count(fonts.out, "CID TrueType"), 2) << fonts.out;
  EXPECT_LT(fs::file_size(pdf), 60u * 1024u);
}

TEST(StampText, EmbeddedSubsetIsWrittenThroughStreamingEncryption) {
  // RC4 lives in OpenSSL's legacy provider; the providers stay loaded for
  // the rest of the process.
  static OSSL_PROVIDER* const legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // Loading a provider by hand stops OpenSSL from loading the default one by itself, so it has to
  // be asked for too, or the algorithms outside the legacy set would be gone.
  static OSSL_PROVIDER* const fallback = OSSL_PROVIDER_load(nullptr, "default");
  ASSERT_NE(legacy, nullptr);
  ASSERT_NE(fallback, nullptr);
  ScratchDir dir;
  const fs::path pdf = dir / "encrypted.pdf";
  std::unique_ptr<PoDoFo::PdfEncrypt> encrypt(PoDoFo::PdfEncrypt::CreatePdfEncrypt(
      "user", "owner", PoDoFo::PdfEncrypt::ePdfPermissions_Print,
      PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_RC4V2, PoDoFo::PdfEncrypt::ePdfKeyLength_128));
  PageStamps p;
  p.s.headerText = "页眉 Header";
  p.s.footerText = "Café ~page NO~";
  WritePdf(pdf, {p}, encrypt.get());
  const auto check = RunCommand({"/usr/bin/qpdf", "--check", "--password=user", pdf.string()});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  const auto text = RunCommand({"/usr/bin/pdftotext", "-upw", "user", pdf.string(), "-"});
  EXPECT_NE(text.out.find("页眉 Header\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Café 1\n"), std::string::npos) << text.out;
  const auto fonts = RunCommand({"/usr/bin/pdffonts", "-upw", "user", pdf.string()});
  EXPECT_NE(fonts.out.find("CID TrueType"), std::string::npos) << fonts.out;
}

// Dark pixels of the page, rendered in grey at 72 dpi.
int DarkPixels(const fs::path& pdf, const ScratchDir& dir) {
  // With -singlefile the output is the stem plus ".pgm", with no page number added, and holds the
  // first page alone.
  const fs::path stem = dir / "render";
  const auto r = RunCommand(
      {"/usr/bin/pdftoppm", "-r", "72", "-gray", "-singlefile", pdf.string(), stem.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string pgm = ReadFile(stem.string() + ".pgm");
  // "P5\nW H\n255\n" then the pixels.
  std::size_t at = 0;
  // Four separators end "P5", the width, the height and "255". The loop still steps past the
  // fourth, so `at` is then the first pixel.
  for (int fields = 0; fields < 4 && at < pgm.size(); ++at) {
    if (pgm[at] == '\n' || pgm[at] == ' ') ++fields;
  }
  int dark = 0;
  // One byte is one pixel. Where char is signed, white (255) would read as -1 and count as dark
  // without the cast.
  for (std::size_t i = at; i < pgm.size(); ++i) dark += static_cast<unsigned char>(pgm[i]) < 128;
  return dark;
}

// Writes a page whose centred header is "北京页眉测试" and checks what a
// reader sees of it: the text extracts as typed, a font matching
// `font` (a line of pdffonts) is an embedded subset, the file stays small,
// and the glyphs are drawn, not empty boxes or nothing: six ideographs at
// 16.84 blacken far more than their outlines would as boxes. Returns the
// pdffonts listing.
std::string ExpectChineseHeader(const fs::path& pdf, const ScratchDir& dir,
                                const std::string& font) {
  PageStamps p;
  p.s.headerText = "北京页眉测试";
  p.s.headerAlign = 1;
  WritePdf(pdf, {p});
  ExpectQpdfClean(pdf);
  EXPECT_EQ(TextLines(pdf), (std::vector<std::string>{"北京页眉测试"}));
  const auto fonts = RunCommand({"/usr/bin/pdffonts", pdf.string()});
  EXPECT_TRUE(std::regex_search(fonts.out, std::regex(font))) << fonts.out;
  // A complete Chinese font takes megabytes, so this limit fails if more than a small subset is
  // embedded.
  EXPECT_LT(fs::file_size(pdf), 20u * 1024u);
  EXPECT_GT(DarkPixels(pdf, dir), 300);
  return fonts.out;
}

TEST(StampFonts, ChineseHeaderEmbedsANotoCjkSubsetThatExtractsAsTyped) {
  // Must be set up before WritePdf looks for fonts; the earlier configuration returns when the
  // test ends.
  test::OnlyFonts only(test::kNotoDejaVuLiberation);
  ScratchDir dir;
  const fs::path pdf = dir / "noto.pdf";
  const std::string fonts = ExpectChineseHeader(
      pdf, dir, R"(\n[A-Z]{6}\+NotoSansCJK\S+ +CID Type 0C +Identity-H +yes +yes +yes )");
  EXPECT_EQ(Count(fonts, "\n"), 3) << "one font only:\n" << fonts;
  BoxMetrics metrics;
  // The vector from Words is a temporary that lives to the end of this statement, so the pointer
  // from Find is good during the call. Kept in a variable for later, it would dangle.
  ExpectPlaced(Find(Words(pdf), 1, "北京页眉测试"), 595, 842, 16.84, 842 - 5 - 16.84, 1, metrics,
               "header");
}

TEST(StampFonts, ChineseHeaderEmbedsAWenQuanYiSubsetWithoutNotoCjk) {
  test::OnlyFonts only({"/usr/share/fonts/truetype/wqy", "/usr/share/fonts/truetype/liberation"});
  ScratchDir dir;
  ExpectChineseHeader(dir / "wqy.pdf", dir,
                      R"(\n[A-Z]{6}\+WenQuanYi\S+ +CID TrueType +Identity-H +yes +yes +yes )");
}

TEST(StampFonts, ChineseArabicAndLatinInOneStampKeepTheirScripts) {
  test::OnlyFonts only(test::kNotoDejaVuLiberation);
  ScratchDir dir;
  const fs::path pdf = dir / "mixed.pdf";
  PageStamps p;
  p.s.headerText = "北京 مرحبا بالعالم Beijing";
  p.s.footerText = "שלום 2009 עולם";
  p.s.footerAlign = 2;
  WritePdf(pdf, {p});
  ExpectQpdfClean(pdf);
  const std::vector<std::string> lines = TextLines(pdf);
  ASSERT_EQ(lines.size(), 2u);
  // Looks for the words one by one instead of comparing whole lines, since readers differ in how
  // they order mixed left-to-right and right-to-left text.
  EXPECT_NE(lines[0].find("北京"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("مرحبا"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("بالعالم"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("Beijing"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("2009"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("שלום"), std::string::npos) << lines[1];
  const auto fonts = RunCommand({"/usr/bin/pdffonts", pdf.string()});
  EXPECT_NE(fonts.out.find("NotoSansCJK"), std::string::npos) << fonts.out;
  EXPECT_NE(fonts.out.find("DejaVuSans"), std::string::npos) << fonts.out;
  EXPECT_NE(fonts.out.find("LiberationSans"), std::string::npos) << fonts.out;
  // One text object per stamp; the footer ends at the band's right end.
  const std::vector<std::string> contents = PageContents(Qdf(pdf, dir));
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(Count(contents[0], "BT"), 2);
  double right = 0;
  for (const Word& w : Words(pdf)) {
    // Measured from the top, the footer's baseline is at 842 - 5 = 837 and its boxes begin near
    // 820, while the header lies within the first 30 points. The largest right edge is then
    // compared with 595 - 5 = 590.
    if (w.yMin < 800) continue;  // the footer only
    right = std::max(right, w.xMax);
  }
  EXPECT_NEAR(right, 590, 0.05);
}

// Runs with a fontconfig configuration that knows no font at all.
class NoFonts {
 public:
  // Takes a reference of its own to the current configuration, which would otherwise be freed when
  // the empty one replaces it.
  NoFonts() : saved_(FcConfigReference(nullptr)) {
    FcConfig* empty = FcConfigCreate();
    FcConfigSetCurrent(empty);
    // Setting the configuration current took a reference for fontconfig, so this gives up only the
    // one from FcConfigCreate.
    FcConfigDestroy(empty);
  }
  ~NoFonts() {
    FcConfigSetCurrent(saved_);
    FcConfigDestroy(saved_);
  }
  // A copy would give back the single saved reference a second time.
  NoFonts(const NoFonts&) = delete;
  NoFonts& operator=(const NoFonts&) = delete;

 private:
  FcConfig* saved_;
};

TEST(StampText, StampsAreSkippedWithoutAFont) {
  ScratchDir dir;
  const fs::path pdf = dir / "nofont.pdf";
  PageStamps p;
  p.s.headerText = "Header";
  p.s.footerText = "页脚";
  p.s.watermarkText = "Mark 水印";
  {
    // Covers the writing only; the usual fonts are back before the file is examined.
    NoFonts none;
    WritePdf(pdf, {p, p});
  }
  ExpectQpdfClean(pdf);
  const std::string qdf = Qdf(pdf, dir);
  for (const std::string& content : PageContents(qdf)) {
    EXPECT_EQ(content.find_first_not_of(" \n"), std::string::npos) << content;
  }
  // Also matches longer names such as /FontDescriptor, so no part of a font may be left behind.
  EXPECT_EQ(qdf.find("/Font"), std::string::npos);
}

TEST(StampText, NoStampsLeaveOnlyTheImage) {
  ScratchDir dir;
  const fs::path ppm = dir / "pixels.ppm";
  std::string pixels = "P6\n8 8\n255\n";
  // 64 pixels of three bytes for the 8 x 8 image; i x 4 reaches 252 at most and so fits a byte.
  for (int i = 0; i < 64; ++i) pixels += std::string{char(i * 4), char(200), char(255 - i)};
  test::WriteFile(ppm, pixels);
  const fs::path jpeg = dir / "pixels.jpg";
  const auto r = RunCommand({"/usr/bin/cjpeg", "-outfile", jpeg.string(), ppm.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const fs::path pdf = dir / "image.pdf";
  PageStamps p;
  p.jpeg = jpeg.string();
  WritePdf(pdf, {p, p});
  ExpectQpdfClean(pdf);
  const std::string qdf = Qdf(pdf, dir);
  for (const std::string& content : PageContents(qdf)) {
    // The whole stream has to match: save, place, draw the image, restore. Even an empty text
    // object after the image would fail.
    EXPECT_TRUE(std::regex_match(content, std::regex(R"(q\n[-0-9. ]+ cm\n/XOb\d+ Do\nQ\n)")))
        << content;
  }
  EXPECT_EQ(qdf.find("/Font"), std::string::npos);
}

}  // namespace
}  // namespace tessaly
