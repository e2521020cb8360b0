// TIFF through the run's decoding entry point (libtiff), with small limits:
// the first page and the last one; then the first page decoded again
// keeping 16-bit samples, as a lossless run asks (strips or tiles, chunky
// or planar, with extra samples).
#include "fuzz/fuzz_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const int kept = fuzz::FuzzFormat(imaging::Format::Tiff, data, size);
  if (kept != 0) return kept;
  fuzz::CheckDeepDecode(data, size,
                        fuzz::FuzzLimits(fuzz::kFuzzCanvasPixels, fuzz::kFuzzCanvasFrames));
  return 0;
}
