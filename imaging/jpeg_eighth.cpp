// A JPEG shown at an eighth of its size needs one number per 8 x 8 block:
// its DC coefficient, the block's mean. libjpeg gets there through its
// full entropy decoder, which stores every AC coefficient it meets only
// for the reduced IDCT to drop them again (and, for a progressive file,
// takes in every scan into a coefficient buffer the size of the picture);
// that is nearly all of a preview's time. Here the entropy-coded data is
// read directly instead:
//   - a baseline file with one scan holding every component: each DC is
//     kept and every AC symbol stepped over in one table lookup (its code
//     and its extra bits together), two at a time where they fit;
//   - a progressive file: only its DC scans are read (the first with its
//     point transform, then the refinements); each AC scan is skipped to
//     its end.
//
// The luma and grey samples are what libjpeg's 1/8 decode gives, bit for
// bit (its 1 x 1 IDCT, its range limiting, its colour tables). Colour
// subsampled both ways differs a little: libjpeg decodes it at a larger
// IDCT size, here each colour block gives its mean, repeated over the
// pixels it covers.
//
// Anything else, and any data this reader finds wrong (a bad code, a
// restart marker out of turn, data that ends early, scans out of order,
// tables it does not read), is left to libjpeg: DecodeJpegEighth then
// returns false having written nothing.
// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
// clang-format on

#include "imaging/internal.h"
#include "imaging/jpeg_segments.h"

namespace tessaly::imaging {

namespace {

// Codes of up to this many bits are decoded by one table lookup.
constexpr unsigned kLookahead = 11;

// Zero bytes behind the scan's data: the bit reader loads 8 bytes at a
// time, and corrupt data can ask for a whole MCU's worth (12 blocks of at
// most 64 codes of 31 bits) before the position is checked.
constexpr size_t kPadding = 4096;

// A Huffman table in canonical form, for codes longer than the lookahead.
struct Canonical {
  std::array<int32_t, 18> maxCode{};    // the largest code of each length; -1: none
  std::array<int32_t, 17> valOffset{};  // code + offset = index into values
  std::array<uint8_t, 256> values{};
};

// What an AC symbol does to the block: the bits to step over (its code
// and its extra bits) and the coefficients it covers (64 ends the block).
struct AcStep {
  unsigned bits;
  unsigned advance;
};
AcStep AcStepOf(unsigned codeLength, uint8_t symbol) {
  const unsigned run = symbol >> 4;
  const unsigned size = symbol & 15u;
  // 0xF0 covers sixteen zeros; any other run with size 0 ends the block.
  if (size == 0) return {codeLength, run == 15 ? 16u : 64u};
  return {codeLength + size, run + 1};
}

// Tables indexed by the next kLookahead bits.
struct DcTable {
  // Code length | category << 8; 0 where the code is longer.
  std::array<uint16_t, 1u << kLookahead> fast{};
  Canonical slow;
};
struct AcTable {
  // The symbol whose code starts here and, when its code and the next
  // one's both lie within the lookahead, that second symbol too:
  //   bits 0-4   bits of the first symbol     bits 5-11  its advance
  //   bits 12-16 bits of both                 bits 17-23 advance of both
  // (the "both" fields repeat the first where the second does not fit or
  // the first ends the block). 0 where the first code is longer.
  std::array<uint32_t, 1u << kLookahead> fast{};
  Canonical slow;
};

struct Symbol {
  unsigned length;  // 0: no code of at most kLookahead bits starts here
  uint8_t value;
};

// Walks the table's codes as libjpeg would accept them: false where
// libjpeg rejects the table (too many symbols, codes that overflow their
// length, a DC category above 15). Fills the canonical form and `shortCodes`
// (for each kLookahead-bit index, the code of at most kLookahead bits
// that starts it).
bool ReadTable(const JHUFF_TBL* src, bool dc, Canonical& canonical,
               std::array<Symbol, 1u << kLookahead>& shortCodes) {
  if (src == nullptr) return false;
  int count = 0;
  for (int l = 1; l <= 16; ++l) count += src->bits[l];
  if (count > 256) return false;
  int32_t code = 0;
  int index = 0;
  canonical.maxCode.fill(-1);
  shortCodes.fill(Symbol{0, 0});
  for (unsigned l = 1; l <= 16; ++l) {
    const int n = src->bits[l];
    // The codes of a length must fit in it, and none may be all ones.
    if (code + n >= (int32_t{1} << l)) return false;
    canonical.valOffset[l] = index - code;
    for (int i = 0; i < n; ++i, ++code, ++index) {
      const uint8_t symbol = src->huffval[index];
      if (dc && symbol > 15) return false;
      if (l <= kLookahead) {
        const unsigned shift = kLookahead - l;
        const auto first = static_cast<size_t>(code) << shift;
        for (size_t j = 0; j < (size_t{1} << shift); ++j) shortCodes[first + j] = {l, symbol};
      }
    }
    if (n > 0) canonical.maxCode[l] = code - 1;
    code <<= 1;
  }
  std::memcpy(canonical.values.data(), src->huffval, 256);
  return true;
}

bool BuildDcTable(const JHUFF_TBL* src, DcTable& t) {
  std::array<Symbol, 1u << kLookahead> codes;
  if (!ReadTable(src, true, t.slow, codes)) return false;
  for (size_t i = 0; i < codes.size(); ++i) {
    t.fast[i] = codes[i].length == 0
                    ? 0
                    : static_cast<uint16_t>(codes[i].length | unsigned{codes[i].value} << 8);
  }
  return true;
}

bool BuildAcTable(const JHUFF_TBL* src, AcTable& t) {
  std::array<Symbol, 1u << kLookahead> codes;
  if (!ReadTable(src, false, t.slow, codes)) return false;
  constexpr size_t kMask = (size_t{1} << kLookahead) - 1;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i].length == 0) {
      t.fast[i] = 0;
      continue;
    }
    const AcStep first = AcStepOf(codes[i].length, codes[i].value);
    AcStep both = first;
    if (first.advance < 64 && first.bits < kLookahead) {
      // The bits after the first symbol, as far as the index knows them.
      const Symbol next = codes[(i << first.bits) & kMask];
      if (next.length != 0 && next.length <= kLookahead - first.bits) {
        const AcStep second = AcStepOf(next.length, next.value);
        both = {first.bits + second.bits, std::min(first.advance + second.advance, 64u)};
      }
    }
    t.fast[i] = first.bits | first.advance << 5 | both.bits << 12 | both.advance << 17;
  }
  return true;
}

// Codes longer than the lookahead: the length and the symbol for the
// next 16 bits, or length 0 for a code the table does not have.
struct Decoded {
  unsigned length;
  uint8_t symbol;
};
Decoded DecodeLong(const Canonical& t, uint32_t next16) {
  for (unsigned l = kLookahead + 1; l <= 16; ++l) {
    const auto c = static_cast<int32_t>(next16 >> (16 - l));
    if (c <= t.maxCode[l]) {
      const int32_t i = c + t.valOffset[l];
      if (i < 0 || i > 255) return {0, 0};
      return {l, t.values[static_cast<size_t>(i)]};
    }
  }
  return {0, 0};
}

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Bits of the unstuffed data, most significant first. After Refill at
// least 56 bits are held, enough for any one code with its extra bits.
class BitReader {
 public:
  explicit BitReader(const uint8_t* base) : base_(base), p_(base) {}

  void Refill() {
    acc_ |= LoadBigEndian64(p_) >> held_;
    p_ += (63 - held_) >> 3;
    held_ |= 56;
  }
  uint32_t Peek(unsigned n) const { return static_cast<uint32_t>(acc_ >> (64 - n)); }
  void Skip(unsigned n) {
    acc_ <<= n;
    held_ -= n;
  }
  // Bits taken so far, counted from the start of the data.
  size_t position() const { return static_cast<size_t>(p_ - base_) * 8 - held_; }
  // Starts again at a byte (after a restart marker).
  void Restart(size_t byte) {
    p_ = base_ + byte;
    acc_ = 0;
    held_ = 0;
  }

 private:
  const uint8_t* base_;
  const uint8_t* p_;
  uint64_t acc_ = 0;
  unsigned held_ = 0;
};

// The scan's entropy-coded data with the stuffed zero bytes taken out,
// and where each restart marker stood.
struct Unstuffed {
  ByteBuffer bytes;                     // followed by kPadding zero bytes
  size_t size = 0;                      // the data's own bytes
  std::vector<size_t> restarts;         // offsets in `bytes` where a new interval starts
  std::vector<uint8_t> restartNumbers;  // the marker's number, 0 to 7
  size_t end = 0;                       // the offset in the file of the marker that ended the data
};

void Unstuff(ByteSpan in, size_t start, Unstuffed& out) {
  out.bytes.resize(in.size - start + kPadding);
  uint8_t* dst = out.bytes.data();
  const uint8_t* p = in.data + start;
  const uint8_t* const end = in.data + in.size;
  while (p < end) {
    const auto* ff =
        static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p)));
    const uint8_t* runEnd = ff != nullptr ? ff : end;
    std::memcpy(dst, p, static_cast<size_t>(runEnd - p));
    dst += runEnd - p;
    if (ff == nullptr) {
      p = end;
      break;
    }
    p = ff + 1;
    while (p < end && *p == 0xFF) ++p;  // fill bytes
    if (p == end) break;
    const uint8_t marker = *p++;
    if (marker == 0x00) {
      *dst++ = 0xFF;
    } else if (marker >= 0xD0 && marker <= 0xD7) {
      out.restarts.push_back(static_cast<size_t>(dst - out.bytes.data()));
      out.restartNumbers.push_back(static_cast<uint8_t>(marker - 0xD0));
    } else {
      p = ff;  // the end of the scan
      break;
    }
  }
  out.end = static_cast<size_t>(p - in.data);
  out.size = static_cast<size_t>(dst - out.bytes.data());
  std::memset(dst, 0, kPadding);
}

// libjpeg's reduced 1 x 1 IDCT: the dequantised DC over 8, rounded, plus
// 128, through its range table (which wraps far-out values as libjpeg's
// does: the index is taken modulo 1024).
struct RangeLimit {
  std::array<uint8_t, 1024> table{};
  RangeLimit() {
    for (int i = 0; i < 1024; ++i) {
      int v;
      if (i < 128) {
        v = i + 128;
      } else if (i < 512) {
        v = 255;
      } else if (i < 896) {
        v = 0;
      } else {
        v = i - 896;
      }
      table[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
  }
  uint8_t operator()(int dequantised) const {
    const int v = (dequantised + 4) >> 3;
    return table[static_cast<size_t>(v & 1023)];
  }
};

// libjpeg's YCbCr to RGB tables (16-bit fixed point, same rounding).
struct ColourTables {
  std::array<int, 256> crR{}, cbB{};
  std::array<int32_t, 256> crG{}, cbG{};
  ColourTables() {
    constexpr int kBits = 16;
    constexpr int32_t kHalf = 1 << (kBits - 1);
    auto fix = [](double x) { return static_cast<int32_t>(x * (1 << kBits) + 0.5); };
    for (int i = 0; i < 256; ++i) {
      const int32_t x = i - 128;
      const auto u = static_cast<size_t>(i);
      crR[u] = (fix(1.40200) * x + kHalf) >> kBits;
      cbB[u] = (fix(1.77200) * x + kHalf) >> kBits;
      crG[u] = -fix(0.71414) * x;
      cbG[u] = -fix(0.34414) * x + kHalf;
    }
  }
};

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A component's DC coefficients, one per block of its plane (whole MCUs of
// the frame, whatever scans fill it).
struct Component {
  int id = -1;                              // the frame's component identifier
  int h = 1, v = 1;                         // sampling factors
  size_t blocksAcross = 0, blocksDown = 0;  // the plane kept (whole MCUs)
  size_t ownAcross = 0, ownDown = 0;        // the blocks of a single-component scan
  int quant = 0;                            // the DC quantiser
  int16_t* dc = nullptr;
  // The lowest bit of the DC coefficients known so far; -1: no scan yet.
  int knownFrom = -1;
};

// One scan's share of a component.
struct ScanPart {
  Component* c;
  const DcTable* dc;
  const AcTable* ac;  // baseline only
  int predictor = 0;
};

struct Scan {
  std::array<ScanPart, 4> parts{};
  int count = 0;
  size_t restartInterval = 0;
  int low = 0;  // the point transform (Al) of a progressive DC scan
};

// Walks the scan's blocks in coding order, restart intervals included,
// calling visit(bits, part, dc) for each with the block's DC coefficient.
// False on anything wrong: a visit that fails, markers out of turn or
// missing, data that ends early.
template <typename Visit>
bool WalkScan(const Unstuffed& data, Scan& scan, size_t mcusAcross, size_t mcuRows,
              const Limits& limits, Visit visit) {
  const bool interleaved = scan.count > 1;
  if (!interleaved) {
    mcusAcross = scan.parts[0].c->ownAcross;
    mcuRows = scan.parts[0].c->ownDown;
  }
  const size_t totalMcus = mcusAcross * mcuRows;
  const size_t interval = scan.restartInterval;
  const size_t intervals = interval == 0 ? 1 : (totalMcus + interval - 1) / interval;
  if (data.restarts.size() != intervals - 1) return false;

  const size_t dataBits = data.size * 8;
  BitReader bits(data.bytes.data());
  size_t segmentEnd = data.restarts.empty() ? data.size : data.restarts[0];
  size_t left = interval;
  size_t segment = 0;
  for (size_t my = 0; my < mcuRows; ++my) {
    ThrowIfCancelled(limits, Format::Jpeg);
    for (size_t mx = 0; mx < mcusAcross; ++mx) {
      if (interval != 0 && left == 0) {
        // The interval's data must end before its marker, and the markers
        // must count 0 to 7 in turn.
        if (bits.position() > segmentEnd * 8) return false;
        if (data.restartNumbers[segment] != segment % 8) return false;
        bits.Restart(data.restarts[segment]);
        ++segment;
        segmentEnd = segment < data.restarts.size() ? data.restarts[segment] : data.size;
        for (int i = 0; i < scan.count; ++i) scan.parts[static_cast<size_t>(i)].predictor = 0;
        left = interval;
      }
      for (int i = 0; i < scan.count; ++i) {
        ScanPart& part = scan.parts[static_cast<size_t>(i)];
        const Component& c = *part.c;
        const size_t h = interleaved ? static_cast<size_t>(c.h) : 1;
        const size_t v = interleaved ? static_cast<size_t>(c.v) : 1;
        for (size_t by = 0; by < v; ++by) {
          int16_t* row = c.dc + (my * v + by) * c.blocksAcross + mx * h;
          for (size_t bx = 0; bx < h; ++bx) {
            if (!visit(bits, part, row + bx)) return false;
          }
        }
      }
      if (bits.position() > dataBits) return false;  // the data ended early
      --left;
    }
  }
  return bits.position() <= segmentEnd * 8;
}

// A DC difference: its category's code, then that many bits.
inline bool DecodeDcDifference(BitReader& bits, const DcTable& table, int* diff) {
  bits.Refill();
  unsigned length, category;
  if (const uint16_t e = table.fast[bits.Peek(kLookahead)]; e != 0) {
    length = e & 0xFFu;
    category = e >> 8;
  } else {
    const Decoded d = DecodeLong(table.slow, bits.Peek(16));
    if (d.length == 0) return false;
    length = d.length;
    category = d.symbol;
  }
  bits.Skip(length);
  *diff = 0;
  if (category != 0) {
    const auto raw = static_cast<int>(bits.Peek(category));
    bits.Skip(category);
    *diff = raw < (1 << (category - 1)) ? raw - (1 << category) + 1 : raw;
  }
  return true;
}

// One baseline block: its DC (kept as libjpeg keeps it, 16 bits), its AC
// codes stepped over. False on a code the tables lack.
inline bool DecodeBaselineBlock(BitReader& bits, ScanPart& part, int16_t* dc) {
  int diff;
  if (!DecodeDcDifference(bits, *part.dc, &diff)) return false;
  part.predictor += diff;
  *dc = static_cast<int16_t>(part.predictor);

  const AcTable& ac = *part.ac;
  unsigned k = 1;
  do {
    bits.Refill();
    const uint32_t e = ac.fast[bits.Peek(kLookahead)];
    if (e == 0) {
      const Decoded d = DecodeLong(ac.slow, bits.Peek(16));
      if (d.length == 0) return false;
      const AcStep step = AcStepOf(d.length, d.symbol);
      bits.Skip(step.bits);
      k += step.advance;
      continue;
    }
    // Both symbols when the first leaves the block open.
    const unsigned firstAdvance = (e >> 5) & 127u;
    const bool both = k + firstAdvance < 64;
    bits.Skip(both ? (e >> 12) & 31u : e & 31u);
    k += both ? e >> 17 : firstAdvance;
  } while (k < 64);
  return true;
}

// The marker segments between two scans of a progressive file, read up to
// the next SOS (whose header fills `scan` and `header`) or the end of the
// picture. Tables and the restart interval are taken in as they come.
enum class Next { Scan, End, Unusable };
struct ScanHeader {
  int ss = 0, se = 0, ah = 0, al = 0;
};

class Markers {
 public:
  Markers(ByteSpan in, std::array<DcTable, 4>& dc, std::array<bool, 4>& dcKnown,
          std::array<Component, 4>& comps, int componentCount)
      : in_(in), dc_(dc), dcKnown_(dcKnown), comps_(comps), count_(componentCount) {}

  // From the marker at `at` (its 0xFF) on. A file cut short ends the
  // picture; anything else amiss is libjpeg's to judge.
  Next Read(size_t& at, Scan& scan, ScanHeader& header, size_t& interval) {
    JpegSegments walk(in_.data, in_.size, at);
    for (;;) {
      JpegSegment s;
      if (!walk.Next(s)) {
        const JpegWalkProblem p = walk.problem();
        return p == JpegWalkProblem::EndsBeforeMarker || p == JpegWalkProblem::EndsInLength
                   ? Next::End
                   : Next::Unusable;
      }
      at = s.end;
      if (s.marker == 0xD9) return Next::End;
      if ((s.marker >= 0xD0 && s.marker <= 0xD7) || s.marker == 0x01) continue;  // no length
      if (s.marker == 0xC4) {
        if (!ReadHuffman(s.body, s.size)) return Next::Unusable;
      } else if (s.marker == 0xDD) {
        if (s.size != 2) return Next::Unusable;
        interval = Be16(s.body);
      } else if (s.marker == 0xDA) {
        return ReadScanHeader(s.body, s.size, scan, header) ? Next::Scan : Next::Unusable;
      } else if ((s.marker >= 0xE0 && s.marker <= 0xEF) || s.marker == 0xFE) {
        // Application data and comments.
      } else {
        return Next::Unusable;  // new quantisers, frames, anything else: libjpeg's
      }
    }
  }

 private:
  bool ReadHuffman(const uint8_t* p, size_t n) {
    while (n > 0) {
      if (n < 17) return false;
      const int cls = p[0] >> 4, id = p[0] & 15;
      if (cls > 1 || id > 3) return false;
      JHUFF_TBL t{};
      size_t count = 0;
      for (int l = 1; l <= 16; ++l) {
        t.bits[l] = p[l];
        count += p[l];
      }
      if (count > 256 || n < 17 + count) return false;
      std::memcpy(t.huffval, p + 17, count);
      if (cls == 0) {
        dcKnown_[static_cast<size_t>(id)] = BuildDcTable(&t, dc_[static_cast<size_t>(id)]);
      }  // AC tables are never used: their scans are stepped over whole
      p += 17 + count;
      n -= 17 + count;
    }
    return true;
  }

  bool ReadScanHeader(const uint8_t* p, size_t n, Scan& scan, ScanHeader& header) {
    if (n < 1) return false;
    const int count = p[0];
    if (count < 1 || count > 4 || n != static_cast<size_t>(1 + 2 * count + 3)) return false;
    scan = Scan{};
    scan.count = count;
    for (int i = 0; i < count; ++i) {
      const int id = p[1 + 2 * i];
      const int dcTable = p[2 + 2 * i] >> 4;
      Component* c = nullptr;
      for (int k = 0; k < count_; ++k) {
        if (comps_[static_cast<size_t>(k)].id == id) c = &comps_[static_cast<size_t>(k)];
      }
      if (c == nullptr || dcTable > 3) return false;
      for (int j = 0; j < i; ++j) {
        if (scan.parts[static_cast<size_t>(j)].c == c) return false;
      }
      scan.parts[static_cast<size_t>(i)].c = c;
      scan.parts[static_cast<size_t>(i)].dc =
          dcKnown_[static_cast<size_t>(dcTable)] ? &dc_[static_cast<size_t>(dcTable)] : nullptr;
    }
    const uint8_t* tail = p + 1 + 2 * count;
    header.ss = tail[0];
    header.se = tail[1];
    header.ah = tail[2] >> 4;
    header.al = tail[2] & 15;
    return true;
  }

  ByteSpan in_;
  std::array<DcTable, 4>& dc_;
  std::array<bool, 4>& dcKnown_;
  std::array<Component, 4>& comps_;
  int count_;
};

// A DC scan of a progressive file: the first (each difference scaled by
// the point transform) or a refinement (one more bit per block). Anything
// libjpeg would only warn about is refused here (and left to libjpeg).
bool DecodeProgressiveDcScan(const Unstuffed& data, Scan& scan, const ScanHeader& header,
                             size_t mcusAcross, size_t mcuRows, const Limits& limits) {
  if (header.se != 0 || header.al > 13) return false;
  const bool first = header.ah == 0;
  for (int i = 0; i < scan.count; ++i) {
    const ScanPart& part = scan.parts[static_cast<size_t>(i)];
    if (first ? part.c->knownFrom != -1 || part.dc == nullptr
              : part.c->knownFrom != header.ah || header.al != header.ah - 1) {
      return false;
    }
  }
  bool ok;
  if (first) {
    const int low = header.al;
    ok = WalkScan(data, scan, mcusAcross, mcuRows, limits,
                  [low](BitReader& bits, ScanPart& part, int16_t* dc) {
                    int diff;
                    if (!DecodeDcDifference(bits, *part.dc, &diff)) return false;
                    part.predictor += diff;
                    *dc = static_cast<int16_t>(static_cast<unsigned>(part.predictor) << low);
                    return true;
                  });
  } else {
    const auto bit = static_cast<int16_t>(1 << header.al);
    ok = WalkScan(data, scan, mcusAcross, mcuRows, limits,
                  [bit](BitReader& bits, ScanPart&, int16_t* dc) {
                    bits.Refill();
                    if (bits.Peek(1) != 0) *dc = static_cast<int16_t>(*dc | bit);
                    bits.Skip(1);
                    return true;
                  });
  }
  if (!ok) return false;
  for (int i = 0; i < scan.count; ++i) scan.parts[static_cast<size_t>(i)].c->knownFrom = header.al;
  return true;
}

}  // namespace

bool DecodeJpegEighth(const jpeg_decompress_struct& cinfo, ByteSpan in, MemoryBudget& budget,
                      Frame& frame) {
  // 8-bit grey or YCbCr, Huffman coded, sampled 1 or 2; baseline with one
  // scan holding every component, or progressive.
  if (cinfo.arith_code || cinfo.data_precision != 8) return false;
  const bool progressive = cinfo.progressive_mode != 0;
  if (!progressive && (cinfo.Ss != 0 || cinfo.Se != 63 || cinfo.Ah != 0 || cinfo.Al != 0 ||
                       cinfo.comps_in_scan != cinfo.num_components)) {
    return false;
  }
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1 &&
                    cinfo.out_color_space == JCS_GRAYSCALE;
  const bool ycc = cinfo.jpeg_color_space == JCS_YCbCr && cinfo.num_components == 3 &&
                   cinfo.out_color_space == JCS_RGB;
  if (!grey && !ycc) return false;
  if (cinfo.src == nullptr || cinfo.src->next_input_byte < in.data ||
      cinfo.src->next_input_byte > in.data + in.size) {
    return false;
  }
  const auto width = static_cast<size_t>(cinfo.image_width);
  const auto height = static_cast<size_t>(cinfo.image_height);
  if (width == 0 || height == 0) return false;
  if (frame.width != (width + 7) / 8 || frame.height != (height + 7) / 8 ||
      frame.kind != (grey ? PixelKind::Gray8 : PixelKind::Rgb24)) {
    return false;
  }

  int hMax = 1, vMax = 1;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& ci = cinfo.comp_info[i];
    if (ci.h_samp_factor < 1 || ci.h_samp_factor > 2 || ci.v_samp_factor < 1 ||
        ci.v_samp_factor > 2) {
      return false;
    }
    hMax = std::max(hMax, ci.h_samp_factor);
    vMax = std::max(vMax, ci.v_samp_factor);
  }
  const auto hMaxS = static_cast<size_t>(hMax), vMaxS = static_cast<size_t>(vMax);
  const size_t mcusAcross = (width + 8 * hMaxS - 1) / (8 * hMaxS);
  const size_t mcuRows = (height + 8 * vMaxS - 1) / (8 * vMaxS);

  // The components in the frame's order (Y, Cb, Cr), with their planes.
  std::array<Component, 4> comps{};
  size_t planeBlocks = 0;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& ci = cinfo.comp_info[i];
    const int q = ci.quant_tbl_no;
    if (q < 0 || q >= NUM_QUANT_TBLS || cinfo.quant_tbl_ptrs[q] == nullptr) return false;
    Component& c = comps[static_cast<size_t>(i)];
    c.id = ci.component_id;
    c.h = ci.h_samp_factor;
    c.v = ci.v_samp_factor;
    c.quant = cinfo.quant_tbl_ptrs[q]->quantval[0];
    c.blocksAcross = mcusAcross * static_cast<size_t>(c.h);
    c.blocksDown = mcuRows * static_cast<size_t>(c.v);
    // As libjpeg counts a component's own blocks.
    c.ownAcross = (width * static_cast<size_t>(c.h) + 8 * hMaxS - 1) / (8 * hMaxS);
    c.ownDown = (height * static_cast<size_t>(c.v) + 8 * vMaxS - 1) / (8 * vMaxS);
    planeBlocks += c.blocksAcross * c.blocksDown;
  }

  // The tables the header defined; a progressive file may add more later.
  std::array<DcTable, 4> dcTables;
  std::array<AcTable, 4> acTables;
  std::array<bool, 4> dcKnown{}, acKnown{};
  for (size_t t = 0; t < 4; ++t) {
    if (cinfo.dc_huff_tbl_ptrs[t] != nullptr) {
      dcKnown[t] = BuildDcTable(cinfo.dc_huff_tbl_ptrs[t], dcTables[t]);
    }
    if (!progressive && cinfo.ac_huff_tbl_ptrs[t] != nullptr) {
      acKnown[t] = BuildAcTable(cinfo.ac_huff_tbl_ptrs[t], acTables[t]);
    }
  }

  // The first scan, as libjpeg read its header.
  Scan scan;
  scan.count = cinfo.comps_in_scan;
  scan.restartInterval = cinfo.restart_interval;
  for (int i = 0; i < scan.count; ++i) {
    const jpeg_component_info* ci = cinfo.cur_comp_info[i];
    if (ci == nullptr || ci->component_index < 0 || ci->component_index >= cinfo.num_components) {
      return false;
    }
    const auto d = static_cast<size_t>(ci->dc_tbl_no), a = static_cast<size_t>(ci->ac_tbl_no);
    if (d > 3 || a > 3) return false;
    ScanPart& part = scan.parts[static_cast<size_t>(i)];
    part.c = &comps[static_cast<size_t>(ci->component_index)];
    part.dc = dcKnown[d] ? &dcTables[d] : nullptr;
    part.ac = acKnown[a] ? &acTables[a] : nullptr;
    if (!progressive && (part.dc == nullptr || part.ac == nullptr)) return false;
  }

  // Where the limit leaves no room for the copies, libjpeg decodes instead.
  const auto start = static_cast<size_t>(cinfo.src->next_input_byte - in.data);
  const uint64_t extra = uint64_t{in.size - start} + kPadding + planeBlocks * 2;
  if (extra > budget.left()) return false;
  budget.Hold(extra, "the scan's data");

  std::vector<int16_t> planes(planeBlocks);
  size_t offset = 0;
  for (int i = 0; i < cinfo.num_components; ++i) {
    Component& c = comps[static_cast<size_t>(i)];
    c.dc = planes.data() + offset;
    offset += c.blocksAcross * c.blocksDown;
  }

  const Limits& limits = budget.limits();
  Unstuffed data;
  if (!progressive) {
    Unstuff(in, start, data);
    if (!WalkScan(data, scan, mcusAcross, mcuRows, limits, DecodeBaselineBlock)) return false;
  } else {
    // Only the DC scans count at an eighth: each AC scan is stepped over
    // to its end.
    Markers markers(in, dcTables, dcKnown, comps, cinfo.num_components);
    ScanHeader header{cinfo.Ss, cinfo.Se, cinfo.Ah, cinfo.Al};
    size_t at = start;
    size_t interval = cinfo.restart_interval;
    for (;;) {
      scan.restartInterval = interval;
      if (header.ss == 0) {
        data.restarts.clear();
        data.restartNumbers.clear();
        Unstuff(in, at, data);
        if (!DecodeProgressiveDcScan(data, scan, header, mcusAcross, mcuRows, limits)) {
          return false;
        }
        at = data.end;
      } else {
        at = JpegCodedDataEnd(in.data, in.size, at);
      }
      const Next next = markers.Read(at, scan, header, interval);
      if (next == Next::Unusable) return false;
      if (next == Next::End) break;
    }
    for (int i = 0; i < cinfo.num_components; ++i) {
      if (comps[static_cast<size_t>(i)].knownFrom < 0) return false;  // a component never came
    }
  }

  // The samples: libjpeg's 1 x 1 IDCT of each DC.
  static const RangeLimit range;
  std::vector<uint8_t> samples(planeBlocks);
  for (int i = 0; i < cinfo.num_components; ++i) {
    const Component& c = comps[static_cast<size_t>(i)];
    const size_t at = static_cast<size_t>(c.dc - planes.data());
    for (size_t b = 0; b < c.blocksAcross * c.blocksDown; ++b) {
      samples[at + b] = range(c.dc[b] * c.quant);
    }
  }
  auto sampleRow = [&](const Component& c, size_t y) {
    return samples.data() + static_cast<size_t>(c.dc - planes.data()) +
           y * static_cast<size_t>(c.v) / vMaxS * c.blocksAcross;
  };

  // The output: libjpeg's 1/8 size, each sample from the block it falls in.
  const size_t outWidth = frame.width;
  const size_t outHeight = frame.height;
  frame.pixels.resize(frame.stride() * outHeight);
  uint8_t* out = frame.pixels.data();
  if (grey) {
    for (size_t y = 0; y < outHeight; ++y) {
      std::memcpy(out + y * outWidth, sampleRow(comps[0], y), outWidth);
    }
    return true;
  }
  static const ColourTables tables;
  const Component &yc = comps[0], &cb = comps[1], &cr = comps[2];
  const size_t yh = static_cast<size_t>(yc.h), bh = static_cast<size_t>(cb.h),
               rh = static_cast<size_t>(cr.h);
  for (size_t y = 0; y < outHeight; ++y) {
    const uint8_t* yRow = sampleRow(yc, y);
    const uint8_t* bRow = sampleRow(cb, y);
    const uint8_t* rRow = sampleRow(cr, y);
    uint8_t* o = out + y * outWidth * 3;
    for (size_t x = 0; x < outWidth; ++x, o += 3) {
      const int lum = yRow[x * yh / hMaxS];
      const size_t b = bRow[x * bh / hMaxS];
      const size_t r = rRow[x * rh / hMaxS];
      o[0] = Clamp(lum + tables.crR[r]);
      o[1] = Clamp(lum + ((tables.cbG[b] + tables.crG[r]) >> 16));
      o[2] = Clamp(lum + tables.cbB[b]);
    }
  }
  return true;
}

}  // namespace tessaly::imaging
