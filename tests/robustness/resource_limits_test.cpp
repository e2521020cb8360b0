// Hostile inputs against the imaging layer's limits, as a table of small
// files made here and their expected outcomes: absurd dimensions,
// decompression bombs, floods of frames and directory loops. Each file is
// decoded the way the run does it by limit_probe, inside a memory cap far
// below what the file claims (prlimit --as; under AddressSanitizer, which
// reserves a huge address space, its own RSS and allocation caps), so a
// refusal proves the limit triggers before memory runs out (a control file
// shows that the cap bites). Then the whole table goes through tessaly-cli
// under the same cap.
//
// Already covered by tests/imaging (not repeated): a PNG header claiming
// 200000 x 200000, the configured pixel and frame limits, a TIFF directory
// pointing at itself, a progressive JPEG with a thousand scans.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

#include <cstdio>

#include "tests/memory/attack_files.h"
#include "tests/robustness/pdf_checks.h"
#include "tests/support/jpeg_bytes.h"
#include "tests/support/test_support.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kCapMb = 512;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
constexpr int kTimeLimit = 120;
#else
constexpr bool kSanitized = false;
constexpr int kTimeLimit = 30;
#endif

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutBe32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void Append(Bytes& b, const char* text) {
  for (; *text != '\0'; ++text) b.push_back(static_cast<uint8_t>(*text));
}

Bytes Deflate(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

// ---- PNG -------------------------------------------------------------------

void PngChunk(Bytes& png, const char* type, const Bytes& data) {
  PutBe32(png, static_cast<uint32_t>(data.size()));
  Bytes body;
  Append(body, type);
  Append(body, data);
  Append(png, body);
  PutBe32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// An 8-bit grey PNG whose IDAT holds `rows` all-zero rows of the width.
Bytes GreyPng(uint32_t width, uint32_t height, uint32_t rows, const Bytes& textChunk = {}) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  Append(ihdr, Bytes{8, 0, 0, 0, 0});
  PngChunk(png, "IHDR", ihdr);
  if (!textChunk.empty()) PngChunk(png, "zTXt", textChunk);
  PngChunk(png, "IDAT", Deflate(Bytes((size_t{width} + 1) * rows, 0)));
  PngChunk(png, "IEND", {});
  return png;
}

// A 1 x 1 PNG with a compressed text chunk that inflates to 48 MiB.
Bytes PngTextBomb() {
  Bytes text;
  Append(text, "Comment");
  Append(text, Bytes{0, 0});
  Append(text, Deflate(Bytes(48u << 20, 'a')));
  return GreyPng(1, 1, 1, text);
}

// ---- BMP -------------------------------------------------------------------

Bytes Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& pixels) {
  const uint32_t paletteBytes = bits <= 8 ? 4u << bits : 0;
  const uint32_t offset = 14 + 40 + paletteBytes;
  Bytes b;
  Append(b, "BM");
  Put32(b, offset + static_cast<uint32_t>(pixels.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(width));
  Put32(b, static_cast<uint32_t>(height));
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  Put32(b, static_cast<uint32_t>(pixels.size()));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (uint32_t i = 0; i < paletteBytes / 4; ++i) Put32(b, i * 0x010101u);
  Append(b, pixels);
  return b;
}

// RLE8 runs of 255 pixels of index 1, row after row, then end of bitmap.
Bytes Rle8Runs(size_t runs) {
  Bytes rle;
  for (size_t i = 0; i < runs; ++i) Append(rle, Bytes{255, 1});
  Append(rle, Bytes{0, 1});
  return rle;
}

// ---- TIFF ------------------------------------------------------------------

struct TiffEntry {
  uint16_t tag;
  uint16_t type;  // 3 SHORT, 4 LONG
  uint32_t value;
};

// A little-endian TIFF: the strip data right after the header, then one
// directory per page. next[i] is the index of the directory after page i
// (-1: none); by default the pages form a chain.
Bytes Tiff(const std::vector<std::vector<TiffEntry>>& pages, const Bytes& strip,
           std::vector<int> next = {}) {
  if (next.empty()) {
    for (size_t i = 0; i < pages.size(); ++i) {
      next.push_back(i + 1 < pages.size() ? static_cast<int>(i + 1) : -1);
    }
  }
  Bytes b = {'I', 'I', 42, 0};
  const uint32_t first = static_cast<uint32_t>(8 + strip.size() + (strip.size() & 1));
  std::vector<uint32_t> at;
  uint32_t pos = first;
  for (const auto& entries : pages) {
    at.push_back(pos);
    pos += static_cast<uint32_t>(2 + 12 * entries.size() + 4);
  }
  Put32(b, first);
  Append(b, strip);
  if (strip.size() & 1) b.push_back(0);
  for (size_t i = 0; i < pages.size(); ++i) {
    Put16(b, static_cast<uint32_t>(pages[i].size()));
    for (const TiffEntry& e : pages[i]) {
      Put16(b, e.tag);
      Put16(b, e.type);
      Put32(b, 1);
      Put32(b, e.value);
    }
    Put32(b, next[i] < 0 ? 0 : at[static_cast<size_t>(next[i])]);
  }
  return b;
}

// The tags of one strip of grey (or 1-bit) samples starting at offset 8.
std::vector<TiffEntry> GreyPage(uint32_t width, uint32_t height, uint16_t bits,
                                uint16_t compression, uint32_t stripBytes) {
  return {{256, 4, width}, {257, 4, height}, {258, 3, bits},   {259, 3, compression}, {262, 3, 1},
          {273, 4, 8},     {277, 3, 1},      {278, 4, height}, {279, 4, stripBytes}};
}

Bytes TiffPages(size_t count, std::vector<int> next = {}) {
  const Bytes strip = {0x80};
  return Tiff(std::vector<std::vector<TiffEntry>>(count, GreyPage(1, 1, 8, 1, 1)), strip,
              std::move(next));
}

// ---- GIF -------------------------------------------------------------------

// Writes LZW codes least significant bit first, as GIF packs them.
class CodeWriter {
 public:
  void Write(uint32_t code, int width) {
    acc_ |= static_cast<uint64_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      out_.push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  Bytes Finish() {
    if (bits_ > 0) out_.push_back(static_cast<uint8_t>(acc_));
    return out_;
  }

 private:
  Bytes out_;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

// The LZW stream (code size 2) of `pixels` zero pixels, encoded as giflib
// does: each code names a run one longer than the last, so 4093 codes of at
// most 12 bits stand for 8 million pixels before the table is cleared. With
// `cycles`, only that many tables' worth is written (a cut-off bomb).
Bytes LzwZeros(uint64_t pixels, int cycles = -1) {
  constexpr uint32_t kClear = 4, kEnd = 5, kMax = 4095;
  CodeWriter w;
  uint32_t next = kEnd + 1;
  int width = 3;
  uint32_t limit = 8;
  uint64_t longest = 1;  // the longest run of zeros the table holds
  auto put = [&](uint32_t code) {
    w.Write(code, width);
    if (next >= limit && width < 12) {
      ++width;
      limit <<= 1;
    }
  };
  put(kClear);
  uint64_t left = pixels;
  while (left > 0) {
    const uint64_t run = std::min(longest, left);
    left -= run;
    put(run == 1 ? 0 : static_cast<uint32_t>(kEnd - 1 + run));
    if (left == 0) break;
    if (next >= kMax) {
      put(kClear);
      next = kEnd + 1;
      width = 3;
      limit = 8;
      longest = 1;
      if (--cycles == 0) return w.Finish();
    } else {
      ++next;
      longest = run + 1;
    }
  }
  put(kEnd);
  return w.Finish();
}

// A GIF with a black-and-white palette; each frame is (left, top, width,
// height, LZW data).
struct GifImage {
  uint16_t left, top, width, height;
  Bytes lzw;
};

Bytes Gif(uint16_t screenWidth, uint16_t screenHeight, const std::vector<GifImage>& images) {
  Bytes b;
  Append(b, "GIF89a");
  Put16(b, screenWidth);
  Put16(b, screenHeight);
  Append(b, Bytes{0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  for (const GifImage& im : images) {
    b.push_back(0x2C);
    Put16(b, im.left);
    Put16(b, im.top);
    Put16(b, im.width);
    Put16(b, im.height);
    b.push_back(0);
    b.push_back(2);  // code size
    for (size_t at = 0; at < im.lzw.size(); at += 255) {
      const size_t n = std::min<size_t>(255, im.lzw.size() - at);
      b.push_back(static_cast<uint8_t>(n));
      b.insert(b.end(), im.lzw.begin() + static_cast<long>(at),
               im.lzw.begin() + static_cast<long>(at + n));
    }
    b.push_back(0);
  }
  b.push_back(0x3B);
  return b;
}

Bytes GifFrames(size_t count) {
  return Gif(1, 1, std::vector<GifImage>(count, GifImage{0, 0, 1, 1, LzwZeros(1)}));
}

// ---- JPEG ------------------------------------------------------------------

using attack::JpegClaiming;

// ---- JPEG 2000 ----------------------------------------------------------------

// A raw codestream: its start, the image and tile size (three 8-bit
// components), and its end.
Bytes J2kClaiming(uint32_t width, uint32_t height, uint32_t tile) {
  Bytes b = {0xFF, 0x4F, 0xFF, 0x51, 0, 38 + 3 * 3, 0, 0};
  for (uint32_t v : {width, height, 0u, 0u, tile, tile, 0u, 0u}) PutBe32(b, v);
  Append(b, Bytes{0, 3, 7, 1, 1, 7, 1, 1, 7, 1, 1, 0xFF, 0xD9});
  return b;
}

// ---- the table ---------------------------------------------------------------

struct Case {
  std::string name;  // also the file name
  Bytes bytes;
  std::string outcome;  // limit_probe's line; '*' stands for any text
};

std::vector<Case> Cases() {
  const std::string pixelLimit =
      "refused LimitExceeded *: image of * pixels exceeds the limit of 1000000000";
  std::vector<Case> cases;
  // Absurd dimensions, with next to no data behind them.
  cases.push_back({"huge.bmp", Bmp(100000, 100000, 24, 0, Bytes(64, 0)), pixelLimit});
  cases.push_back({"huge-top-down.bmp", Bmp(100000, -100000, 24, 0, Bytes(64, 0)), pixelLimit});
  cases.push_back(
      {"huge.tif", Tiff({GreyPage(100000, 100000, 8, 1, 64)}, Bytes(64, 0)), pixelLimit});
  cases.push_back({"huge-screen.gif", Gif(65535, 65535, {{0, 0, 1, 1, LzwZeros(1)}}), pixelLimit});
  cases.push_back({"huge.jpg", JpegClaiming(60000, 60000), pixelLimit});
  // 65025 tiles: openjpeg would set up a record for each (some 470 MB)
  // while reading the header, before the size could be checked.
  cases.push_back({"huge-tiled.j2k", J2kClaiming(100000, 100000, 393), pixelLimit});
  cases.push_back(
      {"huge-beyond-libjpeg.jpg", JpegClaiming(65535, 65535),
       "refused LimitExceeded JPEG: Maximum supported image dimension is 65500 pixels"});
  // Decompression bombs: small files whose data would inflate to gigabytes.
  cases.push_back({"bomb.png", GreyPng(60000, 60000, 200), pixelLimit});
  cases.push_back({"bomb-rle8.bmp", Bmp(40000, 40000, 8, 1, Rle8Runs(4000)), pixelLimit});
  cases.push_back({"bomb-deflate.tif",
                   Tiff({GreyPage(40000, 40000, 1, 8, 0)}, Deflate(Bytes(5000u * 2000, 0))),
                   pixelLimit});
  cases.push_back({"bomb-lzw.gif",
                   Gif(50000, 50000, {{0, 0, 50000, 50000, LzwZeros(2'500'000'000ull, 20)}}),
                   pixelLimit});
  // The same GIF construction within the limits decodes: the bomb's data
  // is real LZW (several table resets).
  cases.push_back({"lzw-zeros.gif", Gif(3000, 3000, {{0, 0, 3000, 3000, LzwZeros(9'000'000)}}),
                   "decoded 3000x3000 frames 1"});
  // A text chunk inflating to 48 MiB is skipped unread; the picture loads.
  cases.push_back({"text-bomb.png", PngTextBomb(), "decoded 1x1 frames 0"});
  // A strip said to hold 2 GiB in a file of a few hundred bytes.
  cases.push_back({"strip-claim.tif", Tiff({GreyPage(1000, 1000, 8, 1, 0x7FFFFFFF)}, Bytes(100, 7)),
                   "refused Corrupt TIFF: *"});
  // Floods of frames beyond the limit of 10000 per file.
  cases.push_back(
      {"flood.gif", GifFrames(10001), "refused LimitExceeded GIF: GIF has more than 10000 frames"});
  cases.push_back({"flood.tif", TiffPages(10001),
                   "refused LimitExceeded TIFF: TIFF has more than 10000 pages"});
  // Directory chains that loop back: each directory counts once.
  cases.push_back({"loop-two.tif", TiffPages(2, {1, 0}), "decoded 1x1 frames 2"});
  cases.push_back({"loop-three.tif", TiffPages(3, {1, 2, 1}), "decoded 1x1 frames 3"});
  return cases;
}

// The environment that caps a child's memory.
std::vector<std::string> CapEnvironment() {
  if (!kSanitized) return {};
  const char* base = std::getenv("ASAN_OPTIONS");
  std::string options = base != nullptr ? base : "";
  if (!options.empty()) options += ":";
  // The sanitizer keeps freed blocks in a quarantine (256 MB by default)
  // that counts in the RSS it caps; a small one leaves the cap to what the
  // program holds. (giflib grows its image list one entry at a time, so a
  // flood of frames frees thousands of blocks.)
  options += "hard_rss_limit_mb=" + std::to_string(kCapMb) +
             ":max_allocation_size_mb=" + std::to_string(kCapMb / 2) +
             ":allocator_may_return_null=0:quarantine_size_mb=16";
  return {"ASAN_OPTIONS=" + options};
}

std::vector<std::string> Capped(std::vector<std::string> argv) {
  if (!kSanitized) {
    argv.insert(argv.begin(), {"/usr/bin/prlimit", "--as=" + std::to_string(kCapMb << 20), "--"});
  }
  return argv;
}

TEST(ResourceLimits, RefusedWithTheirReasonBeforeMemoryRunsOut) {
  ScratchDir dir;
  const std::vector<Case> cases = Cases();
  std::vector<std::string> cliArgs = {(BinDir() / "tessaly-cli").string(), "-q", "-o",
                                      (dir / "all.pdf").string()};
  std::string expectedRows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.name;
    WriteFile(file, std::string(c.bytes.begin(), c.bytes.end()));
    EXPECT_LT(c.bytes.size(), 2u << 20) << "not a small file";
    const auto start = std::chrono::steady_clock::now();
    const CommandResult r = RunCommand(Capped({(BinDir() / "limit_probe").string(), file.string()}),
                                       {}, CapEnvironment(), kTimeLimit);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string line = r.out.substr(0, r.out.find('\n'));
    EXPECT_TRUE(GlobMatch(c.outcome, line)) << line << "\n" << r.err;
    EXPECT_EQ(line.find("out of memory"), std::string::npos) << "the cap struck, not a limit";
    std::printf("%-18s %6zu bytes  %5.2f s  %s\n", c.name.c_str(), c.bytes.size(), seconds,
                line.c_str());
    cliArgs.push_back(file.string());
    expectedRows += file.string() + "\t" +
                    (c.outcome.rfind("decoded", 0) == 0 ? "成功" : "载入文件失败") + "\n";
  }

  // The control: a picture within the limits that needs more memory than
  // the cap allows, so the cap does bite. Under prlimit the allocation
  // fails and the decoder says so; AddressSanitizer ends the process.
  const fs::path control = dir / "control.gif";
  const Bytes big = Gif(20000, 20000, {{0, 0, 1, 1, LzwZeros(1)}});
  WriteFile(control, std::string(big.begin(), big.end()));
  const CommandResult capped =
      RunCommand(Capped({(BinDir() / "limit_probe").string(), control.string()}), {},
                 CapEnvironment(), kTimeLimit);
  if (kSanitized) {
    EXPECT_NE(capped.exitCode, 0);
    EXPECT_NE(capped.err.find("AddressSanitizer"), std::string::npos) << capped.err;
  } else {
    EXPECT_EQ(capped.out, "refused LimitExceeded GIF: out of memory\n") << capped.err;
  }

  // The run over the whole table, under the same cap: every row as above.
  fs::create_directories(dir / "tmp");
  std::vector<std::string> env = CapEnvironment();
  env.push_back("TMPDIR=" + (dir / "tmp").string());
  const CommandResult run = RunCommand(Capped(cliArgs), {}, env, kTimeLimit * 4);
  EXPECT_EQ(run.signal, 0) << run.err;
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, expectedRows) << run.err;
  EXPECT_TRUE(QpdfChecks(dir / "all.pdf"));
  EXPECT_EQ(QpdfPages(dir / "all.pdf"), 1 + 1 + 2 + 3);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// Twenty 12-megapixel photos under the same cap, with the default workers
// (as many as the cap gives room), with 64 asked for, and with a stack limit
// so large that no thread can start at all (the run prepares the pictures
// in its own thread): each run converts every photo.
TEST(ResourceLimits, TwentyPhotosConvertUnderTheCapWhateverThreadsCanStart) {
  if (kSanitized) GTEST_SKIP() << "an address-space cap does not work under AddressSanitizer";
  ScratchDir dir;
  constexpr uint32_t kWidth = 4000, kHeight = 3000;
  Bytes pixels(size_t{kWidth} * kHeight * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<uint8_t>((i / 3) % kWidth / 16 + i % 3 * 60);
  }
  const Bytes photo = test::EncodeJpegBytes(kWidth, kHeight, 3, pixels);
  std::vector<std::string> files;
  std::string expectedRows;
  for (int i = 0; i < 20; ++i) {
    files.push_back((dir / ("photo" + std::to_string(i) + ".jpg")).string());
    WriteFile(files.back(), std::string(photo.begin(), photo.end()));
    expectedRows += files.back() + "\t成功\n";
  }
  fs::create_directories(dir / "tmp");
  struct Run {
    const char* name;
    std::vector<std::string> limits;  // prlimit's
    std::vector<std::string> options;
  };
  const std::string cap = "--as=" + std::to_string(kCapMb << 20);
  const std::vector<Run> runs = {
      {"default workers", {cap}, {}},
      {"64 workers asked for", {cap}, {"-j", "64"}},
      {"no thread can start", {cap, "--stack=" + std::to_string(1 << 30)}, {}},
  };
  for (const Run& c : runs) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / "photos.pdf";
    std::vector<std::string> argv = {"/usr/bin/prlimit"};
    argv.insert(argv.end(), c.limits.begin(), c.limits.end());
    argv.insert(argv.end(),
                {"--", (BinDir() / "tessaly-cli").string(), "-q", "-y", "-o", out.string()});
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), files.begin(), files.end());
    const CommandResult run =
        RunCommand(argv, {}, {"TMPDIR=" + (dir / "tmp").string()}, kTimeLimit * 2);
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, expectedRows) << run.err;
    EXPECT_TRUE(QpdfChecks(out));
    EXPECT_EQ(QpdfPages(out), 20);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  }
}

}  // namespace
}  // namespace tessaly::test
