// Recognised words laid over a page as invisible text (render mode 3), so
// that readers find, select and copy them where they stand on the picture.
//
// The font has no visible glyphs: a Type 3 font of the page's own whose
// glyphs draw nothing, each half an em wide, one code a distinct character
// (fonts of 255 characters each as the page needs), with a ToUnicode map so
// that every script extracts. Each word is set at the height of its box,
// its baseline on the box's bottom, and scaled across (Tz) to the box's width.
#pragma once

#include <string>

#include "engine/ocr/recognised_text.h"

namespace PoDoFo {
class PdfDocument;
class PdfCanvas;
}  // namespace PoDoFo

namespace tessaly {

// Where a word goes on the page: the picture's rectangle is (x, y) (lower
// left, page units) by w x h; the word's box is in the pixels of a picture
// of `text.width` x `text.height`.
struct LaidWord {
  double x = 0;         // left of the box
  double baseline = 0;  // bottom of the box
  double size = 0;      // font size: the box's height
  double width = 0;     // the box's width
};
LaidWord LayWord(const RecognisedWord& word, const RecognisedText& text, double x, double y,
                 double w, double h);

// Glyph width of the font, in thousandths of the font size.
constexpr int kTextLayerGlyphWidth = 500;

// The content operators of the text layer (between q and Q), its fonts
// added to the document and to the page's resources. Empty for no words.
std::string TextLayerOperators(PoDoFo::PdfDocument& document, PoDoFo::PdfCanvas& page,
                               const RecognisedText& text, double x, double y, double w,
                               double h);

}  // namespace tessaly
