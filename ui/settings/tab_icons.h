// The settings dialog's tab icons, drawn here in code: a strip of five
// 16x16 icons on a transparent ground.
//   0  an orange star
//   1  a window frame (blue caption bar, white client area)
//   2  a page with a folded corner and a few lines of text
//   3  a bar chart with a pencil across it
//   4  a grey gear wheel
#pragma once

#include <QIcon>
#include <QImage>

namespace tessaly::ui {

inline constexpr int kTabIconSize = 16;
inline constexpr int kTabIconCount = 5;

// The icons side by side (80x16, ARGB32 premultiplied).
QImage TabIconStrip();

// Icon `index` (0..4) cut from the strip.
QIcon TabIcon(int index);

}  // namespace tessaly::ui
