// What the stamp module (libtessaly_stamps.so, stamp_painter.cpp) hands
// StampDrawer: the drawing of one document's stamps, behind an interface
// so that the program links neither the shaping nor its libraries.
#pragma once

#include <vector>

#include "engine/stamps/stamps.h"

namespace PoDoFo {
class PdfDocument;
class PdfPainter;
}  // namespace PoDoFo

namespace tessaly {

class StampPainter {
 public:
  virtual ~StampPainter() = default;
  // As StampDrawer's.
  virtual void Draw(PoDoFo::PdfPainter& painter, double W,
                    const std::vector<StampPlacement>& stamps) = 0;
  virtual void Finish() = 0;
  virtual std::vector<MissingCharacter> TakeMissing() = 0;
};

using MakeStampPainterFunction = StampPainter* (*)(PoDoFo::PdfDocument& document);
inline constexpr char kMakeStampPainterSymbol[] = "TessalyMakeStampPainter";

}  // namespace tessaly
