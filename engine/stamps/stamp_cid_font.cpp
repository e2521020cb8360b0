/*
 * Sets stamp text in a TrueType face and embeds just the glyphs used. Open tries the face out,
 * Draw gives each new character the next two-byte code and writes the codes to the page, and
 * Finish turns the collected codes into widths, a ToUnicode map and the font file. All of them
 * rest on codes_, where an entry's position is at once its character code, its CID and its glyph
 * number in the subset. Draw has to come before Finish, with the same document, and does nothing
 * afterwards.
 */
#include "engine/stamps/stamp_cid_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <podofo/podofo.h>

#include <charconv>

#include "engine/stamps/stamp_ttf_subset.h"

namespace tessaly {
namespace {

using namespace PoDoFo;

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Three decimals, as the painter writes its operands.
std::string Fixed3(double value) {
  char buffer[64];
  // to_chars ignores the locale, so the decimal mark is a point, as PDF needs. A value too long
  // for the buffer comes out as 0.000.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  if (ec != std::errc()) return "0.000";
  return std::string(buffer, end);
}

void AppendHex4(std::string& out, std::uint32_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(v >> shift) & 0xF]);
}

// The UTF-16 code units of c as hex, for the ToUnicode map.
std::string Utf16Hex(char32_t c) {
  std::string out;
  if (c >= 0x10000) {
    // Splits the character into a surrogate pair: for U+1F600 v is 0xF600, which gives D83D and
    // DE00.
    const char32_t v = c - 0x10000;
    AppendHex4(out, 0xD800 + (v >> 10));
    AppendHex4(out, 0xDC00 + (v & 0x3FF));
  } else {
    AppendHex4(out, c);
  }
  return out;
}

std::string PostScriptName(FT_Face face) {
  const char* raw = FT_Get_Postscript_Name(face);
  std::string name;
  for (const char* p = raw; p != nullptr && *p != '\0'; ++p) {
    const char c = *p;
    // Spaces, non-ASCII bytes, PDF delimiters and the escape sign # are dropped, so the name needs
    // no escaping in a PDF.
    if (c > 0x20 && c < 0x7F && std::string_view("()<>[]{}/%#").find(c) == std::string::npos) {
      name.push_back(c);
    }
  }
  return name.empty() ? std::string("Font") : name;
}

// Six capital letters that mark the font as a subset, derived from the
// names so that the same run gives the same file.
std::string SubsetTag(const std::string& seed) {
  // An FNV-1a hash that wraps at 32 bits; its base-26 digits, lowest first, become the letters.
  std::uint32_t hash = 2166136261u;
  for (char c : seed) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag.push_back(static_cast<char>('A' + hash % 26));
    hash /= 26;
  }
  return tag;
}

}  // namespace

// The library must outlive the font, since closing a FreeType library also closes its faces.
std::unique_ptr<EmbeddedCidFont> EmbeddedCidFont::Open(FT_Library library, const FontFace& face,
                                                       std::string resourceName) {
  FT_Face ftFace = nullptr;
  if (FT_New_Face(library, face.path.c_str(), face.index, &ftFace) != 0) return nullptr;
  std::unique_ptr<EmbeddedCidFont> font(new EmbeddedCidFont());
  font->ftFace_ = ftFace;  // released by the destructor from here on
  font->face_ = face;
  font->resourceName_ = std::move(resourceName);
  // Advance and CreateObjects divide by units_per_EM, so zero is refused here.
  if (!FT_IS_SFNT(ftFace) || ftFace->units_per_EM == 0) return nullptr;
  // A trial subset proves the tables the final one needs are sound.
  FreeTypeSfntReader sfnt(ftFace);
  if (!BuildTrueTypeSubset(sfnt, {0})) return nullptr;
  font->postscriptName_ = PostScriptName(ftFace);
  // Code 0 is the missing-glyph shape. It is not entered in codeOf_, and CodeFor falls back to it
  // when the codes run out.
  font->codes_.push_back(Code{0, 0, font->Advance(0)});
  return font;
}

EmbeddedCidFont::~EmbeddedCidFont() {
  if (ftFace_ != nullptr) FT_Done_Face(ftFace_);
}

double EmbeddedCidFont::Advance(int glyph) const {
  if (glyph == kEmptyGlyph) return 0;
  FT_Fixed advance = 0;
  // With FT_LOAD_NO_SCALE the advance is in font units: 1139 at 2048 units per em becomes 556.15
  // thousandths.
  if (FT_Get_Advance(ftFace_, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE, &advance) != 0) {
    return 0;
  }
  return static_cast<double>(advance) * 1000.0 / ftFace_->units_per_EM;
}

std::size_t EmbeddedCidFont::Covered(const std::u32string& text) const {
  std::size_t covered = 0;
  for (char32_t c : text) {
    if (!IsControl(c) && FT_Get_Char_Index(ftFace_, c) != 0) ++covered;
  }
  return covered;
}

// The reference points into codes_ and holds only until the next new character, which may move the
// vector. Codes go to characters, not glyphs, so two characters that share a glyph keep separate
// ToUnicode entries.
const EmbeddedCidFont::Code& EmbeddedCidFont::CodeFor(char32_t c) {
  auto found = codeOf_.find(c);
  if (found != codeOf_.end()) return codes_[found->second];
  // The last code handed out is 0xFFFE; new characters after that are drawn with code 0 and not
  // recorded.
  if (codes_.size() >= 0xFFFF) return codes_[0];
  const FT_UInt index = FT_Get_Char_Index(ftFace_, c);
  int glyph = static_cast<int>(index);
  // Controls without a glyph (the CR LF of a line-break marker) take no
  // room; other missing characters show the font's missing-glyph shape.
  if (index == 0 && IsControl(c)) glyph = kEmptyGlyph;
  codes_.push_back(Code{c, glyph, Advance(glyph)});
  const auto code = static_cast<std::uint16_t>(codes_.size() - 1);
  codeOf_.emplace(c, code);
  return codes_[code];
}

// Measures without handing out codes, so text that is only measured adds nothing to the subset. An
// advance of 556.15 thousandths at size 12 makes about 6.67 units.
double EmbeddedCidFont::Width(const std::u32string& text, float size) const {
  double thousandths = 0;
  for (char32_t c : text) {
    auto found = codeOf_.find(c);
    if (found != codeOf_.end()) {
      thousandths += codes_[found->second].width;
      continue;
    }
    const FT_UInt index = FT_Get_Char_Index(ftFace_, c);
    thousandths += (index == 0 && IsControl(c)) ? 0.0 : Advance(static_cast<int>(index));
  }
  return thousandths * static_cast<double>(size) / 1000.0;
}

// Runs at the first Draw, so pages can refer to the font before its widths and glyphs are known;
// Finish adds those through the kept pointers. The objects belong to the document.
void EmbeddedCidFont::CreateObjects(PdfDocument& document) {
  PdfVecObjects& objects = *document.GetObjects();
  const std::string baseFont = SubsetTag(postscriptName_ + "/" + resourceName_) + "+" +
                               postscriptName_;
  const double scale = 1000.0 / ftFace_->units_per_EM;

  descriptor_ = objects.CreateObject("FontDescriptor");
  PdfDictionary& d = descriptor_->GetDictionary();
  d.AddKey("FontName", PdfName(baseFont));
  d.AddKey("Flags", PdfVariant(static_cast<pdf_int64>(4)));  // symbolic
  PdfArray bbox;
  for (FT_Pos v : {ftFace_->bbox.xMin, ftFace_->bbox.yMin, ftFace_->bbox.xMax, ftFace_->bbox.yMax}) {
    bbox.push_back(PdfVariant(static_cast<double>(v) * scale));
  }
  d.AddKey("FontBBox", bbox);
  d.AddKey("ItalicAngle", PdfVariant(static_cast<pdf_int64>(0)));
  d.AddKey("Ascent", PdfVariant(ftFace_->ascender * scale));
  d.AddKey("Descent", PdfVariant(ftFace_->descender * scale));
  d.AddKey("CapHeight", PdfVariant(ftFace_->ascender * scale));
  d.AddKey("StemV", PdfVariant(static_cast<pdf_int64>(80)));

  cidFont_ = objects.CreateObject("Font");
  PdfDictionary& c = cidFont_->GetDictionary();
  c.AddKey("Subtype", PdfName("CIDFontType2"));
  c.AddKey("BaseFont", PdfName(baseFont));
  PdfDictionary info;
  info.AddKey("Registry", PdfString("Adobe"));
  info.AddKey("Ordering", PdfString("Identity"));
  info.AddKey("Supplement", PdfVariant(static_cast<pdf_int64>(0)));
  c.AddKey("CIDSystemInfo", info);
  c.AddKey("FontDescriptor", descriptor_->Reference());
  // Identity makes the CID the glyph number, which holds because Finish passes the glyphs in code
  // order.
  c.AddKey("CIDToGIDMap", PdfName("Identity"));

  type0_ = objects.CreateObject("Font");
  PdfDictionary& t = type0_->GetDictionary();
  t.AddKey("Subtype", PdfName("Type0"));
  t.AddKey("BaseFont", PdfName(baseFont));
  t.AddKey("Encoding", PdfName("Identity-H"));
  PdfArray descendants;
  descendants.push_back(cidFont_->Reference());
  t.AddKey("DescendantFonts", descendants);
}

void EmbeddedCidFont::Draw(PdfDocument& document, PdfPainter& painter, const std::u32string& text,
                           float size, double x, double y) {
  if (finished_) return;
  if (type0_ == nullptr) CreateObjects(document);
  // Resources belong to a page, so this is repeated for each draw in case the page has changed.
  painter.GetPage()->AddResource(PdfName(resourceName_), type0_->Reference(), PdfName("Font"));
  // Tz and Tc carry over from earlier text, so they are reset here to keep the drawn advance equal
  // to Width. The resource name goes in unescaped and must therefore be a plain PDF name.
  std::string ops = "BT\n/" + resourceName_ + " " + Fixed3(static_cast<double>(size)) +
                    " Tf\n100 Tz\n0 Tc\n" + Fixed3(x) + " " + Fixed3(y) + " Td\n<";
  for (char32_t ch : text) {
    const Code& code = CodeFor(ch);
    // The position is taken before the next CodeFor can move the vector. The first two new
    // characters give 00010002.
    AppendHex4(ops, static_cast<std::uint32_t>(&code - codes_.data()));
  }
  ops += "> Tj\nET\n";
  painter.GetCanvas()->Append(ops);
}

void EmbeddedCidFont::Finish(PdfDocument& document) {
  // A font that was never drawn has no objects and leaves nothing in the document.
  if (finished_ || type0_ == nullptr) return;
  finished_ = true;
  PdfVecObjects& objects = *document.GetObjects();

  PdfArray widths;
  for (const Code& code : codes_) widths.push_back(PdfVariant(code.width));
  PdfArray w;
  w.push_back(PdfVariant(static_cast<pdf_int64>(0)));
  w.push_back(widths);
  cidFont_->GetDictionary().AddKey("W", w);

  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::size_t> mapped;
  // Code 0 stands for no particular character, so it gets no entry.
  for (std::size_t i = 1; i < codes_.size(); ++i) mapped.push_back(i);
  for (std::size_t start = 0; start < mapped.size(); start += 100) {
    // A bfchar block may hold at most 100 entries, so 250 codes make blocks of 100, 100 and 50.
    const std::size_t end = std::min(mapped.size(), start + 100);
    cmap += std::to_string(end - start) + " beginbfchar\n";
    for (std::size_t k = start; k < end; ++k) {
      cmap += "<";
      AppendHex4(cmap, static_cast<std::uint32_t>(mapped[k]));
      cmap += "> <" + Utf16Hex(codes_[mapped[k]].unicode) + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  PdfObject* toUnicode = objects.CreateObject();
  toUnicode->GetStream()->Set(cmap.data(), static_cast<pdf_long>(cmap.size()));
  type0_->GetDictionary().AddKey("ToUnicode", toUnicode->Reference());

  std::vector<int> glyphs;
  glyphs.reserve(codes_.size());
  // Empty and repeated glyphs stay in the list, since leaving one out would shift every code after
  // it.
  for (const Code& code : codes_) glyphs.push_back(code.glyph);
  FreeTypeSfntReader sfnt(ftFace_);
  if (auto subset = BuildTrueTypeSubset(sfnt, glyphs)) {
    PdfObject* file = objects.CreateObject();
    file->GetDictionary().AddKey("Length1", PdfVariant(static_cast<pdf_int64>(subset->size())));
    file->GetStream()->Set(subset->data(), static_cast<pdf_long>(subset->size()));
    descriptor_->GetDictionary().AddKey("FontFile2", file->Reference());
  }
}

}  // namespace tessaly
