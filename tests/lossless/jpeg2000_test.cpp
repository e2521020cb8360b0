// tessaly-cli --lossless over JPEG 2000: a file whose picture a reader of
// JPXDecode data shows as our decoder reads it goes in whole (the image
// stream holds the file's bytes, qpdf finds the document sound, poppler
// renders the page as the decoded picture, give or take one where deep
// samples are narrowed to 8 bits); every other file is decoded, as
// without the rule. The files are made here with openjpeg.
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/lossless/pdf_readback.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::Decode;
using test::Difference;
using test::ListImages;
using test::Picture;
using test::RenderPage;
using test::RunCommand;
using test::ScratchDir;
using test::Tool;

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 64, kHeight = 40;

// The sample of component c at picture position (x, y) at `depth` bits:
// blocks of 8 x 8 of different colours, with low bits that vary inside a
// block when the depth has them beyond 8.
uint32_t Sample(uint32_t x, uint32_t y, uint32_t c, int depth) {
  const uint32_t block = x / 8 + y / 8 * 8;
  const uint32_t v8 = (block * 37 + c * 101 + 19) & 0xFF;
  if (depth <= 8) return v8 >> (8 - depth);
  const uint32_t low = (x * 7 + y * 3 + c) & ((1u << (depth - 8)) - 1);
  return v8 << (depth - 8) | low;
}

struct Jpeg2000Recipe {
  bool jp2 = true;
  std::vector<int> depths = {8, 8, 8};  // one per component
  OPJ_COLOR_SPACE space = OPJ_CLRSPC_SRGB;
  uint32_t chromaStep = 1;   // the sampling steps of components 1 and 2, both ways
  uint32_t chromaStepY = 0;  // when not 0, the vertical step of components 1 and 2
  int alpha = -1;            // the component marked as opacity
  bool isSigned = false;
};

// The picture coded without loss (reversible 5/3) into a JP2 file or a
// bare codestream.
Bytes Jpeg2000(const Jpeg2000Recipe& s) {
  const auto n = static_cast<uint32_t>(s.depths.size());
  std::vector<opj_image_cmptparm_t> parms(n);
  for (uint32_t c = 0; c < n; ++c) {
    opj_image_cmptparm_t& p = parms[c];
    p = {};
    const bool chroma = c == 1 || c == 2;
    p.dx = chroma ? s.chromaStep : 1;
    p.dy = chroma ? (s.chromaStepY != 0 ? s.chromaStepY : s.chromaStep) : 1;
    p.w = (kWidth + p.dx - 1) / p.dx;
    p.h = (kHeight + p.dy - 1) / p.dy;
    p.prec = static_cast<OPJ_UINT32>(s.depths[c]);
    p.sgnd = s.isSigned ? 1 : 0;
  }
  std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(
      opj_image_create(n, parms.data(), s.space), opj_image_destroy);
  if (!image) throw std::runtime_error("openjpeg made no image");
  image->x1 = kWidth;
  image->y1 = kHeight;
  for (uint32_t c = 0; c < n; ++c) {
    opj_image_comp_t& comp = image->comps[c];
    for (uint32_t y = 0; y < comp.h; ++y) {
      for (uint32_t x = 0; x < comp.w; ++x) {
        auto v = static_cast<int32_t>(Sample(x * comp.dx, y * comp.dy, c, s.depths[c]));
        if (s.isSigned) v -= 1 << (s.depths[c] - 1);
        comp.data[y * comp.w + x] = v;
      }
    }
    if (static_cast<int>(c) == s.alpha) comp.alpha = 1;
  }
  std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(
      opj_create_compress(s.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K), opj_destroy_codec);
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.numresolution = 3;
  params.tcp_mct = n >= 3 && s.space == OPJ_CLRSPC_SRGB && s.chromaStep == 1 ? 1 : 0;
  ScratchDir dir;
  const fs::path path = dir / (s.jp2 ? "picture.jp2" : "picture.j2k");
  std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(
      opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE), opj_stream_destroy);
  if (!codec || !stream || !opj_setup_encoder(codec.get(), &params, image.get()) ||
      !opj_start_compress(codec.get(), image.get(), stream.get()) ||
      !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get())) {
    throw std::runtime_error("openjpeg could not code the picture");
  }
  stream.reset();
  const std::string bytes = test::ReadFile(path);
  return Bytes(bytes.begin(), bytes.end());
}

void Put(Bytes& b, uint64_t v, int bytes) {
  for (int s = 8 * (bytes - 1); s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

Bytes Box(const char (&type)[5], const Bytes& body) {
  Bytes b;
  b.reserve(8 + body.size());
  Put(b, 8 + body.size(), 4);
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// A JP2 file whose one component indexes a palette of 16 entries of
// `columns` (1: grey, 3: sRGB) at `depth` bits, each channel mapped
// through its column.
Bytes PaletteJp2(int columns, int depth, int indexDepth) {
  Jpeg2000Recipe index;
  index.jp2 = false;
  index.depths = {indexDepth};
  index.space = OPJ_CLRSPC_GRAY;
  const Bytes codestream = Jpeg2000(index);
  const int bytesPer = depth > 8 ? 2 : 1;
  Bytes ihdr;
  Put(ihdr, kHeight, 4);
  Put(ihdr, kWidth, 4);
  Put(ihdr, 1, 2);
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(indexDepth - 1), 7, 0, 0});
  Bytes colr = {1, 0, 0};
  Put(colr, columns == 1 ? 17 : 16, 4);
  const uint32_t entries = 1u << indexDepth;
  Bytes pclr;
  Put(pclr, entries, 2);
  pclr.push_back(static_cast<uint8_t>(columns));
  for (int c = 0; c < columns; ++c) pclr.push_back(static_cast<uint8_t>(depth - 1));
  for (uint32_t e = 0; e < entries; ++e) {
    for (int c = 0; c < columns; ++c) {
      Put(pclr, (e * 5297u + static_cast<uint32_t>(c) * 21011u + 1000u) % (1u << depth), bytesPer);
    }
  }
  Bytes cmap;
  for (int c = 0; c < columns; ++c) cmap.insert(cmap.end(), {0, 0, 1, static_cast<uint8_t>(c)});
  Bytes header = Box("ihdr", ihdr);
  for (const Bytes& b : {Box("colr", colr), Box("pclr", pclr), Box("cmap", cmap)}) {
    header.insert(header.end(), b.begin(), b.end());
  }
  Bytes out = Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A});
  for (const Bytes& b : {Box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '}),
                         Box("jp2h", header), Box("jp2c", codestream)}) {
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// `file` written as the input and converted with --lossless (qpdf finding
// nothing wrong); the PDF and the images it holds.
struct Converted {
  fs::path input;
  fs::path pdf;
  std::vector<test::ListedImage> images;
};

Converted Convert(const ScratchDir& dir, const Bytes& file) {
  Converted c;
  c.input = dir / "input.jp2";
  test::WriteFile(c.input, std::string(file.begin(), file.end()));
  c.pdf = dir / "out.pdf";
  const test::CommandResult r = RunCommand({(test::BinDir() / "tessaly-cli").string(), "-q", "-y",
                                            "--lossless", "-o", c.pdf.string(), c.input.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const test::CommandResult check = RunCommand({Tool("qpdf"), "--check", c.pdf.string()});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  c.images = ListImages(c.pdf);
  return c;
}

// The object number of the page's image (qpdf's page listing).
std::string ImageObject(const fs::path& pdf) {
  const std::string out =
      RunCommand({Tool("qpdf"), "--show-pages", "--with-images", pdf.string()}).out;
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(R"(/\w+: (\d+) 0 R, \d+ x \d+)"))) return {};
  return m[1];
}

size_t Colours(const Picture& p) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
    seen.insert(uint32_t{p.rgb[i]} << 16 | uint32_t{p.rgb[i + 1]} << 8 | p.rgb[i + 2]);
  }
  return seen.size();
}

struct Case {
  const char* name;
  Bytes file;
  std::string colour;  // as pdfimages lists it: gray, rgb
  int depth;
  bool samplesAreColours = false;  // the page shows Sample() narrowed
};

Jpeg2000Recipe Recipe(bool jp2, std::vector<int> depths) {
  Jpeg2000Recipe s;
  s.jp2 = jp2;
  s.space = depths.size() == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB;
  s.depths = std::move(depths);
  return s;
}

TEST(Jpeg2000Lossless, AFileAReaderShowsAsItIsGoesInWhole) {
  const Case cases[] = {
      {"JP2 colour, 8 bits", Jpeg2000(Recipe(true, {8, 8, 8})), "rgb", 8, true},
      {"JP2 grey, 8 bits", Jpeg2000(Recipe(true, {8})), "gray", 8, true},
      {"codestream colour, 8 bits", Jpeg2000(Recipe(false, {8, 8, 8})), "rgb", 8, true},
      {"JP2 colour, 12 bits", Jpeg2000(Recipe(true, {12, 12, 12})), "rgb", 12, true},
      {"JP2 grey, 9 bits", Jpeg2000(Recipe(true, {9})), "gray", 9, true},
      {"codestream grey, 16 bits", Jpeg2000(Recipe(false, {16})), "gray", 16, true},
      {"JP2 colour, 16 bits", Jpeg2000(Recipe(true, {16, 16, 16})), "rgb", 16, true},
      {"sRGB palette over 4-bit indices", PaletteJp2(3, 8, 4), "rgb", 8},
      {"grey palette", PaletteJp2(1, 8, 8), "gray", 8},
      {"sRGB palette of 16-bit colours", PaletteJp2(3, 16, 4), "rgb", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const auto [input, pdf, images] = Convert(dir, c.file);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].coding, "jpx");
    EXPECT_EQ(images[0].colour, c.colour);
    EXPECT_EQ(images[0].width, static_cast<int>(kWidth));
    EXPECT_EQ(images[0].height, static_cast<int>(kHeight));
    // The file's bytes, the filter, and no depth of the image's own.
    const std::string object = ImageObject(pdf);
    ASSERT_FALSE(object.empty());
    const std::string raw =
        RunCommand({Tool("qpdf"), "--show-object=" + object, "--raw-stream-data", pdf.string()})
            .out;
    EXPECT_TRUE(raw == std::string(c.file.begin(), c.file.end()))
        << "the file did not come back unchanged";
    const std::string dict =
        RunCommand({Tool("qpdf"), "--show-object=" + object, pdf.string()}).out;
    EXPECT_TRUE(std::regex_search(dict, std::regex(R"(/Filter\s*/JPXDecode)"))) << dict;
    EXPECT_EQ(dict.find("/BitsPerComponent"), std::string::npos) << dict;
    EXPECT_EQ(dict.find("/SMaskInData"), std::string::npos) << dict;
    const std::string info = RunCommand({Tool("pdfinfo"), pdf.string()}).out;
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(PDF version:\s*1\.5)"))) << info;
    // Shown as decoded: deep samples narrowed, rounded or cut.
    const Picture page = RenderPage(dir, pdf);
    const Picture decoded = Decode(input);
    EXPECT_GE(Colours(decoded), 8u);
    EXPECT_EQ(Difference(page, decoded, c.depth > 8 ? 1 : 0), "");
    if (!c.samplesAreColours) continue;
    // And that is the picture coded, whatever our decoder reads.
    for (uint32_t y = 4; y < kHeight; y += 8) {
      for (uint32_t x = 4; x < kWidth; x += 8) {
        for (uint32_t k = 0; k < 3; ++k) {
          const uint32_t written =
              Sample(x, y, c.colour == "gray" ? 0 : k, c.depth) >> (c.depth - 8);
          const int shown = page.rgb[(size_t{y} * kWidth + x) * 3 + k];
          EXPECT_LE(std::abs(shown - static_cast<int>(written)), 1) << x << "," << y;
        }
      }
    }
  }
}

TEST(Jpeg2000Lossless, AnyOtherFileIsDecodedAsWithoutTheRule) {
  auto with = [](Jpeg2000Recipe s, auto change) {
    change(s);
    return Jpeg2000(s);
  };
  const Case cases[] = {
      // Read as opacity by the decoder, composited on white.
      {"colour and alpha", with(Recipe(true, {8, 8, 8, 8}), [](Jpeg2000Recipe& s) { s.alpha = 3; }),
       "", 8},
      {"grey and alpha", with(Recipe(true, {8, 8}), [](Jpeg2000Recipe& s) { s.alpha = 1; }), "", 8},
      {"16-bit colour and alpha",
       with(Recipe(true, {16, 16, 16, 16}), [](Jpeg2000Recipe& s) { s.alpha = 3; }), "", 16},
      {"4:2:0 colour", with(Recipe(true, {8, 8, 8}), [](Jpeg2000Recipe& s) { s.chromaStep = 2; }),
       "", 8},
      {"4:2:2 sYCC",
       with(Recipe(true, {8, 8, 8}),
            [](Jpeg2000Recipe& s) {
              s.space = OPJ_CLRSPC_SYCC, s.chromaStep = 2, s.chromaStepY = 1;
            }),
       "", 8},
      {"sYCC", with(Recipe(true, {8, 8, 8}), [](Jpeg2000Recipe& s) { s.space = OPJ_CLRSPC_SYCC; }),
       "", 8},
      {"4-bit colour", Jpeg2000(Recipe(true, {4, 4, 4})), "", 4},
      {"1-bit grey codestream", Jpeg2000(Recipe(false, {1})), "", 1},
      {"depths of 12 and 8", Jpeg2000(Recipe(true, {12, 8, 8})), "", 12},
      {"signed 12-bit grey", with(Recipe(true, {12}), [](Jpeg2000Recipe& s) { s.isSigned = true; }),
       "", 12},
      {"palette of 4-bit colours", PaletteJp2(3, 4, 4), "", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const auto [input, pdf, images] = Convert(dir, c.file);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NE(images[0].coding, "jpx");
    const Picture decoded = Decode(input);
    EXPECT_GE(Colours(decoded), c.depth == 1 ? 2u : 8u);
    EXPECT_EQ(Difference(RenderPage(dir, pdf), decoded, 0), "");
  }
}

}  // namespace
}  // namespace tessaly
