// A JPEG taken from its bytes to the temporary JPEG row by row gives the
// very file that decoding the whole picture and writing it gives, and the
// very grey picture, or is left to that path; a file that cannot be decoded
// fails the same way and leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/prepare.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace tessaly::imaging;

namespace {

class TranscodeTest : public ::testing::Test {
 protected:
  void Shell(const std::string& command) {
    ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && " + command).c_str()), 0) << command;
  }

  // Transcodes `input` and checks the outcome against the whole-picture
  // path. Returns whether the row path took the file. With `spare` the
  // transcode may hand its encoding to a thread of its own.
  bool CheckAgainstWholePicture(const fs::path& input, const std::atomic<int>* spare = nullptr) {
    Limits limits;
    limits.encodeThreads = 1;  // one stripe: the bytes of a plain encode
    const fs::path ref = dir_ / "ref.jpg";
    const fs::path out = dir_ / "out.jpg";
    fs::remove(ref);
    fs::remove(out);
    std::optional<ImagingError> decodeError;
    auto image = DecodeImage(input.string(), limits, &decodeError);
    const Frame refGrey = image ? GreyOf(image->frame()) : Frame{};
    if (image) WriteFrameJpeg(*image, ref.string());
    Frame grey;

    bool took = false;
    bool failed = false;
    try {
      Limits rowLimits = limits;
      if (spare != nullptr) {
        rowLimits.encodeThreads = 2;
        rowLimits.spareWorkers = spare;
      }
      FrameSequence frames(input.string(), rowLimits);
      took = TranscodeFrameJpeg(frames, out.string(), rowLimits, nullptr, nullptr, &grey);
    } catch (const ImagingError& e) {
      failed = true;
      EXPECT_NE(e.kind(), ErrorKind::WriteFailed) << input;
      EXPECT_TRUE(decodeError.has_value()) << input << ": " << e.what();
      if (decodeError) {
        EXPECT_EQ(e.kind(), decodeError->kind()) << input << ": " << e.what();
      }
    }
    if (failed || !took) {
      EXPECT_FALSE(fs::exists(out)) << input;
      if (!failed) {
        EXPECT_TRUE(image != nullptr) << input << " refused by the row path only";
      }
      return false;
    }
    EXPECT_TRUE(image != nullptr) << input << " decodes on the row path only";
    EXPECT_TRUE(tessaly::test::ReadFile(ref) == tessaly::test::ReadFile(out))
        << input << ": the files differ";
    // The grey picture gathered on the way is the decoded picture's.
    EXPECT_EQ(grey.kind, PixelKind::Gray8) << input;
    EXPECT_EQ(grey.width, refGrey.width) << input;
    EXPECT_EQ(grey.height, refGrey.height) << input;
    EXPECT_EQ(grey.resolution.x, refGrey.resolution.x) << input;
    EXPECT_EQ(grey.resolution.y, refGrey.resolution.y) << input;
    EXPECT_TRUE(grey.pixels == std::vector<uint8_t>(refGrey.pixels.begin(), refGrey.pixels.end()))
        << input << ": the grey pictures differ";
    return true;
  }

  tessaly::test::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
};

TEST_F(TranscodeTest, CorpusJpegsGiveTheWholePicturePathsBytes) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  // Files the row path leaves to the whole-picture path: an orientation to
  // apply, or CMYK to convert.
  const std::vector<std::string> leftAlone = {
      "hopper_orientation_2.jpg", "hopper_orientation_3.jpg", "hopper_orientation_4.jpg",
      "hopper_orientation_5.jpg", "hopper_orientation_6.jpg", "hopper_orientation_7.jpg",
      "hopper_orientation_8.jpg", "pil_sample_cmyk.jpg"};
  int taken = 0;
  for (const auto& entry : fs::directory_iterator(tessaly::test::CorpusDir() / "pillow")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".jpg" && ext != ".jpeg") continue;
    const std::string name = entry.path().filename().string();
    const bool took = CheckAgainstWholePicture(entry.path());
    if (std::find(leftAlone.begin(), leftAlone.end(), name) != leftAlone.end()) {
      EXPECT_FALSE(took) << name;
    }
    taken += took ? 1 : 0;
  }
  EXPECT_GE(taken, 20);
}

TEST_F(TranscodeTest, SamplingsAndCodingsGiveTheSameBytes) {
  // Grey, 4:2:0, 4:4:4, 4:2:2, progressive, arithmetic coded, with restart
  // marks, and a width and height that are no multiple of a block.
  Shell("convert -size 333x217 -seed 3 plasma:fractal src.ppm");
  Shell("cjpeg -quality 90 -grayscale src.ppm > grey.jpg");
  Shell("cjpeg -quality 90 -sample 2x2 src.ppm > s420.jpg");
  Shell("cjpeg -quality 90 -sample 1x1 src.ppm > s444.jpg");
  Shell("cjpeg -quality 90 -sample 2x1 src.ppm > s422.jpg");
  Shell("cjpeg -quality 90 -progressive src.ppm > progressive.jpg");
  Shell("cjpeg -quality 90 -arithmetic src.ppm > arithmetic.jpg");
  Shell("cjpeg -quality 90 -restart 1 src.ppm > restart.jpg");
  for (const char* name : {"grey.jpg", "s420.jpg", "s444.jpg", "s422.jpg", "progressive.jpg",
                           "arithmetic.jpg", "restart.jpg"}) {
    EXPECT_TRUE(CheckAgainstWholePicture(dir_ / name)) << name;
  }
}

TEST_F(TranscodeTest, CutFilesFailAsTheWholePictureDoes) {
  Shell("convert -size 400x300 -seed 5 plasma:fractal src.ppm");
  Shell("cjpeg -quality 90 src.ppm > whole.jpg");
  const std::string whole = tessaly::test::ReadFile(dir_ / "whole.jpg");
  // Cut early or late, the file fails on both paths (no rows are filled in)
  // and the row path leaves nothing behind.
  for (double keep : {0.2, 0.9}) {
    const fs::path cut = dir_ / ("cut" + std::to_string(static_cast<int>(keep * 100)) + ".jpg");
    std::ofstream(cut, std::ios::binary)
        << whole.substr(0, static_cast<size_t>(static_cast<double>(whole.size()) * keep));
    EXPECT_FALSE(CheckAgainstWholePicture(cut)) << cut;
  }
}

TEST_F(TranscodeTest, AnUnwritableOutputIsAWriteFailure) {
  Shell("convert -size 64x64 xc:orange src.ppm && cjpeg src.ppm > in.jpg");
  FrameSequence frames((dir_ / "in.jpg").string());
  try {
    TranscodeFrameJpeg(frames, (dir_ / "missing" / "out.jpg").string(), {});
    FAIL() << "no error";
  } catch (const ImagingError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::WriteFailed) << e.what();
  }
  // Not a JPEG: left to the other path.
  Shell("convert -size 8x8 xc:red in.png");
  FrameSequence png((dir_ / "in.png").string());
  EXPECT_FALSE(TranscodeFrameJpeg(png, (dir_ / "png.jpg").string(), {}));
  EXPECT_FALSE(fs::exists(dir_ / "png.jpg"));
}

TEST_F(TranscodeTest, ASpareWorkersThreadEncodesTheSameBytes) {
  // From the first rows on (another worker is spare), the encoding runs on a
  // thread of its own while the rows are decoded: the file is the one a
  // single thread writes, a damaged file fails the same way, and
  // the encoder's write failure reaches the caller. The picture is large
  // enough for the writer's restart markers (grey and 4:4:4).
  const std::atomic<int> spare{1};
  Shell("convert -size 2101x2003 -seed 7 plasma:fractal src.ppm");
  Shell("cjpeg -quality 90 -grayscale src.ppm > grey.jpg");
  Shell("cjpeg -quality 90 -sample 2x2 src.ppm > s420.jpg");
  Shell("cjpeg -quality 90 -sample 1x1 src.ppm > s444.jpg");
  Shell("cjpeg -quality 90 -progressive src.ppm > progressive.jpg");
  for (const char* name : {"grey.jpg", "s420.jpg", "s444.jpg", "progressive.jpg"}) {
    EXPECT_TRUE(CheckAgainstWholePicture(dir_ / name, &spare)) << name;
  }
  const std::string whole = tessaly::test::ReadFile(dir_ / "s444.jpg");
  for (double keep : {0.2, 0.9}) {
    const fs::path cut = dir_ / ("cut" + std::to_string(static_cast<int>(keep * 100)) + ".jpg");
    std::ofstream(cut, std::ios::binary)
        << whole.substr(0, static_cast<size_t>(static_cast<double>(whole.size()) * keep));
    EXPECT_FALSE(CheckAgainstWholePicture(cut, &spare)) << cut;
  }

  Limits limits;
  limits.spareWorkers = &spare;
  FrameSequence frames((dir_ / "s444.jpg").string(), limits);
  try {
    TranscodeFrameJpeg(frames, "/dev/full", limits);
    FAIL() << "no error";
  } catch (const ImagingError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::WriteFailed) << e.what();
  }
}

}  // namespace
