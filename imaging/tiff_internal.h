// What the TIFF decoder's files share: the handle's source and its failures.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>

#include "imaging/internal.h"

namespace tessaly::imaging {

// The bytes a libtiff handle reads from, where it stands, and the first
// error libtiff reported on it.
struct TiffSource {
  ByteSpan in;
  uint64_t pos = 0;
  std::string error;
};

// Throws ImagingError(kind) with libtiff's first error on the handle, else
// `fallback` (LimitExceeded when it reports a memory limit).
[[noreturn]] void TiffFail(ErrorKind kind, const TiffSource& src, const std::string& fallback);
// Image data that cannot be read from stored row `rows` of `height` on:
// cut short or damaged, unless libtiff ran out of memory.
[[noreturn]] void TiffFailRows(const TiffSource& src, uint64_t rows, uint64_t height);

// A directory of 16-bit unsigned samples kept at 16 bits (Frame::samples16):
// grey (min-is-black or min-is-white) or RGB, chunky or planar, in strips
// or tiles, with any extra samples (the first, when it is alpha, is
// composited on white; others are ignored).
struct DeepTiffLayout {
  int colours = 1;       // 1 or 3
  int samples = 1;       // per pixel, extra samples included
  int alphaSample = -1;  // the index of the alpha sample, or -1
  bool premultiplied = false;
  bool minIsWhite = false;
  bool planar = false;
  uint32_t tileWidth = 0;  // 0: strips
  uint32_t tileLength = 0;
};
bool DeepTiffLayoutFor(TIFF* tif, DeepTiffLayout& l);

// Reads such a directory, as stored (not turned), into frame.samples16
// (big-endian, 0 = black, composited) and their narrowing into
// frame.pixels; counts what it holds in `budget`.
Frame ReadDeepTiff(TIFF* tif, TiffSource& src, const DeepTiffLayout& l, uint32_t width,
                   uint32_t height, MemoryBudget& budget);

}  // namespace tessaly::imaging
