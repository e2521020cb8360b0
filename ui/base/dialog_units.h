// Dialog units: dialog layouts are given in units of the dialog font, as
// dialog templates are. One horizontal unit is a quarter of the font's
// average Latin letter advance, one vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>

namespace tessaly::ui {

// a * b / c rounded to the nearest integer, halves away from zero; what
// dialog templates use to turn units into pixels.
int MulDiv(int a, int b, int c);

struct DialogUnits {
  int baseX = 0;  // average advance of the 52 Latin letters, rounded
  int baseY = 0;  // font height in pixels

  int X(int units) const { return MulDiv(units, baseX, 4); }
  int Y(int units) const { return MulDiv(units, baseY, 8); }
  // A rectangle in dialog units as pixels: corners are mapped, so adjacent
  // controls stay adjacent.
  QRect Map(int x, int y, int w, int h) const;
};

// Base units from a total advance of "A..Za..z" and a font height, with the
// template rounding ((advance / 26 + 1) / 2, integer division).
DialogUnits UnitsFromMetrics(int latinAdvance, int fontHeight);

// Base units of a font.
DialogUnits UnitsOf(const QFont& font);

// The family fontconfig answers for `family` in the language `lang`
// (e.g. "SimSun", "zh-cn"); empty when fontconfig has no answer.
QString MatchFamily(const char* family, const char* lang);

// The dialogs' font: "宋体" (SimSun) 9 pt, resolved through fontconfig for
// Simplified Chinese so the face has Chinese glyphs (on Debian the Song-style
// Noto Serif CJK SC).
QFont DialogFont();

}  // namespace tessaly::ui
