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

namespace tessaly::ui {

QWidget* BuiltDialog::Find(int id) const {
  if (id < 0) return nullptr;
  for (const BuiltControl& c : controls) {
    if (c.spec->id == id) return c.widget;
  }
  return nullptr;
}

QString Translate(const char* context, const char* text) {
  if (!text) return {};
  return QCoreApplication::translate(context, text);
}

namespace {

QWidget* MakeStandard(const ControlSpec& spec, const QString& text, QWidget* parent) {
  switch (spec.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
      auto* b = new QPushButton(text, parent);
      b->setAutoDefault(false);
      b->setDefault(spec.kind == ControlKind::DefaultPushButton);
      return b;
    }
    case ControlKind::Label: {
      auto* l = new QLabel(text, parent);
      Qt::Alignment a = Qt::AlignTop;
      if (spec.flags & kAlignRight) {
        a |= Qt::AlignRight;
      } else if (spec.flags & kAlignCenter) {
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
      if (spec.flags & kPassword) e->setEchoMode(QLineEdit::Password);
      return e;
    }
    case ControlKind::DropList: {
      auto* c = new QComboBox(parent);
      c->setEditable(false);
      return c;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(text, parent);
    case ControlKind::RadioButton: {
      auto* r = new QRadioButton(text, parent);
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
      f->setFrameShape(spec.w >= spec.h ? QFrame::HLine : QFrame::VLine);
      f->setFrameShadow(QFrame::Sunken);
      return f;
    }
    case ControlKind::SunkenRect: {
      auto* f = new QFrame(parent);
      f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      f->setAutoFillBackground(true);
      QPalette p = f->palette();
      p.setColor(QPalette::Window, Qt::white);
      f->setPalette(p);
      return f;
    }
    case ControlKind::Custom:
      break;
  }
  return new QWidget(parent);
}

}  // namespace

QRect ControlRect(const ControlSpec& spec, const DialogUnits& units) {
  return units.Map(spec.x, spec.y, spec.w, spec.h);
}

BuiltDialog BuildDialog(QWidget* dialog, const DialogSpec& spec, const ControlFactory& factory,
                        const DialogUnits* unitsIn) {
  const QFont font = DialogFont();
  dialog->setFont(font);
  const DialogUnits units = unitsIn ? *unitsIn : UnitsOf(font);
  if (spec.caption) dialog->setWindowTitle(Translate(spec.context, spec.caption));
  dialog->setFixedSize(units.X(spec.width), units.Y(spec.height));

  BuiltDialog built;
  built.controls.reserve(spec.controls.size());
  int closedComboHeight = -1;
  for (const ControlSpec& c : spec.controls) {
    const QString text = Translate(spec.context, c.text);
    QWidget* w = factory ? factory(c, dialog) : nullptr;
    if (!w) w = MakeStandard(c, text, dialog);
    w->setFont(font);
    QRect r = units.Map(c.x, c.y, c.w, c.h);
    if (c.kind == ControlKind::DropList) {
      if (closedComboHeight < 0) closedComboHeight = w->sizeHint().height();
      r.setHeight(closedComboHeight);
    }
    w->setGeometry(r);
    if (c.flags & kDisabled) w->setEnabled(false);
    if (c.flags & kHidden) w->setVisible(false);
    if (c.flags & kNoTabStop) w->setFocusPolicy(Qt::NoFocus);
    if (c.id >= 0) w->setObjectName(QStringLiteral("ctl%1").arg(c.id));
    built.controls.push_back({&c, w});
  }
  // The focus chain follows the table, as the template order does.
  QWidget* previous = nullptr;
  for (const BuiltControl& c : built.controls) {
    if (c.widget->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, c.widget);
    previous = c.widget;
  }
  return built;
}

}  // namespace tessaly::ui
