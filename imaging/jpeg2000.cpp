// JPEG 2000 decoding over openjpeg, reading JP2 files and raw J2K
// codestreams from memory. The header is checked against the limits before
// anything is decoded; the library's messages are captured, never printed.
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/format_module_internal.h"
#include "imaging/icc.h"
#include "imaging/internal.h"
#include "imaging/jp2_boxes.h"

namespace tessaly::imaging {

namespace {

struct J2kSource {
  ByteSpan in;
  uint64_t pos = 0;
  std::string error;
};

OPJ_SIZE_T ReadJ2k(void* buf, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<J2kSource*>(user);
  if (s->pos >= s->in.size) return static_cast<OPJ_SIZE_T>(-1);
  const uint64_t take = std::min<uint64_t>(n, s->in.size - s->pos);
  std::memcpy(buf, s->in.data + s->pos, static_cast<size_t>(take));
  s->pos += take;
  return static_cast<OPJ_SIZE_T>(take);
}

OPJ_OFF_T SkipJ2k(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<J2kSource*>(user);
  if (n < 0) {
    const uint64_t back = std::min<uint64_t>(static_cast<uint64_t>(-n), s->pos);
    s->pos -= back;
    return -static_cast<OPJ_OFF_T>(back);
  }
  const uint64_t left = s->in.size > s->pos ? s->in.size - s->pos : 0;
  if (left == 0) return -1;
  const uint64_t step = std::min<uint64_t>(static_cast<uint64_t>(n), left);
  s->pos += step;
  return static_cast<OPJ_OFF_T>(step);
}

OPJ_BOOL SeekJ2k(OPJ_OFF_T pos, void* user) {
  auto* s = static_cast<J2kSource*>(user);
  if (pos < 0 || static_cast<uint64_t>(pos) > s->in.size) return OPJ_FALSE;
  s->pos = static_cast<uint64_t>(pos);
  return OPJ_TRUE;
}

void OnJ2kError(const char* msg, void* user) {
  auto* s = static_cast<J2kSource*>(user);
  if (s->error.empty() && msg != nullptr) {
    s->error = msg;
    while (!s->error.empty() && (s->error.back() == '\n' || s->error.back() == ' ')) {
      s->error.pop_back();
    }
  }
}

void OnJ2kQuiet(const char*, void*) {}

struct CodecFree {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamFree {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageFree {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

[[noreturn]] void Fail(ErrorKind kind, const J2kSource& src, const char* fallback) {
  throw ImagingError(kind, Format::Jpeg2000, src.error.empty() ? fallback : src.error);
}

// One component's sample for a picture position, scaled to 8 bits.
struct Channel {
  const opj_image_comp_t* comp = nullptr;
  uint32_t shiftDown = 0;              // precision above 8 bits
  uint32_t maxValue = 255;             // (1 << prec) - 1 for precision below 8 bits
  int32_t offset = 0;                  // added to signed samples
  std::unique_ptr<uint32_t[]> column;  // component column for each picture x

  uint8_t At(size_t row, uint32_t x) const {
    int64_t v = comp->data[row * comp->w + column[x]];
    v += offset;
    const int64_t top = (int64_t{1} << comp->prec) - 1;
    v = std::clamp<int64_t>(v, 0, top);
    if (shiftDown > 0) return static_cast<uint8_t>(v >> shiftDown);
    if (maxValue != 255) return static_cast<uint8_t>((v * 255 + maxValue / 2) / maxValue);
    return static_cast<uint8_t>(v);
  }
};

uint8_t Clamp8(double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

// A capture or display resolution box: vertical and horizontal grid points
// per metre, each as numerator, denominator and a power of ten.
Resolution ResolutionBox(const uint8_t* b, size_t size) {
  if (size < 10) return {};
  auto perMetre = [](uint32_t num, uint32_t den, int8_t exponent) {
    return den == 0 ? 0.0 : static_cast<double>(num) / den * std::pow(10.0, exponent);
  };
  const double y = perMetre((uint32_t{b[0]} << 8) | b[1], (uint32_t{b[2]} << 8) | b[3],
                            static_cast<int8_t>(b[8]));
  const double x = perMetre((uint32_t{b[4]} << 8) | b[5], (uint32_t{b[6]} << 8) | b[7],
                            static_cast<int8_t>(b[9]));
  return StatedResolution(x * kMetresPerInch, y * kMetresPerInch);
}

}  // namespace

Resolution Jpeg2000Resolution(ByteSpan in) {
  // The default display resolution is the one meant for placing the picture
  // on a page; the capture resolution (the scanner's) serves without it.
  Resolution display;
  Resolution capture;
  if (in.data == nullptr) return {};
  ForEachBox(in.data, in.size, [&](uint32_t type, const uint8_t* body, size_t size) {
    if (type != BoxType("jp2h")) return;
    ForEachBox(body, size, [&](uint32_t t, const uint8_t* b, size_t n) {
      if (t != BoxType("res ")) return;
      ForEachBox(b, n, [&](uint32_t r, const uint8_t* rb, size_t rn) {
        if (r == BoxType("resd")) display = ResolutionBox(rb, rn);
        if (r == BoxType("resc")) capture = ResolutionBox(rb, rn);
      });
    });
  });
  return display.known() ? display : capture;
}

namespace {

// openjpeg sets up its per-tile records while it reads the header, before
// the picture's size can be checked: a codestream of a hundred bytes can
// cost hundreds of megabytes there. The size is read from the codestream's
// SIZ marker segment (right after its start, in a raw codestream and in a
// JP2's codestream box alike) and checked first.
void CheckSizeBeforeReading(ByteSpan in, const Limits& limits) {
  static const uint8_t kSocSiz[] = {0xFF, 0x4F, 0xFF, 0x51};
  const uint8_t* end = in.data + in.size;
  const uint8_t* at = std::search(in.data, end, std::begin(kSocSiz), std::end(kSocSiz));
  // Marker (4), Lsiz and Rsiz (4), then Xsiz, Ysiz, XOsiz, YOsiz.
  if (end - at < 24) return;  // openjpeg reports what is missing
  const uint32_t xsiz = Be32(at + 8);
  const uint32_t ysiz = Be32(at + 12);
  const uint32_t xosiz = Be32(at + 16);
  const uint32_t yosiz = Be32(at + 20);
  if (xsiz > xosiz && ysiz > yosiz) {
    CheckedFrameBytes(Format::Jpeg2000, xsiz - xosiz, ysiz - yosiz, 3, limits);
  }
}

}  // namespace

DecodeResult formats::DecodeJpeg2000(ByteSpan in, int frame, const Limits& limits) {
  if (frame != 0) {
    throw ImagingError(ErrorKind::NoSuchFrame, Format::Jpeg2000, "JPEG 2000 has one frame");
  }
  CheckSizeBeforeReading(in, limits);
  J2kSource src;
  src.in = in;
  const bool jp2 = in.size >= 4 && std::memcmp(in.data, "\xff\x4f\xff\x51", 4) != 0;
  std::unique_ptr<opj_codec_t, CodecFree> codec(
      opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec) throw ImagingError(ErrorKind::LimitExceeded, Format::Jpeg2000, "out of memory");
  opj_set_error_handler(codec.get(), OnJ2kError, &src);
  opj_set_warning_handler(codec.get(), OnJ2kQuiet, &src);
  opj_set_info_handler(codec.get(), OnJ2kQuiet, &src);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(codec.get(), &params))
    Fail(ErrorKind::Corrupt, src, "decoder setup failed");
  // A codestream cut short fails instead of giving the picture its data
  // reaches (a partial picture: what it reaches, the rest grey or black).
  if (!limits.partialPictures) opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);

  std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
  if (!stream) throw ImagingError(ErrorKind::LimitExceeded, Format::Jpeg2000, "out of memory");
  opj_stream_set_user_data(stream.get(), &src, nullptr);
  opj_stream_set_user_data_length(stream.get(), in.size);
  opj_stream_set_read_function(stream.get(), ReadJ2k);
  opj_stream_set_skip_function(stream.get(), SkipJ2k);
  opj_stream_set_seek_function(stream.get(), SeekJ2k);

  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) {
    if (raw != nullptr) opj_image_destroy(raw);
    Fail(ErrorKind::Corrupt, src, "invalid JPEG 2000 header");
  }
  std::unique_ptr<opj_image_t, ImageFree> image(raw);

  // Limits first: the picture, and the decoder's own 32-bit samples.
  if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps == 0) {
    throw ImagingError(ErrorKind::Corrupt, Format::Jpeg2000, "JPEG 2000 image has no area");
  }
  const uint32_t width = image->x1 - image->x0;
  const uint32_t height = image->y1 - image->y0;
  CheckedFrameBytes(Format::Jpeg2000, width, height, 3, limits);
  uint64_t decoderBytes = 0;
  for (uint32_t c = 0; c < image->numcomps; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    // A component sampled more sparsely than the picture is wide or high
    // has no sensible reading.
    if (comp.dx == 0 || comp.dy == 0 || comp.prec == 0 || comp.prec > 31 || comp.dx > width ||
        comp.dy > height) {
      throw ImagingError(ErrorKind::Corrupt, Format::Jpeg2000, "invalid JPEG 2000 component");
    }
    const uint64_t cw = (uint64_t{width} + comp.dx - 1) / comp.dx;
    const uint64_t ch = (uint64_t{height} + comp.dy - 1) / comp.dy;
    decoderBytes += cw * ch * 4;
  }
  if (image->numcomps > 16) {
    throw ImagingError(ErrorKind::LimitExceeded, Format::Jpeg2000,
                       "JPEG 2000 image with more than 16 components");
  }
  MemoryBudget budget(Format::Jpeg2000, limits, in.size);
  budget.Hold(decoderBytes, "the JPEG 2000 library's samples");
  budget.Picture(width, height, 3, "the output");

  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get())) {
    // Its data is not ordered by rows: a codestream that ends early (or
    // turns unreadable) leaves every row incomplete, from the first.
    if (src.error.find("memory") != std::string::npos) Fail(ErrorKind::LimitExceeded, src, "");
    throw ImagingError(ErrorKind::Corrupt, Format::Jpeg2000, DataEndsText(0, height));
  }

  // Colour components first, then an alpha component if one is marked.
  int alphaIndex = -1;
  std::vector<uint32_t> colour;
  for (uint32_t c = 0; c < image->numcomps; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    if (comp.data == nullptr || comp.w == 0 || comp.h == 0) {
      throw ImagingError(ErrorKind::Corrupt, Format::Jpeg2000, "JPEG 2000 component missing");
    }
    if (comp.alpha != 0 && alphaIndex < 0) {
      alphaIndex = static_cast<int>(c);
    } else {
      colour.push_back(c);
    }
  }
  const bool cmyk = image->color_space == OPJ_CLRSPC_CMYK && colour.size() >= 4;
  const bool sycc = image->color_space == OPJ_CLRSPC_SYCC && colour.size() >= 3;
  if (colour.size() == 2 && alphaIndex < 0) {
    alphaIndex = static_cast<int>(colour[1]);  // grey with an unmarked alpha
    colour.pop_back();
  } else if (colour.size() == 4 && !cmyk && alphaIndex < 0) {
    alphaIndex = static_cast<int>(colour[3]);  // RGB with an unmarked alpha
    colour.pop_back();
  }
  if (colour.empty()) {
    throw ImagingError(ErrorKind::Corrupt, Format::Jpeg2000, "JPEG 2000 has no colour component");
  }
  const bool grey = colour.size() < 3;

  auto makeChannel = [&](uint32_t index) {
    const opj_image_comp_t& comp = image->comps[index];
    Channel ch;
    ch.comp = &comp;
    ch.shiftDown = comp.prec > 8 ? comp.prec - 8 : 0;
    ch.maxValue = comp.prec < 8 ? (1u << comp.prec) - 1 : 255;
    ch.offset = comp.sgnd != 0 ? static_cast<int32_t>(1u << (comp.prec - 1)) : 0;
    ch.column = std::make_unique<uint32_t[]>(width);
    for (uint32_t x = 0; x < width; ++x) {
      const uint64_t cx = (uint64_t{image->x0} + x) / comp.dx;
      const uint64_t col = cx > comp.x0 ? cx - comp.x0 : 0;
      ch.column[x] = static_cast<uint32_t>(std::min<uint64_t>(col, comp.w - 1));
    }
    return ch;
  };
  auto rowOf = [&](const Channel& ch, uint32_t y) {
    const uint64_t cy = (uint64_t{image->y0} + y) / ch.comp->dy;
    const uint64_t row = cy > ch.comp->y0 ? cy - ch.comp->y0 : 0;
    return static_cast<size_t>(std::min<uint64_t>(row, ch.comp->h - 1));
  };

  std::vector<Channel> chans;
  const size_t used = grey ? 1 : (cmyk ? 4 : 3);
  for (size_t i = 0; i < used; ++i) chans.push_back(makeChannel(colour[i]));
  Channel alphaChan;
  if (alphaIndex >= 0) alphaChan = makeChannel(static_cast<uint32_t>(alphaIndex));

  Frame out;
  out.width = width;
  out.height = height;
  // One-bit grey is black and white, which stays colour.
  out.kind = grey && image->comps[colour[0]].prec >= 2 ? PixelKind::Gray8 : PixelKind::Rgb24;
  SizeForOverwrite(out.pixels,
                   CheckedFrameBytes(Format::Jpeg2000, width, height, out.channels(), limits),
                   limits, Format::Jpeg2000);
  const int outCh = out.channels();
  for (uint32_t y = 0; y < height; ++y) {
    ThrowIfCancelled(limits, Format::Jpeg2000);
    uint8_t* dst = out.pixels.data() + size_t{y} * out.stride();
    size_t rows[4] = {};
    for (size_t i = 0; i < chans.size(); ++i) rows[i] = rowOf(chans[i], y);
    const size_t alphaRow = alphaIndex >= 0 ? rowOf(alphaChan, y) : 0;
    for (uint32_t x = 0; x < width; ++x, dst += outCh) {
      uint8_t rgb[3];
      if (grey) {
        rgb[0] = rgb[1] = rgb[2] = chans[0].At(rows[0], x);
      } else if (cmyk) {
        const uint32_t k = 255u - chans[3].At(rows[3], x);
        for (int c = 0; c < 3; ++c) {
          const auto i = static_cast<size_t>(c);
          rgb[c] = static_cast<uint8_t>(((255u - chans[i].At(rows[i], x)) * k + 127) / 255);
        }
      } else if (sycc) {
        const double yy = chans[0].At(rows[0], x);
        const double cb = chans[1].At(rows[1], x) - 128.0;
        const double cr = chans[2].At(rows[2], x) - 128.0;
        rgb[0] = Clamp8(yy + 1.402 * cr);
        rgb[1] = Clamp8(yy - 0.344136 * cb - 0.714136 * cr);
        rgb[2] = Clamp8(yy + 1.772 * cb);
      } else {
        for (size_t c = 0; c < 3; ++c) rgb[c] = chans[c].At(rows[c], x);
      }
      if (alphaIndex >= 0) {
        const uint8_t a = alphaChan.At(alphaRow, x);
        for (auto& v : rgb) v = OverWhite(v, a);
      }
      if (outCh == 1) {
        dst[0] = rgb[0];
      } else {
        std::memcpy(dst, rgb, 3);
      }
    }
  }
  if (jp2) out.resolution = Jpeg2000Resolution(in);
  // The colr box's ICC profile (a CIELab one comes without a length).
  if (image->icc_profile_buf != nullptr && image->icc_profile_len > 0 &&
      image->icc_profile_len <= kMaxIccProfileBytes) {
    out.iccProfile.assign(image->icc_profile_buf, image->icc_profile_buf + image->icc_profile_len);
  }
  DecodeResult result;
  result.frame = std::move(out);
  result.frameCount = 0;
  return result;
}

}  // namespace tessaly::imaging
