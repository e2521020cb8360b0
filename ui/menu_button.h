// CMenuButton: a push button that paints itself with a picture, a caption
// and a drop-down arrow, and opens a popup menu whose commands go to an owner.
//
//   +--------------------------------+---+
//   | [pic]       Caption            | v |
//   +--------------------------------+---+
//
// Use:
//   button->SetBitmap(HelpSymbolBitmap(), kHelpSymbolMask);
//   button->SetOwner(dialog, &CMainDlg::OnCommand);   // or SetOwner(dialog) and
//   button->AddMenuItem(108, tr("关于..."));           // connect to Command yourself
//
// Commands go to the owner: choosing a menu item emits Command(id) while an
// owner is set (a menu without an owner has nowhere to send its commands).
// SetOwner(owner, slot) also connects Command to the owner's slot, replacing
// the connection made for an earlier owner; SetOwner(owner) alone only names
// the owner, which then connects its own slot to Command.
//
// Mouse: a press on a button with menu items opens the menu with its top-left
// corner at the button's bottom-left corner and shows the arrow area sunken
// while it is open; a second press on the button closes it. A button without
// menu items behaves as a plain push button (pressed look while held, released
// look once the pointer leaves it; clicked() as usual).
//
// Keyboard: with the focus on a button with menu items, Space, Enter, F4 or
// Alt+Down opens the menu with its first item active; the menu's own keys
// (arrows, Enter, Escape) take it from there.
//
// Colours come from the widget's palette: Button (face), Dark (shadow), Light
// (highlight), Shadow (frames), WindowText (caption and arrow), the Disabled
// group's WindowText (grey text) and Base (the disabled caption's relief).
#pragma once

#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QRgb>

namespace tessaly::ui {

// A rectangle as the drawing steps use it: right and bottom are exclusive.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
  Box Shrunk(int d) const { return {left + d, top + d, right - d, bottom - d}; }
  friend bool operator==(const Box&, const Box&) = default;
};

// Where a CMenuButton draws what, in the button's own pixels.
struct MenuButtonLayout {
  Box item;         // the whole button
  Box face;         // R: the item, less one pixel each side for a default button
  Box content;      // F: focus rectangle
  Box caption;      // F after the picture: the caption is centred in it
  Box area;         // A: the separator stands at A.right (shadow), A.right + 1 (highlight)
  QPoint picture;   // top-left corner of the picture
  QPoint arrowTip;  // the single pixel at the arrow's tip; the top row is 3 above
  Box sunkenArrow;  // frame drawn sunken round the arrow while the menu is open
};

// The layout of a button of `size`; `pictureSize` is empty without a picture.
MenuButtonLayout LayoutMenuButton(QSize size, QSize pictureSize, bool isDefault, bool pressed,
                                  bool menuShown, bool enabled);

class CMenuButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CMenuButton(QWidget* parent = nullptr);
  explicit CMenuButton(const QString& text, QWidget* parent = nullptr);

  // The picture drawn left of the caption; pixels of `maskColour` stay
  // transparent. Returns false (and keeps no picture) for a null image.
  bool SetBitmap(const QImage& picture, QRgb maskColour);

  // Appends a command item with its id, or a separator; the button then opens
  // its menu when pressed.
  void AddMenuItem(int commandId, const QString& text);
  void AddMenuSeparator();

  // Names the object that receives the menu's commands (see above).
  void SetOwner(QObject* owner);
  template <class Owner>
  void SetOwner(Owner* owner, void (Owner::*onCommand)(int)) {
    SetOwner(owner);
    ownerConnection_ = connect(this, &CMenuButton::Command, owner, onCommand);
  }
  QObject* Owner() const { return owner_; }

  QMenu* Menu() const { return menu_; }
  bool IsMenuShown() const { return menuShown_; }
  bool IsPressed() const { return pressed_; }
  MenuButtonLayout Layout() const;

 signals:
  // A menu command, sent to the owner.
  void Command(int id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowMenu();
  void SendCommand(int id);

  QMenu* menu_;
  QImage picture_;          // as given, opaque
  QImage listImage_;        // the picture with the mask colour transparent
  QImage disabledPicture_;  // the picture with the mask colour turned white
  bool pressed_ = false;
  bool menuShown_ = false;
  bool hasMenu_ = false;
  bool hasBitmap_ = false;
  QPointer<QObject> owner_;
  QMetaObject::Connection ownerConnection_;
  QRgb maskColour_ = 0;
};

}  // namespace tessaly::ui
