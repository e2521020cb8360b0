// PNG decoding over libpng: every colour type and bit depth, palettes with
// tRNS, interlacing, 16-bit samples scaled to 8 (and, when
// Limits::keepSixteenBits asks, also kept in Frame::samples16). Grey of two
// bits or more stays grey; transparency is composited onto white.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

// Ancillary chunks we have no use for: skipped unread, which also keeps
// compressed text from being inflated. (iCCP is read: its profile goes
// with the picture, within the chunk size limit below.)
constexpr png_byte kIgnoredChunks[] =
    "tEXt\0zTXt\0iTXt\0sPLT\0eXIf\0hIST\0pCAL\0sCAL\0sBIT\0oFFs\0tIME\0bKGD\0"
    "cHRM\0gAMA\0sRGB\0";
constexpr int kIgnoredChunkCount = 15;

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
  // pHYs in pixels per metre; an aspect ratio alone (unit unknown) is none.
  Resolution resolution;
  // How rows come out of libpng after the transforms: samples per pixel,
  // and whether of 16 bits (big-endian) rather than 8.
  int rowChannels;
  bool rows16;
  // Rows of a non-interlaced image read so far.
  png_uint_32 rowsRead;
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
  png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->bitDepth, &s->colourType, &s->interlace,
               nullptr, nullptr);
  s->hasTrns = png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
  png_uint_32 xPerMetre = 0;
  png_uint_32 yPerMetre = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (png_get_pHYs(s->png, s->info, &xPerMetre, &yPerMetre, &unit) != 0 &&
      unit == PNG_RESOLUTION_METER) {
    s->resolution = StatedResolution(xPerMetre * kMetresPerInch, yPerMetre * kMetresPerInch);
  }
  return true;
}

bool SetTransforms(PngState* s, Plan plan) {
  png_structp png = s->png;
  if (setjmp(png_jmpbuf(png))) return false;
  if (s->bitDepth == 16 && !s->rows16) png_set_scale_16(png);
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
  if ((s->colourType & PNG_COLOR_MASK_ALPHA) != 0 || (s->hasTrns && plan != Plan::Palette)) {
    ++s->rowChannels;
  }
  if (s->interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_read_update_info(png, s->info);
  if (png_get_rowbytes(png, s->info) !=
      size_t{s->width} * static_cast<size_t>(s->rowChannels) * (s->rows16 ? 2 : 1)) {
    png_error(png, "unexpected row layout");
  }
  return true;
}

struct RowTarget {
  png_bytepp rows;   // every row, for interlaced images
  png_bytep rowBuf;  // one row, when rows need compositing or narrowing
  // Non-interlaced images: the output, grown row by row (GrowTo) to
  // `total` bytes, so that data ending early leaves most of it untouched.
  ByteBuffer* grow;
  size_t total;
  uint8_t* out;  // interlaced images: the output
  size_t outStride;
  int outChannels;
  uint8_t* deep;  // rows of 16 bits: their samples, composited (Frame::samples16)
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

// A row of 16-bit samples (big-endian; alpha last when `alpha`): into
// `deep` composited onto white at 16 bits, into `narrow` scaled to 8 bits
// as libpng scales them.
void NarrowRow16(const uint8_t* src, uint8_t* deep, uint8_t* narrow, size_t width, int channels,
                 bool alpha) {
  const int step = (channels + (alpha ? 1 : 0)) * 2;
  for (size_t x = 0; x < width; ++x, src += step) {
    const uint64_t a = alpha ? (uint64_t{src[2 * channels]} << 8 | src[2 * channels + 1]) : 65535;
    for (int c = 0; c < channels; ++c) {
      const uint64_t v = uint64_t{src[2 * c]} << 8 | src[2 * c + 1];
      const uint64_t d = alpha ? (v * a + 65535 * (65535 - a) + 32767) / 65535 : v;
      *deep++ = static_cast<uint8_t>(d >> 8);
      *deep++ = static_cast<uint8_t>(d & 0xFF);
      *narrow++ = static_cast<uint8_t>((d * 255 + 32895) >> 16);
    }
  }
}

bool ReadRows(PngState* s, const RowTarget* t) {
  png_structp png = s->png;
  if (setjmp(png_jmpbuf(png))) return false;
  const bool alpha = s->rowChannels != t->outChannels;
  const size_t deepStride = t->outStride * 2;
  if (s->rows16) {
    for (png_uint_32 y = 0; y < s->height && s->interlace == PNG_INTERLACE_NONE; ++y) {
      s->rowsRead = y;
      png_read_row(png, t->rowBuf, nullptr);
      NarrowRow16(t->rowBuf, t->deep + y * deepStride, t->out + y * t->outStride, s->width,
                  t->outChannels, alpha);
    }
    if (s->interlace != PNG_INTERLACE_NONE) {
      png_read_image(png, t->rows);
      for (png_uint_32 y = 0; y < s->height; ++y) {
        NarrowRow16(t->rows[y], t->deep + y * deepStride, t->out + y * t->outStride, s->width,
                    t->outChannels, alpha);
      }
    }
    s->rowsRead = s->height;
    return true;
  }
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
    s->rowsRead = y;
    GrowTo(*t->grow, (size_t{y} + 1) * t->outStride, t->total);
    uint8_t* dst = t->grow->data() + y * t->outStride;
    if (alpha) {
      png_read_row(png, t->rowBuf, nullptr);
      CompositeRow(t->rowBuf, dst, s->width, t->outChannels);
    } else {
      png_read_row(png, dst, nullptr);
    }
  }
  s->rowsRead = s->height;
  return true;
}

// The image data's length: the IDAT chunks' bytes present in the file.
uint64_t IdatBytes(ByteSpan in) {
  uint64_t total = 0;
  size_t at = 8;
  while (at + 8 <= in.size) {
    const uint8_t* p = in.data + at;
    const uint64_t length =
        (uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | p[3];
    if (std::memcmp(p + 4, "IDAT", 4) == 0) total += std::min<uint64_t>(length, in.size - at - 8);
    if (std::memcmp(p + 4, "IEND", 4) == 0) break;
    at += 12 + static_cast<size_t>(std::min<uint64_t>(length, in.size));
  }
  return total;
}

// How many bytes the image data the file holds inflates to (up to `cap`),
// before it ends or turns unreadable: the IDAT chunks as far as the file
// goes. (libpng takes a chunk's data in large reads, so where it fails
// says little about the rows a file cut short still holds.)
uint64_t InflatableBytes(ByteSpan in, uint64_t cap, const Limits& limits) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  std::vector<uint8_t> scratch(64u << 10);
  uint64_t total = 0;
  bool ended = false;
  size_t at = 8;
  while (!ended && total < cap && at + 8 <= in.size) {
    const uint8_t* p = in.data + at;
    const uint64_t length =
        (uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | p[3];
    if (std::memcmp(p + 4, "IEND", 4) == 0) break;
    if (std::memcmp(p + 4, "IDAT", 4) == 0) {
      z.next_in = const_cast<Bytef*>(p + 8);
      z.avail_in = static_cast<uInt>(std::min<uint64_t>(length, in.size - at - 8));
      while (z.avail_in > 0 && total < cap) {
        ThrowIfCancelled(limits, Format::Png);
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        total += scratch.size() - z.avail_out;
        if (rc != Z_OK) {
          ended = true;
          break;
        }
      }
    }
    at += 12 + static_cast<size_t>(std::min<uint64_t>(length, in.size));
  }
  inflateEnd(&z);
  return std::min(total, cap);
}

// The first row (from 0, top-down) that `inflated` bytes of image data do
// not complete: every pass that holds a row must have reached it.
uint64_t FirstIncompleteRow(uint64_t width, uint64_t height, uint64_t bitsPerPixel, bool interlaced,
                            uint64_t inflated) {
  auto rowBytes = [&](uint64_t w) { return 1 + (w * bitsPerPixel + 7) / 8; };
  if (!interlaced) return std::min(height, inflated / rowBytes(width));
  static constexpr uint64_t kX0[] = {0, 4, 0, 2, 0, 1, 0};
  static constexpr uint64_t kY0[] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr uint64_t kDx[] = {8, 8, 4, 4, 2, 2, 1};
  static constexpr uint64_t kDy[] = {8, 8, 8, 4, 4, 2, 2};
  uint64_t done[7] = {};  // rows of each pass complete
  for (int p = 0; p < 7; ++p) {
    if (width <= kX0[p] || height <= kY0[p]) continue;
    const uint64_t bytes = rowBytes((width - kX0[p] + kDx[p] - 1) / kDx[p]);
    const uint64_t rows = (height - kY0[p] + kDy[p] - 1) / kDy[p];
    done[p] = std::min(rows, inflated / bytes);
    inflated -= done[p] * bytes;
    if (done[p] < rows) break;
  }
  for (uint64_t y = 0; y < height; ++y) {
    for (int p = 0; p < 7; ++p) {
      if (width <= kX0[p] || y < kY0[p] || (y - kY0[p]) % kDy[p] != 0) continue;
      if ((y - kY0[p]) / kDy[p] >= done[p]) return y;
    }
  }
  return height;
}

// The bytes libpng inflates for the whole picture: every row (of every
// pass, when interlaced) with its filter byte.
uint64_t RawImageBytes(uint64_t width, uint64_t height, uint64_t bitsPerPixel, bool interlaced) {
  auto rowBytes = [&](uint64_t w) { return 1 + (w * bitsPerPixel + 7) / 8; };
  if (!interlaced) return height * rowBytes(width);
  static constexpr uint64_t kX0[] = {0, 4, 0, 2, 0, 1, 0};
  static constexpr uint64_t kY0[] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr uint64_t kDx[] = {8, 8, 4, 4, 2, 2, 1};
  static constexpr uint64_t kDy[] = {8, 8, 8, 4, 4, 2, 2};
  uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    if (width <= kX0[p] || height <= kY0[p]) continue;
    const uint64_t w = (width - kX0[p] + kDx[p] - 1) / kDx[p];
    const uint64_t h = (height - kY0[p] + kDy[p] - 1) / kDy[p];
    total += h * rowBytes(w);
  }
  return total;
}

int ChannelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;  // grey, palette
  }
}

// A libpng message that reports a limit, not damage.
bool LimitMessage(const std::string& msg) {
  return msg.find("exceeds user limits") != std::string::npos ||
         msg.find("too large") != std::string::npos ||
         msg.find("out of memory") != std::string::npos;
}

[[noreturn]] void Throw(const PngState& s, ErrorKind kind = ErrorKind::Corrupt) {
  const std::string msg = s.message[0] != '\0' ? s.message : "invalid PNG data";
  if (s.cancelled) kind = ErrorKind::Cancelled;
  if (LimitMessage(msg)) kind = ErrorKind::LimitExceeded;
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
    case PNG_COLOR_TYPE_PALETTE:
      plan = Plan::Palette;
      break;
    case PNG_COLOR_TYPE_GRAY:
      // One-bit grey is black and white, not a grey ramp: it becomes colour.
      plan = s->bitDepth == 1 ? Plan::GreyToRgb : Plan::Grey;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      plan = Plan::Grey;
      break;
    default:
      plan = Plan::Rgb;
      break;
  }
  // 16-bit grey or colour keeps its samples when asked (not for a partial
  // picture, whose rows past the data's end would be left unwritten).
  s->rows16 = limits.keepSixteenBits && !limits.partialPictures && s->bitDepth == 16 &&
              plan != Plan::Palette;
  if (!SetTransforms(s, plan)) Throw(*s);

  const int outChannels = plan == Plan::Palette ? 1 : (plan == Plan::Grey ? 1 : 3);
  CheckedFrameBytes(Format::Png, s->width, s->height, outChannels, limits);
  // Data that ends long before the rows it claims cannot be a real
  // picture: refused before anything is allocated for it.
  const uint64_t idat = IdatBytes(in);
  const uint64_t bitsPerPixel =
      static_cast<uint64_t>(ChannelsOf(s->colourType)) * static_cast<uint64_t>(s->bitDepth);
  const bool interlaced = s->interlace != PNG_INTERLACE_NONE;
  const uint64_t raw = RawImageBytes(s->width, s->height, bitsPerPixel, interlaced);
  if (MaxInflatedBytes(idat) < raw) {
    const uint64_t rowBytes = 1 + (uint64_t{s->width} * bitsPerPixel + 7) / 8;
    const uint64_t rows = std::min<uint64_t>(MaxInflatedBytes(idat) / rowBytes, s->height);
    throw ImagingError(ErrorKind::Corrupt, Format::Png,
                       DataEndsText(rows, s->height) + " (its " + std::to_string(idat) +
                           " bytes of image data cannot hold more rows)");
  }

  const bool alpha = s->rowChannels != outChannels;
  MemoryBudget budget(Format::Png, limits, in.size);
  // libpng's row buffers (the row, the previous row, the interlace row)
  // and its inflate state.
  budget.Hold(3 * (size_t{s->width} * 8 + 64) + (64u << 10), "the PNG library's rows");
  const size_t outBytes =
      budget.Picture(s->width, s->height, outChannels,
                     plan == Plan::Palette ? "the palette indices" : "the output");
  if (plan == Plan::Palette) {
    // The picture made from the indices, grey or colour, is held with them.
    budget.Picture(s->width, s->height, 3, "the output");
  }
  const int sampleBytes = s->rows16 ? 2 : 1;
  if (s->rows16) budget.Picture(s->width, s->height, outChannels * 2, "the 16-bit samples");
  if (interlaced) {
    if (alpha || s->rows16) {
      budget.Picture(s->width, s->height, s->rowChannels * sampleBytes, "the staging rows");
    }
    budget.Hold(uint64_t{s->height} * sizeof(png_bytep), "the row table");
  } else if (alpha || s->rows16) {
    budget.Hold(uint64_t{s->width} * static_cast<uint64_t>(s->rowChannels * sampleBytes), "a row");
  }

  Frame out;
  out.width = s->width;
  out.height = s->height;
  out.kind = outChannels == 1 ? PixelKind::Gray8 : PixelKind::Rgb24;
  ByteBuffer indices;
  ByteBuffer& target = plan == Plan::Palette ? indices : out.pixels;
  ByteBuffer staging;  // the whole picture with alpha, when interlaced
  std::vector<uint8_t> rowBuf;
  std::vector<png_bytep> rows;
  RowTarget t{};
  t.outChannels = outChannels;
  t.outStride = size_t{s->width} * static_cast<size_t>(outChannels);
  const size_t rowBytes = size_t{s->width} * static_cast<size_t>(s->rowChannels * sampleBytes);
  if (s->rows16) {
    // Every row is written, or the picture fails.
    SizeForOverwrite(target, outBytes, limits, Format::Png);
    SizeForOverwrite(out.samples16, outBytes * 2, limits, Format::Png);
    t.out = target.data();
    t.deep = out.samples16.data();
    if (interlaced) {
      SizeForOverwrite(staging, rowBytes * s->height, limits, Format::Png);
      rows.resize(s->height);
      for (size_t y = 0; y < s->height; ++y) rows[y] = staging.data() + y * rowBytes;
      t.rows = rows.data();
    } else {
      rowBuf.resize(rowBytes);
      t.rowBuf = rowBuf.data();
    }
  } else if (interlaced) {
    // The seven passes write every pixel once (the staging rows too), and
    // the picture is only used when they all succeed.
    SizeForOverwrite(target, outBytes, limits, Format::Png);
    t.out = target.data();
    uint8_t* base = t.out;
    size_t stride = t.outStride;
    if (alpha) {
      SizeForOverwrite(staging, size_t{s->width} * s->height * static_cast<size_t>(s->rowChannels),
                       limits, Format::Png);
      base = staging.data();
      stride = size_t{s->width} * static_cast<size_t>(s->rowChannels);
    }
    rows.resize(s->height);
    for (size_t y = 0; y < s->height; ++y) rows[y] = base + y * stride;
    t.rows = rows.data();
  } else {
    t.grow = &target;
    t.total = outBytes;
    if (alpha) {
      rowBuf.resize(size_t{s->width} * static_cast<size_t>(s->rowChannels));
      t.rowBuf = rowBuf.data();
    }
  }
  if (!ReadRows(s, &t)) {
    // Data cut short or unreadable fails at the first row it does not
    // complete (for an interlaced image, the first row some pass lacks);
    // the rest is not filled, not even for a partial picture.
    if (s->cancelled || LimitMessage(s->message)) Throw(*s);
    uint64_t complete = FirstIncompleteRow(s->width, s->height, bitsPerPixel, interlaced,
                                           InflatableBytes(in, raw, limits));
    // All of it inflates: it is unreadable (a bad filter, a checksum) where
    // libpng stopped.
    if (complete >= s->height && !interlaced) complete = s->rowsRead;
    if (complete >= s->height) Throw(*s);
    throw ImagingError(ErrorKind::Corrupt, Format::Png, DataEndsText(complete, s->height));
  }
  staging = {};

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
  out.resolution = s->resolution;
  png_charp profileName = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileBytes = 0;
  if (png_get_iCCP(s->png, s->info, &profileName, &compression, &profile, &profileBytes) != 0 &&
      profile != nullptr) {
    out.iccProfile.assign(profile, profile + profileBytes);
  }
  DecodeResult result;
  result.frame = std::move(out);
  result.frameCount = 0;
  return result;
}

}  // namespace tessaly::imaging
