/*
 * Computes page sizes and picture placement in page units, and refuses settings that give no
 * usable page. ResolvePageSize yields a fixed size or none; without one, PageSizeFromImage sizes a
 * page from its picture and PlaceImage only applies the margins. ValidateGeometry takes the
 * resolved size and checks it against the margins and the limits that UserUnitFor works with. The
 * functions share no state, but FitImageToPage relies on positive picture sides and printable
 * area. Range tests are mostly written as !(x > 0), since a NaN fails every comparison and is
 * refused that way too.
 */
#include "engine/run/page_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

#include "settings/page_size_catalog.h"

namespace tessaly {

namespace {

bool IsLeadingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Shortest form, always with a full stop whatever the process locale.
std::string FormatNumber(double v) {
  // The shortest form of a double needs at most 24 characters, so the conversion cannot run out of
  // room.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, result.ptr);
}

// Rounded to a whole number, without exponent.
std::string FormatWhole(double v) {
  // Fixed notation writes every digit: the largest double has 309 before the point.
  char buf[400];
  const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
  return std::string(buf, result.ptr);
}

void RequireFinite(double value, const char* setting, const char* what) {
  if (!std::isfinite(value)) {
    throw SettingsError(setting, std::string("The ") + what + " is not a finite number.");
  }
}

}  // namespace

double MmToPageUnits(double mm, double dpi) {
  // The product is taken first because floating-point rounding depends on the order; regrouping
  // could change the last bits of a size. 25.4 mm at 300 dpi gives 7620, then about 300 units.
  const double product = mm * dpi;
  return product * kMmFactor;
}

double UserUnitFor(const PageSize& page) {
  // The longer side alone decides the unit, as both sides are divided by the same number. A side
  // of 20000 gives 1388.9 thousandths, rounded up to 1.389, which stores it as about 14399.
  const double side = std::max(page.width, page.height);
  if (!(page.width > 0) || !(page.height > 0) || !std::isfinite(side)) return 0;
  if (side <= kMaxPageSide) return 1;
  if (side > kMaxPageSide * kMaxUserUnit) return 0;
  // Thousandths, rounded up; one more where rounding left the side a hair over.
  double unit = std::ceil(side / kMaxPageSide * 1000) / 1000;
  if (side / unit > kMaxPageSide) unit += 0.001;
  // Rounding up or the extra thousandth could pass the limit for a side close to 1 080 000 units.
  return std::min(unit, kMaxUserUnit);
}

std::string PageSizeProblem(const PageSize& page) {
  if (UserUnitFor(page) > 0) return {};
  // Tested before the size is blamed, because UserUnitFor gives 0 for both kinds of fault.
  if (!(page.width > 0) || !(page.height > 0) || !std::isfinite(page.width) ||
      !std::isfinite(page.height)) {
    return "the page would have no positive, finite width and height";
  }
  return "the page would be " + FormatWhole(page.width) + " x " + FormatWhole(page.height) +
         " units, more than the " + FormatWhole(kMaxPageSide * kMaxUserUnit) +
         " a side that PDF readers can show";
}

PageTurn TurnFromUpright(int degrees, const PageSize& upright) {
  // The viewer turns the stored page clockwise; these turn the upright one
  // back, counter-clockwise, onto it.
  switch (degrees) {
    case 0:
      return {};
    case 90:
      // Gives x' = height - y and y' = x. On an upright page of 600 x 800 the corner (0, 0) lands
      // at (800, 0) of the stored 800 x 600 page; the offset keeps the result at positive
      // coordinates.
      return {0, 1, -1, 0, upright.height, 0};
    case 180:
      return {-1, 0, 0, -1, upright.width, upright.height};
    case 270:
      // The opposite quarter turn, x' = y and y' = width - x: on the same page (600, 0) lands at
      // (0, 0).
      return {0, -1, 1, 0, 0, upright.width};
    default:
      break;
  }
  throw std::invalid_argument("a page turns by 0, 90, 180 or 270 degrees, not " +
                              std::to_string(degrees));
}

PageSize StoredPageSize(int degrees, const PageSize& upright) {
  // Must swap for the same angles as TurnFromUpright, whose offsets assume it. Other angles are
  // not refused here but there.
  if (degrees == 90 || degrees == 270) return {upright.height, upright.width};
  return upright;
}

PixelSize PixelSizeAt(double dpi, double xPpi, double yPpi) {
  // One unusable value discards both, so a half-stated resolution cannot stretch the picture. At
  // 144 dpi an unstated one gives pixels of 2 x 2 units.
  if (!(xPpi > 0) || !(yPpi > 0)) xPpi = yPpi = kUnstatedImagePpi;
  return {dpi / xPpi, dpi / yPpi};
}

std::string PageSizeNameFromRowText(const std::string& rowText) {
  size_t start = 0;
  while (start < rowText.size() && IsLeadingSpace(rowText[start])) ++start;
  // Only a space ends the name, though tabs and line breaks are skipped before it: "  A4 210 x
  // 297" gives "A4". A text of nothing but white space gives an empty name.
  const size_t blank = rowText.find(' ', start);
  if (blank == std::string::npos) return rowText.substr(start);
  return rowText.substr(start, blank - start);
}

std::optional<PageSize> ResolvePageSize(const ConversionSettings& s, const std::string& rowText,
                                        const std::string& catalogPath) {
  // Row 0 returns before the row text or the catalogue is looked at.
  if (s.pageSizeIndex == 0) return std::nullopt;

  const std::string name = PageSizeNameFromRowText(rowText);
  double widthMm = 0;
  double heightMm = 0;
  bool found = false;
  {
    // A fresh catalogue for this lookup only: the file may have been edited
    // since the list was filled.
    std::unique_ptr<PageSizeCatalog> catalog = catalogPath.empty()
                                                   ? std::make_unique<PageSizeCatalog>()
                                                   : std::make_unique<PageSizeCatalog>(catalogPath);
    found = catalog->Lookup(name, widthMm, heightMm);
  }
  if (!found) {
    throw SettingsError("pageSizeIndex", "The page size \"" + name +
                                             "\" is not in the page-size list (PageSize.txt).");
  }
  return SizedPage(s, name, widthMm, heightMm);
}

PageSize SizedPage(const ConversionSettings& s, const std::string& name, double widthMm,
                   double heightMm) {
  PageSize page{MmToPageUnits(widthMm, s.dpi), MmToPageUnits(heightMm, s.dpi)};
  // The sides are exchanged whatever their order, so a size listed wider than high comes out
  // upright. A4 at 72 dpi, about 595 x 842, becomes 842 x 595.
  if (s.landscape) std::swap(page.width, page.height);

  if (!(page.width > 0) || !(page.height > 0) || !std::isfinite(page.width) ||
      !std::isfinite(page.height)) {
    // A bad resolution spoils every size, so it is blamed before the page size.
    if (!(s.dpi > 0) || !std::isfinite(s.dpi)) {
      throw SettingsError("dpi", "The resolution " + FormatNumber(s.dpi) +
                                     " dpi gives the page size \"" + name +
                                     "\" no positive width and height.");
    }
    throw SettingsError("pageSizeIndex",
                        "The page size \"" + name + "\" (" + FormatNumber(widthMm) + " x " +
                            FormatNumber(heightMm) + " mm) has no positive width and height.");
  }
  return page;
}

PageSize PageSizeFromImage(const ConversionSettings& s, double imgW, double imgH) {
  PageSize page;
  // With margins of 10 mm on each side at 254 dpi, a picture 1000 wide gives a page of 1200.
  page.width = MmToPageUnits(s.marginRightMm + s.marginLeftMm, s.dpi) + imgW;
  page.height = MmToPageUnits(s.marginBottomMm + s.marginTopMm, s.dpi) + imgH;
  if (!(page.width > 0) || !std::isfinite(page.width)) {
    throw SettingsError("marginLeftMm",
                        "The left and right margins leave a page of no positive width for a "
                        "picture " +
                            FormatNumber(imgW) + " pixels wide.");
  }
  if (!(page.height > 0) || !std::isfinite(page.height)) {
    throw SettingsError("marginTopMm",
                        "The top and bottom margins leave a page of no positive height for a "
                        "picture " +
                            FormatNumber(imgH) + " pixels high.");
  }
  return page;
}

Placement PlaceImage(const ConversionSettings& s, bool fixedPageSize, double imgW, double imgH,
                     double W, double H) {
  Placement p;  // x = 0, y = 0, scale = 1
  // Here the page was made to fit the picture, so the scale mode, W and H play no part.
  if (!fixedPageSize) {
    p.x = MmToPageUnits(s.marginLeftMm, s.dpi);
    p.y = MmToPageUnits(s.marginBottomMm, s.dpi);
    p.scale = 1.0;
    return p;
  }
  switch (s.scaleMode) {
    case ScaleMode::Fit:
      return FitImageToPage(s, imgW, imgH, W, H);
    case ScaleMode::Natural:
      p.x = MmToPageUnits(s.marginLeftMm, s.dpi);
      p.y = MmToPageUnits(s.marginBottomMm, s.dpi);
      p.scale = 1.0;
      break;
    case ScaleMode::Factor:
      p.scale = s.scaleFactor;
      p.x = MmToPageUnits(s.marginLeftMm, s.dpi);
      p.y = MmToPageUnits(s.marginBottomMm, s.dpi);
      break;
    default:
      break;
  }
  return p;
}

Placement FitImageToPage(const ConversionSettings& s, double imgW, double imgH, double W,
                         double H) {
  const double availW = W - MmToPageUnits(s.marginRightMm + s.marginLeftMm, s.dpi);
  const double availH = H - MmToPageUnits(s.marginTopMm + s.marginBottomMm, s.dpi);
  const double r = imgW / imgH;
  Placement p;
  // Comparing width-to-height ratios shows which side fills up first. Equal ratios take the other
  // branch, where the centring offset comes out as 0.
  if (availW / availH > r) {
    // The printable area is relatively wider: the height limits.
    p.scale = availH / imgH;
    p.x = (availW - r * availH) * 0.5;
    p.y = 0;
  } else {
    // Height of the picture once it fills the width. For 300 x 200 in an area of 600 x 800, r is
    // 1.5, t is 400, the scale is 2 and 200 units stay free above and below.
    const double t = availW / r;
    p.scale = t / imgH;
    p.y = (availH - t) * 0.5;
    p.x = 0;
  }
  // Until here the offsets are relative to the printable area; the margins move them onto the
  // page, with y measured from the bottom.
  p.x = MmToPageUnits(s.marginLeftMm, s.dpi) + p.x;
  p.y = MmToPageUnits(s.marginBottomMm, s.dpi) + p.y;
  return p;
}

void ValidatePageSetup(const ConversionSettings& s) {
  if (!(s.dpi > 0 && s.dpi <= kMaxDpi)) {
    throw SettingsError("dpi",
                        "The resolution " + FormatNumber(s.dpi) +
                            " dpi is not over 0 and at most " + FormatNumber(kMaxDpi) + ".",
                        SettingsProblem::OutOfRange);
  }
  const struct {
    double mm;
    const char* field;
    const char* what;
  } margins[] = {{s.marginTopMm, "marginTopMm", "top"},
                 {s.marginBottomMm, "marginBottomMm", "bottom"},
                 {s.marginLeftMm, "marginLeftMm", "left"},
                 {s.marginRightMm, "marginRightMm", "right"}};
  // The first margin out of range is the one reported, in the order top, bottom, left, right.
  for (const auto& m : margins) {
    if (!(m.mm >= 0 && m.mm <= kMaxMarginMm)) {
      throw SettingsError(m.field,
                          std::string("The ") + m.what + " margin " + FormatNumber(m.mm) +
                              " mm is not from 0 to " + FormatNumber(kMaxMarginMm) + " mm.",
                          SettingsProblem::OutOfRange);
    }
  }
}

void ValidateGeometry(const ConversionSettings& s, const std::optional<PageSize>& fixed) {
  // Comes first so that the sums below are built from a finite dpi and margins that are not
  // negative.
  ValidatePageSetup(s);
  const double marginsW = MmToPageUnits(s.marginRightMm + s.marginLeftMm, s.dpi);
  const double marginsH = MmToPageUnits(s.marginTopMm + s.marginBottomMm, s.dpi);
  if (!fixed) {
    // Each page is its picture plus the margins: the margins alone must
    // leave room for a picture within what readers show.
    const double most = kMaxPageSide * kMaxUserUnit;
    // Strictly less, since margins that reach the limit exactly would leave nothing for a picture.
    if (!(marginsW < most)) {
      throw SettingsError("marginLeftMm",
                          "The left and right margins (" + FormatNumber(s.marginLeftMm) +
                              " mm and " + FormatNumber(s.marginRightMm) + " mm at " +
                              FormatNumber(s.dpi) + " dpi) alone make a page wider than the " +
                              FormatNumber(most) + " units PDF readers can show.",
                          SettingsProblem::PageTooLarge);
    }
    if (!(marginsH < most)) {
      throw SettingsError("marginTopMm",
                          "The top and bottom margins (" + FormatNumber(s.marginTopMm) +
                              " mm and " + FormatNumber(s.marginBottomMm) + " mm at " +
                              FormatNumber(s.dpi) + " dpi) alone make a page taller than the " +
                              FormatNumber(most) + " units PDF readers can show.",
                          SettingsProblem::PageTooLarge);
    }
    return;
  }
  // Checked only in the mode that uses it, so a leftover factor cannot refuse a run in another
  // mode.
  if (s.scaleMode == ScaleMode::Factor) RequireFinite(s.scaleFactor, "scaleFactor", "scale factor");

  if (!(fixed->width > 0) || !(fixed->height > 0) || !std::isfinite(fixed->width) ||
      !std::isfinite(fixed->height)) {
    throw SettingsError("pageSizeIndex", "The page size has no positive width and height.");
  }
  if (const std::string problem = PageSizeProblem(*fixed); !problem.empty()) {
    throw SettingsError("pageSizeIndex", "At " + FormatNumber(s.dpi) + " dpi " + problem + ".",
                        SettingsProblem::PageTooLarge);
  }
  // The fixed size is already swapped for landscape, so the left and right margins are held
  // against the width as finally laid out.
  if (!(fixed->width - marginsW > 0)) {
    throw SettingsError("marginLeftMm",
                        "The left and right margins (" + FormatNumber(s.marginLeftMm) + " mm and " +
                            FormatNumber(s.marginRightMm) +
                            " mm) leave no printable width on the page.",
                        SettingsProblem::NoPrintableArea);
  }
  if (!(fixed->height - marginsH > 0)) {
    throw SettingsError("marginTopMm",
                        "The top and bottom margins (" + FormatNumber(s.marginTopMm) + " mm and " +
                            FormatNumber(s.marginBottomMm) +
                            " mm) leave no printable height on the page.",
                        SettingsProblem::NoPrintableArea);
  }
}

}  // namespace tessaly
