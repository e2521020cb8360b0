// JPEG through the run's decoding entry point (libjpeg-turbo), with small
// limits, and the DCT-scaled decode the previews use.
#include "fuzz/fuzz_format.h"
#include "imaging/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const int kept = fuzz::FuzzFormat(imaging::Format::Jpeg, data, size);
  if (kept != 0) return kept;
  // A box from the input's size, so that every DCT scale gets its turn.
  static constexpr uint32_t kBoxes[] = {1, 7, 64, 300, 4096};
  const uint32_t box = kBoxes[size % 5];
  const imaging::Limits limits = fuzz::FuzzLimits();
  try {
    const imaging::DecodeResult r =
        imaging::DecodeJpegScaled(imaging::ByteSpan{data, size}, box, box, limits);
    fuzz::CheckFrame(r.frame, limits);
  } catch (const imaging::ImagingError&) {
  }
  return 0;
}
