// Page sizes and the picture's place on the page, in page units (one pixel
// of the embedded picture is one PDF unit).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "settings/conversion_settings.h"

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

// What a file that states no resolution counts as, in pixels per inch.
inline constexpr double kUnstatedImagePpi = 72.0;

// The pixel of a picture of xPpi x yPpi pixels per inch, in page units of
// `dpi` per inch: dpi / xPpi by dpi / yPpi. A picture that states no
// resolution (either value not positive) counts as 72 x 72.
PixelSize PixelSizeAt(double dpi, double xPpi, double yPpi);

// A setting that makes the run refuse to start, with the setting named.
class SettingsError : public std::runtime_error {
 public:
  SettingsError(std::string setting, const std::string& message)
      : std::runtime_error(message), setting_(std::move(setting)) {}
  const std::string& setting() const noexcept { return setting_; }

 private:
  std::string setting_;
};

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
// ("marginLeftMm" / "marginTopMm") when negative margins leave no positive
// width or height for this picture.
PageSize PageSizeFromImage(const ConversionSettings& s, double imgW, double imgH);
Placement PlaceImage(const ConversionSettings& s, bool fixedPageSize, double imgW, double imgH,
                     double W, double H);
Placement FitImageToPage(const ConversionSettings& s, double imgW, double imgH, double W,
                         double H);

// Checks made before a run writes anything: throws SettingsError naming the
// setting when margins leave no printable area on a fixed page, and so on.
// setting() is the ConversionSettings field at fault: "dpi", "marginTopMm",
// "marginBottomMm", "marginLeftMm", "marginRightMm" (a pair of margins is
// named by its first, left or top), "pageSizeIndex" or "scaleFactor". Margins
// only matter in fit mode (scaleMode 0); non-finite numbers are refused.
void ValidateGeometry(const ConversionSettings& s, const std::optional<PageSize>& fixed);

}  // namespace tessaly
