// The main window's pictures, drawn here in code: the banner across the
// top and the two orientation pictures beside the radios.
#pragma once

#include <QPixmap>

namespace tessaly::ui {

inline constexpr int kBannerWidth = 655;
inline constexpr int kBannerHeight = 82;

// The banner (655 x 82): a blue band fading to white, the application icon,
// the program's name and what it does.
QPixmap BannerPixmap();

// A page lying on its side (58 x 39) and an upright page (39 x 58), each
// holding a small picture and a few lines of text.
QPixmap LandscapePagePixmap();
QPixmap PortraitPagePixmap();

}  // namespace tessaly::ui
