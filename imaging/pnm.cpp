// Netpbm decoder of our own: PBM, PGM and PPM in plain (P1-P3) and raw
// (P4-P6) forms, and PAM (P7) with the tuple types BLACKANDWHITE,
// GRAYSCALE and RGB, each optionally with _ALPHA (composited on white).
// Samples of any maxval up to 65535 are scaled to 0..255 with rounding;
// those of more than 8 bits also to 0..65535 in Frame::samples16 when
// Limits::keepSixteenBits asks for them. PGM and PAM grey become Gray8;
// bilevel and colour images become RGB24.
//
// Damaged files: the rows the data holds completely are decoded, the rest
// are black; a file without one complete row fails as Corrupt.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/decoder.h"

namespace tessaly::imaging {
namespace {

[[noreturn]] void Fail(ErrorKind kind, const std::string& cause) {
  throw ImagingError(kind, Format::Pnm, cause);
}

bool IsSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Numbers at or above this are "absurd" for every field; keeping them
// there avoids overflow while the limits still see a huge value.
constexpr uint64_t kHuge = uint64_t{1} << 40;

class Cursor {
 public:
  Cursor(const uint8_t* d, size_t n) : d_(d), n_(n) {}

  size_t pos() const { return pos_; }
  void set_pos(size_t p) { pos_ = p; }
  bool at_end() const { return pos_ >= n_; }
  uint8_t peek() const { return d_[pos_]; }
  const uint8_t* here() const { return d_ + pos_; }
  size_t left() const { return n_ - pos_; }

  // Skips blanks and comments (from '#' to the end of the line).
  void SkipSpace() {
    while (pos_ < n_) {
      if (IsSpace(d_[pos_])) {
        ++pos_;
      } else if (d_[pos_] == '#') {
        while (pos_ < n_ && d_[pos_] != '\n' && d_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  // An unsigned decimal number after optional blanks and comments; false
  // when there is none. Values saturate at kHuge.
  bool Number(uint64_t& value) {
    SkipSpace();
    if (pos_ >= n_ || !IsDigit(d_[pos_])) return false;
    value = 0;
    while (pos_ < n_ && IsDigit(d_[pos_])) {
      value = std::min(kHuge, value * 10 + (d_[pos_] - '0'));
      ++pos_;
    }
    return true;
  }

  // A header field: a number that must be there.
  uint64_t Field(const char* what) {
    uint64_t v = 0;
    if (!Number(v)) {
      SkipSpace();
      if (pos_ < n_ && d_[pos_] == '-')
        Fail(ErrorKind::Corrupt, std::string(what) + " is negative");
      Fail(ErrorKind::Corrupt, std::string("missing or malformed ") + what);
    }
    return v;
  }

  // One line of a PAM header, without its end of line.
  std::string_view Line() {
    const size_t start = pos_;
    while (pos_ < n_ && d_[pos_] != '\n') ++pos_;
    std::string_view line(reinterpret_cast<const char*>(d_ + start), pos_ - start);
    if (pos_ < n_) ++pos_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t pos_ = 0;
};

enum class Tuple { BlackAndWhite, Gray, Rgb };

struct Layout {
  char magic = 0;
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t maxval = 1;
  unsigned depth = 1;  // samples per pixel in the file
  Tuple tuple = Tuple::Gray;
  bool alpha = false;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(static_cast<uint8_t>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && IsSpace(static_cast<uint8_t>(s.back()))) s.remove_suffix(1);
  return s;
}

uint64_t PamNumber(std::string_view value, const char* what) {
  value = Trim(value);
  if (!value.empty() && value.front() == '-')
    Fail(ErrorKind::Corrupt, std::string(what) + " is negative");
  if (value.empty() || !std::all_of(value.begin(), value.end(),
                                    [](char c) { return IsDigit(static_cast<uint8_t>(c)); })) {
    Fail(ErrorKind::Corrupt, std::string("malformed ") + what);
  }
  uint64_t v = 0;
  for (char c : value) v = std::min(kHuge, v * 10 + static_cast<uint64_t>(c - '0'));
  return v;
}

void ParsePamHeader(Cursor& c, Layout& l) {
  bool w = false, h = false, d = false, m = false;
  std::string tuple;
  for (;;) {
    if (c.at_end()) Fail(ErrorKind::Corrupt, "PAM header without ENDHDR");
    std::string_view line = Trim(c.Line());
    if (line.empty() || line.front() == '#') continue;
    const size_t split = std::min(line.find_first_of(" \t"), line.size());
    const std::string_view key = line.substr(0, split);
    const std::string_view value = line.substr(split);
    if (key == "ENDHDR") break;
    if (key == "WIDTH") {
      l.width = PamNumber(value, "width");
      w = true;
    } else if (key == "HEIGHT") {
      l.height = PamNumber(value, "height");
      h = true;
    } else if (key == "DEPTH") {
      l.depth = static_cast<unsigned>(std::min<uint64_t>(PamNumber(value, "depth"), 1000));
      d = true;
    } else if (key == "MAXVAL") {
      l.maxval = PamNumber(value, "maxval");
      m = true;
    } else if (key == "TUPLTYPE") {
      // Several TUPLTYPE lines are joined with a blank.
      if (!tuple.empty()) tuple += ' ';
      tuple += Trim(value);
      if (tuple.size() > 256) Fail(ErrorKind::Corrupt, "tuple type too long");
    }
    // Other keywords carry nothing we need.
  }
  if (!w || !h || !d || !m)
    Fail(ErrorKind::Corrupt, "PAM header lacks WIDTH, HEIGHT, DEPTH or MAXVAL");

  unsigned expected = 0;
  if (tuple.empty()) {
    // No tuple type: the depth tells.
    static constexpr Tuple kByDepth[] = {Tuple::Gray, Tuple::Gray, Tuple::Rgb, Tuple::Rgb};
    if (l.depth < 1 || l.depth > 4)
      Fail(ErrorKind::Unsupported,
           "PAM depth " + std::to_string(l.depth) + " without a tuple type");
    l.tuple = kByDepth[l.depth - 1];
    l.alpha = l.depth == 2 || l.depth == 4;
    return;
  }
  std::string_view t = tuple;
  constexpr std::string_view kAlpha = "_ALPHA";
  if (t.size() > kAlpha.size() && t.substr(t.size() - kAlpha.size()) == kAlpha) {
    l.alpha = true;
    t.remove_suffix(kAlpha.size());
  }
  if (t == "BLACKANDWHITE") {
    l.tuple = Tuple::BlackAndWhite;
    expected = 1;
  } else if (t == "GRAYSCALE") {
    l.tuple = Tuple::Gray;
    expected = 1;
  } else if (t == "RGB") {
    l.tuple = Tuple::Rgb;
    expected = 3;
  } else {
    Fail(ErrorKind::Unsupported, "PAM tuple type " + tuple + " is not supported");
  }
  if (l.alpha) ++expected;
  if (l.depth != expected) {
    Fail(ErrorKind::Corrupt,
         "depth " + std::to_string(l.depth) + " does not fit tuple type " + tuple);
  }
}

Layout ParseHeader(Cursor& c) {
  Layout l;
  if (c.left() < 2 || c.peek() != 'P') Fail(ErrorKind::Corrupt, "not a Netpbm file");
  c.set_pos(1);
  l.magic = static_cast<char>(c.peek());
  if (l.magic < '1' || l.magic > '7') Fail(ErrorKind::Corrupt, "not a Netpbm file");
  c.set_pos(2);
  if (l.magic == '7') {
    if (c.at_end() || !IsSpace(c.peek())) Fail(ErrorKind::Corrupt, "malformed PAM signature");
    c.Line();
    ParsePamHeader(c, l);
  } else {
    l.width = c.Field("width");
    l.height = c.Field("height");
    const bool bilevel = l.magic == '1' || l.magic == '4';
    if (!bilevel) l.maxval = c.Field("maxval");
    l.depth = (l.magic == '3' || l.magic == '6') ? 3 : 1;
    l.tuple = bilevel ? Tuple::BlackAndWhite : l.depth == 3 ? Tuple::Rgb : Tuple::Gray;
    // Raw data starts after exactly one blank.
    if (l.magic >= '4') {
      if (c.at_end() || !IsSpace(c.peek()))
        Fail(ErrorKind::Corrupt, "header not followed by a blank");
      c.set_pos(c.pos() + 1);
    }
  }
  if (l.maxval == 0 || l.maxval > 65535) {
    Fail(ErrorKind::Corrupt, "maxval " + std::to_string(l.maxval) + " outside 1..65535");
  }
  return l;
}

// Reads the samples of one row into out (depth * width values); false when
// the data ends (or turns malformed) first.
class SampleSource {
 public:
  SampleSource(Cursor& c, const Layout& l) : c_(c), l_(l) {}

  bool Row(uint16_t* out, size_t samples) {
    switch (l_.magic) {
      case '1':
        return PlainBits(out, samples);
      case '2':
      case '3':
        return PlainNumbers(out, samples);
      case '4':
        return RawBits(out, samples);
      default:
        return RawSamples(out, samples);
    }
  }

 private:
  // P1: one character per pixel, blanks optional; 1 is black.
  bool PlainBits(uint16_t* out, size_t samples) {
    for (size_t i = 0; i < samples; ++i) {
      c_.SkipSpace();
      if (c_.at_end()) return false;
      const uint8_t ch = c_.peek();
      if (ch != '0' && ch != '1') return false;
      out[i] = ch == '1' ? 0 : 1;
      c_.set_pos(c_.pos() + 1);
    }
    return true;
  }
  bool PlainNumbers(uint16_t* out, size_t samples) {
    for (size_t i = 0; i < samples; ++i) {
      uint64_t v = 0;
      if (!c_.Number(v)) return false;
      out[i] = static_cast<uint16_t>(std::min<uint64_t>(v, l_.maxval));
    }
    return true;
  }
  // P4: rows of packed bits, most significant first; 1 is black.
  bool RawBits(uint16_t* out, size_t samples) {
    const size_t bytes = (samples + 7) / 8;
    if (c_.left() < bytes) return false;
    const uint8_t* p = c_.here();
    for (size_t i = 0; i < samples; ++i) out[i] = ((p[i / 8] >> (7 - i % 8)) & 1) ? 0 : 1;
    c_.set_pos(c_.pos() + bytes);
    return true;
  }
  bool RawSamples(uint16_t* out, size_t samples) {
    const bool wide = l_.maxval > 255;
    const size_t bytes = samples * (wide ? 2 : 1);
    if (c_.left() < bytes) return false;
    const uint8_t* p = c_.here();
    for (size_t i = 0; i < samples; ++i) {
      const unsigned v = wide ? (unsigned{p[2 * i]} << 8 | p[2 * i + 1]) : p[i];
      out[i] = static_cast<uint16_t>(std::min<uint64_t>(v, l_.maxval));
    }
    c_.set_pos(c_.pos() + bytes);
    return true;
  }

  Cursor& c_;
  const Layout& l_;
};

// v of 0..from scaled to 0..to, rounded.
uint16_t Scaled(uint64_t v, uint64_t from, uint64_t to) {
  return static_cast<uint16_t>((v * to + from / 2) / from);
}

}  // namespace

DecodeResult DecodePnm(ByteSpan in, int frame, const Limits& limits) {
  if (in.data == nullptr) Fail(ErrorKind::Corrupt, "empty input");
  Cursor c(in.data, in.size);
  const Layout l = ParseHeader(c);
  // PBM carries bits: both plain and raw forms read as maxval 1.
  const uint64_t maxval = (l.magic == '1' || l.magic == '4') ? 1 : l.maxval;
  const bool gray = l.tuple == Tuple::Gray;
  if (frame != 0) Fail(ErrorKind::NoSuchFrame, "Netpbm images have a single frame");
  Frame f;
  f.kind = gray ? PixelKind::Gray8 : PixelKind::Rgb24;
  MemoryBudget budget(Format::Pnm, limits, in.size);
  // Rows are written as the data gives them; those past its end are
  // cleared at the end.
  SizeForOverwrite(f.pixels, budget.Picture(l.width, l.height, gray ? 1 : 3, "the output"), limits,
                   Format::Pnm);
  f.width = static_cast<uint32_t>(l.width);
  f.height = static_cast<uint32_t>(l.height);

  // Samples of more than 8 bits are also kept at 16 bits when asked for
  // (scaled from 0..maxval to 0..65535, rounded: no two values meet).
  const bool deep = limits.keepSixteenBits && maxval > 255 && l.tuple != Tuple::BlackAndWhite;
  if (deep) {
    SizeForOverwrite(f.samples16,
                     budget.Picture(l.width, l.height, (gray ? 1 : 3) * 2, "the 16-bit samples"),
                     limits, Format::Pnm);
  }

  // Sample value to 0..255 (and to 0..65535), rounded.
  std::vector<uint8_t> scale(static_cast<size_t>(maxval) + 1);
  std::vector<uint16_t> scale16(deep ? static_cast<size_t>(maxval) + 1 : 0);
  for (uint64_t v = 0; v <= maxval; ++v) {
    scale[static_cast<size_t>(v)] = static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
    if (deep) scale16[static_cast<size_t>(v)] = Scaled(v, maxval, 65535);
  }
  // Colour v under alpha a (both in 0..maxval) on white, to 0..top.
  const uint64_t m2 = maxval * maxval;
  auto onWhite = [maxval, m2](uint64_t v, uint64_t a, uint64_t top) {
    return static_cast<uint16_t>(((v * a + maxval * (maxval - a)) * top + m2 / 2) / m2);
  };

  const size_t samplesPerRow = static_cast<size_t>(l.width) * l.depth;
  uint32_t rows = 0;
  // The common case, raw bytes already in the frame's layout: copy rows.
  const bool raw = l.magic == '5' || l.magic == '6' || l.magic == '7';
  const bool copy = raw && maxval == 255 && !l.alpha && l.tuple != Tuple::BlackAndWhite;
  if (copy) {
    const size_t complete = std::min<size_t>(f.height, c.left() / f.stride());
    std::memcpy(f.pixels.data(), c.here(), complete * f.stride());
    rows = static_cast<uint32_t>(complete);
  }
  std::vector<uint16_t> row(copy ? 0 : samplesPerRow);
  SampleSource source(c, l);
  for (; !copy && rows < f.height; ++rows) {
    ThrowIfCancelled(limits, Format::Pnm);
    if (!source.Row(row.data(), samplesPerRow)) break;
    uint8_t* dst = f.pixels.data() + static_cast<size_t>(rows) * f.stride();
    const uint16_t* s = row.data();
    for (uint32_t x = 0; x < f.width; ++x, s += l.depth) {
      if (l.tuple == Tuple::Rgb) {
        for (int k = 0; k < 3; ++k) {
          *dst++ = l.alpha ? static_cast<uint8_t>(onWhite(s[k], s[3], 255)) : scale[s[k]];
        }
      } else {
        const uint8_t v = l.alpha ? static_cast<uint8_t>(onWhite(s[0], s[1], 255)) : scale[s[0]];
        *dst++ = v;
        if (!gray) {
          *dst++ = v;
          *dst++ = v;
        }
      }
    }
    if (deep) {
      uint8_t* wide = f.samples16.data() + static_cast<size_t>(rows) * f.stride() * 2;
      s = row.data();
      const unsigned colours = l.tuple == Tuple::Rgb ? 3 : 1;
      for (uint32_t x = 0; x < f.width; ++x, s += l.depth) {
        for (unsigned k = 0; k < colours; ++k) {
          const uint16_t v = l.alpha ? onWhite(s[k], s[colours], 65535) : scale16[s[k]];
          *wide++ = static_cast<uint8_t>(v >> 8);
          *wide++ = static_cast<uint8_t>(v & 0xFF);
        }
      }
    }
  }
  DataEnds(Format::Pnm, rows, f.height, limits);
  // Rows the data does not reach are black (a preview's partial picture).
  if (rows < f.height) {
    std::memset(f.pixels.data() + size_t{rows} * f.stride(), 0,
                size_t{f.height - rows} * f.stride());
    if (deep) {
      std::memset(f.samples16.data() + size_t{rows} * f.stride() * 2, 0,
                  size_t{f.height - rows} * f.stride() * 2);
    }
  }
  DecodeResult result;
  result.frame = std::move(f);
  return result;
}

}  // namespace tessaly::imaging
