// The imaging layer through its public interface, on small files made here
// with the codec libraries themselves (and a few corpus files): content
// detection, the grey/colour decision and the JPEG it leads to, frames of
// multi-page TIFFs and animated GIFs, orientation, transparency, CMYK,
// truncation, limits, write failures and two threads at once.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sched.h>
#include <sys/mount.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

#include "imaging/decoder.h"
#include "imaging/image.h"
#include "imaging/internal.h"
#include "imaging/prepare.h"
#include "tests/support/jpeg_bytes.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace tessaly::imaging;
using tessaly::test::ScratchDir;

namespace {

using Bytes = std::vector<uint8_t>;

// ---- fixtures written with the libraries ---------------------------------

struct PngPicture {
  uint32_t width = 0, height = 0;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  // Rows must be tightly packed with no padding, top row first, because WritePng works out the row
  // length from the size of this buffer. A wrong size gives a wrong stride, not an error.
  Bytes rows;  // packed rows as libpng expects them
  std::vector<png_color> palette;
  // One alpha byte per palette entry, in palette order; PNG treats entries past the end as opaque.
  // WritePng passes no transparent colour to libpng, so this serves palette pictures only.
  Bytes trans;
};

// Height must not be zero, since it divides the row buffer. The assertion is one reason the
// function returns void, and it leaves only this helper: the calling test carries on and fails
// later, when it reads the file.
void WritePng(const fs::path& p, const PngPicture& s) {
  FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) {
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  }
  if (!s.trans.empty()) {
    png_set_tRNS(png, info, s.trans.data(), static_cast<int>(s.trans.size()), nullptr);
  }
  // Writes the header chunks from what info holds at this moment, so the palette and transparency
  // have to be set above. Set later, they would miss their place ahead of the pixel data.
  png_write_info(png, info);
  // Derived from the buffer, so the same code serves every depth and colour type. A 3 x 2 RGB
  // picture has 18 bytes, 9 per row; a 16 x 4 one-bit picture has 8 bytes, 2 per row.
  const size_t stride = s.rows.size() / s.height;
  std::vector<png_bytep> rows(s.height);
  for (uint32_t y = 0; y < s.height; ++y) {
    rows[y] = const_cast<png_bytep>(s.rows.data() + y * stride);
  }
  // For an Adam7 picture libpng makes all the passes itself from these full rows, so callers hand
  // over the same buffer whether or not interlaced is set.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// One TIFF directory. The defaults describe an 8-bit grey page stored upright; a test that changes
// bits or samples must also supply data packed to match.
struct TiffPage {
  uint32_t width = 0, height = 0;
  uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  Bytes data;  // packed rows
};

// Each element of pages becomes one directory, in order, so its index in the vector is the frame
// number the tests later ask for.
void WriteTiff(const fs::path& p, const std::vector<TiffPage>& pages) {
  TIFF* t = TIFFOpen(p.c_str(), "w");
  ASSERT_NE(t, nullptr);
  for (const auto& pg : pages) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, pg.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, pg.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, pg.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, pg.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, pg.photometric);
    TIFFSetField(t, TIFFTAG_ORIENTATION, pg.orientation);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Eight rows to a strip makes taller pages span several strips: an 11-row page is stored as
    // strips of 8 and 3 rows, a 64-row page as eight strips.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8u);
    // Same rule as in WritePng: the data must be an exact number of packed rows and the height
    // must not be zero.
    const size_t stride = pg.data.size() / pg.height;
    for (uint32_t y = 0; y < pg.height; ++y) {
      TIFFWriteScanline(t, const_cast<uint8_t*>(pg.data.data() + y * stride), y, 0);
    }
    // Closes the current page and starts an empty one. Tags do not carry over to it, which is why
    // the loop sets the whole list again for each page.
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
}

// A flat page, one byte per pixel. Because every pixel has the same value, a test can judge the
// whole page by its first pixel, even after JPEG coding.
TiffPage GreyPage(uint32_t w, uint32_t h, uint8_t value) {
  TiffPage pg;
  pg.width = w;
  pg.height = h;
  // Widening w first makes the product 64-bit on a 64-bit machine instead of wrapping at 32 bits.
  pg.data.assign(size_t{w} * h, value);
  return pg;
}

// Positions and sizes are relative to the GIF's screen, so a frame may cover only part of it. The
// tests fill this by position, so the order of the fields matters to them.
struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  // The number stored in the GIF itself: 0 unspecified, 1 keep, 2 restore to background, 3 restore
  // to previous. It says what happens to this frame's area before the next frame is drawn.
  int disposal = 0;
  // A palette index whose pixels leave the screen as it was; -1 is giflib's value for having none.
  int transparent = -1;
  bool interlaced = false;
  Bytes indices;  // width * height, rows top-down
};

// Writes an animated GIF with a global palette.
void WriteGif(const fs::path& p, int width, int height, const std::vector<GifColorType>& palette,
              const std::vector<GifFrame>& frames) {
  int err = 0;
  GifFileType* g = EGifOpenFileName(p.c_str(), false, &err);
  ASSERT_NE(g, nullptr);
  // Chooses the GIF89a signature, which the graphics control extensions below belong to. It has to
  // precede the screen descriptor, since that call writes the file's signature.
  EGifSetGifVersion(g, true);
  // giflib accepts only a power of two as the number of colours and otherwise returns null. The
  // palettes in these tests have 2, 4 or 16 entries.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(palette.size()), palette.data());
  EGifPutScreenDesc(g, width, height, 8, 0, map);
  for (const auto& f : frames) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = f.disposal;
    gcb.TransparentColor = f.transparent;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    // A graphics control extension applies to the image that follows it, so it is written ahead of
    // each image descriptor and never shared between frames.
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
    EGifPutImageDesc(g, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
    // Holds the order in which rows go into the file. The caller's indices stay top-down in both
    // cases; only the order of writing changes.
    std::vector<int> order;
    if (f.interlaced) {
      // GIF's four interlace passes. For 11 rows they give 0 8, then 4, then 2 6 10, then 1 3 5 7
      // 9, so each row is written exactly once.
      for (int y = 0; y < f.height; y += 8) order.push_back(y);
      for (int y = 4; y < f.height; y += 8) order.push_back(y);
      for (int y = 2; y < f.height; y += 4) order.push_back(y);
      for (int y = 1; y < f.height; y += 2) order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      EGifPutLine(g, const_cast<GifPixelType*>(f.indices.data() + y * f.width), f.width);
    }
  }
  // The map was made here and giflib keeps its own copy for the screen, so this one must be
  // released separately from the file.
  GifFreeMapObject(map);
  EGifCloseFile(g, &err);
}

// Encodes with libjpeg: components 1 (grey), 3 (RGB) or 4 (CMYK with the
// Adobe marker, samples stored inverted as Adobe applications do).
Bytes EncodeJpeg(uint32_t w, uint32_t h, int components, const Bytes& pixels,
                 bool progressive = false) {
  return tessaly::test::EncodeJpegBytes(w, h, components, pixels, [&](jpeg_compress_struct& c) {
    // The TRUE holds the quantisation values to the 8-bit range that baseline JPEG allows.
    jpeg_set_quality(&c, 95, TRUE);
    // Splits the picture into a series of scans. The scan flood test relies on this to have a last
    // scan it can repeat.
    if (progressive) jpeg_simple_progression(&c);
  });
}

// Puts an EXIF APP1 segment with the given orientation right after SOI.
Bytes WithExifOrientation(const Bytes& jpeg, uint16_t orientation) {
  // A 26-byte big-endian TIFF block: 8 of header, 2 for the entry count, 12 for the entry and 4
  // for the next offset. A SHORT sits at the front of its four-byte value field, so orientation 6
  // is stored as 0 6 0 0.
  const uint8_t tiff[] = {'M',
                          'M',
                          0,
                          42,
                          0,
                          0,
                          0,
                          8,  // header, IFD at 8
                          0,
                          1,  // one entry
                          0x01,
                          0x12,
                          0,
                          3,
                          0,
                          0,
                          0,
                          1,  // Orientation, SHORT, 1
                          static_cast<uint8_t>(orientation >> 8),
                          static_cast<uint8_t>(orientation),
                          0,
                          0,
                          0,
                          0,
                          0,
                          0};  // value padded, no next IFD
  // The two zeros after the marker hold the place of the segment length, which is known only once
  // the TIFF block has been appended.
  Bytes app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), std::begin(tiff), std::end(tiff));
  // A JPEG segment length counts its own two bytes but not the marker. Here 10 + 26 - 2 = 34,
  // stored high byte first as 0x00 0x22.
  const size_t len = app1.size() - 2;
  app1[2] = static_cast<uint8_t>(len >> 8);
  app1[3] = static_cast<uint8_t>(len);
  // SOI, then the APP1 segment, then the rest of the file.
  Bytes out = app1;
  // The first two bytes of the JPEG are SOI, which must stay at the very front. The input
  // therefore needs at least those two bytes, and its own segments follow the new one unchanged.
  out.insert(out.begin(), jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

void WriteBytes(const fs::path& p, const Bytes& b) {
  tessaly::test::WriteFile(p, std::string(b.begin(), b.end()));
}

Bytes ReadBytes(const fs::path& p) {
  const std::string s = tessaly::test::ReadFile(p);
  return Bytes(s.begin(), s.end());
}

// What the file's header says, read by libjpeg directly and not by the decoder under test, so an
// error in that decoder cannot hide one in the writer.
struct JpegInfo {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int components = 0;
  bool progressive = false;
  bool jfif = false;
  int lumaSampling = 0;  // 1: colour at full resolution (4:4:4), 2: 4:2:0
};

// Reads the header only and decodes no pixels. With fewer than four bytes it returns early, so ok
// stays false and the other fields stay zero.
JpegInfo ReadJpegInfo(const fs::path& p) {
  JpegInfo info;
  const Bytes data = ReadBytes(p);
  if (data.size() < 4) return info;
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  // libjpeg reads from this buffer without copying it, so data has to live until the decompressor
  // is destroyed.
  jpeg_mem_src(&d, data.data(), data.size());
  if (jpeg_read_header(&d, TRUE) == JPEG_HEADER_OK) {
    info.ok = true;
    info.width = d.image_width;
    info.height = d.image_height;
    info.components = d.num_components;
    info.progressive = d.progressive_mode != 0;
    info.jfif = d.saw_JFIF_marker != 0;
    // Luma's horizontal factor, which means something relative to chroma's usual factor of 1: at
    // 2, there are two luma samples across for each chroma sample.
    info.lumaSampling = d.comp_info[0].h_samp_factor;
  }
  jpeg_destroy_decompress(&d);
  return info;
}

// Gives the address of a pixel's first channel without checking bounds; x and y must lie inside
// the frame. Widening to size_t first keeps the offset of a large frame from wrapping.
const uint8_t* PixelAt(const Frame& f, uint32_t x, uint32_t y) {
  return f.pixels.data() + size_t{y} * f.stride() + size_t{x} * static_cast<size_t>(f.channels());
}

::testing::AssertionResult RgbNear(const Frame& f, uint32_t x, uint32_t y, int r, int g, int b,
                                   int tolerance) {
  // Checked before the pixel is touched: a grey frame has one byte per pixel, so p[1] and p[2]
  // would belong to its neighbours or lie past the end.
  if (f.kind != PixelKind::Rgb24) return ::testing::AssertionFailure() << "frame is not RGB";
  const uint8_t* p = PixelAt(f, x, y);
  // Each channel is judged separately and the limit is inclusive, so a tolerance of 0 asks for the
  // exact colour.
  if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
      std::abs(p[2] - b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  // The braces turn the bytes into int; streamed as uint8_t they would print as characters, not
  // numbers.
  return ::testing::AssertionFailure()
         << "pixel (" << x << "," << y << ") is (" << int{p[0]} << "," << int{p[1]} << ","
         << int{p[2]} << "), expected (" << r << "," << g << "," << b << ")";
}

// Goes through Image with default limits and returns a copy of the frame, which outlives the local
// Image. The check is an EXPECT because ASSERT cannot be used in a function that returns a value,
// so after a failed load the caller still receives a frame.
Frame MustLoad(const fs::path& p, int frame = 0) {
  Image img;
  img.SetFrame(frame);
  EXPECT_TRUE(img.Load(p.string())) << p << ": " << (img.error() ? img.error()->what() : "");
  return img.frame();
}

// Each byte is (7x + 3y + 50c) mod 256, so neighbours, rows and channels differ and a shifted or
// swapped result shows up. Channel 1 of pixel (2,1) is 14 + 3 + 50 = 67; channel 0 of pixel (37,0)
// is 259, which wraps to 3.
Bytes Gradient(uint32_t w, uint32_t h, int channels) {
  Bytes b(size_t{w} * h * static_cast<size_t>(channels));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        b[(size_t{y} * w + x) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
            static_cast<uint8_t>((x * 7 + y * 3 + static_cast<uint32_t>(c) * 50) & 0xFF);
      }
    }
  }
  return b;
}

// An 8-bit RGB PNG holding Gradient(w, h, 3).
void WriteGradientPng(const fs::path& p, uint32_t w, uint32_t h) {
  PngPicture rgb;
  rgb.width = w;
  rgb.height = h;
  rgb.rows = Gradient(w, h, 3);
  WritePng(p, rgb);
}

// ---- content detection ---------------------------------------------------

// A string of a literal's bytes, embedded NULs included.
template <size_t N>
std::string B(const char (&s)[N]) {
  // N counts the literal's closing NUL, hence the minus one. Building the string from the pointer
  // alone would stop at the first embedded NUL and cut "II*\0..." to three bytes.
  return std::string(s, N - 1);
}

TEST(DetectFormat, ByContentOnly) {
  struct Case {
    std::string bytes;
    Format format;
  };
  // A PCX file starts with a 128-byte header. The bytes set below are its signature, version,
  // encoding, bits per pixel and, at 65, the number of planes.
  std::string pcx(128, '\0');
  pcx[0] = 0x0A;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  pcx[65] = 1;
  std::string notPcx = pcx;
  notPcx[3] = 7;  // no such bit depth
  std::string bmp = "BM" + std::string(16, '\0');
  // 2 + 12 bytes put the last four at offset 14, where a bitmap keeps the size of its second
  // header; 12, low byte first, is the OS/2 size. The explicit length of 4 keeps the zeros after
  // \x0c.
  std::string os2 = "IC" + std::string(12, '\0') + std::string("\x0c\0\0\0", 4);
  const Case cases[] = {
      {B("\xFF\xD8\xFF\xE0"), Format::Jpeg},
      {B("\x89PNG\r\n\x1a\n...."), Format::Png},
      {B("II*\0\x08\0\0\0"), Format::Tiff},
      {B("MM\0*\0\0\0\x08"), Format::Tiff},
      {B("II+\0\x08\0\0\0"), Format::Tiff},  // BigTIFF
      {B("GIF89a...."), Format::Gif},
      {B("GIF87a...."), Format::Gif},
      {bmp, Format::Bmp},
      {os2, Format::Bmp},
      {B("BM"), Format::Unknown},  // too short to be a bitmap
      {pcx, Format::Pcx},
      {notPcx, Format::Unknown},
      {B("P1\n1 1\n0"), Format::Pnm},
      {B("P6 1 1 255 ..."), Format::Pnm},
      {B("P7\nWIDTH 1\n"), Format::Pnm},
      {B("P8\n"), Format::Unknown},
      {B("Photo"), Format::Unknown},
      {B("\0\0\0\x0cjP  \r\n\x87\n"), Format::Jpeg2000},
      {B("\xff\x4f\xff\x51\0\0"), Format::Jpeg2000},
      {B("RIFF\x10\0\0\0WEBPVP8 "), Format::WebP},
      {B("RIFF\x10\0\0\0WAVEfmt "), Format::Unknown},
      {B(""), Format::Unknown},
  };
  for (const auto& c : cases) {
    // Passing the length with the pointer lets the table hold NULs and the empty case. The message
    // shows at most the first eight bytes.
    EXPECT_EQ(DetectFormat(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
              c.format)
        << "bytes: " << c.bytes.substr(0, 8);
  }
}

TEST(DetectFormat, IgnoresTheExtension) {
  ScratchDir dir;
  WriteGradientPng(dir / "picture.jpg", 3, 2);
  Image img;
  ASSERT_TRUE(img.Load((dir / "picture.jpg").string()));
  EXPECT_EQ(img.GetFormat(), Format::Png);
  // The opposite case: a picture's extension on plain text. The Image that has just loaded the PNG
  // is used again, so a failed load must also report its error after an earlier success.
  WriteBytes(dir / "text.png", {'h', 'e', 'l', 'l', 'o'});
  EXPECT_FALSE(img.Load((dir / "text.png").string()));
  ASSERT_TRUE(img.error().has_value());
  EXPECT_EQ(img.error()->kind(), ErrorKind::Unrecognised);
}

// ---- grey or colour, and the JPEG written for it --------------------------

TEST(Prepare, GreyDecisionAndComponentCount) {
  // Every picture below is 16 x 4, so the loop at the end can check one size for all. Each file
  // goes through decoding, the grey decision and the writer, and the result is read back with
  // libjpeg.
  ScratchDir dir;
  struct Case {
    std::string name;
    bool grey;
  };
  std::vector<Case> cases;

  // 1-bit black and white: not the grey ramp, so colour.
  PngPicture bw;
  bw.width = 16;
  bw.height = 4;
  bw.colourType = PNG_COLOR_TYPE_GRAY;
  bw.bitDepth = 1;
  // Sixteen one-bit pixels fill 2 bytes, times 4 rows.
  bw.rows = Bytes(2 * 4, 0xA5);
  WritePng(dir / "bw.png", bw);
  cases.push_back({"bw.png", false});

  // 2-bit and 8-bit grey, 16-bit grey: grey levels.
  PngPicture g2 = bw;
  g2.bitDepth = 2;
  // Sixteen two-bit pixels fill 4 bytes. 0x1B is 00 01 10 11, so each byte holds all four grey
  // levels.
  g2.rows = Bytes(4 * 4, 0x1B);
  WritePng(dir / "grey2.png", g2);
  cases.push_back({"grey2.png", true});
  PngPicture g8 = bw;
  g8.bitDepth = 8;
  g8.rows = Gradient(16, 4, 1);
  WritePng(dir / "grey8.png", g8);
  cases.push_back({"grey8.png", true});
  PngPicture g16 = bw;
  g16.bitDepth = 16;
  // Sixteen 16-bit samples need 32 bytes per row, so Gradient is asked for a width of 32 merely to
  // supply enough bytes.
  g16.rows = Gradient(32, 4, 1);
  WritePng(dir / "grey16.png", g16);
  cases.push_back({"grey16.png", true});

  // A palette that happens to be the grey ramp, and one that is not.
  PngPicture ramp = g8;
  // The rows copied from the grey picture now serve as palette indices. With entry i equal to grey
  // level i, the picture looks the same as before.
  ramp.colourType = PNG_COLOR_TYPE_PALETTE;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<png_byte>(i);
    ramp.palette.push_back({v, v, v});
  }
  WritePng(dir / "ramp.png", ramp);
  cases.push_back({"ramp.png", true});
  PngPicture notRamp = ramp;
  // One entry that is off by one in blue is enough. The rows reach index 15 * 7 + 3 * 3 = 114 at
  // most, so no pixel uses entry 200: the decision rests on the palette, not on the colours in
  // use.
  notRamp.palette[200] = {200, 200, 201};
  WritePng(dir / "notramp.png", notRamp);
  cases.push_back({"notramp.png", false});

  // 24-bit colour stays colour.
  WriteGradientPng(dir / "rgb.png", 16, 4);
  cases.push_back({"rgb.png", false});

  // The same decision for TIFF and JPEG.
  TiffPage bwPage = GreyPage(16, 4, 0xF0);
  bwPage.bits = 1;
  // GreyPage made 64 bytes for 8-bit pixels. At one bit a row takes 2 bytes, and WriteTiff would
  // work out a stride of 16 if the old data stayed.
  bwPage.data.assign(2 * 4, 0xF0);
  WriteTiff(dir / "bw.tif", {bwPage});
  cases.push_back({"bw.tif", false});
  WriteTiff(dir / "grey.tif", {GreyPage(16, 4, 77)});
  cases.push_back({"grey.tif", true});
  WriteBytes(dir / "grey.jpg", EncodeJpeg(16, 4, 1, Gradient(16, 4, 1)));
  cases.push_back({"grey.jpg", true});
  WriteBytes(dir / "rgb.jpg", EncodeJpeg(16, 4, 3, Gradient(16, 4, 3)));
  cases.push_back({"rgb.jpg", false});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ImagingError> error;
    auto image = DecodeImage((dir / c.name).string(), {}, &error);
    ASSERT_TRUE(image) << (error ? error->what() : "");
    EXPECT_EQ(image->IsGrayScale(), c.grey);
    // A TIFF counts its pages even when there is one, while PNG and JPEG report 0. Callers must
    // not read 0 as a failure to decode.
    EXPECT_EQ(FrameCount(*image), c.name.ends_with(".tif") ? 1 : 0);
    // The source's full name goes into the output name, so bw.png and bw.tif do not write to the
    // same file.
    const fs::path out = dir / ("out-" + c.name + ".jpg");
    WriteFrameJpeg(*image, out.string());
    const JpegInfo info = ReadJpegInfo(out);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.components, c.grey ? 1 : 3);
    EXPECT_EQ(info.width, 16u);
    EXPECT_EQ(info.height, 4u);
    EXPECT_FALSE(info.progressive);
    EXPECT_TRUE(info.jfif);
  }
}

TEST(Prepare, GreyRampPixelsSurviveAsGreyLevels) {
  ScratchDir dir;
  PngPicture ramp;
  ramp.width = 256;
  ramp.height = 1;
  ramp.colourType = PNG_COLOR_TYPE_PALETTE;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<png_byte>(i);
    ramp.palette.push_back({v, v, v});
    // Pixel i has index i, so the single row passes through all 256 levels once.
    ramp.rows.push_back(v);
  }
  WritePng(dir / "ramp.png", ramp);
  const Frame f = MustLoad(dir / "ramp.png");
  ASSERT_EQ(f.kind, PixelKind::Gray8);
  // Exact equality is possible because no JPEG is involved: the frame comes straight from the PNG.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(f.pixels[static_cast<size_t>(i)], i);
}

TEST(Prepare, ColourPixelsRoundTripThroughTheWriter) {
  ScratchDir dir;
  WriteGradientPng(dir / "rgb.png", 64, 48);
  const Bytes rows = Gradient(64, 48, 3);
  auto image = DecodeImage((dir / "rgb.png").string());
  ASSERT_TRUE(image);
  WriteFrameJpeg(*image, (dir / "out.jpg").string());
  const Frame back = MustLoad(dir / "out.jpg");
  // Must hold before the loop below, which uses one index for both buffers. It also shows the
  // frame came back as RGB: 64 * 48 * 3 = 9216 bytes.
  ASSERT_EQ(back.pixels.size(), rows.size());
  double err = 0;
  for (size_t i = 0; i < back.pixels.size(); ++i) err += std::abs(back.pixels[i] - rows[i]);
  // A mean over all bytes, since JPEG is lossy and single pixels may differ by more.
  EXPECT_LT(err / static_cast<double>(back.pixels.size()), 2.0);  // quality 99
}

// Colour is written at full resolution, except that a 4:2:0 JPEG source
// keeps its 4:2:0 sampling (the finer colour is not in the source), also
// when the picture is turned upright.
TEST(Prepare, ChromaSamplingFollowsA420JpegSource) {
  ScratchDir dir;
  const Bytes rgb = Gradient(48, 32, 3);
  WriteBytes(dir / "420.jpg", EncodeJpeg(48, 32, 3, rgb));  // libjpeg's default: 4:2:0
  // Orientation 6 is a quarter turn, so this 48 x 32 picture is expected to come out 32 wide. The
  // sampling has to be carried over although the pixels were moved.
  WriteBytes(dir / "420-turned.jpg", WithExifOrientation(EncodeJpeg(48, 32, 3, rgb), 6));
  PngPicture png;
  png.width = 48;
  png.height = 32;
  png.rows = rgb;
  WritePng(dir / "rgb.png", png);
  const struct {
    const char* name;
    int sampling;
    uint32_t width;
  } cases[] = {{"420.jpg", 2, 48}, {"420-turned.jpg", 2, 32}, {"rgb.png", 1, 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sampling == 2) {
      // Makes sure the fixture really is 4:2:0. With a source at full resolution the case would no
      // longer test what it is meant to.
      ASSERT_EQ(ReadJpegInfo(dir / c.name).lumaSampling, 2);  // the source
    }
    auto image = DecodeImage((dir / c.name).string());
    ASSERT_TRUE(image);
    WriteFrameJpeg(*image, (dir / "out.jpg").string());
    const JpegInfo out = ReadJpegInfo(dir / "out.jpg");
    EXPECT_EQ(out.components, 3);
    EXPECT_EQ(out.lumaSampling, c.sampling);
    EXPECT_EQ(out.width, c.width);
  }
}

TEST(Prepare, LargeFramesAreWrittenWhole) {
  // Large frames are encoded in stripes on several threads and joined into
  // one scan: the result must read back as the whole picture.
  ScratchDir dir;
  const uint32_t w = 2400, h = 1900;
  WriteGradientPng(dir / "big.png", w, h);
  const Bytes rows = Gradient(w, h, 3);
  auto image = DecodeImage((dir / "big.png").string());
  ASSERT_TRUE(image);
  WriteFrameJpeg(*image, (dir / "big.jpg").string());
  const JpegInfo info = ReadJpegInfo(dir / "big.jpg");
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.width, w);
  EXPECT_EQ(info.height, h);
  // djpeg, an independent reader, must accept the file without warnings.
  const auto djpeg = tessaly::test::RunCommand(
      {"/usr/bin/djpeg", "-outfile", "/dev/null", (dir / "big.jpg").string()});
  EXPECT_EQ(djpeg.exitCode, 0);
  EXPECT_EQ(djpeg.err, "");
  const Frame back = MustLoad(dir / "big.jpg");
  ASSERT_EQ(back.pixels.size(), rows.size());
  double err = 0;
  // The mean alone could hide a bad seam between stripes: one row off by 100 on average adds only
  // 100 / 1900, about 0.05, to it. The worst single row is therefore limited as well.
  double worstRow = 0;
  for (uint32_t y = 0; y < h; ++y) {
    double rowErr = 0;
    for (size_t i = 0; i < size_t{w} * 3; ++i) {
      // Assumes rows of exactly w * 3 bytes without padding, which the size check above supports.
      const size_t at = size_t{y} * w * 3 + i;
      rowErr += std::abs(back.pixels[at] - rows[at]);
    }
    err += rowErr;
    worstRow = std::max(worstRow, rowErr / (w * 3.0));
  }
  EXPECT_LT(err / static_cast<double>(back.pixels.size()), 2.0);
  EXPECT_LT(worstRow, 4.0);
}

// ---- frames --------------------------------------------------------------

TEST(Frames, FourPageTiffGivesFourFramesOfTheirOwnSize) {
  ScratchDir dir;
  const fs::path tif = dir / "pages.tif";
  // Sizes follow a pattern the loop can compute: page k is 10(k + 1) wide and 8 + k high, so page
  // 2 is 30 x 10. A page mixed up with another shows in both its size and its grey value.
  WriteTiff(tif, {GreyPage(10, 8, 10), GreyPage(20, 9, 60), GreyPage(30, 10, 120),
                  GreyPage(40, 11, 240)});
  auto image = DecodeImage(tif.string());
  ASSERT_TRUE(image);
  EXPECT_EQ(FrameCount(*image), 4);
  EXPECT_EQ(image->GetWidth(), 10u);
  // Starts at 1 because the Image opened above already stands for page 0. The overload used here
  // takes a path and a frame number and opens the file itself.
  for (int k = 1; k < 4; ++k) {
    const fs::path out = dir / ("page" + std::to_string(k) + ".jpg");
    WriteFrameJpeg(tif.string(), k, out.string());
    const JpegInfo info = ReadJpegInfo(out);
    ASSERT_TRUE(info.ok) << k;
    EXPECT_EQ(info.width, 10u * static_cast<uint32_t>(k + 1));
    EXPECT_EQ(info.height, 8u + static_cast<uint32_t>(k));
    EXPECT_EQ(info.components, 1);
    constexpr std::array<int, 4> kValues = {10, 60, 120, 240};
    // One level of slack for JPEG rounding. The pages are flat, so pixel 0 represents the rest.
    EXPECT_NEAR(MustLoad(out).pixels[0], kValues[static_cast<size_t>(k)], 1);
  }
  // A frame beyond the last leaves no file, not even a stale one.
  const fs::path none = dir / "page4.jpg";
  // Puts an old file in the way first, so the check proves that the writer removes what is there
  // and not just that it wrote nothing.
  WriteBytes(none, {1, 2, 3});
  WriteFrameJpeg(tif.string(), 4, none.string());
  EXPECT_FALSE(fs::exists(none));
}

TEST(Frames, AnimatedGifIsCompositedAsAViewerShowsIt) {
  ScratchDir dir;
  const fs::path gif = dir / "anim.gif";
  // 0 red, 1 blue, 2 green, 3 unused (transparent).
  const std::vector<GifColorType> pal = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {9, 9, 9}};
  // Each entry gives left, top, width, height, disposal, transparent index, interlaced and
  // indices. Apart from the first, the frames cover only part of the 4 x 1 screen.
  std::vector<GifFrame> frames(4);
  frames[0] = {0, 0, 4, 1, 1, -1, false, {0, 0, 0, 0}};  // red everywhere, kept
  frames[1] = {0, 0, 2, 1, 2, 3, false, {1, 3}};         // blue + hole, then background
  frames[2] = {2, 0, 1, 1, 3, -1, false, {2}};           // green, then previous
  frames[3] = {3, 0, 1, 1, 0, -1, false, {1}};           // blue
  WriteGif(gif, 4, 1, pal, frames);

  // Frame 1 draws blue at 0 and leaves red showing through its hole at 1. Its area, 0 and 1, is
  // then cleared, which shows as white. Frame 2 draws green at 2, and restoring the previous
  // screen turns that back to red before frame 3 draws blue at 3.
  const char* expected[] = {"RRRR", "BRRR", "WWGR", "WWRB"};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // A new Image for each frame, so frame k is built from the start of the file and does not lean
    // on the one decoded before.
    Image img;
    img.SetFrame(k);
    ASSERT_TRUE(img.Load(gif.string()));
    EXPECT_EQ(img.GetNumFrames(), 4);
    const Frame& f = img.frame();
    ASSERT_EQ(f.width, 4u);
    for (uint32_t x = 0; x < 4; ++x) {
      switch (expected[k][x]) {
        case 'R':
          EXPECT_TRUE(RgbNear(f, x, 0, 255, 0, 0, 0));
          break;
        case 'B':
          EXPECT_TRUE(RgbNear(f, x, 0, 0, 0, 255, 0));
          break;
        case 'G':
          EXPECT_TRUE(RgbNear(f, x, 0, 0, 255, 0, 0));
          break;
        // W, the white left by clearing to background. Had the hole in frame 1 been painted with
        // palette entry 3, it would be (9,9,9) and fail the check for red.
        default:
          EXPECT_TRUE(RgbNear(f, x, 0, 255, 255, 255, 0));
          break;
      }
    }
  }
  Image beyond;
  // Frames count from zero, so 4 is the first one past the end.
  beyond.SetFrame(4);
  EXPECT_FALSE(beyond.Load(gif.string()));
  EXPECT_EQ(beyond.error()->kind(), ErrorKind::NoSuchFrame);
  EXPECT_EQ(beyond.error()->path(), gif.string());
  EXPECT_EQ(beyond.error()->frame(), 4);
}

// A failure names the file and the frame it concerns, however the file came:
// by path, through a FrameSequence, or (no path) from memory.
TEST(Frames, ErrorsNameTheFileAndTheFrame) {
  ScratchDir dir;
  const fs::path junk = dir / "junk.png";
  tessaly::test::WriteFile(junk, "not an image at all");
  Image byPath;
  // The error must carry the frame that was asked for, even though the file is refused before any
  // frame is looked at.
  byPath.SetFrame(2);
  EXPECT_FALSE(byPath.Load(junk.string()));
  ASSERT_TRUE(byPath.error().has_value());
  EXPECT_EQ(byPath.error()->path(), junk.string());
  EXPECT_EQ(byPath.error()->frame(), 2);

  // Opening the sequence succeeds because the file can be read; its content is refused only on
  // Load. A file that cannot be opened fails in the constructor, as the last case here shows.
  FrameSequence sequence(junk.string());
  Image bySequence;
  EXPECT_FALSE(bySequence.Load(sequence));
  EXPECT_EQ(bySequence.error()->path(), junk.string());
  EXPECT_EQ(bySequence.error()->frame(), 0);

  const std::string bytes = "still not an image";
  Image fromMemory;
  EXPECT_FALSE(
      fromMemory.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(fromMemory.error()->path(), "");
  EXPECT_EQ(fromMemory.error()->frame(), 0);

  const fs::path missing = dir / "missing.gif";
  try {
    FrameSequence none(missing.string());
    // Reached only if the constructor did not throw, which would otherwise let the test pass
    // without checking anything.
    ADD_FAILURE() << "a missing file opened";
  } catch (const ImagingError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Unreadable);
    EXPECT_EQ(e.path(), missing.string());
    // No frame had been asked for when opening failed, so the error holds -1 and not 0, which
    // would name the first frame.
    EXPECT_EQ(e.frame(), -1);
  }
}

// A FrameSequence carries an animation on from the frame it decoded last;
// whatever order frames are asked in, each must equal a decode from scratch.
TEST(Frames, SequenceGivesTheSameFramesAsDecodingEachAfresh) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  const fs::path root = tessaly::test::CorpusDir() / "pillow";
  struct Case {
    std::string file;
    std::vector<int> order;
  };
  const std::vector<Case> cases = {
      {"chi.gif", {0, 1, 2, 5, 6, 30, 3, 4}},     // forward, skips, back
      {"dispose_bgnd.gif", {0, 1, 2, 3, 4}},      // restore to background
      {"transparent_dispose.gif", {0, 2, 1, 2}},  // restore to previous
      {"missing_background.gif", {1, 3, 0, 3}},
      {"iss634.webp", {0, 1, 2, 20, 41, 7, 8}},  // animated WebP
      {"multipage.tiff", {0, 2, 1}},             // no carried state
  };
  for (const Case& c : cases) {
    const fs::path file = root / c.file;
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(fs::exists(file));
    // One sequence serves the whole order, so whatever it carries from frame to frame is put to
    // use. Steps back, such as 30 to 3, and repeats need an earlier state than the one it holds.
    FrameSequence sequence(file.string());
    for (const int k : c.order) {
      SCOPED_TRACE(k);
      Image carried;
      carried.SetFrame(k);
      Image fresh;
      fresh.SetFrame(k);
      // The two ways of decoding are compared with each other, not with stored pictures, so they
      // must first agree on whether the frame loads.
      ASSERT_EQ(carried.Load(sequence), fresh.Load(file.string()));
      EXPECT_EQ(carried.GetNumFrames(), fresh.GetNumFrames());
      EXPECT_EQ(carried.frame().kind, fresh.frame().kind);
      EXPECT_EQ(carried.GetWidth(), fresh.GetWidth());
      EXPECT_TRUE(carried.frame().pixels == fresh.frame().pixels);
    }
  }
  // Past the end, and a failure does not spoil the next frame.
  FrameSequence chi((root / "chi.gif").string());
  Image img;
  // One past the end: frame 30 is the last, as the load below shows. The same Image and sequence
  // are used for both, so neither may stay in a failed state.
  img.SetFrame(31);
  EXPECT_FALSE(img.Load(chi));
  EXPECT_EQ(img.error()->kind(), ErrorKind::NoSuchFrame);
  img.SetFrame(30);
  EXPECT_TRUE(img.Load(chi));
  EXPECT_THROW(FrameSequence((root / "no such file.gif").string()), ImagingError);
}

TEST(Frames, InterlacedGifRowsLandInPlace) {
  ScratchDir dir;
  const fs::path gif = dir / "interlaced.gif";
  std::vector<GifColorType> pal(16);
  for (int i = 0; i < 16; ++i) {
    // Red is 16 times the index, so a pixel's colour tells which row it came from. The highest
    // entry, 15 * 16 = 240, still fits in a byte.
    pal[static_cast<size_t>(i)] = {static_cast<GifByteType>(i * 16), 0, 0};
  }
  GifFrame f{0, 0, 2, 11, 0, -1, true, {}};
  // Both pixels of row y hold index y, given top-down; WriteGif puts them in the file in
  // interlaced order.
  for (uint8_t y = 0; y < 11; ++y) f.indices.insert(f.indices.end(), {y, y});
  WriteGif(gif, 2, 11, pal, {f});
  Image img;
  ASSERT_TRUE(img.Load(gif.string()));
  EXPECT_EQ(img.GetNumFrames(), 1);  // a single-frame GIF reports 1
  for (uint32_t y = 0; y < 11; ++y) {
    // Row 1 must be red 16. If rows were kept in file order, row 1 would hold the second row
    // written, row 8, and show 128.
    EXPECT_TRUE(RgbNear(img.frame(), 1, y, static_cast<int>(y * 16), 0, 0, 0));
  }
}

// ---- orientation, transparency, CMYK -------------------------------------

TEST(Orientation, ExifRotatedJpegComesOutUpright) {
  ScratchDir dir;
  // Stored 40x20: left half red, right half blue.
  Bytes px(40 * 20 * 3);
  for (size_t i = 0; i < 40 * 20; ++i) {
    const bool left = i % 40 < 20;
    // Only red and blue are set. Bytes starts out zeroed, so green stays 0 everywhere.
    px[3 * i] = left ? 255 : 0;
    px[3 * i + 2] = left ? 0 : 255;
  }
  const Bytes plain = EncodeJpeg(40, 20, 3, px);
  struct Case {
    uint16_t orientation;
    uint32_t width, height;
    // where red ends up: the pixel sampled and the one expected blue
    uint32_t redX, redY, blueX, blueY;
  };
  // Sampling points lie 15 pixels from the edge between the colours, at column 20 as stored or row
  // 20 once turned, clear of the blur that JPEG and its coarser colour leave there.
  const Case cases[] = {
      {1, 40, 20, 5, 10, 35, 10},  // as stored
      {3, 40, 20, 35, 10, 5, 10},  // turned half round
      {6, 20, 40, 10, 5, 10, 35},  // stored column 0 is the top
      {8, 20, 40, 10, 35, 10, 5},  // stored column 0 is the bottom
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    const fs::path p = dir / (std::string("o") + std::to_string(c.orientation) + ".jpg");
    WriteBytes(p, WithExifOrientation(plain, c.orientation));
    const Frame f = MustLoad(p);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    // The tolerance of 40 allows for JPEG loss and still tells red from blue, which differ by 255
    // in two channels.
    EXPECT_TRUE(RgbNear(f, c.redX, c.redY, 255, 0, 0, 40));
    EXPECT_TRUE(RgbNear(f, c.blueX, c.blueY, 0, 0, 255, 40));
  }
}

TEST(Orientation, CorpusOrientedJpegsMatchTheUprightPicture) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  const fs::path root = tessaly::test::CorpusDir() / "pillow";
  const Frame upright = MustLoad(root / "hopper.tif");
  for (const char* name : {"hopper_orientation_2.jpg", "hopper_orientation_4.jpg",
                           "hopper_orientation_5.jpg", "hopper_orientation_8.jpg"}) {
    SCOPED_TRACE(name);
    const Frame f = MustLoad(root / name);
    // Guards the shared index below. Equal sizes alone would not show a turned picture; the pixel
    // comparison does that.
    ASSERT_EQ(f.pixels.size(), upright.pixels.size());
    double diff = 0;
    for (size_t i = 0; i < f.pixels.size(); ++i) diff += std::abs(f.pixels[i] - upright.pixels[i]);
    // Mean difference per byte. It leaves room for the loss between a JPEG and the TIFF, while a
    // picture left in its stored orientation would put unrelated pixels against each other.
    EXPECT_LT(diff / static_cast<double>(f.pixels.size()), 12.0);
  }
}

TEST(Orientation, TiffOrientationTagIsHonoured) {
  ScratchDir dir;
  TiffPage pg = GreyPage(3, 2, 0);
  // Stored as 1 2 3 over 4 5 6. A quarter turn clockwise makes each stored column, read from the
  // bottom up, a row: 4 1, then 5 2, then 6 3.
  pg.data = {1, 2, 3, 4, 5, 6};
  pg.orientation = ORIENTATION_RIGHTTOP;  // 6
  WriteTiff(dir / "o6.tif", {pg});
  const Frame f = MustLoad(dir / "o6.tif");
  ASSERT_EQ(f.width, 2u);
  ASSERT_EQ(f.height, 3u);
  // LZW is lossless, so exact values can be expected and every single pixel's place is checked.
  EXPECT_EQ(f.pixels, (Bytes{4, 1, 5, 2, 6, 3}));
}

TEST(Transparency, CompositedOnWhite) {
  ScratchDir dir;
  PngPicture rgba;
  rgba.width = 3;
  rgba.height = 1;
  rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  // Three RGBA pixels with alpha 0, 128 and 255. The middle one keeps red at 255, while green and
  // blue become 255 * (255 - 128) / 255 = 127; the tolerance of 1 below leaves room for rounding.
  rgba.rows = {0, 0, 0, 0, 255, 0, 0, 128, 10, 20, 30, 255};
  WritePng(dir / "rgba.png", rgba);
  // Same rows, now written with Adam7. Alpha has to be blended once per finished pixel, so both
  // files must give the same colours.
  rgba.interlaced = true;
  WritePng(dir / "rgba-interlaced.png", rgba);
  for (const char* name : {"rgba.png", "rgba-interlaced.png"}) {
    SCOPED_TRACE(name);
    const Frame f = MustLoad(dir / name);
    EXPECT_TRUE(RgbNear(f, 0, 0, 255, 255, 255, 0));  // fully transparent black
    EXPECT_TRUE(RgbNear(f, 1, 0, 255, 127, 127, 1));  // half red
    EXPECT_TRUE(RgbNear(f, 2, 0, 10, 20, 30, 0));     // opaque
  }

  // A palette entry made transparent by tRNS, and grey with alpha.
  PngPicture pal;
  pal.width = 2;
  pal.height = 1;
  pal.colourType = PNG_COLOR_TYPE_PALETTE;
  pal.palette = {{0, 0, 0}, {0, 0, 200}};
  // One alpha byte for two entries: entry 0 is transparent and entry 1, which has none, is opaque.
  pal.trans = {0};
  pal.rows = {0, 1};
  WritePng(dir / "pal.png", pal);
  const Frame p = MustLoad(dir / "pal.png");
  EXPECT_TRUE(RgbNear(p, 0, 0, 255, 255, 255, 0));
  EXPECT_TRUE(RgbNear(p, 1, 0, 0, 0, 200, 0));

  PngPicture ga;
  ga.width = 2;
  ga.height = 1;
  ga.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  ga.rows = {0, 0, 100, 255};
  WritePng(dir / "ga.png", ga);
  const Frame g = MustLoad(dir / "ga.png");
  // Blending on white keeps grey as grey, so alpha alone must not turn the frame into RGB.
  ASSERT_EQ(g.kind, PixelKind::Gray8);
  // Level 0 with alpha 0 shows the white behind it, 255; level 100 is opaque and stays as it is.
  EXPECT_EQ(g.pixels, (Bytes{255, 100}));
}

TEST(Cmyk, AdobeJpegColoursComeOutRight) {
  ScratchDir dir;
  // Adobe CMYK stores 255 - ink: cyan, magenta, yellow, black, paper.
  const Bytes cmyk = {0,   255, 255, 255,   // cyan
                      255, 0,   255, 255,   // magenta
                      255, 255, 0,   255,   // yellow
                      255, 255, 255, 0,     // black
                      255, 255, 255, 255};  // no ink
  Bytes block;
  // 8x8 blocks of each colour so the DCT keeps them clean.
  const uint32_t w = 40, h = 8;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Five colours of eight columns each: columns 0 to 7 take the first, 32 to 39 the last.
      const size_t c = x / 8;
      block.insert(block.end(), cmyk.begin() + static_cast<long>(4 * c),
                   cmyk.begin() + static_cast<long>(4 * c + 4));
    }
  }
  WriteBytes(dir / "cmyk.jpg", EncodeJpeg(w, h, 4, block));
  const Frame f = MustLoad(dir / "cmyk.jpg");
  ASSERT_EQ(f.width, w);
  // The points 4, 12, 20, 28 and 36 are the middles of the five blocks. If the inversion were
  // missed, paper would come out dark and this cyan would not have its red at 0.
  EXPECT_TRUE(RgbNear(f, 4, 4, 0, 255, 255, 6));
  EXPECT_TRUE(RgbNear(f, 12, 4, 255, 0, 255, 6));
  EXPECT_TRUE(RgbNear(f, 20, 4, 255, 255, 0, 6));
  EXPECT_TRUE(RgbNear(f, 28, 4, 0, 0, 0, 6));
  EXPECT_TRUE(RgbNear(f, 36, 4, 255, 255, 255, 6));
}

// ---- bad input -------------------------------------------------------------

TEST(BadInput, TruncatedFilesFailOrDecodeWhole) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  ScratchDir dir;
  std::vector<fs::path> files;
  WriteGradientPng(dir / "a.png", 64, 64);
  WriteBytes(dir / "a.jpg", EncodeJpeg(64, 64, 3, Gradient(64, 64, 3)));
  // Two pages, and two frames in the GIF below, so that a cut can fall in a later frame while the
  // first is complete.
  WriteTiff(dir / "a.tif", {GreyPage(64, 64, 9), GreyPage(32, 32, 9)});
  GifFrame gf{0, 0, 8, 8, 0, -1, false, Bytes(64, 1)};
  WriteGif(dir / "a.gif", 8, 8, {{0, 0, 0}, {255, 255, 255}}, {gf, gf});
  const fs::path root = tessaly::test::CorpusDir() / "pillow";
  for (const char* name : {"a.png", "a.jpg", "a.tif", "a.gif"}) files.push_back(dir / name);
  for (const char* name : {"flower2.webp", "rgb_trns_ycbc.jp2", "rgb_trns_ycbc.j2k"}) {
    files.push_back(root / name);
  }
  for (const auto& file : files) {
    const Bytes whole = ReadBytes(file);
    const Frame full = MustLoad(file);
    // From a cut within or soon after the header to one that loses only the last hundredth of the
    // file.
    for (const double cut : {0.05, 0.3, 0.6, 0.9, 0.99}) {
      SCOPED_TRACE(file.filename().string() + " cut at " + std::to_string(cut));
      const Bytes part(whole.begin(),
                       whole.begin() + static_cast<long>(static_cast<double>(whole.size()) * cut));
      Image img;
      // Both outcomes are allowed, as a cut may fall behind the data that frame 0 needs. What is
      // ruled out is a smaller picture, or a failure without a reason.
      if (img.LoadFromMemory(part.data(), part.size())) {
        // Whatever is decoded has the picture's full size.
        EXPECT_EQ(img.GetWidth(), full.width);
        EXPECT_EQ(img.GetHeight(), full.height);
      } else {
        ASSERT_TRUE(img.error().has_value());
        // Unreadable is for files whose bytes cannot be fetched. These bytes are in memory, so a
        // failure must speak of their content.
        EXPECT_NE(img.error()->kind(), ErrorKind::Unreadable);
      }
    }
  }
  // Data cut short fails, in PNG as in JPEG (where libjpeg would fill the
  // missing rows with grey), saying where it ends; only a partial picture
  // (a preview's) keeps the rows a JPEG has.
  const Bytes png = ReadBytes(dir / "a.png");
  Image cutPng;
  // Twenty bytes take off the 12-byte IEND chunk, the 4-byte CRC before it and the last four bytes
  // of the compressed data, so the zlib stream itself is left incomplete.
  EXPECT_FALSE(cutPng.LoadFromMemory(png.data(), png.size() - 20));
  EXPECT_EQ(cutPng.error()->kind(), ErrorKind::Corrupt);
  const Bytes jpg = ReadBytes(dir / "a.jpg");
  Image cutJpg;
  EXPECT_FALSE(cutJpg.LoadFromMemory(jpg.data(), jpg.size() * 3 / 4));
  ASSERT_TRUE(cutJpg.error().has_value());
  EXPECT_EQ(cutJpg.error()->kind(), ErrorKind::Corrupt);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The row number that follows is left open.
  EXPECT_EQ(std::string(cutJpg.error()->what()).rfind("data ends at row ", 0), 0u)
      << cutJpg.error()->what();
  Limits partial;
  partial.partialPictures = true;
  // The same cut bytes that were refused just above. Only the limits differ, so accepting a
  // partial picture has to be asked for.
  Image partJpg(partial);
  EXPECT_TRUE(partJpg.LoadFromMemory(jpg.data(), jpg.size() * 3 / 4));
}

TEST(BadInput, LimitsRefuseBeforeAllocating) {
  ScratchDir dir;
  // A PNG header claiming 200000 x 200000 pixels and no data.
  PngPicture tiny;
  tiny.width = 1;
  tiny.height = 1;
  tiny.rows = {1, 2, 3};
  WritePng(dir / "t.png", tiny);
  Bytes png = ReadBytes(dir / "t.png");
  // Patch IHDR (width at 16, height at 20) and fix its CRC.
  for (int off : {16, 20}) {
    // 00 03 0D 40 is 200000 with the high byte first: 3 * 65536 + 13 * 256 + 64.
    png[static_cast<size_t>(off)] = 0;
    png[static_cast<size_t>(off) + 1] = 0x03;
    png[static_cast<size_t>(off) + 2] = 0x0D;
    png[static_cast<size_t>(off) + 3] = 0x40;
  }
  uint32_t crc = 0xFFFFFFFFu;  // CRC-32 of the IHDR type and data
  // Bytes 12 to 28 are the chunk's four-letter type and its 13 data bytes; the length before them
  // is not part of the CRC. With a stale CRC the header could be refused as damaged before its
  // size was considered.
  for (size_t i = 12; i < 29; ++i) {
    crc ^= png[i];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only when a one is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  // PNG stores the CRC high byte first: the shifts are 24, 16, 8 and 0, into bytes 29 to 32.
  for (int i = 0; i < 4; ++i)
    png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  Image big;
  EXPECT_FALSE(big.LoadFromMemory(png.data(), png.size()));
  EXPECT_EQ(big.error()->kind(), ErrorKind::LimitExceeded);

  // Configured limits: pixels per frame and frames per file.
  Limits small;
  small.maxPixelsPerFrame = 100;
  small.maxFrames = 2;
  // 11 x 10 is 110 pixels, just over the limit of 100.
  WriteBytes(dir / "j.jpg", EncodeJpeg(11, 10, 3, Gradient(11, 10, 3)));
  Image limited(small);
  EXPECT_FALSE(limited.Load((dir / "j.jpg").string()));
  EXPECT_EQ(limited.error()->kind(), ErrorKind::LimitExceeded);
  // Each page has only 4 pixels, so the pixel limit cannot be what refuses it. Three pages against
  // a limit of two is the sole cause, although only the first page is asked for.
  WriteTiff(dir / "three.tif", {GreyPage(2, 2, 1), GreyPage(2, 2, 2), GreyPage(2, 2, 3)});
  EXPECT_FALSE(limited.Load((dir / "three.tif").string()));
  EXPECT_EQ(limited.error()->kind(), ErrorKind::LimitExceeded);
  // Memory: a GIF's screen counts with the frame handed out (and the screen
  // saved for "restore previous"), not only the screen itself: a 1000 x 1000
  // screen from a file of a few dozen bytes needs 6 MB, or 9 MB, besides
  // the file's own bytes.
  const std::vector<GifColorType> pal = {{0, 0, 0}, {255, 255, 255}};
  WriteGif(dir / "keep.gif", 1000, 1000, pal, {{0, 0, 1, 1, 1, -1, false, {0}}});
  // Disposal 3 on the first frame calls for a saved copy of the screen: 3 MB each for the screen,
  // the copy and the frame handed out make 9 MB. The file above needs no copy and stays at 6 MB.
  WriteGif(dir / "restore.gif", 1000, 1000, pal,
           {{0, 0, 1, 1, 3, -1, false, {0}}, {0, 0, 1, 1, 1, -1, false, {1}}});
  struct MemoryCase {
    const char* file;
    uint64_t limit;
    bool loads;
  };
  for (const MemoryCase& c : std::vector<MemoryCase>{{"keep.gif", 5'000'000, false},
                                                     {"keep.gif", 6'000'000, true},
                                                     {"restore.gif", 8'000'000, false},
                                                     {"restore.gif", 9'000'000, true}}) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.limit));
    Limits memory;
    // The file's own bytes count against the limit, so they are added to leave the round figures
    // for the pixels. Loading at exactly 6,000,000 shows that the limit itself is still allowed.
    memory.maxMemoryBytes = c.limit + fs::file_size(dir / c.file);
    Image gif(memory);
    EXPECT_EQ(gif.Load((dir / c.file).string()), c.loads);
    if (!c.loads) {
      EXPECT_EQ(gif.error()->kind(), ErrorKind::LimitExceeded);
    }
  }
}

TEST(BadInput, LoopsAndFloodsAreRefused) {
  ScratchDir dir;
  // A TIFF whose directory chain points back at itself: one page, no hang.
  WriteTiff(dir / "loop.tif", {GreyPage(4, 4, 50)});
  Bytes tif = ReadBytes(dir / "loop.tif");
  ASSERT_EQ(tif[0], 'I');  // little-endian, as libtiff writes on this machine
  // Bytes 4 to 7 of a TIFF header give the offset of the first directory, low byte first in this
  // file.
  const uint32_t ifd = uint32_t{tif[4]} | (uint32_t{tif[5]} << 8) | (uint32_t{tif[6]} << 16) |
                       (uint32_t{tif[7]} << 24);
  const uint32_t entries = uint32_t{tif[ifd]} | (uint32_t{tif[ifd + 1]} << 8);
  // A directory is a 2-byte count, 12 bytes per entry and then the offset of the next directory.
  // With 10 entries that offset would lie 2 + 120 = 122 bytes in.
  const size_t next = ifd + 2 + 12 * size_t{entries};
  // Copies the first directory's own offset into its link to the next one, so following the chain
  // never reaches the closing zero.
  for (int i = 0; i < 4; ++i) tif[next + static_cast<size_t>(i)] = tif[4 + static_cast<size_t>(i)];
  Image loop;
  ASSERT_TRUE(loop.LoadFromMemory(tif.data(), tif.size()));
  EXPECT_EQ(loop.GetNumFrames(), 1);

  // A progressive JPEG whose last scan is repeated a thousand times.
  const Bytes prog = EncodeJpeg(32, 32, 3, Gradient(32, 32, 3), true);
  size_t lastScan = 0;
  for (size_t i = 0; i + 1 < prog.size(); ++i) {
    // In coded data a 0xFF byte is followed by a stuffed zero or a restart marker, so FF DA does
    // not occur there by chance. Later matches overwrite earlier ones, leaving the last scan.
    if (prog[i] == 0xFF && prog[i + 1] == 0xDA) lastScan = i;
  }
  ASSERT_GT(lastScan, 0u);
  // Leaves off the two-byte end marker so that more scans can follow; it is put back after the
  // thousand copies.
  Bytes flood(prog.begin(), prog.end() - 2);
  const Bytes scan(prog.begin() + static_cast<long>(lastScan), prog.end() - 2);
  for (int i = 0; i < 1000; ++i) flood.insert(flood.end(), scan.begin(), scan.end());
  flood.insert(flood.end(), {0xFF, 0xD9});
  Image img;
  // The plain file must load first. It shows that the refusal below comes from the number of scans
  // and not from progressive coding.
  ASSERT_TRUE(img.LoadFromMemory(prog.data(), prog.size()));
  EXPECT_FALSE(img.LoadFromMemory(flood.data(), flood.size()));
  EXPECT_EQ(img.error()->kind(), ErrorKind::LimitExceeded);
}

TEST(BadInput, TwelveBitJpegFailsCleanly) {
  // A 12-bit SOF1 frame and its scan header: libjpeg-turbo's 8-bit decoder
  // refuses the precision when the scan starts.
  const Bytes sof = {0xFF, 0xD8, 0xFF, 0xC1, 0x00, 0x0B, 12,   0,    8,    0,
                     8,    1,    1,    0x11, 0,    0xFF, 0xDA, 0x00, 0x08, 1,
                     1,    0x00, 0x00, 0x3F, 0x00, 0,    0,    0xFF, 0xD9};
  Image img;
  EXPECT_FALSE(img.LoadFromMemory(sof.data(), sof.size()));
  ASSERT_TRUE(img.error().has_value());
  // The format was recognised before decoding failed, and the error has to keep it.
  EXPECT_EQ(img.error()->format(), Format::Jpeg);
  EXPECT_EQ(img.error()->kind(), ErrorKind::Unsupported) << img.error()->what();
}

TEST(BadInput, MissingAndUnreadableFiles) {
  ScratchDir dir;
  Image img;
  EXPECT_FALSE(img.Load((dir / "missing.png").string()));
  EXPECT_EQ(img.error()->kind(), ErrorKind::Unreadable);
  EXPECT_FALSE(img.Load(dir.path().string()));  // a folder
  EXPECT_EQ(img.error()->kind(), ErrorKind::Unreadable);
  // An empty file can be opened and read, so the fault is its content: Unrecognised, where the
  // missing file and the folder are Unreadable.
  WriteBytes(dir / "empty.png", {});
  EXPECT_FALSE(img.Load((dir / "empty.png").string()));
  EXPECT_EQ(img.error()->kind(), ErrorKind::Unrecognised);
  // DecodeImage reports failure as a null pointer. The error argument used in the Prepare test may
  // be left out, as here.
  EXPECT_EQ(DecodeImage((dir / "missing.png").string()), nullptr);
}

// ---- the writer ------------------------------------------------------------

TEST(Writer, FullDiskLeavesNoFile) {
  // A private mount namespace with a 64 KiB tmpfs: the JPEG cannot fit.
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    // The mount call runs only if unshare succeeded. Otherwise it would change how mounts
    // propagate in the machine's own namespace, and the tmpfs made below could become visible
    // outside the test.
    GTEST_SKIP() << "needs a private mount namespace (root)";
  }
  ScratchDir dir;
  const fs::path mnt = dir / "small";
  fs::create_directory(mnt);
  ASSERT_EQ(mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k"), 0);
  PngPicture noise;
  noise.width = 512;
  noise.height = 512;
  noise.rows.resize(512 * 512 * 3);
  uint32_t seed = 1;
  for (auto& b : noise.rows) {
    // A fixed seed gives the same noise on every run. The byte is taken from bits 16 to 23 because
    // the low bits of such a generator repeat after a short cycle. Noise hardly compresses, so the
    // JPEG is sure to exceed 64 KiB.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  // The source lies in the scratch folder outside the small mount; only the output has to run out
  // of room.
  WritePng(dir / "noise.png", noise);
  auto image = DecodeImage((dir / "noise.png").string());
  ASSERT_TRUE(image);
  const fs::path out = mnt / "out.jpg";
  // This call returns nothing, so the missing file is the only sign of failure here. SaveJpeg,
  // tried below, reports it as false too.
  WriteFrameJpeg(*image, out.string());
  EXPECT_FALSE(fs::exists(out));
  image->SetJpegQuality(99);
  EXPECT_FALSE(image->SaveJpeg(out.string()));
  EXPECT_FALSE(fs::exists(out));
  // Has to come before the ScratchDir is destroyed at the end of the test, since a folder with
  // something mounted on it cannot be removed.
  umount(mnt.c_str());
}

// A large frame is encoded in stripes (the first written to the file as it
// is coded, the others in memory) joined into one scan: whatever the number
// of stripes, the file is the one a single pass writes, and djpeg reads it
// without a warning. The flat picture's first stripe fits in
// one output buffer; the noise's spans many.
TEST(Writer, StripesDecodeToTheSinglePassPicture) {
  ScratchDir dir;
  const uint32_t w = 2304, h = 2112;  // 4.9 MP: striped up to four ways
  Frame noise;
  noise.width = w;
  noise.height = h;
  noise.kind = PixelKind::Rgb24;
  noise.pixels.resize(size_t{w} * h * 3);
  uint32_t seed = 7;
  for (auto& b : noise.pixels) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  // Copied for its size and kind; the pixels are then overwritten with one value.
  Frame flat = noise;
  std::fill(flat.pixels.begin(), flat.pixels.end(), uint8_t{200});
  Frame grey;
  grey.width = w;
  grey.height = h;
  grey.kind = PixelKind::Gray8;
  grey.pixels.resize(size_t{w} * h);
  // Takes the first channel of each RGB pixel, so the grey picture is noise too and runs the
  // one-component path.
  for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = noise.pixels[3 * i];
  for (const auto& [name, frame] :
       {std::pair<const char*, const Frame*>{"noise", &noise}, {"flat", &flat}, {"grey", &grey}}) {
    SCOPED_TRACE(name);
    const fs::path single = dir / "single.jpg";
    // The fourth argument is the number of threads. One gives the single-pass file that the
    // striped ones are measured against.
    WriteJpeg(*frame, 99, single.string(), 1, UINT64_MAX, nullptr);
    const Frame want = MustLoad(single);
    for (unsigned threads : {2u, 3u, 4u}) {
      SCOPED_TRACE(threads);
      const fs::path striped = dir / "striped.jpg";
      WriteJpeg(*frame, 99, striped.string(), threads, UINT64_MAX, nullptr);
      const auto djpeg =
          tessaly::test::RunCommand({"/usr/bin/djpeg", "-outfile", "/dev/null", striped.string()});
      EXPECT_EQ(djpeg.exitCode, 0);
      EXPECT_EQ(djpeg.err, "");
      const Frame got = MustLoad(striped);
      ASSERT_EQ(got.width, w);
      ASSERT_EQ(got.height, h);
      // Equal pixels are checked apart from equal bytes, so a failure tells a wrong picture from
      // one that is merely coded differently. Both use a plain comparison, which keeps megabytes
      // of data out of the failure message.
      EXPECT_TRUE(got.pixels == want.pixels);
      EXPECT_TRUE(tessaly::test::ReadFile(striped) == tessaly::test::ReadFile(single));
    }
  }
  // A device that takes nothing: the striped write fails as a write.
  try {
    // Linux's /dev/full can be opened, but every write to it fails for lack of space, so the error
    // arises during encoding and not on opening.
    WriteJpeg(noise, 99, "/dev/full", 2, UINT64_MAX, nullptr);
    ADD_FAILURE() << "writing to /dev/full succeeded";
  } catch (const ImagingError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::WriteFailed);
  }
}

TEST(Writer, UnwritablePlaceAndNothingToWrite) {
  ScratchDir dir;
  WriteGradientPng(dir / "a.png", 4, 4);
  auto image = DecodeImage((dir / "a.png").string());
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->SaveJpeg((dir / "no-such-folder" / "x.jpg").string()));
  // Never loaded, so there is no frame to encode. SaveJpeg has to return false and not leave an
  // empty file behind.
  Image empty;
  EXPECT_FALSE(empty.SaveJpeg((dir / "x.jpg").string()));
  EXPECT_FALSE(fs::exists(dir / "x.jpg"));
}

// What a failure is about: the file (the folder is at fault) or the picture.
TEST(Writer, FailuresSayWhetherTheFileOrThePictureIsAtFault) {
  ScratchDir dir;
  auto grey = [](uint32_t w, uint32_t h) {
    Frame f;
    f.kind = PixelKind::Gray8;
    f.width = w;
    f.height = h;
    // Kind and width are set before this line because stride() depends on the frame's layout.
    f.pixels.assign(f.stride() * h, 0x80);
    return f;
  };
  struct Case {
    const char* name;
    Frame frame;
    fs::path path;
    ErrorKind kind;
  };
  // The first three have a writable place and a picture that JPEG cannot hold; the last two have a
  // good picture and a place that cannot take it. Swapping the two kinds would send the user to
  // the wrong cause.
  const Case cases[] = {
      {"a side over 65500", grey(65501, 1), dir / "wide.jpg", ErrorKind::EncodeFailed},
      {"the other side", grey(1, 65501), dir / "tall.jpg", ErrorKind::EncodeFailed},
      {"no picture", Frame{}, dir / "empty.jpg", ErrorKind::EncodeFailed},
      {"no such folder", grey(8, 8), dir / "gone" / "x.jpg", ErrorKind::WriteFailed},
      {"a full device", grey(64, 64), "/dev/full", ErrorKind::WriteFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // WriteJpeg reports failure by throwing, unlike Image::SaveJpeg in the tests above, which
      // returns false.
      WriteJpeg(c.frame, 99, c.path.string(), 1);
      ADD_FAILURE() << "written";
    } catch (const ImagingError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
    }
    // Looks only at files placed directly in the scratch folder: /dev/full exists in any case, and
    // nothing can exist in a folder that was never made.
    if (c.path.parent_path() == dir.path()) {
      EXPECT_FALSE(fs::exists(c.path));
    }
  }
  // At the limit, a JPEG that libjpeg reads back.
  EXPECT_TRUE(JpegCanHold(65500, 65500));
  EXPECT_FALSE(JpegCanHold(65501, 1));
  // One row is enough to try the widest side without allocating a full 65500 x 65500 picture.
  WriteJpeg(grey(65500, 1), 99, (dir / "edge.jpg").string(), 1);
  const Frame back = MustLoad(dir / "edge.jpg");
  EXPECT_EQ(back.width, 65500u);
}

// ---- previews ---------------------------------------------------------------

TEST(Preview, FitsTheBoxAndKeepsColours) {
  ScratchDir dir;
  // 1600 x 1200, left half green, right half magenta.
  const uint32_t w = 1600, h = 1200;
  Bytes px(size_t{w} * h * 3);
  // i % w is the column, so each row changes colour at column 800.
  for (size_t i = 0; i < size_t{w} * h; ++i) {
    const bool left = i % w < w / 2;
    px[3 * i] = left ? 0 : 255;
    px[3 * i + 1] = left ? 255 : 0;
    px[3 * i + 2] = left ? 0 : 255;
  }
  WriteBytes(dir / "big.jpg", EncodeJpeg(w, h, 3, px));
  PngPicture png;
  png.width = w;
  png.height = h;
  png.rows = px;
  WritePng(dir / "big.png", png);
  for (const char* name : {"big.jpg", "big.png"}) {
    SCOPED_TRACE(name);
    // The tighter side decides: 200 / 1600 is 1/8 and 300 / 1200 is 1/4, so 1/8 applies to both
    // sides and gives 200 x 150, leaving the box's height partly unused.
    const Frame f = DecodePreview((dir / name).string(), 200, 300);
    EXPECT_EQ(f.kind, PixelKind::Rgb24);
    EXPECT_EQ(f.width, 200u);
    EXPECT_EQ(f.height, 150u);
    // In the preview the colours meet at column 100; columns 20 and 180 are 80 away, so smoothing
    // at the edge does not reach them.
    EXPECT_TRUE(RgbNear(f, 20, 75, 0, 255, 0, 12));
    EXPECT_TRUE(RgbNear(f, 180, 75, 255, 0, 255, 12));
  }
  // Never enlarged.
  const Frame same = DecodePreview((dir / "big.png").string(), 4000, 4000);
  EXPECT_EQ(same.width, w);
  EXPECT_THROW(DecodePreview((dir / "missing.jpg").string(), 10, 10), ImagingError);
}

// ---- threads -----------------------------------------------------------------

TEST(Threads, TwoThreadsDecodeAndEncodeAtOnce) {
  ScratchDir dir;
  WriteGradientPng(dir / "a.png", 300, 200);
  WriteTiff(dir / "b.tif", {GreyPage(120, 90, 33), GreyPage(60, 40, 66)});
  WriteBytes(dir / "c.jpg", EncodeJpeg(256, 128, 3, Gradient(256, 128, 3)));
  GifFrame gf{0, 0, 8, 8, 0, -1, false, Bytes(64, 1)};
  WriteGif(dir / "d.gif", 8, 8, {{0, 0, 0}, {255, 0, 0}}, {gf, gf});
  const std::vector<std::string> inputs = {"a.png", "b.tif", "c.jpg", "d.gif"};

  // Single-threaded results first.
  std::vector<std::string> expected;
  // These files come from the same calls the workers make, so later differences can be put down to
  // running at the same time.
  for (const auto& in : inputs) {
    auto image = DecodeImage((dir / in).string());
    ASSERT_TRUE(image);
    const fs::path out = dir / ("ref-" + in + ".jpg");
    WriteFrameJpeg(*image, out.string());
    expected.push_back(tessaly::test::ReadFile(out));
  }
  // Both threads share inputs, expected and dir but only read them. Everything written is
  // separate: the flag passed in, and file names that contain the thread's id.
  auto worker = [&](int id, bool* ok) {
    *ok = true;
    for (int round = 0; round < 20; ++round) {
      // Adding id puts the threads one input apart in the same round: round 0 gives a.png to one
      // and b.tif to the other. Twenty rounds over four inputs take each file five times per
      // thread.
      const size_t i = static_cast<size_t>(round + id) % inputs.size();
      auto image = DecodeImage((dir / inputs[i]).string());
      const fs::path out =
          dir / (std::string("t") + std::to_string(id) + "-" + std::to_string(round) + ".jpg");
      if (!image) {
        *ok = false;
        return;
      }
      WriteFrameJpeg(*image, out.string());
      // Adds the path-based call to the mix. Frame 1 exists in the TIFF and the GIF but not in the
      // PNG or the JPEG, so both its writing and its no-such-frame paths run alongside the other
      // thread.
      WriteFrameJpeg((dir / inputs[i]).string(), 1,
                     (dir / (std::string("k") + std::to_string(id))).string());
      // Compares whole files byte for byte. A mismatch is noted and the rounds go on, since the
      // flag is never set back to true.
      if (tessaly::test::ReadFile(out) != expected[i]) *ok = false;
    }
  };
  // One flag per thread, read only after both joins, so no lock is needed. They start false and
  // the worker sets its own to true, so one that did not run counts as failed.
  bool ok1 = false, ok2 = false;
  std::thread t1(worker, 0, &ok1);
  std::thread t2(worker, 1, &ok2);
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
