/*
 * Builds a mouse cursor from a character map. LinkCursorImage paints the map into the top left
 * corner of a clear image, and LinkCursor turns that into a pixmap with its hot spot, which needs
 * a running GUI application.
 */
#include "ui/link_cursor.h"

#include <QPixmap>
#include <array>
#include <cstring>

namespace tessaly::ui {

namespace {

// X outline, o inside, anything else transparent. Row 0 holds the finger tip.
constexpr std::array<const char*, 19> kHand = {
    "     XX          ",  //
    "    XooX         ",  //
    "    XooX         ",  //
    "    XooX         ",  //
    "    XooXXX       ",  //
    "    XooXooXXX    ",  //
    "    XooXooXooXXX ",  //
    "    XooXooXooXooX",  //
    " XX XooXooXooXooX",  //
    "XooXXoooooooooooX",  //
    "XoooXoooooooooooX",  //
    " XooooooooooooooX",  //
    "  XoooooooooooooX",  //
    "  XooooooooooooX ",  //
    "   XoooooooooooX ",  //
    "   XooooooooooX  ",  //
    "    XoooooooooX  ",  //
    "    XoooooooooX  ",  //
    "    XXXXXXXXXXX  ",  //
};

}  // namespace

QImage LinkCursorImage() {
  QImage image(32, 32, QImage::Format_ARGB32);
  // A new QImage is uninitialised, and the loop below never reaches rows 19 to 31.
  image.fill(0u);
  for (size_t y = 0; y < kHand.size(); ++y) {
    const char* row = kHand[y];
    const size_t n = std::strlen(row);
    for (size_t x = 0; x < n; ++x) {
      // qRgb sets alpha to 255, so outline and inside are opaque, while 0u is fully transparent.
      const QRgb c = row[x] == 'X' ? qRgb(0, 0, 0) : row[x] == 'o' ? qRgb(0xFF, 0xFF, 0xFF) : 0u;
      image.setPixel(static_cast<int>(x), static_cast<int>(y), c);
    }
  }
  return image;
}

QCursor LinkCursor() {
  // Row 0 has its outline in columns 5 and 6, so moving the hand in the map means moving the hot
  // spot too.
  return QCursor(QPixmap::fromImage(LinkCursorImage()), kLinkCursorHotSpot.x(),
                 kLinkCursorHotSpot.y());
}

}  // namespace tessaly::ui
