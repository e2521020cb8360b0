// A PNG's image data checked without decoding it into pixels: what a
// lossless run needs before it lends a file's zlib stream as it is.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

bool Is(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Streaming inflaters pass the rows through a buffer this large, which
// stays in the cache: only each row's filter type and the length are kept.
constexpr size_t kRingBytes = size_t{256} << 10;

// Image data that inflates to more than this many times its size (long
// matches: screenshots, drawings) inflates fastest with libdeflate, whole,
// into one buffer (reused by the thread for its next picture), up to this
// many bytes; ISA-L is faster on data of mostly literals (photos), and
// streams.
constexpr uint64_t kWholeInflateRatio = 4;
constexpr uint64_t kWholeInflateMax = uint64_t{256} << 20;

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The filter types of the rows that start within `size` bytes of inflated
// data at offset `at` of the stream's rows: each is 0 to 4. `nextRow` is
// the offset of the first row not yet checked, moved past this piece.
bool FilterTypesValid(const uint8_t* piece, uint64_t at, size_t size, uint64_t rowBytes,
                      uint64_t& nextRow) {
  for (; nextRow < at + size; nextRow += rowBytes) {
    if (piece[nextRow - at] > 4) return false;
  }
  return true;
}

// The first two bytes of the stream: its zlib header.
bool StreamHeader(const std::vector<ByteSpan>& chunks, uint8_t (&header)[2]) {
  size_t got = 0;
  for (const ByteSpan& c : chunks) {
    for (size_t i = 0; i < c.size && got < 2; ++i) header[got++] = c.data[i];
    if (got == 2) return true;
  }
  return false;
}

// With libdeflate, into one buffer holding every row, from the chunks
// joined into *joined when there are more than one.
bool LibdeflateInflatesWhole(const std::vector<ByteSpan>& chunks, uint64_t compressed,
                             uint64_t rowBytes, uint64_t expected, const Limits& limits,
                             ByteBuffer& joined) {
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
  uint64_t nextRow = 0;
  return rc == LIBDEFLATE_SUCCESS && used == compressed && produced == expected &&
         FilterTypesValid(rows.data(), 0, produced, rowBytes, nextRow);
}

// What follows the deflate data of a stream ISA-L has inflated to its end
// (chunk `i` holding that end): the bytes left in its bit buffer (the bits
// that pad the data's last byte aside), the rest of the chunk and every
// chunk after it. True when that is exactly the stream's Adler-32 sum.
bool TrailerIs(uint32_t adler, const inflate_state& st, const std::vector<ByteSpan>& chunks,
               size_t i) {
  uint8_t trailer[4];
  size_t got = 0;
  auto take = [&](const uint8_t* p, size_t n) {
    if (n > 4 - got) return false;
    if (n != 0) std::memcpy(trailer + got, p, n);
    got += n;
    return true;
  };
  const auto buffered = static_cast<size_t>(st.read_in_length / 8);
  if (buffered > 4) return false;
  uint64_t bits = st.read_in >> (st.read_in_length % 8);
  uint8_t held[4];
  for (size_t k = 0; k < buffered; ++k, bits >>= 8) held[k] = static_cast<uint8_t>(bits);
  if (!take(held, buffered) || !take(st.next_in, st.avail_in)) return false;
  for (size_t j = i + 1; j < chunks.size(); ++j) {
    if (!take(chunks[j].data, chunks[j].size)) return false;
  }
  return got == 4 && Be32(trailer) == adler;
}

// With ISA-L, over the whole 32 KiB window: the deflate data after the
// two-byte header (checked before), its Adler-32 sum taken with libdeflate
// (three times ISA-L's own speed) as the rows pass.
bool IsalInflatesWhole(const std::vector<ByteSpan>& chunks, uint64_t rowBytes, uint64_t expected,
                       const Limits& limits) {
  // The state holds the window and the code tables (some 90 KiB), kept by
  // the thread for its next picture.
  thread_local std::unique_ptr<inflate_state> state;
  if (!state) state.reset(new (std::nothrow) inflate_state{});
  if (!state) return false;
  inflate_state& st = *state;
  isal_inflate_init(&st);
  st.crc_flag = ISAL_DEFLATE;
  ByteBuffer ring;
  SizeForOverwrite(ring, kRingBytes, limits, Format::Png);
  uint64_t produced = 0;  // bytes of rows inflated
  uint64_t nextRow = 0;
  uint32_t adler = 1;
  size_t header = 2;  // bytes of the zlib header still to pass over
  st.avail_out = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    ThrowIfCancelled(limits, Format::Png);
    const size_t skip = std::min(header, chunks[i].size);
    header -= skip;
    st.next_in = const_cast<uint8_t*>(chunks[i].data + skip);
    st.avail_in = static_cast<uint32_t>(chunks[i].size - skip);
    for (;;) {
      if (st.avail_out == 0) {
        ThrowIfCancelled(limits, Format::Png);
        st.next_out = ring.data();
        st.avail_out = static_cast<uint32_t>(ring.size());
      }
      uint8_t* const from = st.next_out;
      const int rc = isal_inflate(&st);
      const auto got = static_cast<size_t>(st.next_out - from);
      if (rc != ISAL_DECOMP_OK || got > expected - produced ||
          !FilterTypesValid(from, produced, got, rowBytes, nextRow)) {
        return false;
      }
      produced += got;
      adler = libdeflate_adler32(adler, from, got);
      if (st.block_state == ISAL_BLOCK_FINISH) {
        return produced == expected && TrailerIs(adler, st, chunks, i);
      }
      if (st.avail_out != 0) break;  // this chunk is used up
    }
  }
  return false;  // the stream does not end
}

// With zlib, told to keep to the window the header states.
bool ZlibInflatesWhole(const std::vector<ByteSpan>& chunks, uint64_t rowBytes, uint64_t expected,
                       const Limits& limits) {
  z_stream z{};
  if (inflateInit2(&z, 0) != Z_OK) return false;  // the window the header states
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  ByteBuffer ring;
  SizeForOverwrite(ring, kRingBytes, limits, Format::Png);
  uint64_t produced = 0;
  uint64_t nextRow = 0;
  z.avail_out = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    ThrowIfCancelled(limits, Format::Png);
    z.next_in = const_cast<Bytef*>(chunks[i].data);
    z.avail_in = static_cast<uInt>(chunks[i].size);
    for (;;) {
      if (z.avail_out == 0) {
        ThrowIfCancelled(limits, Format::Png);
        z.next_out = ring.data();
        z.avail_out = static_cast<uInt>(ring.size());
      }
      uint8_t* const from = z.next_out;
      const int rc = inflate(&z, Z_NO_FLUSH);
      const auto got = static_cast<size_t>(z.next_out - from);
      if ((rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) || got > expected - produced ||
          !FilterTypesValid(from, produced, got, rowBytes, nextRow)) {
        return false;
      }
      produced += got;
      if (rc == Z_STREAM_END) {
        return z.avail_in == 0 && i + 1 == chunks.size() && produced == expected;
      }
      if (z.avail_out != 0) break;  // this chunk is used up
    }
  }
  return false;  // the stream does not end
}

// The zlib stream in `chunks` (IDAT bodies, in order) inflates, with its
// Adler-32 sum, to exactly `expected` bytes of rows with valid filter
// types, and ends with the last chunk.
bool InflatesWhole(const std::vector<ByteSpan>& chunks, uint64_t rowBytes, uint64_t expected,
                   const Limits& limits, uint64_t fileBytes, PngInflater inflater,
                   ByteBuffer& joined) {
  uint8_t header[2] = {};
  if (!StreamHeader(chunks, header)) return false;
  // A header zlib refuses (another method, a wrong check, a preset
  // dictionary) is refused here first.
  const bool zlibHeader =
      (header[0] & 0x0F) == 8 && (header[0] >> 4) <= 7 && (header[0] * 256 + header[1]) % 31 == 0;
  if (!zlibHeader || (header[1] & 0x20) != 0) return false;
  // libpng inflates with the window the stream's header states: a
  // distance past it is damaged data. ISA-L and libdeflate reach back over
  // the whole 32 KiB, so a stream stating less goes through zlib, told to
  // keep to the stated window as well.
  if (header[0] >> 4 != 7) inflater = PngInflater::Zlib;
  uint64_t compressed = 0;
  for (const ByteSpan& c : chunks) compressed += c.size;
  if (inflater == PngInflater::Fast) {
    const bool wholeFits =
        expected <= kWholeInflateMax && fileBytes + compressed + expected <= limits.maxMemoryBytes;
    inflater = wholeFits && expected / kWholeInflateRatio > compressed ? PngInflater::Libdeflate
                                                                       : PngInflater::Isal;
  }
  switch (inflater) {
    case PngInflater::Libdeflate:
      return LibdeflateInflatesWhole(chunks, compressed, rowBytes, expected, limits, joined);
    case PngInflater::Isal:
      return IsalInflatesWhole(chunks, rowBytes, expected, limits);
    default:
      return ZlibInflatesWhole(chunks, rowBytes, expected, limits);
  }
}

}  // namespace

bool PngDataIsWhole(ByteSpan in, const Limits& limits, Resolution* stated, PngInflater inflater,
                    ByteBuffer* stream) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  ByteBuffer joined;
  ByteBuffer& into = stream != nullptr ? *stream : joined;
  into.clear();  // left empty by every refusal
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
    if (crc32_gzip_refl(0, type, uint64_t{length} + 4) != Be32(body + length)) return false;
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
  if (data.empty() || !InflatesWhole(data, rowBytes, expected, limits, in.size, inflater, into)) {
    into.clear();
    return false;
  }
  if (stated != nullptr) *stated = resolution;
  return true;
}

}  // namespace tessaly::imaging
