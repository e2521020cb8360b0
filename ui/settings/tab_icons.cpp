#include "ui/settings/tab_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <cmath>
#include <numbers>

namespace tessaly::ui {

namespace {

// A shape's fill, from `top` at the icon's top to `bottom` at its foot, and
// its round-jointed `edge`.
void ShadeAndEdge(QPainter& p, const QColor& top, const QColor& bottom, const QColor& edge) {
  QLinearGradient fill(0, 1, 0, 15);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  p.setBrush(fill);
  p.setPen(QPen(edge, 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void DrawStar(QPainter& p) {
  // Five points, the top one straight up; inner radius about 0.42 of the outer.
  const QPointF centre(8.0, 8.6);
  const double outer = 7.4;
  const double inner = 3.1;
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    const double r = (i % 2 == 0) ? outer : inner;
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    star << QPointF(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
  }
  ShadeAndEdge(p, QColor(0xFF, 0xC8, 0x4A), QColor(0xF2, 0x78, 0x0C), QColor(0xB0, 0x52, 0x00));
  p.drawPolygon(star);
}

void DrawWindowFrame(QPainter& p) {
  const QRectF frame(1.5, 2.5, 13, 11);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(frame);
  QLinearGradient caption(0, 2.5, 0, 6);
  caption.setColorAt(0, QColor(0x5B, 0x8F, 0xD6));
  caption.setColorAt(1, QColor(0x1F, 0x4F, 0x9A));
  p.setBrush(caption);
  p.drawRect(QRectF(1.5, 2.5, 13, 3.5));
  // Close box and a hint of a title in the caption bar.
  p.setBrush(QColor(0xE8, 0x4A, 0x3A));
  p.drawRect(QRectF(11.0, 3.3, 2.2, 2.0));
  p.setBrush(QColor(0xDD, 0xE8, 0xF8));
  p.drawRect(QRectF(3.0, 3.8, 4.5, 1.0));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0x24, 0x3A, 0x5E), 1.0));
  p.drawRect(frame);
  // A sunken inner edge of the client area.
  p.setPen(QPen(QColor(0xB8, 0xC4, 0xD4), 1.0));
  p.drawLine(QPointF(2.5, 6.5), QPointF(13.5, 6.5));
}

void DrawFoldedPage(QPainter& p) {
  QPainterPath page;
  page.moveTo(3.5, 1.5);
  page.lineTo(10.0, 1.5);
  page.lineTo(13.5, 5.0);
  page.lineTo(13.5, 14.5);
  page.lineTo(3.5, 14.5);
  page.closeSubpath();
  p.setPen(QPen(QColor(0x5A, 0x5A, 0x5A), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(Qt::white);
  p.drawPath(page);
  QPolygonF fold;
  fold << QPointF(10.0, 1.5) << QPointF(10.0, 5.0) << QPointF(13.5, 5.0);
  p.setBrush(QColor(0xD6, 0xD6, 0xD6));
  p.drawPolygon(fold);
  // Lines of text.
  p.setPen(QPen(QColor(0x6E, 0x8C, 0xB8), 1.0));
  p.drawLine(QPointF(5.0, 4.5), QPointF(8.5, 4.5));
  for (double y = 7.5; y < 14; y += 2) p.drawLine(QPointF(5.0, y), QPointF(12.0, y));
}

void DrawChartWithPencil(QPainter& p) {
  // Bars first, then the axes over their feet.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3C, 0xA0, 0x46));
  p.drawRect(QRectF(3, 8, 3, 6));
  p.setBrush(QColor(0x2F, 0x6C, 0xC8));
  p.drawRect(QRectF(7, 5, 3, 9));
  p.setBrush(QColor(0xD8, 0x3A, 0x30));
  p.drawRect(QRectF(11, 10, 3, 4));
  p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.0));
  p.drawLine(QPointF(1.5, 1.5), QPointF(1.5, 14.5));
  p.drawLine(QPointF(1.5, 14.5), QPointF(15.0, 14.5));

  // The pencil, tip down to the left, lying across the top right.
  p.save();
  p.translate(11.6, 5.4);
  p.rotate(45);
  const QColor outline(0x6B, 0x4E, 0x00);
  p.setPen(QPen(outline, 0.7));
  p.setBrush(QColor(0xF4, 0xA6, 0xB8));  // eraser
  p.drawRect(QRectF(-1.4, -6.4, 2.8, 1.6));
  p.setBrush(QColor(0xB8, 0xB8, 0xB8));  // ferrule
  p.drawRect(QRectF(-1.4, -4.8, 2.8, 1.0));
  p.setBrush(QColor(0xF6, 0xC8, 0x1E));  // body
  p.drawRect(QRectF(-1.4, -3.8, 2.8, 6.6));
  QPolygonF wood;
  wood << QPointF(-1.4, 2.8) << QPointF(1.4, 2.8) << QPointF(0, 5.6);
  p.setBrush(QColor(0xF2, 0xD8, 0xA8));
  p.drawPolygon(wood);
  QPolygonF lead;
  lead << QPointF(-0.5, 4.6) << QPointF(0.5, 4.6) << QPointF(0, 5.6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x30, 0x30, 0x30));
  p.drawPolygon(lead);
  p.restore();
}

void DrawGear(QPainter& p) {
  // Eight teeth around a wheel with a hole through its hub.
  const QPointF centre(8.0, 8.0);
  const double tip = 7.3;
  const double root = 5.2;
  const int teeth = 8;
  QPainterPath gear;
  for (int i = 0; i < teeth; ++i) {
    const double a = i * 2 * std::numbers::pi / teeth;
    const double half = std::numbers::pi / teeth;
    // Each tooth: up the flank, across the top, down the flank, along the root.
    const double angles[] = {a - half * 0.95, a - half * 0.45, a + half * 0.45, a + half * 0.95};
    const double radii[] = {root, tip, tip, root};
    for (int k = 0; k < 4; ++k) {
      const QPointF pt(centre.x() + radii[k] * std::cos(angles[k]),
                       centre.y() + radii[k] * std::sin(angles[k]));
      if (i == 0 && k == 0) {
        gear.moveTo(pt);
      } else {
        gear.lineTo(pt);
      }
    }
  }
  gear.closeSubpath();
  gear.addEllipse(centre, 2.2, 2.2);  // the hole (odd-even fill)
  ShadeAndEdge(p, QColor(0xC8, 0xCE, 0xD6), QColor(0x6A, 0x74, 0x82), QColor(0x3A, 0x40, 0x4A));
  p.drawPath(gear);
}

}  // namespace

QImage TabIconStrip() {
  QImage strip(kTabIconSize * kTabIconCount, kTabIconSize, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  using Draw = void (*)(QPainter&);
  const Draw draws[kTabIconCount] = {DrawStar, DrawWindowFrame, DrawFoldedPage, DrawChartWithPencil,
                                     DrawGear};
  for (int i = 0; i < kTabIconCount; ++i) {
    p.save();
    p.translate(i * kTabIconSize, 0);
    p.setClipRect(0, 0, kTabIconSize, kTabIconSize);
    draws[i](p);
    p.restore();
  }
  p.end();
  return strip;
}

QIcon TabIcon(int index) {
  static const QImage strip = TabIconStrip();
  if (index < 0 || index >= kTabIconCount) return {};
  return QIcon(QPixmap::fromImage(strip.copy(index * kTabIconSize, 0, kTabIconSize, kTabIconSize)));
}

}  // namespace tessaly::ui
