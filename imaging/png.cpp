// PNG decoding over libpng: every colour type and bit depth, palettes with
// tRNS, interlacing, 16-bit samples scaled to 8. Grey of two bits or more
// stays grey; transparency is composited onto white.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

// Ancillary chunks we have no use for: skipped unread, which also keeps
// compressed text and profiles from being inflated.
constexpr png_byte kIgnoredChunks[] =
    "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0hIST\0pCAL\0sCAL\0sBIT\0oFFs\0pHYs\0tIME\0bKGD\0"
    "cHRM\0gAMA\0sRGB\0";
constexpr int kIgnoredChunkCount = 17;

struct PngState {
  ByteSpan in;
  size_t offset;
  png_structp png;
  png_infop info;
  char message[256];
  // Header, filled by ReadInfo.
  png_uint_32 width;
  png_uint_32 height;
  int bitDepth;
  int colourType;
  int interlace;
  bool hasTrns;
  // How rows come out of libpng after the transforms.
  int rowChannels;
  const Limits* limits;
  bool cancelled;
};

void OnPngError(png_structp png, png_const_charp msg) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", msg != nullptr ? msg : "PNG error");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Called after every row libpng reads (every pass of an interlaced image).
void OnRowRead(png_structp png, png_uint_32, int) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  if (CancelRequested(*s->limits)) {
    s->cancelled = true;
    png_error(png, "cancelled");
  }
}

void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  if (n > s->in.size - s->offset) png_error(png, "the file is truncated");
  std::memcpy(out, s->in.data + s->offset, n);
  s->offset += n;
}

struct PngOwner {
  std::unique_ptr<PngState> s = std::make_unique<PngState>();
  ~PngOwner() {
    if (s->png != nullptr) png_destroy_read_struct(&s->png, s->info ? &s->info : nullptr, nullptr);
  }
};

enum class Plan { Palette, GreyToRgb, Grey, Rgb };

bool ReadInfo(PngState* s, const Limits* limits) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  s->info = png_create_info_struct(s->png);
  if (s->info == nullptr) png_error(s->png, "out of memory");
  png_set_read_fn(s->png, s, ReadFromMemory);
  png_set_read_status_fn(s->png, OnRowRead);
  const png_uint_32 maxSide = limits->maxDimension;
  png_set_user_limits(s->png, maxSide, maxSide);
  png_set_chunk_cache_max(s->png, 1000);
  png_set_chunk_malloc_max(s->png, 8u << 20);
  png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
  png_read_info(s->png, s->info);
  png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->bitDepth, &s->colourType,
               &s->interlace, nullptr, nullptr);
  s->hasTrns = png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
  return true;
}

bool SetTransforms(PngState* s, Plan plan) {
  png_structp png = s->png;
  if (setjmp(png_jmpbuf(png))) return false;
  if (s->bitDepth == 16) png_set_scale_16(png);
  switch (plan) {
    case Plan::Palette:
      png_set_packing(png);  // one index per byte
      s->rowChannels = 1;
      break;
    case Plan::GreyToRgb:
      if (s->bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
      if (s->hasTrns) png_set_tRNS_to_alpha(png);
      png_set_gray_to_rgb(png);
      s->rowChannels = 3;
      break;
    case Plan::Grey:
      if (s->bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
      if (s->hasTrns) png_set_tRNS_to_alpha(png);
      s->rowChannels = 1;
      break;
    case Plan::Rgb:
      if (s->hasTrns) png_set_tRNS_to_alpha(png);
      s->rowChannels = 3;
      break;
  }
  if ((s->colourType & PNG_COLOR_MASK_ALPHA) != 0 ||
      (s->hasTrns && plan != Plan::Palette)) {
    ++s->rowChannels;
  }
  if (s->interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_read_update_info(png, s->info);
  if (png_get_rowbytes(png, s->info) != size_t{s->width} * static_cast<size_t>(s->rowChannels)) {
    png_error(png, "unexpected row layout");
  }
  return true;
}

struct RowTarget {
  png_bytepp rows;     // every row, for interlaced images
  png_bytep rowBuf;    // one row, when rows need compositing
  uint8_t* out;
  size_t outStride;
  int outChannels;
};

void CompositeRow(const uint8_t* src, uint8_t* dst, size_t width, int channels) {
  // src has channels + 1 samples per pixel, the last being alpha.
  for (size_t x = 0; x < width; ++x) {
    const uint8_t a = src[channels];
    for (int c = 0; c < channels; ++c) dst[c] = OverWhite(src[c], a);
    src += channels + 1;
    dst += channels;
  }
}

bool ReadRows(PngState* s, const RowTarget* t) {
  png_structp png = s->png;
  if (setjmp(png_jmpbuf(png))) return false;
  const bool alpha = s->rowChannels != t->outChannels;
  if (s->interlace != PNG_INTERLACE_NONE) {
    png_read_image(png, t->rows);
    if (alpha) {
      for (png_uint_32 y = 0; y < s->height; ++y) {
        CompositeRow(t->rows[y], t->out + y * t->outStride, s->width, t->outChannels);
      }
    }
    return true;
  }
  for (png_uint_32 y = 0; y < s->height; ++y) {
    uint8_t* dst = t->out + y * t->outStride;
    if (alpha) {
      png_read_row(png, t->rowBuf, nullptr);
      CompositeRow(t->rowBuf, dst, s->width, t->outChannels);
    } else {
      png_read_row(png, dst, nullptr);
    }
  }
  return true;
}

[[noreturn]] void Throw(const PngState& s, ErrorKind kind = ErrorKind::Corrupt) {
  const std::string msg = s.message[0] != '\0' ? s.message : "invalid PNG data";
  if (s.cancelled) kind = ErrorKind::Cancelled;
  if (msg.find("exceeds user limits") != std::string::npos ||
      msg.find("too large") != std::string::npos || msg.find("out of memory") != std::string::npos) {
    kind = ErrorKind::LimitExceeded;
  }
  throw ImagingError(kind, Format::Png, msg);
}

}  // namespace

DecodeResult DecodePng(ByteSpan in, int frame, const Limits& limits) {
  if (frame != 0) throw ImagingError(ErrorKind::NoSuchFrame, Format::Png, "PNG has one frame");
  PngOwner owner;
  PngState* s = owner.s.get();
  s->in = in;
  s->limits = &limits;
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, OnPngError, OnPngWarning);
  if (s->png == nullptr) throw ImagingError(ErrorKind::LimitExceeded, Format::Png, "out of memory");
  if (!ReadInfo(s, &limits)) Throw(*s);

  Plan plan;
  switch (s->colourType) {
    case PNG_COLOR_TYPE_PALETTE: plan = Plan::Palette; break;
    case PNG_COLOR_TYPE_GRAY:
      // One-bit grey is black and white, not a grey ramp: it becomes colour.
      plan = s->bitDepth == 1 ? Plan::GreyToRgb : Plan::Grey;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: plan = Plan::Grey; break;
    default: plan = Plan::Rgb; break;
  }
  if (!SetTransforms(s, plan)) Throw(*s);

  const int outChannels = plan == Plan::Palette ? 1 : (plan == Plan::Grey ? 1 : 3);
  const size_t outBytes = CheckedFrameBytes(Format::Png, s->width, s->height, outChannels, limits);
  Frame out;
  out.width = s->width;
  out.height = s->height;
  out.kind = outChannels == 1 ? PixelKind::Gray8 : PixelKind::Rgb24;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> staging;  // the whole picture with alpha, when interlaced
  std::vector<uint8_t> rowBuf;
  std::vector<png_bytep> rows;
  RowTarget t{};
  t.outChannels = outChannels;
  if (plan == Plan::Palette) {
    ResizeCancellable(indices, outBytes, limits, Format::Png);
    t.out = indices.data();
    t.outStride = s->width;
  } else {
    ResizeCancellable(out.pixels, outBytes, limits, Format::Png);
    t.out = out.pixels.data();
    t.outStride = out.stride();
  }
  const bool alpha = s->rowChannels != outChannels;
  if (s->interlace != PNG_INTERLACE_NONE) {
    uint8_t* base = t.out;
    size_t stride = t.outStride;
    if (alpha) {
      ResizeCancellable(
          staging, CheckedFrameBytes(Format::Png, s->width, s->height, s->rowChannels, limits),
          limits, Format::Png);
      base = staging.data();
      stride = size_t{s->width} * static_cast<size_t>(s->rowChannels);
    }
    rows.resize(s->height);
    for (size_t y = 0; y < s->height; ++y) rows[y] = base + y * stride;
    t.rows = rows.data();
  } else if (alpha) {
    rowBuf.resize(size_t{s->width} * static_cast<size_t>(s->rowChannels));
    t.rowBuf = rowBuf.data();
  }
  if (!ReadRows(s, &t)) Throw(*s);

  if (plan == Plan::Palette) {
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(s->png, s->info, &palette, &entries);
    png_bytep trans = nullptr;
    int transCount = 0;
    if (s->hasTrns) png_get_tRNS(s->png, s->info, &trans, &transCount, nullptr);
    uint8_t rgb[256 * 3] = {};
    const int n = std::min(entries, 256);
    for (int i = 0; i < n; ++i) {
      const uint32_t a = i < transCount ? trans[i] : 255u;
      rgb[3 * i] = OverWhite(palette[i].red, a);
      rgb[3 * i + 1] = OverWhite(palette[i].green, a);
      rgb[3 * i + 2] = OverWhite(palette[i].blue, a);
    }
    out = FrameFromPalette(Format::Png, s->width, s->height, indices.data(), rgb,
                           static_cast<size_t>(n), limits);
  }
  DecodeResult result;
  result.frame = std::move(out);
  result.frameCount = 0;
  return result;
}

}  // namespace tessaly::imaging
