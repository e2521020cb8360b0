// A PNG's image data checked without decoding it into pixels: what a
// lossless run needs before it lends a file's zlib stream as it is.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

bool Is(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Image data up to this many bytes once inflated is inflated whole, at
// libdeflate's speed, into one buffer (reused by the thread for its next
// picture); more goes through zlib a window at a time.
constexpr uint64_t kWholeInflateMax = uint64_t{256} << 20;

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Every row starts with a filter type of 0 to 4.
bool FilterTypesValid(const uint8_t* rows, uint64_t rowBytes, uint64_t height) {
  for (uint64_t y = 0; y < height; ++y) {
    if (rows[y * rowBytes] > 4) return false;
  }
  return true;
}

// The zlib stream in `chunks` (IDAT bodies, in order) inflates, with its
// Adler-32 sum, to exactly `expected` bytes of rows with valid filter
// types, and ends with the last chunk.
bool InflatesWhole(const std::vector<ByteSpan>& chunks, uint64_t rowBytes, uint64_t expected,
                   const Limits& limits, uint64_t fileBytes) {
  uint64_t compressed = 0;
  for (const ByteSpan& c : chunks) compressed += c.size;
  // libpng inflates with the window the stream's header states: a
  // distance past it is damaged data. libdeflate reaches back over all
  // its output, so a stream stating less than 32 KiB goes through zlib,
  // told to keep to the stated window as well.
  const bool fullWindow = chunks.front().data[0] >> 4 == 7;
  if (fullWindow && expected <= kWholeInflateMax &&
      fileBytes + compressed + expected <= limits.maxMemoryBytes) {
    ByteBuffer joined;
    const uint8_t* in = chunks.front().data;
    if (chunks.size() > 1) {
      SizeForOverwrite(joined, static_cast<size_t>(compressed), limits, Format::Png);
      size_t at = 0;
      for (const ByteSpan& c : chunks) {
        std::memcpy(joined.data() + at, c.data, c.size);
        at += c.size;
      }
      in = joined.data();
    }
    ByteBuffer rows;
    SizeForOverwrite(rows, static_cast<size_t>(expected), limits, Format::Png);
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor{
        libdeflate_alloc_decompressor()};
    if (!decompressor) return false;
    size_t used = 0;
    size_t produced = 0;
    const libdeflate_result rc =
        libdeflate_zlib_decompress_ex(decompressor.get(), in, static_cast<size_t>(compressed),
                                      rows.data(), rows.size(), &used, &produced);
    return rc == LIBDEFLATE_SUCCESS && used == compressed && produced == expected &&
           FilterTypesValid(rows.data(), rowBytes, expected / rowBytes);
  }
  z_stream z{};
  if (inflateInit2(&z, 0) != Z_OK) return false;  // the window the header states
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  // Whole rows a window at a time, so that each row's filter type is at
  // hand.
  const uint64_t window =
      std::min(expected, std::max<uint64_t>(1, (uint64_t{256} << 10) / rowBytes) * rowBytes);
  ByteBuffer scratch;
  SizeForOverwrite(scratch, static_cast<size_t>(window), limits, Format::Png);
  uint64_t produced = 0;  // rows checked
  size_t filled = 0;      // bytes in the window
  for (size_t i = 0; i < chunks.size(); ++i) {
    z.next_in = const_cast<Bytef*>(chunks[i].data);
    z.avail_in = static_cast<uInt>(chunks[i].size);
    for (;;) {
      ThrowIfCancelled(limits, Format::Png);
      z.next_out = scratch.data() + filled;
      z.avail_out = static_cast<uInt>(scratch.size() - filled);
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
      filled = scratch.size() - z.avail_out;
      if (produced + filled > expected) return false;
      if (filled == scratch.size() || rc == Z_STREAM_END) {
        if (!FilterTypesValid(scratch.data(), rowBytes, (filled + rowBytes - 1) / rowBytes)) {
          return false;
        }
        produced += filled;
        filled = 0;
      }
      if (rc == Z_STREAM_END) {
        return z.avail_in == 0 && i + 1 == chunks.size() && produced == expected;
      }
      if (z.avail_out != 0) break;  // this chunk is used up
    }
  }
  return false;  // the stream does not end
}

}  // namespace

bool PngDataIsWhole(ByteSpan in, const Limits& limits, Resolution* stated) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (in.data == nullptr || in.size < 8 || std::memcmp(in.data, kSignature, 8) != 0) return false;
  const uint8_t* d = in.data;
  Resolution resolution;
  uint64_t rowBytes = 0;  // with the filter-type byte
  uint64_t expected = 0;
  bool header = false;
  bool dataSeen = false;
  bool dataOver = false;  // a chunk other than IDAT came after the image data
  std::vector<ByteSpan> data;
  size_t at = 8;
  for (;;) {
    if (at + 12 > in.size) return false;  // no IEND
    const uint32_t length = Be32(d + at);
    if (length > in.size - at - 12) return false;
    const uint8_t* type = d + at + 4;
    const uint8_t* body = d + at + 8;
    // The chunk's CRC covers its type and data.
    if (libdeflate_crc32(0, type, size_t{length} + 4) != Be32(body + length)) return false;
    if (!header && !Is(type, "IHDR")) return false;
    if (Is(type, "IHDR")) {
      if (header || length != 13) return false;
      header = true;
      const uint32_t width = Be32(body);
      const uint32_t height = Be32(body + 4);
      const int depth = body[8];
      const int colourType = body[9];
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
      if (dataOver) return false;
      dataSeen = true;
      if (length > 0) data.push_back(ByteSpan{body, length});
    } else if (Is(type, "IEND")) {
      break;
    } else {
      if (dataSeen) dataOver = true;
      // Chunks this check does not follow the decoder in: an animation,
      // an ICC profile (the decoder's library vets it).
      if (Is(type, "acTL") || Is(type, "iCCP")) return false;
      if (Is(type, "pHYs") && length == 9 && body[8] == 1) {
        resolution = StatedResolution(Be32(body) * kMetresPerInch, Be32(body + 4) * kMetresPerInch);
      }
    }
    at += size_t{length} + 12;
  }
  if (data.empty() || !InflatesWhole(data, rowBytes, expected, limits, in.size)) return false;
  if (stated != nullptr) *stated = resolution;
  return true;
}

}  // namespace tessaly::imaging
