/*
 * Draws the icon from vector shapes laid out on a fixed grid and scaled to the requested size, so
 * every size in AppIcon is drawn afresh rather than resampled from another.
 */
#include "ui/base/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace tessaly::ui {

QPixmap AppIconPixmap(int size) {
  QPixmap pixmap(size, size);
  // A new pixmap's contents are undefined until filled.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Pen widths scale as well: at size 16 the factor is 0.25, so the page spans x 3 to 13.5 and its
  // 2-unit outline is half a pixel.
  p.scale(size / 64.0, size / 64.0);  // drawn on a 64 x 64 grid

  // Page with a folded top-right corner.
  QPainterPath page;
  page.moveTo(12, 4);
  page.lineTo(42, 4);
  page.lineTo(54, 16);
  page.lineTo(54, 60);
  page.lineTo(12, 60);
  page.closeSubpath();
  p.setPen(QPen(QColor(0x55, 0x5b, 0x66), 2));
  p.setBrush(Qt::white);
  p.drawPath(page);
  // Shares the points (42, 4) and (54, 16) with the page's cut corner; move them together.
  QPainterPath fold;
  fold.moveTo(42, 4);
  fold.lineTo(42, 16);
  fold.lineTo(54, 16);
  fold.closeSubpath();
  p.setBrush(QColor(0xd5, 0xda, 0xe1));
  p.drawPath(fold);

  // The picture: sky, sun, two hills.
  const QRectF picture(17, 20, 32, 22);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x7c, 0xc4, 0xf2));
  p.drawRect(picture);
  p.setBrush(QColor(0xff, 0xc8, 0x2e));
  p.drawEllipse(QPointF(41, 26), 3.5, 3.5);
  // The hills run past the picture, to x 15 and 51 and down to y 44; the clip trims them.
  p.setClipRect(picture);
  p.setBrush(QColor(0x3f, 0x9b, 0x4a));
  QPainterPath hills;
  hills.moveTo(15, 44);
  hills.lineTo(27, 29);
  hills.lineTo(35, 38);
  hills.lineTo(40, 33);
  hills.lineTo(51, 44);
  hills.closeSubpath();
  p.drawPath(hills);
  // The band starts at y 47, below the picture's edge at 42, and would vanish if still clipped.
  p.setClipping(false);

  // Red band at the foot of the page.
  p.setBrush(QColor(0xd2, 0x2f, 0x27));
  p.drawRect(QRectF(17, 47, 32, 8));
  return pixmap;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(AppIconPixmap(size));
  return icon;
}

}  // namespace tessaly::ui
