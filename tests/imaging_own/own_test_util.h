// Helpers for the tests of the BMP, PCX and Netpbm decoders: byte builders
// for fixtures and pixel access independent of the frame's kind.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/decoder.h"

namespace tessaly::imaging::test {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline ByteSpan Span(const Bytes& b) { return ByteSpan{b.data(), b.size()}; }

// The colour of pixel (x, y) whatever the frame's kind.
inline Rgb At(const Frame& f, uint32_t x, uint32_t y) {
  const size_t i = static_cast<size_t>(y) * f.stride() +
                   static_cast<size_t>(x) * static_cast<size_t>(f.channels());
  if (f.kind == PixelKind::Gray8) return {f.pixels[i], f.pixels[i], f.pixels[i]};
  return {f.pixels[i], f.pixels[i + 1], f.pixels[i + 2]};
}

// Every pixel as RGB, rows top-down.
inline std::vector<Rgb> AllPixels(const Frame& f) {
  std::vector<Rgb> out;
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) out.push_back(At(f, x, y));
  }
  return out;
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// The limits a table case is decoded with. A case named "... truncated ..."
// is a file cut short: decoded as usual it fails as Corrupt, saying where
// its data ends (checked here through `decode`), and its pixels are those
// of the partial picture a preview shows.
template <typename Decode>
Limits CaseLimits(const std::string& name, Decode decode) {
  if (name.find("truncated") == std::string::npos) return Limits{};
  try {
    decode(Limits{});
    ADD_FAILURE() << "a file cut short decoded";
  } catch (const ImagingError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Corrupt) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("data ends at row ", 0), 0u) << e.what();
  }
  Limits partial;
  partial.partialPictures = true;
  return partial;
}

}  // namespace tessaly::imaging::test
