// A JPEG shown at an eighth of its size needs one number per 8 x 8 block:
// its DC coefficient, the block's mean. libjpeg gets there through its
// full entropy decoder, which stores every AC coefficient it meets only
// for the reduced IDCT to drop them again, and that decoder is nearly all
// of a preview's time. For the common case, a baseline file with one
// interleaved scan, the entropy-coded data is read here instead: each DC
// value is kept and every AC symbol is stepped over in one table lookup
// (its code and its extra bits together), nothing stored.
//
// The luma and grey samples are what libjpeg's 1/8 decode gives, bit for
// bit (its 1 x 1 IDCT, its range limiting, its colour tables). Subsampled
// colour differs a little: libjpeg decodes it at a larger IDCT size, here
// each colour block gives its mean, repeated over the pixels it covers.
//
// Anything else, and any data this reader finds wrong (a bad code, a
// restart marker out of turn, data that ends early), is left to libjpeg:
// DecodeJpegEighth then returns false having written nothing.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "imaging/internal.h"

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
  BitReader(const uint8_t* base, size_t start) : base_(base), p_(base + start) {}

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
      break;  // the end of the scan
    }
  }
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

inline uint8_t Clamp(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

struct Component {
  const DcTable* dc;
  const AcTable* ac;
  int quant;                        // the DC quantiser
  int h, v;                         // sampling factors
  size_t blocksAcross, blocksDown;  // of the plane kept (whole MCUs)
  uint8_t* plane;
  int predictor;
};

// One block: its DC into the plane at `out`, its AC codes stepped over.
// False on a code the tables lack.
inline bool DecodeBlock(BitReader& bits, Component& c, const RangeLimit& range, uint8_t* out) {
  bits.Refill();
  unsigned length, category;
  if (const uint16_t e = c.dc->fast[bits.Peek(kLookahead)]; e != 0) {
    length = e & 0xFFu;
    category = e >> 8;
  } else {
    const Decoded d = DecodeLong(c.dc->slow, bits.Peek(16));
    if (d.length == 0) return false;
    length = d.length;
    category = d.symbol;
  }
  bits.Skip(length);
  int diff = 0;
  if (category != 0) {
    const auto raw = static_cast<int>(bits.Peek(category));
    bits.Skip(category);
    diff = raw < (1 << (category - 1)) ? raw - (1 << category) + 1 : raw;
  }
  c.predictor += diff;
  // libjpeg keeps the coefficient as a 16-bit value.
  const auto coefficient = static_cast<int16_t>(c.predictor);
  *out = range(coefficient * c.quant);

  const AcTable& ac = *c.ac;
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

}  // namespace

bool DecodeJpegEighth(const jpeg_decompress_struct& cinfo, ByteSpan in, MemoryBudget& budget,
                      Frame& frame) {
  // One interleaved baseline scan of 8-bit grey or YCbCr, sampled 1 or 2.
  if (cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8) return false;
  if (cinfo.Ss != 0 || cinfo.Se != 63 || cinfo.Ah != 0 || cinfo.Al != 0) return false;
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1 &&
                    cinfo.out_color_space == JCS_GRAYSCALE;
  const bool ycc = cinfo.jpeg_color_space == JCS_YCbCr && cinfo.num_components == 3 &&
                   cinfo.out_color_space == JCS_RGB;
  if (!grey && !ycc) return false;
  if (cinfo.comps_in_scan != cinfo.num_components) return false;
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

  // A single-component scan is one block per MCU over the component's own
  // blocks; an interleaved one covers whole MCUs.
  const bool interleaved = cinfo.comps_in_scan > 1;
  const size_t mcusAcross =
      interleaved ? (width + 8u * static_cast<size_t>(hMax) - 1) / (8u * static_cast<size_t>(hMax))
                  : (width + 7) / 8;
  const size_t mcuRows =
      interleaved ? (height + 8u * static_cast<size_t>(vMax) - 1) / (8u * static_cast<size_t>(vMax))
                  : (height + 7) / 8;

  std::array<DcTable, 4> dcTables;
  std::array<AcTable, 4> acTables;
  std::array<bool, 4> dcBuilt{}, acBuilt{};
  std::array<Component, 4> comps{};
  size_t planeBytes = 0;
  for (int i = 0; i < cinfo.comps_in_scan; ++i) {
    const jpeg_component_info* ci = cinfo.cur_comp_info[i];
    if (ci == nullptr) return false;
    const int dcNo = ci->dc_tbl_no, acNo = ci->ac_tbl_no, qNo = ci->quant_tbl_no;
    if (dcNo < 0 || dcNo > 3 || acNo < 0 || acNo > 3 || qNo < 0 || qNo >= NUM_QUANT_TBLS) {
      return false;
    }
    const auto d = static_cast<size_t>(dcNo), a = static_cast<size_t>(acNo);
    if (!dcBuilt[d] && !BuildDcTable(cinfo.dc_huff_tbl_ptrs[d], dcTables[d])) return false;
    if (!acBuilt[a] && !BuildAcTable(cinfo.ac_huff_tbl_ptrs[a], acTables[a])) return false;
    dcBuilt[d] = acBuilt[a] = true;
    const JQUANT_TBL* q = cinfo.quant_tbl_ptrs[qNo];
    if (q == nullptr) return false;
    Component& c = comps[static_cast<size_t>(i)];
    c.dc = &dcTables[d];
    c.ac = &acTables[a];
    c.quant = q->quantval[0];
    c.h = interleaved ? ci->h_samp_factor : 1;
    c.v = interleaved ? ci->v_samp_factor : 1;
    c.blocksAcross = mcusAcross * static_cast<size_t>(c.h);
    c.blocksDown = mcuRows * static_cast<size_t>(c.v);
    planeBytes += c.blocksAcross * c.blocksDown;
  }

  // Planes in the frame's component order (Y, Cb, Cr), whatever the
  // scan's order.
  std::array<const Component*, 4> byIndex{};
  for (int i = 0; i < cinfo.comps_in_scan; ++i) {
    const int index = cinfo.cur_comp_info[i]->component_index;
    if (index < 0 || index >= cinfo.num_components ||
        byIndex[static_cast<size_t>(index)] != nullptr) {
      return false;
    }
    byIndex[static_cast<size_t>(index)] = &comps[static_cast<size_t>(i)];
  }

  const auto start = static_cast<size_t>(cinfo.src->next_input_byte - in.data);
  // Where the limit leaves no room for the copy, libjpeg decodes instead.
  const uint64_t extra = uint64_t{in.size - start} + kPadding + planeBytes;
  if (extra > budget.left()) return false;
  budget.Hold(extra, "the scan's data");
  Unstuffed data;
  Unstuff(in, start, data);
  const size_t totalMcus = mcusAcross * mcuRows;
  const size_t interval = cinfo.restart_interval;
  const size_t intervals = interval == 0 ? 1 : (totalMcus + interval - 1) / interval;
  if (data.restarts.size() != intervals - 1) return false;

  std::vector<uint8_t> planes(planeBytes);
  size_t offset = 0;
  for (int i = 0; i < cinfo.comps_in_scan; ++i) {
    Component& c = comps[static_cast<size_t>(i)];
    c.plane = planes.data() + offset;
    offset += c.blocksAcross * c.blocksDown;
  }

  static const RangeLimit range;
  const size_t dataBits = data.size * 8;
  BitReader bits(data.bytes.data(), 0);
  size_t segmentEnd = data.restarts.empty() ? data.size : data.restarts[0];
  size_t left = interval;
  size_t segment = 0;
  const Limits& limits = budget.limits();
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
        for (Component& c : comps) c.predictor = 0;
        left = interval;
      }
      for (int i = 0; i < cinfo.comps_in_scan; ++i) {
        Component& c = comps[static_cast<size_t>(i)];
        for (int by = 0; by < c.v; ++by) {
          uint8_t* row =
              c.plane + (my * static_cast<size_t>(c.v) + static_cast<size_t>(by)) * c.blocksAcross +
              mx * static_cast<size_t>(c.h);
          for (int bx = 0; bx < c.h; ++bx) {
            if (!DecodeBlock(bits, c, range, row + bx)) return false;
          }
        }
      }
      if (bits.position() > dataBits) return false;  // the data ended early
      --left;
    }
  }
  if (bits.position() > segmentEnd * 8) return false;

  // The output: libjpeg's 1/8 size, each sample from the block it falls in.
  const size_t outWidth = frame.width;
  const size_t outHeight = frame.height;
  frame.pixels.resize(frame.stride() * outHeight);
  uint8_t* out = frame.pixels.data();
  if (grey) {
    for (size_t y = 0; y < outHeight; ++y) {
      std::memcpy(out + y * outWidth, comps[0].plane + y * comps[0].blocksAcross, outWidth);
    }
    return true;
  }
  static const ColourTables tables;
  const Component &yc = *byIndex[0], &cb = *byIndex[1], &cr = *byIndex[2];
  for (size_t y = 0; y < outHeight; ++y) {
    const uint8_t* yRow =
        yc.plane + y * static_cast<size_t>(yc.v) / static_cast<size_t>(vMax) * yc.blocksAcross;
    const uint8_t* bRow =
        cb.plane + y * static_cast<size_t>(cb.v) / static_cast<size_t>(vMax) * cb.blocksAcross;
    const uint8_t* rRow =
        cr.plane + y * static_cast<size_t>(cr.v) / static_cast<size_t>(vMax) * cr.blocksAcross;
    uint8_t* o = out + y * outWidth * 3;
    for (size_t x = 0; x < outWidth; ++x, o += 3) {
      const int lum = yRow[x * static_cast<size_t>(yc.h) / static_cast<size_t>(hMax)];
      const size_t b = bRow[x * static_cast<size_t>(cb.h) / static_cast<size_t>(hMax)];
      const size_t r = rRow[x * static_cast<size_t>(cr.h) / static_cast<size_t>(hMax)];
      o[0] = Clamp(lum + tables.crR[r]);
      o[1] = Clamp(lum + ((tables.cbG[b] + tables.crG[r]) >> 16));
      o[2] = Clamp(lum + tables.cbB[b]);
    }
  }
  return true;
}

}  // namespace tessaly::imaging
