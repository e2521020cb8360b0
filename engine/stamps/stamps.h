// Header, footer and text watermark: token expansion and drawing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "settings/conversion_settings.h"

namespace PoDoFo {
class PdfDocument;
class PdfPainter;
}  // namespace PoDoFo

namespace tessaly {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  LocalTime Now() const override;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(LocalTime t) : t_(t) {}
  LocalTime Now() const override { return t_; }

 private:
  LocalTime t_;
};

// The run state the stamps read.
struct RunState {
  std::string currentFileName;  // file name with extension, no folder
  int pageNumber = 1;
};

// Expands "#$%#" and the ~tokens~ of a copy of a stamp text, in place.
void ExpandStampText(std::string& text, const RunState& state, const Clock& clock);

// Which of the three stamps a text belongs to.
enum class StampKind { Header, Footer, Watermark };

// A character of a stamp that no installed font has: the stamp is drawn
// without it.
struct MissingCharacter {
  char32_t character = 0;
  StampKind stamp = StampKind::Header;
  bool operator<(const MissingCharacter& o) const {
    return character != o.character ? character < o.character : stamp < o.stamp;
  }
};

// One per output document: resolves and caches the fonts the stamps use.
class StampDrawer {
 public:
  StampDrawer(PoDoFo::PdfDocument& document, const Clock& clock);
  ~StampDrawer();
  StampDrawer(const StampDrawer&) = delete;
  StampDrawer& operator=(const StampDrawer&) = delete;

  // Footer, then header, then watermark, on the page the painter is set on.
  void DrawStamps(PoDoFo::PdfPainter& painter, double W, double H, const ConversionSettings& s,
                  const RunState& state);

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
