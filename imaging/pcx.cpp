// PCX decoder of our own (ZSoft Paintbrush): 1, 2, 4 and 8 bits in one
// plane, 1 bit in 2 to 4 planes (colours from the header's 16-entry
// palette), 8 bits in 3 planes (RGB), and the 256-colour palette at the
// end of the file (marker 0x0C).
//
// Damaged files: the rows the data holds completely are decoded, the rest
// are black; a file without one complete row fails as Corrupt.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/decoder.h"

namespace tessaly::imaging {
namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kVgaPaletteSize = 769;  // 0x0C and 256 RGB triples

[[noreturn]] void Fail(ErrorKind kind, const std::string& cause) {
  throw ImagingError(kind, Format::Pcx, cause);
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The standard EGA colours, for files that carry no palette of their own
// (version 3, or an all-zero header palette).
constexpr uint8_t kEgaPalette[48] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0x00, 0x00, 0xAA,
    0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF,
    0x55, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF};

// Reads the pixel stream: run-length coded (a byte 0xC0 | n repeats the
// next byte n times; runs may cross scan lines) or stored as is.
class PcxReader {
 public:
  PcxReader(const uint8_t* data, size_t size, bool rle) : d_(data), n_(size), rle_(rle) {}

  // Fills out with count bytes; false when the data ends first.
  bool Read(uint8_t* out, size_t count) {
    size_t filled = 0;
    while (filled < count) {
      if (run_ > 0) {
        const size_t k = std::min(run_, count - filled);
        std::memset(out + filled, value_, k);
        filled += k;
        run_ -= k;
        continue;
      }
      if (pos_ >= n_) return false;
      const uint8_t b = d_[pos_++];
      if (rle_ && (b & 0xC0) == 0xC0) {
        if (pos_ >= n_) return false;
        run_ = b & 0x3Fu;
        value_ = d_[pos_++];
      } else {
        out[filled++] = b;
      }
    }
    return true;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  bool rle_;
  size_t pos_ = 0;
  size_t run_ = 0;
  uint8_t value_ = 0;
};

}  // namespace

DecodeResult DecodePcx(ByteSpan in, int frame, const Limits& limits) {
  if (in.data == nullptr || in.size < kHeaderSize) Fail(ErrorKind::Corrupt, "file too short");
  const uint8_t* h = in.data;
  if (h[0] != 0x0A) Fail(ErrorKind::Corrupt, "not a PCX file");
  const unsigned version = h[1];
  const unsigned encoding = h[2];
  const unsigned bpp = h[3];
  const unsigned planes = h[65];
  if (encoding > 1) Fail(ErrorKind::Corrupt, "unknown encoding " + std::to_string(encoding));
  const unsigned xMin = Le16(h + 4), yMin = Le16(h + 6), xMax = Le16(h + 8), yMax = Le16(h + 10);
  if (xMax < xMin || yMax < yMin) Fail(ErrorKind::Corrupt, "image window is empty");
  const uint32_t width = xMax - xMin + 1;
  const uint32_t height = yMax - yMin + 1;
  const size_t bytesPerLine = Le16(h + 66);

  const bool mono = bpp == 1 && planes == 1;
  const bool planar = bpp == 1 && planes >= 2 && planes <= 4;
  const bool packed = (bpp == 2 || bpp == 4 || bpp == 8) && planes == 1;
  const bool rgb = bpp == 8 && planes == 3;
  if (!(mono || planar || packed || rgb)) {
    if (bpp == 0 || planes == 0 || (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8)) {
      Fail(ErrorKind::Corrupt,
           "invalid depth " + std::to_string(bpp) + " x " + std::to_string(planes) + " planes");
    }
    Fail(ErrorKind::Unsupported, "PCX with " + std::to_string(bpp) + " bits in " +
                                     std::to_string(planes) + " planes is not supported");
  }
  if (static_cast<uint64_t>(bytesPerLine) * 8 < static_cast<uint64_t>(width) * bpp) {
    Fail(ErrorKind::Corrupt, "bytes per line too small for the width");
  }
  if (frame != 0) Fail(ErrorKind::NoSuchFrame, "PCX has a single frame");

  // The palette: 256 colours at the end, 16 in the header, or fixed ones.
  std::vector<uint8_t> palette;
  size_t dataEnd = in.size;
  if (bpp == 8 && planes == 1) {
    if (in.size >= kHeaderSize + kVgaPaletteSize && in.data[in.size - kVgaPaletteSize] == 0x0C) {
      const uint8_t* p = in.data + in.size - kVgaPaletteSize + 1;
      palette.assign(p, p + 768);
      dataEnd = in.size - kVgaPaletteSize;
    } else {
      // No palette: the levels are grey.
      palette.resize(768);
      for (size_t i = 0; i < 256; ++i)
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(i);
    }
  } else if (mono) {
    palette = {0, 0, 0, 255, 255, 255};
  } else if (!rgb) {
    const uint8_t* p = h + 16;
    const bool empty = std::all_of(p, p + 48, [](uint8_t b) { return b == 0; });
    if (version == 3 || empty) p = kEgaPalette;
    const size_t entries = size_t{1} << (bpp * planes);
    palette.assign(p, p + 3 * entries);
  }

  const size_t scanLine = bytesPerLine * planes;
  std::vector<uint8_t> line(scanLine);
  PcxReader reader(in.data + kHeaderSize, dataEnd - kHeaderSize, encoding == 1);

  Frame f;
  ByteBuffer indices;
  MemoryBudget budget(Format::Pcx, limits, in.size);
  if (!rgb) budget.Picture(width, height, 1, "the palette indices");
  budget.Picture(width, height, 3, "the output");
  if (rgb) {
    f.width = width;
    f.height = height;
    f.kind = PixelKind::Rgb24;
    SizeForOverwrite(f.pixels, CheckedFrameBytes(Format::Pcx, width, height, 3, limits), limits,
                     Format::Pcx);
  } else {
    SizeForOverwrite(indices, CheckedFrameBytes(Format::Pcx, width, height, 1, limits), limits,
                     Format::Pcx);
  }

  uint32_t rows = 0;
  for (; rows < height; ++rows) {
    ThrowIfCancelled(limits, Format::Pcx);
    if (!reader.Read(line.data(), scanLine)) break;
    if (rgb) {
      uint8_t* dst = f.pixels.data() + static_cast<size_t>(rows) * f.stride();
      for (uint32_t x = 0; x < width; ++x) {
        dst[3 * x] = line[x];
        dst[3 * x + 1] = line[bytesPerLine + x];
        dst[3 * x + 2] = line[2 * bytesPerLine + x];
      }
      continue;
    }
    uint8_t* dst = indices.data() + static_cast<size_t>(rows) * width;
    if (bpp == 8) {
      std::memcpy(dst, line.data(), width);
    } else if (packed) {
      const unsigned perByte = 8 / bpp;
      const unsigned mask = (1u << bpp) - 1;
      for (uint32_t x = 0; x < width; ++x) {
        const unsigned shift = 8 - bpp * (x % perByte + 1);
        dst[x] = static_cast<uint8_t>((unsigned{line[x / perByte]} >> shift) & mask);
      }
    } else {  // one bit per plane; plane p gives bit p of the index
      for (uint32_t x = 0; x < width; ++x) {
        unsigned v = 0;
        for (unsigned p = 0; p < planes; ++p) {
          v |= ((unsigned{line[p * bytesPerLine + x / 8]} >> (7 - x % 8)) & 1u) << p;
        }
        dst[x] = static_cast<uint8_t>(v);
      }
    }
  }
  DataEnds(Format::Pcx, rows, height, limits);

  if (!rgb) {
    // Rows past a truncated end get index 0 before the palette is applied.
    if (rows < height) {
      std::memset(indices.data() + size_t{rows} * width, 0, size_t{height - rows} * width);
    }
    f = FrameFromPalette(Format::Pcx, width, height, indices.data(), palette.data(),
                         palette.size() / 3, limits);
  }
  // Rows past a truncated end are black.
  std::fill(f.pixels.begin() + static_cast<std::ptrdiff_t>(rows * f.stride()), f.pixels.end(),
            uint8_t{0});
  // The header's dots per inch. Early writers put the screen mode's size
  // there instead (640 x 480): such a pair, or one equal to the picture's
  // own size, is not taken for a resolution.
  const unsigned hDpi = Le16(h + 12), vDpi = Le16(h + 14);
  static constexpr unsigned kScreens[][2] = {{320, 200}, {640, 200}, {640, 350},
                                             {640, 480}, {800, 600}, {1024, 768}};
  bool screen = hDpi == width && vDpi == height;
  for (const auto& m : kScreens) screen = screen || (hDpi == m[0] && vDpi == m[1]);
  if (!screen) f.resolution = StatedResolution(hDpi, vDpi);
  DecodeResult result;
  result.frame = std::move(f);
  return result;
}

}  // namespace tessaly::imaging
