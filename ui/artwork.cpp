/*
 * Paints the banner and the two page pictures with QPainter. ComputeBannerLayout() turns a band
 * size into rectangles and font sizes, and DrawBanner() paints from those numbers alone, so that
 * geometry can be checked without painting. CBanner and BannerPixmap() both go through
 * DrawBanner(), one onto a widget and the other onto a pixmap. The page pictures are separate: one
 * routine draws either orientation from its width and height.
 */
#include "ui/artwork.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

#include "ui/base/app_icon.h"

namespace tessaly::ui {

BannerLayout ComputeBannerLayout(QSizeF band) {
  BannerLayout l;
  // The default layout has an empty band, which DrawBanner() takes as nothing to draw.
  if (band.width() <= 0 || band.height() <= 0) return l;
  const qreal s = band.height() / kBannerDrawnHeight;
  l.scale = s;
  l.band = QRectF(QPointF(0, 0), band);
  l.icon = QRectF(14 * s, 9 * s, 64 * s, 64 * s);
  l.title = QRectF(90 * s, 10 * s, 400 * s, 38 * s);
  l.titlePixels = 30 * s;
  l.subtitle = QRectF(92 * s, 48 * s, 420 * s, 24 * s);
  l.subtitlePixels = 14 * s;
  // The pages keep their distance from the right end, but go no further
  // left than in the drawing.
  const qreal shift = qMax<qreal>(0, band.width() - kBannerDrawnWidth * s);
  // At 1000 x 82 the scale is 1 and the shift 345, so the pages sit at x 845, 879 and 913. At 400
  // x 82 the shift is held at 0 and they stay at 500, 534 and 568, past the right edge rather than
  // over the texts.
  for (int i = 0; i < 3; ++i)
    l.pages[static_cast<size_t>(i)] = QPointF((500 + i * 34) * s + shift, 44 * s);
  // Reaches from -24 to 20, so a page turns about a point slightly below its middle.
  l.page = QRectF(-16 * s, -24 * s, 32 * s, 44 * s);
  // The pen straddles its line: at a height of 82 the rule is centred on 81, is 2 wide and fills
  // 80 to 82.
  l.ruleY = band.height() - s;
  l.ruleWidth = 2 * s;
  return l;
}

void DrawBanner(QPainter& p, QSizeF size, qreal devicePixelRatio) {
  const BannerLayout l = ComputeBannerLayout(size);
  if (l.band.isEmpty()) return;
  const qreal s = l.scale;
  // The painter belongs to the caller, so its pen, font and hints are put back at the end.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);

  // Band: deep blue on the left fading to white on the right.
  QLinearGradient band(0, 0, l.band.width(), 0);
  band.setColorAt(0.0, QColor(0x1f, 0x4e, 0x8c));
  band.setColorAt(0.55, QColor(0x5d, 0x8f, 0xc9));
  band.setColorAt(1.0, QColor(0xff, 0xff, 0xff));
  p.fillRect(l.band, band);

  // A few pages fanned out at the right.
  p.setPen(QPen(QColor(0xff, 0xff, 0xff, 90), s));
  p.setBrush(QColor(0xff, 0xff, 0xff, 40));
  for (size_t i = 0; i < l.pages.size(); ++i) {
    p.save();
    p.translate(l.pages[i]);
    // Tilts the pages by -12, 0 and 12 degrees, each about its own point because the translation
    // comes first. The inner save and restore keep the transforms from adding up.
    p.rotate(-12 + static_cast<qreal>(i) * 12);
    p.drawRect(l.page);
    p.restore();
  }

  // The icon, drawn for the pixels it covers.
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  // At a height of 82 and a ratio of 2 the 64-unit icon is asked for at 128 pixels. Outside the 16
  // to 256 that AppIconPixmap() covers, drawPixmap scales the nearest size to fit.
  const int iconPixels = qBound(16, qRound(l.icon.width() * ratio), 256);
  const QPixmap icon = AppIconPixmap(iconPixels);
  p.drawPixmap(l.icon, icon, QRectF(icon.rect()));

  QFont title(QStringLiteral("DejaVu Sans"));
  // Qt rejects a pixel size of 0, which a very low band would round to.
  title.setPixelSize(qMax(1, qRound(l.titlePixels)));
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tessaly"));

  QFont sub(QStringLiteral("DejaVu Sans"));
  sub.setPixelSize(qMax(1, qRound(l.subtitlePixels)));
  p.setFont(sub);
  p.setPen(QColor(0xe8, 0xf0, 0xfa));
  p.drawText(l.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
             QCoreApplication::translate("CMainDlg", "图像转换为 PDF 文档"));

  // Thin rule along the bottom edge.
  p.setPen(QPen(QColor(0x17, 0x3b, 0x6b), l.ruleWidth));
  p.drawLine(QPointF(0, l.ruleY), QPointF(l.band.width(), l.ruleY));
  p.restore();
}

QPixmap BannerPixmap(QSize band, qreal devicePixelRatio) {
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  // Rounds up so that a fractional ratio loses no edge: 655 x 82 at 1.25 gives 819 x 103. At least
  // one pixel each way keeps the pixmap paintable.
  QPixmap pixmap(qMax(1, qCeil(band.width() * ratio)), qMax(1, qCeil(band.height() * ratio)));
  // Set before the painter is opened, so that DrawBanner() works in logical pixels.
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap's contents are undefined, and an empty band paints nothing over them.
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  DrawBanner(p, band, ratio);
  return pixmap;
}

// Qt then skips erasing the background, which relies on the opaque gradient covering the whole
// widget.
CBanner::CBanner(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawBanner(p, size(), devicePixelRatioF());
}

namespace {

// A page of w x h with a folded corner, a picture and text lines.
QPixmap PagePixmap(int w, int h) {
  QPixmap pixmap(w, h);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal fold = 8;
  QPolygonF page;
  // The 1.5 inset puts the one-pixel outline on whole pixels and leaves room at the right and
  // bottom for the shadow, which is moved by the same 1.5.
  page << QPointF(1.5, 1.5) << QPointF(w - 1.5 - fold, 1.5) << QPointF(w - 1.5, 1.5 + fold)
       << QPointF(w - 1.5, h - 1.5) << QPointF(1.5, h - 1.5);
  // Shadow, page, fold.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 50));
  p.drawPolygon(page.translated(1.5, 1.5));
  p.setPen(QPen(QColor(0x4a, 0x52, 0x5e), 1));
  p.setBrush(Qt::white);
  p.drawPolygon(page);
  QPolygonF corner;
  corner << QPointF(w - 1.5 - fold, 1.5) << QPointF(w - 1.5 - fold, 1.5 + fold)
         << QPointF(w - 1.5, 1.5 + fold);
  p.setBrush(QColor(0xd5, 0xda, 0xe1));
  p.drawPolygon(corner);

  // The picture: sky and a hill, in the upper part of the page.
  const QRectF pic(6, 7, w - 12 - fold / 2, (h - 14) * 0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x7c, 0xc4, 0xf2));
  p.drawRect(pic);
  QPolygonF hill;
  hill << QPointF(pic.left(), pic.bottom())
       << QPointF(pic.left() + pic.width() * 0.4, pic.top() + pic.height() * 0.45)
       << QPointF(pic.left() + pic.width() * 0.7, pic.top() + pic.height() * 0.7)
       << QPointF(pic.right(), pic.top() + pic.height() * 0.5)
       << QPointF(pic.right(), pic.bottom());
  p.setBrush(QColor(0x3f, 0xa3, 0x4d));
  p.drawPolygon(hill);

  // Text lines below the picture.
  p.setPen(QPen(QColor(0x9a, 0xa3, 0xae), 1.5));
  // A height of 39 puts the picture's bottom at 19.5 and gives three lines, at 24.5, 29 and 33.5;
  // a height of 58 gives five, from 34 to 52.
  for (qreal y = pic.bottom() + 5; y < h - 5; y += 4.5) {
    p.drawLine(QPointF(6, y), QPointF(w - 7, y));
  }
  return pixmap;
}

}  // namespace

QPixmap LandscapePagePixmap() { return PagePixmap(58, 39); }
QPixmap PortraitPagePixmap() { return PagePixmap(39, 58); }

}  // namespace tessaly::ui
