/*
 * Walks a JPEG byte stream marker by marker without copying: each body points into the caller's
 * buffer, which must outlive it. Next uses a segment's length to find the following marker; coded
 * data after a SOS has no length, so SkipCodedData must scan past it before Next is called again.
 */
#include "imaging/jpeg_segments.h"

#include <cstring>

namespace tessaly::imaging {

size_t JpegCodedDataEnd(const uint8_t* data, size_t size, size_t at) {
  while (at < size) {
    const auto* ff = static_cast<const uint8_t*>(std::memchr(data + at, 0xFF, size - at));
    if (ff == nullptr) return size;
    size_t code = static_cast<size_t>(ff - data) + 1;
    while (code < size && data[code] == 0xFF) ++code;
    if (code >= size) return size;
    const uint8_t m = data[code];
    if (m != 0x00 && (m < 0xD0 || m > 0xD7)) return static_cast<size_t>(ff - data);
    at = code + 1;
  }
  return size;
}

bool JpegSegments::Next(JpegSegment& segment) {
  if (at_ >= size_) return Stop(JpegWalkProblem::EndsBeforeMarker);
  if (data_[at_] != 0xFF) return Stop(JpegWalkProblem::NotAMarker);
  size_t code = at_ + 1;
  while (code < size_ && data_[code] == 0xFF) ++code;
  if (code >= size_) return Stop(JpegWalkProblem::EndsBeforeMarker);
  const uint8_t marker = data_[code];
  if (marker == 0x00) return Stop(JpegWalkProblem::NotAMarker);
  segment = JpegSegment{};
  segment.marker = marker;
  // With fill bytes, FF FF C0 at offset 10 gives start 11, so the code is at start + 1.
  segment.start = code - 1;
  segment.end = code + 1;
  if (!JpegMarkerStandsAlone(marker)) {
    const size_t lengthAt = code + 1;
    // code is below size_, so lengthAt is at most size_ and the subtraction cannot wrap.
    if (size_ - lengthAt < 2) return Stop(JpegWalkProblem::EndsInLength);
    // Big-endian, counting its own two bytes: 00 11 is 17, a 15-byte body.
    const size_t length = size_t{data_[lengthAt]} << 8 | data_[lengthAt + 1];
    if (length < 2 || length > size_ - lengthAt) return Stop(JpegWalkProblem::BadLength);
    segment.body = data_ + lengthAt + 2;
    segment.size = length - 2;
    segment.end = lengthAt + length;
  }
  at_ = segment.end;
  problem_ = JpegWalkProblem::None;
  return true;
}

bool JpegSegments::SkipCodedData() {
  at_ = JpegCodedDataEnd(data_, size_, at_);
  return at_ < size_ || Stop(JpegWalkProblem::EndsBeforeMarker);
}

}  // namespace tessaly::imaging
