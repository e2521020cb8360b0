/*
 * Draws shaped glyph runs with an embedded composite (Type0) font that holds just the glyphs used.
 * RunOperators turns a run into content stream operators and asks CodeFor for each glyph's
 * two-byte code; the table codes_ gathers these across runs. The first run creates the font's
 * objects, so pages can refer to them while text is still coming. Finish completes the same
 * objects from codes_ with widths, text mapping and font program, so it belongs after the last
 * run.
 */
#include "engine/pdf/stamp_cid_font.h"

#include <podofo/podofo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/pdf/content_text_internal.h"

namespace tessaly {
namespace {

using namespace PoDoFo;
using internal::AppendHex;
using internal::Fixed3;

// Six capital letters that mark the font as a subset, derived from the
// names so that the same run gives the same file.
std::string SubsetTag(const std::string& seed) {
  // FNV-1a, wrapping at 32 bits; the cast keeps bytes above 0x7F from being sign-extended, so the
  // tag doesn't depend on whether char is signed.
  std::uint32_t hash = 2166136261u;
  for (char c : seed) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    // Base-26 digits, lowest first: a hash of 27 gives "BBAAAA".
    tag.push_back(static_cast<char>('A' + hash % 26));
    hash /= 26;
  }
  return tag;
}

// Keeps rounding residue in the offsets from adding moves or splitting a show operation.
bool IsZero(double v) { return std::fabs(v) < 0.0005; }

}  // namespace

EmbeddedCidFont::EmbeddedCidFont(const StampFont& font, std::string resourceName)
    : font_(font), resourceName_(std::move(resourceName)) {
  // Code 0 exists from the start: CodeFor falls back to it, RunOperators can then read its width,
  // and the numbering of new codes starts at 1.
  codes_[0] = Code{0, {}, font_.Advance(0)};
}

unsigned EmbeddedCidFont::CodeFor(const ShapedGlyph& glyph) {
  if (font_.outlines() == StampFont::Outlines::Cff) {
    // The CFF program finds a glyph by its CID (by its number when it is
    // not CID-keyed; the subset keeps the numbers then).
    const unsigned cid = font_.CidOf(glyph.glyph);
    if (cid > 0xFFFF) return 0;
    auto [at, added] = codes_.try_emplace(cid, Code{glyph.glyph, glyph.text, 0});
    if (added) at->second.width = font_.Advance(glyph.glyph);
    // A CID has one entry whatever text it stands for, so the first non-empty text wins: "" then
    // "a" then "b" keeps "a".
    if (at->second.text.empty()) at->second.text = glyph.text;
    return cid;
  }
  // Keyed by glyph and text together, so one glyph standing for two different texts gets two codes
  // and each copies out correctly.
  const auto key = std::make_pair(glyph.glyph, glyph.text);
  const auto known = codeOf_.find(key);
  if (known != codeOf_.end()) return known->second;
  if (codes_.size() > 0xFFFF) return 0;
  // Entries are never removed, so the size is the next free code; the last one given is 0xFFFF,
  // the most two bytes hold.
  const auto code = static_cast<unsigned>(codes_.size());
  codes_[code] = Code{glyph.glyph, glyph.text, font_.Advance(glyph.glyph)};
  codeOf_.emplace(key, code);
  return code;
}

void EmbeddedCidFont::CreateObjects(PdfDocument& document) {
  PdfVecObjects& objects = *document.GetObjects();
  const std::string& name = font_.postscriptName();
  const std::string baseFont = SubsetTag(name + "/" + resourceName_) + "+" + name;
  const bool cff = font_.outlines() == StampFont::Outlines::Cff;

  descriptor_ = objects.CreateObject("FontDescriptor");
  PdfDictionary& d = descriptor_->GetDictionary();
  d.AddKey("FontName", PdfName(baseFont));
  d.AddKey("Flags", PdfVariant(static_cast<pdf_int64>(4)));  // symbolic
  PdfArray bbox;
  for (double v : font_.box()) bbox.push_back(PdfVariant(v));
  d.AddKey("FontBBox", bbox);
  d.AddKey("ItalicAngle", PdfVariant(static_cast<pdf_int64>(0)));
  d.AddKey("Ascent", PdfVariant(font_.ascent()));
  d.AddKey("Descent", PdfVariant(font_.descent()));
  d.AddKey("CapHeight", PdfVariant(font_.ascent()));
  d.AddKey("StemV", PdfVariant(static_cast<pdf_int64>(80)));

  cidFont_ = objects.CreateObject("Font");
  PdfDictionary& c = cidFont_->GetDictionary();
  c.AddKey("Subtype", PdfName(cff ? "CIDFontType0" : "CIDFontType2"));
  c.AddKey("BaseFont", PdfName(baseFont));
  PdfDictionary info;
  // A CFF font keeps its own character collection because its CIDs are used as codes; otherwise
  // CodeFor invents the CIDs, hence Adobe-Identity-0.
  info.AddKey("Registry", PdfString(cff ? font_.registry() : std::string("Adobe")));
  info.AddKey("Ordering", PdfString(cff ? font_.ordering() : std::string("Identity")));
  info.AddKey("Supplement", PdfVariant(static_cast<pdf_int64>(cff ? font_.supplement() : 0)));
  c.AddKey("CIDSystemInfo", info);
  c.AddKey("FontDescriptor", descriptor_->Reference());

  type0_ = objects.CreateObject("Font");
  PdfDictionary& t = type0_->GetDictionary();
  t.AddKey("Subtype", PdfName("Type0"));
  t.AddKey("BaseFont", PdfName(cff ? baseFont + "-Identity-H" : baseFont));
  t.AddKey("Encoding", PdfName("Identity-H"));
  PdfArray descendants;
  descendants.push_back(cidFont_->Reference());
  t.AddKey("DescendantFonts", descendants);
}

std::string EmbeddedCidFont::RunOperators(PdfDocument& document, PdfCanvas& page,
                                          const GlyphRun& run, float size) {
  // Once Finish has written the tables, new codes would be missing from them.
  if (finished_) return {};
  if (type0_ == nullptr) CreateObjects(document);
  page.AddResource(PdfName(resourceName_), type0_->Reference(), PdfName("Font"));

  std::string ops = "/" + resourceName_ + " " + Fixed3(static_cast<double>(size)) + " Tf\n";
  // Pieces of one show operation: glyph codes ("<hhhh>") and moves; a glyph
  // raised or lowered goes alone, between changes of the text rise.
  std::vector<std::string> parts;
  auto show = [&] {
    if (parts.empty()) return;
    const bool glyphsOnly =
        std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return p[0] == '<'; });
    std::string joined;
    for (const std::string& p : parts) {
      // Neighbouring glyphs merge into one string: "<0005>" and "<0006>" become "<00050006>".
      if (!joined.empty() && joined.back() == '>' && p[0] == '<') {
        joined.pop_back();
        joined.append(p, 1, std::string::npos);
      } else {
        if (!joined.empty() && p[0] != '<') joined += ' ';
        joined += p;
        if (p[0] != '<') joined += ' ';
      }
    }
    ops += glyphsOnly ? joined + " Tj\n" : "[" + joined + "] TJ\n";
    parts.clear();
  };
  double pending = 0;  // thousandths of the size to move right before the next glyph
  auto move = [&] {
    // TJ subtracts its numbers, so a move right by 50 is written as -50.
    if (!IsZero(pending)) parts.push_back(Fixed3(-pending));
    pending = 0;
  };
  for (const ShapedGlyph& g : run.glyphs) {
    const unsigned code = CodeFor(g);
    const double width = codes_[code].width;
    pending += g.xOffset;
    move();
    std::string hex = "<";
    AppendHex(hex, code, 4);
    hex += ">";
    if (IsZero(g.yOffset)) {
      parts.push_back(hex);
    } else {
      // What is queued must be shown before the rise changes, or it would be raised too; the rise
      // lasts until reset, hence the "0 Ts" afterwards.
      show();
      ops += Fixed3(g.yOffset * static_cast<double>(size) / 1000.0) + " Ts\n";
      parts.push_back(hex);
      show();
      ops += "0 Ts\n";
    }
    // The viewer advances by the width in W, so the difference is carried over: advance 480, width
    // 500 and offset 10 leave -30, which puts the next glyph 480 from this one's origin.
    pending = g.advance - width - g.xOffset;
  }
  move();
  show();
  return ops;
}

void EmbeddedCidFont::Finish(PdfDocument& document) {
  if (finished_ || type0_ == nullptr) return;
  finished_ = true;
  PdfVecObjects& objects = *document.GetObjects();
  const bool cff = font_.outlines() == StampFont::Outlines::Cff;

  // Widths, in runs of consecutive codes.
  PdfArray w;
  // Relies on codes_ being in ascending order: codes 0, 1, 2 and 7 give "0 [three widths] 7 [one
  // width]".
  for (auto it = codes_.begin(); it != codes_.end();) {
    PdfArray widths;
    const unsigned first = it->first;
    unsigned next = first;
    while (it != codes_.end() && it->first == next) {
      widths.push_back(PdfVariant(it->second.width));
      ++it;
      ++next;
    }
    w.push_back(PdfVariant(static_cast<pdf_int64>(first)));
    w.push_back(widths);
  }
  cidFont_->GetDictionary().AddKey("W", w);

  std::vector<std::pair<unsigned, std::u32string>> mapped;
  for (const auto& [code, c] : codes_) {
    if (!c.text.empty()) mapped.emplace_back(code, c.text);
  }
  const std::string cmap = internal::ToUnicodeCMap(2, mapped);
  PdfObject* toUnicode = objects.CreateObject();
  toUnicode->GetStream()->Set(cmap.data(), static_cast<pdf_long>(cmap.size()));
  type0_->GetDictionary().AddKey("ToUnicode", toUnicode->Reference());

  std::set<unsigned> glyphs;
  // Several codes may share a glyph; the set asks for it once.
  for (const auto& [code, c] : codes_) glyphs.insert(c.glyph);
  const std::optional<StampFont::Subset> subset = font_.MakeSubset(glyphs);
  if (!subset) return;
  PdfObject* file = objects.CreateObject();
  if (cff) {
    file->GetDictionary().AddKey("Subtype", PdfName("CIDFontType0C"));
  } else {
    file->GetDictionary().AddKey("Length1",
                                 PdfVariant(static_cast<pdf_int64>(subset->bytes.size())));
  }
  file->GetStream()->Set(subset->bytes.data(), static_cast<pdf_long>(subset->bytes.size()));
  descriptor_->GetDictionary().AddKey(cff ? "FontFile3" : "FontFile2", file->Reference());
  // The subset renumbers its glyphs, so codes need this map: code 3 with new glyph 258 puts 01 02
  // at bytes 6 and 7. A glyph the subset lacks maps to 0. CFF needs no map, as its program is
  // looked up by CID.
  if (!cff) {
    // Code to glyph of the subset, two bytes each.
    std::string map(2 * (codes_.rbegin()->first + 1), '\0');
    for (const auto& [code, c] : codes_) {
      const auto found = subset->newGlyph.find(c.glyph);
      const unsigned gid = found == subset->newGlyph.end() ? 0 : found->second;
      map[2 * code] = static_cast<char>(gid >> 8);
      map[2 * code + 1] = static_cast<char>(gid & 0xFF);
    }
    PdfObject* gidMap = objects.CreateObject();
    gidMap->GetStream()->Set(map.data(), static_cast<pdf_long>(map.size()));
    cidFont_->GetDictionary().AddKey("CIDToGIDMap", gidMap->Reference());
  }
}

}  // namespace tessaly
