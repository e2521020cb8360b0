// Page sizes and placements, compared bit for bit with the expected doubles.
#include "engine/run/page_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "settings/page_size_catalog.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

// Checks how a row text and the settings become a page, and how a picture is placed on it. A row
// text is cut to a name, the name is looked up in the catalogue file, the millimetres become page
// units at the chosen dpi, and margins and scale mode then place the picture. Separate tests cover
// the refusals, which come as SettingsError with the setting at fault, and the larger units in
// which big pages are written.
const std::string kA4Row = "A4  209.903 X 297.039(mm)";

ConversionSettings Margins(double mm) {
  ConversionSettings s;
  s.marginTopMm = s.marginBottomMm = s.marginLeftMm = s.marginRightMm = mm;
  return s;
}

// Doubles round after each step, so the order matters: mm times dpi first, then the
// inches-per-millimetre factor. Taking the factor first can change the last bit, and the exact
// comparisons here and in the tests below would fail.
TEST(MmToPageUnitsTest, MultipliesByDpiFirst) {
  EXPECT_EQ(MmToPageUnits(10, 72), 28.346456692913385);
  EXPECT_EQ(MmToPageUnits(25.4, 72), (25.4 * 72) * 0.03937007874015748);
  EXPECT_EQ(MmToPageUnits(0, 72), 0);
}

// A size whose name holds a blank cannot be reached through its row text: "My size  custom" gives
// "My". Empty text and blanks alone give an empty name, not an error.
TEST(PageSizeNameTest, CutsAtFirstBlankAfterLeadingWhiteSpace) {
  struct Case {
    std::string row;
    std::string name;
  };
  const std::vector<Case> cases = {
      {kA4Row, "A4"},
      {"   letter  215.9 X 279.4(mm)", "letter"},
      {"\t\r\n A3 x", "A3"},
      {"note", "note"},
      {"My size  custom", "My"},
      {"a\tb c", "a\tb"},  // only a blank cuts
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PageSizeNameFromRowText(c.row), c.name) << c.row;
}

class ResolveTest : public ::testing::Test {
 protected:
  std::string Catalog() const { return (dir_ / "PageSize.txt").string(); }
  test::ScratchDir dir_;
};

// No file is written first, so the names are found in the built-in table. Landscape swaps the two
// sides whatever their shape: ledger, 431.8 wide and 279.4 high, comes out 279.4 wide.
TEST_F(ResolveTest, NamedSizesInPageUnits) {
  struct Case {
    std::string row;
    double dpi;
    int landscape;
    double width;
    double height;
  };
  const std::vector<Case> cases = {
      {kA4Row, 72, 0, 595.0006299212598, 842.0003149606298},
      {kA4Row, 300, 0, 2479.1692913385823, 3508.334645669291},
      {kA4Row, 72, 1, 842.0003149606298, 595.0006299212598},
      {"a4", 72, 0, 595.0006299212598, 842.0003149606298},  // any letter case
      {"  LETTER  x", 72, 0, MmToPageUnits(215.9, 72), MmToPageUnits(279.4, 72)},
      {"ledger  431.8 X 279.4(mm)", 72, 1, MmToPageUnits(279.4, 72), MmToPageUnits(431.8, 72)},
  };
  for (const Case& c : cases) {
    ConversionSettings s;
    // The index only has to differ from 0 here. The letter and ledger rows resolve under the same
    // 6, so the row text picks the size and the index does not.
    s.pageSizeIndex = 6;
    s.dpi = c.dpi;
    s.landscape = c.landscape;
    const std::optional<PageSize> page = ResolvePageSize(s, c.row, Catalog());
    ASSERT_TRUE(page.has_value()) << c.row;
    EXPECT_EQ(page->width, c.width) << c.row << " at " << c.dpi;
    EXPECT_EQ(page->height, c.height) << c.row << " at " << c.dpi;
  }
}

TEST_F(ResolveTest, RowZeroHasNoFixedSize) {
  ConversionSettings s;
  EXPECT_FALSE(ResolvePageSize(s, "使用图像大小", Catalog()).has_value());
}

// Both row texts are cut to the name Sq, so only the file's content differs between the lookups. A
// table kept from the first call would give 100 mm again instead of 200.
TEST_F(ResolveTest, ReadsTheFileAfreshForEachLookup) {
  ConversionSettings s;
  s.pageSizeIndex = 1;
  test::WriteFile(Catalog(), "Sq,one,sq,100,100\n");
  EXPECT_EQ(ResolvePageSize(s, "Sq  one", Catalog())->width, MmToPageUnits(100, 72));
  test::WriteFile(Catalog(), "Sq,two,sq,200,100\n");
  EXPECT_EQ(ResolvePageSize(s, "Sq  two", Catalog())->width, MmToPageUnits(200, 72));
}

// The setting in the error shows which check fired, so the dpi cases use the listed A4, whose
// sizes are sound. Short's line ends before its numbers, which leaves both sides at 0.
TEST_F(ResolveTest, RefusesWhatGivesNoPage) {
  test::WriteFile(Catalog(),
                  "A4,a,a4,209.903,297.039\nMy size,b,my,100,100\nFlat,c,flat,100,0\n"
                  "Short,d,short\n");
  struct Case {
    std::string row;
    double dpi;
    std::string setting;
  };
  const std::vector<Case> cases = {
      {"Unknown  x", 72, "pageSizeIndex"},
      {"My size  b", 72, "pageSizeIndex"},  // the cut name "My" is not in the list
      {"Flat  c", 72, "pageSizeIndex"},
      {"Short", 72, "pageSizeIndex"},  // a short line has no numbers
      {"A4  a", 0, "dpi"},
      {"A4  a", -72, "dpi"},
      {"A4  a", std::numeric_limits<double>::quiet_NaN(), "dpi"},
  };
  for (const Case& c : cases) {
    ConversionSettings s;
    s.pageSizeIndex = 1;
    s.dpi = c.dpi;
    try {
      ResolvePageSize(s, c.row, Catalog());
      ADD_FAILURE() << c.row << " at " << c.dpi << " was accepted";
    } catch (const SettingsError& e) {
      EXPECT_EQ(e.setting(), c.setting) << c.row << ": " << e.what();
      EXPECT_NE(std::string(e.what()), "");
    }
  }
}

// The scale is the smaller of 538.3077 / 800 = 0.6729 and 785.3074 / 600 = 1.3088. The picture
// then fills the width and starts at the left margin, while the spare height is halved: 28.3465 +
// (785.3074 - 403.7308) / 2 = 219.1348.
TEST(PlacementTest, FitToNamedPage) {
  // A4 at 72 dpi, 10 mm margins, an 800 x 600 picture: the width limits.
  const ConversionSettings s = Margins(10);
  const double W = 595.0006299212598, H = 842.0003149606298;
  EXPECT_EQ(W - MmToPageUnits(20, 72), 538.3077165354331);
  EXPECT_EQ(H - MmToPageUnits(20, 72), 785.3074015748031);
  const Placement p = PlaceImage(s, true, 800, 600, W, H);
  EXPECT_EQ(p.scale, 0.6728846456692914);
  EXPECT_EQ(p.x, 28.346456692913385);
  EXPECT_EQ(p.y, 219.1347637795275);
  EXPECT_NEAR(800 * p.scale, 538.3077, 1e-4);
  EXPECT_NEAR(600 * p.scale, 403.7308, 1e-4);
}

// The 4000 x 3000 picture is larger than the page, so a scale of 1 shows that mode 1 does not
// shrink it. Without a fixed page the factor is ignored as well. An unknown mode gives the page
// origin at natural size, without margins and without an error.
TEST(PlacementTest, ScaleModesAndRowZero) {
  ConversionSettings s = Margins(10);
  const double m = 28.346456692913385;
  struct Case {
    int scaleMode;
    bool fixed;
    double scaleFactor;
    double x, y, scale;
  };
  const std::vector<Case> cases = {
      {0, false, 1, m, m, 1},  // row 0 ignores the scale mode
      {2, false, 3, m, m, 1},
      {1, true, 1, m, m, 1},  // natural size at the margins, even when too big
      {2, true, 2.5, m, m, 2.5},
      {2, true, 0.00001, m, m, 0.00001},
      {3, true, 2, 0, 0, 1},  // unknown mode
      {-1, true, 2, 0, 0, 1},
  };
  for (const Case& c : cases) {
    s.scaleMode = c.scaleMode;
    s.scaleFactor = c.scaleFactor;
    const Placement p = PlaceImage(s, c.fixed, 4000, 3000, 595.0006299212598, 842.0003149606298);
    EXPECT_EQ(p.x, c.x) << "mode " << c.scaleMode << " fixed " << c.fixed;
    EXPECT_EQ(p.y, c.y) << "mode " << c.scaleMode << " fixed " << c.fixed;
    EXPECT_EQ(p.scale, c.scale) << "mode " << c.scaleMode << " fixed " << c.fixed;
  }
}

// The page is the picture plus both margins, with the picture's 800 x 600 taken as page units: 800
// + 56.6929 = 856.6929 wide.
TEST(PlacementTest, PageFromPicture) {
  const ConversionSettings s = Margins(10);
  const PageSize page = PageSizeFromImage(s, 800, 600);
  EXPECT_EQ(page.width, 856.6929133858267);
  EXPECT_EQ(page.height, 656.6929133858267);
  // Negative margins crop; they are fine while the page stays positive.
  const PageSize cropped = PageSizeFromImage(Margins(-10), 800, 600);
  // Comes to 800 - 56.6929 = 743.3071. PageSizeFromImage itself lets such margins through;
  // ValidateGeometry is what refuses a negative margin.
  EXPECT_EQ(cropped.width, MmToPageUnits(-20, 72) + 800);
}

// Margins are 0 by default, so the whole page is open to the picture. In the last case 100 / 20 =
// 5 is the smaller ratio; the picture becomes 50 wide, and half of the spare 250 puts x at 125.
TEST(PlacementTest, FitRuleBranches) {
  const ConversionSettings s;
  struct Case {
    double imgW, imgH, W, H;
    double x, y, scale;
  };
  const std::vector<Case> cases = {
      {50, 50, 100, 100, 0, 0, 2},    // same aspect ratio: second branch
      {100, 50, 100, 100, 0, 25, 1},  // wider picture: width limits
      {50, 100, 100, 100, 25, 0, 1},  // taller picture: height limits
      {10, 20, 300, 100, 125, 0, 5},  // small pictures are enlarged
  };
  for (const Case& c : cases) {
    const Placement p = FitImageToPage(s, c.imgW, c.imgH, c.W, c.H);
    EXPECT_EQ(p.x, c.x) << c.imgW << "x" << c.imgH;
    EXPECT_EQ(p.y, c.y) << c.imgW << "x" << c.imgH;
    EXPECT_EQ(p.scale, c.scale) << c.imgW << "x" << c.imgH;
  }
  // Equal ratios: both branches give the same result.
  const double W = 300, H = 200, imgW = 30, imgH = 20, r = imgW / imgH;
  const Placement p = FitImageToPage(s, imgW, imgH, W, H);
  EXPECT_EQ(p.scale, H / imgH);
  EXPECT_EQ(p.x, (W - r * H) * 0.5);
}

// Range comes before printable area: an infinite left margin on A4 is OutOfRange, though it leaves
// no area either. With too little room on both axes, the left margin is named. Without a page
// there is no area to check, so 5080 mm on every side passes.
TEST(ValidateGeometryTest, RefusesSettingsThatLeaveNoPage) {
  const std::optional<PageSize> a4 = PageSize{595.0006299212598, 842.0003149606298};
  struct Case {
    double left, right, top, bottom;
    int scaleMode;
    std::optional<PageSize> page;
    std::string setting;  // empty: accepted
    SettingsProblem problem = SettingsProblem::Other;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const SettingsProblem range = SettingsProblem::OutOfRange;
  const SettingsProblem area = SettingsProblem::NoPrintableArea;
  const SettingsProblem large = SettingsProblem::PageTooLarge;
  const std::vector<Case> cases = {
      {10, 10, 10, 10, 0, a4, ""},
      {105, 105, 0, 0, 0, a4, "marginLeftMm", area},  // 210 mm > 209.903 mm
      {104, 105, 0, 0, 0, a4, ""},
      {0, 0, 297.039, 0, 0, a4, "marginTopMm", area},  // exactly the page height
      // Every scale mode needs a printable area.
      {105, 105, 150, 150, 1, a4, "marginLeftMm", area},
      {0, 0, 150, 150, 2, a4, "marginTopMm", area},
      {104, 105, 148, 148, 1, a4, ""},
      // Negative margins would crop the picture; each margin is 0 to 5080 mm.
      {-500, -500, -500, -500, 0, a4, "marginTopMm", range},
      {0, -5, 0, 0, 0, std::nullopt, "marginRightMm", range},
      {0, 0, 0, -0.001, 1, a4, "marginBottomMm", range},
      {5080, 5080, 5080, 5080, 0, std::nullopt, ""},
      {5080.001, 0, 0, 0, 0, std::nullopt, "marginLeftMm", range},
      {1e300, 0, 0, 0, 0, std::nullopt, "marginLeftMm", range},
      {inf, 0, 0, 0, 0, a4, "marginLeftMm", range},
      {0, 0, nan, 0, 1, std::nullopt, "marginTopMm", range},
      {0, 0, 0, 0, 0, PageSize{0, 842}, "pageSizeIndex"},
      // Larger than readers show (14 400 x 75 a side), with or without UserUnit.
      {0, 0, 0, 0, 0, PageSize{1080000, 842}, ""},
      {0, 0, 0, 0, 0, PageSize{842, 1080001}, "pageSizeIndex", large},
  };
  for (const Case& c : cases) {
    ConversionSettings s;
    s.marginLeftMm = c.left;
    s.marginRightMm = c.right;
    s.marginTopMm = c.top;
    s.marginBottomMm = c.bottom;
    s.scaleMode = c.scaleMode;
    const std::string label = std::to_string(c.left) + " " + std::to_string(c.right) + " " +
                              std::to_string(c.top) + " " + std::to_string(c.bottom) + " mode " +
                              std::to_string(c.scaleMode);
    try {
      ValidateGeometry(s, c.page);
      EXPECT_EQ(c.setting, "") << label;
    } catch (const SettingsError& e) {
      EXPECT_EQ(e.setting(), c.setting) << label << ": " << e.what();
      EXPECT_EQ(e.problem(), c.problem) << label << ": " << e.what();
    }
  }
}

// The dpi must be above 0 and at most 10000. In the page-too-large case two margins of 1400 mm are
// 2800 / 25.4 * 10000 = 1102362 units, over 1080000; two of 1300 mm are 1023622 and pass.
TEST(ValidateGeometryTest, ResolutionAndMarginsAtTheirBounds) {
  struct Case {
    double dpi;
    double margins;  // all four
    bool fixedA4;
    std::string setting;  // empty: accepted
    SettingsProblem problem = SettingsProblem::OutOfRange;
  };
  const std::vector<Case> cases = {
      {72, 0, false, ""},
      {0.1, 1e300, false, "marginTopMm"},  // once a 300-digit media box
      {0, 0, false, "dpi"},
      {-72, 0, true, "dpi"},
      {1e-300, 0, false, ""},
      {10000, 0, true, ""},  // A4 at 10 000 dpi: 82 677 units, written with UserUnit
      {10000.5, 0, false, "dpi"},
      {std::numeric_limits<double>::infinity(), 0, false, "dpi"},
      {std::numeric_limits<double>::quiet_NaN(), 0, true, "dpi"},
      // Sized from the picture: the margins alone would pass what readers show.
      // (1 080 000 units at 10 000 dpi: 2743.2 mm.)
      {10000, 1400, false, "marginLeftMm", SettingsProblem::PageTooLarge},
      {10000, 1300, false, ""},
  };
  for (const Case& c : cases) {
    ConversionSettings s = Margins(c.margins);
    s.dpi = c.dpi;
    std::optional<PageSize> page;
    // The page is worked out at the dpi under test, so -72 and NaN give unusable sides too. The
    // error must still name the dpi, which therefore has to be checked before the page.
    if (c.fixedA4) page = PageSize{MmToPageUnits(209.903, c.dpi), MmToPageUnits(297.039, c.dpi)};
    const std::string label = std::to_string(c.dpi) + " dpi, margins " + std::to_string(c.margins);
    try {
      ValidateGeometry(s, page);
      EXPECT_EQ(c.setting, "") << label;
    } catch (const SettingsError& e) {
      EXPECT_EQ(e.setting(), c.setting) << label << ": " << e.what();
      EXPECT_EQ(e.problem(), c.problem) << label << ": " << e.what();
    }
  }
}

// The unit is the longer side divided by 14400, rounded up to thousandths, and at least 1 for a
// page that can be shown: 20000 / 14400 = 1.38889 gives 1.389. Above 75, or with a side that is
// zero, negative or not finite, it is 0.
TEST(UserUnitTest, LargePagesAreWrittenInLargerUnits) {
  struct Case {
    PageSize page;
    double unit;  // 0: no reader can show it
  };
  const std::vector<Case> cases = {
      {{595, 842}, 1},
      {{14400, 14400}, 1},
      {{14400.001, 10}, 1.001},
      {{20000, 300}, 1.389},  // a scrolling screenshot at 72 dpi
      {{300, 20000}, 1.389},
      {{MmToPageUnits(209.903, 2000), MmToPageUnits(297.039, 2000)}, 1.625},  // A4, 2000 dpi
      {{28800, 28800}, 2},
      {{1080000, 5}, 75},
      {{1080000.5, 5}, 0},
      {{0, 5}, 0},
      {{5, -1}, 0},
      {{std::numeric_limits<double>::infinity(), 5}, 0},
      {{std::numeric_limits<double>::quiet_NaN(), 5}, 0},
  };
  for (const Case& c : cases) {
    const double unit = UserUnitFor(c.page);
    EXPECT_EQ(unit, c.unit) << c.page.width << " x " << c.page.height;
    EXPECT_EQ(PageSizeProblem(c.page).empty(), c.unit > 0) << c.page.width;
    // Skipped at 1, the floor: a small page would also fit with a lesser unit, and the second
    // check would fail.
    if (unit > 1) {
      // The media box stays within 14 400 and keeps its printed size.
      EXPECT_LE(std::max(c.page.width, c.page.height) / unit, kMaxPageSide) << c.page.width;
      // One step less must be too small: 20000 / 1.388 = 14409 is over the limit, while 20000 /
      // 1.389 = 14399 is not.
      EXPECT_GT(std::max(c.page.width, c.page.height) / (unit - 0.001), kMaxPageSide)
          << "the smallest unit that fits: " << c.page.width;
    }
  }
  EXPECT_NE(PageSizeProblem({2000000, 300}).find("2000000 x 300"), std::string::npos);
}

// Margins of -100 mm take 566.93 units off each direction. A width of 500 falls below 0 while a
// height of 1000 does not, so the left margin is named. With the side margins at 0, the height of
// 500 fails instead.
TEST(ValidateGeometryTest, PageFromPictureMustStayPositive) {
  ConversionSettings s = Margins(-100);  // 200 mm less than the picture
  try {
    PageSizeFromImage(s, 500, 1000);
    ADD_FAILURE() << "accepted";
  } catch (const SettingsError& e) {
    EXPECT_EQ(e.setting(), "marginLeftMm");
  }
  s.marginLeftMm = s.marginRightMm = 0;
  try {
    PageSizeFromImage(s, 500, 500);
    ADD_FAILURE() << "accepted";
  } catch (const SettingsError& e) {
    EXPECT_EQ(e.setting(), "marginTopMm");
  }
}

// Other tests set only the fields they are about and count on these values: the first
// ValidateGeometry test on 72 dpi, the row-zero test on index 0.
TEST(ConversionSettingsTest, Defaults) {
  const ConversionSettings s;
  for (const std::string* text :
       {&s.title, &s.subject, &s.author, &s.keywords, &s.creator, &s.ownerPassword, &s.userPassword,
        &s.footerText, &s.headerText, &s.watermarkText, &s.outputPath}) {
    EXPECT_EQ(*text, "");
  }
  EXPECT_EQ(s.allowPrint, 0);
  EXPECT_EQ(s.allowCopy, 0);
  EXPECT_EQ(s.allowModify, 0);
  EXPECT_EQ(s.encrypt, 0);
  EXPECT_EQ(s.key128, 1);
  EXPECT_EQ(s.marginTopMm, 0);
  EXPECT_EQ(s.marginBottomMm, 0);
  EXPECT_EQ(s.marginLeftMm, 0);
  EXPECT_EQ(s.marginRightMm, 0);
  EXPECT_EQ(s.dpi, 72);
  EXPECT_EQ(s.headerAlign, 0);
  EXPECT_EQ(s.footerAlign, 0);
  EXPECT_EQ(s.watermarkPosition, 0);
  EXPECT_EQ(s.watermarkSizeMm, 4);
  EXPECT_EQ(s.scaleMode, 0);
  EXPECT_EQ(s.landscape, 0);
  EXPECT_EQ(s.scaleFactor, 1.0);
  EXPECT_EQ(s.outputType, 0);
  EXPECT_EQ(s.pageSizeIndex, 0);
  EXPECT_EQ(kScaleFactorMin, 0.00001);
  EXPECT_EQ(kScaleFactorMax, 9999999);
}

// A page shown turned clockwise: the upright page's corners land on the
// stored page's corners that the viewer's turn brings to them.
TEST(PageTurn, UprightCornersLandWhereTheTurnBringsThemBack) {
  const PageSize upright{30, 20};
  struct Case {
    int degrees;
    PageSize stored;
    // Where the upright page's lower-left and upper-right corners are stored.
    double lowerLeftX, lowerLeftY, upperRightX, upperRightY;
  } cases[] = {
      {0, {30, 20}, 0, 0, 30, 20},
      {90, {20, 30}, 20, 0, 0, 30},  // turned clockwise, the stored top left shows at bottom left
      {180, {30, 20}, 30, 20, 0, 0},
      {270, {20, 30}, 0, 30, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    // The turn maps points of the upright page to the stored one. At 90 degrees (x, y) goes to (20
    // - y, x), so (30, 20) lands on (0, 30); at 270 it goes to (y, 30 - x), so the same point
    // lands on (20, 0).
    const PageTurn t = TurnFromUpright(c.degrees, upright);
    const PageSize stored = StoredPageSize(c.degrees, upright);
    EXPECT_EQ(stored.width, c.stored.width);
    EXPECT_EQ(stored.height, c.stored.height);
    EXPECT_DOUBLE_EQ(t.X(0, 0), c.lowerLeftX);
    EXPECT_DOUBLE_EQ(t.Y(0, 0), c.lowerLeftY);
    EXPECT_DOUBLE_EQ(t.X(30, 20), c.upperRightX);
    EXPECT_DOUBLE_EQ(t.Y(30, 20), c.upperRightY);
  }
  EXPECT_THROW(TurnFromUpright(45, upright), std::invalid_argument);
}

}  // namespace
}  // namespace tessaly
