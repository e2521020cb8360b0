// The preview pane: the picture of the selected list row, fitted with its
// proportions into a box on a grey ground, with a frame and a drop shadow;
// a white pane with the word "Preview" before anything was asked for (and
// again once the list it previews is empty).
// Pictures are decoded off the UI thread at the pane's size; the newest
// request wins (an older decode is told to stop), and a failed load keeps
// the picture shown before. A load that takes longer than a moment shows a
// turning sign and "正在加载..." over the pane until it ends.
#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QRect>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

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

// A picture decoded for the pane, with the pages its file gives.
struct PreviewPicture {
  QImage image;
  int pages = 1;
};
// Decodes `path` to fit within boxWidth x boxHeight pixels. Throws when the
// file cannot be shown; may stop early (throwing) once `cancel` is set. Runs
// on a worker thread.
using PreviewDecoder = std::function<PreviewPicture(
    const QString& path, uint32_t boxWidth, uint32_t boxHeight, const std::atomic<bool>& cancel)>;
// The pane's decoder: the imaging layer's preview decode, within a quarter
// of the memory a run may use.
PreviewPicture DecodePreviewPicture(const QString& path, uint32_t boxWidth, uint32_t boxHeight,
                                    const std::atomic<bool>& cancel);

// How long a load runs before the pane shows that it is loading (a quicker
// one never flickers), and how often the sign turns by one spoke.
inline constexpr int kLoadingSignDelayMs = 150;
inline constexpr int kLoadingSignStepMs = 80;
inline constexpr int kLoadingSignSpokes = 12;
inline constexpr QRgb kLoadingPlate = 0x000000;  // drawn at kLoadingPlateAlpha over the pane
inline constexpr int kLoadingPlateAlpha = 170;
inline constexpr QRgb kLoadingInk = 0xFFFFFF;

// Where the loading sign goes in a pane of W x H client pixels, for a text
// of `textSize`: a plate in the middle holding the turning sign (centre and
// radius) over the text. A pane too small for the text shows the sign
// alone (`text` empty); the plate stays inside the frame.
struct LoadingSignLayout {
  QRect plate;
  QPoint centre;
  int radius = 0;
  QRect text;
};
LoadingSignLayout ComputeLoadingSign(int width, int height, QSize textSize);

class CPreviewStatic : public QFrame {
  Q_OBJECT
 public:
  explicit CPreviewStatic(QWidget* parent = nullptr);
  ~CPreviewStatic() override;

  // Decodes the file in the background and shows it when done; a load
  // still running for an older request is told to stop.
  void ShowImage(const QString& path);
  // Back to the white pane with "Preview", as before the first picture; a
  // picture still being decoded is not shown.
  void ShowEmpty();

  bool hasImage() const { return hasImage_; }
  int imageWidth() const { return imageWidth_; }
  int imageHeight() const { return imageHeight_; }
  // The path of the picture shown last (empty before the first success).
  const QString& shownPath() const { return shownPath_; }
  // A request is being decoded; the sign shows once it has taken
  // kLoadingSignDelayMs.
  bool loading() const { return loading_; }
  bool loadingSignShown() const { return signShown_; }
  // The text under the sign, in the window's language.
  static QString LoadingText();

  // Tests hold or fail loads with their own decoder (set before the first
  // ShowImage).
  void setDecoder(PreviewDecoder decoder) { decoder_ = std::move(decoder); }

 signals:
  // A request has been dealt with (picture shown or load failed).
  void imageUpdated(bool loaded);
  // A picture was shown: its file gives `pages` pages.
  void pagesCounted(const QString& path, int pages);
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Apply(quint64 request, const QString& path, bool loaded, const PreviewPicture& picture);
  void StopLoading();
  void PaintLoadingSign(QPainter& p, QSize area);

  PreviewDecoder decoder_;
  QThreadPool pool_;
  std::shared_ptr<std::atomic<quint64>> latest_;
  // The stop flag of the load in progress.
  std::shared_ptr<std::atomic<bool>> cancel_;
  QTimer signDelay_;
  QTimer signStep_;
  int signPhase_ = 0;
  bool loading_ = false;
  bool signShown_ = false;
  QString pendingPath_;
  QString shownPath_;
  QImage image_;
  int imageWidth_ = kEmptyPreviewWidth;
  int imageHeight_ = kEmptyPreviewHeight;
  bool hasImage_ = false;
  bool everDecoded_ = false;
};

}  // namespace tessaly::ui
