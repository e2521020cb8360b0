/*
 * Turns a constant dialog table into live Qt widgets. For each entry BuildDialog() translates the
 * text, asks the caller's factory for a widget, falls back to MakeStandard(), and then applies
 * font, place, flags and object name in one spot for both sources. The result pairs each widget
 * with its table entry, and Find() searches those pairs by id. AnchoredRect() is a separate step
 * that works out where a control goes when its dialog has changed size.
 */
#include "ui/base/dialog_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "ui/base/drop_list_box.h"

namespace tessaly::ui {

QWidget* BuiltDialog::Find(int id) const {
  // Entries without an id share a negative value, so looking one up would be ambiguous.
  if (id < 0) return nullptr;
  for (const BuiltControl& c : controls) {
    if (c.entry->id == id) return c.widget;
  }
  return nullptr;
}

QString Translate(const char* context, const char* text) {
  if (!text) return {};
  return QCoreApplication::translate(context, text);
}

namespace {

QWidget* MakeStandard(const ControlEntry& entry, const QString& text, QWidget* parent) {
  switch (entry.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
      auto* b = new QPushButton(text, parent);
      // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press
      // whichever has the focus instead of the default one.
      b->setAutoDefault(false);
      b->setDefault(entry.kind == ControlKind::DefaultPushButton);
      return b;
    }
    case ControlKind::Label: {
      auto* l = new QLabel(text, parent);
      Qt::Alignment a = Qt::AlignTop;
      // Right alignment wins when both flags are set.
      if (entry.flags & kAlignRight) {
        a |= Qt::AlignRight;
      } else if (entry.flags & kAlignCenter) {
        a |= Qt::AlignHCenter;
      } else {
        a |= Qt::AlignLeft;
      }
      l->setAlignment(a);
      return l;
    }
    case ControlKind::Edit: {
      auto* e = new QLineEdit(parent);
      e->setText(text);
      if (entry.flags & kPassword) e->setEchoMode(QLineEdit::Password);
      return e;
    }
    case ControlKind::DropList:
      return new DropListBox(parent);
    case ControlKind::CheckBox:
      return new QCheckBox(text, parent);
    case ControlKind::RadioButton: {
      auto* r = new QRadioButton(text, parent);
      // Exclusion works among siblings, and a group box made here is a sibling rather than a
      // parent. All radio buttons of a dialog therefore form one group unless the caller divides
      // them.
      r->setAutoExclusive(true);
      return r;
    }
    case ControlKind::GroupBox:
      return new QGroupBox(text, parent);
    case ControlKind::Picture: {
      auto* l = new QLabel(parent);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return l;
    }
    case ControlKind::EtchedLine: {
      auto* f = new QFrame(parent);
      f->setFrameStyle(QFrame::Box | QFrame::Sunken);
      f->setLineWidth(1);
      // Replaces the Box shape set above: an entry at least as wide as it is high becomes a
      // horizontal line.
      f->setFrameShape(entry.w >= entry.h ? QFrame::HLine : QFrame::VLine);
      f->setFrameShadow(QFrame::Sunken);
      return f;
    }
    case ControlKind::SunkenRect: {
      auto* f = new QFrame(parent);
      f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      // Without this the white Window colour set below would not be painted.
      f->setAutoFillBackground(true);
      QPalette p = f->palette();
      p.setColor(QPalette::Window, Qt::white);
      f->setPalette(p);
      return f;
    }
    case ControlKind::Custom:
      break;
  }
  // A custom entry the factory did not make becomes a plain widget, so it still has its place and
  // id.
  return new QWidget(parent);
}

}  // namespace

QRect ControlRect(const ControlEntry& entry, const DialogUnits& units) {
  return units.Map(entry.x, entry.y, entry.w, entry.h);
}

QRect AnchoredRect(const QRect& written, unsigned flags, const QSize& extra, const QSize& minimum) {
  QRect r = written;
  // Growing keeps the left and top edges, and a negative `extra` shrinks no further than the
  // minimum: width 100 with extra -70 and minimum 50 gives 50. The moves below have no such limit.
  if (flags & kGrowWidth) r.setWidth(std::max(minimum.width(), written.width() + extra.width()));
  if (flags & kGrowHeight)
    r.setHeight(std::max(minimum.height(), written.height() + extra.height()));
  r.translate((flags & kFollowRight) ? extra.width() : 0,
              (flags & kFollowBottom) ? extra.height() : 0);
  return r;
}

BuiltDialog BuildDialog(QWidget* dialog, const DialogLayout& entry, const ControlFactory& factory,
                        const DialogUnits* unitsIn) {
  const QFont font = DialogFont();
  dialog->setFont(font);
  // Units passed in take the place of those measured from the font; the font itself is set either
  // way.
  const DialogUnits units = unitsIn ? *unitsIn : UnitsOf(font);
  if (entry.caption) dialog->setWindowTitle(Translate(entry.context, entry.caption));
  dialog->setFixedSize(units.X(entry.width), units.Y(entry.height));

  BuiltDialog built;
  built.controls.reserve(entry.controls.size());
  int closedComboHeight = -1;
  for (const ControlEntry& c : entry.controls) {
    const QString text = Translate(entry.context, c.text);
    // The factory sees every entry, not just custom ones, so it can replace a standard control
    // too. It should give its widget `dialog` as parent, as MakeStandard() does.
    QWidget* w = factory ? factory(c, dialog) : nullptr;
    if (!w) w = MakeStandard(c, text, dialog);
    w->setFont(font);
    QRect r = units.Map(c.x, c.y, c.w, c.h);
    if (c.kind == ControlKind::DropList) {
      // The table's height for a drop list is that of the opened list. The closed box takes its
      // height from the size hint of the first one met, so that all of them match.
      if (auto* list = dynamic_cast<DropListBox*>(w)) list->SetDroppedExtent(r.height());
      if (closedComboHeight < 0) closedComboHeight = w->sizeHint().height();
      r.setHeight(closedComboHeight);
    }
    w->setGeometry(r);
    if (c.flags & kDisabled) w->setEnabled(false);
    // An explicitly hidden child stays hidden when the dialog is shown.
    if (c.flags & kHidden) w->setVisible(false);
    if (c.flags & kNoTabStop) w->setFocusPolicy(Qt::NoFocus);
    if (c.id >= 0) w->setObjectName(QStringLiteral("ctl%1").arg(c.id));
    // Keeps a pointer into the table, which must therefore outlive the BuiltDialog; a table of
    // static constants does.
    built.controls.push_back({&c, w});
  }
  // The focus chain follows the table, as the template order does.
  QWidget* previous = nullptr;
  for (const BuiltControl& c : built.controls) {
    // Widgets that cannot take the focus are passed over, so a label between two fields does not
    // break the chain. This includes those given kNoTabStop above.
    if (c.widget->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, c.widget);
    previous = c.widget;
  }
  return built;
}

}  // namespace tessaly::ui
