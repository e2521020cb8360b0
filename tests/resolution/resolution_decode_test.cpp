// The resolution each decoder reports for a frame: what the file states in
// its own terms (JFIF density or EXIF, pHYs, TIFF tags with their unit, BMP
// pixels per metre, the PCX header, JP2 resolution boxes), or none when it
// states only an aspect ratio, nothing, or a value that cannot be meant.
// Files are made here with the codec libraries or byte by byte, written by
// ImageMagick as an independent writer, or taken from the corpus.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

#include "imaging/image.h"
#include "tests/support/jpeg_bytes.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using tessaly::imaging::Image;
using tessaly::imaging::Resolution;
using tessaly::test::ScratchDir;

namespace {

using Bytes = std::vector<uint8_t>;

// Image files with a known stated resolution are produced, loaded through Image, and the pixels
// per inch reported for the frame compared with the expected ones. Cases() is the centre: each row
// pairs a maker, which writes a file at the path it is given, with the expected values and a frame
// index. Makers run only when the first test calls them, one file per row. The builders above the
// table assemble JPEG, PNG, TIFF, BMP, PCX and JP2 files, while other rows copy corpus files or
// run ImageMagick. A second test feeds StatedResolution directly to pin down the accepted range.
void WriteBytes(const fs::path& p, const Bytes& b) {
  tessaly::test::WriteFile(p, std::string(b.begin(), b.end()));
}

Bytes ReadBytes(const fs::path& p) {
  const std::string s = tessaly::test::ReadFile(p);
  return Bytes(s.begin(), s.end());
}

// Most significant byte first, as the EXIF block and the JP2 boxes need it: 0x012C gives 01 2C.
void Put16Be(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put32Be(Bytes& b, uint32_t v) {
  Put16Be(b, static_cast<uint16_t>(v >> 16));
  Put16Be(b, static_cast<uint16_t>(v));
}
// Least significant byte first, for the BMP headers: 0x012C gives 2C 01.
void Put16Le(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32Le(Bytes& b, uint32_t v) {
  Put16Le(b, static_cast<uint16_t>(v));
  Put16Le(b, static_cast<uint16_t>(v >> 16));
}

// ---- JPEG ------------------------------------------------------------------

struct JfifDensity {
  // When false, libjpeg leaves the segment out and the three density values below reach the file
  // nowhere.
  bool jfif = true;  // write the JFIF APP0 segment at all
  uint8_t unit = 0;  // 0 aspect ratio only, 1 per inch, 2 per centimetre
  uint16_t x = 1, y = 1;
};

// A small grey JPEG written by libjpeg with the given JFIF density.
Bytes JpegWith(const JfifDensity& d, uint32_t w = 16, uint32_t h = 8) {
  // Widening w first makes the product a size_t, so it cannot wrap at 32 bits. All samples are mid
  // grey, since only the header matters.
  return tessaly::test::EncodeJpegBytes(w, h, 1, Bytes(size_t{w} * h, 128),
                                        [&](jpeg_compress_struct& c) {
                                          // libjpeg's own defaults turn the JFIF header on for
                                          // grey images, so this has to run after they are set.
                                          c.write_JFIF_header = d.jfif ? TRUE : FALSE;
                                          c.density_unit = d.unit;
                                          c.X_density = d.x;
                                          c.Y_density = d.y;
                                        });
}

struct ExifFields {
  // When false, both tags and their values are left out, which gives an EXIF block that carries
  // only an orientation or a unit.
  bool resolution = true;  // write X/YResolution as these RATIONALs
  // Stored as a fraction, so that a case can state 600/2 for 300 or use a zero denominator.
  uint32_t xNum = 0, xDen = 1;
  uint32_t yNum = 0, yDen = 1;
  int unit = -1;         // ResolutionUnit, -1 for none
  int orientation = -1;  // Orientation, -1 for none
};

// Puts an EXIF APP1 segment (big-endian IFD0) right after SOI.
Bytes WithExif(const Bytes& jpeg, const ExifFields& e) {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;  // SHORT in the high half (big-endian), or an offset
  };
  std::vector<Entry> entries;
  if (e.resolution) {
    // The value stays 0 here because the offset depends on how many entries follow; the writing
    // loop fills it in by tag.
    entries.push_back({0x011A, 5, 0});
    entries.push_back({0x011B, 5, 0});
  }
  if (e.orientation >= 0) {
    // A SHORT sits left-aligned in the four-byte value field, so orientation 6 becomes 0x00060000
    // and is written as 00 06 00 00.
    entries.push_back({0x0112, 3, static_cast<uint32_t>(e.orientation) << 16});
  }
  if (e.unit >= 0) entries.push_back({0x0128, 3, static_cast<uint32_t>(e.unit) << 16});
  // Two bytes of entry count, 12 per entry and four for the next-IFD offset. With both resolutions
  // and a unit that is 2 + 36 + 4 = 42, which puts the RATIONALs at offset 50 and 58.
  const uint32_t ifdSize = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  const uint32_t rationals = 8 + ifdSize;  // the two RATIONALs follow the IFD
  Bytes tiff = {'M', 'M', 0, 42};
  // The IFD starts right after this eight-byte header. Offsets count from the first M, not from
  // the start of the JPEG.
  Put32Be(tiff, 8);
  Put16Be(tiff, static_cast<uint16_t>(entries.size()));
  for (const Entry& en : entries) {
    Put16Be(tiff, en.tag);
    Put16Be(tiff, en.type);
    Put32Be(tiff, 1);
    if (en.tag == 0x011A) {
      Put32Be(tiff, rationals);
    } else if (en.tag == 0x011B) {
      Put32Be(tiff, rationals + 8);
    } else {
      Put32Be(tiff, en.value);
    }
  }
  Put32Be(tiff, 0);  // no next IFD
  if (e.resolution) {
    Put32Be(tiff, e.xNum);
    Put32Be(tiff, e.xDen);
    Put32Be(tiff, e.yNum);
    Put32Be(tiff, e.yDen);
  }
  Bytes app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // A JPEG segment length counts its own two bytes but not the marker. With three entries and both
  // RATIONALs the segment is 76 bytes long and the length is 74.
  const size_t len = app1.size() - 2;
  app1[2] = static_cast<uint8_t>(len >> 8);
  app1[3] = static_cast<uint8_t>(len);
  Bytes out = jpeg;
  // The EXIF segment lands ahead of any JFIF segment, so a case where JFIF wins is not decided by
  // which comes first in the file.
  out.insert(out.begin() + 2, app1.begin(), app1.end());
  return out;
}

// The denominators stay 1. Despite the name, the numbers are per centimetre when unit is 3; 1
// states no unit and -1 leaves the tag out.
ExifFields ExifDpi(uint32_t x, uint32_t y, int unit = 2) {
  ExifFields e;
  e.xNum = x;
  e.yNum = y;
  e.unit = unit;
  return e;
}

// ---- PNG, TIFF -------------------------------------------------------------

// A 4 x 2 grey PNG, with a pHYs chunk when `phys` is set.
void WritePng(const fs::path& p, bool phys, uint32_t x, uint32_t y, int unit) {
  FILE* f = std::fopen(p.c_str(), "wb");
  // A fatal failure only leaves this helper. The calling test goes on and then fails at loading
  // the file.
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 4, 2, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Has to precede png_write_info, which writes the chunks that come before the pixel data.
  if (phys) png_set_pHYs(png, info, x, y, unit);
  png_write_info(png, info);
  uint8_t row[4] = {0, 80, 160, 240};
  // The same row serves for both lines of the image.
  png_write_row(png, row);
  png_write_row(png, row);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Members are in the order the table's brace lists use, so {false} is a page without resolution
// and the trailing defaults can be left off.
struct TiffResolution {
  bool stated = true;
  float x = 0, y = 0;
  int unit = -1;  // ResolutionUnit, -1 for none (inch by default)
  uint16_t orientation = ORIENTATION_TOPLEFT;
  uint32_t width = 4, height = 2;
};

// One grey page per entry.
void WriteTiff(const fs::path& p, const std::vector<TiffResolution>& pages) {
  TIFF* t = TIFFOpen(p.c_str(), "w");
  ASSERT_NE(t, nullptr);
  for (const TiffResolution& r : pages) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, r.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, r.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ORIENTATION, r.orientation);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, r.height);
    if (r.stated) {
      // TIFFSetField takes variable arguments, where libtiff reads these tags as double.
      TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<double>(r.x));
      TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<double>(r.y));
    }
    if (r.unit >= 0) TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, r.unit);
    Bytes row(r.width, 100);
    for (uint32_t y = 0; y < r.height; ++y) TIFFWriteScanline(t, row.data(), y, 0);
    // Ends the page and starts the next with a fresh set of tags. A page without resolution
    // therefore inherits nothing from the one before it.
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
}

// ---- BMP, PCX, JP2 byte by byte --------------------------------------------

// A 2 x 2 24-bit BMP with a 40-byte info header.
Bytes Bmp(int32_t xPerMetre, int32_t yPerMetre) {
  Bytes b = {'B', 'M'};
  // File size: 14 bytes of file header, 40 of info header and 16 of pixels, 70 in all.
  Put32Le(b, 14 + 40 + 16);
  Put32Le(b, 0);
  // Offset of the pixels, straight after both headers.
  Put32Le(b, 14 + 40);
  Put32Le(b, 40);
  Put32Le(b, 2);  // width
  Put32Le(b, 2);  // height
  Put16Le(b, 1);
  Put16Le(b, 24);
  Put32Le(b, 0);  // BI_RGB
  // Two rows of six colour bytes plus two of padding each.
  Put32Le(b, 16);
  // The field is signed in the format. The cast keeps the bit pattern, so -11811 reaches the file
  // as a negative number.
  Put32Le(b, static_cast<uint32_t>(xPerMetre));
  Put32Le(b, static_cast<uint32_t>(yPerMetre));
  Put32Le(b, 0);
  Put32Le(b, 0);
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 6; ++i) b.push_back(200);
    b.push_back(0);  // rows padded to four bytes
    b.push_back(0);
  }
  return b;
}

// A w x h PCX of 8 bits in one plane, stored without run-length coding.
Bytes Pcx(uint16_t hDpi, uint16_t vDpi, uint16_t w = 64, uint16_t h = 10) {
  // The header is 128 bytes, and whatever is not set below stays zero, including xMin and yMin.
  Bytes b(128, 0);
  b[0] = 0x0A;
  b[1] = 5;
  b[2] = 0;  // no run-length coding
  b[3] = 8;
  // The limits are inclusive, hence the minus one: a width of 64 is stored as 63.
  b[8] = static_cast<uint8_t>(w - 1);  // xMax
  b[9] = static_cast<uint8_t>((w - 1) >> 8);
  b[10] = static_cast<uint8_t>(h - 1);  // yMax
  b[11] = static_cast<uint8_t>((h - 1) >> 8);
  // The resolution is little-endian: 300 becomes 2C 01.
  b[12] = static_cast<uint8_t>(hDpi);
  b[13] = static_cast<uint8_t>(hDpi >> 8);
  b[14] = static_cast<uint8_t>(vDpi);
  b[15] = static_cast<uint8_t>(vDpi >> 8);
  b[65] = 1;
  // Bytes per line, equal to the width at 8 bits in one plane. The format wants an even number
  // here, so pass even widths.
  b[66] = static_cast<uint8_t>(w);
  b[67] = static_cast<uint8_t>(w >> 8);
  // The cast wraps at 256, giving 0, 40, up to 240 and then 24.
  for (uint32_t i = 0; i < uint32_t{w} * h; ++i) b.push_back(static_cast<uint8_t>(i * 40));
  return b;
}

// The vertical values come first, as in the box itself. Each axis states num / den * 10^exp grid
// points per metre.
struct JpxBox {
  const char* type;  // "resc" or "resd"
  uint16_t vNum, vDen, hNum, hDen;
  int8_t vExp, hExp;
};

// The corpus's smallest JP2 with a resolution superbox holding `boxes`
// added at the end of its header box.
Bytes Jp2With(const std::vector<JpxBox>& boxes) {
  const Bytes in = ReadBytes(tessaly::test::CorpusDir() / "pillow" / "comment.jp2");
  Bytes res;
  for (const JpxBox& r : boxes) {
    // Eight bytes of box header and ten of content: four 16-bit numbers and two exponents.
    Put32Be(res, 18);
    res.insert(res.end(), r.type, r.type + 4);
    Put16Be(res, r.vNum);
    Put16Be(res, r.vDen);
    Put16Be(res, r.hNum);
    Put16Be(res, r.hDen);
    res.push_back(static_cast<uint8_t>(r.vExp));
    res.push_back(static_cast<uint8_t>(r.hExp));
  }
  Bytes super;
  // The superbox length includes its own eight-byte header: 26 with one box inside, 44 with two.
  Put32Be(super, static_cast<uint32_t>(8 + res.size()));
  super.insert(super.end(), {'r', 'e', 's', ' '});
  super.insert(super.end(), res.begin(), res.end());
  // Boxes: signature (12), ftyp (20), then jp2h.
  const size_t jp2h = 32;
  // The offset of the header box is fixed for this one corpus file; the check shows at once if
  // that file is replaced by one laid out differently.
  EXPECT_EQ(std::memcmp(in.data() + jp2h + 4, "jp2h", 4), 0);
  // Widening to 32 unsigned bits before the shift keeps a high top byte from running into the sign
  // bit of an int.
  const uint32_t oldLength = (uint32_t{in[jp2h]} << 24) | (uint32_t{in[jp2h + 1]} << 16) |
                             (uint32_t{in[jp2h + 2]} << 8) | in[jp2h + 3];
  Bytes out(in.begin(), in.begin() + static_cast<long>(jp2h));
  // The header box has to grow by the superbox, or a reader would take the added bytes for a
  // separate top-level box. An old length of 45 with one resolution box becomes 71.
  Put32Be(out, static_cast<uint32_t>(oldLength + super.size()));
  // Starts at the box type, because the length has just been written anew.
  out.insert(out.end(), in.begin() + static_cast<long>(jp2h + 4),
             in.begin() + static_cast<long>(jp2h + oldLength));
  out.insert(out.end(), super.begin(), super.end());
  // The boxes after the header follow unchanged, only further back.
  out.insert(out.end(), in.begin() + static_cast<long>(jp2h + oldLength), in.end());
  return out;
}

// Grid points per metre for a resolution in pixels per inch (as a box
// states it with exponent 0).
uint16_t PerMetre(double ppi) { return static_cast<uint16_t>(std::lround(ppi / 0.0254)); }

// ---- the table ---------------------------------------------------------------

constexpr double kNone = 0;

// One row of the table. Only x is compared with kNone, so a row that expects no resolution has to
// set x to it.
struct Case {
  const char* name;
  std::function<void(const fs::path&)> make;
  double x, y;  // pixels per inch expected; kNone for none
  // Counts from 0, so page 2 of a TIFF is frame 1.
  int frame = 0;
};

// Turns a builder of bytes into a maker of files. The builder is kept and runs only when the maker
// is called.
std::function<void(const fs::path&)> BytesOf(std::function<Bytes()> make) {
  return [make](const fs::path& p) { WriteBytes(p, make()); };
}

// Keeps just the pointer, so name has to outlive the table, as string literals do. copy_file fails
// on an existing target, so each call needs a new path.
std::function<void(const fs::path&)> Corpus(const char* name) {
  return
      [name](const fs::path& p) { fs::copy_file(tessaly::test::CorpusDir() / "pillow" / name, p); };
}

// ImageMagick writes `format` with the density and unit given.
std::function<void(const fs::path&)> Magick(const char* format, const char* units,
                                            const char* density, const char* size = "6x4") {
  // The captures are pointers too, so pass string literals. The format prefix before the path
  // decides what ImageMagick writes, as the path has no extension.
  return [=](const fs::path& p) {
    const auto r =
        tessaly::test::RunCommand({"/usr/bin/convert", "-size", size, "xc:gray50", "-units", units,
                                   "-density", density, std::string(format) + ":" + p.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  };
}

// Built once, on the first call. The makers stay idle until then and beyond, so building the table
// touches no files.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // JPEG: the JFIF density when it has a unit, else EXIF.
      {"jfif 300 dpi", BytesOf([] {
         return JpegWith({true, 1, 300, 300});
       }),
       300, 300},
      {"jfif 100 x 200 dpcm", BytesOf([] {
         // 100 per centimetre times 2.54 is 254 per inch, and 200 gives 508.
         return JpegWith({true, 2, 100, 200});
       }),
       254, 508},
      {"jfif aspect only", BytesOf([] {
         return JpegWith({true, 0, 1, 1});
       }),
       kNone, kNone},
      {"jfif aspect 2:1", BytesOf([] {
         return JpegWith({true, 0, 2, 1});
       }),
       kNone, kNone},
      {"jfif 1 dpi placeholder", BytesOf([] {
         // The unit is valid, but 1 lies below the smallest accepted value of 10.
         return JpegWith({true, 1, 1, 1});
       }),
       kNone, kNone},
      {"jfif zero dpi", BytesOf([] {
         return JpegWith({true, 1, 0, 0});
       }),
       kNone, kNone},
      {"jfif one axis zero", BytesOf([] {
         // One unusable axis discards both.
         return JpegWith({true, 1, 300, 0});
       }),
       kNone, kNone},
      {"jfif aspect, exif 300 dpi", BytesOf([] {
         return WithExif(JpegWith({true, 0, 1, 1}), ExifDpi(300, 300));
       }),
       300, 300},
      {"jfif 150 dpi wins over exif 300", BytesOf([] {
         return WithExif(JpegWith({true, 1, 150, 150}), ExifDpi(300, 300));
       }),
       150, 150},
      {"no jfif, exif 600/2 dpi", BytesOf([] {
         ExifFields e = ExifDpi(600, 600);
         // 600/2 is 300, so a decoder that ignored the denominator would report 600.
         e.xDen = e.yDen = 2;
         return WithExif(JpegWith({false}), e);
       }),
       300, 300},
      {"exif 100 per cm", BytesOf([] { return WithExif(JpegWith({false}), ExifDpi(100, 100, 3)); }),
       254, 254},
      {"exif without unit is inches",
       BytesOf([] { return WithExif(JpegWith({false}), ExifDpi(200, 200, -1)); }), 200, 200},
      {"exif unit none", BytesOf([] { return WithExif(JpegWith({false}), ExifDpi(200, 200, 1)); }),
       kNone, kNone},
      {"exif zero denominator", BytesOf([] {
         ExifFields e = ExifDpi(300, 300);
         e.xDen = 0;
         return WithExif(JpegWith({false}), e);
       }),
       kNone, kNone},
      {"exif huge", BytesOf([] { return WithExif(JpegWith({false}), ExifDpi(200000, 200000)); }),
       kNone, kNone},
      {"no jfif, no exif", BytesOf([] { return JpegWith({false}); }), kNone, kNone},
      {"exif orientation 6 swaps the axes", BytesOf([] {
         // Orientation 6 is a quarter turn, and the resolution is reported for the upright
         // picture: 200 x 100 as stored becomes 100 x 200.
         ExifFields e = ExifDpi(200, 100);
         e.orientation = 6;
         return WithExif(JpegWith({false}), e);
       }),
       100, 200},
      {"jfif 300 x 150 turned by orientation 8", BytesOf([] {
         ExifFields e;
         // With no resolution in the EXIF block, its orientation has to be applied to the density
         // that JFIF states.
         e.resolution = false;
         e.orientation = 8;
         return WithExif(JpegWith({true, 1, 300, 150}), e);
       }),
       150, 300},
      {"jfif with orientation 3 keeps the axes", BytesOf([] {
         // Orientation 3 is a half turn, so horizontal stays horizontal.
         ExifFields e;
         e.resolution = false;
         e.orientation = 3;
         return WithExif(JpegWith({true, 1, 300, 150}), e);
       }),
       300, 150},
      // PNG pHYs: per metre only.
      {"png 11811 per metre",
       [](const fs::path& p) { WritePng(p, true, 11811, 11811, PNG_RESOLUTION_METER); }, 299.9994,
       299.9994},
      {"png 3937 x 7874 per metre",
       [](const fs::path& p) { WritePng(p, true, 3937, 7874, PNG_RESOLUTION_METER); }, 99.9998,
       199.9996},
      {"png unit unknown",
       [](const fs::path& p) { WritePng(p, true, 1, 1, PNG_RESOLUTION_UNKNOWN); }, kNone, kNone},
      {"png zero per metre",
       [](const fs::path& p) { WritePng(p, true, 0, 0, PNG_RESOLUTION_METER); }, kNone, kNone},
      {"png without pHYs", [](const fs::path& p) { WritePng(p, false, 0, 0, 0); }, kNone, kNone},
      // TIFF: X/YResolution in ResolutionUnit, inch when missing.
      {"tiff 300 dpi",
       [](const fs::path& p) {
         WriteTiff(p, {{true, 300, 300, RESUNIT_INCH}});
       },
       300, 300},
      {"tiff 204 x 98 dpi (fax)",
       [](const fs::path& p) {
         WriteTiff(p, {{true, 204, 98, RESUNIT_INCH}});
       },
       204, 98},
      {"tiff 40 per cm",
       [](const fs::path& p) {
         // 40 * 2.54 = 101.6 per inch.
         WriteTiff(p, {{true, 40, 40, RESUNIT_CENTIMETER}});
       },
       101.6, 101.6},
      {"tiff unit missing",
       [](const fs::path& p) {
         // The tag is left out, and TIFF then defaults to inches.
         WriteTiff(p, {{true, 150, 150, -1}});
       },
       150, 150},
      {"tiff unit none",
       [](const fs::path& p) {
         WriteTiff(p, {{true, 150, 150, RESUNIT_NONE}});
       },
       kNone, kNone},
      {"tiff without resolution", [](const fs::path& p) { WriteTiff(p, {{false}}); }, kNone, kNone},
      {"tiff zero",
       [](const fs::path& p) {
         WriteTiff(p, {{true, 0, 0, RESUNIT_INCH}});
       },
       kNone, kNone},
      {"tiff orientation 6 swaps the axes",
       [](const fs::path& p) {
         TiffResolution r{true, 300, 100, RESUNIT_INCH};
         // RIGHTTOP is orientation 6, a quarter turn as in the JPEG case.
         r.orientation = ORIENTATION_RIGHTTOP;
         WriteTiff(p, {r});
       },
       100, 300},
      {"tiff page 2 of 3 has its own",
       [](const fs::path& p) {
         // Three pages with different statements, so a value taken from the wrong page shows.
         WriteTiff(p, {{true, 300, 300, RESUNIT_INCH}, {true, 200, 100, RESUNIT_INCH}, {false}});
       },
       200, 100, 1},
      {"tiff page 3 of 3 has none",
       [](const fs::path& p) {
         WriteTiff(p, {{true, 300, 300, RESUNIT_INCH}, {true, 200, 100, RESUNIT_INCH}, {false}});
       },
       kNone, kNone, 2},
      // BMP pixels per metre.
      {"bmp 11811 per metre", BytesOf([] { return Bmp(11811, 11811); }), 299.9994, 299.9994},
      {"bmp 0 per metre", BytesOf([] { return Bmp(0, 0); }), kNone, kNone},
      {"bmp negative", BytesOf([] { return Bmp(-11811, -11811); }), kNone, kNone},
      // PCX header.
      {"pcx 300 dpi", BytesOf([] { return Pcx(300, 300); }), 300, 300},
      {"pcx 0 dpi", BytesOf([] { return Pcx(0, 0); }), kNone, kNone},
      {"pcx screen size 640 x 480", BytesOf([] { return Pcx(640, 480); }), kNone, kNone},
      {"pcx 120 x 100 dpi", BytesOf([] { return Pcx(120, 100); }), 120, 100},
      {"pcx its own size", BytesOf([] { return Pcx(120, 100, 120, 100); }), kNone, kNone},
      // JPEG 2000 resolution boxes: display before capture.
      {"jp2 capture 300 dpi", BytesOf([] {
         // 300 per inch rounds to 11811 per metre, which reads back as 299.9994.
         return Jp2With({{"resc", PerMetre(300), 1, PerMetre(300), 1, 0, 0}});
       }),
       299.9994, 299.9994},
      {"jp2 display 150 beats capture 300", BytesOf([] {
         // The capture box comes first in the file, so taking the first box found would give 300.
         // 150 per inch rounds to 5906 per metre, or 150.0124, which the test's tolerance accepts.
         return Jp2With({{"resc", PerMetre(300), 1, PerMetre(300), 1, 0, 0},
                         {"resd", PerMetre(150), 1, PerMetre(150), 1, 0, 0}});
       }),
       149.9997, 149.9997},
      {"jp2 exponents and denominators (vertical 200, horizontal 100 dpi)", BytesOf([] {
         // Vertical is 7874 / 10 * 10^1 = 7874 per metre, about 200 per inch; horizontal is 39370
         // * 10^-1 = 3937, about 100. Mixing up the axes or an exponent's sign would show.
         return Jp2With({{"resc", 7874, 10, 39370, 1, 1, -1}});
       }),
       99.9998, 199.9996},
      {"jp2 zero denominator", BytesOf([] {
         return Jp2With({{"resc", 2835, 0, 2835, 0, 0, 0}});
       }),
       kNone, kNone},
      {"jp2 without resolution", Corpus("comment.jp2"), kNone, kNone},
      // Formats that state none.
      {"gif", Magick("gif", "PixelsPerInch", "300"), kNone, kNone},
      {"pnm", Magick("ppm", "PixelsPerInch", "300"), kNone, kNone},
      {"webp", Corpus("flower2.webp"), kNone, kNone},
      // Written by ImageMagick.
      {"magick png 300 dpi", Magick("png", "PixelsPerInch", "300"), 299.9994, 299.9994},
      {"magick jpeg 300 dpi", Magick("jpg", "PixelsPerInch", "300"), 300, 300},
      {"magick jpeg 100 per cm", Magick("jpg", "PixelsPerCentimeter", "100"), 254, 254},
      {"magick tiff 300 x 150 dpi", Magick("tif", "PixelsPerInch", "300x150"), 300, 150},
      {"magick tiff 100 per cm", Magick("tif", "PixelsPerCentimeter", "100"), 254, 254},
      {"magick bmp 300 dpi", Magick("bmp3", "PixelsPerInch", "300"), 299.9994, 299.9994},
      {"magick pcx 150 dpi", Magick("pcx", "PixelsPerInch", "150"), 150, 150},
      // From the corpus.
      {"corpus jpeg 200 dpcm (JFIF)", Corpus("exif-200dpcm.jpg"), 508, 508},
      {"corpus photoshop 200 dpi", Corpus("photoshop-200dpi.jpg"), 200, 200},
      {"corpus tiff 96 dpi", Corpus("hopper.tif"), 96, 96},
      {"corpus tiff 72.8 dpi", Corpus("hopper_float_dpi_2.tif"), 72.8, 72.8},
      {"corpus bmp 3780 per metre", Corpus("hopper.bmp"), 96.012, 96.012},
      {"corpus jp2 with zero resolution", Corpus("zero_dpi.jp2"), kNone, kNone},
      {"corpus jp2 2834 per metre", Corpus("test-card-lossy-tiled.jp2"), 71.9836, 71.9836},
  };
  return cases;
}

TEST(StatedResolution, EveryDecoderReportsWhatItsFileStates) {
  // Skips the whole table, as the JP2 builder and the copied rows need the corpus files.
  TESSALY_SKIP_WITHOUT_CORPUS();
  ScratchDir dir;
  int n = 0;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The number keeps the paths apart, and without an extension the name gives no hint of the
    // format.
    const fs::path file = dir / ("case" + std::to_string(n++));
    c.make(file);
    Image image;
    // The frame is chosen before loading, so that Load decodes the one this row is about.
    image.SetFrame(c.frame);
    ASSERT_TRUE(image.Load(file.string())) << (image.error() ? image.error()->what() : "");
    const Resolution r = image.frame().resolution;
    if (c.x == kNone) {
      EXPECT_FALSE(r.known()) << r.x << " x " << r.y;
      // An unknown resolution must also read as zero on both axes, not as leftovers of the
      // rejected values.
      EXPECT_EQ(r.x, 0);
      EXPECT_EQ(r.y, 0);
    } else {
      // The tolerance is a thousandth of the expected value, 0.3 at 300, which absorbs rounding to
      // whole points per metre.
      EXPECT_NEAR(r.x, c.x, 0.001 * c.x);
      EXPECT_NEAR(r.y, c.y, 0.001 * c.y);
    }
  }
}

// Both ends, 10 and 100000, are accepted, and an axis outside them, or one that is not a finite
// number, makes the pair unknown.
TEST(StatedResolution, PlausibleRange) {
  struct Row {
    double x, y;
    bool known;
  } rows[] = {
      {10, 10, true},      {100000, 100000, true}, {72, 600, true},
      {9.99, 300, false},  {300, 100001, false},   {0, 0, false},
      {-300, -300, false}, {NAN, 300, false},      {INFINITY, INFINITY, false},
  };
  for (const Row& r : rows) {
    const Resolution got = tessaly::imaging::StatedResolution(r.x, r.y);
    EXPECT_EQ(got.known(), r.known) << r.x << " x " << r.y;
    if (r.known) {
      // Compared exactly: accepted values must come through without rounding.
      EXPECT_EQ(got.x, r.x);
      EXPECT_EQ(got.y, r.y);
    }
  }
}

}  // namespace
