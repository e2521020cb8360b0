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

  // Advanced.
  // With encrypt: 1 AES-256 (passwords in UTF-8, keys always fresh), 0 RC4
  // with key128's key length. The row of the encryption method list.
  int aes256 = 0;
  // Pages without loss: a JPEG that shows the same picture is embedded as
  // it is, every other frame without loss (imaging/lossless.h), instead of
  // every frame as a quality-99 JPEG.
  int lossless = 0;
  // Each picture takes its size from the resolution its file states (72
  // pixels per inch when it states none) instead of one page unit per
  // pixel: a page sized from its image, and a picture placed at its natural
  // size or times the scale factor, come out at the picture's printed size.
  int dpiFromImage = 0;
  // Searchable pages: the text of every picture is recognised in these
  // languages (Tesseract's names joined by '+', e.g. "chi_sim+eng") and laid
  // over it as invisible text. Empty: none. The hosts check them first
  // (LanguageProblem); the pictures are the same either way.
  std::string ocrLanguages;
};

inline constexpr double kScaleFactorMin = 0.00001;
inline constexpr double kScaleFactorMax = 9999999;

}  // namespace tessaly
