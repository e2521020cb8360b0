// Token expansion of the stamp texts.
#include <gtest/gtest.h>

#include <string>

#include "engine/stamps/stamps.h"

namespace tessaly {
namespace {

// Checks the text and the position of stamps. ExpandStampText rewrites a string in place, taking
// the file name and page from a RunState and the time from a Clock, which the tests replace with
// fixed or counting ones. PlaceStamps turns a page height and the conversion settings into a list
// of placements. The two are tested apart: placement uses plain texts without tokens.
struct ExpandCase {
  const char* text;
  const char* fileName;
  int page;
  const char* expected;
};

// 5 March 2009, 09:07.
const LocalTime kMorning{2009, 3, 5, 9, 7};

class ExpandStampTextTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandStampTextTest, Expands) {
  const ExpandCase& c = GetParam();
  // A copy of its own, because the expansion changes the string it is given.
  std::string text = c.text;
  ExpandStampText(text, RunState{c.fileName, c.page}, FixedClock(kMorning));
  EXPECT_EQ(text, c.expected) << "text: " << c.text;
}

// Keywords are matched by exact case and without word boundaries: "page no" stays, while "hourh"
// becomes "9h". Replaced text is not searched again, so the "hour" in "hourly.png" survives. In
// "~~~" the first two tildes form an empty token and vanish, and the third has no partner and
// stays.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ExpandStampTextTest,
    ::testing::Values(
        // The tokens the settings dialog's insert lists append.
        ExpandCase{"~hour : mintute~", "", 1, "9 : 07"},
        ExpandCase{"~month, date, year~", "", 1, "03, 05, 2009"},
        ExpandCase{"~year-month-date~", "", 1, "2009-03-05"},
        ExpandCase{"~month / date / year~", "", 1, "03 / 05 / 2009"},
        ExpandCase{"~filename~", "scan.tif", 1, "scan.tif"}, ExpandCase{"~page NO~", "", 12, "12"},
        ExpandCase{"Page ~page NO~", "", 3, "Page 3"},
        ExpandCase{"Page ~page NO~", "", 1, "Page 1"},
        // Appending the same token twice.
        ExpandCase{"~hour : mintute~~hour : mintute~", "", 1, "9 : 079 : 07"},
        // Keywords outside tokens stay; words that are no keyword stay.
        ExpandCase{"hour ~hour~ year", "", 1, "hour 9 year"}, ExpandCase{"~Hour~", "", 1, "Hour"},
        // "minute" is read as well as the historical "mintute".
        ExpandCase{"~minute~", "", 1, "07"},
        ExpandCase{"~hour:minute~ ~mintute~", "", 1, "9:07 07"},
        ExpandCase{"~page no~", "", 4, "page no"}, ExpandCase{"~at hourh~", "", 1, "at 9h"},
        // Every occurrence inside a token.
        ExpandCase{"~year year~", "", 1, "2009 2009"},
        // Tildes pair from the left.
        ExpandCase{"a~b", "", 1, "a~b"}, ExpandCase{"a~~b", "", 1, "ab"},
        ExpandCase{"x~page NO~y~z", "", 1, "x1y~z"}, ExpandCase{"~", "", 1, "~"},
        ExpandCase{"~~~", "", 1, "~"}, ExpandCase{"~hour~~year~~month", "", 1, "92009~month"},
        ExpandCase{"", "", 1, ""},
        // The file name: inserted as is, never expanded further; the
        // keyword stays when there is no name.
        ExpandCase{"~filename~", "", 1, "filename"},
        ExpandCase{"~filename~", "year page NO.tif", 2, "year page NO.tif"},
        ExpandCase{"~filename~", "a~b.png", 1, "a~b.png"},
        ExpandCase{"~filename (page NO)~", "hourly.png", 7, "hourly.png (7)"},
        ExpandCase{"~filename~", "扫描.tif", 1, "扫描.tif"},
        ExpandCase{"页~filename~", "图.png", 1, "页图.png"},
        // The line-break marker, before tokens are looked at.
        ExpandCase{"one#$%#two", "", 1, "one\r\ntwo"},
        ExpandCase{"~year#$%#month~", "", 1, "2009\r\n03"},
        ExpandCase{"#$%##$%#", "", 1, "\r\n\r\n"}, ExpandCase{"#$%", "", 1, "#$%"}));

TEST(ExpandStampText, FormatsEveryFieldOfTheClock) {
  struct Case {
    LocalTime t;
    const char* expected;
  };
  // Month, day and minute are padded to two digits, the hour is not, and a year of five digits is
  // kept whole.
  const Case cases[] = {
      {{2009, 12, 31, 23, 59}, "2009-12-31 23:59"},
      {{1999, 1, 1, 0, 0}, "1999-01-01 0:00"},
      {{10000, 10, 9, 10, 5}, "10000-10-09 10:05"},
  };
  for (const Case& c : cases) {
    std::string text = "~year-month-date hour:mintute~";
    ExpandStampText(text, RunState{}, FixedClock(c.t));
    EXPECT_EQ(text, c.expected);
  }
}

// A clock that tells how often it was read.
class CountingClock final : public Clock {
 public:
  LocalTime Now() const override {
    ++reads;
    return LocalTime{2009, 3, 5, 9, reads};
  }
  // Mutable because Now is const but has to count.
  mutable int reads = 0;
};

TEST(ExpandStampText, ReadsTheClockOncePerText) {
  CountingClock clock;
  std::string text = "~mintute~ ~mintute~ ~hour mintute~";
  ExpandStampText(text, RunState{}, clock);
  // One read per text keeps its fields consistent: with two reads around 9:59 the hour could come
  // from before the change and the minute from after it.
  EXPECT_EQ(clock.reads, 1);
  EXPECT_EQ(text, "01 01 9 01");
}

TEST(SystemClock, ReadsTheLocalTime) {
  const LocalTime t = SystemClock().Now();
  // The real time varies, so ranges are checked. They do catch a year counted from 1900 or a month
  // counted from 0.
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, 31);
  EXPECT_GE(t.hour, 0);
  EXPECT_LE(t.hour, 23);
  EXPECT_GE(t.minute, 0);
  EXPECT_LE(t.minute, 59);
}

TEST(PlaceStamps, SizesBaselinesAndAlignmentsOfTheThreeStamps) {
  struct Case {
    double H, dpi, mm;
    int position;
    double size, markSize, markY;
    int markAlign;
  };
  // Millimetres to points of the given dpi: 4 mm x 72 x inches per millimetre, about 11.34. The
  // factor has its full digits because EXPECT_DOUBLE_EQ would reject a rounded value.
  const double mm4at72 = 4 * 72 * 0.03937007874015748;
  // Positions 0 to 8 form a grid read row by row: position / 3 is the row, with 0 nearest the
  // header, and position % 3 the alignment. Position 4 on a page of 842 is the middle row, y = 421
  // - 5 - 11.34 = 404.66, alignment 1.
  const Case cases[] = {
      // 842 x 0.02 = 16.84; 4 mm at 72 dpi = 11.34.
      {842, 72, 4, 0, 16.84, mm4at72, 842 - 5 - mm4at72, 0},
      {842, 72, 4, 4, 16.84, mm4at72, 0.5 * 842 - 5 - mm4at72, 1},
      {842, 72, 4, 8, 16.84, mm4at72, 5, 2},
      // 400 x 0.02 = 8 and 4 mm at 50 dpi = 7.87: both raised to 10.
      {400, 50, 4, 2, 10, 10, 400 - 5 - 10, 2},
      {400, 50, 4, 3, 10, 10, 0.5 * 400 - 5 - 10, 0},
      {400, 50, 4, 7, 10, 10, 5, 1},
  };
  for (const Case& c : cases) {
    ConversionSettings s;
    s.footerText = std::string("F");
    s.headerText = std::string("H");
    s.watermarkText = std::string("W");
    // Footer and header get different alignments, so mixing them up would be noticed.
    s.footerAlign = 2;
    s.headerAlign = 1;
    s.dpi = c.dpi;
    s.watermarkSizeMm = c.mm;
    s.watermarkPosition = c.position;
    const std::vector<StampPlacement> p = PlaceStamps(c.H, s);
    // The order is fixed as footer, header, watermark, and the indices below depend on it.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].kind, StampKind::Footer);
    EXPECT_DOUBLE_EQ(p[0].size, c.size);
    EXPECT_DOUBLE_EQ(p[0].y, 5);
    EXPECT_EQ(p[0].align, 2);
    EXPECT_EQ(p[1].kind, StampKind::Header);
    // The header's size is subtracted from the top: 842 - 5 - 16.84 = 820.16.
    EXPECT_DOUBLE_EQ(p[1].y, c.H - 5 - c.size);
    EXPECT_EQ(p[1].align, 1);
    EXPECT_EQ(p[2].kind, StampKind::Watermark);
    EXPECT_EQ(p[2].text, "W");
    EXPECT_DOUBLE_EQ(p[2].size, c.markSize) << c.position;
    EXPECT_DOUBLE_EQ(p[2].y, c.markY) << c.position;
    EXPECT_EQ(p[2].align, c.markAlign) << c.position;
  }
  // Empty texts give no stamp.
  ConversionSettings only;
  only.watermarkText = "W";
  const std::vector<StampPlacement> p = PlaceStamps(842, only);
  // A lone watermark moves up to index 0; the unset texts leave no gaps in the list.
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].kind, StampKind::Watermark);
  EXPECT_TRUE(PlaceStamps(842, ConversionSettings{}).empty());
}

}  // namespace
}  // namespace tessaly
