// HarfBuzz, FriBidi and the shaping are mapped into a process only once a
// document draws stamps: a program that writes pages without them leaves
// the stamp module out (it starts faster without its libraries), and the
// module is found beside the program and draws what it is asked.
#include <gtest/gtest.h>
#include <podofo/podofo.h>

#include <string>

#include "engine/pdf/stamp_drawer.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

using test::Mapped;

TEST(StampModule, ShapingIsLoadedOnlyForADocumentWithStamps) {
  const test::ScratchDir dir;
  const std::string pdf = (dir.path() / "stamped.pdf").string();
  EXPECT_FALSE(Mapped("libtessaly_stamps.so"));
  EXPECT_FALSE(Mapped("libharfbuzz"));
  EXPECT_FALSE(Mapped("libfribidi"));
  {
    using namespace PoDoFo;
    PdfStreamedDocument document(pdf.c_str(), ePdfVersion_1_3);
    StampDrawer drawer(document);
    EXPECT_TRUE(Mapped("libtessaly_stamps.so"));
    PdfPage* page = document.CreatePage(PdfRect(0, 0, 595, 842));
    PdfPainter painter;
    painter.SetPage(page);
    // Latin text (the document's Arial) and Chinese (a shaped run in an
    // embedded subset).
    ConversionSettings s;
    s.headerText = "Module 上下";
    drawer.Draw(painter, 595, StampsForPage(842, s, RunState{}, FixedClock({2009, 3, 5, 9, 7})));
    painter.FinishPage();
    drawer.Finish();
    EXPECT_TRUE(drawer.TakeMissing().empty());
    document.Close();
  }
  EXPECT_TRUE(Mapped("libharfbuzz"));
  const auto text = test::RunCommand({"/usr/bin/pdftotext", pdf, "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Module"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("上下"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace tessaly
