// Samples of more than 8 bits keep 16 bits per component with --lossless
// where a decoded picture is coded again: Netpbm files of a maxval above
// 255, 16-bit PNGs that are interlaced or carry alpha (composited on white
// at 16 bits, as 8-bit alpha is at 8), and 16-bit TIFFs stored planar, in
// tiles, turned or with extra samples. The files are made here (the PNGs
// with libpng, the TIFFs with libtiff), and every sample is read back
// through qpdf's Flate and predictor decoding.
// clang-format off
#include <cstdio>
#include <png.h>
#include <tiffio.h>
// clang-format on

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/png_writer.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;
using test::ScratchDir;

constexpr int kWidth = 20;
constexpr int kHeight = 12;

// Colour sample c of pixel (x, y), 0..65535, every one different in its low
// byte; alpha of a pixel: opaque, clear or partly clear in turn.
unsigned Colour(int x, int y, int c) {
  return static_cast<unsigned>(y * 4099 + x * 771 + c * 257 + 1) & 0xFFFF;
}
unsigned Alpha(int x, int y) {
  static constexpr unsigned kAlphas[] = {65535, 0, 40000, 1234};
  return kAlphas[(x + y) % 4];
}

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

// The picture's samples as a file stores them: `colours` (1 or 3) a pixel,
// then alpha when `alpha`, each scaled to 0..maxval, 16 bits big-endian.
std::string Stored(int colours, bool alpha, unsigned maxval) {
  std::string out;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < colours; ++c) Put16(out, Colour(x, y, c) * maxval / 65535);
      if (alpha) Put16(out, Alpha(x, y) * maxval / 65535);
    }
  }
  return out;
}

void WritePng(const fs::path& path, int colours, bool alpha, bool interlaced) {
  test::PngPicture picture;
  picture.width = kWidth;
  picture.height = kHeight;
  picture.colourType = colours == 1 ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                                    : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
  picture.depth = 16;
  picture.interlaced = interlaced;
  const std::string samples = Stored(colours, alpha, 65535);
  picture.row = [&samples](uint32_t y, size_t rowBytes) {
    const auto* at = reinterpret_cast<const uint8_t*>(samples.data()) + y * rowBytes;
    return std::vector<uint8_t>(at, at + rowBytes);
  };
  test::WritePng(path, picture);
}

// A Netpbm file of the picture: P5 / P6, or P7 with alpha.
void WritePnm(const fs::path& path, int colours, bool alpha, unsigned maxval) {
  std::string header;
  if (alpha) {
    header = "P7\nWIDTH " + std::to_string(kWidth) + "\nHEIGHT " + std::to_string(kHeight) +
             "\nDEPTH " + std::to_string(colours + 1) + "\nMAXVAL " + std::to_string(maxval) +
             "\nTUPLTYPE " + (colours == 1 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") + "\nENDHDR\n";
  } else {
    header = std::string(colours == 1 ? "P5" : "P6") + "\n" + std::to_string(kWidth) + " " +
             std::to_string(kHeight) + "\n" + std::to_string(maxval) + "\n";
  }
  test::WriteFile(path, header + Stored(colours, alpha, maxval));
}

// How a TIFF stores the picture.
struct TiffWay {
  bool planar = false;
  bool tiled = false;
  int orientation = 1;  // 1 or 6 (turned a quarter clockwise to show)
  bool minIsWhite = false;
  bool extra = false;  // an extra sample after alpha that is not alpha
};

// A TIFF of the picture (shown upright as the others are) stored `way`,
// Deflate-compressed with the horizontal predictor.
void WriteTiff(const fs::path& path, int colours, bool alpha, const TiffWay& way) {
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
  if (!tif) throw std::runtime_error("cannot write " + path.string());
  TIFF* t = tif.get();
  const bool turned = way.orientation == 6;
  // Stored sides: a quarter-turned picture is stored kHeight across.
  const uint32_t w = turned ? kHeight : kWidth;
  const uint32_t h = turned ? kWidth : kHeight;
  const int extras = (alpha ? 1 : 0) + (way.extra ? 1 : 0);
  const int samples = colours + extras;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
               colours == 3 ? PHOTOMETRIC_RGB
                            : (way.minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, way.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, way.orientation);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (extras > 0) {
    uint16_t types[2] = {
        alpha ? uint16_t{EXTRASAMPLE_UNASSALPHA} : uint16_t{EXTRASAMPLE_UNSPECIFIED},
        EXTRASAMPLE_UNSPECIFIED};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, extras, types);
  }
  // Sample s of stored pixel (x, y): the upright picture's, turned back.
  auto value = [&](uint32_t x, uint32_t y, int s) -> uint16_t {
    const int ux = turned ? static_cast<int>(h - 1 - y) : static_cast<int>(x);
    const int uy = turned ? static_cast<int>(x) : static_cast<int>(y);
    unsigned v = s < colours ? Colour(ux, uy, s) : (s == colours && alpha ? Alpha(ux, uy) : 777u);
    if (s < colours && way.minIsWhite) v = 65535 - v;
    return static_cast<uint16_t>(v);
  };
  const int planes = way.planar ? samples : 1;
  const int perPixel = way.planar ? 1 : samples;
  // Rows (or tiles) of 16 x 16, for each plane.
  const uint32_t side = 16;
  const uint32_t across = way.tiled ? side : w;
  const uint32_t down = way.tiled ? side : 5;
  if (way.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, side);
    TIFFSetField(t, TIFFTAG_TILELENGTH, side);
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, down);
  }
  std::vector<uint16_t> block(size_t{across} * down * static_cast<size_t>(perPixel));
  for (int p = 0; p < planes; ++p) {
    for (uint32_t y0 = 0; y0 < h; y0 += down) {
      for (uint32_t x0 = 0; x0 < w; x0 += across) {
        std::fill(block.begin(), block.end(), 0);
        for (uint32_t y = y0; y < std::min(h, y0 + down); ++y) {
          for (uint32_t x = x0; x < std::min(w, x0 + across); ++x) {
            for (int k = 0; k < perPixel; ++k) {
              block[((y - y0) * across + (x - x0)) * static_cast<size_t>(perPixel) +
                    static_cast<size_t>(k)] = value(x, y, way.planar ? p : k);
            }
          }
        }
        const auto plane = static_cast<uint16_t>(p);
        const tmsize_t bytes = static_cast<tmsize_t>(
            (way.tiled ? block.size()
                       : size_t{std::min(down, h - y0)} * w * static_cast<size_t>(perPixel)) *
            2);
        const tmsize_t written =
            way.tiled
                ? TIFFWriteEncodedTile(t, TIFFComputeTile(t, x0, y0, 0, plane), block.data(), bytes)
                : TIFFWriteEncodedStrip(t, TIFFComputeStrip(t, y0, plane), block.data(), bytes);
        if (written != bytes) throw std::runtime_error("libtiff failed");
      }
    }
  }
}

// The first image of the PDF: its depth, and its samples as qpdf decodes
// them.
struct Image {
  int bits = 0;
  std::string samples;
};
Image FirstImage(const fs::path& pdf) {
  const std::string list = RunCommand({"/usr/bin/pdfimages", "-list", pdf.string()}).out;
  std::smatch m;
  Image image;
  // page num type width height color comp bpc enc interp object
  if (!std::regex_search(
          list, m,
          std::regex(
              R"(\n\s*1\s+0\s+image\s+\d+\s+\d+\s+\w+\s+\d+\s+(\d+)\s+\w+\s+\w+\s+(\d+))"))) {
    ADD_FAILURE() << list;
    return image;
  }
  image.bits = std::stoi(m[1]);
  const test::CommandResult data = RunCommand(
      {"/usr/bin/qpdf", "--show-object=" + m[2].str(), "--filtered-stream-data", pdf.string()});
  EXPECT_EQ(data.exitCode, 0) << data.err;
  image.samples = data.out;
  return image;
}

Image Converted(const ScratchDir& dir, const fs::path& input, bool lossless) {
  const fs::path pdf = dir / "out.pdf";
  std::vector<std::string> argv = {(test::BinDir() / "tessaly-cli").string(), "-o", pdf.string(),
                                   "--overwrite", input.string()};
  if (lossless) argv.push_back("--lossless");
  const test::CommandResult r = RunCommand(argv);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const test::CommandResult check = RunCommand({"/usr/bin/qpdf", "--check", pdf.string()});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  return FirstImage(pdf);
}

// Sample c of pixel i of 16-bit big-endian samples, `colours` a pixel.
unsigned At(const std::string& samples, int colours, int i, int c) {
  const size_t at = static_cast<size_t>((i * colours + c) * 2);
  return static_cast<unsigned>(static_cast<uint8_t>(samples[at]) << 8 |
                               static_cast<uint8_t>(samples[at + 1]));
}

TEST(DeepSamples, AreKeptAt16BitsWithLossless) {
  const struct {
    const char* name;
    int colours;
    bool alpha;
    bool interlaced;  // PNG
    unsigned maxval;  // Netpbm; 0 for a PNG or a TIFF
    TiffWay tiff;     // .tif
  } kCases[] = {
      {"grey.pgm", 1, false, false, 65535, {}},
      {"colour.ppm", 3, false, false, 65535, {}},
      {"ten-bits.ppm", 3, false, false, 1023, {}},
      {"grey-alpha.pam", 1, true, false, 65535, {}},
      {"colour-alpha.pam", 3, true, false, 4095, {}},
      {"colour-alpha.png", 3, true, false, 0, {}},
      {"grey-alpha.png", 1, true, false, 0, {}},
      {"colour-interlaced.png", 3, false, true, 0, {}},
      {"grey-alpha-interlaced.png", 1, true, true, 0, {}},
      {"planar.tif", 3, false, false, 0, {.planar = true}},
      {"tiled.tif", 1, false, false, 0, {.tiled = true}},
      {"tiled-planar-alpha.tif", 3, true, false, 0, {.planar = true, .tiled = true}},
      {"turned.tif", 3, false, false, 0, {.orientation = 6}},
      {"turned-tiled-min-is-white.tif",
       1,
       false,
       false,
       0,
       {.tiled = true, .orientation = 6, .minIsWhite = true}},
      {"alpha-and-extra.tif", 3, true, false, 0, {.extra = true}},
      {"planar-extra.tif", 1, false, false, 0, {.planar = true, .extra = true}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path input = dir / c.name;
    const unsigned maxval = c.maxval != 0 ? c.maxval : 65535;
    if (input.extension() == ".tif") {
      WriteTiff(input, c.colours, c.alpha, c.tiff);
    } else if (c.maxval == 0) {
      WritePng(input, c.colours, c.alpha, c.interlaced);
    } else {
      WritePnm(input, c.colours, c.alpha, c.maxval);
    }
    const Image image = Converted(dir, input, true);
    EXPECT_EQ(image.bits, 16);
    ASSERT_EQ(image.samples.size(), static_cast<size_t>(kWidth * kHeight * c.colours * 2));
    // Each sample as the file has it, scaled from 0..maxval to 0..65535
    // and composited on white: exact where the file's values are, within
    // rounding where alpha or the scale leaves a fraction.
    int off = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const double a = c.alpha ? static_cast<double>(Alpha(x, y) * maxval / 65535) / maxval : 1.0;
        for (int k = 0; k < c.colours; ++k) {
          const double v = static_cast<double>(Colour(x, y, k) * maxval / 65535) / maxval;
          const double want = (v * a + (1 - a)) * 65535;
          const unsigned got = At(image.samples, c.colours, y * kWidth + x, k);
          if (std::fabs(got - want) > (a == 1.0 || a == 0.0 ? 0.5 : 1.0)) ++off;
        }
      }
    }
    EXPECT_EQ(off, 0);
  }
  // Without --lossless the picture is a JPEG of 8 bits, as before.
  ScratchDir dir;
  WritePnm(dir / "colour.ppm", 3, false, 65535);
  EXPECT_EQ(Converted(dir, dir / "colour.ppm", false).bits, 8);
}

}  // namespace
}  // namespace tessaly
