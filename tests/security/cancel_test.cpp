// Cancelling reaches every decoder and the JPEG writer: with the caller's
// flag set, each stops with ErrorKind::Cancelled instead of working through
// the picture, and the writer leaves no file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "tests/support/test_support.h"

namespace tessaly::imaging {
namespace {

namespace fs = std::filesystem;

TEST(CancelTest, EveryDecoderStopsWhenAskedTo) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  const fs::path samples = test::SamplesDir();
  const fs::path pillow = test::CorpusDir() / "pillow";
  const std::vector<fs::path> files = {
      samples / "01-photo.jpg", samples / "02-ramp.png",  samples / "03-pages.tif",
      samples / "04-camo.gif",  samples / "05-poles.bmp", pillow / "hopper.ppm",
      pillow / "pil184.pcx",    pillow / "flower2.webp",  pillow / "rgb_trns_ycbc.jp2",
  };
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    // A fresh flag for each file, so the cancel set for one does not carry over to the next. It is
    // declared before the image, which reaches it through the pointer in limits, and so outlives
    // it.
    std::atomic<bool> cancel{false};
    Limits limits;
    limits.cancel = &cancel;
    Image image(limits);
    // With the flag still clear this load must succeed; otherwise a missing or undecodable file
    // would pass for a cancelled one below.
    ASSERT_TRUE(image.Load(file.string())) << "the file itself decodes";
    cancel = true;
    EXPECT_FALSE(image.Load(file.string()));
    // Stops here if no error was recorded, since the next line dereferences the optional.
    ASSERT_TRUE(image.error().has_value());
    EXPECT_EQ(image.error()->kind(), ErrorKind::Cancelled) << image.error()->what();
  }
}

TEST(CancelTest, TheJpegWriterStopsAndLeavesNoFile) {
  test::ScratchDir dir;
  std::atomic<bool> cancel{false};
  Limits limits;
  limits.cancel = &cancel;
  Image image(limits);
  ASSERT_TRUE(image.Load((test::SamplesDir() / "01-photo.jpg").string()));
  image.SetJpegQuality(99);
  // The same image, quality and folder save while the flag is clear, so the refusal below can only
  // come from the flag.
  ASSERT_TRUE(image.SaveJpeg((dir / "kept.jpg").string()));
  cancel = true;
  EXPECT_FALSE(image.SaveJpeg((dir / "dropped.jpg").string()));
  EXPECT_FALSE(fs::exists(dir / "dropped.jpg"));
}

}  // namespace
}  // namespace tessaly::imaging
