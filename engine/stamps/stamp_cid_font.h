// A TrueType face embedded as a subset (Type0 font, CIDFontType2,
// Identity-H, with a ToUnicode map), for stamp text that PDFDocEncoding
// cannot carry. Codes are handed out per character as text is encoded;
// the subset holding just those glyphs is written by Finish().
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/stamps/stamp_fonts.h"

namespace PoDoFo {
class PdfDocument;
class PdfObject;
class PdfPainter;
}  // namespace PoDoFo

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace tessaly {

class EmbeddedCidFont {
 public:
  // Nothing when the face cannot be opened or is no glyf/loca TrueType.
  // `resourceName` names the font in page resources.
  static std::unique_ptr<EmbeddedCidFont> Open(FT_Library library, const FontFace& face,
                                               std::string resourceName);
  ~EmbeddedCidFont();
  EmbeddedCidFont(const EmbeddedCidFont&) = delete;
  EmbeddedCidFont& operator=(const EmbeddedCidFont&) = delete;

  const FontFace& face() const { return face_; }
  // How many of the (non-control) characters have a glyph.
  std::size_t Covered(const std::u32string& text) const;
  // Advance of the text at `size`, in text space units.
  double Width(const std::u32string& text, float size) const;
  // Draws `text` in one text operation with its baseline starting at (x, y)
  // on the painter's page, registering the font in the page's resources.
  void Draw(PoDoFo::PdfDocument& document, PoDoFo::PdfPainter& painter,
            const std::u32string& text, float size, double x, double y);
  // Writes the widths, the ToUnicode map and the subset. Call once, when no
  // content stream is open.
  void Finish(PoDoFo::PdfDocument& document);

 private:
  EmbeddedCidFont() = default;
  struct Code {
    char32_t unicode = 0;
    int glyph = 0;  // source glyph, or kEmptyGlyph
    double width = 0;  // thousandths of the font size
  };
  double Advance(int glyph) const;
  const Code& CodeFor(char32_t c);
  void CreateObjects(PoDoFo::PdfDocument& document);

  FontFace face_;
  std::string resourceName_;
  FT_Face ftFace_ = nullptr;
  std::string postscriptName_;
  std::vector<Code> codes_;  // code i is glyph i of the subset
  std::map<char32_t, std::uint16_t> codeOf_;
  PoDoFo::PdfObject* type0_ = nullptr;
  PoDoFo::PdfObject* cidFont_ = nullptr;
  PoDoFo::PdfObject* descriptor_ = nullptr;
  bool finished_ = false;
};

}  // namespace tessaly
