// Internal contract between the image object and the format decoders.
// Each decoder reads from memory (the file read whole), honours the limits
// before allocating, and throws ImagingError; it never writes to stderr.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/errors.h"
#include "imaging/frame.h"

namespace tessaly::imaging {

struct ByteSpan {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

struct DecodeResult {
  Frame frame;         // the requested frame, Gray8 or Rgb24, alpha composited on white
  int frameCount = 0;  // as GetNumFrames reports it: 0 for single-frame formats
};

// Where a multi-frame file stands after a decoded frame: an animation's
// screen, an open TIFF with its directories counted. Given back to the
// decoder with the same bytes, decoding carries on from there instead of
// starting over (drawing every image again, counting every directory).
class FrameCursor {
 public:
  explicit FrameCursor(ByteSpan in) : in_(in) {}
  virtual ~FrameCursor() = default;
  bool Reads(ByteSpan in) const { return in.data == in_.data && in.size == in_.size; }

 private:
  ByteSpan in_;
};

// Throws ImagingError (NoSuchFrame when frame >= the file's frame count).
// The multi-frame formats take an optional cursor: it is used when it can
// reach `frame` of the same bytes (otherwise replaced), is left at `frame`
// after a success and emptied after a failure.
DecodeResult DecodeBmp(ByteSpan in, int frame, const Limits& limits);
DecodeResult DecodePcx(ByteSpan in, int frame, const Limits& limits);
DecodeResult DecodePnm(ByteSpan in, int frame, const Limits& limits);
DecodeResult DecodeJpeg(ByteSpan in, int frame, const Limits& limits);
DecodeResult DecodePng(ByteSpan in, int frame, const Limits& limits);
// The pages of a TIFF, counted from its directories alone (nothing is
// decoded); the reader that counted them is left in *cursor for the decode
// of any page. Throws ImagingError as DecodeTiff does.
int CountTiffPages(ByteSpan in, const Limits& limits, std::unique_ptr<FrameCursor>* cursor);
DecodeResult DecodeTiff(ByteSpan in, int frame, const Limits& limits,
                        std::unique_ptr<FrameCursor>* cursor = nullptr);
DecodeResult DecodeGif(ByteSpan in, int frame, const Limits& limits,
                       std::unique_ptr<FrameCursor>* cursor = nullptr);
DecodeResult DecodeJpeg2000(ByteSpan in, int frame, const Limits& limits);
DecodeResult DecodeWebp(ByteSpan in, int frame, const Limits& limits,
                        std::unique_ptr<FrameCursor>* cursor = nullptr);

// True once the caller asked the work to stop (Limits::cancel).
inline bool CancelRequested(const Limits& limits) {
  return limits.cancel != nullptr && limits.cancel->load(std::memory_order_relaxed);
}
// Throws ImagingError(Cancelled) once the caller asked the work to stop.
// Decoders call it every few rows; it must not be called from inside a C
// library's callback (those report the cancel through the library's error).
inline void ThrowIfCancelled(const Limits& limits, Format format) {
  if (CancelRequested(limits)) throw ImagingError(ErrorKind::Cancelled, format, "cancelled");
}

// The cause of a picture whose data ends (or cannot be read) after
// `rowsComplete` of its `height` rows: "data ends at row N of M", where
// row N (counted from 1, in the order the file stores them) is the first
// one the data does not complete.
std::string DataEndsText(uint64_t rowsComplete, uint64_t height);
// A picture's data ends after `rowsComplete` of `height` rows: throws
// ImagingError(Corrupt, DataEndsText), unless limits.partialPictures is
// set and at least one row is complete; then the decoder goes on and fills
// the rows it does not have. Nothing happens when every row is complete.
void DataEnds(Format format, uint64_t rowsComplete, uint64_t height, const Limits& limits);

// Sizes a picture buffer to n bytes of `fill`. Filling gigabytes takes
// seconds (every page is touched), so it goes in steps and throws
// ImagingError(Cancelled) between them once the caller asks to stop.
template <typename Buffer>
void ResizeCancellable(Buffer& buffer, size_t n, const Limits& limits, Format format,
                       uint8_t fill = 0) {
  constexpr size_t kStep = size_t{32} << 20;
  buffer.clear();
  buffer.reserve(n);  // address space only: no page is touched yet
  while (buffer.size() < n) {
    ThrowIfCancelled(limits, format);
    buffer.resize(std::min(n, buffer.size() + kStep), fill);
  }
}

// Sizes a picture buffer to n bytes without writing them: no page is
// touched until the decoder writes it. Only for a buffer whose every byte
// is written before it is read or handed out, on every path that does not
// throw (a decoder that keeps the rows present in a file cut short clears
// the rest itself). Throws ImagingError(Cancelled) once the caller asked
// to stop, as ResizeCancellable does.
inline void SizeForOverwrite(ByteBuffer& buffer, size_t n, const Limits& limits, Format format) {
  ThrowIfCancelled(limits, format);
  buffer.clear();  // nothing is copied when a larger block is taken
  buffer.resize(n);
}

// Shared checks: throws LimitExceeded / Corrupt for zero, absurd or
// overflowing sizes; returns width * height * channels as a size_t.
size_t CheckedFrameBytes(Format format, uint64_t width, uint64_t height, int channels,
                         const Limits& limits);

// What one decode holds at once, counted as one sum against
// limits.maxMemoryBytes: the file's bytes (held for the whole decode), every
// buffer the decoder keeps alive together (staging, indices, output, a
// rotated copy), and what the codec library allocates where it can be
// known. Each buffer is counted before it is allocated, so a decode that
// would pass the limit is refused before it takes the memory.
class MemoryBudget {
 public:
  MemoryBudget(Format format, const Limits& limits, uint64_t fileBytes);
  // Counts a buffer of width x height x bytesPerPixel bytes, after the
  // checks of CheckedFrameBytes, and returns its size.
  size_t Picture(uint64_t width, uint64_t height, int bytesPerPixel, const char* what);
  // Counts `bytes` more. Throws LimitExceeded, naming what is held, when
  // the sum passes the limit.
  void Hold(uint64_t bytes, const char* what);
  uint64_t held() const { return held_; }
  // What is left of the limit.
  uint64_t left() const { return held_ < limit_ ? limit_ - held_ : 0; }
  const Limits& limits() const { return limits_; }

 private:
  Format format_;
  const Limits& limits_;
  uint64_t limit_;
  uint64_t held_ = 0;
  std::vector<std::pair<std::string, uint64_t>> parts_;
};

// Throws LimitExceeded when the frames of a file, decoded one after the
// other, would give more than limits.maxPixelsPerFile pixels together.
void CheckFilePixels(Format format, uint64_t frames, uint64_t totalPixels, const Limits& limits);

// The largest number of bytes a zlib stream of `compressed` bytes can
// inflate to (deflate's best ratio is a little over 1032:1).
inline uint64_t MaxInflatedBytes(uint64_t compressed) { return compressed * 1033 + 64; }

// True when a palette of n entries is the grey ramp (entry i is (i, i, i)).
bool IsGreyRamp(const uint8_t* rgbPalette, size_t entries);

// Builds the output frame from palette indices: Gray8 when the palette is
// the ramp, otherwise RGB24 by lookup (indices beyond the palette give black).
Frame FrameFromPalette(Format format, uint32_t width, uint32_t height, const uint8_t* indices,
                       const uint8_t* rgbPalette, size_t entries, const Limits& limits);

}  // namespace tessaly::imaging
