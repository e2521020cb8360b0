// Shared by the fuzz targets: small limits, so that no input may make a
// decoder take more than a few tens of megabytes, and checks that what a
// decoder returns is a well-formed frame.
#pragma once

#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/decoder.h"

namespace tessaly::fuzz {

// A path named `name` in a private folder made once per process, in memory
// where the machine has a tmpfs at /dev/shm (so that writing, syncing and
// removing a scratch file costs no disk time), else under $TMPDIR; the
// folder is removed at exit (targets empty it after each input).
inline std::string PrivateScratchPath(const char* name) {
  static const std::string folder = [] {
    std::string root = "/dev/shm";
    struct statfs fs {};
    if (statfs(root.c_str(), &fs) != 0 || fs.f_type != TMPFS_MAGIC ||
        access(root.c_str(), W_OK | X_OK) != 0) {
      const char* tmp = std::getenv("TMPDIR");
      root = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string pattern = root + "/tessaly-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  static const bool cleanup = [] {
    std::atexit([] { rmdir(folder.c_str()); });
    return true;
  }();
  (void)cleanup;
  return folder + "/" + name;
}

// Small enough that one input costs about a millisecond under the
// sanitizers (a frame's pixels are allocated, filled and read several times
// over), large enough for every decoder's paths.
inline constexpr uint64_t kFuzzFramePixels = 1u << 17;
inline constexpr uint32_t kFuzzFrames = 16;
// Where every frame is drawn on a canvas and decoded again from the start
// (animations, checked frame by frame), and on the road of a frame to its
// page (decoded, coded again, embedded): 65 536 pixels, a 256 x 256 canvas
// or the longest strip a JPEG cannot hold (65 501 x 1); 8 frames.
inline constexpr uint64_t kFuzzCanvasPixels = 1u << 16;
inline constexpr uint32_t kFuzzCanvasFrames = 8;
// Where a frame is surveyed and coded again without loss, trying every
// PNG row filter: 128 x 128.
inline constexpr uint64_t kFuzzLosslessPixels = 1u << 14;

inline imaging::Limits FuzzLimits(uint64_t pixels = kFuzzFramePixels,
                                  uint32_t frames = kFuzzFrames) {
  imaging::Limits l;
  l.maxPixelsPerFrame = pixels;
  l.maxDimension = 1u << 16;
  l.maxFrames = frames;
  l.maxMemoryBytes = 64ull << 20;
  return l;
}

// Reads every byte, 8 at a time, so that memory a frame should not be
// built from (freed, out of bounds) shows under AddressSanitizer; left out
// of the coverage instrumentation, which would otherwise trace every step.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
inline uint64_t
ReadEveryByte(const uint8_t* p, size_t n) {
  uint64_t sum = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    sum += word;
  }
  for (; i < n; ++i) sum += p[i];
  return sum;
}

// Aborts (a finding) when a frame breaks the decoders' contract.
inline void CheckFrame(const imaging::Frame& f, const imaging::Limits& limits) {
  const uint64_t pixels = static_cast<uint64_t>(f.width) * f.height;
  if (f.empty() || pixels > limits.maxPixelsPerFrame || f.pixels.size() != f.stride() * f.height) {
    std::abort();
  }
  volatile uint64_t sink = ReadEveryByte(f.pixels.data(), f.pixels.size());
  (void)sink;
}

// A copy of a PNG input with every chunk's CRC made right (the chunks
// followed by their lengths as far as they stay within the input), so
// that a mutated header or image data reaches what reads it instead of
// failing its CRC; other inputs are copied as they are.
inline std::vector<uint8_t> WithPngCrcsMended(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return copy;
  size_t at = 8;
  while (size - at >= 12) {
    uint8_t* p = copy.data() + at;
    const uint32_t length =
        uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    if (length > size - at - 12) break;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, p + 4, static_cast<uInt>(length) + 4));
    uint8_t* c = p + 8 + length;
    c[0] = static_cast<uint8_t>(crc >> 24);
    c[1] = static_cast<uint8_t>(crc >> 16);
    c[2] = static_cast<uint8_t>(crc >> 8);
    c[3] = static_cast<uint8_t>(crc);
    at += size_t{length} + 12;
  }
  return copy;
}

// Aborts when a frame's 16-bit samples break their contract: kept only
// when asked for, as many as its pixels, and each pixel its 16-bit sample
// narrowed (within the rounding of either).
inline void CheckSamples16(const imaging::Frame& f, const imaging::Limits& limits) {
  if (f.samples16.empty()) return;
  if (!limits.keepSixteenBits || f.samples16.size() != f.pixels.size() * 2) std::abort();
  for (size_t i = 0; i < f.pixels.size(); ++i) {
    const uint32_t wide = uint32_t{f.samples16[2 * i]} << 8 | f.samples16[2 * i + 1];
    const int narrowed = static_cast<int>((wide * 255 + 32767) / 65535);
    if (std::abs(narrowed - int{f.pixels[i]}) > 1) std::abort();
  }
}

// Runs one of our decoders on the input; only ImagingError may come out.
template <typename Decode>
int FuzzDecoder(Decode decode, const uint8_t* data, size_t size) {
  const imaging::Limits limits = FuzzLimits();
  try {
    const imaging::DecodeResult r = decode(imaging::ByteSpan{data, size}, 0, limits);
    CheckFrame(r.frame, limits);
    if (r.frameCount < 0) std::abort();
  } catch (const imaging::ImagingError&) {
  }
  return 0;
}

}  // namespace tessaly::fuzz
