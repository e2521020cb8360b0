// Pixel operations shared by the decoders: EXIF orientation, rotation and
// mirroring, grey widening and the preview downscale.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

uint16_t Read16(const uint8_t* p, bool little) {
  return little ? static_cast<uint16_t>(p[0] | (p[1] << 8))
                : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t Read32(const uint8_t* p, bool little) {
  if (little) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Where output pixel (x, y) of the upright picture comes from in the stored
// one, for the orientations that swap the axes (5 to 8).
struct SwapMap {
  bool flipSrcX;  // source x = flip ? inW - 1 - y : y
  bool flipSrcY;  // source y = flip ? inH - 1 - x : x
};

}  // namespace

namespace {

// Where IFD0 of an EXIF block's TIFF structure starts, and its byte order;
// false when the header is not one.
bool FindIfd0(const uint8_t* tiff, size_t size, bool& little, uint32_t& ifd) {
  if (tiff == nullptr || size < 8) return false;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    little = false;
  } else {
    return false;
  }
  if (Read16(tiff + 2, little) != 42) return false;
  ifd = Read32(tiff + 4, little);
  return ifd <= size && size - ifd >= 2;
}

}  // namespace

int ExifOrientation(const uint8_t* tiff, size_t size) {
  bool little = false;
  uint32_t ifd = 0;
  if (!FindIfd0(tiff, size, little, ifd)) return 1;
  const uint32_t entries = Read16(tiff + ifd, little);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t at = uint64_t{ifd} + 2 + 12 * uint64_t{i};
    if (at + 12 > size) break;
    const uint8_t* e = tiff + at;
    if (Read16(e, little) != 0x0112) continue;
    const uint16_t type = Read16(e + 2, little);
    const uint32_t count = Read32(e + 4, little);
    if (type != 3 || count < 1) return 1;
    const uint16_t v = Read16(e + 8, little);
    return v >= 1 && v <= 8 ? v : 1;
  }
  return 1;
}

Resolution ExifResolution(const uint8_t* tiff, size_t size) {
  bool little = false;
  uint32_t ifd = 0;
  if (!FindIfd0(tiff, size, little, ifd)) return {};
  const uint32_t entries = Read16(tiff + ifd, little);
  double x = 0;
  double y = 0;
  uint16_t unit = 2;  // inches, when the tag is missing
  // A RATIONAL (two 32-bit words, always stored at an offset).
  auto rational = [&](const uint8_t* e) {
    if (Read16(e + 2, little) != 5 || Read32(e + 4, little) < 1) return 0.0;
    const uint32_t at = Read32(e + 8, little);
    if (at > size || size - at < 8) return 0.0;
    const uint32_t num = Read32(tiff + at, little);
    const uint32_t den = Read32(tiff + at + 4, little);
    return den == 0 ? 0.0 : static_cast<double>(num) / static_cast<double>(den);
  };
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t at = uint64_t{ifd} + 2 + 12 * uint64_t{i};
    if (at + 12 > size) break;
    const uint8_t* e = tiff + at;
    switch (Read16(e, little)) {
      case 0x011A:
        x = rational(e);
        break;
      case 0x011B:
        y = rational(e);
        break;
      case 0x0128:
        if (Read16(e + 2, little) == 3 && Read32(e + 4, little) >= 1) unit = Read16(e + 8, little);
        break;
      default:
        break;
    }
  }
  if (unit == 2) return StatedResolution(x, y);
  if (unit == 3) return StatedResolution(x * kCentimetresPerInch, y * kCentimetresPerInch);
  return {};  // 1: no absolute unit (an aspect ratio); anything else is unknown
}

namespace {

// One plane of w x h pixels of `ch` bytes, oriented upright (2 to 8):
// mirrored or flipped in place, or turned into a new buffer (5 to 8,
// whose width and height are then h and w).
void Orient(ByteBuffer& plane, size_t w, size_t h, size_t ch, int orientation) {
  const size_t stride = w * ch;
  uint8_t* px = plane.data();
  auto mirrorRows = [&] {
    for (size_t y = 0; y < h; ++y) {
      uint8_t* row = px + y * stride;
      for (size_t a = 0, b = w - 1; a < b; ++a, --b) {
        std::swap_ranges(row + a * ch, row + a * ch + ch, row + b * ch);
      }
    }
  };
  auto flipVertically = [&] {
    for (size_t a = 0, b = h - 1; a < b; ++a, --b) {
      std::swap_ranges(px + a * stride, px + a * stride + stride, px + b * stride);
    }
  };

  switch (orientation) {
    case 2:
      mirrorRows();
      return;
    case 3:
      mirrorRows();
      flipVertically();
      return;
    case 4:
      flipVertically();
      return;
    default:
      break;
  }

  // 5: transpose; 6: rotate 90 clockwise; 7: transverse; 8: rotate 90
  // counter-clockwise. Out(x, y) reads In(sx, sy) with sx from y and sy from x.
  SwapMap map{};
  switch (orientation) {
    case 5:
      map = {false, false};
      break;
    case 6:
      map = {false, true};
      break;
    case 7:
      map = {true, true};
      break;
    default:
      map = {true, false};
      break;  // 8
  }
  const size_t ow = h;
  const size_t oh = w;
  ByteBuffer out;
  out.resize(plane.size());
  const size_t ostride = ow * ch;
  constexpr size_t kTile = 64;  // keeps both sides of the copy in cache
  for (size_t ty = 0; ty < oh; ty += kTile) {
    const size_t yEnd = std::min(oh, ty + kTile);
    for (size_t tx = 0; tx < ow; tx += kTile) {
      const size_t xEnd = std::min(ow, tx + kTile);
      for (size_t y = ty; y < yEnd; ++y) {
        const size_t sx = map.flipSrcX ? w - 1 - y : y;
        uint8_t* dst = out.data() + y * ostride + tx * ch;
        for (size_t x = tx; x < xEnd; ++x, dst += ch) {
          const size_t sy = map.flipSrcY ? h - 1 - x : x;
          std::memcpy(dst, px + sy * stride + sx * ch, ch);
        }
      }
    }
  }
  plane.swap(out);
}

}  // namespace

Frame ApplyOrientation(Frame in, int orientation) {
  if (orientation < 2 || orientation > 8 || in.empty()) return in;
  const size_t ch = static_cast<size_t>(in.channels());
  Orient(in.pixels, in.width, in.height, ch, orientation);
  if (in.samples16.size() == in.pixels.size() * 2) {
    Orient(in.samples16, in.width, in.height, ch * 2, orientation);
  } else {
    in.samples16 = {};
  }
  if (orientation >= 5) {
    std::swap(in.width, in.height);
    in.resolution = {in.resolution.y, in.resolution.x};  // the axes swap with the sides
  }
  return in;
}

void GreyToRgb(Frame& frame) {
  if (frame.kind != PixelKind::Gray8) return;
  const size_t n = static_cast<size_t>(frame.width) * frame.height;
  ByteBuffer rgb(n * 3);  // every byte is written below
  const uint8_t* g = frame.pixels.data();
  uint8_t* o = rgb.data();
  for (size_t i = 0; i < n; ++i, o += 3) o[0] = o[1] = o[2] = g[i];
  frame.pixels.swap(rgb);
  frame.kind = PixelKind::Rgb24;
}

Frame GreyOf(Frame frame) {
  Frame grey;
  if (frame.empty()) return grey;
  grey.width = frame.width;
  grey.height = frame.height;
  grey.kind = PixelKind::Gray8;
  grey.resolution = frame.resolution;
  if (frame.kind == PixelKind::Gray8) {
    grey.pixels = std::move(frame.pixels);
    return grey;
  }
  const size_t n = static_cast<size_t>(frame.width) * frame.height;
  grey.pixels.resize(n);  // every byte is written below
  const uint8_t* p = frame.pixels.data();
  uint8_t* g = grey.pixels.data();
  for (size_t i = 0; i < n; ++i, p += 3) g[i] = GreyLevel(p);
  return grey;
}

Frame DownscaleToFit(const Frame& in, uint32_t maxWidth, uint32_t maxHeight) {
  Frame out;
  if (in.empty()) return out;
  maxWidth = std::max<uint32_t>(maxWidth, 1);
  maxHeight = std::max<uint32_t>(maxHeight, 1);
  const uint64_t w = in.width;
  const uint64_t h = in.height;
  uint64_t ow = w;
  uint64_t oh = h;
  if (w > maxWidth || h > maxHeight) {
    // Fit by the tighter side, compared exactly as w / maxW against h / maxH.
    if (w * maxHeight >= h * maxWidth) {
      ow = maxWidth;
      oh = std::max<uint64_t>(1, (h * maxWidth + w / 2) / w);
    } else {
      oh = maxHeight;
      ow = std::max<uint64_t>(1, (w * maxHeight + h / 2) / h);
    }
    ow = std::min(ow, w);
    oh = std::min(oh, h);
  }
  out.kind = PixelKind::Rgb24;
  out.width = static_cast<uint32_t>(ow);
  out.height = static_cast<uint32_t>(oh);
  out.pixels.resize(static_cast<size_t>(ow * oh * 3));  // every pixel is written below

  const size_t ch = static_cast<size_t>(in.channels());
  std::vector<size_t> xStart(static_cast<size_t>(ow) + 1);
  for (uint64_t x = 0; x <= ow; ++x)
    xStart[static_cast<size_t>(x)] = static_cast<size_t>(x * w / ow);
  std::vector<uint32_t> sums(static_cast<size_t>(ow) * ch);
  for (uint64_t oy = 0; oy < oh; ++oy) {
    const size_t y0 = static_cast<size_t>(oy * h / oh);
    const size_t y1 = static_cast<size_t>((oy + 1) * h / oh);
    std::fill(sums.begin(), sums.end(), 0u);
    for (size_t y = y0; y < y1; ++y) {
      const uint8_t* row = in.pixels.data() + y * in.stride();
      for (size_t ox = 0; ox < ow; ++ox) {
        uint32_t* s = &sums[ox * ch];
        for (size_t x = xStart[ox]; x < xStart[ox + 1]; ++x) {
          for (size_t c = 0; c < ch; ++c) s[c] += row[x * ch + c];
        }
      }
    }
    uint8_t* dst = out.pixels.data() + static_cast<size_t>(oy) * out.stride();
    for (size_t ox = 0; ox < ow; ++ox, dst += 3) {
      const uint32_t n = static_cast<uint32_t>((xStart[ox + 1] - xStart[ox]) * (y1 - y0));
      const uint32_t* s = &sums[ox * ch];
      if (ch == 1) {
        dst[0] = dst[1] = dst[2] = static_cast<uint8_t>((s[0] + n / 2) / n);
      } else {
        for (size_t c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>((s[c] + n / 2) / n);
      }
    }
  }
  return out;
}

}  // namespace tessaly::imaging
