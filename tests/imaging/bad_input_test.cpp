// The imaging layer through its public interface: truncated, damaged,
// oversized and missing files fail cleanly.
#include <gtest/gtest.h>

#include "tests/imaging/imaging_fixture.h"

using namespace tessaly::imaging;
using namespace tessaly::imaging_test;

namespace {

TEST(BadInput, TruncatedFilesFailOrDecodeWhole) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  ScratchDir dir;
  std::vector<fs::path> files;
  WriteGradientPng(dir / "a.png", 64, 64);
  WriteBytes(dir / "a.jpg", EncodeJpeg(64, 64, 3, Gradient(64, 64, 3)));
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
    for (const double cut : {0.05, 0.3, 0.6, 0.9, 0.99}) {
      SCOPED_TRACE(file.filename().string() + " cut at " + std::to_string(cut));
      const Bytes part(whole.begin(),
                       whole.begin() + static_cast<long>(static_cast<double>(whole.size()) * cut));
      Image img;
      if (img.LoadFromMemory(part.data(), part.size())) {
        // Whatever is decoded has the picture's full size.
        EXPECT_EQ(img.GetWidth(), full.width);
        EXPECT_EQ(img.GetHeight(), full.height);
      } else {
        ASSERT_TRUE(img.error().has_value());
        EXPECT_NE(img.error()->kind(), ErrorKind::Unreadable);
      }
    }
  }
  // Data cut short fails, in PNG as in JPEG (where libjpeg would fill the
  // missing rows with grey), saying where it ends; only a partial picture
  // (a preview's) keeps the rows a JPEG has.
  const Bytes png = ReadBytes(dir / "a.png");
  Image cutPng;
  EXPECT_FALSE(cutPng.LoadFromMemory(png.data(), png.size() - 20));
  EXPECT_EQ(cutPng.error()->kind(), ErrorKind::Corrupt);
  const Bytes jpg = ReadBytes(dir / "a.jpg");
  Image cutJpg;
  EXPECT_FALSE(cutJpg.LoadFromMemory(jpg.data(), jpg.size() * 3 / 4));
  ASSERT_TRUE(cutJpg.error().has_value());
  EXPECT_EQ(cutJpg.error()->kind(), ErrorKind::Corrupt);
  EXPECT_EQ(std::string(cutJpg.error()->what()).rfind("data ends at row ", 0), 0u)
      << cutJpg.error()->what();
  Limits partial;
  partial.partialPictures = true;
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
    png[static_cast<size_t>(off)] = 0;
    png[static_cast<size_t>(off) + 1] = 0x03;
    png[static_cast<size_t>(off) + 2] = 0x0D;
    png[static_cast<size_t>(off) + 3] = 0x40;
  }
  uint32_t crc = 0xFFFFFFFFu;  // CRC-32 of the IHDR type and data
  for (size_t i = 12; i < 29; ++i) {
    crc ^= png[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i)
    png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  Image big;
  EXPECT_FALSE(big.LoadFromMemory(png.data(), png.size()));
  EXPECT_EQ(big.error()->kind(), ErrorKind::LimitExceeded);

  // Configured limits: pixels per frame and frames per file.
  Limits small;
  small.maxPixelsPerFrame = 100;
  small.maxFrames = 2;
  WriteBytes(dir / "j.jpg", EncodeJpeg(11, 10, 3, Gradient(11, 10, 3)));
  Image limited(small);
  EXPECT_FALSE(limited.Load((dir / "j.jpg").string()));
  EXPECT_EQ(limited.error()->kind(), ErrorKind::LimitExceeded);
  WriteTiff(dir / "three.tif", {GreyPage(2, 2, 1), GreyPage(2, 2, 2), GreyPage(2, 2, 3)});
  EXPECT_FALSE(limited.Load((dir / "three.tif").string()));
  EXPECT_EQ(limited.error()->kind(), ErrorKind::LimitExceeded);
  // Memory: a GIF's screen counts with the frame handed out (and the screen
  // saved for "restore previous"), not only the screen itself: a 1000 x 1000
  // screen from a file of a few dozen bytes needs 6 MB, or 9 MB, besides
  // the file's own bytes.
  const std::vector<GifColorType> pal = {{0, 0, 0}, {255, 255, 255}};
  WriteGif(dir / "keep.gif", 1000, 1000, pal, {{0, 0, 1, 1, 1, -1, false, {0}}});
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
  const uint32_t ifd = uint32_t{tif[4]} | (uint32_t{tif[5]} << 8) | (uint32_t{tif[6]} << 16) |
                       (uint32_t{tif[7]} << 24);
  const uint32_t entries = uint32_t{tif[ifd]} | (uint32_t{tif[ifd + 1]} << 8);
  const size_t next = ifd + 2 + 12 * size_t{entries};
  for (int i = 0; i < 4; ++i) tif[next + static_cast<size_t>(i)] = tif[4 + static_cast<size_t>(i)];
  Image loop;
  ASSERT_TRUE(loop.LoadFromMemory(tif.data(), tif.size()));
  EXPECT_EQ(loop.GetNumFrames(), 1);

  // A progressive JPEG whose last scan is repeated a thousand times.
  const Bytes prog = EncodeJpeg(32, 32, 3, Gradient(32, 32, 3), true);
  size_t lastScan = 0;
  for (size_t i = 0; i + 1 < prog.size(); ++i) {
    if (prog[i] == 0xFF && prog[i + 1] == 0xDA) lastScan = i;
  }
  ASSERT_GT(lastScan, 0u);
  Bytes flood(prog.begin(), prog.end() - 2);
  const Bytes scan(prog.begin() + static_cast<long>(lastScan), prog.end() - 2);
  for (int i = 0; i < 1000; ++i) flood.insert(flood.end(), scan.begin(), scan.end());
  flood.insert(flood.end(), {0xFF, 0xD9});
  Image img;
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
  WriteBytes(dir / "empty.png", {});
  EXPECT_FALSE(img.Load((dir / "empty.png").string()));
  EXPECT_EQ(img.error()->kind(), ErrorKind::Unrecognised);
  EXPECT_EQ(DecodeImage((dir / "missing.png").string()), nullptr);
}

// ---- the writer ------------------------------------------------------------

}  // namespace
