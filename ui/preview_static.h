// The preview pane: the picture of the selected list row, fitted with its
// proportions into a box on a grey ground, with a frame and a drop shadow;
// a white pane with the word "Preview" before anything was asked for (and
// again once the list it previews is empty).
// Pictures are decoded off the UI thread at the pane's size; the newest
// request wins, and a failed load keeps the picture shown before.
#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QRect>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <vector>

namespace tessaly::ui {

inline constexpr QRgb kPreviewGrey = 0x808080;
inline constexpr QRgb kPreviewWhite = 0xFFFFFF;
inline constexpr QRgb kPreviewShadow = 0x000000;
inline constexpr QRgb kPreviewWordColour = 0xFFE6D9;  // red 255, green 230, blue 217
// The size the empty pane fits its box to (a portrait page, 1 : 2).
inline constexpr int kEmptyPreviewWidth = 200;
inline constexpr int kEmptyPreviewHeight = 400;

// Edges as the paint arithmetic uses them: right and bottom exclusive.
struct PaneBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  QRect rect() const { return QRect(left, top, right - left, bottom - top); }
  bool operator==(const PaneBox&) const = default;
};

// Everything one paint draws, in the pane's client coordinates (W x H).
struct PreviewLayout {
  QRgb ground = kPreviewWhite;
  PaneBox box;                // the fitted box
  bool picture = false;       // the picture is stretched into `box`
  std::vector<QRect> frame;   // grey
  std::vector<QRect> shadow;  // black
  bool word = false;          // "Preview" drawn left and top aligned, clipped to `wordRect`
  QRect wordRect;
};

// The paint of a pane of W x H client pixels holding an image of
// imageWidth x imageHeight (both 0 after a first load that failed).
// The box starts 5 in from the left and top and 10 in from the right and
// bottom; the image's proportions r are fitted with integer truncation:
// r > w / h gives n = w / r and d = (h - n) / 2 off top and bottom,
// otherwise n = h * r and d = (w - n) / 2 off left and right.
PreviewLayout ComputePreviewLayout(int width, int height, int imageWidth, int imageHeight,
                                   bool hasImage);

class CPreviewStatic : public QFrame {
  Q_OBJECT
 public:
  explicit CPreviewStatic(QWidget* parent = nullptr);
  ~CPreviewStatic() override;

  // Decodes the file in the background and shows it when done.
  void ShowImage(const QString& path);
  // Back to the white pane with "Preview", as before the first picture; a
  // picture still being decoded is not shown.
  void ShowEmpty();

  bool hasImage() const { return hasImage_; }
  int imageWidth() const { return imageWidth_; }
  int imageHeight() const { return imageHeight_; }
  // The path of the picture shown last (empty before the first success).
  const QString& shownPath() const { return shownPath_; }

 signals:
  // A request has been dealt with (picture shown or load failed).
  void imageUpdated(bool loaded);
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Apply(quint64 request, const QString& path, bool loaded, const QImage& picture);

  QThreadPool pool_;
  std::shared_ptr<std::atomic<quint64>> latest_;
  QString pendingPath_;
  QString shownPath_;
  QImage image_;
  int imageWidth_ = kEmptyPreviewWidth;
  int imageHeight_ = kEmptyPreviewHeight;
  bool hasImage_ = false;
  bool everDecoded_ = false;
};

}  // namespace tessaly::ui
