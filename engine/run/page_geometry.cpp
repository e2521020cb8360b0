#include "engine/run/page_geometry.h"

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
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, result.ptr);
}

void RequireFinite(double value, const char* setting, const char* what) {
  if (!std::isfinite(value)) {
    throw SettingsError(setting, std::string("The ") + what + " is not a finite number.");
  }
}

}  // namespace

double MmToPageUnits(double mm, double dpi) {
  const double product = mm * dpi;
  return product * kMmFactor;
}

PixelSize PixelSizeAt(double dpi, double xPpi, double yPpi) {
  if (!(xPpi > 0) || !(yPpi > 0)) xPpi = yPpi = kUnstatedImagePpi;
  return {dpi / xPpi, dpi / yPpi};
}

std::string PageSizeNameFromRowText(const std::string& rowText) {
  size_t start = 0;
  while (start < rowText.size() && IsLeadingSpace(rowText[start])) ++start;
  const size_t blank = rowText.find(' ', start);
  if (blank == std::string::npos) return rowText.substr(start);
  return rowText.substr(start, blank - start);
}

std::optional<PageSize> ResolvePageSize(const ConversionSettings& s, const std::string& rowText,
                                        const std::string& catalogPath) {
  if (s.pageSizeIndex == 0) return std::nullopt;

  const std::string name = PageSizeNameFromRowText(rowText);
  double widthMm = 0;
  double heightMm = 0;
  bool found = false;
  {
    // A fresh catalogue for this lookup only: the file may have been edited
    // since the list was filled.
    std::unique_ptr<PageSizeCatalog> catalog =
        catalogPath.empty() ? std::make_unique<PageSizeCatalog>()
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
  if (s.landscape) std::swap(page.width, page.height);

  if (!(page.width > 0) || !(page.height > 0) || !std::isfinite(page.width) ||
      !std::isfinite(page.height)) {
    if (!(s.dpi > 0) || !std::isfinite(s.dpi)) {
      throw SettingsError("dpi", "The resolution " + FormatNumber(s.dpi) +
                                     " dpi gives the page size \"" + name +
                                     "\" no positive width and height.");
    }
    throw SettingsError("pageSizeIndex", "The page size \"" + name + "\" (" +
                                             FormatNumber(widthMm) + " x " +
                                             FormatNumber(heightMm) +
                                             " mm) has no positive width and height.");
  }
  return page;
}

PageSize PageSizeFromImage(const ConversionSettings& s, double imgW, double imgH) {
  PageSize page;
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
  if (!fixedPageSize) {
    p.x = MmToPageUnits(s.marginLeftMm, s.dpi);
    p.y = MmToPageUnits(s.marginBottomMm, s.dpi);
    p.scale = 1.0;
    return p;
  }
  switch (s.scaleMode) {
    case 0:
      return FitImageToPage(s, imgW, imgH, W, H);
    case 1:
      p.x = MmToPageUnits(s.marginLeftMm, s.dpi);
      p.y = MmToPageUnits(s.marginBottomMm, s.dpi);
      p.scale = 1.0;
      break;
    case 2:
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
  if (availW / availH > r) {
    // The printable area is relatively wider: the height limits.
    p.scale = availH / imgH;
    p.x = (availW - r * availH) * 0.5;
    p.y = 0;
  } else {
    const double t = availW / r;
    p.scale = t / imgH;
    p.y = (availH - t) * 0.5;
    p.x = 0;
  }
  p.x = MmToPageUnits(s.marginLeftMm, s.dpi) + p.x;
  p.y = MmToPageUnits(s.marginBottomMm, s.dpi) + p.y;
  return p;
}

void ValidateGeometry(const ConversionSettings& s, const std::optional<PageSize>& fixed) {
  RequireFinite(s.dpi, "dpi", "resolution (dpi)");
  RequireFinite(s.marginTopMm, "marginTopMm", "top margin");
  RequireFinite(s.marginBottomMm, "marginBottomMm", "bottom margin");
  RequireFinite(s.marginLeftMm, "marginLeftMm", "left margin");
  RequireFinite(s.marginRightMm, "marginRightMm", "right margin");
  // Margins of any size are legal in themselves; what matters is the page.
  RequireFinite(MmToPageUnits(s.marginLeftMm + s.marginRightMm, s.dpi), "marginLeftMm",
                "width of the left and right margins");
  RequireFinite(MmToPageUnits(s.marginTopMm + s.marginBottomMm, s.dpi), "marginTopMm",
                "height of the top and bottom margins");
  if (s.scaleMode == 2 && fixed) RequireFinite(s.scaleFactor, "scaleFactor", "scale factor");
  if (!fixed) return;  // each page is sized from its picture (PageSizeFromImage)

  if (!(fixed->width > 0) || !(fixed->height > 0) || !std::isfinite(fixed->width) ||
      !std::isfinite(fixed->height)) {
    throw SettingsError("pageSizeIndex", "The page size has no positive width and height.");
  }
  if (s.scaleMode != 0) return;  // natural size and factor may run past the page edges

  const double availW = fixed->width - MmToPageUnits(s.marginRightMm + s.marginLeftMm, s.dpi);
  const double availH = fixed->height - MmToPageUnits(s.marginTopMm + s.marginBottomMm, s.dpi);
  if (!(availW > 0)) {
    throw SettingsError("marginLeftMm", "The left and right margins (" +
                                            FormatNumber(s.marginLeftMm) + " mm and " +
                                            FormatNumber(s.marginRightMm) +
                                            " mm) leave no printable width on the page.");
  }
  if (!(availH > 0)) {
    throw SettingsError("marginTopMm", "The top and bottom margins (" +
                                           FormatNumber(s.marginTopMm) + " mm and " +
                                           FormatNumber(s.marginBottomMm) +
                                           " mm) leave no printable height on the page.");
  }
}

}  // namespace tessaly
