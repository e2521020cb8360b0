/*
 * Turns font metrics into pixel geometry for dialog layouts, and picks the font. UnitsOf measures
 * a font and UnitsFromMetrics reduces the sums to two base units; Map then scales rectangles with
 * them through MulDiv. DialogFont gets its family from MatchFamily once and reuses it for the life
 * of the process.
 */
#include "ui/base/dialog_units.h"

#include <fontconfig/fontconfig.h>

#include <QFontMetrics>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tessaly::ui {

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t p = std::int64_t{a} * b;
  const std::int64_t q = c;
  const bool negative = (p < 0) != (q < 0);
  const std::int64_t ap = p < 0 ? -p : p;
  const std::int64_t aq = q < 0 ? -q : q;
  // Adding half the divisor before dividing rounds to nearest: 7 * 6 / 4 gives (42 + 2) / 4 = 11
  // for 10.5, and -7 gives -11 because the sign is put back afterwards.
  const std::int64_t r = (ap + aq / 2) / aq;
  return static_cast<int>(negative ? -r : r);
}

QRect DialogUnits::Map(int x, int y, int w, int h) const {
  const int left = X(x);
  const int top = Y(y);
  // With baseX 6, x = 1 and w = 1 map to the edges 2 and 3, so the width is 1, although X(1) alone
  // is 2.
  return QRect(left, top, X(x + w) - left, Y(y + h) - top);
}

DialogUnits UnitsFromMetrics(int latinAdvance, int fontHeight) {
  // An advance of 330 gives 330 / 26 = 12, then 13 / 2 = 6.
  return DialogUnits{(latinAdvance / 26 + 1) / 2, fontHeight};
}

DialogUnits UnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int advance = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return UnitsFromMetrics(advance, metrics.height());
}

namespace {
struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
}  // namespace

QString MatchFamily(const char* family, const char* lang) {
  if (!FcInit()) return {};
  Pattern pattern(FcPatternCreate());
  if (!pattern) return {};
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (lang && *lang) {
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  }
  // Fontconfig expects both substitutions before FcFontMatch; they bring in the configured aliases
  // and the default values.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return {};
  FcChar8* name = nullptr;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch || !name) return {};
  // The name belongs to the matched pattern, so it is copied before `match` is destroyed on
  // return.
  return QString::fromUtf8(reinterpret_cast<const char*>(name));
}

QFont DialogFont() {
  static const QString family = [] {
    QString f = MatchFamily("SimSun", "zh-cn");
    return f.isEmpty() ? QStringLiteral("SimSun") : f;
  }();
  QFont font(family);
  font.setPointSize(9);
  return font;
}

}  // namespace tessaly::ui
