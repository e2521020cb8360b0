// Fuzzes the content-detection entry point the conversion uses: any bytes
// through Image::LoadFromMemory with small limits, then the last frame of a
// multi-frame file, and the raise to 24 bits.
#include "fuzz/fuzz_common.h"
#include "imaging/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const imaging::Limits limits = fuzz::FuzzLimits();
  imaging::Image image(limits);
  if (!image.LoadFromMemory(data, size)) {
    if (!image.error()) std::abort();  // a failure always says why
    return 0;
  }
  fuzz::CheckFrame(image.frame(), limits);
  const int frames = image.GetNumFrames();
  if (frames < 0 || static_cast<uint32_t>(frames) > limits.maxFrames) std::abort();
  if (frames > 1) {
    imaging::Image last(limits);
    last.SetFrame(frames - 1);
    if (last.LoadFromMemory(data, size)) fuzz::CheckFrame(last.frame(), limits);
  }
  image.IncreaseBpp24();
  if (image.frame().kind != imaging::PixelKind::Rgb24) std::abort();
  fuzz::CheckFrame(image.frame(), limits);
  return 0;
}
