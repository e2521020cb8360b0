// Lossless preparation of any input: the check of JPEG data used as it is,
// of a JPEG 2000 file put in whole, the check and reading of PNG image
// data (with the inflater a run picks, with plenty of memory and with the
// picture's only, and with each of libdeflate, ISA-L and zlib: all must
// agree; the stream it joins is the IDAT payloads) and the search for a
// TIFF page's G4 strip on the raw bytes, then the frame decoded as a
// lossless run decodes it (16-bit samples kept) and coded without loss.
// What each describes must fit the picture.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "imaging/image.h"
#include "imaging/internal.h"
#include "imaging/lossless.h"

namespace {

void CheckStored(const tessaly::imaging::StoredImage& s) {
  const int b = s.bitsPerComponent;
  const bool indexed = s.colour == tessaly::imaging::StoredColour::Indexed;
  if (s.width == 0 || s.height == 0 || (b != 1 && b != 2 && b != 4 && b != 8 && b != 16) ||
      (b == 16 && indexed)) {
    std::abort();
  }
  if (indexed != !s.palette.empty() || s.palette.size() % 3 != 0 || s.palette.size() > 768 ||
      (indexed && s.palette.size() / 3 > (size_t{1} << b))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  using namespace tessaly;
  // A PNG's CRCs made right (as they came when the size is a multiple of
  // 8), so that mutated chunks reach the checks behind the CRC.
  const std::vector<uint8_t> mended = size % 8 == 0 ? std::vector<uint8_t>(input, input + size)
                                                    : fuzz::WithPngCrcsMended(input, size);
  const uint8_t* data = mended.data();
  imaging::Limits limits = fuzz::FuzzLimits(fuzz::kFuzzLosslessPixels);
  limits.keepSixteenBits = true;
  static const std::string out = fuzz::PrivateScratchPath("lossless.bin");

  imaging::StoredImage jpeg;
  if (imaging::JpegAsIsProblem(data, size, limits, jpeg).empty()) {
    CheckStored(jpeg);
    if (jpeg.coding != imaging::StoredCoding::Dct || jpeg.bitsPerComponent != 8) std::abort();
  }
  try {
    if (auto png = imaging::WritePngDataAsIs(data, size, out)) CheckStored(*png);
    if (auto jpx = imaging::WriteJpeg2000AsIs(data, size, out)) {
      // The depth the data states, which the image leaves to it.
      if (jpx->coding != imaging::StoredCoding::Jpx || jpx->width == 0 || jpx->height == 0 ||
          jpx->bitsPerComponent < 8 || jpx->bitsPerComponent > 16 ||
          (jpx->components() != 1 && jpx->components() != 3)) {
        std::abort();
      }
    }
  } catch (const imaging::ImagingError&) {
  }
  imaging::Resolution stated;
  const bool whole = imaging::PngDataIsWhole(imaging::ByteSpan{data, size}, limits, &stated);
  if (whole && stated.known() != (stated.x > 0)) std::abort();
  // Memory for no more than the file or the picture the header states
  // (which must fit, as for a decode): zlib, a window of rows at a time,
  // for all but the smallest image data.
  imaging::Limits tight = limits;
  tight.maxMemoryBytes = size;
  if (size >= 24) {
    auto be32 = [](const uint8_t* p) {
      return uint64_t{p[0]} << 24 | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 8 | p[3];
    };
    const uint64_t width = be32(data + 16);
    const uint64_t height = be32(data + 20);
    if (width <= limits.maxDimension && height <= limits.maxDimension) {
      tight.maxMemoryBytes = std::max<uint64_t>(size, width * height * 3);
    }
  }
  imaging::Resolution statedTight;
  if (imaging::PngDataIsWhole(imaging::ByteSpan{data, size}, tight, &statedTight) != whole ||
      (whole && (statedTight.x != stated.x || statedTight.y != stated.y))) {
    std::abort();
  }
  // The stream the check leaves for the writer: the IDAT payloads joined,
  // or nothing.
  imaging::ByteBuffer stream;
  if (imaging::PngDataIsWhole(imaging::ByteSpan{data, size}, limits, nullptr,
                              imaging::PngInflater::Fast, &stream) != whole ||
      (!whole && !stream.empty())) {
    std::abort();
  }
  if (!stream.empty()) {
    std::vector<uint8_t> joined;
    for (size_t at = 8; at + 12 <= size;) {
      const size_t length = size_t{data[at]} << 24 | size_t{data[at + 1]} << 16 |
                            size_t{data[at + 2]} << 8 | data[at + 3];
      const uint8_t* type = data + at + 4;
      if (std::memcmp(type, "IEND", 4) == 0) break;
      if (std::memcmp(type, "IDAT", 4) == 0) {
        joined.insert(joined.end(), type + 4, type + 4 + length);
      }
      at += length + 12;
    }
    if (stream != joined) std::abort();
  }
  for (const imaging::PngInflater inflater :
       {imaging::PngInflater::Libdeflate, imaging::PngInflater::Isal, imaging::PngInflater::Zlib}) {
    if (imaging::PngDataIsWhole(imaging::ByteSpan{data, size}, limits, nullptr, inflater) !=
        whole) {
      std::abort();
    }
  }
  for (int page = 0; page < 2; ++page) {
    const auto strip = imaging::FindTiffG4Strip(imaging::ByteSpan{data, size}, page, limits);
    if (strip && (strip->offset > size || strip->size > size - strip->offset ||
                  strip->rows.size() != (size_t{strip->width} + 7) / 8 * strip->height)) {
      std::abort();
    }
  }
  imaging::Image image(limits);
  if (image.LoadFromMemory(data, size)) {
    try {
      const imaging::StoredImage s = imaging::WriteLosslessFrame(image.frame(), out, limits);
      CheckStored(s);
      if (s.width != image.GetWidth() || s.height != image.GetHeight()) std::abort();
      fuzz::CheckSamples16(image.frame(), limits);
      if ((s.bitsPerComponent == 16) != !image.frame().samples16.empty()) std::abort();
    } catch (const imaging::ImagingError&) {
    }
  }
  unlink(out.c_str());
  return 0;
}
