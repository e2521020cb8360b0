/*
 * Turns the extent stored in a drop-down list into a row limit just before the list opens, and
 * makes it open below its box. Frames and row height are asked of the live view in showPopup; the
 * proxy style is shared by the boxes and belongs to the application.
 */
#include "ui/base/drop_list_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QPointer>
#include <QProxyStyle>
#include <algorithm>

namespace tessaly::ui {

namespace {

// The running style, except that a list drops below its box (some styles
// open it as a menu over the box, every row shown, however many).
class DropsBelowStyle : public QProxyStyle {
 public:
  explicit DropsBelowStyle(const QString& key) : QProxyStyle(key) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

QStyle* DropsBelow() {
  static QPointer<QStyle> style;
  // QPointer goes null when the application deletes its child style, so a later application gets a
  // new one.
  if (!style && qApp) {
    style = new DropsBelowStyle(QApplication::style()->name());
    style->setParent(qApp);
  }
  return style;
}

}  // namespace

int DroppedRows(int extent, int closedHeight, int frame, int rowHeight) {
  if (rowHeight <= 0) return 1;
  // Extent 120, box 20, frame 2 and rows of 16 give 98 / 16 = 6; a partial row is dropped.
  return std::max(1, (extent - closedHeight - frame) / rowHeight);
}

DropListBox::DropListBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  if (QStyle* style = DropsBelow()) setStyle(style);
}

void DropListBox::showPopup() {
  if (extent_ > 0 && count() > 0) {
    QAbstractItemView* list = view();
    int frame = 2 * list->frameWidth();
    if (const auto* container = qobject_cast<const QFrame*>(list->parentWidget())) {
      frame += 2 * container->frameWidth();
    }
    setMaxVisibleItems(DroppedRows(extent_, height(), frame, list->sizeHintForRow(0)));
  }
  QComboBox::showPopup();
}

}  // namespace tessaly::ui
