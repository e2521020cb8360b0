// One face of the stamps embedded in the document as a subset: a Type0
// font (Identity-H) over a CIDFontType2 (TrueType outlines, FontFile2,
// a CIDToGIDMap) or a CIDFontType0 (CFF outlines, FontFile3 /
// CIDFontType0C), with widths and a ToUnicode map so that the text
// extracts as typed. The writer side of the shaped glyph runs: codes are
// handed out as runs are drawn; the subset holding just those glyphs is
// written by Finish().
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/stamps/stamp_shaping.h"

namespace PoDoFo {
class PdfDocument;
class PdfObject;
class PdfCanvas;
}  // namespace PoDoFo

namespace tessaly {

class EmbeddedCidFont {
 public:
  // `resourceName` names the font in page resources.
  EmbeddedCidFont(const StampFont& font, std::string resourceName);
  EmbeddedCidFont(const EmbeddedCidFont&) = delete;
  EmbeddedCidFont& operator=(const EmbeddedCidFont&) = delete;

  const StampFont& font() const { return font_; }
  // The operators that draw `run` at `size` from the current point inside
  // a text object (font selection, then the glyphs with the shaped
  // advances and offsets), registering the font in the page's resources.
  std::string RunOperators(PoDoFo::PdfDocument& document, PoDoFo::PdfCanvas& page,
                           const GlyphRun& run, float size);
  // Writes the widths, the ToUnicode map and the subset. Call once, when no
  // content stream is open.
  void Finish(PoDoFo::PdfDocument& document);

 private:
  struct Code {
    unsigned glyph = 0;
    std::u32string text;
    double width = 0;  // thousandths of the font size
  };
  unsigned CodeFor(const ShapedGlyph& glyph);
  void CreateObjects(PoDoFo::PdfDocument& document);

  const StampFont& font_;
  std::string resourceName_;
  std::map<unsigned, Code> codes_;
  // TrueType: codes are handed out in turn, one per glyph and text.
  std::map<std::pair<unsigned, std::u32string>, unsigned> codeOf_;
  PoDoFo::PdfObject* type0_ = nullptr;
  PoDoFo::PdfObject* cidFont_ = nullptr;
  PoDoFo::PdfObject* descriptor_ = nullptr;
  bool finished_ = false;
};

}  // namespace tessaly
