// PNG image data lent as it is: the file's zlib stream goes into the PDF
// byte for byte, with PNG predictors, once the check (png_check.cpp) or a
// decode has found it sound.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imaging/internal.h"
#include "imaging/lossless.h"
#include "imaging/out_file.h"

namespace tessaly::imaging {

namespace {

struct PngLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 0;
  int colourType = 0;
  bool interlaced = false;
  bool transparency = false;
  std::vector<uint8_t> palette;
  std::vector<std::pair<size_t, size_t>> data;  // IDAT payloads: offset, length
};

bool ReadPngLayout(const uint8_t* d, size_t size, PngLayout& png) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size < 8 || std::memcmp(d, kSignature, 8) != 0) return false;
  size_t at = 8;
  bool header = false;
  while (at + 12 <= size) {
    const uint32_t length = Be32(d + at);
    const uint8_t* type = d + at + 4;
    if (length > size - at - 12) return false;
    const uint8_t* body = d + at + 8;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length != 13) return false;
      png.width = Be32(body);
      png.height = Be32(body + 4);
      png.depth = body[8];
      png.colourType = body[9];
      if (body[10] != 0 || body[11] != 0) return false;
      png.interlaced = body[12] != 0;
      header = true;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (length % 3 != 0 || length > 768) return false;
      png.palette.assign(body, body + length);
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      png.transparency = true;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      png.data.emplace_back(at + 8, length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += size_t{length} + 12;
  }
  return header && !png.data.empty();
}

// WritePngDataAsIs, with the zlib stream appended to *held instead when
// that is given and the stream is at most maxHeld bytes. `joined`, when
// not empty, holds the stream's chunks joined already (by the check): it
// becomes an empty *held as it is, without a copy.
std::optional<StoredImage> PngDataAsIs(const uint8_t* data, size_t size, const std::string& outPath,
                                       ByteBuffer* held, size_t maxHeld, ByteBuffer&& joined) {
  PngLayout png;
  if (!ReadPngLayout(data, size, png)) return std::nullopt;
  if (png.interlaced || png.transparency || png.width == 0 || png.height == 0) {
    return std::nullopt;
  }
  StoredImage s;
  s.path = LosslessPath::PngDataAsIs;
  s.coding = StoredCoding::Flate;
  s.pngPredictors = true;
  s.width = png.width;
  s.height = png.height;
  s.bitsPerComponent = png.depth;
  // 16 bits are big-endian in PNG as in PDF (1.5 and later).
  const bool depthOk = png.depth == 1 || png.depth == 2 || png.depth == 4 || png.depth == 8 ||
                       (png.depth == 16 && png.colourType != 3);
  if (!depthOk) return std::nullopt;
  switch (png.colourType) {
    case 0:
      s.colour = StoredColour::Gray;
      break;
    case 2:
      if (png.depth != 8 && png.depth != 16) return std::nullopt;
      s.colour = StoredColour::Rgb;
      break;
    case 3:
      if (png.palette.empty()) return std::nullopt;
      s.colour = StoredColour::Indexed;
      s.palette = png.palette;
      // Indices beyond the palette decode as black.
      s.palette.resize(size_t{3} << png.depth, 0);
      break;
    default:
      return std::nullopt;
  }
  size_t streamBytes = 0;
  for (const auto& piece : png.data) streamBytes += piece.second;
  if (held != nullptr && streamBytes <= maxHeld) {
    if (held->empty() && joined.size() == streamBytes) {
      *held = std::move(joined);
      return s;
    }
    held->reserve(held->size() + streamBytes);
    for (const auto& [offset, length] : png.data) {
      held->insert(held->end(), data + offset, data + offset + length);
    }
    return s;
  }
  ByteBuffer().swap(joined);  // not held: given back before the file is written
  std::vector<std::pair<const uint8_t*, size_t>> pieces;
  pieces.reserve(png.data.size());
  for (const auto& [offset, length] : png.data) pieces.emplace_back(data + offset, length);
  OutFile out(outPath);
  out.WritePieces(pieces);
  out.Finish();
  return s;
}

}  // namespace

std::optional<StoredImage> WritePngDataAsIs(const uint8_t* data, size_t size,
                                            const std::string& outPath) {
  return PngDataAsIs(data, size, outPath, nullptr, 0, ByteBuffer{});
}

std::optional<StoredImage> WritePngAsIs(const FrameSequence& file, const Limits& limits,
                                        const std::string& outPath, Resolution* stated,
                                        ByteBuffer* held, size_t maxHeld) {
  const ByteBuffer& bytes = file.bytes();
  Resolution resolution;
  // A stream of several chunks the check joins to inflate it is the one
  // held for the writer.
  ByteBuffer joined;
  if (!PngDataIsWhole(ByteSpan{bytes.data(), bytes.size()}, limits, &resolution, PngInflater::Fast,
                      held != nullptr ? &joined : nullptr)) {
    return std::nullopt;
  }
  std::optional<StoredImage> s =
      PngDataAsIs(bytes.data(), bytes.size(), outPath, held, maxHeld, std::move(joined));
  if (s && stated != nullptr) *stated = resolution;
  return s;
}

}  // namespace tessaly::imaging
