// Page sizes and the picture's place on the page, in page units (one pixel
// of the embedded picture is one PDF unit).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "settings/conversion_settings.h"
#include "settings/errors.h"

namespace tessaly {

inline constexpr double kMmFactor = 0.03937007874015748;

// (mm * dpi) * 0.03937007874015748, in that order.
double MmToPageUnits(double mm, double dpi);

struct PageSize {
  double width = 0;
  double height = 0;
};

// Page units that one pixel of the picture covers, across and up.
struct PixelSize {
  double width = 1.0;
  double height = 1.0;
};

struct Placement {
  double x = 0;
  double y = 0;
  double scale = 1.0;
  // One page unit per pixel, unless the picture takes its size from the
  // resolution its file states (PixelSizeAt): then the picture's size in
  // the functions below is its pixels times this, and `scale` applies on top.
  PixelSize pixel;
};

// A page shown turned clockwise by 90, 180 or 270 degrees (its /Rotate):
// it is stored as the upright page turned back (for a quarter turn, width
// and height swap), and what is drawn on the upright page reaches the
// stored one through this matrix (a b c d e f, as PDF's cm operator takes
// it: x' = a x + c y + e, y' = b x + d y + f).
struct PageTurn {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // The upright point (x, y) on the stored page.
  double X(double x, double y) const { return a * x + c * y + e; }
  double Y(double x, double y) const { return b * x + d * y + f; }
};
// `degrees` 0 gives the identity; any other value than 0, 90, 180 or 270
// throws std::invalid_argument.
PageTurn TurnFromUpright(int degrees, const PageSize& upright);
// The size of the stored page.
PageSize StoredPageSize(int degrees, const PageSize& upright);

// What a file that states no resolution counts as, in pixels per inch.
inline constexpr double kUnstatedImagePpi = 72.0;

// The pixel of a picture of xPpi x yPpi pixels per inch, in page units of
// `dpi` per inch: dpi / xPpi by dpi / yPpi. A picture that states no
// resolution (either value not positive) counts as 72 x 72.
PixelSize PixelSizeAt(double dpi, double xPpi, double yPpi);

// Readers take page sides of 14 400 units at most. A larger page is written
// in larger units: its /UserUnit (PDF 1.6) gives the points one unit of the
// page stands for, its media box is divided by that, and everything on it
// is drawn scaled by 1 / that, so that its printed size stays the same.
// Readers take a user unit up to 75.
inline constexpr double kMaxPageSide = 14400;
inline constexpr double kMaxUserUnit = 75;

// The user unit a page of `page` units is written in: 1 when both sides are
// within 14 400, else the smallest multiple of 0.001 that brings the longer
// side within 14 400. 0 when the page cannot be written at all: a side over
// 14 400 x 75 units, not positive or not finite.
double UserUnitFor(const PageSize& page);

// Why no reader could show a page of `page` units (UserUnitFor gives 0), in
// plain words; empty when it can be written.
std::string PageSizeProblem(const PageSize& page);

// The bounds a run checks before it writes anything.
inline constexpr double kMaxDpi = 10000;
inline constexpr double kMaxMarginMm = 5080;

// The page-size name of a list row's text: leading white space removed,
// cut before the first blank.
std::string PageSizeNameFromRowText(const std::string& rowText);

// Once per run. Row 0 (pageSizeIndex 0) gives no fixed size. Otherwise the
// name is looked up in a fresh catalogue read from catalogPath (empty: the
// default location), converted and swapped for landscape. Throws
// SettingsError when the name finds no entry or the page is not positive.
std::optional<PageSize> ResolvePageSize(const ConversionSettings& s, const std::string& rowText,
                                        const std::string& catalogPath = {});

// A page of widthMm x heightMm in page units, swapped for landscape (the
// second half of ResolvePageSize). `name` names the size in the errors.
PageSize SizedPage(const ConversionSettings& s, const std::string& name, double widthMm,
                   double heightMm);

// Page-size row 0: the picture plus the margins. Throws SettingsError
// ("marginLeftMm" / "marginTopMm") when the margins leave no positive,
// finite width or height for this picture.
PageSize PageSizeFromImage(const ConversionSettings& s, double imgW, double imgH);
Placement PlaceImage(const ConversionSettings& s, bool fixedPageSize, double imgW, double imgH,
                     double W, double H);
Placement FitImageToPage(const ConversionSettings& s, double imgW, double imgH, double W, double H);

// The page setup alone, whatever the page size: dpi over 0 and at most
// 10 000, each margin from 0 to 5 080 mm (non-finite numbers refused).
// Throws SettingsError (OutOfRange) naming the field: "dpi", "marginTopMm",
// "marginBottomMm", "marginLeftMm" or "marginRightMm".
void ValidatePageSetup(const ConversionSettings& s);

// Checks made before a run writes anything, for every page-size mode:
// ValidatePageSetup; then on a fixed page a positive printable area (in
// every scale mode) and a size readers can show; with pages sized from
// their pictures, margins that leave readers room for a picture. Throws
// SettingsError naming the field at fault (a pair of margins is named by
// its first, left or top; the page size by "pageSizeIndex"; a non-finite
// scale factor by "scaleFactor").
void ValidateGeometry(const ConversionSettings& s, const std::optional<PageSize>& fixed);

}  // namespace tessaly
