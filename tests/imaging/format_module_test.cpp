// The decoders of TIFF, GIF, JPEG 2000 and WebP come in a module, with
// their libraries: a process that decodes PNG, JPEG and BMP pictures never
// maps them; the first picture in one of those formats loads them, and
// every frame of it decodes through the module.
#include <gtest/gtest.h>

#include <string>

#include "imaging/image.h"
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

}  // namespace
}  // namespace tessaly
