// GIF decoding over giflib, reading from memory. A frame is what a viewer
// shows at that point of the animation: every image up to it is drawn on
// the logical screen, applying the disposal methods of the ones before.
// The screen starts white (transparency on paper); transparent pixels let
// the screen show through.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

struct GifSource {
  ByteSpan in;
  size_t pos = 0;
};

int ReadGif(GifFileType* gif, GifByteType* buf, int n) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  if (n <= 0) return 0;
  const size_t take = std::min(static_cast<size_t>(n), s->in.size - s->pos);
  std::memcpy(buf, s->in.data + s->pos, take);
  s->pos += take;
  return static_cast<int>(take);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

[[noreturn]] void Fail(ErrorKind kind, int code, const char* fallback) {
  const char* msg = code != 0 ? GifErrorString(code) : nullptr;
  throw ImagingError(kind, Format::Gif, msg != nullptr ? msg : fallback);
}

struct Gce {
  int disposal = 0;      // 0/1 leave, 2 restore to background, 3 restore previous
  int transparent = -1;  // palette index drawn as transparent, or -1
};

// A colour map as 8-bit RGB triples; a file without any map uses the grey
// ramp, as the common decoders do.
struct Palette {
  uint8_t rgb[256 * 3];
  int count;
};

Palette MakePalette(const ColorMapObject* map) {
  Palette p{};
  if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) {
    for (int i = 0; i < 256; ++i) {
      p.rgb[3 * i] = p.rgb[3 * i + 1] = p.rgb[3 * i + 2] = static_cast<uint8_t>(i);
    }
    p.count = 256;
    return p;
  }
  p.count = std::min(map->ColorCount, 256);
  for (int i = 0; i < p.count; ++i) {
    p.rgb[3 * i] = map->Colors[i].Red;
    p.rgb[3 * i + 1] = map->Colors[i].Green;
    p.rgb[3 * i + 2] = map->Colors[i].Blue;
  }
  return p;
}

struct Rect {
  int64_t left, top, right, bottom;  // right and bottom exclusive
};

void FillWhite(std::vector<uint8_t>& canvas, uint32_t width, const Rect& r) {
  for (int64_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = canvas.data() + (static_cast<size_t>(y) * width + static_cast<size_t>(r.left)) * 3;
    std::memset(row, 255, static_cast<size_t>(r.right - r.left) * 3);
  }
}

}  // namespace

DecodeResult DecodeGif(ByteSpan in, int frame, const Limits& limits) {
  if (frame < 0) throw ImagingError(ErrorKind::NoSuchFrame, Format::Gif, "negative frame index");
  GifSource src{in, 0};
  int openError = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&src, ReadGif, &openError));
  if (!gif) Fail(ErrorKind::Corrupt, openError, "not a readable GIF file");
  GifFileType* g = gif.get();

  // The screen; a file that declares none takes the first image's extent.
  uint32_t width = g->SWidth > 0 ? static_cast<uint32_t>(g->SWidth) : 0;
  uint32_t height = g->SHeight > 0 ? static_cast<uint32_t>(g->SHeight) : 0;
  const Palette global = MakePalette(g->SColorMap);

  std::vector<uint8_t> canvas;
  std::vector<uint8_t> saved;  // the screen before an image disposed with "restore previous"
  std::vector<GifPixelType> line;
  Frame result;
  bool allGreyRamp = true;
  int rampEntries = 256;
  int count = 0;
  Gce gce;
  bool done = false;
  while (!done) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(g, &type) == GIF_ERROR) break;  // a missing trailer ends the file
    switch (type) {
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) {
          done = true;
          break;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
          gce.disposal = (ext[1] >> 2) & 7;
          gce.transparent = (ext[1] & 1) != 0 ? ext[4] : -1;
        }
        while (ext != nullptr) {
          if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) {
            done = true;
            break;
          }
        }
        break;
      }
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(g) == GIF_ERROR) {
          if (count <= frame) Fail(ErrorKind::Corrupt, g->Error, "bad GIF image descriptor");
          done = true;
          break;
        }
        const GifImageDesc& d = g->Image;
        if (static_cast<uint32_t>(count) >= limits.maxFrames) {
          throw ImagingError(ErrorKind::LimitExceeded, Format::Gif,
                             "GIF has more than " + std::to_string(limits.maxFrames) + " frames");
        }
        Rect r{0, 0, 0, 0};
        bool decodeRows = false;
        const Palette local = d.ColorMap != nullptr ? MakePalette(d.ColorMap) : global;
        if (count <= frame) {
          if (canvas.empty()) {
            if (width == 0 || height == 0) {
              width = static_cast<uint32_t>(std::max(0, d.Left) + std::max(0, d.Width));
              height = static_cast<uint32_t>(std::max(0, d.Top) + std::max(0, d.Height));
            }
            canvas.assign(CheckedFrameBytes(Format::Gif, width, height, 3, limits), 255);
          }
          r = Rect{std::clamp<int64_t>(d.Left, 0, width), std::clamp<int64_t>(d.Top, 0, height),
                   std::clamp<int64_t>(int64_t{d.Left} + d.Width, 0, width),
                   std::clamp<int64_t>(int64_t{d.Top} + d.Height, 0, height)};
          decodeRows = r.left < r.right && r.top < r.bottom;
          if (gce.disposal == 3 && count < frame) saved = canvas;
        }
        if (decodeRows) {
          // Every pixel of the image is decoded, visible or not: its whole
          // area must be within the limits.
          CheckedFrameBytes(Format::Gif, static_cast<uint64_t>(d.Width),
                            static_cast<uint64_t>(d.Height), 1, limits);
          if (!IsGreyRamp(local.rgb, static_cast<size_t>(local.count))) allGreyRamp = false;
          rampEntries = std::min(rampEntries, local.count);
          // Rows arrive in file order; interlaced images in four passes.
          std::vector<int> order;
          order.reserve(static_cast<size_t>(d.Height));
          if (d.Interlace) {
            static constexpr int kStart[] = {0, 4, 2, 1};
            static constexpr int kStep[] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p) {
              for (int y = kStart[p]; y < d.Height; y += kStep[p]) order.push_back(y);
            }
          } else {
            for (int y = 0; y < d.Height; ++y) order.push_back(y);
          }
          line.resize(static_cast<size_t>(d.Width));
          for (const int row : order) {
            if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR) {
              Fail(ErrorKind::Corrupt, g->Error, "truncated GIF image data");
            }
            const int64_t y = int64_t{d.Top} + row;
            if (y < r.top || y >= r.bottom) continue;
            uint8_t* out = canvas.data() + static_cast<size_t>(y) * width * 3;
            for (int64_t x = r.left; x < r.right; ++x) {
              const int idx = line[static_cast<size_t>(x - d.Left)];
              if (idx == gce.transparent) continue;
              uint8_t* px = out + static_cast<size_t>(x) * 3;
              if (idx < local.count) {
                std::memcpy(px, local.rgb + 3 * idx, 3);
              } else {
                px[0] = px[1] = px[2] = 0;
              }
            }
          }
        } else {
          // Images after the wanted one (or off the screen) are skipped
          // undecoded; later ones are only counted.
          int codeSize = 0;
          GifByteType* block = nullptr;
          bool skipped = DGifGetCode(g, &codeSize, &block) != GIF_ERROR;
          while (skipped && block != nullptr) {
            skipped = DGifGetCodeNext(g, &block) != GIF_ERROR;
          }
          if (!skipped) {
            if (count <= frame) Fail(ErrorKind::Corrupt, g->Error, "truncated GIF image data");
            done = true;
            break;
          }
        }
        if (count == frame) {
          result.width = width;
          result.height = height;
          result.pixels = std::move(canvas);
          canvas = {};
          saved = {};
        } else if (count < frame) {
          if (gce.disposal == 2) {
            FillWhite(canvas, width, r);
          } else if (gce.disposal == 3 && !saved.empty()) {
            canvas.swap(saved);
          }
        }
        ++count;
        gce = Gce{};
        break;
      }
      case TERMINATE_RECORD_TYPE: done = true; break;
      default: done = true; break;
    }
  }
  if (count == 0) Fail(ErrorKind::Corrupt, 0, "GIF has no image");
  if (frame >= count || result.pixels.empty()) {
    throw ImagingError(ErrorKind::NoSuchFrame, Format::Gif,
                       "GIF has " + std::to_string(count) + " frames");
  }
  result.kind = PixelKind::Rgb24;
  if (allGreyRamp) {
    // Every colour came from a grey ramp: the frame is grey levels, unless
    // the white screen shows where the ramp has no white.
    const size_t n = static_cast<size_t>(result.width) * result.height;
    bool grey = true;
    for (size_t i = 0; i < n && grey; ++i) {
      const uint8_t* p = result.pixels.data() + 3 * i;
      grey = p[0] == p[1] && p[1] == p[2] && p[0] < rampEntries;
    }
    if (grey) {
      for (size_t i = 0; i < n; ++i) result.pixels[i] = result.pixels[3 * i];
      result.pixels.resize(n);
      result.pixels.shrink_to_fit();
      result.kind = PixelKind::Gray8;
    }
  }
  DecodeResult out;
  out.frame = std::move(result);
  out.frameCount = count;
  return out;
}

}  // namespace tessaly::imaging
