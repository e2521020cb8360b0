// Small files whose decoding would cost out of all proportion to their
// size: made here, byte for byte, for the memory tests and for measuring.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/jpeg_bytes.h"

namespace tessaly::test::attack {

using Bytes = std::vector<uint8_t>;

inline void PutBe32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
inline void PutLe16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void Append(Bytes& b, const char* text) {
  for (; *text != '\0'; ++text) b.push_back(static_cast<uint8_t>(*text));
}

inline void PngChunk(Bytes& png, const char* type, const Bytes& data) {
  PutBe32(png, static_cast<uint32_t>(data.size()));
  Bytes body;
  Append(body, type);
  Append(body, data);
  Append(png, body);
  PutBe32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// `in` deflated in one call through `z`, set up by the caller (and ended
// here), with `flush`.
inline Bytes Deflated(z_stream& z, Bytes in, int flush) {
  Bytes out(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
  z.next_in = in.data();
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  // Cut to what was written (erase only shrinks, unlike resize).
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(out.size() - z.avail_out), out.end());
  deflateEnd(&z);
  return out;
}

// Raw deflate of `n` zero bytes; `last` ends the stream, else the block is
// closed by a full flush, so that copies of it can follow each other.
inline Bytes RawDeflateZeros(size_t n, bool last) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  return Deflated(z, Bytes(n, 0), last ? Z_FINISH : Z_FULL_FLUSH);
}

// A zlib stream of `total` zero bytes, made of copies of one flushed block
// (a few seconds of deflate work turned into a copy loop).
inline Bytes ZlibZeros(uint64_t total) {
  constexpr size_t kChunk = 1u << 20;
  const Bytes block = RawDeflateZeros(kChunk, false);
  Bytes out = {0x78, 0xDA};
  uint64_t left = total;
  while (left > kChunk) {
    Append(out, block);
    left -= kChunk;
  }
  Append(out, RawDeflateZeros(static_cast<size_t>(left), true));
  // Adler-32 of zeros: a stays 1, b grows by one per byte.
  PutBe32(out, static_cast<uint32_t>((total % 65521u) << 16) | 1u);
  return out;
}

inline Bytes PngHeader(uint32_t width, uint32_t height, uint8_t colourType, bool interlaced) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  Append(ihdr, Bytes{8, colourType, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
  PngChunk(png, "IHDR", ihdr);
  return png;
}

// The bytes of the whole Adam7 picture with its filter bytes.
inline uint64_t Adam7Bytes(uint64_t width, uint64_t height, uint64_t bytesPerPixel) {
  static constexpr int kX0[] = {0, 4, 0, 2, 0, 1, 0};
  static constexpr int kY0[] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr int kDx[] = {8, 8, 4, 4, 2, 2, 1};
  static constexpr int kDy[] = {8, 8, 8, 4, 4, 2, 2};
  uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    if (width <= static_cast<uint64_t>(kX0[p]) || height <= static_cast<uint64_t>(kY0[p])) {
      continue;
    }
    const uint64_t w = (width - static_cast<uint64_t>(kX0[p]) + static_cast<uint64_t>(kDx[p]) - 1) /
                       static_cast<uint64_t>(kDx[p]);
    const uint64_t h =
        (height - static_cast<uint64_t>(kY0[p]) + static_cast<uint64_t>(kDy[p]) - 1) /
        static_cast<uint64_t>(kDy[p]);
    total += h * (1 + w * bytesPerPixel);
  }
  return total;
}

// An interlaced 8-bit RGBA PNG, fully transparent, every byte of its data
// present (30000 x 30000 gives some 3.5 MB).
inline Bytes InterlacedRgbaPng(uint32_t side) {
  Bytes png = PngHeader(side, side, 6, true);
  PngChunk(png, "IDAT", ZlibZeros(Adam7Bytes(side, side, 4)));
  PngChunk(png, "IEND", {});
  return png;
}

// An 8-bit RGB PNG claiming side x side whose data holds one row.
inline Bytes PngClaiming(uint32_t side) {
  Bytes png = PngHeader(side, side, 2, false);
  z_stream z{};
  deflateInit(&z, 9);
  PngChunk(png, "IDAT", Deflated(z, Bytes(1 + size_t{side} * 3, 0), Z_FINISH));
  PngChunk(png, "IEND", {});
  return png;
}

// A baseline JPEG of 16 x 16 whose frame header then claims the size.
inline Bytes JpegClaiming(uint16_t width, uint16_t height) {
  Bytes jpeg = test::EncodeJpegBytes(16, 16, 3, Bytes(16 * 16 * 3, 128));
  for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

// A GIF whose screen is width x height and whose frames are one black
// pixel each, at the top left.
inline Bytes GifScreen(uint16_t width, uint16_t height, int frames) {
  Bytes b;
  Append(b, "GIF89a");
  PutLe16(b, width);
  PutLe16(b, height);
  Append(b, Bytes{0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  for (int i = 0; i < frames; ++i) {
    // A graphic control block: leave the frame in place.
    Append(b, Bytes{0x21, 0xF9, 4, 4, 0, 0, 0, 0});
    b.push_back(0x2C);
    PutLe16(b, 0);
    PutLe16(b, 0);
    PutLe16(b, 1);
    PutLe16(b, 1);
    b.push_back(0);
    // LZW, code size 2: clear (4), index 0, end (5) in 3-bit codes.
    Append(b, Bytes{2, 2, 0x44, 0x01, 0});
  }
  b.push_back(0x3B);
  return b;
}

}  // namespace tessaly::test::attack
