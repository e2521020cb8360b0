// The BMP, PCX and Netpbm decoders on the public corpus: the BMP Suite's
// reference renderings, its bad files, Netpbm's own converters as an
// independent decoder, and the reference table of the corpus.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/imaging_own/own_test_util.h"
#include "tests/support/test_support.h"

namespace tessaly::imaging::test {
namespace {

namespace fs = std::filesystem;
using tessaly::test::CorpusDir;
using tessaly::test::ReadFile;
using tessaly::test::RunCommand;

fs::path Pillow() { return CorpusDir() / "pillow"; }

Bytes Load(const fs::path& p) { return FromString(ReadFile(p)); }

// A picture as plain RGB rows, for comparisons.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<Rgb> pixels;
};

Picture FromFrame(const Frame& f) { return {f.width, f.height, AllPixels(f)}; }

// Reads a PNG with libpng's simplified interface, expanded to RGB.
Picture ReadPng(const fs::path& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture out;
  if (!png_image_begin_read_from_file(&image, p.c_str())) {
    ADD_FAILURE() << p << ": " << image.message;
    return out;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> buf(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
    ADD_FAILURE() << p << ": " << image.message;
    png_image_free(&image);
    return out;
  }
  out.width = image.width;
  out.height = image.height;
  for (size_t i = 0; i + 2 < buf.size(); i += 3)
    out.pixels.push_back({buf[i], buf[i + 1], buf[i + 2]});
  return out;
}

// Runs a Netpbm converter on a file and reads its output as RGB (through
// ppmtoppm, which turns PBM and PGM into plain 8-bit PPM). Empty when the
// converter refuses the file.
Picture NetpbmDecode(const std::string& tool, const fs::path& p) {
  const auto conv = RunCommand({"/usr/bin/" + tool, p.string()});
  if (conv.exitCode != 0 || conv.out.empty()) return {};
  const auto ppm = RunCommand({"/usr/bin/ppmtoppm"}, conv.out);
  if (ppm.exitCode != 0) return {};
  std::istringstream in(ppm.out);
  std::string magic;
  unsigned maxval = 0;
  Picture out;
  in >> magic >> out.width >> out.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) {
    ADD_FAILURE() << tool << " gave " << magic << " maxval " << maxval;
    return {};
  }
  const size_t n = static_cast<size_t>(out.width) * out.height;
  for (size_t i = 0; i < n; ++i) {
    char c[3];
    in.read(c, 3);
    out.pixels.push_back(
        {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])});
  }
  return out;
}

// Describes the first difference, or "" when the pictures are equal (each
// sample within the tolerance).
std::string Difference(const Picture& ours, const Picture& ref, int tolerance = 0) {
  if (ours.width != ref.width || ours.height != ref.height) {
    return "size " + std::to_string(ours.width) + "x" + std::to_string(ours.height) + " vs " +
           std::to_string(ref.width) + "x" + std::to_string(ref.height);
  }
  size_t differing = 0;
  std::string first;
  for (size_t i = 0; i < ours.pixels.size(); ++i) {
    const auto& p = ours.pixels[i];
    const auto& q = ref.pixels[i];
    if (std::abs(p[0] - q[0]) <= tolerance && std::abs(p[1] - q[1]) <= tolerance &&
        std::abs(p[2] - q[2]) <= tolerance) {
      continue;
    }
    if (differing++ == 0) {
      const auto& a = ours.pixels[i];
      const auto& b = ref.pixels[i];
      std::ostringstream s;
      s << "pixel (" << i % ours.width << "," << i / ours.width << ") ours " << int(a[0]) << ","
        << int(a[1]) << "," << int(a[2]) << " reference " << int(b[0]) << "," << int(b[1]) << ","
        << int(b[2]);
      first = s.str();
    }
  }
  return differing == 0 ? "" : std::to_string(differing) + " pixels differ, first " + first;
}

// `partial`: as a partial picture (a preview's, for a file cut short).
Picture DecodeOurs(const fs::path& p, bool partial = false) {
  const Bytes b = Load(p);
  const std::string ext = p.extension().string();
  Limits limits;
  limits.partialPictures = partial;
  DecodeResult r = ext == ".bmp"   ? DecodeBmp(Span(b), 0, limits)
                   : ext == ".pcx" ? DecodePcx(Span(b), 0, limits)
                                   : DecodePnm(Span(b), 0, limits);
  return FromFrame(r.frame);
}

// Every reference rendering whose BMP is in g/ or q/ matches our decode
// exactly; so do the suite's variants of the same picture.
TEST(BmpSuite, MatchesReferenceRenderings) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  const fs::path bmp = Pillow() / "bmp";
  std::vector<std::pair<fs::path, fs::path>> pairs;  // BMP, reference PNG
  for (const auto& e : fs::directory_iterator(bmp / "html")) {
    for (const char* dir : {"g", "q"}) {
      const fs::path candidate = bmp / dir / (e.path().stem().string() + ".bmp");
      if (fs::exists(candidate)) pairs.emplace_back(candidate, e.path());
    }
  }
  EXPECT_GE(pairs.size(), 3u) << "pal1, pal1bg and rgb16 at least";
  // Files the suite stores differently but which show the same picture.
  const std::vector<std::pair<const char*, const char*>> variants = {
      {"q/rgb24largepal.bmp", "rgb24.png"},
      {"q/rgb24prof.bmp", "rgb24.png"},
      {"q/rgb32bf-xbgr.bmp", "rgb24.png"},
      {"../rgb32bf-abgr.bmp", "rgb24.png"},  // an alpha mask, but alpha zero everywhere: opaque
  };
  for (const auto& [file, ref] : variants) pairs.emplace_back(bmp / file, bmp / "html" / ref);

  for (const auto& [file, ref] : pairs) {
    SCOPED_TRACE(file.string());
    EXPECT_EQ(Difference(DecodeOurs(file), ReadPng(ref)), "");
  }
}

// The 8-bit variants (OS/2 headers, top-down, a gap before the pixels, an
// oversized palette) all decode to one picture. Their palette differs from
// the one pal8.png was rendered from by one level in some entries, so the
// comparison with it allows that much.
TEST(BmpSuite, EightBitVariantsAgree) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  const fs::path bmp = Pillow() / "bmp";
  const Picture first = DecodeOurs(bmp / "g/pal8os2.bmp");
  for (const char* file :
       {"g/pal8topdown.bmp", "q/pal8offs.bmp", "q/pal8os2v2.bmp", "q/pal8oversizepal.bmp"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Difference(DecodeOurs(bmp / file), first), "");
  }
  EXPECT_EQ(Difference(first, ReadPng(bmp / "html/pal8.png"), 1), "");
  // Alpha from a V5 header and from a 56-byte header: the same picture.
  EXPECT_EQ(Difference(DecodeOurs(bmp / "q/rgba32h56.bmp"), DecodeOurs(bmp / "q/rgba32.bmp")), "");
}

// The suite's bad files: each fails with an imaging error, or decodes what
// is sound. Every file in b/ must be listed here.
TEST(BmpSuite, BadFilesFailCleanlyOrDecodeWhatIsSound) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  struct Expect {
    bool decodes;
    ErrorKind kind;  // when it does not
    const char* why;
  };
  const std::map<std::string, Expect> table = {
      {"badbitcount.bmp", {false, ErrorKind::Corrupt, "30000 bits per pixel"}},
      {"baddens2.bmp", {true, {}, "the density is not used"}},
      {"badfilesize.bmp", {true, {}, "the file size field is not used"}},
      {"badrle.bmp", {true, {}, "runs past the right edge are clipped"}},
      {"badwidth.bmp", {false, ErrorKind::Corrupt, "negative width"}},
      {"pal8badindex.bmp", {true, {}, "indices beyond the palette are black"}},
      {"reallybig.bmp", {false, ErrorKind::LimitExceeded, "3000000 x 2000000"}},
      {"rletopdown.bmp", {true, {}, "a top-down RLE stream is unambiguous"}},
      {"shortfile.bmp", {false, ErrorKind::Corrupt, "cut short: data ends at row 14 of 64"}},
  };
  size_t seen = 0;
  for (const auto& e : fs::directory_iterator(Pillow() / "bmp" / "b")) {
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    const auto it = table.find(name);
    ASSERT_NE(it, table.end()) << "not in the table";
    ++seen;
    const Bytes b = Load(e.path());
    try {
      const DecodeResult r = DecodeBmp(Span(b), 0, Limits{});
      EXPECT_TRUE(it->second.decodes) << it->second.why;
      EXPECT_EQ(r.frame.width, 127u);
    } catch (const ImagingError& err) {
      EXPECT_FALSE(it->second.decodes) << err.what();
      EXPECT_EQ(err.kind(), it->second.kind) << err.what();
    }
  }
  EXPECT_EQ(seen, table.size());
}

// What the bad files decode to: known pixels of the sound parts.
TEST(BmpSuite, BadFilesShowTheirSoundParts) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  const fs::path b = Pillow() / "bmp" / "b";
  // shortfile.bmp is pal1.bmp cut short: the rows it holds match the
  // reference rendering, the rest are black.
  // (Shown so only as a preview's partial picture.)
  const Picture shortFile = DecodeOurs(b / "shortfile.bmp", true);
  const Picture ref = ReadPng(Pillow() / "bmp" / "html" / "pal1.png");
  ASSERT_EQ(shortFile.pixels.size(), ref.pixels.size());
  const size_t rowBytes = 16;  // 127 pixels at one bit, padded
  const size_t rowsPresent = (273 - 62) / rowBytes;
  const size_t firstPresent = (64 - rowsPresent) * 127;  // bottom-up storage
  EXPECT_TRUE(std::equal(shortFile.pixels.begin() + static_cast<std::ptrdiff_t>(firstPresent),
                         shortFile.pixels.end(),
                         ref.pixels.begin() + static_cast<std::ptrdiff_t>(firstPresent)));
  EXPECT_TRUE(std::all_of(shortFile.pixels.begin(),
                          shortFile.pixels.begin() + static_cast<std::ptrdiff_t>(firstPresent),
                          [](const Rgb& c) { return c == kBlack; }));
}

// Netpbm's converters as an independent decoder. Left out: files with alpha
// (Netpbm drops it where we composite on white), 16-bit files (Netpbm
// scales 5- and 6-bit samples without rounding; the suite's rendering of
// rgb16 matches ours exactly) and rgb32bf-xbgr (Netpbm 11.1 reads its
// high-byte masks wrongly; it matches rgb24.png exactly).
TEST(OwnDecoders, AgreeWithNetpbm) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  const std::vector<std::pair<std::string, std::string>> files = {
      {"bmptopnm", "bmp/g/pal1.bmp"},
      {"bmptopnm", "bmp/g/pal1bg.bmp"},
      {"bmptopnm", "bmp/g/pal8nonsquare.bmp"},
      {"bmptopnm", "bmp/g/pal8os2.bmp"},
      {"bmptopnm", "bmp/g/pal8topdown.bmp"},
      {"bmptopnm", "bmp/g/pal8w124.bmp"},
      {"bmptopnm", "bmp/q/pal2.bmp"},
      {"bmptopnm", "bmp/q/pal8offs.bmp"},
      {"bmptopnm", "bmp/q/rgb24largepal.bmp"},
      {"bmptopnm", "bmp/q/rgb24prof.bmp"},
      {"bmptopnm", "bmp/b/baddens2.bmp"},
      {"bmptopnm", "hopper.bmp"},
      {"bmptopnm", "hopper_emboss_more.bmp"},
      {"bmptopnm", "hopper_rle8.bmp"},
      {"bmptopnm", "hopper_rle8_grayscale.bmp"},
      {"bmptopnm", "eps/1.bmp"},
      {"pcxtoppm", "odd_stride.pcx"},
      {"pcxtoppm", "pil184.pcx"},
  };
  for (const auto& [tool, file] : files) {
    SCOPED_TRACE(file);
    const Picture ref = NetpbmDecode(tool, Pillow() / file);
    ASSERT_FALSE(ref.pixels.empty()) << tool << " refused it";
    EXPECT_EQ(Difference(DecodeOurs(Pillow() / file), ref), "");
  }
}

// Plain and raw forms, and 16 and 8 bits, of the same picture agree; grey
// stays grey and bilevel becomes colour.
TEST(OwnDecoders, NetpbmFormsAgree) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  auto decode = [](const char* name) {
    const Bytes b = Load(Pillow() / name);
    return DecodePnm(Span(b), 0, Limits{}).frame;
  };
  const Frame gray8 = decode("hopper_8bit.pgm");
  EXPECT_EQ(gray8.kind, PixelKind::Gray8);
  EXPECT_EQ(decode("hopper_8bit_plain.pgm").pixels, gray8.pixels);
  const Frame gray16 = decode("hopper_16bit.pgm");
  EXPECT_EQ(gray16.kind, PixelKind::Gray8);
  EXPECT_EQ(gray16.pixels, gray8.pixels);
  const Frame bits = decode("hopper_1bit.pbm");
  EXPECT_EQ(bits.kind, PixelKind::Rgb24);
  EXPECT_EQ(decode("hopper_1bit_plain.pbm").pixels, bits.pixels);
  EXPECT_EQ(decode("hopper.ppm").kind, PixelKind::Rgb24);
}

// Which decoder of ours a file's first bytes call for, if any.
enum class Own { None, Bmp, Pcx, Pnm };
Own Sniff(const Bytes& b) {
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return Own::Bmp;
  if (!b.empty() && b[0] == 0x0A) return Own::Pcx;
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return Own::Pnm;
  return Own::None;
}

// Every corpus file in our formats decodes or fails with an imaging error;
// where the reference decoder decodes a file, we decode it with the same
// size. Files we decode that the reference refuses are listed with why.
TEST(OwnDecoders, CorpusAgreesWithReference) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  struct Ref {
    bool decodes;
    uint32_t width, height;
  };
  std::map<std::string, Ref> reference;
  std::istringstream tsv(ReadFile(Pillow() / "REFERENCE.tsv"));
  std::string line;
  std::getline(tsv, line);  // header
  while (std::getline(tsv, line)) {
    std::istringstream f(line);
    std::string name, decodes;
    unsigned frames = 0;
    Ref r{};
    f >> name >> decodes >> frames >> r.width >> r.height;
    r.decodes = decodes == "yes";
    reference[name] = r;
  }
  const std::map<std::string, std::string> weDecodeMore = {
      {"bmp/q/pal2.bmp", "2-bit BMP is valid, if rare"},
      {"bmp/q/pal8oversizepal.bmp", "palette entries beyond 256 are never indexed"},
      {"bmp/b/pal8badindex.bmp", "indices beyond the palette are black"},
      {"bmp/b/shortfile.bmp", "the rows present are decoded, the rest black"},
      {"bmp/b/badfilesize.bmp", "the file size field is not used"},
  };

  size_t checked = 0;
  for (const auto& e : fs::recursive_directory_iterator(Pillow())) {
    if (!e.is_regular_file()) continue;
    const Bytes b = Load(e.path());
    const Own own = Sniff(b);
    if (own == Own::None) continue;
    const std::string name = fs::relative(e.path(), Pillow()).string();
    SCOPED_TRACE(name);
    const auto ref = reference.find(name);
    ++checked;
    try {
      const DecodeResult r = own == Own::Bmp   ? DecodeBmp(Span(b), 0, Limits{})
                             : own == Own::Pcx ? DecodePcx(Span(b), 0, Limits{})
                                               : DecodePnm(Span(b), 0, Limits{});
      EXPECT_EQ(r.frameCount, 0);
      if (ref == reference.end()) continue;
      if (ref->second.decodes) {
        EXPECT_EQ(r.frame.width, ref->second.width);
        EXPECT_EQ(r.frame.height, ref->second.height);
      } else {
        EXPECT_TRUE(weDecodeMore.count(name)) << "decoded a file the reference refuses";
      }
    } catch (const ImagingError& err) {
      // A file that merely starts like one of our formats may be another
      // format; only files named as ours must decode where the reference does.
      const std::string ext = fs::path(name).extension().string();
      const bool ours = ext == ".bmp" || ext == ".pcx" || ext == ".pbm" || ext == ".pgm" ||
                        ext == ".ppm" || ext == ".pnm" || ext == ".pam";
      if (ours && ref != reference.end() && ref->second.decodes) {
        ADD_FAILURE() << "refused a file the reference decodes: " << err.what();
      }
    }
  }
  EXPECT_GE(checked, 40u);
}

}  // namespace
}  // namespace tessaly::imaging::test
