// BMP decoder on fixtures built here: every header kind, depth and coding,
// the damaged-file rules, and the errors.
#include <gtest/gtest.h>

#include <optional>

#include "tests/imaging_own/own_test_util.h"

namespace tessaly::imaging::test {
namespace {

// Builds BMP files byte by byte in memory and checks what DecodeBmp makes of them. A BmpFile
// describes the headers, palette and pixel bytes, usually filled in by Pal or Direct and then
// altered by a case, and Build turns it into the bytes of a file. Cases pairs such descriptions
// with hand-written pixels, which the first test compares after going through Decode. The tests
// for refused files call DecodeBmp directly, since there the exception is the result. Stored rows
// run bottom-up unless the height is negative, while expected pixels are listed top-down.
struct BmpFile {
  uint32_t infoSize = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bpp = 24;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  std::vector<uint32_t> headerMasks;  // inside headers of 52 bytes and more
  std::vector<uint32_t> extraMasks;   // after the header (BI_BITFIELDS with 40 bytes)
  std::vector<Rgb> palette;
  Bytes pixels;
  std::optional<uint32_t> offset;  // pixel data offset; default: after the palette

  // Writes the fields as they are, without checking that they agree, so a case can describe a
  // contradictory file. The order is fixed: 14 bytes of file header, the info header, extra masks,
  // palette, then pixels. The info part is gathered first because the default pixel offset depends
  // on its length.
  Bytes Build() const {
    Bytes info;
    // The 12-byte header stores the sides in 16 bits and ends after the bit count, so compression,
    // clrUsed and headerMasks have no effect on such a file.
    if (infoSize == 12) {
      Put32(info, 12);
      Put16(info, static_cast<uint32_t>(width));
      Put16(info, static_cast<uint32_t>(height));
      Put16(info, 1);
      Put16(info, bpp);
    } else {
      Put32(info, infoSize);
      Put32(info, static_cast<uint32_t>(width));
      Put32(info, static_cast<uint32_t>(height));
      Put16(info, 1);
      Put16(info, bpp);
      Put32(info, compression);
      Put32(info, static_cast<uint32_t>(pixels.size()));
      Put32(info, 2835);
      Put32(info, 2835);
      Put32(info, clrUsed);
      Put32(info, 0);
      for (uint32_t m : headerMasks) Put32(info, m);
      // Cuts or pads the 40 bytes and any masks to the declared size. With 16 the header ends
      // right after the bit count, with 13 it stops inside it, and with 124 and four masks the 56
      // bytes written are followed by zeros.
      info.resize(infoSize, 0);
    }
    for (uint32_t m : extraMasks) Put32(info, m);
    // Entries are stored blue, green, red, the reverse of Rgb. The fourth, unused byte exists only
    // with headers other than the 12-byte one, so four colours take 16 bytes there and 12 here.
    for (const Rgb& c : palette) {
      info.push_back(c[2]);
      info.push_back(c[1]);
      info.push_back(c[0]);
      if (infoSize != 12) info.push_back(0);
    }
    // By now info also holds the masks and palette, so the default points just behind them: a
    // 40-byte header with four colours gives 14 + 40 + 16 = 70.
    const uint32_t off = offset.value_or(static_cast<uint32_t>(14 + info.size()));
    Bytes file = {'B', 'M'};
    Put32(file, static_cast<uint32_t>(off + pixels.size()));
    Put32(file, 0);
    Put32(file, off);
    Append(file, info);
    // An offset inside the headers is a lie the decoder must catch; the
    // pixels then simply follow the palette.
    file.resize(std::max<size_t>(file.size(), off), 0);
    Append(file, pixels);
    return file;
  }
};

// Rows in storage order, each padded to four bytes.
Bytes Rows(std::initializer_list<Bytes> rows) {
  Bytes out;
  for (const Bytes& r : rows) {
    Append(out, r);
    // Rounds the whole buffer up, not the single row. That works because each earlier row already
    // ended on a multiple of four: two rows of 6 bytes grow the buffer to 8, then from 14 to 16.
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

// kOdd has three different channel values, so swapping any two channels changes it.
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kOdd{10, 20, 30};
// The position is the palette index the pixel bytes of the cases refer to: 0 red, 1 green, 2 blue,
// 3 kOdd. Reordering the list changes the expected pixels of many cases.
const std::vector<Rgb> kFour = {kRed, kGreen, kBlue, kOdd};

// Entry i is the grey of level i. The level is cut to eight bits, so beyond 256 entries the ramp
// would start again at black.
std::vector<Rgb> GreyRamp(size_t n) {
  std::vector<Rgb> p;
  for (size_t i = 0; i < n; ++i) {
    const auto v = static_cast<uint8_t>(i);
    p.push_back({v, v, v});
  }
  return p;
}

// For files that must decode: an ImagingError is not caught here and fails the calling test. It
// also checks what holds for each picture, a frame count of 0 and a pixel buffer of exactly stride
// times height.
Frame Decode(const Bytes& file, const Limits& limits = {}) {
  DecodeResult r = DecodeBmp(Span(file), 0, limits);
  EXPECT_EQ(r.frameCount, 0);
  EXPECT_EQ(r.frame.pixels.size(), r.frame.stride() * r.frame.height);
  return std::move(r.frame);
}

struct Case {
  const char* name;
  BmpFile file;
  uint32_t width, height;
  PixelKind kind;
  // Grey pictures are listed as triples with equal channels too, so one comparison serves both
  // pixel kinds.
  std::vector<Rgb> expected;  // top-down
};

// The colour count is set to the palette's length; a case that wants the count implied by the
// depth must set clrUsed back to 0.
BmpFile Pal(uint16_t bpp, int32_t w, int32_t h, std::vector<Rgb> pal, Bytes px) {
  BmpFile f;
  f.bpp = bpp;
  f.width = w;
  f.height = h;
  f.palette = std::move(pal);
  // Has to read f.palette, as pal has already been moved from.
  f.clrUsed = static_cast<uint32_t>(f.palette.size());
  f.pixels = std::move(px);
  return f;
}

BmpFile Direct(uint16_t bpp, int32_t w, int32_t h, Bytes px, uint32_t compression = 0) {
  BmpFile f;
  f.bpp = bpp;
  f.width = w;
  f.height = h;
  f.compression = compression;
  f.pixels = std::move(px);
  return f;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const Rgb B = kBlack, W = kWhite;

  // The highest bit is the leftmost pixel. 0xA0 starts 101, giving white, black, white in the
  // bottom row; 0x40 starts 010, giving black, white, black on top.
  cases.push_back({"1-bit, bottom-up, black and white is colour",
                   Pal(1, 3, 2, {B, W}, Rows({{0xA0}, {0x40}})),
                   3,
                   2,
                   PixelKind::Rgb24,
                   {B, W, B, W, B, W}});
  // 0x1C is 00 01 11 00 in pairs of bits: indices 0, 1 and 3, with the last pair beyond the width.
  cases.push_back(
      {"2-bit", Pal(2, 3, 1, kFour, Rows({{0x1C}})), 3, 1, PixelKind::Rgb24, {kRed, kGreen, kOdd}});
  // The high half of a byte comes first, so 0x20 0x10 reads 2, 0, 1 and the last half byte is
  // unused.
  cases.push_back({"4-bit, odd width",
                   Pal(4, 3, 1, kFour, Rows({{0x20, 0x10}})),
                   3,
                   1,
                   PixelKind::Rgb24,
                   {kBlue, kRed, kGreen}});
  cases.push_back({"8-bit colour",
                   Pal(8, 2, 1, kFour, Rows({{3, 1}})),
                   2,
                   1,
                   PixelKind::Rgb24,
                   {kOdd, kGreen}});
  cases.push_back({"8-bit grey ramp is grey",
                   Pal(8, 2, 1, GreyRamp(256), Rows({{7, 200}})),
                   2,
                   1,
                   PixelKind::Gray8,
                   {{7, 7, 7}, {200, 200, 200}}});
  {
    // Fewer colours than indices used: the missing ones are black.
    cases.push_back({"short palette",
                     Pal(8, 3, 1, {kRed, kGreen}, Rows({{0, 1, 5}})),
                     3,
                     1,
                     PixelKind::Rgb24,
                     {kRed, kGreen, B}});
  }
  {
    // More colours than the depth can index: the excess is ignored, so the
    // ramp is still recognised.
    auto pal = GreyRamp(256);
    // With 258 entries the pixels start at 14 + 40 + 1032 = 1086. A decoder that assumed they
    // follow the 256th entry would read palette bytes as pixels.
    pal.push_back(kRed);
    pal.push_back(kGreen);
    cases.push_back({"palette longer than the depth",
                     Pal(8, 1, 1, pal, Rows({{9}})),
                     1,
                     1,
                     PixelKind::Gray8,
                     {{9, 9, 9}}});
  }
  {
    BmpFile f = Pal(8, 2, 1, kFour, Rows({{3, 1}}));
    f.clrUsed = 0;  // all 256 implied, but only four fit before the pixels
    cases.push_back(
        {"palette cut short by the pixel offset", f, 2, 1, PixelKind::Rgb24, {kOdd, kGreen}});
  }
  cases.push_back(
      {"top-down", Pal(8, 1, 2, kFour, Rows({{0}, {1}})), 1, 2, PixelKind::Rgb24, {kRed, kGreen}});
  // Only the file's height turns negative; the expected height stays 2. The first stored row is
  // now the top one, so both lists run in the same order.
  cases.back().file.height = -2;
  {
    BmpFile f = Pal(8, 2, 2, kFour, Rows({{0, 1}, {2, 3}}));
    f.infoSize = 12;  // OS/2 1.x: three-byte palette entries, no colour count
    cases.push_back(
        {"OS/2 1.x core header", f, 2, 2, PixelKind::Rgb24, {kBlue, kOdd, kRed, kGreen}});
  }
  for (uint32_t size : {16u, 64u}) {
    BmpFile f = Pal(4, 2, 1, kFour, Rows({{0x31}}));
    f.infoSize = size;
    if (size == 16) f.clrUsed = 0;
    cases.push_back({size == 16 ? "OS/2 2.x, 16-byte header" : "OS/2 2.x, 64-byte header",
                     f,
                     2,
                     1,
                     PixelKind::Rgb24,
                     {kOdd, kGreen}});
  }
  {
    BmpFile f = Pal(8, 1, 1, kFour, Rows({{2}}));
    f.offset = 14 + 40 + 4 * 4 + 100;  // a gap between palette and pixels
    cases.push_back({"pixel data after a gap", f, 1, 1, PixelKind::Rgb24, {kBlue}});
  }

  // Pixels are stored blue first, and each row of 6 bytes is padded to 8. The bytes 3, 2, 1 open
  // the first stored row, so they become {1, 2, 3} at the left of the bottom row.
  cases.push_back({"24-bit with row padding",
                   Direct(24, 2, 2, Rows({{3, 2, 1, 6, 5, 4}, {30, 20, 10, 0, 0, 255}})),
                   2,
                   2,
                   PixelKind::Rgb24,
                   {{10, 20, 30}, kRed, {1, 2, 3}, {4, 5, 6}}});
  cases.push_back({"32-bit, the fourth byte is not alpha",
                   Direct(32, 2, 1, Rows({{3, 2, 1, 0x00, 6, 5, 4, 0x80}})),
                   2,
                   1,
                   PixelKind::Rgb24,
                   {{1, 2, 3}, {4, 5, 6}}});
  // Little-endian words: 0x7C00 is red at its full 31, scaled to 255. The last word, 0x0001, is
  // blue at 1 of 31, and 255 / 31 rounds to 8.
  cases.push_back({"16-bit 5-5-5",
                   Direct(16, 4, 1, Rows({{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x01, 0x00}})),
                   4,
                   1,
                   PixelKind::Rgb24,
                   {kRed, kGreen, kBlue, {0, 0, 8}}});
  {
    // Green has six bits here, so 0x0020 is 1 of 63 and comes out as 4, not the 8 of a five-bit
    // channel.
    BmpFile f = Direct(16, 3, 1, Rows({{0x00, 0xF8, 0xE0, 0x07, 0x20, 0x00}}), 3);
    f.extraMasks = {0xF800, 0x07E0, 0x001F};
    cases.push_back(
        {"16-bit 5-6-5 bit fields", f, 3, 1, PixelKind::Rgb24, {kRed, kGreen, {0, 4, 0}}});
  }
  {
    // BI_BITFIELDS with a 40-byte header has no alpha mask.
    BmpFile f = Direct(32, 1, 1, Rows({{0x11, 0x22, 0x33, 0x44}}), 3);
    // The bytes form the word 0x44332211, whose lowest byte is red under these masks. No mask
    // covers 0x44, so it is dropped.
    f.extraMasks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    cases.push_back(
        {"32-bit bit fields in another order", f, 1, 1, PixelKind::Rgb24, {{0x11, 0x22, 0x33}}});
  }
  {
    // Alpha 0 leaves the white ground, and black at alpha 128 lets 255 - 128 = 127 of it through.
    BmpFile f = Direct(32, 3, 1, Rows({{0, 0, 255, 255, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 128}}), 3);
    f.infoSize = 124;
    f.headerMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    cases.push_back(
        {"V5 alpha composited on white", f, 3, 1, PixelKind::Rgb24, {kRed, W, {127, 127, 127}}});
  }
  {
    BmpFile f = Direct(32, 2, 1, Rows({{0, 0, 255, 0, /**/ 10, 20, 30, 0}}), 3);
    f.infoSize = 108;
    f.headerMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    cases.push_back(
        {"V4 alpha zero everywhere means opaque", f, 2, 1, PixelKind::Rgb24, {kRed, {30, 20, 10}}});
  }
  {
    // 0xFF00 is opaque red. The second word has alpha 0 and becomes white: since another pixel has
    // a nonzero alpha, the rule that zero everywhere means opaque does not apply.
    BmpFile f = Direct(16, 2, 1, Rows({{0x00, 0xFF, 0x00, 0x00}}), 6);
    f.extraMasks = {0x0F00, 0x00F0, 0x000F, 0xF000};
    cases.push_back({"BI_ALPHABITFIELDS 4-4-4-4", f, 2, 1, PixelKind::Rgb24, {kRed, W}});
  }
  {
    // V5 masks only count with BI_BITFIELDS: here the alpha mask is ignored.
    BmpFile f = Direct(32, 1, 1, Rows({{1, 2, 3, 0}}));
    f.infoSize = 124;
    f.headerMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    cases.push_back({"V5 with BI_RGB ignores its masks", f, 1, 1, PixelKind::Rgb24, {{3, 2, 1}}});
  }

  {
    // RLE8: runs, an absolute stretch, a delta, a run clipped at the right
    // edge, end of line and end of bitmap. Palette entry 0 is not black, so
    // the skipped pixels show they are black, not entry 0.
    const Rgb grey{9, 9, 9};
    // In the bottom row a run of two reds is followed by a delta of one to the right, leaving a
    // black pixel before the green. In the middle row three absolute pixels leave room for one
    // pixel of the run of five; the rest must not spill into the next row.
    BmpFile f = Pal(8, 4, 3, {grey, kRed, kGreen, kBlue}, {});
    f.compression = 1;
    f.pixels = {2, 1, 0, 2, 1, 0, 1, 2, 0, 0,  // bottom row
                0, 3, 1, 2, 3, 0, 5, 3, 0, 0,  // middle row
                0, 1};                         // end: top row undefined
    cases.push_back({"RLE8 with delta, clipping and early end",
                     f,
                     4,
                     3,
                     PixelKind::Rgb24,
                     {B, B, B, B, kRed, kGreen, kBlue, kBlue, kRed, kRed, B, kGreen}});
  }
  {
    BmpFile f = Pal(4, 5, 2, kFour, {});
    f.compression = 2;
    f.pixels = {5, 0x12, 0,    0,     // bottom: alternating 1 2 1 2 1
                0, 3,    0x12, 0x30,  // top: absolute 1 2 3 (two bytes, already even)
                0, 1};
    cases.push_back({"RLE4 runs and odd absolute stretch",
                     f,
                     5,
                     2,
                     PixelKind::Rgb24,
                     {kGreen, kBlue, kOdd, B, B, kGreen, kBlue, kGreen, kBlue, kGreen}});
  }
  {
    BmpFile f = Pal(8, 2, 2, GreyRamp(256), {});
    f.compression = 1;
    f.height = -2;  // top-down RLE: not in the format, but unambiguous
    f.pixels = {2, 50, 0, 0, 1, 60, 0, 1};
    cases.push_back({"RLE8 top-down, grey ramp",
                     f,
                     2,
                     2,
                     PixelKind::Gray8,
                     {{50, 50, 50}, {50, 50, 50}, {60, 60, 60}, B}});
  }
  {
    BmpFile f = Direct(24, 5, 1,
                       {2, 0x30, 0x20, 0x10,                 // run of two
                        0, 3, 3, 2, 1, 6, 5, 4, 9, 8, 7, 0,  // three, padded
                        0, 1});
    // Compression 4 means RLE24 only together with this header size; with a 40-byte header the
    // same number stands for an embedded JPEG, which is refused below.
    f.infoSize = 64;
    f.compression = 4;  // OS/2 RLE24
    cases.push_back({"OS/2 RLE24",
                     f,
                     5,
                     1,
                     PixelKind::Rgb24,
                     {{0x10, 0x20, 0x30}, {0x10, 0x20, 0x30}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}}});
  }
  {
    // The stream ends inside a run of absolute pixels: what came is kept.
    BmpFile f = Pal(8, 4, 1, kFour, {0, 4, 1, 2});
    f.compression = 1;
    cases.push_back(
        {"RLE8 truncated inside a stretch", f, 4, 1, PixelKind::Rgb24, {kGreen, kBlue, B, B}});
  }
  {
    // Uncompressed, cut inside the second of three rows: rows missing or
    // incomplete are black.
    BmpFile f = Pal(8, 4, 3, kFour, {0, 1, 2, 3, 3, 2});
    // Six bytes hold one full row and half of the next. Unlike in an RLE stream, the half row is
    // dropped whole, so its two pixels are black as well.
    cases.push_back({"truncated rows are black",
                     f,
                     4,
                     3,
                     PixelKind::Rgb24,
                     {B, B, B, B, B, B, B, B, kRed, kGreen, kBlue, kOdd}});
  }
  {
    // A last row without its padding is complete.
    BmpFile f = Direct(24, 1, 2, {3, 2, 1, 0, 6, 5, 4});
    cases.push_back(
        {"last row without padding", f, 1, 2, PixelKind::Rgb24, {{4, 5, 6}, {1, 2, 3}}});
  }
  return cases;
}

TEST(Bmp, DecodesEveryVariant) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.file.Build();
    const Frame f =
        Decode(file, CaseLimits(c.name, [&](const Limits& l) { DecodeBmp(Span(file), 0, l); }));
    // These checks do not stop the loop, so one wrong variant still lets the following ones run;
    // SCOPED_TRACE names the one that failed.
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(AllPixels(f), c.expected);
  }
}

// An OS/2 bitmap array shows its first bitmap, whose pixel offset counts
// from the start of the array file.
TEST(Bmp, Os2BitmapArrayShowsItsFirstBitmap) {
  BmpFile inner = Pal(8, 2, 1, kFour, Rows({{3, 1}}));
  inner.infoSize = 12;
  Bytes bm = inner.Build();
  // The inner offset was 14 + 12 + 12 = 38 from the start of the bitmap; the 14 bytes of the array
  // header put in front make it 52. Patching two bytes is enough for so small a value.
  const uint32_t off = static_cast<uint32_t>(bm[10] | bm[11] << 8) + 14;
  bm[10] = static_cast<uint8_t>(off);
  bm[11] = static_cast<uint8_t>(off >> 8);
  Bytes file = {'B', 'A'};
  Put32(file, 14 + 40);  // size of this array header and its element
  Put32(file, 0);        // no next element
  Put16(file, 640);
  Put16(file, 480);
  Append(file, bm);
  const Frame f = Decode(file);
  EXPECT_EQ(AllPixels(f), (std::vector<Rgb>{kOdd, kGreen}));
}

TEST(Bmp, RefusesBadFilesWithTheirReason) {
  struct Bad {
    const char* name;
    Bytes file;
    ErrorKind kind;
    Limits limits = {};
    int frame = 0;
  };
  // Starts from a valid 2 x 2 picture with 8 bits and applies the change before Build, so sizes
  // and offset are worked out from the altered fields.
  auto with = [](auto change) {
    BmpFile f = Pal(8, 2, 2, kFour, Rows({{0, 1}, {2, 3}}));
    change(f);
    return f.Build();
  };
  Bytes truncatedHeader = with([](BmpFile&) {});
  // Leaves the 14-byte file header and 16 of the 40 bytes the info header declares.
  truncatedHeader.resize(30);
  Bytes notBm = with([](BmpFile&) {});
  notBm[0] = 'X';
  Bytes icon = with([](BmpFile&) {});
  icon[0] = 'I';
  icon[1] = 'C';
  Bytes masksCut = Direct(16, 1, 1, {}, 3).Build();  // no room for the masks
  BmpFile zeroMaskFile = Direct(16, 1, 1, {0, 0, 0, 0}, 3);
  zeroMaskFile.extraMasks = {0, 0, 0};
  Bytes zeroMasks = zeroMaskFile.Build();
  Limits tiny;
  // One less than the four pixels of the base picture.
  tiny.maxPixelsPerFrame = 3;

  const std::vector<Bad> cases = {
      {"empty", {}, ErrorKind::Corrupt},
      {"not BM", notBm, ErrorKind::Corrupt},
      {"OS/2 icon", icon, ErrorKind::Unsupported},
      {"info header cut", truncatedHeader, ErrorKind::Corrupt},
      {"info header size 13", with([](BmpFile& f) { f.infoSize = 13; }), ErrorKind::Corrupt},
      {"zero width", with([](BmpFile& f) { f.width = 0; }), ErrorKind::Corrupt},
      {"negative width", with([](BmpFile& f) { f.width = -2; }), ErrorKind::Corrupt},
      {"zero height", with([](BmpFile& f) { f.height = 0; }), ErrorKind::Corrupt},
      {"bit count 7", with([](BmpFile& f) { f.bpp = 7; }), ErrorKind::Corrupt},
      {"RLE8 at 4 bits", with([](BmpFile& f) {
         f.bpp = 4;
         f.compression = 1;
       }),
       ErrorKind::Corrupt},
      {"RLE4 at 8 bits", with([](BmpFile& f) { f.compression = 2; }), ErrorKind::Corrupt},
      {"bit fields at 8 bits", with([](BmpFile& f) { f.compression = 3; }), ErrorKind::Corrupt},
      {"embedded JPEG", with([](BmpFile& f) {
         f.bpp = 0;
         f.compression = 4;
       }),
       ErrorKind::Unsupported},
      {"embedded PNG", with([](BmpFile& f) {
         f.bpp = 0;
         f.compression = 5;
       }),
       ErrorKind::Unsupported},
      {"OS/2 Huffman", with([](BmpFile& f) {
         // Under the 64-byte header compression 3 with one bit is Huffman coding, not bit fields,
         // hence Unsupported where the 8-bit case above is Corrupt.
         f.infoSize = 64;
         f.bpp = 1;
         f.compression = 3;
       }),
       ErrorKind::Unsupported},
      {"64-bit", with([](BmpFile& f) { f.bpp = 64; }), ErrorKind::Unsupported},
      {"unknown compression", with([](BmpFile& f) { f.compression = 99; }), ErrorKind::Unsupported},
      {"bit masks cut", masksCut, ErrorKind::Corrupt},
      {"bit fields without colour masks", zeroMasks, ErrorKind::Corrupt},
      {"offset inside the header", with([](BmpFile& f) { f.offset = 20; }), ErrorKind::Corrupt},
      {"offset past the end", with([](BmpFile& f) {
         f.offset = 5000;
         // Build pads the file up to the offset, so with pixels left in place this would be a
         // valid file with a gap. Without them the offset equals the file's length and nothing
         // follows.
         f.pixels.clear();
       }),
       ErrorKind::Corrupt},
      {"no room for the palette", with([](BmpFile& f) { f.offset = 54; }), ErrorKind::Corrupt},
      {"no complete row", with([](BmpFile& f) { f.pixels = {1}; }), ErrorKind::Corrupt},
      {"empty RLE stream", with([](BmpFile& f) {
         f.compression = 1;
         f.pixels = {0};
       }),
       ErrorKind::Corrupt},
      {"width beyond the limit", with([](BmpFile& f) { f.width = (1 << 20) + 1; }),
       ErrorKind::LimitExceeded},
      {"most negative height", with([](BmpFile& f) { f.height = INT32_MIN; }),
       ErrorKind::LimitExceeded},
      {"huge on both sides", with([](BmpFile& f) {
         f.width = 3000000;
         f.height = 2000000;
       }),
       ErrorKind::LimitExceeded},
      {"pixels beyond the limit", with([](BmpFile&) {}), ErrorKind::LimitExceeded, tiny},
      {"second frame", with([](BmpFile&) {}), ErrorKind::NoSuchFrame, {}, 1},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      DecodeBmp(Span(c.file), c.frame, c.limits);
      ADD_FAILURE() << "decoded";
    } catch (const ImagingError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
      // The format must be set even when the bytes are empty or do not start with BM.
      EXPECT_EQ(e.format(), Format::Bmp);
      EXPECT_STRNE(e.what(), "");
    }
  }
}

// A huge RLE image from a few bytes is refused before memory is taken.
TEST(Bmp, RleBombStopsAtTheLimit) {
  // 3.6 thousand million pixels announced by a file of 72 bytes, whose stream is just the end
  // marker. Neither side breaks the limit on a side, so it is the pixel limit set below that has
  // to refuse it.
  BmpFile f = Pal(8, 60000, 60000, kFour, {0, 1});
  f.compression = 1;
  Limits limits;
  limits.maxPixelsPerFrame = 1'000'000;
  const Bytes file = f.Build();
  EXPECT_THROW(DecodeBmp(Span(file), 0, limits), ImagingError);
}

}  // namespace
}  // namespace tessaly::imaging::test
