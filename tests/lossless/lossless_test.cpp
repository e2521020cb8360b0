// tessaly-cli --lossless: the way each kind of input takes (as poppler's
// pdfimages lists the image: coding, colour, depth), the picture poppler
// renders against the input as our decoder reads it, and JPEGs used as they
// are coming back byte for byte.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "tests/engine/jpeg_fixture.h"
#include "tests/lossless/pdf_readback.h"
#include "tests/support/jpeg_bytes.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::Decode;
using test::Difference;
using test::ListedImage;
using test::ListImages;
using test::Picture;
using test::RenderPage;
using test::RunCommand;
using test::RunTool;
using test::ScratchDir;
using test::Tool;

// A pseudo-random byte sequence, the same on every run.
class Noise {
 public:
  uint8_t Next() {
    // The multiplication wraps modulo 2^32, which is well defined for unsigned values. The low
    // bits of such a generator repeat after short periods, so the byte is taken from bits 16 to
    // 23. The first one is 108.
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<uint8_t>(state_ >> 16);
  }

 private:
  // The fixed seed makes each new Noise start the same sequence again.
  uint32_t state_ = 7;
};

using test::PngPicture;
using test::WritePng;

// The generator comes by reference so that each row continues the sequence; a copy would make all
// rows equal.
std::vector<uint8_t> NoiseRow(Noise& noise, size_t n) {
  std::vector<uint8_t> r(n);
  for (auto& b : r) b = noise.Next();
  return r;
}

void InsertAfterSoi(const fs::path& path, const std::string& segment) {
  std::string bytes = test::ReadFile(path);
  // The SOI marker takes the first two bytes of a JPEG, so the segment becomes the first one after
  // it.
  bytes.insert(2, segment);
  test::WriteFile(path, bytes);
}

// Inputs, written into the scratch folder.
fs::path MakeJpeg(const ScratchDir& dir, int components, bool noise = true) {
  // The name is fixed, so a second call in the same folder replaces the first picture.
  const fs::path p = dir / "in.jpg";
  test::WriteTestJpeg(p.string(), 40, 30, components, noise);
  return p;
}

// jpegtran recodes the existing coefficients without quantising them again, so the picture stays
// that of the plain file and only its coding differs.
fs::path Jpegtran(const ScratchDir& dir, const std::string& option) {
  const fs::path plain = MakeJpeg(dir, 3);
  const fs::path p = dir / "coded.jpg";
  RunTool({Tool("jpegtran"), option, "-outfile", p.string(), plain.string()});
  return p;
}

fs::path WithExif(const ScratchDir& dir, int orientation) {
  const fs::path p = MakeJpeg(dir, 3);
  InsertAfterSoi(p, test::ExifOrientationSegment(orientation));
  return p;
}

fs::path Truncated(const ScratchDir& dir) {
  const fs::path p = MakeJpeg(dir, 3);
  std::string bytes = test::ReadFile(p);
  // Keeps the first four fifths, so the headers and the start of the scan remain while the end,
  // with its closing marker, is lost.
  bytes.resize(bytes.size() * 4 / 5);
  test::WriteFile(p, bytes);
  return p;
}

fs::path Png(const ScratchDir& dir, PngPicture picture) {
  const fs::path p = dir / "in.png";
  WritePng(p, picture);
  return p;
}

// Each channel steps by a different amount and wraps at 256: colour 4 is 92, 187 and 284 - 256 =
// 28.
std::vector<png_color> Colours(int n) {
  std::vector<png_color> c;
  for (int i = 0; i < n; ++i) {
    c.push_back({static_cast<png_byte>(i * 23), static_cast<png_byte>(255 - i * 17),
                 static_cast<png_byte>(i * 71)});
  }
  return c;
}

PngPicture PngRgbNoise(int depth) {
  PngPicture s;
  s.depth = depth;
  // Shared ownership lets the generator outlive this function and keeps one sequence going even
  // when the PngPicture, and with it the row function, is copied.
  auto noise = std::make_shared<Noise>();
  s.row = [noise](uint32_t, size_t n) { return NoiseRow(*noise, n); };
  return s;
}

PngPicture PngPalette(int colours, int depth) {
  PngPicture s;
  s.colourType = PNG_COLOR_TYPE_PALETTE;
  s.depth = depth;
  s.palette = Colours(colours);
  s.row = [colours, depth](uint32_t y, size_t n) {
    std::vector<uint8_t> r(n, 0);
    for (uint32_t x = 0; x < 40; ++x) {
      const auto index = static_cast<uint32_t>((x / 5 + y / 4) % static_cast<uint32_t>(colours));
      const size_t bit = size_t{x} * static_cast<size_t>(depth);
      r[bit / 8] =
          static_cast<uint8_t>(r[bit / 8] | (index << (8 - static_cast<int>(bit % 8) - depth)));
    }
    return r;
  };
  return s;
}

PngPicture PngGrey(int depth) {
  PngPicture s;
  s.colourType = PNG_COLOR_TYPE_GRAY;
  s.depth = depth;
  // Each noise byte fills a whole byte of the row, so at depth 1 it supplies eight pixels.
  auto noise = std::make_shared<Noise>();
  s.row = [noise](uint32_t, size_t n) { return NoiseRow(*noise, n); };
  return s;
}

PngPicture PngRgba() {
  PngPicture s = PngRgbNoise(8);
  // Only the colour type changes. The row length is asked from libpng, so the noise then covers
  // 160 bytes instead of 120 and the alpha values are noise too.
  s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  return s;
}

PngPicture PngPaletteWithTransparency() {
  PngPicture s = PngPalette(10, 4);
  // Colour 0 is opaque, 1 fully transparent and 2 about half; colours 3 to 9 have no entry and
  // stay opaque. Blending cannot add colours, so the result still fits 4 bits.
  s.paletteAlpha = {255, 0, 128};
  return s;
}

// A 1-bit page as a G4 TIFF: round shapes, which CCITT codes in far fewer
// bytes than zlib, or a regular pattern of blocks, which zlib codes better.
fs::path G4Tiff(const ScratchDir& dir, bool blocks = false, int rowsPerStrip = 0) {
  const fs::path pbm = dir / "page.pbm";
  std::ostringstream out;
  out << "P1\n300 200\n";
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      const bool ink = blocks ? (x / 10 + y / 10) % 3 == 0
                              : (x - 150) * (x - 150) + (y - 100) * (y - 100) < 90 * 90 ||
                                    3 * (x - 40) * (x - 40) + (y - 160) * (y - 160) < 900;
      out << (ink ? "1 " : "0 ");
    }
    out << "\n";
  }
  test::WriteFile(pbm, out.str());
  const fs::path tif = dir / (blocks ? "blocks.tif" : "page.tif");
  std::vector<std::string> argv = {Tool("pnmtotiff"), "-g4"};
  if (rowsPerStrip > 0) argv.insert(argv.end(), {"-rowsperstrip", std::to_string(rowsPerStrip)});
  argv.push_back(pbm.string());
  const test::CommandResult r = RunCommand(argv);
  if (r.exitCode != 0) throw std::runtime_error("pnmtotiff failed: " + r.err);
  test::WriteFile(tif, r.out);
  return tif;
}

// An 8-bit BMP of five colours (decoded, then stored with a palette).
fs::path PaletteBmp(const ScratchDir& dir) {
  std::ostringstream ppm;
  ppm << "P3\n40 30\n255\n";
  static const int kColours[5][3] = {
      {255, 0, 0}, {0, 128, 0}, {10, 20, 30}, {250, 250, 0}, {255, 255, 255}};
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const int* c = kColours[(x / 7 + y / 5) % 5];
      ppm << c[0] << ' ' << c[1] << ' ' << c[2] << ' ';
    }
    ppm << "\n";
  }
  const test::CommandResult r = RunCommand({Tool("ppmtobmp"), "-bpp", "8"}, ppm.str());
  if (r.exitCode != 0) throw std::runtime_error("ppmtobmp failed: " + r.err);
  const fs::path p = dir / "in.bmp";
  test::WriteFile(p, r.out);
  return p;
}

// An 8-bit grey TIFF of noise.
fs::path GreyTiff(const ScratchDir& dir) {
  Noise noise;
  std::string pgm = "P5\n40 30\n255\n";
  // The samples follow the single line end after the maxval, one byte for each of the 1200 pixels.
  for (int i = 0; i < 40 * 30; ++i) pgm.push_back(static_cast<char>(noise.Next()));
  const test::CommandResult r = RunCommand({Tool("pnmtotiff"), "-lzw"}, pgm);
  if (r.exitCode != 0) throw std::runtime_error("pnmtotiff failed: " + r.err);
  const fs::path p = dir / "grey.tif";
  test::WriteFile(p, r.out);
  return p;
}

// ---------------------------------------------------------------------------
// Reading the output

fs::path Convert(const ScratchDir& dir, const fs::path& input,
                 const std::vector<std::string>& extra = {},
                 const std::vector<std::string>& env = {}) {
  const fs::path pdf = dir / "out.pdf";
  std::vector<std::string> argv = {
      (test::BinDir() / "tessaly-cli").string(), "-q", "-y", "--lossless", "-o", pdf.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(input.string());
  const test::CommandResult r = RunCommand(argv, {}, env);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return pdf;
}

// ---------------------------------------------------------------------------

struct Case {
  const char* name;
  // Writes the input into the given folder and returns its path. It is called inside the test, so
  // building the table creates no files.
  std::function<fs::path(const ScratchDir&)> make;
  const char* coding;  // as pdfimages -list names it
  const char* colour;
  int bitsPerComponent;
  bool asIs;      // the JPEG comes back byte for byte
  // 0 demands equal samples and fits every case whose decoded pixels are stored without loss.
  int tolerance;  // rendered page against our decoding, per sample
};

// A JPEG used as it is is decoded by poppler's JPEG library, not ours:
// grey and colour come out within a step; CMYK goes through poppler's own
// conversion to RGB, which is not the plain product ours computes.
constexpr int kJpegTolerance = 2;
// Wide enough for the two CMYK conversions to differ, so this case checks the picture only
// roughly; the byte comparison is the strict check there.
constexpr int kCmykTolerance = 64;

const Case kCases[] = {
    {"JPEG grey", [](const ScratchDir& d) { return MakeJpeg(d, 1); }, "jpeg", "gray", 8, true,
     kJpegTolerance},
    {"JPEG RGB", [](const ScratchDir& d) { return MakeJpeg(d, 3); }, "jpeg", "rgb", 8, true,
     kJpegTolerance},
    {"JPEG CMYK with the Adobe marker", [](const ScratchDir& d) { return MakeJpeg(d, 4, false); },
     "jpeg", "cmyk", 8, true, kCmykTolerance},
    {"JPEG progressive", [](const ScratchDir& d) { return Jpegtran(d, "-progressive"); }, "jpeg",
     "rgb", 8, true, kJpegTolerance},
    {"JPEG EXIF orientation 1", [](const ScratchDir& d) { return WithExif(d, 1); }, "jpeg", "rgb",
     8, true, kJpegTolerance},
    // Decoded (mirrored upright, decoded from arithmetic coding) and stored
    // without loss. (A JPEG cut short is neither: it fails, see below. One
    // that only turns keeps its bytes and turns its page: colour_test.)
    {"JPEG EXIF orientation 5", [](const ScratchDir& d) { return WithExif(d, 5); }, "image", "rgb",
     8, false, 0},
    {"JPEG arithmetic coded", [](const ScratchDir& d) { return Jpegtran(d, "-arithmetic"); },
     "image", "rgb", 8, false, 0},
    // PNG image data lent as it is.
    {"PNG RGB", [](const ScratchDir& d) { return Png(d, PngRgbNoise(8)); }, "image", "rgb", 8,
     false, 0},
    // Image data of over a megabyte goes to the writer through a file, not
    // held in memory as a small picture's is.
    {"PNG RGB of over a megabyte",
     [](const ScratchDir& d) {
       PngPicture s = PngRgbNoise(8);
       s.width = 700;
       s.height = 600;
       return Png(d, s);
     },
     "image", "rgb", 8, false, 0},
    {"PNG palette", [](const ScratchDir& d) { return Png(d, PngPalette(10, 4)); }, "image", "index",
     4, false, 0},
    {"PNG palette, indices beyond it",
     [](const ScratchDir& d) {
       PngPicture s = PngPalette(10, 4);
       s.palette.resize(6);  // indices 6 to 9 have no colour: black
       return Png(d, s);
     },
     "image", "index", 4, false, 0},
    {"PNG grey", [](const ScratchDir& d) { return Png(d, PngGrey(8)); }, "image", "gray", 8, false,
     0},
    {"PNG 1-bit", [](const ScratchDir& d) { return Png(d, PngGrey(1)); }, "image", "gray", 1, false,
     0},
    // 16 bits lent as they are too; poppler narrows them to 8 its own
    // way, a level apart from libpng's rounding at most.
    {"PNG 16-bit", [](const ScratchDir& d) { return Png(d, PngRgbNoise(16)); }, "image", "rgb", 16,
     false, 1},
    // PNG decoded and coded again.
    {"PNG with alpha", [](const ScratchDir& d) { return Png(d, PngRgba()); }, "image", "rgb", 8,
     false, 0},
    {"PNG palette with transparency",
     [](const ScratchDir& d) { return Png(d, PngPaletteWithTransparency()); }, "image", "index", 4,
     false, 0},
    // Other formats.
    {"TIFF G4", [](const ScratchDir& d) { return G4Tiff(d); }, "ccitt", "gray", 1, false, 0},
    // Several strips: decoded, known to be black and white, and coded again.
    {"TIFF G4 of several strips", [](const ScratchDir& d) { return G4Tiff(d, false, 50); }, "ccitt",
     "gray", 1, false, 0},
    {"TIFF G4 that zlib codes smaller", [](const ScratchDir& d) { return G4Tiff(d, true); },
     "image", "gray", 1, false, 0},
    {"TIFF 8-bit grey", GreyTiff, "image", "gray", 8, false, 0},
    {"BMP 8-bit palette", PaletteBmp, "image", "index", 4, false, 0},
};

// GoogleTest finds this by the argument's type and shows the name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LosslessPaths : public ::testing::TestWithParam<Case> {};

TEST_P(LosslessPaths, TakesItsWayAndShowsTheSamePicture) {
  const Case& c = GetParam();
  ScratchDir dir;
  const fs::path input = c.make(dir);
  const fs::path pdf = Convert(dir, input);

  const test::CommandResult check = RunCommand({Tool("qpdf"), "--check", pdf.string()});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  const std::vector<ListedImage> images = ListImages(pdf);
  // Has to stop the test, since the next lines read images[0].
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].coding, c.coding);
  EXPECT_EQ(images[0].colour, c.colour);
  EXPECT_EQ(images[0].bitsPerComponent, c.bitsPerComponent);

  // Our own decoding gives the reference size too. With orientation 6 the 40x30 picture is turned,
  // so the size in the JPEG header would be the wrong one to compare with.
  const Picture ref = Decode(input);
  EXPECT_EQ(images[0].width, static_cast<int>(ref.width));
  EXPECT_EQ(images[0].height, static_cast<int>(ref.height));
  // Comparing with an empty string makes a failure print the first differing pixel.
  EXPECT_EQ(Difference(RenderPage(dir, pdf), ref, c.tolerance), "");

  if (c.asIs) {
    // With -j a JPEG stream is written out as it is stored, and the first image gets the number
    // 000.
    RunTool({Tool("pdfimages"), "-j", pdf.string(), (dir / "x").string()});
    // Comparing inside EXPECT_TRUE keeps the two binary files out of the failure message.
    EXPECT_TRUE(test::ReadFile(dir / "x-000.jpg") == test::ReadFile(input))
        << "the JPEG did not come back unchanged";
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, LosslessPaths, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p != '\0'; ++p) {
                             // Test names may hold only letters, digits and underscores, and must
                             // be unique, so two cases must not differ in punctuation alone. "TIFF
                             // G4" becomes TIFF_G4.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Encryption applies to the stored data as to JPEGs: the palette (a string
// of the image's dictionary) and the image data read back with the password.
TEST(Lossless, EncryptedPagesReadBackWithThePassword) {
  ScratchDir dir;
  const fs::path png = Png(dir, PngPalette(10, 4));
  for (const char* keyLength : {"40", "128"}) {
    const fs::path pdf =
        Convert(dir, png, {"--encrypt", "--key-length", keyLength},
                {"TESSALY_USER_PASSWORD=open sesame", "TESSALY_OWNER_PASSWORD=owner"});
    // The password contains a blank and is passed within a single argument, so it needs no
    // quoting.
    const test::CommandResult check =
        RunCommand({Tool("qpdf"), "--password=open sesame", "--check", pdf.string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const std::vector<ListedImage> images = ListImages(pdf, "open sesame");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].colour, "index");
    // A tolerance of 0 on an index image checks both parts at once: a palette or pixel data
    // decrypted wrongly would change colours.
    EXPECT_EQ(Difference(RenderPage(dir, pdf, "open sesame"), Decode(png), 0), "") << keyLength;
  }
}

// The frames of a multi-page file each take their own way; pages keep the
// size the run gives them.
TEST(Lossless, EveryFrameOfAMultiPageFile) {
  ScratchDir dir;
  const fs::path g4 = G4Tiff(dir);
  const fs::path grey = GreyTiff(dir);
  const fs::path both = dir / "both.tif";
  // tiffcp keeps the order of its inputs, so the G4 page is the first frame and the grey one the
  // second.
  RunTool({Tool("tiffcp"), g4.string(), grey.string(), both.string()});
  // On A4 an image pixel is no longer one point, so this test does not use RenderPage and looks at
  // the image list and the page size instead.
  const fs::path pdf = Convert(dir, both, {"--page-size", "A4"});
  const std::vector<ListedImage> images = ListImages(pdf);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].coding, "ccitt");
  EXPECT_EQ(images[1].coding, "image");
  EXPECT_EQ(images[1].colour, "gray");
  const test::CommandResult info = RunCommand({Tool("pdfinfo"), pdf.string()});
  EXPECT_NE(info.out.find("Pages:           2\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("pts (A4)"), std::string::npos) << info.out;
}

// One PDF per image takes the same ways.
TEST(Lossless, SeparateFiles) {
  ScratchDir dir;
  const fs::path jpeg = MakeJpeg(dir, 3);
  const fs::path png = Png(dir, PngPalette(10, 4));
  const fs::path folder = dir / "out";
  fs::create_directory(folder);
  const test::CommandResult r =
      RunCommand({(test::BinDir() / "tessaly-cli").string(), "-q", "-y", "--lossless", "--separate",
                  "-o", folder.string(), jpeg.string(), png.string()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<ListedImage> fromJpeg = ListImages(folder / "in.pdf");
  ASSERT_EQ(fromJpeg.size(), 1u);
  EXPECT_EQ(fromJpeg[0].coding, "jpeg");
  const std::vector<ListedImage> fromPng = ListImages(folder / "in (2).pdf");
  ASSERT_EQ(fromPng.size(), 1u);
  EXPECT_EQ(fromPng[0].colour, "index");
}

// A file that looks like a JPEG but cannot be decoded is not used as it
// is: the row fails as without the option. So does a JPEG cut short, which
// is neither used as it is nor completed with invented rows.
TEST(Lossless, AJpegThatCannotBeDecodedFailsAsBefore) {
  ScratchDir dir;
  const fs::path bad = dir / "bad.jpg";
  test::WriteFile(bad, std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x10\x00\x10\x03", 12) +
                           std::string(64, '\x55'));
  const fs::path cut = dir / "cut.jpg";
  fs::rename(Truncated(dir), cut);
  const fs::path good = MakeJpeg(dir, 3);
  const fs::path pdf = dir / "out.pdf";
  const test::CommandResult r =
      RunCommand({(test::BinDir() / "tessaly-cli").string(), "-y", "--lossless", "-o", pdf.string(),
                  bad.string(), cut.string(), good.string()});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(bad.string() + "\t载入文件失败"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(cut.string() + "\t载入文件失败"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(cut.string() + ": damaged: JPEG: data ends at row "), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find(good.string() + "\t成功"), std::string::npos) << r.out;
  EXPECT_EQ(ListImages(pdf).size(), 1u);
}

// The strips of a TIFF's pages, as tiffinfo -s lists them: offset and
// byte count of each strip of each directory, in order.
std::vector<std::pair<size_t, size_t>> TiffStrips(const fs::path& tif) {
  const test::CommandResult r = RunCommand({Tool("tiffinfo"), "-s", tif.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::pair<size_t, size_t>> strips;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    size_t index = 0;
    size_t offset = 0;
    size_t count = 0;
    if (std::sscanf(line.c_str(), " %zu: [ %zu, %zu]", &index, &offset, &count) == 3) {
      strips.emplace_back(offset, count);
    }
  }
  return strips;
}

// A page of one G4 strip goes into the PDF as that strip, byte for byte,
// at any frame of its file, and reads back as the same pixels; a page
// that zlib codes smaller, or that is not G4, is coded again.
TEST(Lossless, AGroup4StripIsLentAsItIs) {
  ScratchDir dir;
  const fs::path g4 = G4Tiff(dir);
  const fs::path blocks = G4Tiff(dir, true);
  const fs::path grey = GreyTiff(dir);
  const fs::path pages = dir / "pages.tif";
  RunTool(
      {Tool("tiffcp"), grey.string(), g4.string(), blocks.string(), g4.string(), pages.string()});
  const std::vector<std::pair<size_t, size_t>> strips = TiffStrips(pages);
  ASSERT_EQ(strips.size(), 4u);
  const fs::path pdf = Convert(dir, pages);
  const test::CommandResult check = RunCommand({Tool("qpdf"), "--check", pdf.string()});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  const std::vector<ListedImage> images = ListImages(pdf);
  ASSERT_EQ(images.size(), 4u);
  EXPECT_EQ(images[0].coding, "image");
  EXPECT_EQ(images[0].bitsPerComponent, 8);
  EXPECT_EQ(images[1].coding, "ccitt");
  EXPECT_EQ(images[2].coding, "image");
  EXPECT_EQ(images[2].bitsPerComponent, 1);
  EXPECT_EQ(images[3].coding, "ccitt");

  RunTool({Tool("pdfimages"), "-ccitt", pdf.string(), (dir / "x").string()});
  const std::string file = test::ReadFile(pages);
  for (int page : {1, 3}) {
    const auto [offset, count] = strips[static_cast<size_t>(page)];
    ASSERT_LE(offset + count, file.size());
    char name[32];
    std::snprintf(name, sizeof name, "x-%03d.ccitt", page);
    EXPECT_TRUE(test::ReadFile(dir / name) == file.substr(offset, count))
        << "page " << page + 1 << ": the strip did not come back unchanged";
  }
  // Rendered by poppler: the pixels our decoder reads from the page.
  const fs::path single = Convert(dir, g4);
  EXPECT_EQ(ListImages(single).at(0).coding, "ccitt");
  EXPECT_EQ(Difference(RenderPage(dir, single), Decode(g4), 0), "");
}

// Standard error of a run, with its output path named OUT.
std::string ErrWithOut(std::string text, const fs::path& pdf) {
  for (size_t at; (at = text.find(pdf.string())) != std::string::npos;) {
    text.replace(at, pdf.string().size(), "OUT");
  }
  return text;
}

// A damaged PNG is not lent as it is: it fails as it does without the
// option, with the same cause (where its data ends, for one cut short).
TEST(Lossless, ADamagedPngFailsAsWithoutTheOption) {
  ScratchDir dir;
  const std::string whole = test::ReadFile(Png(dir, PngRgbNoise(8)));
  const size_t idat = whole.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  std::string flipped = whole;
  flipped[idat + 40] = static_cast<char>(flipped[idat + 40] ^ 0x10);
  const struct {
    const char* name;
    std::string bytes;
    const char* cause;  // in both modes' standard error
  } kDamaged[] = {
      {"cut.png", whole.substr(0, idat + (whole.size() - idat) * 3 / 5), "data ends at row "},
      {"flipped.png", flipped, "damaged: PNG"},
  };
  const std::string cli = (test::BinDir() / "tessaly-cli").string();
  for (const auto& d : kDamaged) {
    const fs::path png = dir / d.name;
    test::WriteFile(png, d.bytes);
    const fs::path plainPdf = dir / "plain.pdf";
    const fs::path losslessPdf = dir / "lossless.pdf";
    const test::CommandResult plain =
        RunCommand({cli, "-y", "-o", plainPdf.string(), png.string()});
    const test::CommandResult lossless =
        RunCommand({cli, "-y", "--lossless", "-o", losslessPdf.string(), png.string()});
    EXPECT_NE(plain.exitCode, 0) << d.name;
    EXPECT_EQ(lossless.exitCode, plain.exitCode) << d.name << lossless.err;
    EXPECT_NE(lossless.err.find(d.cause), std::string::npos) << d.name << lossless.err;
    EXPECT_EQ(ErrWithOut(lossless.err, losslessPdf), ErrWithOut(plain.err, plainPdf)) << d.name;
    EXPECT_FALSE(fs::exists(losslessPdf)) << d.name;
  }
}

// A G4 strip whose codes do not decode cleanly is not lent: the page goes
// the way it goes without the option, to the same message.
TEST(Lossless, ADamagedGroup4StripIsNotLent) {
  ScratchDir dir;
  const fs::path g4 = G4Tiff(dir);
  const std::vector<std::pair<size_t, size_t>> strips = TiffStrips(g4);
  ASSERT_EQ(strips.size(), 1u);
  std::string bytes = test::ReadFile(g4);
  const auto [offset, count] = strips[0];
  // Zero bits from a third of the way on: no code of T.6 is all zeros.
  for (size_t i = offset + count / 3; i < offset + count; ++i) bytes[i] = '\0';
  const fs::path bad = dir / "bad.tif";
  test::WriteFile(bad, bytes);
  const std::string cli = (test::BinDir() / "tessaly-cli").string();
  const fs::path plainPdf = dir / "plain.pdf";
  const fs::path losslessPdf = dir / "lossless.pdf";
  const test::CommandResult plain = RunCommand({cli, "-y", "-o", plainPdf.string(), bad.string()});
  const test::CommandResult lossless =
      RunCommand({cli, "-y", "--lossless", "-o", losslessPdf.string(), bad.string()});
  EXPECT_EQ(lossless.exitCode, plain.exitCode) << plain.err << lossless.err;
  EXPECT_EQ(fs::exists(losslessPdf), fs::exists(plainPdf));
  EXPECT_EQ(ErrWithOut(lossless.err, losslessPdf), ErrWithOut(plain.err, plainPdf));
  if (fs::exists(losslessPdf)) {
    RunTool({Tool("pdfimages"), "-ccitt", losslessPdf.string(), (dir / "x").string()});
    EXPECT_FALSE(fs::exists(dir / "x-000.ccitt") &&
                 test::ReadFile(dir / "x-000.ccitt") == bytes.substr(offset, count))
        << "the damaged strip was lent as it is";
  }
}

}  // namespace
}  // namespace tessaly
