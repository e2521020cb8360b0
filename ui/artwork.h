// The main window's pictures, drawn here in code: the banner across the
// top and the two orientation pictures beside the radios.
#pragma once

#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <array>

namespace tessaly::ui {

// The banner's drawing is made for a band of 655 x 82 and keeps that look in
// a band of any size: its parts grow with the band's height, the icon and
// texts stay at its left end, the fanned pages at its right end (never over
// the texts), and the blue fading to white and the rule under it run across
// the whole width.
inline constexpr qreal kBannerDrawnWidth = 655;
inline constexpr qreal kBannerDrawnHeight = 82;

// Where the banner's parts lie in a band of `band` (device-independent
// pixels; an empty band draws nothing).
struct BannerLayout {
  qreal scale = 1;  // of the 655 x 82 drawing: the band's height / 82
  QRectF band;
  QRectF icon;
  QRectF title;
  qreal titlePixels = 30;
  QRectF subtitle;
  qreal subtitlePixels = 14;
  std::array<QPointF, 3> pages{};  // centres of the fanned pages
  QRectF page;                     // one of them, around its centre
  qreal ruleY = 81;                // the rule along the bottom edge
  qreal ruleWidth = 2;
};
BannerLayout ComputeBannerLayout(QSizeF band);

// Draws the banner filling `band` from (0, 0); the icon is made for the
// painter's device pixel ratio, so the band is sharp on any screen.
void DrawBanner(QPainter& painter, QSizeF band, qreal devicePixelRatio);

// The banner as a picture of `band` logical pixels at `devicePixelRatio`.
QPixmap BannerPixmap(QSize band = QSize(655, 82), qreal devicePixelRatio = 1);

// The band across the top of the main window: paints the banner to its own
// size at the screen's pixel ratio on every paint.
class CBanner : public QWidget {
 public:
  explicit CBanner(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A page lying on its side (58 x 39) and an upright page (39 x 58), each
// holding a small picture and a few lines of text.
QPixmap LandscapePagePixmap();
QPixmap PortraitPagePixmap();

}  // namespace tessaly::ui
