/*
 * Checks picture sizes and counts memory before decoders allocate, and words the errors for
 * pictures too large or cut short. MemoryBudget::Picture sizes one buffer through
 * CheckedFrameBytes and passes the result to Hold, which adds it to a running sum and throws once
 * that passes the limit. FrameFromPalette turns palette indices into a grey or RGB frame, with
 * IsGreyRamp choosing between the two.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "imaging/buffer.h"
#include "imaging/decoder.h"

namespace tessaly::imaging {

Resolution StatedResolution(double xPpi, double yPpi) {
  // The finite test refuses infinities and NaN; both bounds themselves are accepted.
  auto plausible = [](double v) {
    return std::isfinite(v) && v >= kMinStatedPpi && v <= kMaxStatedPpi;
  };
  if (!plausible(xPpi) || !plausible(yPpi)) return {};
  return {xPpi, yPpi};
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
  if (pixels > limits.maxPixelsPerFile) {
    throw ImagingError(ErrorKind::LimitExceeded, format,
                       "image of " + std::to_string(pixels) + " pixels exceeds the limit of " +
                           std::to_string(limits.maxPixelsPerFile) + " per file");
  }
  // With the default limits, 1,000,000,000 RGB pixels give 3,000,000,000 bytes, which still passes
  // the 4 GiB memory limit.
  const uint64_t bytes = pixels * static_cast<uint64_t>(channels);
  if (bytes > std::numeric_limits<size_t>::max() || bytes > limits.maxMemoryBytes) {
    throw ImagingError(ErrorKind::LimitExceeded, format,
                       "decoded image would need too much memory");
  }
  return static_cast<size_t>(bytes);
}

std::string DataEndsText(uint64_t rowsComplete, uint64_t height) {
  // With 40 of 100 rows complete this names row 41; the clamp keeps 100 of 100 at row 100 instead
  // of 101.
  const uint64_t row = std::min(rowsComplete, height > 0 ? height - 1 : 0) + 1;
  return "data ends at row " + std::to_string(row) + " of " + std::to_string(height);
}

void DataEnds(Format format, uint64_t rowsComplete, uint64_t height, const Limits& limits) {
  if (rowsComplete >= height) return;
  // Returning here leaves the caller to fill the rows from rowsComplete on.
  if (limits.partialPictures && rowsComplete > 0) return;
  throw ImagingError(ErrorKind::Corrupt, format, DataEndsText(rowsComplete, height));
}

namespace {

// Sizes for people, to three digits: "3.56 GB", "812 MB", "64 KB", "17 bytes".
std::string Size(uint64_t bytes) {
  char text[32];
  // Units are decimal, so a limit of 4 << 30 bytes reads as 4.29 GB.
  if (bytes >= 1'000'000'000) {
    std::snprintf(text, sizeof text, "%.3g GB", static_cast<double>(bytes) / 1e9);
  } else if (bytes >= 1'000'000) {
    std::snprintf(text, sizeof text, "%.3g MB", static_cast<double>(bytes) / 1e6);
  } else if (bytes >= 1'000) {
    std::snprintf(text, sizeof text, "%.3g KB", static_cast<double>(bytes) / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%u bytes", static_cast<unsigned>(bytes));
  }
  return text;
}

}  // namespace

// Keeps a reference to `limits`, which must outlive the budget. The file is counted first, so a
// file larger than the limit already throws here.
MemoryBudget::MemoryBudget(Format format, const Limits& limits, uint64_t fileBytes)
    : format_(format), limits_(limits), limit_(limits.maxMemoryBytes) {
  Hold(fileBytes, "the file");
}

size_t MemoryBudget::Picture(uint64_t width, uint64_t height, int bytesPerPixel, const char* what) {
  const size_t bytes = CheckedFrameBytes(format_, width, height, bytesPerPixel, limits_);
  Hold(bytes, what);
  return bytes;
}

void MemoryBudget::Hold(uint64_t bytes, const char* what) {
  if (bytes == 0) return;
  // Recorded before the check, so the message also lists the buffer that was refused.
  parts_.emplace_back(what, bytes);
  // The sum saturates instead of wrapping, since a wrapped sum would look small and pass. Nothing
  // subtracts from it: a buffer freed midway stays counted.
  held_ = bytes > std::numeric_limits<uint64_t>::max() - held_
              ? std::numeric_limits<uint64_t>::max()
              : held_ + bytes;
  // Blocks this thread keeps idle for later pictures are memory the process
  // holds too: near the limit they go, before anything new is taken.
  if (held_ <= limit_ && IdleBlockBytes() > limit_ - held_) ReleaseIdleBlocks();
  if (held_ <= limit_) return;
  std::string list;
  for (const auto& [name, size] : parts_) {
    if (!list.empty()) list += ", ";
    list += name + " " + Size(size);
  }
  throw ImagingError(ErrorKind::LimitExceeded, format_,
                     "decoding would hold " + Size(held_) + " at once (" + list +
                         "), above the memory limit of " + Size(limit_));
}

void CheckFilePixels(Format format, uint64_t frames, uint64_t totalPixels, const Limits& limits) {
  // A total equal to the limit passes. By default, 300 frames of 10,000,000 pixels make
  // 3,000,000,000 and are refused.
  if (totalPixels <= limits.maxPixelsPerFile) return;
  throw ImagingError(ErrorKind::LimitExceeded, format,
                     "its " + std::to_string(frames) + " frames would decode " +
                         std::to_string(totalPixels) + " pixels, above the limit of " +
                         std::to_string(limits.maxPixelsPerFile) + " per file");
}

bool IsGreyRamp(const uint8_t* rgbPalette, size_t entries) {
  // A grey byte cannot equal an index above 255, and an empty palette has no ramp to match.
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
  // Throws when either side is zero, so at least one pixel follows. `indices` must hold this many
  // bytes, one per pixel without row padding.
  const size_t pixels = CheckedFrameBytes(format, width, height, 1, limits);
  if (IsGreyRamp(rgbPalette, entries)) {
    f.kind = PixelKind::Gray8;
    f.pixels.assign(indices, indices + pixels);
    // An index beyond a short ramp has no colour of its own: black.
    for (auto& p : f.pixels) {
      // With a 16-entry ramp, index 15 stays grey 15 and index 20 becomes 0.
      if (p >= entries) p = 0;
    }
    return f;
  }
  f.kind = PixelKind::Rgb24;
  // Checked again at three bytes a pixel, as the first check covered only one. The buffer is not
  // cleared, so the copies below must write every byte.
  SizeForOverwrite(f.pixels, CheckedFrameBytes(format, width, height, 3, limits), limits, format);
  // Every index has four bytes in the table (an index the palette lacks is
  // black), so each pixel is one 4-byte copy whose last byte the next
  // pixel overwrites; the last pixel copies its three.
  uint8_t table[256][4] = {};
  // A byte index reaches 256 entries at most; further palette entries would overrun the table.
  for (size_t i = 0; i < std::min<size_t>(entries, 256); ++i) {
    std::memcpy(table[i], rgbPalette + 3 * i, 3);
  }
  uint8_t* out = f.pixels.data();
  if (pixels == 0) return f;
  for (size_t i = 0; i + 1 < pixels; ++i, out += 3) std::memcpy(out, table[indices[i]], 4);
  // For two pixels the loop writes bytes 0 to 3 and this writes 3 to 5; a four-byte copy here
  // would run past the buffer.
  std::memcpy(out, table[indices[pixels - 1]], 3);
  return f;
}

}  // namespace tessaly::imaging
