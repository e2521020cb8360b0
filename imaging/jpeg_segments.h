// The marker segments of a JPEG stream, walked the one way every reader in
// imaging/ that looks at them beside libjpeg shares: bounds-checked, never
// reading past the buffer, each reason a walk stops short a value of its own.
// The PDF writer reads the frame header of the files it embeds through it too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaly::imaging {

// Why a walk stopped before the segment it was asked for.
enum class JpegWalkProblem {
  None,
  // A byte other than 0xFF where a marker begins, or 0xFF 0x00 (a stuffed
  // zero, never a marker).
  NotAMarker,
  // The data ends before a marker's code: nothing left, or fill bytes only.
  EndsBeforeMarker,
  // The data ends inside a segment's two length bytes.
  EndsInLength,
  // A segment length below 2, or one that reaches past the data.
  BadLength,
};

// One marker and its segment.
struct JpegSegment {
  uint8_t marker = 0;  // the code after 0xFF: 0xD9 EOI, 0xDA SOS, 0xC0 SOF0, ...
  size_t start = 0;    // the offset of the 0xFF just before the code
  // The body after the two length bytes; null for a marker without a
  // length (JpegMarkerStandsAlone).
  const uint8_t* body = nullptr;
  size_t size = 0;  // the body's bytes
  size_t end = 0;   // the offset just past the segment
};

// The markers without a length: TEM, RST0 to RST7, SOI and EOI.
constexpr bool JpegMarkerStandsAlone(uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// The offset of the marker (its first 0xFF) that ends entropy-coded data
// beginning at `at`: stuffed zeros, fill bytes and restart markers belong
// to the data. `size` when the data ends first.
size_t JpegCodedDataEnd(const uint8_t* data, size_t size, size_t at);

// The segments of data[0, size) one after another.
class JpegSegments {
 public:
  // From `at`, where a marker's 0xFF must stand (2: after the SOI).
  JpegSegments(const uint8_t* data, size_t size, size_t at) : data_(data), size_(size), at_(at) {}

  // The segment at the walk's offset (fill bytes before its code skipped);
  // the offset then moves past it. False when none can be read: problem()
  // says why, and the offset stays where the marker should have been.
  bool Next(JpegSegment& segment);
  // Steps over the entropy-coded data at the offset (after a SOS) to the
  // marker that ends it. False (EndsBeforeMarker) when the data ends first.
  bool SkipCodedData();
  // Goes on from `at` (where the coded data a reader took itself ended).
  void MoveTo(size_t at) { at_ = at; }

  JpegWalkProblem problem() const { return problem_; }
  size_t offset() const { return at_; }

 private:
  bool Stop(JpegWalkProblem problem) {
    problem_ = problem;
    return false;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_;
  JpegWalkProblem problem_ = JpegWalkProblem::None;
};

}  // namespace tessaly::imaging
