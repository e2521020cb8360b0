// The Help button's picture: a 14 x 16 pixel help symbol (a white question
// mark on a blue disc) on a magenta ground that marks the transparent pixels.
#pragma once

#include <QImage>
#include <QRgb>

namespace tessaly::ui {

inline constexpr QRgb kHelpSymbolMask = 0xFF00FF;  // transparent colour of the picture
inline constexpr int kHelpSymbolWidth = 14;
inline constexpr int kHelpSymbolHeight = 16;

// The picture, opaque RGB (Format_RGB32); every pixel outside the disc is
// exactly kHelpSymbolMask.
QImage HelpSymbolBitmap();

}  // namespace tessaly::ui
