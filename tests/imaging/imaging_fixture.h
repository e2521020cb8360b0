// Small files for the imaging tests, made here with the codec libraries
// themselves, and the helpers that read decoded frames back.
#pragma once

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

namespace tessaly::imaging_test {

namespace fs = std::filesystem;
using namespace tessaly::imaging;
using tessaly::test::ScratchDir;

using Bytes = std::vector<uint8_t>;

// ---- fixtures written with the libraries ---------------------------------

struct PngPicture {
  uint32_t width = 0, height = 0;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  // Each row takes the same number of bytes, since WritePng finds the row length by dividing this
  // size by the height.
  Bytes rows;  // packed rows as libpng expects them
  std::vector<png_color> palette;
  // Alpha for the palette entries, by index. It may be shorter than the palette, and entries past
  // its end stay opaque: {0} with two colours makes only index 0 transparent. Left empty, no tRNS
  // chunk is written.
  Bytes trans;
};

// An ASSERT here returns from this helper only, so the calling test carries on after the failure
// is recorded.
inline void WritePng(const fs::path& p, const PngPicture& s) {
  FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette and its alpha must be set before png_write_info, which writes the chunks that come
  // ahead of the pixel data.
  if (!s.palette.empty()) {
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  }
  if (!s.trans.empty()) {
    png_set_tRNS(png, info, s.trans.data(), static_cast<int>(s.trans.size()), nullptr);
  }
  png_write_info(png, info);
  // The height must not be 0. A 3x1 RGBA picture has 12 bytes in one row, so the stride is 12.
  const size_t stride = s.rows.size() / s.height;
  std::vector<png_bytep> rows(s.height);
  for (uint32_t y = 0; y < s.height; ++y) {
    rows[y] = const_cast<png_bytep>(s.rows.data() + y * stride);
  }
  // libpng makes the Adam7 passes itself here, so an interlaced picture gives its rows in plain
  // top-down order too.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

struct TiffPage {
  uint32_t width = 0, height = 0;
  uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  // Only the tag is written; the rows stay as given. A 3x2 page tagged 6 should therefore read
  // back as 2x3.
  uint16_t orientation = ORIENTATION_TOPLEFT;
  Bytes data;  // packed rows
};

// Pages become TIFF directories in the order given, so frame k of the file is pages[k].
inline void WriteTiff(const fs::path& p, const std::vector<TiffPage>& pages) {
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
    // Pages taller than 8 rows get several strips: 11 rows make one of 8 and one of 3.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8u);
    const size_t stride = pg.data.size() / pg.height;
    for (uint32_t y = 0; y < pg.height; ++y) {
      TIFFWriteScanline(t, const_cast<uint8_t*>(pg.data.data() + y * stride), y, 0);
    }
    // This ends the page and starts an empty directory, which is why every tag is set anew for
    // each page.
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
}

// One 8-bit sample a pixel, matching the defaults of TiffPage, so the row length equals the width.
inline TiffPage GreyPage(uint32_t w, uint32_t h, uint8_t value) {
  TiffPage pg;
  pg.width = w;
  pg.height = h;
  pg.data.assign(size_t{w} * h, value);
  return pg;
}

// The tests fill this by position, so the order of the fields matters. A frame may cover just part
// of the canvas, placed by left and top.
struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  // GIF disposal, done before the next frame is drawn: 1 keeps the picture, 2 clears the frame's
  // area to the background, 3 restores what was there before.
  int disposal = 0;
  // The palette index that lets the canvas show through; -1 means none.
  int transparent = -1;
  bool interlaced = false;
  Bytes indices;  // width * height, rows top-down
};

// Writes an animated GIF with a global palette.
inline void WriteGif(const fs::path& p, int width, int height,
                     const std::vector<GifColorType>& palette,
                     const std::vector<GifFrame>& frames) {
  int err = 0;
  GifFileType* g = EGifOpenFileName(p.c_str(), false, &err);
  ASSERT_NE(g, nullptr);
  // Graphics control blocks belong to GIF89a, and the version has to be chosen before the screen
  // descriptor goes out.
  EGifSetGifVersion(g, true);
  // giflib makes a map only for a power of two of colours, so the palette needs 2, 4, 8 and so on
  // up to 256 entries.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(palette.size()), palette.data());
  EGifPutScreenDesc(g, width, height, 8, 0, map);
  for (const auto& f : frames) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = f.disposal;
    gcb.TransparentColor = f.transparent;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    // A control block applies to the image that follows it, so it must come before the image
    // descriptor.
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
    EGifPutImageDesc(g, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
    std::vector<int> order;
    if (f.interlaced) {
      // Interlaced rows are stored in four passes. With a height of 11 they go out as 0 8, then 4,
      // then 2 6 10, then 1 3 5 7 9. The indices themselves stay top-down.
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
  // giflib keeps its own copy of the map, so this one is released here.
  GifFreeMapObject(map);
  EGifCloseFile(g, &err);
}

// Encodes with libjpeg: components 1 (grey), 3 (RGB) or 4 (CMYK with the
// Adobe marker, samples stored inverted as Adobe applications do).
inline Bytes EncodeJpeg(uint32_t w, uint32_t h, int components, const Bytes& pixels,
                        bool progressive = false) {
  return tessaly::test::EncodeJpegBytes(w, h, components, pixels, [&](jpeg_compress_struct& c) {
    jpeg_set_quality(&c, 95, TRUE);
    if (progressive) jpeg_simple_progression(&c);
  });
}

// Puts an EXIF APP1 segment with the given orientation right after SOI.
inline Bytes WithExifOrientation(const Bytes& jpeg, uint16_t orientation) {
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
  Bytes app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), std::begin(tiff), std::end(tiff));
  // The segment length counts its own two bytes but not the FF E1 marker: 10 bytes of prefix and
  // 26 of TIFF make 36, so 34 is stored, high byte first.
  const size_t len = app1.size() - 2;
  app1[2] = static_cast<uint8_t>(len >> 8);
  app1[3] = static_cast<uint8_t>(len);
  // SOI, then the APP1 segment, then the rest of the file.
  Bytes out = app1;
  // The first two bytes are SOI, so the input must hold at least those.
  out.insert(out.begin(), jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

inline void WriteBytes(const fs::path& p, const Bytes& b) {
  tessaly::test::WriteFile(p, std::string(b.begin(), b.end()));
}

inline Bytes ReadBytes(const fs::path& p) {
  const std::string s = tessaly::test::ReadFile(p);
  return Bytes(s.begin(), s.end());
}

struct JpegInfo {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int components = 0;
  bool progressive = false;
  bool jfif = false;
  int lumaSampling = 0;  // 1: colour at full resolution (4:4:4), 2: 4:2:0
};

inline JpegInfo ReadJpegInfo(const fs::path& p) {
  JpegInfo info;
  const Bytes data = ReadBytes(p);
  // libjpeg's standard error handler exits the process on a fatal error, so an empty file is
  // turned away here with ok still false.
  if (data.size() < 4) return info;
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data.data(), data.size());
  if (jpeg_read_header(&d, TRUE) == JPEG_HEADER_OK) {
    info.ok = true;
    info.width = d.image_width;
    info.height = d.image_height;
    info.components = d.num_components;
    info.progressive = d.progressive_mode != 0;
    info.jfif = d.saw_JFIF_marker != 0;
    info.lumaSampling = d.comp_info[0].h_samp_factor;
  }
  // Everything needed was copied out above, as this frees comp_info along with the decompressor.
  jpeg_destroy_decompress(&d);
  return info;
}

// Points into the frame's own pixels, so the frame must outlive the pointer, and x and y must lie
// inside it.
inline const uint8_t* PixelAt(const Frame& f, uint32_t x, uint32_t y) {
  return f.pixels.data() + size_t{y} * f.stride() + size_t{x} * static_cast<size_t>(f.channels());
}

inline ::testing::AssertionResult RgbNear(const Frame& f, uint32_t x, uint32_t y, int r, int g,
                                          int b, int tolerance) {
  // Checked first because three bytes are read below, which a grey pixel does not have.
  if (f.kind != PixelKind::Rgb24) return ::testing::AssertionFailure() << "frame is not RGB";
  const uint8_t* p = PixelAt(f, x, y);
  // The tolerance is inclusive and applies to each channel alone: 127 with tolerance 1 accepts 126
  // to 128.
  if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
      std::abs(p[2] - b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "pixel (" << x << "," << y << ") is (" << int{p[0]} << "," << int{p[1]} << ","
         << int{p[2]} << "), expected (" << r << "," << g << "," << b << ")";
}

// A failed load is recorded but does not stop the test, since a function returning a value cannot
// use ASSERT. The frame is returned by value because the image is local.
inline Frame MustLoad(const fs::path& p, int frame = 0) {
  Image img;
  img.SetFrame(frame);
  EXPECT_TRUE(img.Load(p.string())) << p << ": " << (img.error() ? img.error()->what() : "");
  return img.frame();
}

inline Bytes Gradient(uint32_t w, uint32_t h, int channels) {
  Bytes b(size_t{w} * h * static_cast<size_t>(channels));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        // Values wrap at 256 and differ between channels: x 2, y 1, channel 1 gives 14 + 3 + 50 =
        // 67, while x 40 in row 0, channel 0 gives 280, stored as 24.
        b[(size_t{y} * w + x) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
            static_cast<uint8_t>((x * 7 + y * 3 + static_cast<uint32_t>(c) * 50) & 0xFF);
      }
    }
  }
  return b;
}

// An 8-bit RGB PNG holding Gradient(w, h, 3).
inline void WriteGradientPng(const fs::path& p, uint32_t w, uint32_t h) {
  PngPicture rgb;
  rgb.width = w;
  rgb.height = h;
  rgb.rows = Gradient(w, h, 3);
  WritePng(p, rgb);
}

// ---- content detection ---------------------------------------------------

// A string of a literal's bytes, embedded NULs included.
template <size_t N>
inline std::string B(const char (&s)[N]) {
  // N includes the literal's closing NUL, which is dropped. Passing the length keeps inner NULs:
  // "a\0b" has N 4 and gives 3 bytes.
  return std::string(s, N - 1);
}

}  // namespace tessaly::imaging_test
