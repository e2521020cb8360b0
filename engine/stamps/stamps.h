// Header, footer and text watermark: token expansion and placement (the PDF
// writer draws them: engine/pdf/stamp_drawer.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "settings/conversion_settings.h"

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

// A stamp to draw on a page W x H: its text (not yet expanded), font size,
// baseline and alignment in the band from x = 5 to W - 5 (0 left, 1 centre,
// 2 right; any other value left).
struct StampPlacement {
  StampKind kind = StampKind::Header;
  std::string text;
  double size = 0;
  double y = 0;
  int align = 0;
};

// The stamps of a page H high, in drawing order (footer, header,
// watermark), those with an empty text left out.
std::vector<StampPlacement> PlaceStamps(double H, const ConversionSettings& s);

// What the writer draws on a page H high: PlaceStamps with each text
// expanded for `state` at the clock's time.
std::vector<StampPlacement> StampsForPage(double H, const ConversionSettings& s,
                                          const RunState& state, const Clock& clock);

}  // namespace tessaly
