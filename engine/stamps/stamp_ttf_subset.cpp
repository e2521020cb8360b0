/*
 * Builds a smaller TrueType font that holds the requested glyphs in the given order, followed by
 * the glyphs their composites refer to. SourceGlyphs checks and loads the tables that locate
 * glyphs, the main loop copies outlines while writing new loca and hmtx data, and AssembleFont
 * adds the directory, padding and checksums. A glyph's position in the growing `order` list is its
 * new number, and newIndex leads from the source number to that position. No cmap is written, so
 * glyphs are reached by number.
 */
#include "engine/stamps/stamp_ttf_subset.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <map>
#include <unordered_map>

namespace tessaly {
namespace {

using Bytes = std::vector<unsigned char>;

// Reads big-endian, as sfnt tables are stored: bytes 12 34 (hex) give 0x1234. There is no bounds
// test here, so table sizes must be checked beforehand.
std::uint32_t Get16(const Bytes& b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 8) | b[at + 1];
}

std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return (Get16(b, at) << 16) | Get16(b, at + 2);
}

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<unsigned char>((v >> 8) & 0xFF);
  b[at + 1] = static_cast<unsigned char>(v & 0xFF);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}

void Append16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
  b.push_back(static_cast<unsigned char>(v & 0xFF));
}

void Append32(Bytes& b, std::uint32_t v) {
  Append16(b, v >> 16);
  Append16(b, v & 0xFFFF);
}

// An empty table and an absent one look the same to the caller.
std::optional<Bytes> LoadTable(const SfntReader& source, std::uint32_t tag) {
  const std::size_t length = source.TableLength(tag);
  if (length == 0) return std::nullopt;
  Bytes data(length);
  if (!source.ReadTable(tag, 0, length, data.data())) return std::nullopt;
  return data;
}

// Adds the data up as big-endian 32-bit words, wrapping on overflow, with the last word filled up
// with zeros. Bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304.
std::uint32_t TableChecksum(const Bytes& data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = (word << 8) | (i + k < data.size() ? data[i + k] : 0u);
    }
    sum += word;
  }
  return sum;
}

// Flags of a composite glyph's component records.
constexpr std::uint32_t kArgsAreWords = 0x0001;
constexpr std::uint32_t kHaveScale = 0x0008;
constexpr std::uint32_t kMoreComponents = 0x0020;
constexpr std::uint32_t kHaveXYScale = 0x0040;
constexpr std::uint32_t kHaveTwoByTwo = 0x0080;

// The source font's glyph data and metrics.
class SourceGlyphs {
 public:
  bool Load(const SfntReader& source) {
    // Only the address is kept and Outline reads glyf through it later, so the reader must outlive
    // this object.
    source_ = &source;
    auto head = LoadTable(source, SfntTag('h', 'e', 'a', 'd'));
    auto hhea = LoadTable(source, SfntTag('h', 'h', 'e', 'a'));
    auto maxp = LoadTable(source, SfntTag('m', 'a', 'x', 'p'));
    if (!head || head->size() < 54 || !hhea || hhea->size() < 36 || !maxp || maxp->size() < 6) {
      return false;
    }
    longLoca_ = Get16(*head, 50) != 0;
    numGlyphs_ = Get16(*maxp, 4);
    numHMetrics_ = Get16(*hhea, 34);
    // At least one full metrics record is needed, because Metrics lends the last one's advance to
    // the glyphs after it.
    if (numGlyphs_ == 0 || numHMetrics_ == 0 || numHMetrics_ > numGlyphs_) return false;
    auto loca = LoadTable(source, SfntTag('l', 'o', 'c', 'a'));
    auto hmtx = LoadTable(source, SfntTag('h', 'm', 't', 'x'));
    glyfLength_ = source.TableLength(SfntTag('g', 'l', 'y', 'f'));
    // loca has one entry more than there are glyphs, so that the last glyph has an end too: 3
    // glyphs with short offsets need (3 + 1) * 2 = 8 bytes.
    const std::size_t locaNeeded = (std::size_t{numGlyphs_} + 1) * (longLoca_ ? 4 : 2);
    // Full records take 4 bytes and the remaining glyphs 2 each: 10 glyphs with 4 full records
    // need 4 * 4 + 6 * 2 = 28 bytes.
    const std::size_t hmtxNeeded =
        std::size_t{numHMetrics_} * 4 + (std::size_t{numGlyphs_} - numHMetrics_) * 2;
    if (!loca || loca->size() < locaNeeded || !hmtx || hmtx->size() < hmtxNeeded ||
        glyfLength_ == 0) {
      return false;
    }
    loca_ = std::move(*loca);
    hmtx_ = std::move(*hmtx);
    return true;
  }

  // The glyph's outline bytes; empty for a glyph without outline or one
  // whose location is out of range.
  Bytes Outline(std::uint32_t gid) const {
    if (gid >= numGlyphs_) return {};
    std::size_t start = 0;
    std::size_t end = 0;
    if (longLoca_) {
      start = Get32(loca_, gid * 4u);
      end = Get32(loca_, gid * 4u + 4);
    } else {
      // Short entries store half the byte offset, so a stored 256 means byte 512.
      start = std::size_t{Get16(loca_, gid * 2u)} * 2;
      end = std::size_t{Get16(loca_, gid * 2u + 2)} * 2;
    }
    // Equal offsets mark a glyph without outline. Ten bytes is the glyph header, which the code
    // that receives this data reads without a further size check.
    if (end <= start || end > glyfLength_ || end - start < 10) return {};
    Bytes data(end - start);
    if (!source_->ReadTable(SfntTag('g', 'l', 'y', 'f'), start, data.size(), data.data())) {
      return {};
    }
    return data;
  }

  // Advance width and left side bearing, in font units.
  std::pair<std::uint32_t, std::uint32_t> Metrics(std::uint32_t gid) const {
    if (gid >= numGlyphs_) return {0, 0};
    if (gid < numHMetrics_) return {Get16(hmtx_, gid * 4u), Get16(hmtx_, gid * 4u + 2)};
    const std::uint32_t advance = Get16(hmtx_, (numHMetrics_ - 1u) * 4u);
    // With 4 full records, glyph 6 has its bearing at 4 * 4 + (6 - 4) * 2 = 20.
    const std::size_t at = std::size_t{numHMetrics_} * 4 + (gid - numHMetrics_) * 2u;
    return {advance, Get16(hmtx_, at)};
  }

 private:
  const SfntReader* source_ = nullptr;
  bool longLoca_ = false;
  std::uint32_t numGlyphs_ = 0;
  std::uint32_t numHMetrics_ = 0;
  std::size_t glyfLength_ = 0;
  Bytes loca_;
  Bytes hmtx_;
};

// Renumbers the components of a composite glyph in place, adding unseen
// components to the subset. False when the record runs past the data.
bool RemapComponents(Bytes& glyph, std::vector<int>& order,
                     std::unordered_map<int, std::uint32_t>& newIndex) {
  // Component records begin right after the 10-byte glyph header.
  std::size_t at = 10;
  for (;;) {
    if (at + 4 > glyph.size()) return false;
    const std::uint32_t flags = Get16(glyph, at);
    const int component = static_cast<int>(Get16(glyph, at + 2));
    auto found = newIndex.find(component);
    std::uint32_t target = 0;
    if (found != newIndex.end()) {
      target = found->second;
    } else {
      // A new component goes to the end of the list, where the caller's loop reaches it later and
      // handles its own components in turn. Entering it in newIndex at once means that glyphs
      // referring to each other are added once and the loop still ends.
      target = static_cast<std::uint32_t>(order.size());
      order.push_back(component);
      newIndex.emplace(component, target);
    }
    if (target > 0xFFFF) return false;
    Put16(glyph, at + 2, target);
    at += 4;
    // Steps over the two placement arguments, words or bytes, and then over the optional scale, to
    // reach the next record.
    at += (flags & kArgsAreWords) != 0 ? 4 : 2;
    if ((flags & kHaveScale) != 0) {
      at += 2;
    } else if ((flags & kHaveXYScale) != 0) {
      at += 4;
    } else if ((flags & kHaveTwoByTwo) != 0) {
      at += 8;
    }
    // Instructions may follow the last record, so ending short of the glyph's size is fine.
    if ((flags & kMoreComponents) == 0) return at <= glyph.size();
  }
}

Bytes AssembleFont(std::map<std::uint32_t, Bytes>& tables) {
  const auto numTables = static_cast<std::uint32_t>(tables.size());
  std::uint32_t searchRange = 1;
  std::uint32_t entrySelector = 0;
  // Finds the largest power of two not above the table count. Ten tables give 8 and entrySelector
  // 3, so the fields written are 128, 3 and 160 - 128 = 32.
  while (searchRange * 2 <= numTables) {
    searchRange *= 2;
    ++entrySelector;
  }
  searchRange *= 16;

  Bytes font;
  Append32(font, 0x00010000);
  Append16(font, numTables);
  Append16(font, searchRange);
  Append16(font, entrySelector);
  Append16(font, numTables * 16 - searchRange);
  // Table data starts after the 12-byte header and 16 bytes per directory entry: at 172 for ten
  // tables.
  std::size_t offset = 12 + std::size_t{numTables} * 16;
  std::size_t headOffset = 0;
  // The map hands out tags in ascending order, as the directory requires for binary search.
  for (auto& [tag, data] : tables) {
    if (tag == SfntTag('h', 'e', 'a', 'd')) {
      // Must happen before the checksums are taken, since both the table's and the font's are
      // defined with this field at zero.
      Put32(data, 8, 0);  // checkSumAdjustment, set below
      headOffset = offset;
    }
    Append32(font, tag);
    Append32(font, TableChecksum(data));
    Append32(font, static_cast<std::uint32_t>(offset));
    Append32(font, static_cast<std::uint32_t>(data.size()));
    // Rounds up to a multiple of four, so a 54-byte table takes 56, while the directory keeps the
    // true length.
    offset += (data.size() + 3) & ~std::size_t{3};
  }
  // Same order and same padding as in the directory loop, or the offsets written there would point
  // to the wrong place.
  for (const auto& [tag, data] : tables) {
    font.insert(font.end(), data.begin(), data.end());
    font.resize((font.size() + 3) & ~std::size_t{3}, 0);
  }
  // Chosen so that the finished font adds up to the constant the format prescribes; the unsigned
  // subtraction may wrap.
  Put32(font, headOffset + 8, 0xB1B0AFBAu - TableChecksum(font));
  return font;
}

}  // namespace

std::size_t FreeTypeSfntReader::TableLength(std::uint32_t tag) const {
  FT_ULong length = 0;
  // With no buffer and a length of 0, FreeType just reports the table's size.
  if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) != 0) return 0;
  return length;
}

bool FreeTypeSfntReader::ReadTable(std::uint32_t tag, std::size_t offset, std::size_t length,
                                   unsigned char* out) const {
  FT_ULong got = length;
  return FT_Load_Sfnt_Table(face_, tag, static_cast<FT_Long>(offset), out, &got) == 0 &&
         got == length;
}

std::optional<std::string> BuildTrueTypeSubset(const SfntReader& source,
                                               const std::vector<int>& glyphs) {
  SourceGlyphs src;
  if (!src.Load(source)) return std::nullopt;

  std::vector<int> order = glyphs;
  std::unordered_map<int, std::uint32_t> newIndex;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // For a glyph listed twice, emplace keeps the first position: both slots get the outline, and
    // composites refer to the first.
    if (order[i] != kEmptyGlyph) newIndex.emplace(order[i], static_cast<std::uint32_t>(i));
  }

  Bytes glyf;
  Bytes loca;
  Bytes hmtx;
  // order grows while composites pull in their components.
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Tested on every pass because order can grow inside the loop, and the glyph count has to fit
    // in 16 bits.
    if (order.size() > 0xFFFF) return std::nullopt;
    // Written before the outline is added. A slot that adds no bytes ends up with the same offset
    // as the next one, which is how the format marks an empty glyph.
    Append32(loca, static_cast<std::uint32_t>(glyf.size()));
    if (order[i] == kEmptyGlyph || order[i] < 0) {
      Append16(hmtx, 0);
      Append16(hmtx, 0);
      continue;
    }
    const auto gid = static_cast<std::uint32_t>(order[i]);
    Bytes outline = src.Outline(gid);
    // The header's first field is a signed contour count; a negative one, with the top bit set,
    // marks a composite. If the remapping fails, components it had already added stay in the
    // subset.
    if (!outline.empty() && (Get16(outline, 0) & 0x8000) != 0 &&
        !RemapComponents(outline, order, newIndex)) {
      outline.clear();  // a broken composite is dropped rather than copied
    }
    glyf.insert(glyf.end(), outline.begin(), outline.end());
    glyf.resize((glyf.size() + 3) & ~std::size_t{3}, 0);
    const auto [advance, lsb] = src.Metrics(gid);
    Append16(hmtx, advance);
    Append16(hmtx, lsb);
  }
  // The closing entry, which gives the last glyph its end.
  Append32(loca, static_cast<std::uint32_t>(glyf.size()));
  if (glyf.empty()) glyf.resize(4, 0);  // some readers refuse a zero-length glyf
  const auto numGlyphs = static_cast<std::uint32_t>(order.size());

  std::map<std::uint32_t, Bytes> tables;
  auto head = LoadTable(source, SfntTag('h', 'e', 'a', 'd'));
  auto hhea = LoadTable(source, SfntTag('h', 'h', 'e', 'a'));
  auto maxp = LoadTable(source, SfntTag('m', 'a', 'x', 'p'));
  head->resize(54);
  Put16(*head, 50, 1);  // long loca offsets
  hhea->resize(36);
  // The loop wrote a full advance and bearing for each glyph, so the metrics count equals the
  // glyph count.
  Put16(*hhea, 34, numGlyphs);
  Put16(*maxp, 4, numGlyphs);
  tables[SfntTag('h', 'e', 'a', 'd')] = std::move(*head);
  tables[SfntTag('h', 'h', 'e', 'a')] = std::move(*hhea);
  tables[SfntTag('m', 'a', 'x', 'p')] = std::move(*maxp);
  tables[SfntTag('g', 'l', 'y', 'f')] = std::move(glyf);
  tables[SfntTag('l', 'o', 'c', 'a')] = std::move(loca);
  tables[SfntTag('h', 'm', 't', 'x')] = std::move(hmtx);
  // The hinting programs and the OS/2 metrics travel unchanged.
  for (std::uint32_t tag : {SfntTag('c', 'v', 't', ' '), SfntTag('f', 'p', 'g', 'm'),
                            SfntTag('p', 'r', 'e', 'p'), SfntTag('O', 'S', '/', '2')}) {
    // These tables are optional: one the source lacks is left out of the directory.
    if (auto table = LoadTable(source, tag)) tables[tag] = std::move(*table);
  }
  // A version 3 'post': no glyph names.
  Bytes post(32, 0);
  if (auto original = LoadTable(source, SfntTag('p', 'o', 's', 't'));
      original && original->size() >= 32) {
    // Takes over the header's other values, such as italic angle and underline position; without a
    // usable original they stay zero. The version is set afterwards so that this copy cannot
    // overwrite it.
    std::copy_n(original->begin(), 32, post.begin());
  }
  Put32(post, 0, 0x00030000);
  tables[SfntTag('p', 'o', 's', 't')] = std::move(post);

  const Bytes font = AssembleFont(tables);
  return std::string(font.begin(), font.end());
}

}  // namespace tessaly
