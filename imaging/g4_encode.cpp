// CCITT group 4 coding of 1-bit rows through libtiff, writing into memory
// (lossless storage of bilevel pictures).
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/format_module_internal.h"

namespace tessaly::imaging {

namespace {

// libtiff writing into memory.
struct MemoryTiff {
  // The file as written so far. After a seek, pos may lie past the end of bytes.
  std::vector<uint8_t> bytes;
  uint64_t pos = 0;
  std::string error;
};

// A read at or past the end gives 0, and one running over it is shortened: with 10 bytes held and
// pos 8, asking for 4 gives 2.
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemoryTiff*>(h);
  if (n <= 0 || m->pos >= m->bytes.size()) return 0;
  const size_t take = std::min<size_t>(static_cast<size_t>(n), m->bytes.size() - m->pos);
  std::memcpy(buf, m->bytes.data() + m->pos, take);
  m->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemoryTiff*>(h);
  if (n < 0) return -1;
  // Overwrites in place and grows only when needed, because libtiff goes back to patch offsets.
  // After a seek past the end, resize fills the gap with zeros.
  const size_t end = static_cast<size_t>(m->pos) + static_cast<size_t>(n);
  if (end > m->bytes.size()) m->bytes.resize(end);
  std::memcpy(m->bytes.data() + m->pos, buf, static_cast<size_t>(n));
  m->pos = end;
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemoryTiff*>(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = m->pos;
  if (whence == SEEK_END) base = m->bytes.size();
  // SEEK_SET leaves base at 0. toff_t is unsigned, so a negative offset relies on the addition
  // wrapping round.
  m->pos = base + off;
  return m->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryTiff*>(h)->bytes.size(); }
// Returning 0 says there is no mapping, so libtiff reads through MemRead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

__attribute__((format(printf, 4, 0))) int OnG4Error(TIFF*, void* user, const char*, const char* fmt,
                                                    va_list ap) {
  auto* m = static_cast<MemoryTiff*>(user);
  // Keeps the first message only, cut to 255 characters. Returning 1 tells libtiff that it is
  // handled, so its global handler is not called.
  if (m->error.empty()) {
    char buf[256];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    m->error = buf;
  }
  return 1;
}
int OnG4Warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

std::vector<uint8_t> formats::EncodeG4(std::vector<uint8_t>& inkRows, uint32_t width,
                                       uint32_t height) {
  // Declared first so that it is destroyed last: TIFFClose still writes through the callbacks,
  // after the return value has been copied out.
  MemoryTiff mem;
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> opts(TIFFOpenOptionsAlloc(),
                                                                    TIFFOpenOptionsFree);
  if (!opts) return {};
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), OnG4Error, &mem);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), OnG4Warning, &mem);
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(
      TIFFClientOpenExt("g4", "w", &mem, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                        MemUnmap, opts.get()),
      TIFFClose);
  if (!tif) return {};
  TIFF* t = tif.get();
  // One strip of all rows gives a single run of G4 data. MINISWHITE makes a 1 bit ink. Rows are
  // padded to whole bytes, so a width of 10 takes 2 bytes a row.
  const bool set = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width) == 1 &&
                   TIFFSetField(t, TIFFTAG_IMAGELENGTH, height) == 1 &&
                   TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1) == 1 &&
                   TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
                   TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) == 1 &&
                   TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) == 1 &&
                   TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1 &&
                   TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height) == 1;
  if (!set) return {};
  if (TIFFWriteEncodedStrip(t, 0, inkRows.data(), static_cast<tmsize_t>(inkRows.size())) < 0) {
    return {};
  }
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  // The arrays belong to the TIFF handle and are not freed here. Testing the offset first keeps
  // the subtraction from wrapping: with 500 bytes and offset 8, a count of 492 passes and 493
  // fails.
  if (TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) != 1 ||
      TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || offsets == nullptr ||
      counts == nullptr || offsets[0] > mem.bytes.size() ||
      counts[0] > mem.bytes.size() - offsets[0]) {
    return {};
  }
  // The strip's coded bytes alone, without the TIFF header or directory.
  const auto from = mem.bytes.begin() + static_cast<std::ptrdiff_t>(offsets[0]);
  return std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(counts[0]));
}

}  // namespace tessaly::imaging
