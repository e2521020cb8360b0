// A PNG's image data checked without decoding it into pixels: what a
// lossless run needs before it lends a file's zlib stream as it is.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

uint32_t Be32At(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool Is(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

}  // namespace

bool PngDataIsWhole(ByteSpan in, const Limits& limits, Resolution* stated) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (in.data == nullptr || in.size < 8 || std::memcmp(in.data, kSignature, 8) != 0) return false;
  const uint8_t* d = in.data;
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 0;
  int colourType = -1;
  Resolution resolution;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  std::vector<uint8_t> scratch(size_t{256} << 10);
  uint64_t rowBytes = 0;  // with the filter-type byte
  uint64_t expected = 0;
  uint64_t produced = 0;
  bool header = false;
  bool streamEnded = false;
  bool dataSeen = false;
  bool dataOver = false;  // a chunk other than IDAT came after the image data
  size_t at = 8;
  for (;;) {
    if (at + 12 > in.size) return false;  // no IEND
    const uint32_t length = Be32At(d + at);
    if (length > in.size - at - 12) return false;
    const uint8_t* type = d + at + 4;
    const uint8_t* body = d + at + 8;
    // The chunk's CRC covers its type and data.
    const uLong crc = crc32(crc32(0, nullptr, 0), type, length + 4);
    if (crc != Be32At(body + length)) return false;
    if (!header && !Is(type, "IHDR")) return false;
    if (Is(type, "IHDR")) {
      if (header || length != 13) return false;
      header = true;
      width = Be32At(body);
      height = Be32At(body + 4);
      depth = body[8];
      colourType = body[9];
      if (width == 0 || height == 0 || body[10] != 0 || body[11] != 0 || body[12] != 0) {
        return false;
      }
      int channels = 0;
      switch (colourType) {
        case 0:
        case 3:
          channels = 1;
          break;
        case 2:
          channels = 3;
          break;
        default:
          return false;
      }
      try {
        CheckedFrameBytes(Format::Png, width, height, 3, limits);
      } catch (const ImagingError&) {
        return false;
      }
      rowBytes =
          1 +
          (uint64_t{width} * static_cast<uint64_t>(channels) * static_cast<uint64_t>(depth) + 7) /
              8;
      expected = rowBytes * height;
    } else if (Is(type, "IDAT")) {
      if (dataOver || streamEnded) return false;
      dataSeen = true;
      z.next_in = const_cast<Bytef*>(body);
      z.avail_in = length;
      while (z.avail_in > 0 && !streamEnded) {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) return false;
        const size_t got = scratch.size() - z.avail_out;
        // Every row starts with a filter type of 0 to 4.
        for (uint64_t row = (produced + rowBytes - 1) / rowBytes * rowBytes; row < produced + got;
             row += rowBytes) {
          if (row < expected && scratch[static_cast<size_t>(row - produced)] > 4) return false;
        }
        produced += got;
        if (produced > expected) return false;
        if (rc == Z_STREAM_END) streamEnded = true;
      }
      if (streamEnded && z.avail_in > 0) return false;
    } else if (Is(type, "IEND")) {
      break;
    } else {
      if (dataSeen) dataOver = true;
      // Chunks this check does not follow the decoder in: an animation,
      // an ICC profile (the decoder's library vets it).
      if (Is(type, "acTL") || Is(type, "iCCP")) return false;
      if (Is(type, "pHYs") && length == 9 && body[8] == 1) {
        resolution =
            StatedResolution(Be32At(body) * kMetresPerInch, Be32At(body + 4) * kMetresPerInch);
      }
    }
    at += size_t{length} + 12;
  }
  if (!streamEnded || produced != expected) return false;
  if (stated != nullptr) *stated = resolution;
  return true;
}

}  // namespace tessaly::imaging
