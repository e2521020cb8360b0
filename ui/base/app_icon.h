// The application's icon, drawn here in code: a white page with a folded
// corner holding a small landscape picture (sky, sun, two hills) over a red
// band, the mark of "pictures into a document".
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tessaly::ui {

// The icon at one square size in pixels (16 to 256).
QPixmap AppIconPixmap(int size);

// The icon at the usual sizes 16, 24, 32, 48, 64, 128 and 256.
QIcon AppIcon();

}  // namespace tessaly::ui
