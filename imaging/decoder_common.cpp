#include <algorithm>
#include <limits>
#include <string>

#include "imaging/decoder.h"

namespace tessaly::imaging {

void ResizeCancellable(std::vector<uint8_t>& buffer, size_t n, const Limits& limits,
                       Format format, uint8_t fill) {
  constexpr size_t kStep = size_t{32} << 20;
  buffer.clear();
  buffer.reserve(n);  // address space only: no page is touched yet
  while (buffer.size() < n) {
    ThrowIfCancelled(limits, format);
    buffer.resize(std::min(n, buffer.size() + kStep), fill);
  }
}

size_t CheckedFrameBytes(Format format, uint64_t width, uint64_t height, int channels,
                         const Limits& limits) {
  if (width == 0 || height == 0) {
    throw ImagingError(ErrorKind::Corrupt, format, "image has zero width or height");
  }
  if (width > limits.maxDimension || height > limits.maxDimension) {
    throw ImagingError(ErrorKind::LimitExceeded, format,
                       "image dimensions " + std::to_string(width) + " x " +
                           std::to_string(height) + " exceed the limit of " +
                           std::to_string(limits.maxDimension) + " per side");
  }
  // Both sides are below 2^32, so the product fits in 64 bits.
  const uint64_t pixels = width * height;
  if (pixels > limits.maxPixelsPerFrame) {
    throw ImagingError(ErrorKind::LimitExceeded, format,
                       "image of " + std::to_string(pixels) + " pixels exceeds the limit of " +
                           std::to_string(limits.maxPixelsPerFrame));
  }
  const uint64_t bytes = pixels * static_cast<uint64_t>(channels);
  if (bytes > std::numeric_limits<size_t>::max() || bytes > limits.maxMemoryBytes) {
    throw ImagingError(ErrorKind::LimitExceeded, format, "decoded image would need too much memory");
  }
  return static_cast<size_t>(bytes);
}

bool IsGreyRamp(const uint8_t* rgbPalette, size_t entries) {
  if (entries == 0 || entries > 256) return false;
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = rgbPalette + 3 * i;
    if (e[0] != i || e[1] != i || e[2] != i) return false;
  }
  return true;
}

Frame FrameFromPalette(Format format, uint32_t width, uint32_t height, const uint8_t* indices,
                       const uint8_t* rgbPalette, size_t entries, const Limits& limits) {
  Frame f;
  f.width = width;
  f.height = height;
  const size_t pixels = CheckedFrameBytes(format, width, height, 1, limits);
  if (IsGreyRamp(rgbPalette, entries)) {
    f.kind = PixelKind::Gray8;
    f.pixels.assign(indices, indices + pixels);
    // An index beyond a short ramp has no colour of its own: black.
    for (auto& p : f.pixels) {
      if (p >= entries) p = 0;
    }
    return f;
  }
  f.kind = PixelKind::Rgb24;
  ResizeCancellable(f.pixels, CheckedFrameBytes(format, width, height, 3, limits), limits, format);
  uint8_t* out = f.pixels.data();
  for (size_t i = 0; i < pixels; ++i, out += 3) {
    const uint8_t idx = indices[i];
    if (idx < entries) {
      const uint8_t* e = rgbPalette + 3 * static_cast<size_t>(idx);
      out[0] = e[0];
      out[1] = e[1];
      out[2] = e[2];
    } else {
      out[0] = out[1] = out[2] = 0;
    }
  }
  return f;
}

}  // namespace tessaly::imaging
