// PCX decoder on fixtures built here: every plane layout, the palettes,
// run-length coding, damaged files and errors.
#include <gtest/gtest.h>

#include <optional>

#include "tests/imaging_own/own_test_util.h"

namespace tessaly::imaging::test {
namespace {

// Run-length codes a byte stream the way PCX writers do.
Bytes Rle(const Bytes& raw) {
  Bytes out;
  for (size_t i = 0; i < raw.size();) {
    // Caps a run at 63 because the count has to fit in the low six bits of the run byte; a longer
    // run comes out as several.
    size_t n = 1;
    while (i + n < raw.size() && raw[i + n] == raw[i] && n < 63) ++n;
    // A value of 0xC0 or more would itself read as a run byte, so even a single one gets a count
    // in front: 0xC0, 0x40 becomes 0xC1, 0xC0, 0x40.
    if (n > 1 || raw[i] >= 0xC0) {
      out.push_back(static_cast<uint8_t>(0xC0 | n));
    }
    out.push_back(raw[i]);
    i += n;
  }
  return out;
}

// The fields are not checked against each other, so a test can state contradictory values and
// Build writes them as given.
struct PcxFile {
  uint8_t version = 5;
  uint8_t encoding = 1;
  uint8_t bpp = 8;
  uint8_t planes = 1;
  uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  // Counts one plane's bytes in one scan line, padding included; a complete scanLines holds
  // bytesPerLine * planes * height bytes.
  uint16_t bytesPerLine = 0;
  std::vector<Rgb> headerPalette;       // up to 16 colours
  std::optional<std::vector<Rgb>> vga;  // 256-colour palette at the end
  Bytes scanLines;                      // raw scan lines (coded here when encoding is 1)
  std::optional<Bytes> coded;           // a hand-made stream instead

  Bytes Build() const {
    Bytes f = {0x0A, version, encoding, bpp};
    Put16(f, xMin);
    Put16(f, yMin);
    Put16(f, xMax);
    Put16(f, yMax);
    Put16(f, 72);
    Put16(f, 72);
    // Writes all 16 entries, black where headerPalette has none, because the fields behind must
    // keep their offsets: the palette fills bytes 16 to 63 and planes lands at byte 65.
    for (size_t i = 0; i < 16; ++i) {
      const Rgb c = i < headerPalette.size() ? headerPalette[i] : Rgb{0, 0, 0};
      f.insert(f.end(), c.begin(), c.end());
    }
    f.push_back(0);
    f.push_back(planes);
    Put16(f, bytesPerLine);
    Put16(f, 1);
    f.resize(128, 0);
    // A hand-made stream wins whatever the encoding says; otherwise only encoding 1 is compressed,
    // and other values store the lines as they are.
    Append(f, coded ? *coded : encoding == 1 ? Rle(scanLines) : scanLines);
    // The palette adds 769 bytes, the marker and 256 colours, directly behind the pixel data, even
    // when the scan lines are cut short.
    if (vga) {
      f.push_back(0x0C);
      for (size_t i = 0; i < 256; ++i) {
        const Rgb c = i < vga->size() ? (*vga)[i] : Rgb{0, 0, 0};
        f.insert(f.end(), c.begin(), c.end());
      }
    }
    return f;
  }
};

PcxFile Pcx(uint8_t bpp, uint8_t planes, uint16_t w, uint16_t h, uint16_t bpl, Bytes lines) {
  PcxFile f;
  f.bpp = bpp;
  f.planes = planes;
  // The window's corners are inclusive: width 3 gives xMax 2. A width or height of 0 would wrap to
  // 65535, so both must be at least 1.
  f.xMax = static_cast<uint16_t>(w - 1);
  f.yMax = static_cast<uint16_t>(h - 1);
  f.bytesPerLine = bpl;
  f.scanLines = std::move(lines);
  return f;
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kOdd{10, 20, 30};
const std::vector<Rgb> kFour = {kRed, kGreen, kBlue, kOdd};

// Gives 16 different colours, so a wrong index shows as a wrong pixel; entry 5 is {80, 5, 250}.
std::vector<Rgb> Sixteen() {
  std::vector<Rgb> p;
  for (uint8_t i = 0; i < 16; ++i)
    p.push_back({static_cast<uint8_t>(i * 16), i, static_cast<uint8_t>(255 - i)});
  return p;
}

struct Case {
  const char* name;
  PcxFile file;
  uint32_t width, height;
  PixelKind kind;
  std::vector<Rgb> expected;
};

// A name containing "truncated" changes how CaseLimits treats the case, so keep that word for
// files cut short.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  const Rgb B = kBlack, W = kWhite;
  const auto p16 = Sixteen();

  {
    // One bit, one plane: black and white whatever the header palette says.
    PcxFile f = Pcx(1, 1, 10, 1, 2, {0xC0, 0x40});
    f.headerPalette = {kRed, kGreen};
    cases.push_back(
        {"1-bit monochrome", f, 10, 1, PixelKind::Rgb24, {W, W, B, B, B, B, B, B, B, W}});
  }
  {
    // 0x1C is 00 01 11 00 in bits, leftmost pixel first: indices 0, 1, 3 and one unused pair.
    PcxFile f = Pcx(2, 1, 3, 1, 2, {0x1C, 0});
    f.headerPalette = kFour;
    cases.push_back({"2 bits, header palette", f, 3, 1, PixelKind::Rgb24, {kRed, kGreen, kOdd}});
  }
  {
    // The high four bits come first, so 0xF1, 0x20 gives indices 15, 1, 2 and a padding nibble.
    PcxFile f = Pcx(4, 1, 3, 1, 2, {0xF1, 0x20});
    f.headerPalette = p16;
    cases.push_back(
        {"4 bits, header palette", f, 3, 1, PixelKind::Rgb24, {p16[15], p16[1], p16[2]}});
  }
  {
    // Four planes of one bit: plane p gives bit p. Pixels 5, 10, 15.
    PcxFile f = Pcx(1, 4, 3, 1, 2, {0xA0, 0, 0x60, 0, 0xA0, 0, 0x60, 0});
    f.headerPalette = p16;
    cases.push_back({"1 bit in 4 planes", f, 3, 1, PixelKind::Rgb24, {p16[5], p16[10], p16[15]}});
  }
  {
    PcxFile f = Pcx(4, 1, 2, 1, 2, {0x1C, 0});
    f.version = 3;  // no palette information: the EGA colours
    // Set so that wrongly using it would show: 0x1C holds indices 1 and 12, and the expected
    // colours differ from p16[1] and p16[12].
    f.headerPalette = p16;
    cases.push_back({"version 3 uses the EGA colours",
                     f,
                     2,
                     1,
                     PixelKind::Rgb24,
                     {{0, 0, 0xAA}, {0xFF, 0x55, 0x55}}});
  }
  {
    // Each line has four bytes for three pixels; the fourth is padding and must not become a
    // pixel.
    PcxFile f = Pcx(8, 1, 3, 2, 4, {0, 1, 2, 0, 3, 3, 1, 0});
    f.vga = kFour;
    cases.push_back({"8 bits, palette at the end, even line padding",
                     f,
                     3,
                     2,
                     PixelKind::Rgb24,
                     {kRed, kGreen, kBlue, kOdd, kOdd, kGreen}});
  }
  {
    std::vector<Rgb> ramp;
    for (int i = 0; i < 256; ++i)
      ramp.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    PcxFile f = Pcx(8, 1, 2, 1, 2, {0xC5, 77});
    // Each entry i is (i, i, i), so the indices already are the grey levels and the frame is
    // expected as Gray8 rather than Rgb24.
    f.vga = ramp;
    cases.push_back({"8 bits, grey-ramp palette is grey",
                     f,
                     2,
                     1,
                     PixelKind::Gray8,
                     {{0xC5, 0xC5, 0xC5}, {77, 77, 77}}});
  }
  cases.push_back({"8 bits without a palette are grey",
                   Pcx(8, 1, 2, 1, 2, {9, 250}),
                   2,
                   1,
                   PixelKind::Gray8,
                   {{9, 9, 9}, {250, 250, 250}}});
  // A scan line holds its red, green and blue parts one after the other, three bytes each with the
  // last as padding: 1 4, 2 5, 3 6 gives {1, 2, 3} and {4, 5, 6}.
  cases.push_back(
      {"24 bits in three planes, odd bytes per line",
       Pcx(8, 3, 2, 2, 3, {1, 4, 0, 2, 5, 0, 3, 6, 0, /**/ 255, 0, 0, 0, 255, 0, 0, 0, 0}),
       2,
       2,
       PixelKind::Rgb24,
       {{1, 2, 3}, {4, 5, 6}, kRed, kGreen}});
  {
    PcxFile f = Pcx(8, 1, 3, 1, 3, {2, 0, 1});
    f.encoding = 0;
    f.vga = kFour;
    cases.push_back({"stored without coding", f, 3, 1, PixelKind::Rgb24, {kBlue, kRed, kGreen}});
  }
  {
    // A run that crosses from one scan line into the next.
    PcxFile f = Pcx(8, 1, 2, 2, 2, {});
    // 0xC3, 1 expands to three ones, so the lines are 1 1 and 1 2; a decoder that drops a run's
    // remainder at a line's end would fail.
    f.coded = Bytes{0xC3, 1, 2};
    f.vga = kFour;
    cases.push_back(
        {"run across scan lines", f, 2, 2, PixelKind::Rgb24, {kGreen, kGreen, kGreen, kBlue}});
  }
  {
    PcxFile f = Pcx(8, 1, 2, 1, 2, {3, 1});
    f.xMin = 10;
    f.xMax = 11;
    f.yMin = f.yMax = 5;
    f.vga = kFour;
    cases.push_back({"window not at the origin", f, 2, 1, PixelKind::Rgb24, {kOdd, kGreen}});
  }
  {
    // Three rows declared, one and a half present: the rest is black.
    PcxFile f = Pcx(8, 1, 2, 3, 2, {1, 2, 3});
    // Index 0 is red here, so black shows that missing pixels are not looked up as index 0. The
    // lone 3 of the second row is dropped with its row.
    f.vga = kFour;
    cases.push_back(
        {"truncated rows are black", f, 2, 3, PixelKind::Rgb24, {kGreen, kBlue, B, B, B, B}});
  }
  {
    PcxFile f = Pcx(8, 1, 2, 2, 2, {});
    f.coded = Bytes{1, 2, 0xC5};  // a run byte without its value
    cases.push_back(
        {"truncated inside a run", f, 2, 2, PixelKind::Gray8, {{1, 1, 1}, {2, 2, 2}, B, B}});
  }
  return cases;
}

TEST(Pcx, DecodesEveryVariant) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Kept in a local because Span only points into the vector, which must outlive the decoding.
    const Bytes file = c.file.Build();
    const DecodeResult r = DecodePcx(
        Span(file), 0, CaseLimits(c.name, [&](const Limits& l) { DecodePcx(Span(file), 0, l); }));
    EXPECT_EQ(r.frameCount, 0);
    EXPECT_EQ(r.frame.width, c.width);
    EXPECT_EQ(r.frame.height, c.height);
    // Checked apart from the pixels, since AllPixels expands grey to three equal samples and would
    // hide a wrong kind.
    EXPECT_EQ(r.frame.kind, c.kind);
    EXPECT_EQ(AllPixels(r.frame), c.expected);
  }
}

TEST(Pcx, RefusesBadFilesWithTheirReason) {
  // Starts from a sound 2 x 2 file and applies one change, so that change alone accounts for the
  // refusal.
  auto with = [](auto change) {
    PcxFile f = Pcx(8, 1, 2, 2, 2, {0, 1, 2, 3});
    change(f);
    return f.Build();
  };
  Bytes notPcx = with([](PcxFile&) {});
  // Build writes the first byte itself rather than from a field, so it can only be changed
  // afterwards.
  notPcx[0] = 0x0B;
  Bytes shortFile = with([](PcxFile&) {});
  shortFile.resize(100);
  Limits tiny;
  // One less than the four pixels of the 2 x 2 file.
  tiny.maxPixelsPerFrame = 3;
  struct Bad {
    const char* name;
    Bytes file;
    ErrorKind kind;
    Limits limits = {};
    int frame = 0;
  };
  const std::vector<Bad> cases = {
      {"shorter than the header", shortFile, ErrorKind::Corrupt},
      {"not PCX", notPcx, ErrorKind::Corrupt},
      {"unknown encoding", with([](PcxFile& f) { f.encoding = 2; }), ErrorKind::Corrupt},
      {"window inverted", with([](PcxFile& f) {
         // The width would come out as 4 - 5 + 1 = 0.
         f.xMin = 5;
         f.xMax = 4;
       }),
       ErrorKind::Corrupt},
      {"bytes per line too small", with([](PcxFile& f) { f.bytesPerLine = 1; }),
       ErrorKind::Corrupt},
      {"3 bits", with([](PcxFile& f) { f.bpp = 3; }), ErrorKind::Corrupt},
      {"no planes", with([](PcxFile& f) { f.planes = 0; }), ErrorKind::Corrupt},
      {"8 bits in 4 planes", with([](PcxFile& f) { f.planes = 4; }), ErrorKind::Unsupported},
      {"4 bits in 2 planes", with([](PcxFile& f) {
         f.bpp = 4;
         f.planes = 2;
       }),
       ErrorKind::Unsupported},
      {"no data", with([](PcxFile& f) { f.scanLines.clear(); }), ErrorKind::Corrupt},
      {"beyond the limit", with([](PcxFile&) {}), ErrorKind::LimitExceeded, tiny},
      {"second frame", with([](PcxFile&) {}), ErrorKind::NoSuchFrame, {}, 1},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      DecodePcx(Span(c.file), c.frame, c.limits);
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "decoded";
    } catch (const ImagingError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
      EXPECT_EQ(e.format(), Format::Pcx);
    }
  }
}

}  // namespace
}  // namespace tessaly::imaging::test
