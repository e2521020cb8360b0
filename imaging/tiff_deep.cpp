// 16-bit TIFF samples kept at 16 bits for a coder without loss, whatever
// way the directory stores them: strips or tiles, chunky or planar, with
// extra samples.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/tiff_internal.h"

namespace tessaly::imaging {

// Decides whether a TIFF directory can keep its 16-bit samples, then reads it into two parallel
// pictures. DeepTiffLayoutFor turns the tags into a DeepTiffLayout, and ReadDeepTiff relies on one
// for which it returned true. Reading goes band by band: strips land straight in the plane
// buffers, while tiles pass through a scratch tile first. One pixel loop then serves every storage
// form, inverting, compositing and writing both outputs.
bool DeepTiffLayoutFor(TIFF* tif, DeepTiffLayout& l) {
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t bits = 1;
  uint16_t format = SAMPLEFORMAT_UINT;
  uint16_t samples = 1;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  // Refusing extraCount >= samples keeps the subtraction below at 1 or more. Four samples with one
  // extra leave 3 colours; four with none declared leave 4, which is refused for RGB.
  if (bits != 16 || format != SAMPLEFORMAT_UINT || extraCount >= samples) return false;
  const int colours = samples - extraCount;
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  if (!((grey && colours == 1) || (photometric == PHOTOMETRIC_RGB && colours == 3))) return false;
  // The refusals above leave `l` untouched, but the zero-tile one below returns false with it
  // already filled in.
  l.colours = colours;
  l.samples = samples;
  l.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
  l.planar = planar == PLANARCONFIG_SEPARATE;
  l.alphaSample = -1;
  l.premultiplied = false;
  if (extraCount > 0 && extraTypes != nullptr &&
      (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA)) {
    // Extra samples follow the colours, so the first has index 1 for grey and 3 for RGB.
    l.alphaSample = colours;
    l.premultiplied = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  l.tileWidth = 0;
  l.tileLength = 0;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tileLength);
    // ReadDeepTiff takes a tileWidth of 0 to mean strips and otherwise steps across the picture by
    // it, so neither side may be 0.
    if (l.tileWidth == 0 || l.tileLength == 0) return false;
  }
  return true;
}

Frame ReadDeepTiff(TIFF* tif, TiffSource& src, const DeepTiffLayout& l, uint32_t width,
                   uint32_t height, MemoryBudget& budget) {
  const Limits& limits = budget.limits();
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.kind = l.colours == 1 ? PixelKind::Gray8 : PixelKind::Rgb24;
  const size_t colours = static_cast<size_t>(l.colours);
  // Every row is written below, or the decode fails.
  SizeForOverwrite(frame.pixels, budget.Picture(width, height, l.colours, "the output"), limits,
                   Format::Tiff);
  SizeForOverwrite(frame.samples16,
                   budget.Picture(width, height, l.colours * 2, "the 16-bit samples"), limits,
                   Format::Tiff);
  // A band of rows (a strip's, or a row of tiles) at a time, each plane
  // in its own buffer of whole rows: planes[p][row * width * n + x * n + s]
  // with n samples a pixel in a plane.
  uint32_t band = height;
  if (l.tileLength != 0) {
    band = l.tileLength;
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    // A missing tag defaults to the largest 32-bit value, meaning a single strip; the clamp keeps
    // the buffers no taller than the picture.
    if (band == 0 || band > height) band = height;
  }
  // Planes after the colours and alpha are not read.
  const int used = l.alphaSample >= 0 ? l.alphaSample + 1 : l.colours;
  // Planar RGB with alpha gives 4 planes of 1 sample a pixel. Chunky data with 5 samples gives 1
  // plane of 5, as unused samples are interleaved and must be read too.
  const size_t planeCount = l.planar ? static_cast<size_t>(used) : 1;
  const size_t perPixel = l.planar ? 1 : static_cast<size_t>(l.samples);
  const size_t planeRow = size_t{width} * perPixel;
  budget.Hold(uint64_t{band} * planeRow * planeCount * 2, "the bands");
  std::vector<std::vector<uint16_t>> planes(planeCount,
                                            std::vector<uint16_t>(size_t{band} * planeRow));
  std::vector<uint16_t> tile;
  if (l.tileWidth != 0) {
    budget.Hold(uint64_t{l.tileWidth} * l.tileLength * perPixel * 2, "a tile");
    tile.resize(size_t{l.tileWidth} * l.tileLength * perPixel);
  }
  const size_t deepStride = frame.stride() * 2;
  for (uint32_t y = 0; y < height; y += band) {
    ThrowIfCancelled(limits, Format::Tiff);
    const uint32_t rows = std::min(band, height - y);
    for (size_t p = 0; p < planeCount; ++p) {
      const auto plane = static_cast<uint16_t>(p);
      if (l.tileWidth == 0) {
        // The last strip may hold fewer rows: height 100 in bands of 64 asks for 64, then 36. Any
        // other byte count is a failure.
        const tmsize_t want = static_cast<tmsize_t>(size_t{rows} * planeRow * 2);
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, plane), planes[p].data(), want) !=
            want) {
          TiffFailRows(src, y, height);
        }
        continue;
      }
      // Edge tiles are stored at full size with padding, so the whole tile is always requested.
      const tmsize_t tileBytes = static_cast<tmsize_t>(tile.size() * 2);
      for (uint32_t x = 0; x < width; x += l.tileWidth) {
        if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, plane), tile.data(),
                                tileBytes) != tileBytes) {
          TiffFailRows(src, y, height);
        }
        // Drops the padding on the right: width 100 with 64-wide tiles copies 64 pixels, then 36.
        // The loop over `rows` drops it at the bottom.
        const size_t across = std::min(l.tileWidth, width - x) * perPixel;
        for (uint32_t r = 0; r < rows; ++r) {
          std::memcpy(planes[p].data() + r * planeRow + x * perPixel,
                      tile.data() + size_t{r} * l.tileWidth * perPixel, across * 2);
        }
      }
    }
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* deep = frame.samples16.data() + (size_t{y} + r) * deepStride;
      uint8_t* narrow = frame.pixels.data() + (size_t{y} + r) * frame.stride();
      for (size_t x = 0; x < width; ++x) {
        auto sample = [&](size_t s) -> uint64_t {
          return l.planar ? planes[s][r * planeRow + x]
                          : planes[0][r * planeRow + x * perPixel + s];
        };
        const uint64_t a = l.alphaSample >= 0 ? sample(static_cast<size_t>(l.alphaSample)) : 65535;
        // Inversion comes first, so that 65535 is white when compositing. Straight v = 0 with a =
        // 32768 gives 32767; premultiplied v = 10000 with a = 20000 gives 55535, and the clamp
        // catches a colour larger than its alpha. The 8-bit value is rounded from this result:
        // 32768 becomes 128.
        for (size_t c = 0; c < colours; ++c) {
          uint64_t v = sample(c);
          if (l.minIsWhite) v = 65535 - v;
          if (l.alphaSample >= 0) {
            v = l.premultiplied ? std::min<uint64_t>(65535, v + (65535 - a))
                                : (v * a + 65535 * (65535 - a) + 32767) / 65535;
          }
          *deep++ = static_cast<uint8_t>(v >> 8);
          *deep++ = static_cast<uint8_t>(v & 0xFF);
          *narrow++ = static_cast<uint8_t>((v * 255 + 32767) / 65535);
        }
      }
    }
  }
  return frame;
}

}  // namespace tessaly::imaging
