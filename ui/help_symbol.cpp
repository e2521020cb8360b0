/*
 * Paints a small picture from a character map: HelpSymbolBitmap walks kRows and ColourOf turns
 * each character into a pixel. The height constant sizes the array, but nothing checks the row
 * lengths, so each string needs at least kHelpSymbolWidth characters.
 */
#include "ui/help_symbol.h"

#include <array>

namespace tessaly::ui {

namespace {

// One character a pixel: M the mask colour, B the disc's rim, b the disc,
// W the question mark.
constexpr std::array<const char*, kHelpSymbolHeight> kRows = {
    "MMMMMMMMMMMMMM",  //
    "MMMMMBBBBMMMMM",  //
    "MMMBBbbbbBBMMM",  //
    "MMBbbWWWWbbBMM",  //
    "MBbbWWbbWWbbBM",  //
    "MBbbWWbbWWbbBM",  //
    "BbbbbbbbWWbbbB",  //
    "BbbbbbbWWbbbbB",  //
    "BbbbbbWWbbbbbB",  //
    "BbbbbbWWbbbbbB",  //
    "MBbbbbbbbbbbBM",  //
    "MBbbbbWWbbbbBM",  //
    "MMBbbbWWbbbBMM",  //
    "MMMBBbbbbBBMMM",  //
    "MMMMMBBBBMMMMM",  //
    "MMMMMMMMMMMMMM",  //
};

QRgb ColourOf(char c) {
  switch (c) {
    case 'B':
      return qRgb(0x1f, 0x4e, 0x99);
    case 'b':
      return qRgb(0x3c, 0x7d, 0xd9);
    case 'W':
      return qRgb(0xff, 0xff, 0xff);
    default:
      // The mask constant has no alpha byte; adding it gives 0xffff00ff, the same form qRgb
      // returns. Any character other than B, b and W ends up here.
      return 0xff000000u | kHelpSymbolMask;
  }
}

}  // namespace

QImage HelpSymbolBitmap() {
  QImage image(kHelpSymbolWidth, kHelpSymbolHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHelpSymbolHeight; ++y) {
    const char* row = kRows[static_cast<size_t>(y)];
    for (int x = 0; x < kHelpSymbolWidth; ++x) image.setPixel(x, y, ColourOf(row[x]));
  }
  return image;
}

}  // namespace tessaly::ui
