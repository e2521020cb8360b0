// The link cursor: a pointing hand, white with a black outline, the tip of
// its index finger at the hot spot (5, 0).
#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>

namespace tessaly::ui {

inline constexpr QPoint kLinkCursorHotSpot{5, 0};

// The cursor's picture, 32 x 32 ARGB; pixels off the hand are transparent.
QImage LinkCursorImage();

QCursor LinkCursor();

}  // namespace tessaly::ui
