// The imaging layer through its public interface: frames of multi-page
// TIFFs and animated GIFs, orientation, transparency, CMYK.
#include <gtest/gtest.h>

#include "tests/imaging/imaging_fixture.h"

using namespace tessaly::imaging;
using namespace tessaly::imaging_test;

namespace {

TEST(Frames, FourPageTiffGivesFourFramesOfTheirOwnSize) {
  ScratchDir dir;
  const fs::path tif = dir / "pages.tif";
  WriteTiff(tif, {GreyPage(10, 8, 10), GreyPage(20, 9, 60), GreyPage(30, 10, 120),
                  GreyPage(40, 11, 240)});
  auto image = DecodeImage(tif.string());
  ASSERT_TRUE(image);
  EXPECT_EQ(FrameCount(*image), 4);
  EXPECT_EQ(image->GetWidth(), 10u);
  for (int k = 1; k < 4; ++k) {
    const fs::path out = dir / ("page" + std::to_string(k) + ".jpg");
    WriteFrameJpeg(tif.string(), k, out.string());
    const JpegInfo info = ReadJpegInfo(out);
    ASSERT_TRUE(info.ok) << k;
    EXPECT_EQ(info.width, 10u * static_cast<uint32_t>(k + 1));
    EXPECT_EQ(info.height, 8u + static_cast<uint32_t>(k));
    EXPECT_EQ(info.components, 1);
    constexpr std::array<int, 4> kValues = {10, 60, 120, 240};
    EXPECT_NEAR(MustLoad(out).pixels[0], kValues[static_cast<size_t>(k)], 1);
  }
  // A frame beyond the last leaves no file, not even a stale one.
  const fs::path none = dir / "page4.jpg";
  WriteBytes(none, {1, 2, 3});
  WriteFrameJpeg(tif.string(), 4, none.string());
  EXPECT_FALSE(fs::exists(none));
}

TEST(Frames, AnimatedGifIsCompositedAsAViewerShowsIt) {
  ScratchDir dir;
  const fs::path gif = dir / "anim.gif";
  // 0 red, 1 blue, 2 green, 3 unused (transparent).
  const std::vector<GifColorType> pal = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {9, 9, 9}};
  std::vector<GifFrame> frames(4);
  frames[0] = {0, 0, 4, 1, 1, -1, false, {0, 0, 0, 0}};  // red everywhere, kept
  frames[1] = {0, 0, 2, 1, 2, 3, false, {1, 3}};         // blue + hole, then background
  frames[2] = {2, 0, 1, 1, 3, -1, false, {2}};           // green, then previous
  frames[3] = {3, 0, 1, 1, 0, -1, false, {1}};           // blue
  WriteGif(gif, 4, 1, pal, frames);

  const char* expected[] = {"RRRR", "BRRR", "WWGR", "WWRB"};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    Image img;
    img.SetFrame(k);
    ASSERT_TRUE(img.Load(gif.string()));
    EXPECT_EQ(img.GetNumFrames(), 4);
    const Frame& f = img.frame();
    ASSERT_EQ(f.width, 4u);
    for (uint32_t x = 0; x < 4; ++x) {
      switch (expected[k][x]) {
        case 'R':
          EXPECT_TRUE(RgbNear(f, x, 0, 255, 0, 0, 0));
          break;
        case 'B':
          EXPECT_TRUE(RgbNear(f, x, 0, 0, 0, 255, 0));
          break;
        case 'G':
          EXPECT_TRUE(RgbNear(f, x, 0, 0, 255, 0, 0));
          break;
        default:
          EXPECT_TRUE(RgbNear(f, x, 0, 255, 255, 255, 0));
          break;
      }
    }
  }
  Image beyond;
  beyond.SetFrame(4);
  EXPECT_FALSE(beyond.Load(gif.string()));
  EXPECT_EQ(beyond.error()->kind(), ErrorKind::NoSuchFrame);
  EXPECT_EQ(beyond.error()->path(), gif.string());
  EXPECT_EQ(beyond.error()->frame(), 4);
}

// A failure names the file and the frame it concerns, however the file came:
// by path, through a FrameSequence, or (no path) from memory.
TEST(Frames, ErrorsNameTheFileAndTheFrame) {
  ScratchDir dir;
  const fs::path junk = dir / "junk.png";
  tessaly::test::WriteFile(junk, "not an image at all");
  Image byPath;
  byPath.SetFrame(2);
  EXPECT_FALSE(byPath.Load(junk.string()));
  ASSERT_TRUE(byPath.error().has_value());
  EXPECT_EQ(byPath.error()->path(), junk.string());
  EXPECT_EQ(byPath.error()->frame(), 2);

  FrameSequence sequence(junk.string());
  Image bySequence;
  EXPECT_FALSE(bySequence.Load(sequence));
  EXPECT_EQ(bySequence.error()->path(), junk.string());
  EXPECT_EQ(bySequence.error()->frame(), 0);

  const std::string bytes = "still not an image";
  Image fromMemory;
  EXPECT_FALSE(
      fromMemory.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(fromMemory.error()->path(), "");
  EXPECT_EQ(fromMemory.error()->frame(), 0);

  const fs::path missing = dir / "missing.gif";
  try {
    FrameSequence none(missing.string());
    ADD_FAILURE() << "a missing file opened";
  } catch (const ImagingError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Unreadable);
    EXPECT_EQ(e.path(), missing.string());
    EXPECT_EQ(e.frame(), -1);
  }
}

// A FrameSequence carries an animation on from the frame it decoded last;
// whatever order frames are asked in, each must equal a decode from scratch.
TEST(Frames, SequenceGivesTheSameFramesAsDecodingEachAfresh) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  const fs::path root = tessaly::test::CorpusDir() / "pillow";
  struct Case {
    std::string file;
    std::vector<int> order;
  };
  const std::vector<Case> cases = {
      {"chi.gif", {0, 1, 2, 5, 6, 30, 3, 4}},     // forward, skips, back
      {"dispose_bgnd.gif", {0, 1, 2, 3, 4}},      // restore to background
      {"transparent_dispose.gif", {0, 2, 1, 2}},  // restore to previous
      {"missing_background.gif", {1, 3, 0, 3}},
      {"iss634.webp", {0, 1, 2, 20, 41, 7, 8}},  // animated WebP
      {"multipage.tiff", {0, 2, 1}},             // no carried state
  };
  for (const Case& c : cases) {
    const fs::path file = root / c.file;
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(fs::exists(file));
    FrameSequence sequence(file.string());
    for (const int k : c.order) {
      SCOPED_TRACE(k);
      Image carried;
      carried.SetFrame(k);
      Image fresh;
      fresh.SetFrame(k);
      ASSERT_EQ(carried.Load(sequence), fresh.Load(file.string()));
      EXPECT_EQ(carried.GetNumFrames(), fresh.GetNumFrames());
      EXPECT_EQ(carried.frame().kind, fresh.frame().kind);
      EXPECT_EQ(carried.GetWidth(), fresh.GetWidth());
      EXPECT_TRUE(carried.frame().pixels == fresh.frame().pixels);
    }
  }
  // Past the end, and a failure does not spoil the next frame.
  FrameSequence chi((root / "chi.gif").string());
  Image img;
  img.SetFrame(31);
  EXPECT_FALSE(img.Load(chi));
  EXPECT_EQ(img.error()->kind(), ErrorKind::NoSuchFrame);
  img.SetFrame(30);
  EXPECT_TRUE(img.Load(chi));
  EXPECT_THROW(FrameSequence((root / "no such file.gif").string()), ImagingError);
}

TEST(Frames, InterlacedGifRowsLandInPlace) {
  ScratchDir dir;
  const fs::path gif = dir / "interlaced.gif";
  std::vector<GifColorType> pal(16);
  for (int i = 0; i < 16; ++i) {
    pal[static_cast<size_t>(i)] = {static_cast<GifByteType>(i * 16), 0, 0};
  }
  GifFrame f{0, 0, 2, 11, 0, -1, true, {}};
  for (uint8_t y = 0; y < 11; ++y) f.indices.insert(f.indices.end(), {y, y});
  WriteGif(gif, 2, 11, pal, {f});
  Image img;
  ASSERT_TRUE(img.Load(gif.string()));
  EXPECT_EQ(img.GetNumFrames(), 1);  // a single-frame GIF reports 1
  for (uint32_t y = 0; y < 11; ++y) {
    EXPECT_TRUE(RgbNear(img.frame(), 1, y, static_cast<int>(y * 16), 0, 0, 0));
  }
}

// ---- orientation, transparency, CMYK -------------------------------------

TEST(Orientation, ExifRotatedJpegComesOutUpright) {
  ScratchDir dir;
  // Stored 40x20: left half red, right half blue.
  Bytes px(40 * 20 * 3);
  for (size_t i = 0; i < 40 * 20; ++i) {
    const bool left = i % 40 < 20;
    px[3 * i] = left ? 255 : 0;
    px[3 * i + 2] = left ? 0 : 255;
  }
  const Bytes plain = EncodeJpeg(40, 20, 3, px);
  struct Case {
    uint16_t orientation;
    uint32_t width, height;
    // where red ends up: the pixel sampled and the one expected blue
    uint32_t redX, redY, blueX, blueY;
  };
  const Case cases[] = {
      {1, 40, 20, 5, 10, 35, 10},  // as stored
      {3, 40, 20, 35, 10, 5, 10},  // turned half round
      {6, 20, 40, 10, 5, 10, 35},  // stored column 0 is the top
      {8, 20, 40, 10, 35, 10, 5},  // stored column 0 is the bottom
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    const fs::path p = dir / (std::string("o") + std::to_string(c.orientation) + ".jpg");
    WriteBytes(p, WithExifOrientation(plain, c.orientation));
    const Frame f = MustLoad(p);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_TRUE(RgbNear(f, c.redX, c.redY, 255, 0, 0, 40));
    EXPECT_TRUE(RgbNear(f, c.blueX, c.blueY, 0, 0, 255, 40));
  }
}

TEST(Orientation, CorpusOrientedJpegsMatchTheUprightPicture) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  const fs::path root = tessaly::test::CorpusDir() / "pillow";
  const Frame upright = MustLoad(root / "hopper.tif");
  for (const char* name : {"hopper_orientation_2.jpg", "hopper_orientation_4.jpg",
                           "hopper_orientation_5.jpg", "hopper_orientation_8.jpg"}) {
    SCOPED_TRACE(name);
    const Frame f = MustLoad(root / name);
    ASSERT_EQ(f.pixels.size(), upright.pixels.size());
    double diff = 0;
    for (size_t i = 0; i < f.pixels.size(); ++i) diff += std::abs(f.pixels[i] - upright.pixels[i]);
    EXPECT_LT(diff / static_cast<double>(f.pixels.size()), 12.0);
  }
}

TEST(Orientation, TiffOrientationTagIsHonoured) {
  ScratchDir dir;
  TiffPage pg = GreyPage(3, 2, 0);
  pg.data = {1, 2, 3, 4, 5, 6};
  pg.orientation = ORIENTATION_RIGHTTOP;  // 6
  WriteTiff(dir / "o6.tif", {pg});
  const Frame f = MustLoad(dir / "o6.tif");
  ASSERT_EQ(f.width, 2u);
  ASSERT_EQ(f.height, 3u);
  EXPECT_EQ(f.pixels, (Bytes{4, 1, 5, 2, 6, 3}));
}

TEST(Transparency, CompositedOnWhite) {
  ScratchDir dir;
  PngPicture rgba;
  rgba.width = 3;
  rgba.height = 1;
  rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.rows = {0, 0, 0, 0, 255, 0, 0, 128, 10, 20, 30, 255};
  WritePng(dir / "rgba.png", rgba);
  rgba.interlaced = true;
  WritePng(dir / "rgba-interlaced.png", rgba);
  for (const char* name : {"rgba.png", "rgba-interlaced.png"}) {
    SCOPED_TRACE(name);
    const Frame f = MustLoad(dir / name);
    EXPECT_TRUE(RgbNear(f, 0, 0, 255, 255, 255, 0));  // fully transparent black
    EXPECT_TRUE(RgbNear(f, 1, 0, 255, 127, 127, 1));  // half red
    EXPECT_TRUE(RgbNear(f, 2, 0, 10, 20, 30, 0));     // opaque
  }

  // A palette entry made transparent by tRNS, and grey with alpha.
  PngPicture pal;
  pal.width = 2;
  pal.height = 1;
  pal.colourType = PNG_COLOR_TYPE_PALETTE;
  pal.palette = {{0, 0, 0}, {0, 0, 200}};
  pal.trans = {0};
  pal.rows = {0, 1};
  WritePng(dir / "pal.png", pal);
  const Frame p = MustLoad(dir / "pal.png");
  EXPECT_TRUE(RgbNear(p, 0, 0, 255, 255, 255, 0));
  EXPECT_TRUE(RgbNear(p, 1, 0, 0, 0, 200, 0));

  PngPicture ga;
  ga.width = 2;
  ga.height = 1;
  ga.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  ga.rows = {0, 0, 100, 255};
  WritePng(dir / "ga.png", ga);
  const Frame g = MustLoad(dir / "ga.png");
  ASSERT_EQ(g.kind, PixelKind::Gray8);
  EXPECT_EQ(g.pixels, (Bytes{255, 100}));
}

TEST(Cmyk, AdobeJpegColoursComeOutRight) {
  ScratchDir dir;
  // Adobe CMYK stores 255 - ink: cyan, magenta, yellow, black, paper.
  const Bytes cmyk = {0,   255, 255, 255,   // cyan
                      255, 0,   255, 255,   // magenta
                      255, 255, 0,   255,   // yellow
                      255, 255, 255, 0,     // black
                      255, 255, 255, 255};  // no ink
  Bytes block;
  // 8x8 blocks of each colour so the DCT keeps them clean.
  const uint32_t w = 40, h = 8;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t c = x / 8;
      block.insert(block.end(), cmyk.begin() + static_cast<long>(4 * c),
                   cmyk.begin() + static_cast<long>(4 * c + 4));
    }
  }
  WriteBytes(dir / "cmyk.jpg", EncodeJpeg(w, h, 4, block));
  const Frame f = MustLoad(dir / "cmyk.jpg");
  ASSERT_EQ(f.width, w);
  EXPECT_TRUE(RgbNear(f, 4, 4, 0, 255, 255, 6));
  EXPECT_TRUE(RgbNear(f, 12, 4, 255, 0, 255, 6));
  EXPECT_TRUE(RgbNear(f, 20, 4, 255, 255, 0, 6));
  EXPECT_TRUE(RgbNear(f, 28, 4, 0, 0, 0, 6));
  EXPECT_TRUE(RgbNear(f, 36, 4, 255, 255, 255, 6));
}

// ---- bad input -------------------------------------------------------------

}  // namespace
