#include "ui/preview_static.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <exception>

#include "imaging/image.h"

namespace tessaly::ui {

PreviewLayout ComputePreviewLayout(int width, int height, int imageWidth, int imageHeight,
                                   bool hasImage) {
  const int W = width;
  const int H = height;
  PreviewLayout l;
  l.ground = hasImage ? kPreviewGrey : kPreviewWhite;

  PaneBox b{5, 5, W - 10, H - 10};
  const int w = b.right - b.left;
  const int h = b.bottom - b.top;
  const bool fits = imageWidth > 0 && imageHeight > 0 && w > 0 && h > 0;
  if (fits) {
    const double r = static_cast<double>(imageWidth) / static_cast<double>(imageHeight);
    if (r > static_cast<double>(w) / static_cast<double>(h)) {
      const int n = static_cast<int>(w / r);
      const int d = (h - n) / 2;
      b.top += d;
      b.bottom -= d;
    } else {
      const int n = static_cast<int>(h * r);
      const int d = (w - n) / 2;
      b.left += d;
      b.right -= d;
    }
  }
  l.box = b;
  l.picture = hasImage && fits;

  // Frame: a 5-pixel pen along the top and left edges and a 6-pixel pen
  // along the right and bottom edges, centred on the edge lines, so three
  // pixels of each fall inside the pane.
  l.frame = {QRect(0, 0, W, 3), QRect(0, 0, 3, H), QRect(W - 3, 0, 3, H), QRect(0, H - 3, W, 3)};

  // Shadow: a 2-pixel pen, right of and under the picture, or along the
  // pane's own right and bottom edges while it is empty.
  if (hasImage) {
    if (fits) {
      l.shadow = {QRect(b.right, b.top + 4, 2, b.bottom + 3 - (b.top + 4)),
                  QRect(b.left + 4, b.bottom + 1, b.right + 2 - (b.left + 4), 2)};
    }
  } else {
    l.shadow = {QRect(W - 3, 5, 2, H - 2 - 5 + 1), QRect(5, H - 3, W - 2 - 5 + 1, 2)};
    const int m = (b.right - b.left) / 10;
    const int q = b.bottom - b.top;
    l.word = true;
    l.wordRect =
        QRect(QPoint(b.left + m, b.top + q / 4), QPoint(b.right - m - 1, b.top + q / 2 - 1));
  }
  return l;
}

namespace {

QImage ToQImage(const imaging::Frame& frame) {
  QImage image(static_cast<int>(frame.width), static_cast<int>(frame.height),
               QImage::Format_RGB888);
  if (image.isNull()) return image;
  const size_t stride = frame.stride();
  for (uint32_t y = 0; y < frame.height; ++y) {
    const uint8_t* src = frame.pixels.data() + stride * y;
    uchar* dst = image.scanLine(static_cast<int>(y));
    if (frame.kind == imaging::PixelKind::Rgb24) {
      std::copy(src, src + stride, dst);
    } else {
      for (uint32_t x = 0; x < frame.width; ++x) {
        dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
      }
    }
  }
  return image;
}

}  // namespace

CPreviewStatic::CPreviewStatic(QWidget* parent)
    : QFrame(parent), latest_(std::make_shared<std::atomic<quint64>>(0)) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  pool_.setMaxThreadCount(1);
}

CPreviewStatic::~CPreviewStatic() {
  latest_->store(~quint64{0});  // whatever is queued is stale now
  pool_.clear();
  pool_.waitForDone();
}

void CPreviewStatic::ShowImage(const QString& path) {
  if (path == pendingPath_) return;  // already on its way
  pendingPath_ = path;
  const quint64 request = latest_->fetch_add(1) + 1;
  const QRect area = contentsRect();
  const qreal ratio = devicePixelRatioF();
  const auto boxW = static_cast<uint32_t>(qMax(1, qRound((area.width() - 15) * ratio)));
  const auto boxH = static_cast<uint32_t>(qMax(1, qRound((area.height() - 15) * ratio)));
  std::shared_ptr<std::atomic<quint64>> latest = latest_;
  const std::string file = QFile::encodeName(path).toStdString();
  pool_.start([this, latest, request, path, file, boxW, boxH] {
    if (latest->load() != request) return;  // a newer request is waiting
    QImage picture;
    bool loaded = false;
    try {
      // A preview is not worth more than a quarter of the memory a run
      // may use; a picture beyond that keeps the pane as it was.
      imaging::Limits limits;
      limits.maxMemoryBytes = limits.maxMemoryBytes / 4;
      picture = ToQImage(imaging::DecodePreview(file, boxW, boxH, limits));
      loaded = !picture.isNull();
    } catch (const std::exception&) {
      loaded = false;
    }
    if (latest->load() != request) return;
    // The pane waits for this pool before it goes away, so `this` is alive;
    // a queued call to a deleted object would be dropped anyway.
    QMetaObject::invokeMethod(
        this, [this, request, path, loaded, picture] { Apply(request, path, loaded, picture); },
        Qt::QueuedConnection);
  });
}

void CPreviewStatic::ShowEmpty() {
  latest_->fetch_add(1);  // whatever is on its way is stale now
  pendingPath_.clear();
  shownPath_.clear();
  image_ = QImage();
  imageWidth_ = kEmptyPreviewWidth;
  imageHeight_ = kEmptyPreviewHeight;
  hasImage_ = false;
  everDecoded_ = false;
  update();
}

void CPreviewStatic::Apply(quint64 request, const QString& path, bool loaded,
                           const QImage& picture) {
  if (latest_->load() != request) return;
  pendingPath_.clear();
  hasImage_ = true;
  if (loaded) {
    image_ = picture;
    imageWidth_ = picture.width();
    imageHeight_ = picture.height();
    everDecoded_ = true;
    shownPath_ = path;
  } else if (!everDecoded_) {
    imageWidth_ = 0;
    imageHeight_ = 0;
  }
  update();
  emit imageUpdated(loaded);
}

void CPreviewStatic::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const QRect area = contentsRect();
  const PreviewLayout l =
      ComputePreviewLayout(area.width(), area.height(), imageWidth_, imageHeight_, hasImage_);
  QPainter p(this);
  p.translate(area.topLeft());
  p.setClipRect(QRect(QPoint(0, 0), area.size()));
  p.fillRect(QRect(QPoint(0, 0), area.size()), QColor(l.ground));
  if (l.picture && !image_.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(l.box.rect(), image_);
  }
  for (const QRect& r : l.frame) p.fillRect(r, QColor(kPreviewGrey));
  for (const QRect& r : l.shadow) p.fillRect(r, QColor(kPreviewShadow));
  if (l.word) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(QColor(kPreviewWordColour));
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setClipRect(l.wordRect, Qt::IntersectClip);
    p.drawText(l.wordRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               QStringLiteral("Preview"));
  }
}

void CPreviewStatic::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

}  // namespace tessaly::ui
