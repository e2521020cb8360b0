/*
 * Paints a push button with a picture, caption and drop-down arrow, and runs the popup menu behind
 * it. Input handlers change two flags, pressed_ and menuShown_, and ask for a repaint; paintEvent
 * turns them into positions through LayoutMenuButton and draws from those. Once the button has
 * menu entries, a left press opens the menu and never reaches QPushButton; otherwise QPushButton
 * handles the press and the click. A chosen entry passes through SendCommand, which emits Command
 * only while an owner exists.
 */
#include "ui/menu_button.h"

#include <qdrawutil.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tessaly::ui {

namespace {

constexpr int kArrowWidth = 16;  // the arrow's part at the right of the button

// The picture's shape (every pixel that is not `ground`) in one colour.
QImage Silhouette(const QImage& picture, QRgb ground, QColor colour) {
  QImage out(picture.size(), QImage::Format_ARGB32);
  const QRgb ink = colour.rgba();
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      // Only the colour bytes are compared, so differing alpha values do not make a ground pixel
      // count as shape.
      const bool shape = (picture.pixel(x, y) & 0xFFFFFFu) != (ground & 0xFFFFFFu);
      out.setPixel(x, y, shape ? ink : 0u);
    }
  }
  return out;
}

// A dotted rectangle along the inside of `box`, each dot inverting the pixel
// beneath it; dots where x + y is even, as a checker brush would place them.
void InvertFocusRect(QPainter& painter, const Box& box) {
  if (box.right - box.left < 1 || box.bottom - box.top < 1) return;
  painter.save();
  // XOR with white inverts each channel, for example 0x20 becomes 0xDF. The mode must be restored
  // afterwards, or later drawing would be XORed too.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setPen(QColor(0xFF, 0xFF, 0xFF));
  auto dot = [&](int x, int y) {
    if ((x + y) % 2 == 0) painter.drawPoint(x, y);
  };
  for (int x = box.left; x < box.right; ++x) {
    dot(x, box.top);
    // In a box one pixel high both rows coincide, and a second XOR would erase the first.
    if (box.bottom - 1 > box.top) dot(x, box.bottom - 1);
  }
  // Starts and ends one row inside, because the corners were already inverted by the horizontal
  // pass.
  for (int y = box.top + 1; y < box.bottom - 1; ++y) {
    dot(box.left, y);
    if (box.right - 1 > box.left) dot(box.right - 1, y);
  }
  painter.restore();
}

// One-pixel frame along the inside of `box`.
void Frame(QPainter& painter, const Box& box, QColor colour) {
  const QRect r = box.ToQRect();
  if (r.width() <= 0 || r.height() <= 0) return;
  painter.fillRect(r.left(), r.top(), r.width(), 1, colour);
  painter.fillRect(r.left(), r.bottom(), r.width(), 1, colour);
  painter.fillRect(r.left(), r.top(), 1, r.height(), colour);
  painter.fillRect(r.right(), r.top(), 1, r.height(), colour);
}

}  // namespace

// Worked example: a default, unpressed 100 x 30 button has face {1,1,99,29}, content {5,5,79,25},
// area {3,3,81,27}, arrow tip (89,15) and sunken arrow {80,2,98,28}. Being pressed moves the
// content, picture and arrow tip by one pixel right and down, but the content stays put while the
// menu is shown.
MenuButtonLayout LayoutMenuButton(QSize size, QSize pictureSize, bool isDefault, bool pressed,
                                  bool menuShown, bool enabled) {
  const int p = pressed ? 1 : 0;
  MenuButtonLayout l;
  l.item = {0, 0, size.width(), size.height()};
  l.face = isDefault ? l.item.Shrunk(1) : l.item;
  l.content = l.face.Shrunk(4);
  if (!menuShown) {
    l.content.left += p;
    l.content.right += p;
    l.content.top += p;
    l.content.bottom += p;
  }
  l.content.right -= kArrowWidth;
  l.caption = l.content;
  l.caption.left += pictureSize.width() + 2;
  l.area = l.face.Shrunk(2);
  l.area.right -= kArrowWidth;
  l.picture = enabled ? QPoint(6 + p, 3 + p) : QPoint(6 + p, 6 + p);
  l.arrowTip = QPoint(l.area.right + 8 + p, (l.area.top + l.area.bottom) / 2 + p);
  l.sunkenArrow = {l.area.right - 1, l.area.top - 1, l.area.right + kArrowWidth + 1,
                   l.area.bottom + 1};
  return l;
}

CMenuButton::CMenuButton(QWidget* parent) : CMenuButton(QString(), parent) {}

CMenuButton::CMenuButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), menu_(new QMenu(this)) {
  // An owner-drawn button never takes the default-button role by itself.
  setAutoDefault(false);
  // Lets eventFilter see mouse presses that the open menu receives in place of the button.
  menu_->installEventFilter(this);
  // Runs however the menu closes (a choice, Escape, a press elsewhere), so the flag and the sunken
  // arrow are reset in one place.
  connect(menu_, &QMenu::aboutToHide, this, [this] {
    menuShown_ = false;
    update();
  });
}

bool CMenuButton::SetBitmap(const QImage& picture, QRgb maskColour) {
  if (picture.isNull()) return false;
  // RGB32 drops any alpha, so transparency comes from the mask colour alone.
  picture_ = picture.convertToFormat(QImage::Format_RGB32);
  maskColour_ = maskColour & 0xFFFFFFu;
  listImage_ = QImage(picture_.size(), QImage::Format_ARGB32);
  disabledPicture_ = picture_;
  for (int y = 0; y < picture_.height(); ++y) {
    for (int x = 0; x < picture_.width(); ++x) {
      const QRgb c = picture_.pixel(x, y);
      const bool masked = (c & 0xFFFFFFu) == maskColour_;
      listImage_.setPixel(x, y, masked ? 0u : c);
      // White marks the ground for Silhouette, so pixels that were white in the picture itself
      // also vanish from the disabled look.
      if (masked) disabledPicture_.setPixel(x, y, qRgb(0xFF, 0xFF, 0xFF));
    }
  }
  hasBitmap_ = true;
  update();
  return true;
}

void CMenuButton::AddMenuItem(int commandId, const QString& text) {
  QAction* action = menu_->addAction(text);
  connect(action, &QAction::triggered, this, [this, commandId] { SendCommand(commandId); });
  hasMenu_ = true;
}

void CMenuButton::AddMenuSeparator() {
  menu_->addSeparator();
  hasMenu_ = true;
}

void CMenuButton::SetOwner(QObject* owner) {
  // Drops only the connection made by the two-argument SetOwner, which calls this method before
  // storing its new one. A connection the owner made itself is untouched.
  if (ownerConnection_) disconnect(ownerConnection_);
  ownerConnection_ = {};
  owner_ = owner;
}

void CMenuButton::SendCommand(int id) {
  // owner_ is a QPointer and turns null when the owner is destroyed, so later choices emit
  // nothing.
  if (owner_) emit Command(id);
}

MenuButtonLayout CMenuButton::Layout() const {
  return LayoutMenuButton(size(), hasBitmap_ ? picture_.size() : QSize(0, 0), isDefault(), pressed_,
                          menuShown_, isEnabled());
}

void CMenuButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& pal = palette();
  const bool enabled = isEnabled();
  const MenuButtonLayout l = Layout();
  const QColor face = pal.color(QPalette::Button);
  const QColor text = pal.color(QPalette::Active, QPalette::WindowText);
  const QColor grey = pal.color(QPalette::Disabled, QPalette::WindowText);
  const QColor shadow = pal.color(QPalette::Dark);
  const QColor highlight = pal.color(QPalette::Light);
  const QColor frame = pal.color(QPalette::Shadow);

  // Takes the application's font for this widget, not the font set on the button itself.
  painter.setFont(QApplication::font(this));
  painter.fillRect(l.face.ToQRect(), face);
  const bool lookPressed = pressed_ && !menuShown_;
  if (!lookPressed) qDrawWinButton(&painter, l.face.ToQRect(), pal, false, nullptr);
  if ((isDefault() || pressed_) && enabled) {
    Frame(painter, l.item, frame);
    if (lookPressed) Frame(painter, l.face, frame);
  }
  // Drawn before the picture and caption, so that the inversion acts on the bare face and not on
  // them.
  if (!menuShown_ && (hasFocus() || pressed_)) InvertFocusRect(painter, l.content);

  if (hasBitmap_) {
    if (enabled) {
      painter.drawImage(l.picture, listImage_);
    } else {
      const QRgb white = qRgb(0xFF, 0xFF, 0xFF);
      // The light copy, one pixel down and right, goes first; the dark copy then covers all but
      // its edge, giving an engraved look. The disabled caption below is built likewise.
      painter.drawImage(l.picture + QPoint(1, 1), Silhouette(disabledPicture_, white, highlight));
      painter.drawImage(l.picture, Silhouette(disabledPicture_, white, shadow));
    }
  }

  const int captionFlags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
  const QRect caption = l.caption.ToQRect();
  if (enabled) {
    painter.setPen(text);
    painter.drawText(caption, captionFlags, this->text());
  } else {
    painter.setPen(pal.color(QPalette::Base));
    painter.drawText(caption.translated(1, 1), captionFlags, this->text());
    painter.setPen(grey);
    painter.drawText(caption, captionFlags, this->text());
  }

  painter.fillRect(l.area.right, l.area.top, 1, l.area.bottom - l.area.top, shadow);
  painter.fillRect(l.area.right + 1, l.area.top, 1, l.area.bottom - l.area.top, highlight);

  const QColor arrow = enabled ? text : grey;
  const QPoint tip = l.arrowTip;
  painter.fillRect(tip.x(), tip.y(), 1, 1, arrow);
  // Rows widen upwards from the tip to 3, 5 and 7 pixels. With the tip at (89,15), the top row is
  // y = 12, from x = 86 to 92.
  for (int row = 1; row <= 3; ++row) {
    painter.fillRect(tip.x() - row, tip.y() - row, 2 * row + 1, 1, arrow);
  }

  if (menuShown_ && enabled) {
    const QRect r = l.sunkenArrow.ToQRect();
    painter.fillRect(r.left(), r.bottom(), r.width(), 1, highlight);
    painter.fillRect(r.right(), r.top(), 1, r.height(), highlight);
    // One pixel short, as is the left edge, so the top-right and bottom-left corners keep the
    // highlight.
    painter.fillRect(r.left(), r.top(), r.width() - 1, 1, shadow);
    painter.fillRect(r.left(), r.top(), 1, r.height() - 1, shadow);
  }
}

void CMenuButton::ShowMenu() {
  menuShown_ = true;
  // Paints at once, so the arrow already looks sunken when the menu appears.
  repaint();
  // Clears what eventFilter may have set during an earlier showing; otherwise a later press
  // elsewhere would be swallowed as well.
  menu_->setAttribute(Qt::WA_NoMouseReplay, false);
  // popup() returns immediately, so menuShown_ stays set until aboutToHide.
  menu_->popup(mapToGlobal(QPoint(0, height())));
}

void CMenuButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QPushButton::mousePressEvent(event);
    return;
  }
  if (menuShown_) {
    menuShown_ = false;
    menu_->hide();
    update();
    return;
  }
  if (hasMenu_) {
    // The menu takes over the mouse from here; the button is not pushed.
    if (rect().contains(event->position().toPoint())) ShowMenu();
    return;
  }
  pressed_ = true;
  update();
  QPushButton::mousePressEvent(event);
}

void CMenuButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool opens = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
                     key == Qt::Key_F4 ||
                     (key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
  // A plain Down without Alt falls through to QPushButton, as do auto-repeats of a held key.
  if (hasMenu_ && opens && !event->isAutoRepeat()) {
    if (!menuShown_) {
      ShowMenu();
      if (!menu_->actions().isEmpty()) menu_->setActiveAction(menu_->actions().first());
    }
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void CMenuButton::mouseReleaseEvent(QMouseEvent* event) {
  if (pressed_) {
    // Cleared before the base class emits clicked(), so a slot already finds IsPressed() false.
    pressed_ = false;
    update();
  }
  QPushButton::mouseReleaseEvent(event);
}

void CMenuButton::mouseMoveEvent(QMouseEvent* event) {
  if (pressed_ && !rect().contains(event->position().toPoint())) {
    // Not set again if the pointer comes back with the mouse button held; only a new press
    // restores the pressed look.
    pressed_ = false;
    update();
  }
  QPushButton::mouseMoveEvent(event);
}

void CMenuButton::focusInEvent(QFocusEvent* event) {
  QPushButton::focusInEvent(event);
  update();
}

void CMenuButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
}

bool CMenuButton::eventFilter(QObject* watched, QEvent* event) {
  // A press on this button while the menu is open only closes the menu: it
  // must not reach the button again afterwards and open the menu anew.
  if (watched == menu_ && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The event's local position is relative to the menu, so the comparison is made in global
    // coordinates.
    const QPoint global = mouse->globalPosition().toPoint();
    if (QRect(mapToGlobal(QPoint(0, 0)), size()).contains(global)) {
      menu_->setAttribute(Qt::WA_NoMouseReplay);
    }
  }
  // The press is not consumed here: the menu still receives it and closes itself.
  return QPushButton::eventFilter(watched, event);
}

}  // namespace tessaly::ui
