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
#include "engine/run/page_geometry.h"

namespace PoDoFo {
class PdfDocument;
class PdfCanvas;
class PdfPainter;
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
                               const RecognisedText& text, double x, double y, double w, double h);

// The same between q and Q, drawn through `turn` when one is given (a
// page stored turned: the words are laid on the upright page). Empty for
// no words.
std::string TextLayerContent(PoDoFo::PdfDocument& document, PoDoFo::PdfCanvas& page,
                             const RecognisedText& text, double x, double y, double w, double h,
                             const PageTurn* turn);

// Draws the text layer of `text` (none: nothing) on the painter's page over
// the picture placed at `placement`, shown w x h page units; through `turn`
// when the page is stored turned.
void DrawTextLayer(PoDoFo::PdfDocument& document, PoDoFo::PdfPainter& painter,
                   const RecognisedText* text, const Placement& placement, double w, double h,
                   const PageTurn* turn);

}  // namespace tessaly
