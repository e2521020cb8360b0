// Lossless preparation: JPEG files checked and used as they are, PNG image
// data lent as it is, and decoded frames coded with zlib (PNG row filters)
// or CCITT group 4 (EncodeG4).
#include "imaging/lossless.h"

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/file_util.h"
#include "imaging/icc.h"
#include "imaging/internal.h"
#include "imaging/jpeg2000_as_is.h"
#include "imaging/jpeg_segments.h"
#include "imaging/out_file.h"

namespace tessaly::imaging {

namespace {

// ---------------------------------------------------------------------------
// JPEG data used as it is

// Walks the markers and the coded data up to the end-of-image mark: the
// data must be whole (a cut file is decoded, its missing rows filled, by
// the normal path) and coded with one frame of Huffman baseline, extended
// or progressive coding.
std::string CheckJpegStructure(const uint8_t* d, size_t size) {
  const std::string cut = "it ends before its end-of-image mark";
  JpegSegments walk(d, size, 2);  // after SOI
  int frames = 0;
  for (;;) {
    JpegSegment s;
    if (!walk.Next(s)) {
      return walk.problem() == JpegWalkProblem::NotAMarker ? "its markers are damaged" : cut;
    }
    const uint8_t marker = s.marker;
    if (marker == 0xD9) break;                             // EOI
    if (marker == 0xD8) return "its markers are damaged";  // a second SOI
    if (JpegMarkerStandsAlone(marker)) continue;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2) {
        return "it is coded in a way PDF readers do not all read";
      }
      if (++frames > 1) return "it holds more than one frame";
    }
    // Coded data up to the next marker that is not a restart.
    if (marker == 0xDA && !walk.SkipCodedData()) return cut;
  }
  if (frames == 0) return "it has no frame header";
  return {};
}

// ---------------------------------------------------------------------------
// Coding decoded frames

// What a frame's pixels allow.
struct FrameColours {
  bool grey = true;     // every pixel has R = G = B (always for Gray8)
  bool bilevel = true;  // every pixel is black or white
  bool fitsPalette = true;
  // Emptied when a 257th colour turns up, so its size means something only while `fitsPalette`
  // holds.
  std::vector<uint32_t> colours;  // 0xRRGGBB in order of first use, while fitsPalette
};

// Colours of at most 256 in order of first use, looked up by open addressing.
class Palette {
 public:
  Palette() { slots_.fill(kEmpty); }
  // The colour's index; -1 when a 257th colour is met.
  int IndexOf(uint32_t rgb, std::vector<uint32_t>& colours) {
    // The multiplication spreads neighbouring colours over the table, and the top 10 bits of the
    // 32-bit product pick one of 1024 slots: colour 1 gives 2654435761 >> 22 = 632.
    uint32_t h = (rgb * 2654435761u) >> 22;  // 10 bits
    // At most 256 of the 1024 slots are ever filled, so an empty one is always met and the probing
    // ends.
    for (;;) {
      const uint64_t s = slots_[h];
      if (s == kEmpty) break;
      if ((s & 0xFFFFFF) == rgb) return static_cast<int>(s >> 24);
      h = (h + 1) & 1023u;
    }
    // Tested only after the lookup failed, so with 256 colours stored the known ones still get
    // their index and only a new one gives -1.
    if (colours.size() >= 256) return -1;
    const auto index = static_cast<uint64_t>(colours.size());
    colours.push_back(rgb);
    // A slot holds the index above the 24 colour bits: index 2 with colour 0x0000FF is stored as
    // 0x020000FF. The largest value is 0xFFFFFFFF, so no entry can equal the 64-bit empty mark.
    slots_[h] = (index << 24) | rgb;
    return static_cast<int>(index);
  }

 private:
  static constexpr uint64_t kEmpty = UINT64_MAX;
  // Indices come from the size of the `colours` vector passed to IndexOf, so one Palette must be
  // used with one vector throughout, both starting empty.
  std::array<uint64_t, 1024> slots_{};
};

FrameColours Survey(const Frame& f, const Limits& limits) {
  FrameColours c;
  // Known black and white: nothing to look at.
  if (f.twoLevel && f.iccProfile.empty()) {
    c.fitsPalette = false;
    return c;
  }
  const size_t pixels = size_t{f.width} * f.height;
  const uint8_t* p = f.pixels.data();
  if (f.kind == PixelKind::Gray8) {
    c.fitsPalette = false;
    for (size_t i = 0; i < pixels; ++i) {
      if (p[i] != 0 && p[i] != 255) {
        c.bilevel = false;
        break;
      }
    }
    return c;
  }
  Palette palette;
  for (size_t i = 0; i < pixels; ++i, p += 3) {
    if ((i & 0xFFFFF) == 0) ThrowIfCancelled(limits, Format::Unknown);
    const uint32_t rgb = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    if (c.grey && (p[0] != p[1] || p[1] != p[2])) c.grey = false;
    if (c.bilevel && rgb != 0 && rgb != 0xFFFFFF) c.bilevel = false;
    if (c.fitsPalette && palette.IndexOf(rgb, c.colours) < 0) {
      c.fitsPalette = false;
      c.colours.clear();
    }
    if (!c.grey && !c.fitsPalette) break;
  }
  return c;
}

// zlib's deflate into a file.
class Deflater {
 public:
  Deflater(OutFile& out, int level) : out_(out), buffer_(size_t{256} << 10) {
    // `z_` starts zeroed, which makes zlib use its own allocator. Its state points back to `z_`,
    // one reason why the object cannot be copied.
    if (deflateInit(&z_, level) != Z_OK) {
      throw ImagingError(ErrorKind::LimitExceeded, Format::Unknown, "zlib cannot start");
    }
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Add(const uint8_t* data, size_t size) { Run(data, size, Z_NO_FLUSH); }
  // Must be called once after the last Add. It writes the data zlib still holds and the closing
  // checksum; the destructor only frees memory, so without it the stream would be cut short.
  void Finish() { Run(nullptr, 0, Z_FINISH); }

 private:
  void Run(const uint8_t* data, size_t size, int flush) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    for (;;) {
      z_.next_out = buffer_.data();
      z_.avail_out = static_cast<uInt>(buffer_.size());
      const int rc = deflate(&z_, flush);
      if (rc == Z_STREAM_ERROR) {
        throw ImagingError(ErrorKind::EncodeFailed, Format::Unknown, "zlib failed");
      }
      const size_t produced = buffer_.size() - z_.avail_out;
      if (produced > 0) out_.Write(buffer_.data(), produced);
      if (flush == Z_FINISH ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) {
        break;
      }
    }
  }
  OutFile& out_;
  z_stream z_{};
  std::vector<uint8_t> buffer_;
};

uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
  // Worked in int because the estimate runs from -255 to 510. With a = 10, b = 20 and c = 12 it is
  // 18; the distances are 8, 2 and 6, so b is returned.
  const int p = int{a} + int{b} - int{c};
  const int pa = std::abs(p - int{a});
  const int pb = std::abs(p - int{b});
  const int pc = std::abs(p - int{c});
  // Ties go to a, then b, then c. Decoders use the same order, and another one would restore wrong
  // bytes.
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// One row with the PNG filter that leaves the smallest sum of magnitudes
// (the usual choice): None, Sub, Up or Paeth. `out` gets the filter-type
// byte and the filtered row.
void FilterRow(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp,
               std::vector<uint8_t> (&candidates)[4], const uint8_t*& chosen) {
  static constexpr uint8_t kTypes[4] = {0, 1, 2, 4};
  uint64_t best = UINT64_MAX;
  for (int f = 0; f < 4; ++f) {
    std::vector<uint8_t>& o = candidates[f];
    o[0] = kTypes[f];
    uint8_t* d = o.data() + 1;
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t a = i >= bpp ? row[i - bpp] : 0;
      const uint8_t b = prior != nullptr ? prior[i] : 0;
      const uint8_t c = i >= bpp && prior != nullptr ? prior[i - bpp] : 0;
      uint8_t v = row[i];
      switch (f) {
        case 1:
          v = static_cast<uint8_t>(v - a);
          break;
        case 2:
          v = static_cast<uint8_t>(v - b);
          break;
        case 3:
          v = static_cast<uint8_t>(v - Paeth(a, b, c));
          break;
        default:
          break;
      }
      d[i] = v;
      sum += v < 128 ? v : 256u - v;
    }
    if (sum < best) {
      best = sum;
      chosen = o.data();
    }
  }
}

// Grey levels or RGB, with PNG row filters.
void WriteFiltered(const Frame& f, bool greyFromRgb, OutFile& out, const Limits& limits) {
  const size_t n = greyFromRgb ? f.width : f.stride();
  const size_t bpp = greyFromRgb ? 1 : static_cast<size_t>(f.channels());
  std::vector<uint8_t> candidates[4];
  for (auto& c : candidates) c.resize(n + 1);
  // Two buffers take turns so that the row before is still intact as `prior` while the current one
  // is filled. With one buffer every row would be compared with itself.
  std::vector<uint8_t> grey[2];
  if (greyFromRgb) {
    grey[0].resize(n);
    grey[1].resize(n);
  }
  Deflater z(out, Z_DEFAULT_COMPRESSION);
  const uint8_t* prior = nullptr;
  for (uint32_t y = 0; y < f.height; ++y) {
    if ((y & 63) == 0) ThrowIfCancelled(limits, Format::Unknown);
    const uint8_t* row = f.pixels.data() + y * f.stride();
    if (greyFromRgb) {
      std::vector<uint8_t>& g = grey[y & 1];
      // Red stands for the grey level, which holds only because the survey found R = G = B in
      // every pixel.
      for (size_t x = 0; x < n; ++x) g[x] = row[3 * x];
      row = g.data();
    }
    const uint8_t* chosen = nullptr;
    FilterRow(row, prior, n, bpp, candidates, chosen);
    z.Add(chosen, n + 1);
    // Must be the unfiltered row: the decoder predicts from restored samples, not from filtered
    // bytes.
    prior = row;
  }
  z.Finish();
}

// 16-bit samples (Frame::samples16), with PNG row filters over their bytes.
void WriteFiltered16(const Frame& f, OutFile& out, const Limits& limits) {
  const size_t n = f.stride() * 2;
  const size_t bpp = static_cast<size_t>(f.channels()) * 2;
  std::vector<uint8_t> candidates[4];
  for (auto& c : candidates) c.resize(n + 1);
  Deflater z(out, Z_DEFAULT_COMPRESSION);
  const uint8_t* prior = nullptr;
  for (uint32_t y = 0; y < f.height; ++y) {
    if ((y & 63) == 0) ThrowIfCancelled(limits, Format::Unknown);
    const uint8_t* row = f.samples16.data() + y * n;
    const uint8_t* chosen = nullptr;
    FilterRow(row, prior, n, bpp, candidates, chosen);
    z.Add(chosen, n + 1);
    prior = row;
  }
  z.Finish();
}

// Rounds up to a depth an indexed PDF image can have: 5 colours need 3 bits and get 4. The count
// must not exceed 256.
int PaletteBits(size_t colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

// Palette indices packed at `bits` per pixel, no filter.
void WriteIndexed(const Frame& f, std::vector<uint32_t>& colours, int bits, OutFile& out,
                  const Limits& limits) {
  Palette palette;
  std::vector<uint32_t> seen;
  const size_t rowBytes = (size_t{f.width} * static_cast<size_t>(bits) + 7) / 8;
  std::vector<uint8_t> packed(rowBytes);
  Deflater z(out, Z_DEFAULT_COMPRESSION);
  for (uint32_t y = 0; y < f.height; ++y) {
    if ((y & 63) == 0) ThrowIfCancelled(limits, Format::Unknown);
    const uint8_t* p = f.pixels.data() + y * f.stride();
    std::fill(packed.begin(), packed.end(), uint8_t{0});
    for (uint32_t x = 0; x < f.width; ++x, p += 3) {
      const uint32_t rgb = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      const auto index = static_cast<uint32_t>(palette.IndexOf(rgb, seen));
      const size_t bit = size_t{x} * static_cast<size_t>(bits);
      packed[bit / 8] =
          static_cast<uint8_t>(packed[bit / 8] | (index << (8 - static_cast<int>(bit % 8) - bits)));
    }
    z.Add(packed.data(), packed.size());
  }
  z.Finish();
  colours = std::move(seen);  // the same colours, in the same order of first use
}

// 1-bit rows: G4 when smaller than Flate.
StoredImage WriteBilevel(const Frame& f, OutFile& out, const Limits& limits, StoredImage s) {
  const size_t rowBytes = (size_t{f.width} + 7) / 8;
  const size_t step = f.kind == PixelKind::Gray8 ? 1 : 3;
  std::vector<uint8_t> ink(rowBytes * f.height, 0);
  for (uint32_t y = 0; y < f.height; ++y) {
    if ((y & 255) == 0) ThrowIfCancelled(limits, Format::Unknown);
    const uint8_t* p = f.pixels.data() + y * f.stride();
    uint8_t* r = ink.data() + y * rowBytes;
    for (uint32_t x = 0; x < f.width; ++x, p += step) {
      if (*p == 0) r[x / 8] = static_cast<uint8_t>(r[x / 8] | (0x80u >> (x % 8)));
    }
  }
  std::vector<uint8_t> g4 = EncodeG4(ink, f.width, f.height);
  // Flate of the same rows with 1 = white, as DeviceGray reads them.
  for (uint8_t& b : ink) b = static_cast<uint8_t>(~b);
  ByteBuffer flate;  // zlib writes the first flateSize bytes; only those are read
  flate.resize(compressBound(static_cast<uLong>(ink.size())));
  uLongf flateSize = static_cast<uLongf>(flate.size());
  if (compress2(flate.data(), &flateSize, ink.data(), static_cast<uLong>(ink.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw ImagingError(ErrorKind::EncodeFailed, Format::Unknown, "zlib failed");
  }
  s.colour = StoredColour::Gray;
  s.bitsPerComponent = 1;
  if (!g4.empty() && g4.size() < flateSize) {
    s.coding = StoredCoding::CcittG4;
    out.Write(g4.data(), g4.size());
  } else {
    s.coding = StoredCoding::Flate;
    out.Write(flate.data(), flateSize);
  }
  return s;
}

}  // namespace

namespace {

// What keeps a JPEG whose header the codec read as `c` from going in as it is.
std::string AsIsProblem(const jpeg_decompress_struct& c, const uint8_t* data, size_t size,
                        const Limits& limits, StoredImage& out, Resolution* stated) {
  if (c.data_precision != 8) return "it is not an 8-bit JPEG";
  if (c.arith_code) return "it is arithmetic coded";
  try {
    CheckedFrameBytes(Format::Jpeg, c.image_width, c.image_height, std::max(c.num_components, 1),
                      limits);
  } catch (const ImagingError& e) {
    return e.what();
  }
  // A turn the page can make; a mirror image must be decoded.
  int rotation = 0;
  switch (const int orientation = JpegOrientation(c)) {
    case 1:
      break;
    case 3:
      rotation = 180;
      break;
    case 6:
      rotation = 90;
      break;
    case 8:
      rotation = 270;
      break;
    default:
      return "it has a mirroring orientation to apply (" + std::to_string(orientation) + ")";
  }
  StoredImage s;
  s.path = LosslessPath::JpegAsIs;
  s.coding = StoredCoding::Dct;
  s.width = c.image_width;
  s.height = c.image_height;
  s.bitsPerComponent = 8;
  s.rotation = rotation;
  const bool adobe = c.saw_Adobe_marker != 0;
  switch (c.num_components) {
    case 1:
      if (c.jpeg_color_space != JCS_GRAYSCALE) return "its one component is not grey";
      s.colour = StoredColour::Gray;
      break;
    case 3:
      // Readers take three components as YCbCr unless an Adobe marker
      // says otherwise; the decoder also guesses RGB from component ids.
      if (c.jpeg_color_space == JCS_YCbCr && (!adobe || c.Adobe_transform == 1)) {
        s.colour = StoredColour::Rgb;
      } else if (c.jpeg_color_space == JCS_RGB && adobe && c.Adobe_transform == 0) {
        s.colour = StoredColour::Rgb;
      } else {
        return "its colour transform is not one every reader takes alike";
      }
      break;
    case 4:
      if (!adobe || (c.jpeg_color_space != JCS_CMYK && c.jpeg_color_space != JCS_YCCK)) {
        return "it is CMYK without an Adobe marker";
      }
      s.colour = StoredColour::Cmyk;
      s.invertedCmyk = true;
      break;
    default:
      return "it has " + std::to_string(c.num_components) + " colour components";
  }
  std::string structure = CheckJpegStructure(data, size);
  if (!structure.empty()) return structure;
  s.iccProfile = JpegIccProfile(c);
  out = std::move(s);
  if (stated != nullptr) {
    // The axes of the upright picture.
    *stated = JpegStatedResolution(c);
    if (rotation == 90 || rotation == 270) std::swap(stated->x, stated->y);
  }
  return {};
}

}  // namespace

std::string JpegAsIsProblem(const uint8_t* data, size_t size, const Limits& limits,
                            StoredImage& out, Resolution* stated) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return "it is not a JPEG file";
  // This reason stands if the callback is never run; once it runs, it is replaced by the verdict,
  // which is empty when the file can be used.
  std::string problem = "its header cannot be read";
  InspectJpegHeader(ByteSpan{data, size}, limits, [&](const jpeg_decompress_struct& c) {
    problem = AsIsProblem(c, data, size, limits, out, stated);
  });
  return problem;
}

std::optional<StoredImage> JpegAsIs(const FrameSequence& file, const Limits& limits,
                                    Resolution* stated) {
  const ByteBuffer& bytes = file.bytes();
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
    return std::nullopt;
  }
  StoredImage s;
  if (!JpegAsIsProblem(bytes.data(), bytes.size(), limits, s, stated).empty()) return std::nullopt;
  return s;
}

std::optional<StoredImage> WriteTiffG4AsIs(const FrameSequence& file, int frame,
                                           const Limits& limits, const std::string& outPath,
                                           Resolution* stated) {
  const ByteBuffer& bytes = file.bytes();
  if (bytes.size() < 8 || DetectFormat(bytes.data(), bytes.size()) != Format::Tiff) {
    return std::nullopt;
  }
  std::optional<TiffG4Strip> strip =
      FindTiffG4Strip(ByteSpan{bytes.data(), bytes.size()}, frame, limits);
  if (!strip) return std::nullopt;
  ThrowIfCancelled(limits, Format::Tiff);
  StoredImage s;
  s.colour = StoredColour::Gray;
  s.bitsPerComponent = 1;
  s.width = strip->width;
  s.height = strip->height;
  // The same rows with Flate (1 = white, as DeviceGray reads them) win
  // when smaller, as they do for a decoded two-level frame. zlib is given
  // room for fewer bytes than the strip holds: once that is full, the
  // strip wins and the rest of the rows need not be coded.
  for (uint8_t& b : strip->rows) b = static_cast<uint8_t>(~b);
  ByteBuffer flate;  // zlib writes the first flateSize bytes; only those are read
  flate.resize(strip->size);
  size_t flateSize = SIZE_MAX;
  {
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) {
      throw ImagingError(ErrorKind::LimitExceeded, Format::Unknown, "zlib cannot start");
    }
    z.next_in = strip->rows.data();
    z.avail_in = static_cast<uInt>(strip->rows.size());
    z.next_out = flate.data();
    z.avail_out = static_cast<uInt>(flate.size() - 1);
    const int rc = deflate(&z, Z_FINISH);
    if (rc == Z_STREAM_END) flateSize = z.total_out;
    deflateEnd(&z);
    if (rc == Z_STREAM_ERROR) {
      throw ImagingError(ErrorKind::EncodeFailed, Format::Unknown, "zlib failed");
    }
  }
  OutFile out(outPath);
  if (flateSize < strip->size) {
    s.path = LosslessPath::Encoded;
    s.coding = StoredCoding::Flate;
    out.Write(flate.data(), flateSize);
  } else {
    s.path = LosslessPath::TiffG4AsIs;
    s.coding = StoredCoding::CcittG4;
    out.Write(bytes.data() + strip->offset, strip->size);
  }
  out.Finish();
  if (stated != nullptr) *stated = strip->resolution;
  return s;
}

StoredImage WriteLosslessFrame(const Frame& frame, const std::string& outPath,
                               const Limits& limits) {
  if (frame.empty() || frame.pixels.size() < frame.stride() * frame.height) {
    throw ImagingError(ErrorKind::EncodeFailed, Format::Unknown, "no picture to write");
  }
  StoredImage s;
  s.path = LosslessPath::Encoded;
  s.width = frame.width;
  s.height = frame.height;
  if (frame.samples16.size() == frame.stride() * 2 * frame.height) {
    OutFile out(outPath);
    s.coding = StoredCoding::Flate;
    s.colour = frame.kind == PixelKind::Gray8 ? StoredColour::Gray : StoredColour::Rgb;
    s.bitsPerComponent = 16;
    s.pngPredictors = true;
    WriteFiltered16(frame, out, limits);
    out.Finish();
    s.iccProfile = frame.iccProfile;
    return s;
  }
  FrameColours colours = Survey(frame, limits);
  // Grey levels of an RGB profile are colours of that profile: stored as
  // grey they would lose it (a palette keeps it).
  if (frame.kind == PixelKind::Rgb24 && IccProfileComponents(frame.iccProfile) == 3) {
    colours.grey = false;
  }
  OutFile out(outPath);
  if (colours.grey && colours.bilevel) {
    s = WriteBilevel(frame, out, limits, s);
  } else if (colours.grey) {
    s.coding = StoredCoding::Flate;
    s.colour = StoredColour::Gray;
    s.pngPredictors = true;
    WriteFiltered(frame, frame.kind == PixelKind::Rgb24, out, limits);
  } else if (colours.fitsPalette) {
    s.coding = StoredCoding::Flate;
    s.colour = StoredColour::Indexed;
    s.bitsPerComponent = PaletteBits(colours.colours.size());
    WriteIndexed(frame, colours.colours, s.bitsPerComponent, out, limits);
    s.palette.reserve(colours.colours.size() * 3);
    for (uint32_t rgb : colours.colours) {
      s.palette.push_back(static_cast<uint8_t>(rgb >> 16));
      s.palette.push_back(static_cast<uint8_t>(rgb >> 8));
      s.palette.push_back(static_cast<uint8_t>(rgb));
    }
  } else {
    s.coding = StoredCoding::Flate;
    s.colour = StoredColour::Rgb;
    s.pngPredictors = true;
    WriteFiltered(frame, false, out, limits);
  }
  out.Finish();
  s.iccProfile = frame.iccProfile;
  return s;
}

std::optional<StoredImage> WriteJpeg2000AsIs(const uint8_t* data, size_t size,
                                             const std::string& outPath) {
  const std::optional<Jpeg2000Layout> layout = Jpeg2000AsIsLayout(ByteSpan{data, size});
  if (!layout) return std::nullopt;
  StoredImage s;
  s.path = LosslessPath::Jpeg2000AsIs;
  s.coding = StoredCoding::Jpx;
  s.colour = layout->components == 1 ? StoredColour::Gray : StoredColour::Rgb;
  s.width = layout->width;
  s.height = layout->height;
  s.bitsPerComponent = layout->depth;
  OutFile out(outPath);
  out.Write(data, size);
  out.Finish();
  return s;
}

StoredImage WriteLossless(const Image& image, const FrameSequence& source, int frame,
                          const std::string& outPath, const Limits& limits) {
  if (image.GetFormat() == Format::Jpeg2000) {
    const ByteBuffer& bytes = source.bytes();
    if (auto s = WriteJpeg2000AsIs(bytes.data(), bytes.size(), outPath);
        s && s->width == image.GetWidth() && s->height == image.GetHeight() &&
        s->components() == image.frame().channels()) {
      s->iccProfile = image.frame().iccProfile;
      return *s;
    }
  }
  if (frame == 0 && image.GetFormat() == Format::Png) {
    const ByteBuffer& bytes = source.bytes();
    if (auto s = WritePngDataAsIs(bytes.data(), bytes.size(), outPath);
        s && s->width == image.GetWidth() && s->height == image.GetHeight()) {
      s->iccProfile = image.frame().iccProfile;
      return *s;
    }
  }
  return WriteLosslessFrame(image.frame(), outPath, limits);
}

}  // namespace tessaly::imaging
