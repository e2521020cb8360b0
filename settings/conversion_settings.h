// Every option that shapes a conversion: a plain copyable record with fixed
// defaults. Texts are UTF-8; flags are ints holding 0 or 1; list choices are
// row indexes; lengths are millimetres.
#pragma once

#include <string>

namespace tessaly {

struct ConversionSettings {
  // Document information.
  std::string title;
  std::string subject;
  std::string author;
  std::string keywords;
  std::string creator;

  // Encryption.
  std::string ownerPassword;
  std::string userPassword;
  int allowPrint = 0;
  int allowCopy = 0;
  int allowModify = 0;
  int encrypt = 0;
  int key128 = 1;

  // Page setup.
  double marginTopMm = 0;
  double marginBottomMm = 0;
  double marginLeftMm = 0;
  double marginRightMm = 0;
  double dpi = 72;

  // Stamps.
  std::string footerText;
  std::string headerText;
  std::string watermarkText;
  int headerAlign = 0;        // 0 left, 1 centre, 2 right
  int footerAlign = 0;        // 0 left, 1 centre, 2 right
  int watermarkPosition = 0;  // 0..8: top/middle/bottom x left/centre/right
  double watermarkSizeMm = 4;

  // Main-window choices.
  int scaleMode = 0;  // 0 fit, 1 natural size, 2 scaleFactor
  int landscape = 0;
  std::string outputPath;
  double scaleFactor = 1.0;
  int outputType = 0;     // 0 one merged PDF, 1 one PDF per image and frame
  int pageSizeIndex = 0;  // 0 = each page takes its image's size; n = list row n
};

inline constexpr double kScaleFactorMin = 0.00001;
inline constexpr double kScaleFactorMax = 9999999;

}  // namespace tessaly
