// Shared by the fuzz targets: small limits, so that no input may make a
// decoder take more than a few tens of megabytes, and checks that what a
// decoder returns is a well-formed frame.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/decoder.h"

namespace tessaly::fuzz {

// A path named `name` in a private folder made once per process under
// $TMPDIR; the folder is removed at exit (targets empty it after each input).
inline std::string PrivateScratchPath(const char* name) {
  static const std::string folder = [] {
    const char* root = std::getenv("TMPDIR");
    std::string pattern =
        std::string(root != nullptr && *root != '\0' ? root : "/tmp") + "/tessaly-fuzz-XXXXXX";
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

inline imaging::Limits FuzzLimits() {
  imaging::Limits l;
  l.maxPixelsPerFrame = 1'000'000;
  l.maxDimension = 1u << 16;
  l.maxFrames = 64;
  l.maxMemoryBytes = 64ull << 20;
  return l;
}

// Aborts (a finding) when a frame breaks the decoders' contract.
inline void CheckFrame(const imaging::Frame& f, const imaging::Limits& limits) {
  const uint64_t pixels = static_cast<uint64_t>(f.width) * f.height;
  if (f.empty() || pixels > limits.maxPixelsPerFrame || f.pixels.size() != f.stride() * f.height) {
    std::abort();
  }
  // Read every byte, so that a frame built from uninitialised or freed
  // memory shows under the sanitizers.
  unsigned sum = 0;
  for (uint8_t b : f.pixels) sum += b;
  volatile unsigned sink = sum;
  (void)sink;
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
