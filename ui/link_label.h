// CLinkLabel: a label that paints itself with its own colours and font, and
// can act as a web or e-mail link.
//
// Every setter returns the label, so calls chain:
//   label->SetEmailLink(true, false).SetTextColor(Qt::blue).SetFontUnderline(true)
//        .SetLinkCursor(LinkCursor());
//
// Painting: the ground is a solid colour (SetBkColor), a horizontal gradient
// (SetBkColor with gradient on) or, by default, the palette's Window colour;
// a transparent label (SetTransparent) paints no ground and shows its parent.
// The text format follows the label's alignment (left and top unless set)
// and word wrap: centred and right-aligned text always wraps, left-aligned
// text wraps when wordWrap() is on; a vertically centred label draws one
// centred line unless its text holds a line break. A tab in the text is
// expanded.
//
// A click on a web link opens the link target, or the label's text when no
// target is set; on an e-mail link it opens "mailto:" followed by the text,
// both through the opener (by default the desktop's application for the
// address). With notify parent set, a click opens nothing and emits
// Notify(controlId, kLinkClicked) instead.
#pragma once

#include <QColor>
#include <QCursor>
#include <QLabel>
#include <QRgb>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

namespace tessaly::ui {

// One band of a label's gradient: columns [left, right), the full height.
struct GradientBand {
  int left = 0;
  int right = 0;
  QRgb colour = 0;  // 0xRRGGBB
  friend bool operator==(const GradientBand&, const GradientBand&) = default;
};

// The bands of a gradient over the columns [left, right) from `start` to
// `end`: min(100, width) bands of width / bands pixels, the last reaching
// `right`; each channel starts at start * 256 and steps by
// (end - start) * 256 / bands (8.8 fixed point, truncated), a band taking the
// running value / 256. The last band stops one step short of `end`.
std::vector<GradientBand> GradientBands(int left, int right, QRgb start, QRgb end);

// QPainter text flags for a label's text from its alignment and wrap setting.
int LinkLabelTextFormat(Qt::Alignment alignment, bool wordWrap, const QString& text);

class CLinkLabel : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kLinkClicked = 0x8200;  // notification code of a click
  static constexpr int kBlinkPeriodMs = 500;

  enum class LinkMode { None = 0, Web = 1, Email = 2 };
  enum class BlinkMode { None = 0, Text = 1, Background = 2 };

  // Opens an address ("mailto:..." or a web address as written).
  using Opener = std::function<void(const QString& address)>;
  // The default opener: the desktop's application for the address (a web
  // address without a scheme is taken as http).
  static void OpenWithDesktop(const QString& address);

  explicit CLinkLabel(QWidget* parent = nullptr, int controlId = -1);
  CLinkLabel(const QString& text, QWidget* parent, int controlId = -1);

  int ControlId() const { return controlId_; }
  CLinkLabel& SetOpener(Opener opener);

  CLinkLabel& SetBkColor(QColor colour, QColor gradientEnd = QColor(0, 0, 0),
                         bool gradient = false);
  CLinkLabel& SetTextColor(QColor colour);
  CLinkLabel& SetText(const QString& text);
  CLinkLabel& SetFontBold(bool bold);
  // Qt picks the glyphs' script from the text; the face is all there is to set.
  CLinkLabel& SetFontName(const QString& face);
  CLinkLabel& SetFontUnderline(bool underline);
  CLinkLabel& SetFontItalic(bool italic);
  CLinkLabel& SetFontSize(int points);
  CLinkLabel& SetSunken(bool sunken);  // a one-pixel sunken edge
  CLinkLabel& SetBorder(bool border);  // a thin border, outside the sunken edge
  CLinkLabel& SetTransparent(bool transparent);
  CLinkLabel& SetTextBlink(bool on);
  CLinkLabel& SetBackgroundBlink(bool on);
  CLinkLabel& SetLink(bool on, bool notifyParent);
  CLinkLabel& SetLinkCursor(const QCursor& cursor);
  CLinkLabel& SetTextShadow(bool on, bool downRight);  // offset (1, 1) or (-1, -1)
  CLinkLabel& SetTextAngle(int degrees, bool on);      // counter-clockwise
  CLinkLabel& SetShadowColor(QColor colour);
  CLinkLabel& SetFontFields(const QFont& font);  // replaces the whole font
  CLinkLabel& SetEmailLink(bool on, bool notifyParent);
  CLinkLabel& SetLinkTarget(const QString& target);

  LinkMode Link() const { return linkMode_; }
  bool NotifiesParent() const { return notifyParent_; }
  BlinkMode Blink() const { return blinkMode_; }
  bool BlinkPhase() const { return blinkPhase_; }
  bool IsBlinkTimerRunning() const { return blinkTimer_.isActive(); }
  QColor TextColor() const { return textColour_; }
  bool HasLinkCursor() const { return hasLinkCursor_; }
  QString LinkTarget() const { return linkTarget_; }

 signals:
  // Sent instead of opening the link when notify parent is set.
  void Notify(int controlId, int code);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Redraw();
  void OnBlinkTick();
  void StartBlink(BlinkMode mode);
  void UpdateMargins();
  QColor DefaultGround() const;
  void PaintContent(QPainter& painter, const QRect& r) const;

  int controlId_;
  Opener opener_;
  QColor textColour_;
  QColor shadowColour_{0xFF, 0xFF, 0xFF};
  bool hasBackgroundBrush_ = false;
  QTimer blinkTimer_;
  bool blinkPhase_ = false;
  LinkMode linkMode_ = LinkMode::None;
  bool transparent_ = false;
  bool textShadow_ = false;
  bool notifyParent_ = false;
  bool rotated_ = false;
  BlinkMode blinkMode_ = BlinkMode::None;
  bool hasLinkCursor_ = false;
  bool shadowDownRight_ = false;
  bool gradient_ = false;
  QColor gradientEnd_{0, 0, 0};
  QColor backgroundColour_{0, 0, 0};
  QString linkTarget_;
  int angle_ = 0;  // degrees
  bool sunken_ = false;
  bool border_ = false;
};

}  // namespace tessaly::ui
