// Tesseract is mapped into a process only once a recogniser is made: the
// checks before a run, and a run without recognition, leave it out (the
// programs start faster without its libraries), and the engine module is
// found beside the program.
#include <gtest/gtest.h>

#include <string>

#include "engine/ocr/text_recogniser.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

using test::Mapped;

TEST(OcrModule, TesseractIsLoadedOnlyWithARecogniser) {
  EXPECT_FALSE(Mapped("libtesseract"));
  EXPECT_TRUE(LanguageProblem("eng").empty()) << LanguageProblem("eng");
  EXPECT_FALSE(LanguageProblem("no_such_language").empty());
  EXPECT_FALSE(Mapped("libtesseract"));
  TextRecogniser recogniser("eng");
  EXPECT_TRUE(Mapped("libtessaly_tesseract.so"));
  EXPECT_TRUE(Mapped("libtesseract"));
  // A page with nothing on it: no words.
  imaging::Frame blank;
  blank.width = 64;
  blank.height = 48;
  blank.kind = imaging::PixelKind::Gray8;
  blank.pixels.assign(size_t{64} * 48, 255);
  EXPECT_TRUE(recogniser.Recognise(blank, 300).words.empty());
}

}  // namespace
}  // namespace tessaly
