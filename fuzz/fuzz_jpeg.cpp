// JPEG through the run's decoding entry point (libjpeg-turbo), with small
// limits, and the DCT-scaled decode the previews use (an eighth of the size
// decoded by our own DC reader); first the marker walk they share on its
// own: every segment within the data, each past the last, and the walk
// ending.
#include "fuzz/fuzz_format.h"
#include "imaging/internal.h"
#include "imaging/jpeg_segments.h"

namespace {

void WalkSegments(const uint8_t* data, size_t size) {
  using namespace tessaly::imaging;
  JpegSegments walk(data, size, 2);
  JpegSegment s;
  size_t last = 2;
  while (walk.Next(s)) {
    if (walk.problem() != JpegWalkProblem::None || s.start < last || s.end > size ||
        s.end <= s.start || walk.offset() != s.end) {
      std::abort();
    }
    if (JpegMarkerStandsAlone(s.marker) != (s.body == nullptr) ||
        (s.body != nullptr && (s.body < data + s.start + 4 || s.body + s.size != data + s.end))) {
      std::abort();
    }
    last = s.end;
    if (s.marker == 0xDA) {
      const bool more = walk.SkipCodedData();
      if (walk.offset() < last || walk.offset() > size || more != (walk.offset() < size) ||
          (more && data[walk.offset()] != 0xFF)) {
        std::abort();
      }
      last = walk.offset();
    }
  }
  if (walk.problem() == JpegWalkProblem::None || walk.offset() != last) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) WalkSegments(data, size);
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
