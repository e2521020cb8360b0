// Every option that shapes a conversion: a plain copyable record with fixed
// defaults. Texts are UTF-8; flags are ints holding 0 or 1; list choices are
// row indexes; lengths are millimetres.
#pragma once

#include <string>

namespace tessaly {

// The values of the list choices, named. The record keeps them as the ints
// (list rows) they are, so each name is an int constant of its scope.
struct OutputType {
  static constexpr int Merged = 0;    // one PDF holding every image
  static constexpr int PerImage = 1;  // one PDF per image and frame
};
struct ScaleMode {
  static constexpr int Fit = 0;      // fitted to the page within the margins
  static constexpr int Natural = 1;  // one page unit per pixel
  static constexpr int Factor = 2;   // times scaleFactor
};
struct Align {
  static constexpr int Left = 0;
  static constexpr int Center = 1;
  static constexpr int Right = 2;
};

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
  int headerAlign = Align::Left;
  int footerAlign = Align::Left;
  int watermarkPosition = 0;  // 0..8: top/middle/bottom x left/centre/right
  double watermarkSizeMm = 4;

  // Main-window choices.
  int scaleMode = ScaleMode::Fit;
  int landscape = 0;
  std::string outputPath;
  double scaleFactor = 1.0;
  int outputType = OutputType::Merged;
  int pageSizeIndex = 0;  // 0 = each page takes its image's size; n = list row n
};

inline constexpr double kScaleFactorMin = 0.00001;
inline constexpr double kScaleFactorMax = 9999999;

}  // namespace tessaly
