// Damaged files fail as damaged, in every format: a file cut short, or a
// multi-frame file with a frame that cannot be decoded, is a failed row
// whose cause says where the data ends ("damaged: FORMAT: data ends at row
// N of M", "... frame K of F: ..."), never a page of invented rows or a
// document that silently lacks frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

// A little-endian TIFF of 8-bit grey pages, uncompressed, one strip each,
// its directories before their pixels. `stripAt` (when not 0) moves the
// strip of the last page to that offset, wherever the file ends.
std::string GreyTiff(uint32_t width, uint32_t height, int pages, uint32_t stripAt = 0) {
  std::string out = "II*";
  out.push_back('\0');
  auto put32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [](std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  constexpr uint32_t kEntries = 9;
  const uint32_t ifdBytes = 2 + 12 * kEntries + 4;
  const uint32_t pixels = width * height;
  put32(out, 8);
  for (int p = 0; p < pages; ++p) {
    const uint32_t ifdAt = 8 + static_cast<uint32_t>(p) * ifdBytes;
    uint32_t strip =
        8 + static_cast<uint32_t>(pages) * ifdBytes + static_cast<uint32_t>(p) * pixels;
    if (p == pages - 1 && stripAt != 0) strip = stripAt;
    put16(out, kEntries);
    const uint32_t entries[kEntries][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                                           {259, 3, 1},     {262, 3, 1},      {273, 4, strip},
                                           {277, 3, 1},     {278, 4, height}, {279, 4, pixels}};
    for (const auto& e : entries) {
      put16(out, e[0]);
      put16(out, e[1]);
      put32(out, 1);
      put32(out, e[2]);
    }
    put32(out, p + 1 < pages ? ifdAt + ifdBytes : 0);
  }
  for (int p = 0; p < pages; ++p) {
    for (uint32_t i = 0; i < pixels; ++i) {
      out.push_back(static_cast<char>((i * 7 + static_cast<uint32_t>(p) * 50) & 0xFF));
    }
  }
  return out;
}

class DamagedFiles : public ::testing::Test {
 protected:
  ScratchDir dir;

  CommandResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), (BinDir() / "tessaly-cli").string());
    fs::create_directories(dir / "tmp");
    return RunCommand(args, {}, {"TMPDIR=" + (dir / "tmp").string()});
  }

  // The file's first 40 % (at least its first byte), under `name`.
  std::string CutCopy(const std::string& bytes, const std::string& name) {
    const size_t keep = std::max<size_t>(1, bytes.size() * 2 / 5);
    WriteFile(dir / name, bytes.substr(0, keep));
    return (dir / name).string();
  }
};

// The one --json line of row 0.
std::string RowLine(const std::string& out) {
  for (const std::string& line : AllMatches(out, R"((\{"row":0,[^\n]*))")) return line;
  return {};
}

TEST_F(DamagedFiles, EveryFormatCutShortFailsWithWhereItsDataEndsAndMakesNoPage) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  const fs::path pillow = CorpusDir() / "pillow";
  struct Case {
    std::string what;
    fs::path source;  // empty: `bytes`
    std::string bytes;
    std::string cause;  // a regular expression for the whole cause
  };
  const std::string rows = R"(data ends at row \d+ of )";
  const std::vector<Case> cases = {
      {"BMP", SamplesDir() / "05-poles.bmp", {}, "damaged: BMP: " + rows + "200"},
      {"JPEG", SamplesDir() / "01-photo.jpg", {}, "damaged: JPEG: " + rows + "480"},
      // The rows the data present inflates to, not where the library's
      // first large read failed.
      {"PNG", SamplesDir() / "02-ramp.png", {}, R"(damaged: PNG: data ends at row \d\d+ of 320)"},
      // Interlaced and cut before the last pass: row 2 (in that pass) lacks.
      {"interlaced PNG", pillow / "pil123p.png", {}, "damaged: PNG: data ends at row 2 of 150"},
      {"GIF", SamplesDir() / "04-camo.gif", {}, "damaged: GIF: " + rows + "240"},
      {"animated GIF", pillow / "chi.gif", {}, "damaged: GIF: frame \\d+ of \\d+: " + rows + "240"},
      {"PCX", pillow / "pil184.pcx", {}, "damaged: PCX: " + rows + "144"},
      {"PPM", pillow / "hopper.ppm", {}, "damaged: PNM: " + rows + "128"},
      {"plain PGM", pillow / "hopper_8bit_plain.pgm", {}, "damaged: PNM: " + rows + "128"},
      {"PBM", pillow / "hopper_1bit.pbm", {}, "damaged: PNM: " + rows + "128"},
      {"TIFF", {}, GreyTiff(64, 48, 1), "damaged: TIFF: " + rows + "48"},
      // Its directory written after its pixels: the file ends before it.
      {"TIFF, directory last",
       pillow / "hopper_lzw.tif",
       {},
       "damaged: TIFF: data ends before its directory"},
      {"TIFF pages",
       SamplesDir() / "03-pages.tif",
       {},
       "damaged: TIFF: frame 2 of 2: data ends before its directory"},
      {"JPEG 2000",
       pillow / "test-card-lossy-tiled.jp2",
       {},
       "damaged: JPEG 2000: " + rows + "480"},
      {"J2K codestream", pillow / "rgb_trns_ycbc.j2k", {}, "damaged: JPEG 2000: " + rows + "64"},
      {"WebP", pillow / "flower2.webp", {}, "damaged: WebP: " + rows + "225"},
      {"lossless WebP", pillow / "hopper_orientation_8.webp", {}, "damaged: WebP: " + rows + "128"},
  };
  for (const Case& c : cases) {
    for (const bool lossless : {false, true}) {
      SCOPED_TRACE(c.what + (lossless ? " (--lossless)" : ""));
      const std::string bytes = c.source.empty() ? c.bytes : ReadFile(c.source);
      ASSERT_FALSE(bytes.empty());
      const std::string cut = CutCopy(bytes, "cut-" + std::to_string(&c - cases.data()));
      const std::string pdf = (dir / "out.pdf").string();
      std::vector<std::string> args = {"--json", "-o", pdf, cut};
      if (lossless) args.insert(args.begin(), "--lossless");
      const CommandResult r = Cli(args);
      EXPECT_EQ(r.exitCode, 1) << r.err;
      const std::string line = RowLine(r.out);
      EXPECT_NE(line.find(R"("status":"failed")"), std::string::npos) << line;
      EXPECT_NE(line.find(R"("pages":0,)"), std::string::npos) << line;
      const std::vector<std::string> cause = AllMatches(line, R"re("cause":"([^"]*)")re");
      ASSERT_EQ(cause.size(), 1u) << line;
      EXPECT_TRUE(std::regex_match(cause[0], std::regex(c.cause))) << cause[0];
      EXPECT_FALSE(fs::exists(pdf));
    }
  }
}

TEST_F(DamagedFiles, AllTheDataWithoutItsEndMarkIsNoDamage) {
  // A JPEG without its end-of-image mark (the reader looks a few bytes
  // ahead of the last row), and a GIF without its trailer.
  std::string jpeg = ReadFile(SamplesDir() / "01-photo.jpg");
  ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
  WriteFile(dir / "open.jpg", jpeg.substr(0, jpeg.size() - 2));
  std::string gif = ReadFile(SamplesDir() / "04-camo.gif");
  ASSERT_EQ(gif.back(), '\x3B');
  WriteFile(dir / "open.gif", gif.substr(0, gif.size() - 1));
  const std::string pdf = (dir / "out.pdf").string();
  const CommandResult r =
      Cli({"--json", "-o", pdf, (dir / "open.jpg").string(), (dir / "open.gif").string()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(R"("converted":2,"failed":0,"notWritten":0,"pages":2)"), std::string::npos)
      << r.out;
}

TEST_F(DamagedFiles, ALaterFrameThatCannotBeDecodedFailsItsRowAndKeepsTheOtherPages) {
  // Three pages whose directories are whole; the last one's strip lies
  // beyond the end of the file.
  WriteFile(dir / "pages.tif", GreyTiff(16, 12, 3, 1u << 20));
  const std::string tif = (dir / "pages.tif").string();
  const std::string cause = "damaged: TIFF: frame 3 of 3: data ends at row 1 of 12";

  const std::string pdf = (dir / "one.pdf").string();
  CommandResult r = Cli({"--json", "-o", pdf, tif});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string line = RowLine(r.out);
  EXPECT_NE(line.find(R"("status":"failed","cause":")" + cause + R"(","pages":2,)"),
            std::string::npos)
      << line;
  EXPECT_EQ(AllMatches(r.out, R"((\{"row":0,))").size(), 1u) << "one line per row";
  EXPECT_NE(r.out.find(R"("converted":0,"failed":1,"notWritten":0,"pages":2)"), std::string::npos)
      << r.out;
  const CommandResult info = RunCommand({"/usr/bin/pdfinfo", pdf});
  EXPECT_NE(info.out.find("Pages:           2\n"), std::string::npos) << info.out << info.err;

  // Without --json: the row's second status line and its cause.
  fs::remove(pdf);
  r = Cli({"-o", pdf, tif});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find(tif + "\t载入文件失败"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(tif + ": " + cause), std::string::npos) << r.err;

  // One file per frame: the two good frames give theirs, the row fails.
  fs::create_directories(dir / "sep");
  r = Cli({"--json", "--separate", "-o", (dir / "sep").string() + "/", tif});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(RowLine(r.out).find(R"("status":"failed","cause":")" + cause + R"(","pages":2,)"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(fs::exists(dir / "sep" / "pages.pdf"));
  EXPECT_TRUE(fs::exists(dir / "sep" / "pages_1.pdf"));
  EXPECT_FALSE(fs::exists(dir / "sep" / "pages_2.pdf"));
}

}  // namespace
}  // namespace tessaly::test
