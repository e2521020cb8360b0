// The decoders of TIFF, GIF, JPEG 2000 and WebP come in a module, with
// their libraries: a process that decodes PNG, JPEG and BMP pictures never
// maps them; the first picture in one of those formats loads them, and
// every frame of it decodes through the module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/image.h"
#include "imaging/lossless.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

using test::Mapped;

const char* const kModuleLibraries[] = {"libtessaly_formats.so", "libtiff", "libgif", "libopenjp2",
                                        "libwebp"};

std::string Why(const imaging::Image& image) { return image.error() ? image.error()->what() : ""; }

bool LoadSample(const std::string& name, int frame, imaging::Image& image) {
  image.SetFrame(frame);
  return image.Load((test::SamplesDir() / name).string());
}

TEST(FormatModule, OtherFormatsLoadTheirDecodersForTheirFirstPicture) {
  for (const char* library : kModuleLibraries) EXPECT_FALSE(Mapped(library)) << library;
  for (const char* name : {"02-ramp.png", "01-photo.jpg", "05-poles.bmp", "06-bilevel.png"}) {
    imaging::Image image;
    EXPECT_TRUE(LoadSample(name, 0, image)) << name << ": " << Why(image);
  }
  for (const char* library : kModuleLibraries) EXPECT_FALSE(Mapped(library)) << library;

  imaging::Image tiff;
  ASSERT_TRUE(LoadSample("03-pages.tif", 1, tiff)) << Why(tiff);
  EXPECT_GT(tiff.GetNumFrames(), 1);
  EXPECT_GT(tiff.GetWidth(), 0u);
  EXPECT_TRUE(Mapped("libtessaly_formats.so"));
  EXPECT_TRUE(Mapped("libtiff"));

  imaging::Image gif;
  ASSERT_TRUE(LoadSample("04-camo.gif", 0, gif)) << Why(gif);
  EXPECT_GT(gif.GetWidth(), 0u);
  // A frame past the end: the module's error, of its kind and format.
  imaging::Image past;
  EXPECT_FALSE(LoadSample("03-pages.tif", 99, past));
  ASSERT_TRUE(past.error().has_value());
  EXPECT_EQ(past.error()->kind(), imaging::ErrorKind::NoSuchFrame);
  EXPECT_EQ(past.error()->format(), imaging::Format::Tiff);
}

// A copy of this program with no lib/tessaly/ beside it runs the test
// again, told so by this variable: there the module cannot load.
constexpr char kWithoutModule[] = "TESSALY_TEST_WITHOUT_FORMAT_MODULE";

// Without the module (an installation fault), a picture of a format it
// decodes fails with the reason, and a picture of another format does not
// fail for it: a bilevel frame, coded losslessly, takes zlib instead of
// group 4.
TEST(FormatModule, WithoutItOnlyItsFormatsFail) {
  if (std::getenv(kWithoutModule) == nullptr) {
    test::ScratchDir dir;
    std::filesystem::create_directory(dir / "bin");
    const std::filesystem::path copy = dir / "bin" / "format_module_test";
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    std::filesystem::copy_file(self, copy);
    const test::CommandResult r =
        test::RunCommand({copy.string(), "--gtest_filter=FormatModule.WithoutItOnlyItsFormatsFail"},
                         {}, {std::string(kWithoutModule) + "=1"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    return;
  }
  imaging::Image tiff;
  EXPECT_FALSE(LoadSample("03-pages.tif", 0, tiff));
  ASSERT_TRUE(tiff.error().has_value());
  EXPECT_EQ(tiff.error()->kind(), imaging::ErrorKind::Unsupported);
  EXPECT_EQ(tiff.error()->format(), imaging::Format::Tiff);
  EXPECT_NE(Why(tiff).find("cannot load the decoders' module"), std::string::npos) << Why(tiff);

  imaging::Frame bilevel;
  bilevel.width = 200;
  bilevel.height = 100;
  bilevel.kind = imaging::PixelKind::Gray8;
  bilevel.pixels.assign(size_t{200} * 100, 255);
  for (uint32_t y = 20; y < 80; ++y) {
    for (uint32_t x = 40; x < 160; ++x) bilevel.pixels[y * 200 + x] = 0;
  }
  test::ScratchDir dir;
  const std::string out = (dir / "bilevel.bin").string();
  imaging::StoredImage s;
  try {
    s = imaging::WriteLosslessFrame(bilevel, out, imaging::Limits{});
  } catch (const imaging::ImagingError& e) {
    FAIL() << e.what();
  }
  EXPECT_EQ(s.coding, imaging::StoredCoding::Flate);
  EXPECT_EQ(s.bitsPerComponent, 1);
  EXPECT_GT(std::filesystem::file_size(out), 0u);
  EXPECT_FALSE(Mapped("libtiff"));
}

}  // namespace
}  // namespace tessaly
