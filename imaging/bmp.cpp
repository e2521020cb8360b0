// BMP decoder of our own: Windows (INFO, V2..V5) and OS/2 (1.x, 2.x)
// headers; 1, 2, 4, 8, 16, 24 and 32 bits per pixel; RLE4, RLE8, OS/2
// RLE24; bit-field masks with alpha composited on white.
//
// Rules for damaged files, applied in every path:
// - pixel data that ends before the last row (an RLE stream cut before its
//   end-of-bitmap mark included) fails as Corrupt, "data ends at row N of
//   M" (Limits::partialPictures: the rows past the end are black);
// - pixels the file leaves undefined on purpose (RLE skips and an early
//   end-of-bitmap mark) and palette indices beyond the palette are black;
// - an empty RLE stream fails as Corrupt.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/decoder.h"

namespace tessaly::imaging {
namespace {

constexpr size_t kFileHeaderSize = 14;

[[noreturn]] void Fail(ErrorKind kind, const std::string& cause) {
  throw ImagingError(kind, Format::Bmp, cause);
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int64_t LeI32(const uint8_t* p) { return static_cast<int32_t>(Le32(p)); }

enum class Coding { Rgb, Rle8, Rle4, Rle24, BitFields };

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  bool topDown = false;
  unsigned bpp = 0;
  Coding coding = Coding::Rgb;
  std::array<uint32_t, 4> masks{};         // red, green, blue, alpha
  bool alphaMask = false;                  // the alpha mask is part of the format
  std::array<uint8_t, 3 * 256> palette{};  // RGB triples
  size_t paletteEntries = 0;
  size_t dataOffset = 0;
  Resolution resolution;  // from the pixels per metre, when stated
};

// One channel described by a bit mask, scaled to 0..255 with rounding.
class MaskChannel {
 public:
  explicit MaskChannel(uint32_t mask) : mask_(mask) {
    if (mask == 0) return;
    shift_ = static_cast<unsigned>(std::countr_zero(mask));
    max_ = mask >> shift_;
    if (max_ <= 0xFFFF) {
      lut_.resize(static_cast<size_t>(max_) + 1);
      for (uint32_t v = 0; v <= max_; ++v) lut_[v] = Scale(v);
    }
  }
  bool present() const { return mask_ != 0; }
  uint8_t operator()(uint32_t pixel) const {
    if (mask_ == 0) return 0;
    const uint32_t v = (pixel & mask_) >> shift_;
    return lut_.empty() ? Scale(v) : lut_[v];
  }

 private:
  uint8_t Scale(uint32_t v) const {
    // v <= max_ (a non-contiguous mask keeps v below max_ as well).
    return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + max_ / 2) / max_);
  }
  uint32_t mask_ = 0;
  unsigned shift_ = 0;
  uint32_t max_ = 0;
  std::vector<uint8_t> lut_;
};

uint8_t Composite(uint8_t c, uint8_t a) {
  return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

Header ParseHeader(ByteSpan in) {
  const uint8_t* d = in.data;
  const size_t size = in.size;
  // An OS/2 bitmap array ("BA") starts with one 14-byte array header, then
  // the first bitmap's own file header; we show that first bitmap. Its
  // pixel offset counts from the start of the file like any other.
  size_t base = 0;
  if (size >= 2 && d[0] == 'B' && d[1] == 'A') base = kFileHeaderSize;
  if (size < base + kFileHeaderSize + 4) Fail(ErrorKind::Corrupt, "file too short for a BMP");
  const uint8_t* fh = d + base;
  if (fh[0] != 'B' || fh[1] != 'M') {
    static constexpr const char* kOs2Kinds[] = {"CI", "CP", "IC", "PT"};
    for (const char* k : kOs2Kinds) {
      if (fh[0] == k[0] && fh[1] == k[1])
        Fail(ErrorKind::Unsupported, "OS/2 icons and pointers are not supported");
    }
    Fail(ErrorKind::Corrupt, "not a BMP file");
  }
  Header h;
  const uint64_t offBits = Le32(fh + 10);
  const uint64_t infoSize = Le32(fh + 14);
  if (infoSize < 12 || (infoSize > 12 && infoSize < 16)) {
    Fail(ErrorKind::Corrupt, "invalid info header size " + std::to_string(infoSize));
  }
  if (base + kFileHeaderSize + infoSize > size) Fail(ErrorKind::Corrupt, "info header truncated");
  const uint8_t* ih = fh + kFileHeaderSize;

  const bool core = infoSize == 12;  // OS/2 1.x BITMAPCOREHEADER
  // OS/2 2.x headers run from 16 to 64 bytes; Windows uses 40, 52, 56, 108, 124.
  const bool os2v2 = !core && infoSize <= 64 && infoSize != 40 && infoSize != 52 && infoSize != 56;
  int64_t width = 0;
  int64_t height = 0;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  if (core) {
    width = Le16(ih + 4);
    height = Le16(ih + 6);
    h.bpp = Le16(ih + 10);
  } else {
    width = LeI32(ih + 4);
    height = LeI32(ih + 8);
    h.bpp = Le16(ih + 14);
    if (infoSize >= 20) compression = Le32(ih + 16);
    if (infoSize >= 36) clrUsed = Le32(ih + 32);
    // Pixels per metre across and down (OS/2 2.x: in the unit at byte 40,
    // of which 0, per metre, is the only one defined).
    const bool perMetre = !os2v2 || infoSize < 42 || Le16(ih + 40) == 0;
    if (infoSize >= 32 && perMetre) {
      h.resolution = StatedResolution(static_cast<double>(LeI32(ih + 24)) * kMetresPerInch,
                                      static_cast<double>(LeI32(ih + 28)) * kMetresPerInch);
    }
  }
  if (width <= 0) Fail(ErrorKind::Corrupt, "width is not positive");
  if (height == 0) Fail(ErrorKind::Corrupt, "height is zero");
  if (height < 0) {
    h.topDown = true;
    height = -height;
  }
  // Sizes above the per-side limit are reported by CheckedFrameBytes; clamp
  // so they survive the narrowing.
  h.width = static_cast<uint32_t>(std::min<int64_t>(width, UINT32_MAX));
  h.height = static_cast<uint32_t>(std::min<int64_t>(height, UINT32_MAX));

  switch (h.bpp) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    case 0:
    case 64:
      Fail(ErrorKind::Unsupported, std::to_string(h.bpp) + "-bit BMP is not supported");
    default:
      Fail(ErrorKind::Corrupt, "invalid bit count " + std::to_string(h.bpp));
  }

  size_t masksAfterHeader = 0;
  switch (compression) {
    case 0:
      h.coding = Coding::Rgb;
      break;
    case 1:
      if (h.bpp != 8) Fail(ErrorKind::Corrupt, "RLE8 needs 8 bits per pixel");
      h.coding = Coding::Rle8;
      break;
    case 2:
      if (h.bpp != 4) Fail(ErrorKind::Corrupt, "RLE4 needs 4 bits per pixel");
      h.coding = Coding::Rle4;
      break;
    case 3:
      if (os2v2) Fail(ErrorKind::Unsupported, "OS/2 Huffman-coded BMP is not supported");
      [[fallthrough]];
    case 6: {  // BI_BITFIELDS, BI_ALPHABITFIELDS
      if (h.bpp != 16 && h.bpp != 24 && h.bpp != 32) {
        Fail(ErrorKind::Corrupt, "bit fields need 16, 24 or 32 bits per pixel");
      }
      h.coding = Coding::BitFields;
      // Headers of 52 bytes and more hold the masks (56 and more: alpha
      // too); a 40-byte header is followed by three, or four with alpha.
      const size_t wanted = compression == 6 ? 4 : 3;
      const size_t inHeader = infoSize >= 56 ? 4 : infoSize >= 52 ? 3 : 0;
      for (size_t i = 0; i < inHeader; ++i) h.masks[i] = Le32(ih + 40 + 4 * i);
      if (inHeader < wanted) {
        masksAfterHeader = wanted - inHeader;
        if (base + kFileHeaderSize + infoSize + 4 * masksAfterHeader > size) {
          Fail(ErrorKind::Corrupt, "bit masks truncated");
        }
        const uint8_t* m = ih + infoSize;
        for (size_t i = inHeader; i < wanted; ++i) h.masks[i] = Le32(m + 4 * (i - inHeader));
      }
      if (h.masks[0] == 0 && h.masks[1] == 0 && h.masks[2] == 0) {
        Fail(ErrorKind::Corrupt, "bit fields without colour masks");
      }
      h.alphaMask = (compression == 6 || inHeader == 4) && h.masks[3] != 0;
      break;
    }
    case 4:
      if (os2v2) {
        if (h.bpp != 24) Fail(ErrorKind::Corrupt, "RLE24 needs 24 bits per pixel");
        h.coding = Coding::Rle24;
        break;
      }
      Fail(ErrorKind::Unsupported, "BMP with embedded JPEG is not supported");
    case 5:
      Fail(ErrorKind::Unsupported, "BMP with embedded PNG is not supported");
    default:
      Fail(ErrorKind::Unsupported,
           "BMP compression " + std::to_string(compression) + " is not supported");
  }

  const uint64_t headersEnd = base + kFileHeaderSize + infoSize + 4 * masksAfterHeader;
  if (offBits < headersEnd) Fail(ErrorKind::Corrupt, "pixel data offset points into the header");
  if (offBits >= size) Fail(ErrorKind::Corrupt, "no pixel data");
  h.dataOffset = static_cast<size_t>(offBits);

  if (h.bpp <= 8) {
    // The palette sits between the headers and the pixel data. It may hold
    // fewer entries than the bit depth allows (clrUsed, or for OS/2 1.x only
    // the room before the pixels tells) or more (the excess is never used).
    const size_t entrySize = core ? 3 : 4;
    const uint64_t room = (offBits - headersEnd) / entrySize;
    const uint64_t maxEntries = uint64_t{1} << h.bpp;
    const uint64_t declared = clrUsed != 0 ? clrUsed : maxEntries;
    const uint64_t entries = std::min({declared, room, maxEntries});
    if (entries == 0) Fail(ErrorKind::Corrupt, "palette image without a palette");
    h.paletteEntries = static_cast<size_t>(entries);
    const uint8_t* p = d + headersEnd;
    for (size_t i = 0; i < h.paletteEntries; ++i, p += entrySize) {
      h.palette[3 * i] = p[2];
      h.palette[3 * i + 1] = p[1];
      h.palette[3 * i + 2] = p[0];
    }
  }
  return h;
}

// Maps file rows (in storage order) to frame rows.
struct RowMap {
  uint32_t height;
  bool topDown;
  size_t operator()(uint64_t fileRow) const {
    return topDown ? static_cast<size_t>(fileRow) : static_cast<size_t>(height - 1 - fileRow);
  }
};

// Blackens frame rows [from, height) in storage order: the rows a truncated
// file does not reach.
void BlackenMissingRows(Frame& f, const RowMap& map, uint64_t from) {
  for (uint64_t r = from; r < f.height; ++r) {
    std::memset(f.pixels.data() + map(r) * f.stride(), 0, f.stride());
  }
}

// Uncompressed palette image: indices, then the shared palette conversion.
Frame DecodeIndexed(const Header& h, ByteSpan in, const Limits& limits) {
  const uint64_t stride = (static_cast<uint64_t>(h.width) * h.bpp + 31) / 32 * 4;
  const uint64_t rowBytes = (static_cast<uint64_t>(h.width) * h.bpp + 7) / 8;
  MemoryBudget budget(Format::Bmp, limits, in.size);
  const size_t pixels = budget.Picture(h.width, h.height, 1, "the palette indices");
  budget.Picture(h.width, h.height, 3, "the output");
  const uint64_t avail = in.size - h.dataOffset;
  const uint64_t rows =
      avail < rowBytes ? 0 : std::min<uint64_t>(h.height, (avail - rowBytes) / stride + 1);
  DataEnds(Format::Bmp, rows, h.height, limits);

  // Every row the file holds is written below; the rows past its end get
  // index 0 (their pixels are made black once the palette is applied).
  ByteBuffer indices;
  SizeForOverwrite(indices, pixels, limits, Format::Bmp);
  const RowMap map{h.height, h.topDown};
  for (uint64_t r = rows; r < h.height; ++r) {
    std::memset(indices.data() + map(r) * h.width, 0, h.width);
  }
  const unsigned bpp = h.bpp;
  const unsigned perByte = 8 / bpp;
  const uint8_t mask = static_cast<uint8_t>((1u << bpp) - 1);
  for (uint64_t r = 0; r < rows; ++r) {
    ThrowIfCancelled(limits, Format::Bmp);
    const uint8_t* src = in.data + h.dataOffset + r * stride;
    uint8_t* dst = indices.data() + map(r) * h.width;
    if (bpp == 8) {
      std::memcpy(dst, src, h.width);
      continue;
    }
    for (uint32_t x = 0; x < h.width; ++x) {
      const unsigned shift = 8 - bpp * (x % perByte + 1);
      dst[x] = static_cast<uint8_t>((src[x / perByte] >> shift) & mask);
    }
  }
  Frame f = FrameFromPalette(Format::Bmp, h.width, h.height, indices.data(), h.palette.data(),
                             h.paletteEntries, limits);
  BlackenMissingRows(f, map, rows);
  return f;
}

// Uncompressed 16/24/32-bit image, with the default layouts or bit masks.
Frame DecodeDirect(const Header& h, ByteSpan in, const Limits& limits) {
  Frame f;
  f.width = h.width;
  f.height = h.height;
  f.kind = PixelKind::Rgb24;
  MemoryBudget budget(Format::Bmp, limits, in.size);
  SizeForOverwrite(f.pixels, budget.Picture(h.width, h.height, 3, "the output"), limits,
                   Format::Bmp);

  const unsigned bytesPP = h.bpp / 8;
  const uint64_t stride = (static_cast<uint64_t>(h.width) * h.bpp + 31) / 32 * 4;
  const uint64_t rowBytes = static_cast<uint64_t>(h.width) * bytesPP;
  const uint64_t avail = in.size - h.dataOffset;
  const uint64_t rows =
      avail < rowBytes ? 0 : std::min<uint64_t>(h.height, (avail - rowBytes) / stride + 1);
  DataEnds(Format::Bmp, rows, h.height, limits);
  const RowMap map{h.height, h.topDown};
  const uint8_t* base = in.data + h.dataOffset;
  // Rows [0, rows) are written whole below; the others are black.
  BlackenMissingRows(f, map, rows);

  std::array<uint32_t, 4> masks = h.masks;
  if (h.coding == Coding::Rgb) {
    if (h.bpp == 16) masks = {0x7C00, 0x03E0, 0x001F, 0};
    if (h.bpp == 24 || h.bpp == 32) masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
  }
  auto pixelAt = [bytesPP](const uint8_t* p) -> uint32_t {
    switch (bytesPP) {
      case 2:
        return Le16(p);
      case 3:
        return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
      default:
        return Le32(p);
    }
  };

  // Alpha counts only where the format carries it and some pixel uses it:
  // files whose alpha is zero everywhere mean an opaque picture.
  bool alpha = false;
  if (h.alphaMask) {
    for (uint64_t r = 0; r < rows && !alpha; ++r) {
      const uint8_t* src = base + r * stride;
      for (uint32_t x = 0; x < h.width; ++x) {
        if (pixelAt(src + x * bytesPP) & masks[3]) {
          alpha = true;
          break;
        }
      }
    }
  }

  const bool plainBgr = (h.bpp == 24 || h.bpp == 32) && masks[0] == 0xFF0000 &&
                        masks[1] == 0x00FF00 && masks[2] == 0x0000FF && !alpha;
  if (plainBgr) {
    for (uint64_t r = 0; r < rows; ++r) {
      ThrowIfCancelled(limits, Format::Bmp);
      const uint8_t* src = base + r * stride;
      uint8_t* dst = f.pixels.data() + map(r) * f.stride();
      for (uint32_t x = 0; x < h.width; ++x, src += bytesPP, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
    }
    return f;
  }

  const MaskChannel red(masks[0]), green(masks[1]), blue(masks[2]), alphaCh(alpha ? masks[3] : 0);
  for (uint64_t r = 0; r < rows; ++r) {
    ThrowIfCancelled(limits, Format::Bmp);
    const uint8_t* src = base + r * stride;
    uint8_t* dst = f.pixels.data() + map(r) * f.stride();
    for (uint32_t x = 0; x < h.width; ++x, src += bytesPP, dst += 3) {
      const uint32_t v = pixelAt(src);
      dst[0] = red(v);
      dst[1] = green(v);
      dst[2] = blue(v);
      if (alpha) {
        const uint8_t a = alphaCh(v);
        dst[0] = Composite(dst[0], a);
        dst[1] = Composite(dst[1], a);
        dst[2] = Composite(dst[2], a);
      }
    }
  }
  return f;
}

// Run-length coded image (RLE4, RLE8 or OS/2 RLE24). The stream is read up
// to its end-of-bitmap mark or the end of the file; runs and absolute
// stretches are clipped at the right edge, deltas may skip pixels, and
// whatever the stream leaves undefined is black.
Frame DecodeRle(const Header& h, ByteSpan in, const Limits& limits) {
  const bool rgb = h.coding == Coding::Rle24;
  MemoryBudget budget(Format::Bmp, limits, in.size);
  const size_t pixels =
      budget.Picture(h.width, h.height, rgb ? 3 : 1, rgb ? "the picture" : "the palette indices");
  if (!rgb) budget.Picture(h.width, h.height, 1, "the defined-pixel map");
  budget.Picture(h.width, h.height, 3, "the output");
  ByteBuffer buffer;             // RGB (RLE24) or palette indices
  std::vector<uint8_t> defined;  // which indices the stream set
  ResizeCancellable(buffer, pixels, limits, Format::Bmp);
  ResizeCancellable(defined, rgb ? 0 : pixels, limits, Format::Bmp);
  const RowMap map{h.height, h.topDown};

  const uint8_t* s = in.data + h.dataOffset;
  const size_t n = in.size - h.dataOffset;
  size_t pos = 0;
  uint64_t x = 0;
  uint64_t y = 0;  // storage row
  bool any = false;
  bool endMark = false;  // the stream ended with its end-of-bitmap mark

  // Each sets the pixel at (x, y) when it lies inside the picture and
  // moves one to the right.
  auto putIndex = [&](unsigned index) {
    if (x < h.width && y < h.height) {
      const size_t at = map(y) * h.width + static_cast<size_t>(x);
      buffer[at] = static_cast<uint8_t>(index);
      defined[at] = 1;
    }
    ++x;
  };
  auto putBgr = [&](uint8_t b, uint8_t g, uint8_t r) {
    if (x < h.width && y < h.height) {
      uint8_t* p = buffer.data() + 3 * (map(y) * h.width + static_cast<size_t>(x));
      p[0] = r;
      p[1] = g;
      p[2] = b;
    }
    ++x;
  };

  while (y < h.height && pos + 2 <= n) {
    any = true;
    const unsigned count = s[pos];
    const unsigned code = s[pos + 1];
    pos += 2;
    if (count > 0) {
      // An encoded run: count pixels of one value (RLE4: two alternating).
      if (h.coding == Coding::Rle24) {
        // The run's colour takes three bytes: the second byte plus two more.
        if (pos + 2 > n) break;
        const uint8_t g = s[pos], r = s[pos + 1];
        pos += 2;
        for (unsigned i = 0; i < count && x < h.width; ++i)
          putBgr(static_cast<uint8_t>(code), g, r);
      } else if (h.coding == Coding::Rle8) {
        for (unsigned i = 0; i < count && x < h.width; ++i) putIndex(code);
      } else {
        for (unsigned i = 0; i < count && x < h.width; ++i)
          putIndex(i % 2 == 0 ? code >> 4 : code & 15);
      }
      continue;
    }
    if (code == 0) {  // end of line
      x = 0;
      ++y;
    } else if (code == 1) {  // end of bitmap
      endMark = true;
      break;
    } else if (code == 2) {  // delta: move right and up (in storage order)
      if (pos + 2 > n) break;
      x += s[pos];
      y += s[pos + 1];
      pos += 2;
    } else {  // absolute stretch of `code` pixels, padded to a 16-bit boundary
      const size_t bytes = h.coding == Coding::Rle24  ? 3 * size_t{code}
                           : h.coding == Coding::Rle8 ? size_t{code}
                                                      : (size_t{code} + 1) / 2;
      const size_t take = std::min(bytes, n - pos);
      const uint8_t* a = s + pos;
      if (h.coding == Coding::Rle24) {
        for (size_t i = 0; i + 3 <= take; i += 3) putBgr(a[i], a[i + 1], a[i + 2]);
      } else if (h.coding == Coding::Rle8) {
        for (size_t i = 0; i < take; ++i) putIndex(a[i]);
      } else {
        for (size_t i = 0; i < take * 2 && i < code; ++i) {
          const unsigned byte = a[i / 2];
          putIndex(i % 2 == 0 ? byte >> 4 : byte & 15);
        }
      }
      if (take < bytes) break;  // truncated inside the stretch
      pos += bytes + (bytes & 1);
    }
  }
  if (!any) Fail(ErrorKind::Corrupt, "no pixel data");
  // The file ends inside the stream: from the row it was in on, the
  // pixels are not what the file meant (a row it filled to the right
  // edge counts as complete). A partial picture keeps whatever came.
  if (!endMark && !limits.partialPictures) {
    DataEnds(Format::Bmp, y + (x >= h.width ? 1 : 0), h.height, limits);
  }

  if (rgb) {
    Frame f;
    f.width = h.width;
    f.height = h.height;
    f.kind = PixelKind::Rgb24;
    f.pixels = std::move(buffer);
    return f;
  }
  Frame f = FrameFromPalette(Format::Bmp, h.width, h.height, buffer.data(), h.palette.data(),
                             h.paletteEntries, limits);
  const size_t channelsOut = static_cast<size_t>(f.channels());
  for (size_t i = 0; i < pixels; ++i) {
    if (!defined[i]) std::memset(f.pixels.data() + i * channelsOut, 0, channelsOut);
  }
  return f;
}

}  // namespace

DecodeResult DecodeBmp(ByteSpan in, int frame, const Limits& limits) {
  if (in.data == nullptr) Fail(ErrorKind::Corrupt, "empty input");
  const Header h = ParseHeader(in);
  if (frame != 0) Fail(ErrorKind::NoSuchFrame, "BMP has a single frame");
  DecodeResult result;
  switch (h.coding) {
    case Coding::Rle4:
    case Coding::Rle8:
    case Coding::Rle24:
      result.frame = DecodeRle(h, in, limits);
      break;
    case Coding::Rgb:
    case Coding::BitFields:
      result.frame = h.bpp <= 8 ? DecodeIndexed(h, in, limits) : DecodeDirect(h, in, limits);
      break;
  }
  result.frame.resolution = h.resolution;
  result.frameCount = 0;
  return result;
}

}  // namespace tessaly::imaging
