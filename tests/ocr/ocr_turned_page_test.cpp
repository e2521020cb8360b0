// Searchable pages from turned photos: a JPEG stored on its side with an
// EXIF orientation is shown upright (decoded and turned, or with --lossless
// kept as it is on a page with /Rotate), and its words are read back by
// pdftotext where they stand on the upright page.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ocr/ocr_pages.h"
#include "tests/support/jpeg_bytes.h"

namespace tessaly {
namespace {

using namespace ocr_test;

class OcrTurnedPage : public OcrRun {
 protected:
  // `text` drawn upright (`name`.pgm), stored turned by pamflip `flip` as
  // a JPEG (cjpeg) whose EXIF orientation turns it upright again.
  fs::path TurnedJpeg(const std::string& name, const std::string& text, const std::string& flip,
                      int orientation) {
    Page(name, text);
    const fs::path pgm = dir_ / (name + ".pgm");
    const fs::path plain = dir_ / (name + "-stored.jpg");
    CommandResult r = RunCommand({"/bin/sh", "-c",
                                  "pamflip " + flip + " '" + pgm.string() +
                                      "' | cjpeg -quality 90 > '" + plain.string() + "'"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The EXIF segment goes after cjpeg's JFIF segment (SOI, APP0).
    const std::string jpeg = ReadFile(plain);
    if (jpeg.size() < 6 || jpeg.compare(0, 4, std::string("\xFF\xD8\xFF\xE0", 4)) != 0) {
      ADD_FAILURE() << "cjpeg wrote no JFIF file: " << plain;
      return plain;
    }
    const size_t app0End = 4 + (static_cast<size_t>(static_cast<unsigned char>(jpeg[4])) << 8 |
                                static_cast<unsigned char>(jpeg[5]));
    const fs::path turned = dir_ / (name + ".jpg");
    test::WriteFile(turned, jpeg.substr(0, app0End) + test::ExifOrientationSegment(orientation) +
                                jpeg.substr(app0End));
    return turned;
  }
};

TEST_F(OcrTurnedPage, WordsStandWhereTheyAreOnTheUprightPage) {
  struct Case {
    int orientation;
    std::string flip;  // pamflip's turn from upright to stored
    bool lossless;
    int rotate;  // the page's /Rotate
  };
  const std::vector<Case> cases = {
      {6, "-ccw", false, 0},
      {6, "-ccw", true, 90},
      {8, "-cw", false, 0},
      {8, "-cw", true, 270},
      {3, "-r180", false, 0},
      {3, "-r180", true, 180},
      // Mirrored: no page turn shows it, so the picture is decoded even
      // when kept pictures are asked for.
      {5, "-transpose", true, 0},
  };
  for (const Case& c : cases) {
    const std::string tag =
        "orientation " + std::to_string(c.orientation) + (c.lossless ? " lossless" : " default");
    SCOPED_TRACE(tag);
    const std::string name =
        std::string("o").append(std::to_string(c.orientation)).append(c.lossless ? "l" : "d");
    const fs::path jpeg = TurnedJpeg(name, kText, c.flip, c.orientation);
    const fs::path pdf = dir_ / (name + ".pdf");
    std::vector<std::string> args = {"-q", "--ocr", "eng", "-o", pdf.string(), jpeg.string()};
    if (c.lossless) args.insert(args.begin(), "--lossless");
    CommandResult r = Cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(test::PdfChecks(pdf));
    EXPECT_EQ(test::PdfInfoField(pdf, "Page rot"), std::to_string(c.rotate));

    // At least 90 % of the words drawn are read back, in the order drawn.
    const std::vector<std::string> drawn = Words(kText);
    const std::vector<std::string> read = Words(test::PdfPageText(pdf, 1));
    EXPECT_GE(FoundInOrder(drawn, read) * 10, drawn.size() * 9) << test::PdfPageText(pdf, 1);

    // The first word's box, in the page as shown, lies over its ink on the
    // upright picture, which fills the page.
    const Grey grey = ReadPgm(dir_ / (name + ".pgm"));
    const Box ink = FirstWordInk(grey, 10);
    const std::string size = test::PdfInfoField(pdf, "Page size");
    double shownWidth = std::stod(size);
    double shownHeight = std::stod(size.substr(size.find('x') + 1));
    if (c.rotate % 180 != 0) std::swap(shownWidth, shownHeight);
    const double sx = shownWidth / grey.width, sy = shownHeight / grey.height;
    const std::vector<Word> words = BoxedWords(pdf);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0].text, "The");
    EXPECT_NEAR(words[0].box.left, ink.left * sx, 0.03 * shownWidth);
    EXPECT_NEAR(words[0].box.right, ink.right * sx, 0.03 * shownWidth);
    EXPECT_NEAR(words[0].box.top, ink.top * sy, 0.03 * shownHeight);
    EXPECT_NEAR(words[0].box.bottom, ink.bottom * sy, 0.03 * shownHeight);
  }
}

}  // namespace
}  // namespace tessaly
