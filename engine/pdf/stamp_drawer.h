// Header, footer and text watermark drawn on the pages of one document:
// PDFDocEncoding text in the document's Arial font (not embedded), any
// other text as shaped glyph runs in embedded subsets of the faces that
// have its characters.
#pragma once

#include <memory>
#include <vector>

#include "engine/stamps/stamps.h"
#include "settings/conversion_settings.h"

namespace PoDoFo {
class PdfDocument;
class PdfPainter;
}  // namespace PoDoFo

namespace tessaly {

// One per output document: resolves and caches the fonts the stamps use.
class StampDrawer {
 public:
  explicit StampDrawer(PoDoFo::PdfDocument& document);
  ~StampDrawer();
  StampDrawer(const StampDrawer&) = delete;
  StampDrawer& operator=(const StampDrawer&) = delete;

  // The stamps (their texts expanded: StampsForPage), in order, on the page W
  // wide the painter is set on.
  void Draw(PoDoFo::PdfPainter& painter, double W, const std::vector<StampPlacement>& stamps);

  // Call before the document is closed (writes embedded font subsets).
  void Finish();

  // The characters left out of the stamps drawn since the last call, each
  // character once per stamp, in the order met.
  std::vector<MissingCharacter> TakeMissing();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaly
