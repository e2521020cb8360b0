// Plain 8-bit grey and RGB strips are decoded straight into the frame; the
// pictures must be exactly those libtiff's RGBA reader gives (the reader
// every other TIFF layout goes through), for every compression, predictor,
// strip height, orientation and photometric, and damaged strips must fail
// the decode as they did.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/internal.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace tessaly::imaging;
using tessaly::test::ScratchDir;

namespace {

using Bytes = std::vector<uint8_t>;

struct StripCase {
  const char* name;
  uint16_t photometric;
  uint16_t samples;
  uint16_t compression;
  uint16_t predictor;  // 1 = none
  uint32_t rowsPerStrip;
  uint32_t width, height;
  uint16_t orientation;
};

// Texture with smooth runs and edges, so that every codec has work to do.
uint8_t Sample(uint32_t x, uint32_t y, uint32_t c) {
  return static_cast<uint8_t>((x * 7 + y * 13 + c * 71) ^ ((x / 5) * (y / 3) * 29));
}

void WriteStrips(const fs::path& p, const StripCase& c) {
  TIFF* t = TIFFOpen(p.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, c.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, c.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.photometric);
  TIFFSetField(t, TIFFTAG_ORIENTATION, c.orientation);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, c.compression);
  if (c.predictor != 1) TIFFSetField(t, TIFFTAG_PREDICTOR, c.predictor);
  if (c.compression == COMPRESSION_JPEG) TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, c.rowsPerStrip);
  Bytes row(size_t{c.width} * c.samples);
  for (uint32_t y = 0; y < c.height; ++y) {
    for (uint32_t x = 0; x < c.width; ++x) {
      for (uint32_t s = 0; s < c.samples; ++s) row[x * c.samples + s] = Sample(x, y, s);
    }
    ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
  }
  TIFFWriteDirectory(t);
  TIFFClose(t);
}

Bytes ReadAll(const fs::path& p) {
  const std::string bytes = tessaly::test::ReadFile(p);
  return Bytes(bytes.begin(), bytes.end());
}

// libtiff's RGBA reader over the whole directory in stored row order, then
// our orientation: the picture the decoder gave before it read strips itself.
bool Reference(const fs::path& p, Frame& out) {
  // Damaged corpus files may claim gigabytes: libtiff refuses such a
  // buffer rather than asking for it.
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t{256} << 20);
  TIFF* t = TIFFOpenExt(p.c_str(), "r", opts);
  TIFFOpenOptionsFree(opts);
  if (t == nullptr) return false;
  bool ok = false;
  char emsg[1024] = "";
  TIFFRGBAImage img{};
  uint16_t photometric = 0;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
  if (uint64_t{width} * height <= (uint64_t{64} << 20) && TIFFRGBAImageOK(t, emsg) &&
      TIFFRGBAImageBegin(&img, t, 1, emsg)) {
    img.req_orientation = ORIENTATION_TOPLEFT;
    img.orientation = ORIENTATION_TOPLEFT;
    std::vector<uint32_t> raster(size_t{img.width} * img.height);
    if (TIFFRGBAImageGet(&img, raster.data(), img.width, img.height)) {
      const bool grey =
          photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
      Frame f;
      f.width = img.width;
      f.height = img.height;
      f.kind = grey ? PixelKind::Gray8 : PixelKind::Rgb24;
      f.pixels.resize(f.stride() * f.height);
      uint8_t* o = f.pixels.data();
      for (uint32_t px : raster) {
        *o++ = static_cast<uint8_t>(TIFFGetR(px));
        if (!grey) {
          *o++ = static_cast<uint8_t>(TIFFGetG(px));
          *o++ = static_cast<uint8_t>(TIFFGetB(px));
        }
      }
      out = ApplyOrientation(std::move(f), orientation);
      ok = true;
    }
    TIFFRGBAImageEnd(&img);
  }
  TIFFClose(t);
  return ok;
}

Frame Decode(const Bytes& bytes) {
  return DecodeTiff(ByteSpan{bytes.data(), bytes.size()}, 0, Limits{}, nullptr).frame;
}

std::string Describe(const StripCase& c) { return c.name; }
void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class StripsTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripsTest, SameAsTheRgbaReader) {
  const StripCase& c = GetParam();
  ScratchDir dir;
  const fs::path p = dir / "s.tif";
  WriteStrips(p, c);
  Frame want;
  ASSERT_TRUE(Reference(p, want));
  const Frame got = Decode(ReadAll(p));
  EXPECT_EQ(got.kind, want.kind);
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  EXPECT_TRUE(got.pixels == want.pixels);
}

constexpr uint16_t kBlack = PHOTOMETRIC_MINISBLACK;
constexpr uint16_t kWhite = PHOTOMETRIC_MINISWHITE;
constexpr uint16_t kRgb = PHOTOMETRIC_RGB;

INSTANTIATE_TEST_SUITE_P(
    Layouts, StripsTest,
    ::testing::Values(
        StripCase{"grey_none_rows8", kBlack, 1, COMPRESSION_NONE, 1, 8, 37, 21, 1},
        StripCase{"grey_lzw_rows3", kBlack, 1, COMPRESSION_LZW, 1, 3, 64, 40, 1},
        StripCase{"grey_lzw_predictor", kBlack, 1, COMPRESSION_LZW, 2, 5, 63, 17, 1},
        StripCase{"grey_deflate_one_strip", kBlack, 1, COMPRESSION_ADOBE_DEFLATE, 2, 1000, 50, 30,
                  1},
        StripCase{"grey_packbits_rows1", kBlack, 1, COMPRESSION_PACKBITS, 1, 1, 33, 9, 1},
        StripCase{"grey_jpeg", kBlack, 1, COMPRESSION_JPEG, 1, 16, 48, 40, 1},
        StripCase{"white_lzw", kWhite, 1, COMPRESSION_LZW, 1, 4, 30, 11, 1},
        StripCase{"white_none_turned", kWhite, 1, COMPRESSION_NONE, 1, 2, 9, 5, 6},
        StripCase{"grey_1x1", kBlack, 1, COMPRESSION_LZW, 1, 1, 1, 1, 1},
        StripCase{"grey_flipped", kBlack, 1, COMPRESSION_LZW, 2, 7, 19, 13, 3},
        StripCase{"grey_turned_left", kBlack, 1, COMPRESSION_LZW, 1, 6, 21, 10, 8},
        StripCase{"rgb_none", kRgb, 3, COMPRESSION_NONE, 1, 8, 31, 19, 1},
        StripCase{"rgb_lzw_predictor", kRgb, 3, COMPRESSION_LZW, 2, 3, 45, 23, 1},
        StripCase{"rgb_deflate", kRgb, 3, COMPRESSION_ADOBE_DEFLATE, 1, 64, 70, 66, 1},
        StripCase{"rgb_jpeg", kRgb, 3, COMPRESSION_JPEG, 1, 8, 40, 24, 1},
        StripCase{"rgb_turned", kRgb, 3, COMPRESSION_LZW, 1, 4, 11, 7, 5}),
    [](const ::testing::TestParamInfo<StripCase>& i) { return Describe(i.param); });

// A strip whose LZW data is overwritten, first or last, fails the decode
// (as the RGBA reader fails it) rather than giving rows nobody wrote.
TEST(Strips, DamagedStripsFailTheDecode) {
  ScratchDir dir;
  const fs::path p = dir / "d.tif";
  WriteStrips(p, {"d", kBlack, 1, COMPRESSION_LZW, 1, 4, 64, 64, 1});
  const Bytes whole = ReadAll(p);
  // libtiff writes the strips from byte 8 and the directory after them.
  const size_t dirAt = size_t{whole[4]} | (size_t{whole[5]} << 8) | (size_t{whole[6]} << 16) |
                       (size_t{whole[7]} << 24);
  ASSERT_LT(dirAt, whole.size());
  ASSERT_GT(dirAt, 8u + 40u);
  Bytes first = whole;
  std::fill(first.begin() + 8, first.begin() + 8 + 40, uint8_t{0xFF});
  Bytes last = whole;
  std::fill(last.begin() + static_cast<ptrdiff_t>(dirAt) - 30,
            last.begin() + static_cast<ptrdiff_t>(dirAt), uint8_t{0xFF});
  for (const Bytes* b : {&first, &last}) {
    try {
      (void)Decode(*b);
      ADD_FAILURE() << "a damaged strip decoded";
    } catch (const ImagingError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Corrupt) << e.what();
    }
  }
}

// Every corpus TIFF whose first directory libtiff's RGBA reader takes gives
// the same picture, whichever of the decoder's paths reads it.
TEST(Strips, CorpusTiffsMatchTheRgbaReader) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  int compared = 0;
  for (const auto& e : fs::recursive_directory_iterator(tessaly::test::CorpusDir())) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".tif" && ext != ".tiff")) continue;
    Frame want;
    if (!Reference(e.path(), want)) continue;
    uint16_t bits = 0;
    uint16_t extraCount = 0;
    if (TIFF* t = TIFFOpen(e.path().c_str(), "r")) {
      uint16_t* extraTypes = nullptr;
      TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
      TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
      TIFFClose(t);
    }
    // Other depths are scaled and mapped as before; alpha is composited on
    // white by the decoder and not by the reference.
    if (bits != 8 || extraCount != 0) continue;
    SCOPED_TRACE(e.path().string());
    Frame got;
    try {
      got = Decode(ReadAll(e.path()));
    } catch (const ImagingError& err) {
      ADD_FAILURE() << err.what();
      continue;
    }
    // The reference keeps grey as grey only for grey photometrics; a grey
    // palette becomes grey in the decoder, so compare the grey ones only.
    if (got.kind != want.kind) continue;
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    EXPECT_TRUE(got.pixels == want.pixels);
    ++compared;
  }
  EXPECT_GT(compared, 3);
}

}  // namespace
