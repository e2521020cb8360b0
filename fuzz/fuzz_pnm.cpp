// Fuzzes the Netpbm (PBM, PGM, PPM, PAM) decoder directly, with small
// limits; the input is decoded once more keeping 16-bit samples, as a
// lossless run asks, and must give the same picture, its samples beside.
#include <optional>

#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const imaging::ByteSpan in{data, size};
  const imaging::Limits limits = fuzz::FuzzLimits();
  imaging::Limits deep = limits;
  deep.keepSixteenBits = true;
  std::optional<imaging::DecodeResult> narrow, wide;
  try {
    narrow = imaging::DecodePnm(in, 0, limits);
    fuzz::CheckFrame(narrow->frame, limits);
    if (!narrow->frame.samples16.empty()) std::abort();
  } catch (const imaging::ImagingError&) {
  }
  try {
    wide = imaging::DecodePnm(in, 0, deep);
    fuzz::CheckFrame(wide->frame, deep);
    fuzz::CheckSamples16(wide->frame, deep);
  } catch (const imaging::ImagingError&) {
  }
  if (narrow.has_value() != wide.has_value()) std::abort();
  if (narrow &&
      (narrow->frame.kind != wide->frame.kind || narrow->frame.width != wide->frame.width ||
       narrow->frame.pixels != wide->frame.pixels)) {
    std::abort();
  }
  return 0;
}
