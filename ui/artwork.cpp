#include "ui/artwork.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>

#include "ui/base/app_icon.h"

namespace tessaly::ui {

QPixmap BannerPixmap() {
  QPixmap pixmap(kBannerWidth, kBannerHeight);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // Band: deep blue on the left fading to white on the right.
  QLinearGradient band(0, 0, kBannerWidth, 0);
  band.setColorAt(0.0, QColor(0x1f, 0x4e, 0x8c));
  band.setColorAt(0.55, QColor(0x5d, 0x8f, 0xc9));
  band.setColorAt(1.0, QColor(0xff, 0xff, 0xff));
  p.fillRect(QRect(0, 0, kBannerWidth, kBannerHeight), band);

  // A few pages fanned out behind the icon.
  p.setPen(QPen(QColor(0xff, 0xff, 0xff, 90), 1));
  p.setBrush(QColor(0xff, 0xff, 0xff, 40));
  for (int i = 0; i < 3; ++i) {
    p.save();
    p.translate(500 + i * 34, 44);
    p.rotate(-12 + i * 12);
    p.drawRect(QRectF(-16, -24, 32, 44));
    p.restore();
  }

  p.drawPixmap(14, 9, AppIconPixmap(64));

  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(30);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(90, 10, 400, 38), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tessaly"));

  QFont sub(QStringLiteral("DejaVu Sans"));
  sub.setPixelSize(14);
  p.setFont(sub);
  p.setPen(QColor(0xe8, 0xf0, 0xfa));
  p.drawText(QRect(92, 48, 420, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QCoreApplication::translate("CMainDlg", "图像转换为 PDF 文档"));

  // Thin rule along the bottom edge.
  p.setPen(QPen(QColor(0x17, 0x3b, 0x6b), 2));
  p.drawLine(0, kBannerHeight - 1, kBannerWidth, kBannerHeight - 1);
  return pixmap;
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
  hill << QPointF(pic.left(), pic.bottom()) << QPointF(pic.left() + pic.width() * 0.4, pic.top() + pic.height() * 0.45)
       << QPointF(pic.left() + pic.width() * 0.7, pic.top() + pic.height() * 0.7)
       << QPointF(pic.right(), pic.top() + pic.height() * 0.5) << QPointF(pic.right(), pic.bottom());
  p.setBrush(QColor(0x3f, 0xa3, 0x4d));
  p.drawPolygon(hill);

  // Text lines below the picture.
  p.setPen(QPen(QColor(0x9a, 0xa3, 0xae), 1.5));
  for (qreal y = pic.bottom() + 5; y < h - 5; y += 4.5) {
    p.drawLine(QPointF(6, y), QPointF(w - 7, y));
  }
  return pixmap;
}

}  // namespace

QPixmap LandscapePagePixmap() { return PagePixmap(58, 39); }
QPixmap PortraitPagePixmap() { return PagePixmap(39, 58); }

}  // namespace tessaly::ui
