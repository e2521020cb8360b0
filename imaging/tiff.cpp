// TIFF decoding over libtiff, reading from memory: every directory is a
// frame; strips, tiles, planar layouts, 1 to 16 bits, palette, grey, RGB,
// CMYK, YCbCr, Lab and the usual compressions come through libtiff's RGBA
// reader, taken a band of rows at a time; strips of plain 8-bit grey or
// RGB are decoded straight into the frame, and 16-bit grey or RGB is also
// kept at 16 bits when asked (tiff_deep.cpp). The Orientation tag is
// applied.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "imaging/format_module_internal.h"
#include "imaging/icc.h"
#include "imaging/internal.h"
#include "imaging/tiff_internal.h"

namespace tessaly::imaging {

namespace {

// Rows decoded per band when the file's own strips are larger than that.
constexpr uint32_t kMinBandRows = 64;

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  if (n <= 0 || s->pos >= s->in.size) return 0;
  const uint64_t left = s->in.size - s->pos;
  const uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(n), left);
  std::memcpy(buf, s->in.data + s->pos, static_cast<size_t>(take));
  s->pos += take;
  return static_cast<tmsize_t>(take);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = s->pos;
  if (whence == SEEK_END) base = s->in.size;
  if (off > std::numeric_limits<uint64_t>::max() - base) return static_cast<toff_t>(-1);
  s->pos = base + off;
  return s->pos;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<TiffSource*>(h)->in.size; }

int MapProc(thandle_t h, void** base, toff_t* size) {
  auto* s = static_cast<TiffSource*>(h);
  // libtiff only reads through the mapping of a file opened for reading.
  *base = const_cast<uint8_t*>(s->in.data);
  *size = s->in.size;
  return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff hands us its own printf-style format; it is trusted library text.
__attribute__((format(printf, 4, 0))) int OnTiffError(TIFF*, void* user, const char* module,
                                                      const char* fmt, va_list ap) {
  auto* s = static_cast<TiffSource*>(user);
  if (s->error.empty()) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    s->error = module != nullptr && *module != '\0' ? std::string(module) + ": " + buf : buf;
  }
  return 1;  // handled: the process-wide handler is not called
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Messages libtiff raises before a handle exists go to the process-wide
// handlers; those are silenced once, before the first open.
void SilenceGlobalHandlers() {
  static const bool silenced = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)silenced;
}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFreer {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// A libtiff message that reports a memory limit, not damage.
bool MemoryMessage(const std::string& msg) {
  return msg.find("Memory allocation") != std::string::npos ||
         (msg.find("memory") != std::string::npos && msg.find("exceed") != std::string::npos);
}

struct RgbaImageEnd {
  void operator()(TIFFRGBAImage* img) const { TIFFRGBAImageEnd(img); }
};

// True when a palette directory's colour map is the grey ramp.
bool PaletteIsGreyRamp(TIFF* tif, uint16_t bits) {
  uint16_t* r = nullptr;
  uint16_t* g = nullptr;
  uint16_t* b = nullptr;
  if (bits == 0 || bits > 8 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return false;
  const size_t n = size_t{1} << bits;
  // Maps written with 8-bit values are taken as they are, as libtiff does.
  bool eightBit = true;
  for (size_t i = 0; i < n; ++i) {
    if (r[i] >= 256 || g[i] >= 256 || b[i] >= 256) eightBit = false;
  }
  std::vector<uint8_t> pal(n * 3);
  for (size_t i = 0; i < n; ++i) {
    pal[3 * i] = static_cast<uint8_t>(eightBit ? r[i] : r[i] >> 8);
    pal[3 * i + 1] = static_cast<uint8_t>(eightBit ? g[i] : g[i] >> 8);
    pal[3 * i + 2] = static_cast<uint8_t>(eightBit ? b[i] : b[i] >> 8);
  }
  return IsGreyRamp(pal.data(), n);
}

// Reads directories that libtiff's RGBA reader refuses: strips of grey,
// RGB or CMYK samples of 8, 16 or 32 bits (integer or float), chunky or
// planar. Samples are scaled from their full range to 8 bits.
struct SampleLayout {
  uint16_t photometric;
  uint16_t bits;
  uint16_t format;
  uint16_t samples;
  uint16_t planar;
  int colourSamples;
  int alphaSample;  // index of an alpha sample, or -1
  bool premultiplied;
};

double SampleValue(const uint8_t* p, const SampleLayout& l) {
  // Result in 0..1.
  switch (l.bits) {
    case 8:
      if (l.format == SAMPLEFORMAT_INT) return std::max<int>(0, static_cast<int8_t>(*p)) / 127.0;
      return *p / 255.0;
    case 16: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      if (l.format == SAMPLEFORMAT_INT) return std::max<int>(0, static_cast<int16_t>(v)) / 32767.0;
      return v / 65535.0;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      if (l.format == SAMPLEFORMAT_IEEEFP) {
        float f;
        std::memcpy(&f, &v, 4);
        return f > 0.0f ? std::min(1.0, static_cast<double>(f)) : 0.0;
      }
      if (l.format == SAMPLEFORMAT_INT) {
        return std::max<int32_t>(0, static_cast<int32_t>(v)) / 2147483647.0;
      }
      return v / 4294967295.0;
    }
  }
}

uint8_t To8(double v) { return static_cast<uint8_t>(v * 255.0 + 0.5); }

bool SampleLayoutFor(TIFF* tif, SampleLayout& l) {
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  if (TIFFIsTiled(tif) || extraCount > l.samples) return false;
  if (l.bits != 8 && l.bits != 16 && l.bits != 32) return false;
  if (l.format == SAMPLEFORMAT_IEEEFP
          ? l.bits != 32
          : l.format != SAMPLEFORMAT_UINT && l.format != SAMPLEFORMAT_INT) {
    return false;
  }
  l.colourSamples = l.samples - extraCount;
  switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      if (l.colourSamples < 1) return false;
      l.colourSamples = 1;
      break;
    case PHOTOMETRIC_RGB:
      if (l.colourSamples < 3) return false;
      l.colourSamples = 3;
      break;
    case PHOTOMETRIC_SEPARATED: {
      uint16_t inkSet = INKSET_CMYK;
      TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
      if (inkSet != INKSET_CMYK || l.colourSamples < 4) return false;
      l.colourSamples = 4;
      break;
    }
    default:
      return false;
  }
  l.alphaSample = -1;
  l.premultiplied = false;
  if (extraCount > 0 && extraTypes != nullptr &&
      (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA)) {
    l.alphaSample = l.samples - extraCount;
    l.premultiplied = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return true;
}

Frame ReadSamples(TIFF* tif, TiffSource& src, const SampleLayout& l, uint32_t width,
                  uint32_t height, MemoryBudget& budget) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.kind = l.colourSamples == 1 ? PixelKind::Gray8 : PixelKind::Rgb24;
  // Every row is written below, or the decode fails.
  SizeForOverwrite(frame.pixels, budget.Picture(width, height, frame.channels(), "the output"),
                   budget.limits(), Format::Tiff);
  const tmsize_t lineSize = TIFFScanlineSize(tif);
  const bool planar = l.planar == PLANARCONFIG_SEPARATE;
  const size_t bytesPerSample = l.bits / 8u;
  const size_t planes = planar ? l.samples : 1;
  const size_t needed = size_t{width} * bytesPerSample * (planar ? 1 : l.samples);
  if (lineSize <= 0 || static_cast<size_t>(lineSize) < needed) {
    TiffFail(ErrorKind::Corrupt, src, "TIFF scanline size does not match the image");
  }
  budget.Hold(static_cast<uint64_t>(lineSize) * planes, "the scanlines");
  std::vector<std::vector<uint8_t>> lines(planes,
                                          std::vector<uint8_t>(static_cast<size_t>(lineSize)));
  const int usedSamples = l.alphaSample >= 0 ? l.alphaSample + 1 : l.colourSamples;
  for (uint32_t y = 0; y < height; ++y) {
    ThrowIfCancelled(budget.limits(), Format::Tiff);
    for (size_t p = 0; p < planes; ++p) {
      if (planar && static_cast<int>(p) >= usedSamples) break;
      if (TIFFReadScanline(tif, lines[p].data(), y, static_cast<uint16_t>(p)) < 0) {
        TiffFailRows(src, y, height);
      }
    }
    uint8_t* out = frame.pixels.data() + size_t{y} * frame.stride();
    for (uint32_t x = 0; x < width; ++x) {
      auto sample = [&](int i) {
        const uint8_t* at =
            planar ? lines[static_cast<size_t>(i)].data() + x * bytesPerSample
                   : lines[0].data() +
                         (size_t{x} * l.samples + static_cast<size_t>(i)) * bytesPerSample;
        return SampleValue(at, l);
      };
      double c[4] = {};
      for (int i = 0; i < l.colourSamples; ++i) c[i] = sample(i);
      double rgb[3];
      if (l.colourSamples == 1) {
        const double g = l.photometric == PHOTOMETRIC_MINISWHITE ? 1.0 - c[0] : c[0];
        rgb[0] = rgb[1] = rgb[2] = g;
      } else if (l.colourSamples == 4) {
        for (int i = 0; i < 3; ++i) rgb[i] = (1.0 - c[i]) * (1.0 - c[3]);
      } else {
        for (int i = 0; i < 3; ++i) rgb[i] = c[i];
      }
      if (l.alphaSample >= 0) {
        const double a = sample(l.alphaSample);
        for (double& v : rgb)
          v = l.premultiplied ? std::min(1.0, v + (1.0 - a)) : v * a + (1.0 - a);
      }
      if (frame.kind == PixelKind::Gray8) {
        *out++ = To8(rgb[0]);
      } else {
        for (double v : rgb) *out++ = To8(v);
      }
    }
  }
  return frame;
}

// XResolution and YResolution in the directory's ResolutionUnit (inch when
// the tag is missing, as the format has it); none without an absolute unit.
Resolution ResolutionOf(TIFF* tif) {
  float x = 0;
  float y = 0;
  uint16_t unit = RESUNIT_INCH;
  if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) {
    return {};
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  const auto perUnitX = static_cast<double>(x);
  const auto perUnitY = static_cast<double>(y);
  if (unit == RESUNIT_INCH) return StatedResolution(perUnitX, perUnitY);
  if (unit == RESUNIT_CENTIMETER) {
    return StatedResolution(perUnitX * kCentimetresPerInch, perUnitY * kCentimetresPerInch);
  }
  return {};
}

// Strips of 8-bit grey or RGB samples, stored the way a frame holds them
// (one contiguous plane, nothing beside the colour), are decoded by the
// codec straight into the frame's rows: the same values the RGBA reader
// gives (for 8 bits its grey and colour maps are the identity, or the
// inversion for min-is-white), without a 4-byte pixel in between.
bool DirectStrips(TIFF* tif, uint16_t photometric, uint16_t bits, uint16_t samples,
                  uint16_t extraCount) {
  if (TIFFIsTiled(tif) || bits != 8 || extraCount != 0) return false;
  uint16_t format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (format != SAMPLEFORMAT_UINT || !TIFFIsCODECConfigured(compression)) return false;
  const bool grey =
      (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
      samples == 1;
  const bool rgb = photometric == PHOTOMETRIC_RGB && samples == 3 && planar == PLANARCONFIG_CONTIG;
  return grey || rgb;
}

Frame ReadDirectStrips(TIFF* tif, TiffSource& src, uint32_t width, uint32_t height, bool minIsWhite,
                       int channels, MemoryBudget& budget) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.kind = channels == 1 ? PixelKind::Gray8 : PixelKind::Rgb24;
  const size_t stride = frame.stride();
  const tmsize_t line = TIFFScanlineSize(tif);
  if (line <= 0 || static_cast<size_t>(line) != stride) {
    TiffFail(ErrorKind::Corrupt, src, "TIFF scanline size does not match the image");
  }
  uint32_t rowsPerStrip = height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  // Every strip is decoded whole into its rows, or the decode fails.
  SizeForOverwrite(frame.pixels, budget.Picture(width, height, channels, "the output"),
                   budget.limits(), Format::Tiff);
  for (uint32_t y = 0; y < height; y += rowsPerStrip) {
    ThrowIfCancelled(budget.limits(), Format::Tiff);
    const uint32_t rows = std::min(rowsPerStrip, height - y);
    uint8_t* out = frame.pixels.data() + size_t{y} * stride;
    const tmsize_t want = static_cast<tmsize_t>(size_t{rows} * stride);
    if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), out, want) != want) {
      TiffFailRows(src, y, height);
    }
    if (minIsWhite) {
      for (size_t i = 0; i < static_cast<size_t>(want); ++i) {
        out[i] = static_cast<uint8_t>(255 - out[i]);
      }
    }
  }
  return frame;
}

Frame DecodeDirectory(TIFF* tif, TiffSource& src, const Limits& limits) {
  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  uint16_t bits = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  uint16_t samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);

  CheckedFrameBytes(Format::Tiff, width, height, 3, limits);
  MemoryBudget budget(Format::Tiff, limits, src.in.size);
  // libtiff's buffer for one strip or tile as stored.
  const tmsize_t chunk = TIFFIsTiled(tif) ? TIFFTileSize(tif) : TIFFStripSize(tif);
  budget.Hold(chunk > 0 ? static_cast<uint64_t>(chunk) : 0, "the TIFF library's strip");
  // Turning by a quarter (orientations 5 to 8) copies the picture.
  const bool turned = orientation >= ORIENTATION_LEFTTOP && orientation <= ORIENTATION_LEFTBOT;

  const bool greyPhotometric =
      photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const int colourSamples = samples - extraCount;
  bool grey = false;
  if (greyPhotometric && colourSamples == 1) {
    grey = bits >= 2;  // one bit is black and white, which stays colour
  } else if (photometric == PHOTOMETRIC_PALETTE && colourSamples == 1) {
    grey = PaletteIsGreyRamp(tif, bits);
  }

  // Every path ends with the frame as stored: it gets the stated
  // resolution and is turned upright.
  auto upright = [&](Frame frame) {
    frame.resolution = ResolutionOf(tif);
    frame.twoLevel = greyPhotometric && colourSamples == 1 && bits == 1 && extraCount == 0 &&
                     !limits.partialPictures;
    uint32_t profileBytes = 0;
    const uint8_t* profile = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileBytes, &profile) == 1 && profile != nullptr &&
        profileBytes <= kMaxIccProfileBytes) {
      frame.iccProfile.assign(profile, profile + profileBytes);
    }
    return ApplyOrientation(std::move(frame), orientation);
  };

  if (DeepTiffLayout deep; limits.keepSixteenBits && DeepTiffLayoutFor(tif, deep)) {
    if (turned) budget.Picture(width, height, deep.colours * 3, "the turned copies");
    return upright(ReadDeepTiff(tif, src, deep, width, height, budget));
  }
  if (DirectStrips(tif, photometric, bits, samples, extraCount)) {
    const int channels = samples == 1 ? 1 : 3;
    if (turned) budget.Picture(width, height, channels, "the turned copy");
    return upright(ReadDirectStrips(tif, src, width, height, photometric == PHOTOMETRIC_MINISWHITE,
                                    channels, budget));
  }

  // What libtiff's RGBA reader refuses, the plain sample reader may take.
  char emsg[1024] = "";
  TIFFRGBAImage img{};
  if (!TIFFRGBAImageOK(tif, emsg) || !TIFFRGBAImageBegin(&img, tif, 1, emsg)) {
    SampleLayout layout{};
    if (!SampleLayoutFor(tif, layout)) {
      throw ImagingError(ErrorKind::Unsupported, Format::Tiff,
                         emsg[0] != '\0' ? emsg : "unsupported TIFF layout");
    }
    if (turned) budget.Picture(width, height, layout.colourSamples == 1 ? 1 : 3, "the turned copy");
    return upright(ReadSamples(tif, src, layout, width, height, budget));
  }
  std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> imgOwner(&img);
  // Rows come out in stored order; the orientation is applied afterwards,
  // the same way for every kind of directory.
  img.req_orientation = ORIENTATION_TOPLEFT;
  img.orientation = ORIENTATION_TOPLEFT;
  const bool alpha = img.alpha != 0;

  uint32_t band = height;
  if (TIFFIsTiled(tif)) {
    uint32_t tileLength = 0;
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    if (tileLength > 0) band = tileLength;
  } else {
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip > 0) band = rowsPerStrip;
  }
  // Whole strips per band, so no strip is decoded twice.
  if (band < kMinBandRows) band *= (kMinBandRows + band - 1) / band;
  band = std::min(band, height);

  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.kind = grey ? PixelKind::Gray8 : PixelKind::Rgb24;
  // Every band is written whole below (the RGBA reader fills all it is
  // asked for, or fails and the decode with it).
  SizeForOverwrite(frame.pixels, budget.Picture(width, height, frame.channels(), "the output"),
                   limits, Format::Tiff);
  if (turned) budget.Picture(width, height, frame.channels(), "the turned copy");
  std::vector<uint32_t, BufferAllocator<uint32_t>> raster;
  raster.resize(budget.Picture(width, band, 4, "the RGBA band") / sizeof(uint32_t));
  const size_t stride = frame.stride();
  for (uint32_t y = 0; y < height; y += band) {
    ThrowIfCancelled(limits, Format::Tiff);
    const uint32_t rows = std::min(band, height - y);
    img.row_offset = static_cast<int>(y);
    img.col_offset = 0;
    if (!TIFFRGBAImageGet(&img, raster.data(), width, rows)) {
      TiffFailRows(src, y, height);
    }
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t* in = raster.data() + size_t{r} * width;
      uint8_t* out = frame.pixels.data() + (size_t{y} + r) * stride;
      if (grey) {
        for (uint32_t x = 0; x < width; ++x) {
          const uint32_t p = in[x];
          out[x] = alpha ? PremultipliedOverWhite(TIFFGetR(p), TIFFGetA(p))
                         : static_cast<uint8_t>(TIFFGetR(p));
        }
      } else if (alpha) {
        for (uint32_t x = 0; x < width; ++x, out += 3) {
          const uint32_t p = in[x];
          const uint32_t a = TIFFGetA(p);
          out[0] = PremultipliedOverWhite(TIFFGetR(p), a);
          out[1] = PremultipliedOverWhite(TIFFGetG(p), a);
          out[2] = PremultipliedOverWhite(TIFFGetB(p), a);
        }
      } else {
        for (uint32_t x = 0; x < width; ++x, out += 3) {
          const uint32_t p = in[x];
          out[0] = static_cast<uint8_t>(TIFFGetR(p));
          out[1] = static_cast<uint8_t>(TIFFGetG(p));
          out[2] = static_cast<uint8_t>(TIFFGetB(p));
        }
      }
    }
  }
  imgOwner.reset();
  raster = {};
  return upright(std::move(frame));
}

// A TIFF's number of `bytes` bytes at `at`, in its byte order; false when
// the file ends first.
bool TiffValue(ByteSpan in, uint64_t at, unsigned bytes, uint64_t& out) {
  const bool little = in.size >= 2 && in.data[0] == 'I';
  if (at > in.size || in.size - at < bytes) return false;
  out = 0;
  for (unsigned i = 0; i < bytes; ++i) {
    const uint64_t b = in.data[at + (little ? i : bytes - 1 - i)];
    out |= b << (8 * i);
  }
  return true;
}

// Whether the file ends before the first directory its header names (a
// file cut short whose directory was written after its pixels).
bool FirstDirectoryCutOff(ByteSpan in) {
  uint64_t version = 0;
  if (in.size < 8 || (in.data[0] != 'I' && in.data[0] != 'M') || !TiffValue(in, 2, 2, version)) {
    return false;
  }
  const bool big = version == 43;
  uint64_t offset = 0;
  if ((version != 42 && !big) || !TiffValue(in, big ? 8 : 4, big ? 8 : 4, offset)) return false;
  uint64_t entries = 0;
  if (offset == 0 || !TiffValue(in, offset, big ? 8 : 2, entries)) return offset != 0;
  const uint64_t entryBytes = big ? 20 : 12;
  return entries > (in.size - offset) / entryBytes;
}

// Whether the directory at `offset` is cut off before its link to the
// next one, or links to one at or beyond the end of the file.
bool NextDirectoryCutOff(ByteSpan in, uint64_t offset, bool big) {
  uint64_t entries = 0;
  if (!TiffValue(in, offset, big ? 8 : 2, entries)) return true;
  const uint64_t entryBytes = big ? 20 : 12;
  if (entries > in.size / entryBytes) return true;
  uint64_t next = 0;
  if (!TiffValue(in, offset + (big ? 8 : 2) + entries * entryBytes, big ? 8 : 4, next)) {
    return true;
  }
  return next != 0 && next >= in.size;
}

// An open file: its directories counted once, then any of them decoded.
class TiffReader final : public FrameCursor {
 public:
  TiffReader(ByteSpan in, const Limits& limits) : FrameCursor(in), limits_(limits) {
    SilenceGlobalHandlers();
    src_.in = in;
    opts_.reset(TIFFOpenOptionsAlloc());
    if (!opts_) throw ImagingError(ErrorKind::LimitExceeded, Format::Tiff, "out of memory");
    const uint64_t maxAlloc =
        std::min<uint64_t>(limits.maxMemoryBytes, std::numeric_limits<tmsize_t>::max());
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts_.get(), static_cast<tmsize_t>(maxAlloc));
    TIFFOpenOptionsSetErrorHandlerExtR(opts_.get(), OnTiffError, &src_);
    TIFFOpenOptionsSetWarningHandlerExtR(opts_.get(), OnTiffWarning, &src_);
    tif_.reset(TIFFClientOpenExt("memory", "r", &src_, ReadProc, WriteProc, SeekProc, CloseProc,
                                 SizeProc, MapProc, UnmapProc, opts_.get()));
    if (!tif_ && FirstDirectoryCutOff(in)) {
      throw ImagingError(ErrorKind::Corrupt, Format::Tiff, "data ends before its directory");
    }
    if (!tif_) TiffFail(ErrorKind::Corrupt, src_, "not a readable TIFF file");

    // Counts the directories; libtiff stops at a loop in the chain and
    // remembers where each one starts.
    count_ = TIFFNumberOfDirectories(tif_.get());
    if (count_ > limits.maxFrames) {
      throw ImagingError(ErrorKind::LimitExceeded, Format::Tiff,
                         "TIFF has more than " + std::to_string(limits.maxFrames) + " pages");
    }
    if (count_ == 0) TiffFail(ErrorKind::Corrupt, src_, "TIFF has no readable directory");
    // The last directory read names a next one that the file cuts off:
    // the file has pages it does not hold. (A partial picture shows the
    // pages it has.)
    if (!limits.partialPictures && TIFFSetDirectory(tif_.get(), count_ - 1) &&
        !TIFFLastDirectory(tif_.get()) &&
        NextDirectoryCutOff(in, TIFFCurrentDirOffset(tif_.get()), TIFFIsBigTIFF(tif_.get()) != 0)) {
      throw ImagingError(ErrorKind::Corrupt, Format::Tiff,
                         FrameOfText(static_cast<int>(count_), static_cast<int>(count_) + 1) +
                             ": data ends before its directory");
    }
    // The pixels of every page together, read from the directories.
    for (tdir_t i = 0; i < count_; ++i) {
      uint32_t width = 0;
      uint32_t height = 0;
      if (TIFFSetDirectory(tif_.get(), i)) {
        TIFFGetField(tif_.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif_.get(), TIFFTAG_IMAGELENGTH, &height);
      }
      filePixels_ += uint64_t{width} * height;  // at most 2^64 / 10000 per page: no overflow
    }
  }

  int count() const { return static_cast<int>(count_); }

  DecodeResult Decode(int frame) {
    if (frame < 0 || static_cast<uint64_t>(frame) >= count_) {
      throw ImagingError(ErrorKind::NoSuchFrame, Format::Tiff,
                         "TIFF has " + std::to_string(count_) + " pages");
    }
    // A single page meets the same limit as a frame (CheckedFrameBytes).
    if (count_ > 1) CheckFilePixels(Format::Tiff, count_, filePixels_, limits_);
    src_.error.clear();
    if (!TIFFSetDirectory(tif_.get(), static_cast<tdir_t>(frame))) {
      TiffFail(ErrorKind::Corrupt, src_, "cannot read TIFF directory " + std::to_string(frame));
    }
    DecodeResult result;
    result.frame = DecodeDirectory(tif_.get(), src_, limits_);
    result.frameCount = static_cast<int>(count_);
    return result;
  }

 private:
  TiffSource src_;  // the handle's client data: stays in place
  Limits limits_;
  std::unique_ptr<TIFFOpenOptions, OptionsFreer> opts_;
  std::unique_ptr<TIFF, TiffCloser> tif_;
  tdir_t count_ = 0;
  uint64_t filePixels_ = 0;
};

}  // namespace

[[noreturn]] void TiffFail(ErrorKind kind, const TiffSource& src, const std::string& fallback) {
  std::string msg = src.error.empty() ? fallback : src.error;
  if (MemoryMessage(msg)) kind = ErrorKind::LimitExceeded;
  throw ImagingError(kind, Format::Tiff, msg);
}

[[noreturn]] void TiffFailRows(const TiffSource& src, uint64_t rows, uint64_t height) {
  if (MemoryMessage(src.error)) TiffFail(ErrorKind::LimitExceeded, src, "out of memory");
  throw ImagingError(ErrorKind::Corrupt, Format::Tiff, DataEndsText(rows, height));
}

int formats::CountTiffPages(ByteSpan in, const Limits& limits,
                            std::unique_ptr<FrameCursor>* cursor) {
  auto reader = std::make_unique<TiffReader>(in, limits);
  const int count = reader->count();
  *cursor = std::move(reader);
  return count;
}

DecodeResult formats::DecodeTiff(ByteSpan in, int frame, const Limits& limits,
                                 std::unique_ptr<FrameCursor>* cursor) {
  if (!cursor) return TiffReader(in, limits).Decode(frame);
  return DecodeWithCursor<TiffReader>(
      *cursor, in, limits, [](const TiffReader&) { return true; },
      [frame](TiffReader& reader) { return reader.Decode(frame); });
}

namespace {

// Whatever libtiff says while a strip is checked: any error or warning
// (a bad code word, rows cut short) and the strip is not taken as it is.
int OnG4StripMessage(TIFF*, void* user, const char*, const char*, va_list) {
  *static_cast<bool*>(user) = true;
  return 1;
}

}  // namespace

std::optional<TiffG4Strip> formats::FindTiffG4Strip(ByteSpan in, int frame, const Limits& limits) {
  if (frame < 0 || in.data == nullptr) return std::nullopt;
  SilenceGlobalHandlers();
  TiffSource src;
  src.in = in;
  bool complained = false;
  std::unique_ptr<TIFFOpenOptions, OptionsFreer> opts(TIFFOpenOptionsAlloc());
  if (!opts) return std::nullopt;
  const uint64_t maxAlloc =
      std::min<uint64_t>(limits.maxMemoryBytes, std::numeric_limits<tmsize_t>::max());
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), static_cast<tmsize_t>(maxAlloc));
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), OnG4StripMessage, &complained);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), OnG4StripMessage, &complained);
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("memory", "r", &src, ReadProc, WriteProc,
                                                          SeekProc, CloseProc, SizeProc, MapProc,
                                                          UnmapProc, opts.get()));
  if (!tif || complained) return std::nullopt;
  TIFF* t = tif.get();
  if (frame > 0 && !TIFFSetDirectory(t, static_cast<tdir_t>(frame))) return std::nullopt;
  uint16_t compression = 0;
  uint16_t bits = 1;
  uint16_t samples = 1;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t fillOrder = FILLORDER_MSB2LSB;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  uint32_t t6Options = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t iccSize = 0;
  void* icc = nullptr;
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fillOrder);
  TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
  if (compression != COMPRESSION_CCITTFAX4 || bits != 1 || samples != 1 ||
      fillOrder != FILLORDER_MSB2LSB || orientation != ORIENTATION_TOPLEFT ||
      !TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) ||
      photometric != PHOTOMETRIC_MINISWHITE || TIFFIsTiled(t) || TIFFNumberOfStrips(t) != 1 ||
      !TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
      TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccSize, &icc)) {
    return std::nullopt;
  }
  TIFFGetFieldDefaulted(t, TIFFTAG_GROUP4OPTIONS, &t6Options);
  if ((t6Options & GROUP4OPT_UNCOMPRESSED) != 0) return std::nullopt;
  try {
    CheckedFrameBytes(Format::Tiff, width, height, 1, limits);
  } catch (const ImagingError&) {
    return std::nullopt;
  }
  const uint64_t offset = TIFFGetStrileOffset(t, 0);
  const uint64_t size = TIFFGetStrileByteCount(t, 0);
  const uint64_t rowBytes = (uint64_t{width} + 7) / 8;
  const uint64_t rawBytes = rowBytes * height;
  if (size == 0 || offset > in.size || size > in.size - offset || size > rawBytes ||
      rawBytes > std::numeric_limits<uint32_t>::max() || rawBytes > limits.maxMemoryBytes) {
    return std::nullopt;
  }
  // Every row must decode without a complaint: damaged data is left to the
  // decoder, which says where it ends.
  std::vector<uint8_t> rows(static_cast<size_t>(rawBytes));
  const tmsize_t got = TIFFReadEncodedStrip(t, 0, rows.data(), static_cast<tmsize_t>(rawBytes));
  if (got != static_cast<tmsize_t>(rawBytes) || complained) return std::nullopt;
  TiffG4Strip strip;
  strip.offset = static_cast<size_t>(offset);
  strip.size = static_cast<size_t>(size);
  strip.width = width;
  strip.height = height;
  strip.resolution = ResolutionOf(t);
  strip.rows = std::move(rows);
  return strip;
}

}  // namespace tessaly::imaging
