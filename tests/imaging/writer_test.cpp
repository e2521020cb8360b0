// The imaging layer through its public interface: the JPEG writer's
// failures and stripes, the preview, and two threads at once.
#include <gtest/gtest.h>

#include "tests/imaging/imaging_fixture.h"

using namespace tessaly::imaging;
using namespace tessaly::imaging_test;

namespace {

TEST(Writer, FullDiskLeavesNoFile) {
  // A private mount namespace with a 64 KiB tmpfs: the JPEG cannot fit.
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "needs a private mount namespace (root)";
  }
  ScratchDir dir;
  const fs::path mnt = dir / "small";
  fs::create_directory(mnt);
  ASSERT_EQ(mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k"), 0);
  PngPicture noise;
  noise.width = 512;
  noise.height = 512;
  noise.rows.resize(512 * 512 * 3);
  uint32_t seed = 1;
  for (auto& b : noise.rows) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  WritePng(dir / "noise.png", noise);
  auto image = DecodeImage((dir / "noise.png").string());
  ASSERT_TRUE(image);
  const fs::path out = mnt / "out.jpg";
  WriteFrameJpeg(*image, out.string());
  EXPECT_FALSE(fs::exists(out));
  image->SetJpegQuality(99);
  EXPECT_FALSE(image->SaveJpeg(out.string()));
  EXPECT_FALSE(fs::exists(out));
  umount(mnt.c_str());
}

// A large frame is encoded in stripes (the first written to the file as it
// is coded, the others in memory) joined into one scan: whatever the number
// of stripes, the file is the one a single pass writes, and djpeg reads it
// without a warning. The flat picture's first stripe fits in
// one output buffer; the noise's spans many.
TEST(Writer, StripesDecodeToTheSinglePassPicture) {
  ScratchDir dir;
  const uint32_t w = 2304, h = 2112;  // 4.9 MP: striped up to four ways
  Frame noise;
  noise.width = w;
  noise.height = h;
  noise.kind = PixelKind::Rgb24;
  noise.pixels.resize(size_t{w} * h * 3);
  uint32_t seed = 7;
  for (auto& b : noise.pixels) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  Frame flat = noise;
  std::fill(flat.pixels.begin(), flat.pixels.end(), uint8_t{200});
  Frame grey;
  grey.width = w;
  grey.height = h;
  grey.kind = PixelKind::Gray8;
  grey.pixels.resize(size_t{w} * h);
  for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = noise.pixels[3 * i];
  for (const auto& [name, frame] :
       {std::pair<const char*, const Frame*>{"noise", &noise}, {"flat", &flat}, {"grey", &grey}}) {
    SCOPED_TRACE(name);
    const fs::path single = dir / "single.jpg";
    WriteJpeg(*frame, 99, single.string(), 1, UINT64_MAX, nullptr);
    const Frame want = MustLoad(single);
    for (unsigned threads : {2u, 3u, 4u}) {
      SCOPED_TRACE(threads);
      const fs::path striped = dir / "striped.jpg";
      WriteJpeg(*frame, 99, striped.string(), threads, UINT64_MAX, nullptr);
      const auto djpeg =
          tessaly::test::RunCommand({"/usr/bin/djpeg", "-outfile", "/dev/null", striped.string()});
      EXPECT_EQ(djpeg.exitCode, 0);
      EXPECT_EQ(djpeg.err, "");
      const Frame got = MustLoad(striped);
      ASSERT_EQ(got.width, w);
      ASSERT_EQ(got.height, h);
      EXPECT_TRUE(got.pixels == want.pixels);
      EXPECT_TRUE(tessaly::test::ReadFile(striped) == tessaly::test::ReadFile(single));
    }
  }
  // A device that takes nothing: the striped write fails as a write.
  try {
    WriteJpeg(noise, 99, "/dev/full", 2, UINT64_MAX, nullptr);
    ADD_FAILURE() << "writing to /dev/full succeeded";
  } catch (const ImagingError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::WriteFailed);
  }
}

TEST(Writer, UnwritablePlaceAndNothingToWrite) {
  ScratchDir dir;
  WriteGradientPng(dir / "a.png", 4, 4);
  auto image = DecodeImage((dir / "a.png").string());
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->SaveJpeg((dir / "no-such-folder" / "x.jpg").string()));
  Image empty;
  EXPECT_FALSE(empty.SaveJpeg((dir / "x.jpg").string()));
  EXPECT_FALSE(fs::exists(dir / "x.jpg"));
}

// What a failure is about: the file (the folder is at fault) or the picture.
TEST(Writer, FailuresSayWhetherTheFileOrThePictureIsAtFault) {
  ScratchDir dir;
  auto grey = [](uint32_t w, uint32_t h) {
    Frame f;
    f.kind = PixelKind::Gray8;
    f.width = w;
    f.height = h;
    f.pixels.assign(f.stride() * h, 0x80);
    return f;
  };
  struct Case {
    const char* name;
    Frame frame;
    fs::path path;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"a side over 65500", grey(65501, 1), dir / "wide.jpg", ErrorKind::EncodeFailed},
      {"the other side", grey(1, 65501), dir / "tall.jpg", ErrorKind::EncodeFailed},
      {"no picture", Frame{}, dir / "empty.jpg", ErrorKind::EncodeFailed},
      {"no such folder", grey(8, 8), dir / "gone" / "x.jpg", ErrorKind::WriteFailed},
      {"a full device", grey(64, 64), "/dev/full", ErrorKind::WriteFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      WriteJpeg(c.frame, 99, c.path.string(), 1);
      ADD_FAILURE() << "written";
    } catch (const ImagingError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
    }
    if (c.path.parent_path() == dir.path()) {
      EXPECT_FALSE(fs::exists(c.path));
    }
  }
  // At the limit, a JPEG that libjpeg reads back.
  EXPECT_TRUE(JpegCanHold(65500, 65500));
  EXPECT_FALSE(JpegCanHold(65501, 1));
  WriteJpeg(grey(65500, 1), 99, (dir / "edge.jpg").string(), 1);
  const Frame back = MustLoad(dir / "edge.jpg");
  EXPECT_EQ(back.width, 65500u);
}

// ---- previews ---------------------------------------------------------------

TEST(Preview, FitsTheBoxAndKeepsColours) {
  ScratchDir dir;
  // 1600 x 1200, left half green, right half magenta.
  const uint32_t w = 1600, h = 1200;
  Bytes px(size_t{w} * h * 3);
  for (size_t i = 0; i < size_t{w} * h; ++i) {
    const bool left = i % w < w / 2;
    px[3 * i] = left ? 0 : 255;
    px[3 * i + 1] = left ? 255 : 0;
    px[3 * i + 2] = left ? 0 : 255;
  }
  WriteBytes(dir / "big.jpg", EncodeJpeg(w, h, 3, px));
  PngPicture png;
  png.width = w;
  png.height = h;
  png.rows = px;
  WritePng(dir / "big.png", png);
  for (const char* name : {"big.jpg", "big.png"}) {
    SCOPED_TRACE(name);
    const Frame f = DecodePreview((dir / name).string(), 200, 300);
    EXPECT_EQ(f.kind, PixelKind::Rgb24);
    EXPECT_EQ(f.width, 200u);
    EXPECT_EQ(f.height, 150u);
    EXPECT_TRUE(RgbNear(f, 20, 75, 0, 255, 0, 12));
    EXPECT_TRUE(RgbNear(f, 180, 75, 255, 0, 255, 12));
  }
  // Never enlarged.
  const Frame same = DecodePreview((dir / "big.png").string(), 4000, 4000);
  EXPECT_EQ(same.width, w);
  EXPECT_THROW(DecodePreview((dir / "missing.jpg").string(), 10, 10), ImagingError);
}

// ---- threads -----------------------------------------------------------------

TEST(Threads, TwoThreadsDecodeAndEncodeAtOnce) {
  ScratchDir dir;
  WriteGradientPng(dir / "a.png", 300, 200);
  WriteTiff(dir / "b.tif", {GreyPage(120, 90, 33), GreyPage(60, 40, 66)});
  WriteBytes(dir / "c.jpg", EncodeJpeg(256, 128, 3, Gradient(256, 128, 3)));
  GifFrame gf{0, 0, 8, 8, 0, -1, false, Bytes(64, 1)};
  WriteGif(dir / "d.gif", 8, 8, {{0, 0, 0}, {255, 0, 0}}, {gf, gf});
  const std::vector<std::string> inputs = {"a.png", "b.tif", "c.jpg", "d.gif"};

  // Single-threaded results first.
  std::vector<std::string> expected;
  for (const auto& in : inputs) {
    auto image = DecodeImage((dir / in).string());
    ASSERT_TRUE(image);
    const fs::path out = dir / ("ref-" + in + ".jpg");
    WriteFrameJpeg(*image, out.string());
    expected.push_back(tessaly::test::ReadFile(out));
  }
  auto worker = [&](int id, bool* ok) {
    *ok = true;
    for (int round = 0; round < 20; ++round) {
      const size_t i = static_cast<size_t>(round + id) % inputs.size();
      auto image = DecodeImage((dir / inputs[i]).string());
      const fs::path out =
          dir / (std::string("t") + std::to_string(id) + "-" + std::to_string(round) + ".jpg");
      if (!image) {
        *ok = false;
        return;
      }
      WriteFrameJpeg(*image, out.string());
      WriteFrameJpeg((dir / inputs[i]).string(), 1,
                     (dir / (std::string("k") + std::to_string(id))).string());
      if (tessaly::test::ReadFile(out) != expected[i]) *ok = false;
    }
  };
  bool ok1 = false, ok2 = false;
  std::thread t1(worker, 0, &ok1);
  std::thread t2(worker, 1, &ok2);
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
