// One budget per decode: every buffer a decode holds at once counts against
// the memory limit together, and a file's data or frames that would cost
// out of all proportion to its size are refused with the reason.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "tests/memory/attack_files.h"

namespace tessaly::test {
namespace {

using attack::Bytes;
using imaging::ErrorKind;
using imaging::Image;
using imaging::Limits;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

Bytes Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// An 8-bit RGB PNG of noise: its data cannot be compressed.
Bytes NoisePng(uint32_t width, uint32_t height) {
  Bytes raw;
  const Bytes pixels = Noise(size_t{width} * height * 3, 7);
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + static_cast<long>(size_t{y} * width * 3),
               pixels.begin() + static_cast<long>(size_t{y + 1} * width * 3));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  z.resize(size);
  Bytes png = attack::PngHeader(width, height, 2, false);
  attack::PngChunk(png, "IDAT", z);
  attack::PngChunk(png, "IEND", {});
  return png;
}

// A baseline JPEG of noise, so that its data spreads evenly over the rows.
Bytes NoiseJpeg(uint32_t width, uint32_t height) {
  return EncodeJpegBytes(width, height, 3, Noise(size_t{width} * height * 3, 11));
}

struct Outcome {
  bool loaded = false;
  ErrorKind kind = ErrorKind::Corrupt;
  std::string message;
};

Outcome Load(const Bytes& bytes, const Limits& limits, int frame = 0) {
  Image image(limits);
  image.SetFrame(frame);
  Outcome o;
  o.loaded = image.LoadFromMemory(bytes.data(), bytes.size());
  if (!o.loaded && image.error()) {
    o.kind = image.error()->kind();
    o.message = image.error()->what();
  }
  return o;
}

// An interlaced RGBA PNG is read whole into staging rows with alpha and
// then composited into the output: both are held at once. Each fits the
// limit alone; together they do not.
TEST(DecodeBudget, BuffersHeldTogetherCountTogether) {
  const Bytes png = attack::InterlacedRgbaPng(1000);  // staging 4 MB, output 3 MB
  struct Case {
    uint64_t limit;
    bool loads;
  };
  for (const Case& c :
       std::vector<Case>{{4'500'000, false}, {6'900'000, false}, {7'300'000, true}}) {
    SCOPED_TRACE(c.limit);
    Limits limits;
    limits.maxMemoryBytes = c.limit;
    const Outcome o = Load(png, limits);
    EXPECT_EQ(o.loaded, c.loads) << o.message;
    if (!c.loads) {
      EXPECT_EQ(o.kind, ErrorKind::LimitExceeded);
      EXPECT_TRUE(Contains(o.message, "the staging rows 4 MB")) << o.message;
      EXPECT_TRUE(Contains(o.message, "the output 3 MB")) << o.message;
      EXPECT_TRUE(Contains(o.message, "above the memory limit")) << o.message;
    }
  }
}

// Data that ends before the rows it claims: refused at once when it could
// never hold them, else failed at the first missing row.
TEST(DecodeBudget, DataEndingBeforeItsRowsFails) {
  const Bytes noisePng = NoisePng(256, 256);
  const Bytes noiseJpeg = NoiseJpeg(512, 512);
  struct Case {
    const char* name;
    Bytes bytes;
    bool loads;
    std::vector<std::string> reason;  // parts of the message
  };
  std::vector<Case> cases;
  cases.push_back(
      {"172-byte PNG claiming 31622 x 31622",
       attack::PngClaiming(31622),
       false,
       {"data ends at row 2 of 31622 (its 115 bytes of image data cannot hold more rows)"}});
  cases.push_back({"PNG claiming 5000 x 5000 with one row",
                   attack::PngClaiming(5000),
                   false,
                   {"data ends at row 3 of 5000"}});
  cases.push_back(
      {"noise PNG cut in half",
       Bytes(noisePng.begin(), noisePng.begin() + static_cast<long>(noisePng.size() / 2)),
       false,
       {"data ends at row ", " of 256"}});
  cases.push_back({"JPEG claiming 30000 x 30000 with one block row",
                   attack::JpegClaiming(30000, 30000),
                   false,
                   {"data ends at row 1 of 30000"}});
  cases.push_back(
      {"noise JPEG cut at a tenth",
       Bytes(noiseJpeg.begin(), noiseJpeg.begin() + static_cast<long>(noiseJpeg.size() / 10)),
       false,
       {"data ends at row ", " of 512"}});
  // Cut nearer its end, a JPEG fails as well (libjpeg would fill the rest).
  cases.push_back(
      {"noise JPEG cut at three quarters",
       Bytes(noiseJpeg.begin(), noiseJpeg.begin() + static_cast<long>(noiseJpeg.size() * 3 / 4)),
       false,
       {"data ends at row ", " of 512"}});
  cases.push_back({"whole noise PNG", noisePng, true, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Load(c.bytes, Limits{});
    EXPECT_EQ(o.loaded, c.loads) << o.message;
    if (!c.loads) {
      EXPECT_EQ(o.kind, ErrorKind::Corrupt);
      for (const std::string& part : c.reason) EXPECT_TRUE(Contains(o.message, part)) << o.message;
    }
  }
}

// Tiny frames on a huge screen: each frame is a whole screen's work, and
// the file's frames together are held to the pixel budget.
TEST(DecodeBudget, PixelsPerFileOverAllFrames) {
  const Bytes gif = attack::GifScreen(1000, 1000, 4);
  EXPECT_LT(gif.size(), 120u);
  struct Case {
    uint64_t budget;
    int frame;
    bool loads;
  };
  for (const Case& c : std::vector<Case>{{3'999'999, 0, false},
                                         {3'999'999, 3, false},
                                         {4'000'000, 0, true},
                                         {4'000'000, 3, true}}) {
    SCOPED_TRACE(std::to_string(c.budget) + " frame " + std::to_string(c.frame));
    Limits limits;
    limits.maxPixelsPerFile = c.budget;
    const Outcome o = Load(gif, limits, c.frame);
    EXPECT_EQ(o.loaded, c.loads) << o.message;
    if (!c.loads) {
      EXPECT_EQ(o.kind, ErrorKind::LimitExceeded);
      EXPECT_EQ(o.message,
                "its 4 frames would decode 4000000 pixels, above the limit of 3999999 per file");
    }
  }
  // A single picture above the budget is refused as well.
  Limits small;
  small.maxPixelsPerFile = 255 * 256;
  const Outcome o = Load(NoisePng(256, 256), small);
  EXPECT_FALSE(o.loaded);
  EXPECT_TRUE(Contains(o.message, "per file")) << o.message;
}

}  // namespace
}  // namespace tessaly::test
