/*
 * Lays out and paints the preview pane and loads its picture on a worker pool. ShowImage numbers a
 * request and queues its decode; the worker posts the result back to the UI thread, where Apply
 * stores it and repaints if that number is still the newest. Workers share just the request
 * counter and a stop flag with the pane, and leave its other state to the UI thread. The layout
 * functions only compute rectangles, which the paint methods then fill.
 */
#include "ui/preview_static.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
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
    // A 215 x 215 pane has a box of 200 x 200; a 400 x 200 image has r = 2, so n = 100, d = 50 and
    // the box becomes (5, 55) to (205, 155). An odd remainder leaves the box one pixel larger than
    // n.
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
    // After a first load that failed the image size is 0 x 0, so nothing fits and the pane shows
    // neither picture nor shadow.
    if (fits) {
      // For a box (5, 55) to (205, 155) the strips are 2 x 99 at (205, 59) and 198 x 2 at (9,
      // 156); they meet in the lower right corner.
      l.shadow = {QRect(b.right, b.top + 4, 2, b.bottom + 3 - (b.top + 4)),
                  QRect(b.left + 4, b.bottom + 1, b.right + 2 - (b.left + 4), 2)};
    }
  } else {
    l.shadow = {QRect(W - 3, 5, 2, H - 2 - 5 + 1), QRect(5, H - 3, W - 2 - 5 + 1, 2)};
    const int m = (b.right - b.left) / 10;
    const int q = b.bottom - b.top;
    l.word = true;
    // A QRect made from two points includes both, hence the - 1. The empty 215 x 215 pane has the
    // box (55, 5) to (155, 205), giving a word area of 80 x 50 at (65, 55).
    l.wordRect =
        QRect(QPoint(b.left + m, b.top + q / 4), QPoint(b.right - m - 1, b.top + q / 2 - 1));
  }
  return l;
}

namespace {

const char* const kLoadingText = QT_TRANSLATE_NOOP("CPreviewStatic", "正在加载...");

QImage ToQImage(const imaging::Frame& frame) {
  QImage image(static_cast<int>(frame.width), static_cast<int>(frame.height),
               QImage::Format_RGB888);
  // A zero size or a failed allocation ends here; the worker in ShowImage counts a null image as a
  // failed load.
  if (image.isNull()) return image;
  const size_t stride = frame.stride();
  for (uint32_t y = 0; y < frame.height; ++y) {
    // Rows are copied one by one because QImage pads each scan line to a multiple of four bytes,
    // so the two strides can differ.
    const uint8_t* src = frame.pixels.data() + stride * y;
    uchar* dst = image.scanLine(static_cast<int>(y));
    if (frame.kind == imaging::PixelKind::Rgb24) {
      std::copy(src, src + stride, dst);
    } else {
      for (uint32_t x = 0; x < frame.width; ++x) {
        // Any other pixel kind is read as one grey byte per pixel, repeated for red, green and
        // blue.
        dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
      }
    }
  }
  return image;
}

}  // namespace

PreviewPicture DecodePreviewPicture(const QString& path, uint32_t boxWidth, uint32_t boxHeight,
                                    const std::atomic<bool>& cancel) {
  // A preview is not worth more than a quarter of the memory a run may use;
  // a picture beyond that keeps the pane as it was.
  imaging::Limits limits;
  limits.maxMemoryBytes = limits.maxMemoryBytes / 4;
  // Only the address is kept, so the flag must outlive the decode; the worker's own shared pointer
  // sees to that.
  limits.cancel = &cancel;
  PreviewPicture picture;
  picture.image = ToQImage(imaging::DecodePreview(QFile::encodeName(path).toStdString(), boxWidth,
                                                  boxHeight, limits, &picture.pages));
  return picture;
}

LoadingSignLayout ComputeLoadingSign(int width, int height, QSize textSize) {
  LoadingSignLayout l;
  // Inside the frame (3 pixels each side) with a little air.
  const QRect inside(5, 5, std::max(0, width - 10), std::max(0, height - 10));
  // A 215 x 215 pane gives 21, clamped to 14, so the sign takes 40 pixels. With a text of 80 x 16
  // the plate is 96 x 60 at (59, 77), centre (107, 97).
  l.radius = std::clamp(std::min(width, height) / 10, 5, 14);
  const int signSide = 2 * l.radius + 12;
  const int textW = textSize.width() + 16;
  const int withText = signSide + textSize.height() + 4;
  const bool text = textW <= inside.width() && withText <= inside.height();
  const QSize plate(std::min(inside.width(), std::max(signSide, text ? textW : 0)),
                    std::min(inside.height(), text ? withText : signSide));
  l.plate = QRect(QPoint(inside.left() + (inside.width() - plate.width()) / 2,
                         inside.top() + (inside.height() - plate.height()) / 2),
                  plate);
  l.centre = QPoint(l.plate.left() + l.plate.width() / 2, l.plate.top() + signSide / 2);
  if (text) {
    // Moved up 4 pixels into the sign's margin, which leaves the same 4 pixels free under the
    // text.
    l.text =
        QRect(l.plate.left(), l.plate.top() + signSide - 4, l.plate.width(), textSize.height() + 4);
  }
  return l;
}

CPreviewStatic::CPreviewStatic(QWidget* parent)
    : QFrame(parent),
      decoder_(DecodePreviewPicture),
      latest_(std::make_shared<std::atomic<quint64>>(0)) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  // Two workers: a superseded decode that is slow to stop (a slow disk)
  // does not hold up the newest one.
  pool_.setMaxThreadCount(2);
  signDelay_.setSingleShot(true);
  signDelay_.setInterval(kLoadingSignDelayMs);
  connect(&signDelay_, &QTimer::timeout, this, [this] {
    if (!loading_) return;
    signShown_ = true;
    signPhase_ = 0;
    signStep_.start();
    update();
  });
  signStep_.setInterval(kLoadingSignStepMs);
  connect(&signStep_, &QTimer::timeout, this, [this] {
    signPhase_ = (signPhase_ + 1) % kLoadingSignSpokes;
    update();
  });
}

CPreviewStatic::~CPreviewStatic() {
  // Request numbers count up from 1 and do not reach this value, so queued jobs return at their
  // first check.
  latest_->store(~quint64{0});  // whatever is queued is stale now
  if (cancel_) cancel_->store(true);
  pool_.clear();
  // Must come after the stop flag is set, so that a running decode can end early, and before the
  // members go, as a worker still uses `this` to post its result.
  pool_.waitForDone();
}

QString CPreviewStatic::LoadingText() {
  return QCoreApplication::translate("CPreviewStatic", kLoadingText);
}

void CPreviewStatic::ShowImage(const QString& path) {
  // The pending path is cleared when a load ends, so asking again for the picture already shown
  // decodes it anew. An empty path does nothing while no load is pending.
  if (path == pendingPath_) return;  // already on its way
  pendingPath_ = path;
  if (cancel_) cancel_->store(true);  // the older load is not wanted any more
  // Each request gets its own flag: clearing the old one for reuse could set a superseded decode
  // going again.
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  const quint64 request = latest_->fetch_add(1) + 1;
  // Requests in quick succession share one delay; restarting it each time would keep the sign away
  // as long as they keep coming.
  if (!loading_) {
    loading_ = true;
    signDelay_.start();
  }
  const QRect area = contentsRect();
  const qreal ratio = devicePixelRatioF();
  // The 15 is the box's margins, 5 and 10. The decode size is in device pixels: 215 wide at a
  // ratio of 2 asks for 400.
  const auto boxW = static_cast<uint32_t>(qMax(1, qRound((area.width() - 15) * ratio)));
  const auto boxH = static_cast<uint32_t>(qMax(1, qRound((area.height() - 15) * ratio)));
  std::shared_ptr<std::atomic<quint64>> latest = latest_;
  std::shared_ptr<std::atomic<bool>> cancel = cancel_;
  // Copied here so that the worker does not read decoder_ while the UI thread may replace it.
  PreviewDecoder decode = decoder_;
  pool_.start([this, latest, cancel, decode, request, path, boxW, boxH] {
    if (latest->load() != request) return;  // a newer request is waiting
    PreviewPicture picture;
    bool loaded = false;
    try {
      picture = decode(path, boxW, boxH, *cancel);
      loaded = !picture.image.isNull();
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

void CPreviewStatic::StopLoading() {
  if (cancel_) cancel_->store(true);
  cancel_.reset();
  loading_ = false;
  signShown_ = false;
  signDelay_.stop();
  signStep_.stop();
}

void CPreviewStatic::ShowEmpty() {
  latest_->fetch_add(1);  // whatever is on its way is stale now
  StopLoading();
  // Lets the same file be requested again at once; otherwise ShowImage would take it for a load
  // still on its way.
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
                           const PreviewPicture& picture) {
  // Checked again on the UI thread because a newer request can arrive while this call waits in the
  // event queue, after the worker's last check.
  if (latest_->load() != request) return;
  cancel_.reset();  // done: nothing left to stop
  StopLoading();
  pendingPath_.clear();
  // Set on failure too: the pane turns grey and loses its word even when there is no picture to
  // show.
  hasImage_ = true;
  if (loaded) {
    image_ = picture.image;
    imageWidth_ = picture.image.width();
    imageHeight_ = picture.image.height();
    everDecoded_ = true;
    shownPath_ = path;
  } else if (!everDecoded_) {
    imageWidth_ = 0;
    imageHeight_ = 0;
  }
  update();
  // The signals come last, so a slot sees the finished state and can ask for the next picture.
  emit imageUpdated(loaded);
  if (loaded) emit pagesCounted(path, picture.pages);
}

void CPreviewStatic::PaintLoadingSign(QPainter& p, QSize area) {
  QFont font = this->font();
  const QFontMetrics metrics(font);
  const QString text = LoadingText();
  const LoadingSignLayout l =
      ComputeLoadingSign(area.width(), area.height(), metrics.size(Qt::TextSingleLine, text));
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QColor plate(kLoadingPlate);
  plate.setAlpha(kLoadingPlateAlpha);
  p.setPen(Qt::NoPen);
  p.setBrush(plate);
  p.drawRoundedRect(l.plate, 4, 4);
  // Spokes fading behind the brightest one, which moves round clockwise.
  const double inner = l.radius * 0.45;
  for (int i = 0; i < kLoadingSignSpokes; ++i) {
    // Steps behind the brightest spoke; adding the spoke count keeps it from going negative. At
    // phase 2, spoke 11 has age 3 and so alpha 205; the oldest spoke, age 11, has 72.
    const int age = (signPhase_ - i + kLoadingSignSpokes) % kLoadingSignSpokes;
    QColor ink(kLoadingInk);
    ink.setAlpha(255 - age * 200 / kLoadingSignSpokes);
    QPen pen(ink, std::max(2.0, l.radius / 5.0), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const double angle = 2 * M_PI * i / kLoadingSignSpokes;
    // Angle 0 points up, as y grows downwards; spoke 3 of 12 points right, so rising numbers run
    // clockwise.
    const QPointF dir(std::sin(angle), -std::cos(angle));
    p.drawLine(QPointF(l.centre) + dir * inner, QPointF(l.centre) + dir * l.radius);
  }
  if (!l.text.isEmpty()) {
    p.setFont(font);
    p.setPen(QColor(kLoadingInk));
    p.drawText(l.text, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  p.restore();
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
  // Has to follow the frame: in the empty pane the shadow lies within the frame's right and bottom
  // strips and would be painted over.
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
  if (signShown_) {
    // Replaces the narrower clip left by the word, which would otherwise cut off the sign on an
    // empty pane.
    p.setClipRect(QRect(QPoint(0, 0), area.size()));
    PaintLoadingSign(p, area.size());
  }
}

void CPreviewStatic::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // Qt sends the release to the widget that was pressed, even with the pointer outside it;
  // dragging off the pane therefore cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

}  // namespace tessaly::ui
