/*
 * Draws a label with its own ground, text and edges, and turns left clicks into an opened address
 * or a signal. The setters store a field and ask for a repaint; paintEvent later reads all those
 * fields, so a chain of setters costs little and their order rarely matters. PaintContent draws
 * ground and text, into an off-screen buffer for an opaque label or straight onto the widget for a
 * transparent one, and the edges follow on top. The blink timer only flips a phase that
 * PaintContent looks at. Clicks use the link fields alone and never touch the painting.
 */
#include "ui/link_label.h"

#include <qdrawutil.h>

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <algorithm>

namespace tessaly::ui {

// Works through 250 columns like this: 100 bands of 2 pixels, the last one running from 198 to 250
// to take up the remainder. A channel going from 0 to 255 steps by 255 * 256 / 100 = 652 and ends
// at 99 * 652 / 256 = 252. Truncation is toward zero, so a falling channel cannot drop below its
// end value either. Below 100 columns each band is one pixel wide, which keeps the division by
// count valid.
std::vector<GradientBand> GradientBands(int left, int right, QRgb start, QRgb end) {
  std::vector<GradientBand> bands;
  const int width = right - left;
  if (width <= 0) return bands;
  const int count = std::min(100, width);
  const int bandWidth = width / count;
  const int channelStart[3] = {qRed(start), qGreen(start), qBlue(start)};
  const int channelEnd[3] = {qRed(end), qGreen(end), qBlue(end)};
  int value[3];
  int step[3];
  for (int c = 0; c < 3; ++c) {
    value[c] = channelStart[c] * 256;
    step[c] = (channelEnd[c] - channelStart[c]) * 256 / count;
  }
  bands.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    GradientBand band;
    band.left = left + i * bandWidth;
    band.right = i == count - 1 ? right : band.left + bandWidth;
    band.colour = qRgb(value[0] / 256, value[1] / 256, value[2] / 256) & 0xFFFFFFu;
    bands.push_back(band);
    for (int c = 0; c < 3; ++c) value[c] += step[c];
  }
  return bands;
}

int LinkLabelTextFormat(Qt::Alignment alignment, bool wordWrap, const QString& text) {
  if (alignment & Qt::AlignVCenter) {
    // Single-line drawing would turn a line break into a space, so text with breaks is laid out
    // from the top instead. In both cases the horizontal alignment the label was given is ignored
    // in favour of centring.
    if (text.contains(QLatin1Char('\n'))) return Qt::AlignHCenter | Qt::AlignTop;
    return Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
  }
  // Bottom alignment is not told apart: whatever is not vertically centred starts at the top.
  int format = Qt::AlignTop;
  if (alignment & Qt::AlignHCenter) {
    format |= Qt::AlignHCenter | Qt::TextWordWrap;
  } else if (alignment & Qt::AlignRight) {
    format |= Qt::AlignRight | Qt::TextWordWrap;
  } else {
    format |= Qt::AlignLeft;
    if (wordWrap) format |= Qt::TextWordWrap;
  }
  if (text.contains(QLatin1Char('\t'))) format |= Qt::TextExpandTabs;
  return format;
}

void CLinkLabel::OpenWithDesktop(const QString& address) {
  QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

CLinkLabel::CLinkLabel(QWidget* parent, int controlId) : CLinkLabel(QString(), parent, controlId) {}

CLinkLabel::CLinkLabel(const QString& text, QWidget* parent, int controlId)
    : QLabel(text, parent),
      controlId_(controlId),
      opener_(&CLinkLabel::OpenWithDesktop),
      textColour_(palette().color(QPalette::WindowText)) {
  setTextFormat(Qt::PlainText);
  // A static label's default: left-aligned from the top. A vertically centred
  // alignment stands for the centre-image style (one centred line).
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Qt then skips erasing the widget before a paint, so paintEvent has to cover every pixel
  // itself. SetTransparent takes this back.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The timer is both a member and a child. Members are destroyed before the QObject base, so it
  // has left the child list by the time the base deletes its children.
  blinkTimer_.setParent(this);
  blinkTimer_.setInterval(kBlinkPeriodMs);
  connect(&blinkTimer_, &QTimer::timeout, this, &CLinkLabel::OnBlinkTick);
}

CLinkLabel& CLinkLabel::SetOpener(Opener opener) {
  opener_ = std::move(opener);
  return *this;
}

void CLinkLabel::Redraw() {
  // A transparent label's parent repaints beneath it as part of this.
  update();
}

// Each call replaces all three values, so a call with only a colour also ends an earlier gradient.
CLinkLabel& CLinkLabel::SetBkColor(QColor colour, QColor gradientEnd, bool gradient) {
  backgroundColour_ = colour;
  gradientEnd_ = gradientEnd;
  gradient_ = gradient;
  hasBackgroundBrush_ = !gradient;
  Redraw();
  return *this;
}

CLinkLabel& CLinkLabel::SetTextColor(QColor colour) {
  textColour_ = colour;
  Redraw();
  return *this;
}

CLinkLabel& CLinkLabel::SetText(const QString& text) {
  setText(text);
  Redraw();
  return *this;
}

// Like the other single-field font setters, this starts from a copy of the current font, so fields
// set earlier in a chain survive.
CLinkLabel& CLinkLabel::SetFontBold(bool bold) {
  QFont f = font();
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  return SetFontFields(f);
}

CLinkLabel& CLinkLabel::SetFontName(const QString& face) {
  QFont f = font();
  f.setFamily(face);
  return SetFontFields(f);
}

CLinkLabel& CLinkLabel::SetFontUnderline(bool underline) {
  QFont f = font();
  f.setUnderline(underline);
  return SetFontFields(f);
}

CLinkLabel& CLinkLabel::SetFontItalic(bool italic) {
  QFont f = font();
  f.setItalic(italic);
  return SetFontFields(f);
}

CLinkLabel& CLinkLabel::SetFontSize(int points) {
  QFont f = font();
  // QFont accepts only sizes above zero; for others the current size stays.
  if (points > 0) f.setPointSize(points);
  return SetFontFields(f);
}

CLinkLabel& CLinkLabel::SetFontFields(const QFont& font) {
  setFont(font);
  Redraw();
  return *this;
}

// One pixel per edge, so border and sunken edge together give 2. This must match what paintEvent
// draws around the contents, or an opaque label would show an unpainted ring or have its text
// overdrawn.
void CLinkLabel::UpdateMargins() {
  const int m = (border_ ? 1 : 0) + (sunken_ ? 1 : 0);
  setContentsMargins(m, m, m, m);
}

CLinkLabel& CLinkLabel::SetSunken(bool sunken) {
  sunken_ = sunken;
  UpdateMargins();
  Redraw();
  return *this;
}

CLinkLabel& CLinkLabel::SetBorder(bool border) {
  border_ = border;
  UpdateMargins();
  Redraw();
  return *this;
}

CLinkLabel& CLinkLabel::SetTransparent(bool transparent) {
  transparent_ = transparent;
  // A transparent label leaves pixels untouched, so Qt has to paint the parent beneath it first.
  setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
  Redraw();
  return *this;
}

void CLinkLabel::StartBlink(BlinkMode mode) {
  blinkTimer_.stop();
  // Phase false is the hidden half for text, so the text vanishes at the next paint and returns
  // after the first full period.
  blinkPhase_ = false;
  blinkTimer_.start();
  blinkMode_ = mode;
}

CLinkLabel& CLinkLabel::SetTextBlink(bool on) {
  if (on) {
    StartBlink(BlinkMode::Text);
  } else {
    blinkTimer_.stop();
    // Clearing the mode brings the text back even when the timer stopped in the hidden phase.
    blinkMode_ = BlinkMode::None;
  }
  Redraw();
  return *this;
}

CLinkLabel& CLinkLabel::SetBackgroundBlink(bool on) {
  if (on) {
    StartBlink(BlinkMode::Background);
  } else {
    blinkTimer_.stop();
  }
  Redraw();
  return *this;
}

void CLinkLabel::OnBlinkTick() {
  blinkPhase_ = !blinkPhase_;
  Redraw();
}

// Shares its two fields with SetEmailLink, so the later call wins, and switching either off ends
// both kinds of link.
CLinkLabel& CLinkLabel::SetLink(bool on, bool notifyParent) {
  linkMode_ = on ? LinkMode::Web : LinkMode::None;
  notifyParent_ = notifyParent;
  return *this;
}

CLinkLabel& CLinkLabel::SetEmailLink(bool on, bool notifyParent) {
  linkMode_ = on ? LinkMode::Email : LinkMode::None;
  notifyParent_ = notifyParent;
  return *this;
}

CLinkLabel& CLinkLabel::SetLinkTarget(const QString& target) {
  linkTarget_ = target;
  return *this;
}

CLinkLabel& CLinkLabel::SetLinkCursor(const QCursor& cursor) {
  hasLinkCursor_ = true;
  setCursor(cursor);
  return *this;
}

CLinkLabel& CLinkLabel::SetTextShadow(bool on, bool downRight) {
  textShadow_ = on;
  shadowDownRight_ = downRight;
  Redraw();
  return *this;
}

CLinkLabel& CLinkLabel::SetTextAngle(int degrees, bool on) {
  angle_ = degrees;
  rotated_ = on;
  Redraw();
  return *this;
}

CLinkLabel& CLinkLabel::SetShadowColor(QColor colour) {
  shadowColour_ = colour;
  Redraw();
  return *this;
}

QColor CLinkLabel::DefaultGround() const { return palette().color(QPalette::Window); }

void CLinkLabel::PaintContent(QPainter& painter, const QRect& r) const {
  if (!transparent_) {
    if (gradient_) {
      // QRect::right() is the last column inside, so the exclusive end is left plus width.
      for (const GradientBand& band : GradientBands(r.left(), r.left() + r.width(),
                                                    backgroundColour_.rgb(), gradientEnd_.rgb())) {
        painter.fillRect(QRect(band.left, r.top(), band.right - band.left, r.height()),
                         QColor(band.colour));
      }
    } else {
      painter.fillRect(r, hasBackgroundBrush_ ? backgroundColour_ : DefaultGround());
    }
  }
  QColor textColour = textColour_;
  if (blinkMode_ == BlinkMode::Text && !blinkPhase_) {
    // The text takes the ground's colour and vanishes.
    textColour = hasBackgroundBrush_ ? backgroundColour_ : DefaultGround();
  }
  painter.setFont(font());
  const QString label = text();
  if (rotated_) {
    painter.save();
    painter.setPen(textColour);
    painter.translate(r.left() + r.width() / 2, r.top() + r.height() / 2);
    // QPainter turns clockwise for positive angles; the minus sign makes the label's angle
    // counter-clockwise.
    painter.rotate(-angle_);
    painter.drawText(QPoint(0, 0), label);  // on its baseline, from the centre
    painter.restore();
    return;
  }
  const int format = LinkLabelTextFormat(alignment(), wordWrap(), label);
  painter.setPen(textColour);
  painter.drawText(r, format, label);
  if (textShadow_) {
    const int d = shadowDownRight_ ? 1 : -1;
    painter.setPen(shadowColour_);
    painter.drawText(r.translated(d, d), format, label);
  }
}

void CLinkLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = contentsRect();
  if (transparent_) {
    painter.setClipRect(r);
    PaintContent(painter, r);
    // The edges lie in the margins, outside the clip.
    painter.setClipping(false);
  } else if (!r.isEmpty()) {
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: at a ratio of 2, contents of 100 x 20 need 200 x 40. Setting the
    // ratio on the pixmap keeps the drawing in logical units.
    QPixmap buffer(r.size() * ratio);
    buffer.setDevicePixelRatio(ratio);
    {
      // The inner block ends this painter before the buffer is drawn.
      QPainter off(&buffer);
      PaintContent(off, QRect(QPoint(0, 0), r.size()));
    }
    painter.drawPixmap(r.topLeft(), buffer);
  }
  QRect frame = rect();
  if (border_) {
    painter.setPen(palette().color(QPalette::Shadow));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom lines just beyond the rectangle, hence the -1.
    // The frame then shrinks so that the sunken edge falls inside the border.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    frame.adjust(1, 1, -1, -1);
  }
  if (sunken_ && frame.width() > 0 && frame.height() > 0) {
    qDrawShadePanel(&painter, frame, palette(), true, 1, nullptr);
  }
}

// Notifying takes precedence over opening and does not depend on the link mode. The base handler
// runs last on this same object, so a slot or opener must not delete the label directly.
void CLinkLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (notifyParent_) {
      emit Notify(controlId_, kLinkClicked);
    } else if (opener_) {
      if (linkMode_ == LinkMode::Web) {
        opener_(linkTarget_.isEmpty() ? text() : linkTarget_);
      } else if (linkMode_ == LinkMode::Email) {
        opener_(QStringLiteral("mailto:") + text());
      }
    }
  }
  QLabel::mousePressEvent(event);
}

void CLinkLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // The ground and edge colours are read from the palette during painting, so a repaint is enough
  // to pick up new ones.
  if (event->type() == QEvent::PaletteChange) Redraw();
}

}  // namespace tessaly::ui
