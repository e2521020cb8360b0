#include "ui/settings/settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <variant>

#include "ui/settings/settings_values.h"

namespace tessaly::ui {

namespace {

using S = ConversionSettings;

class EnterKeyFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// The field shown by control `id` of `page`, or null.
const SettingField* FieldOfControl(FieldPage page, int id) {
  if (id < 0) return nullptr;
  for (const SettingField& f : SettingFields()) {
    if (f.page == page && f.control == id) return &f;
  }
  return nullptr;
}

// One field into its control.
struct Show {
  const S& values;
  QWidget* control;
  void operator()(std::string S::*m) const {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      edit->setText(QString::fromStdString(values.*m));
    }
  }
  void operator()(double S::*m) const {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      edit->setText(QString::fromStdString(FormatDecimal(values.*m)));
    }
  }
  void operator()(int S::*m) const {
    if (auto* box = qobject_cast<QCheckBox*>(control)) box->setChecked(values.*m != 0);
    if (auto* list = qobject_cast<QComboBox*>(control)) list->setCurrentIndex(values.*m);
  }
};

// One control into its field; false when a number edit holds no number
// (the field is then left as it was). A list without a selection leaves
// its field too.
struct Take {
  S& values;
  QWidget* control;
  bool operator()(std::string S::*m) const {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) values.*m = edit->text().toStdString();
    return true;
  }
  bool operator()(double S::*m) const {
    auto* edit = qobject_cast<QLineEdit*>(control);
    if (!edit) return true;
    const std::optional<double> value = ParseDecimal(edit->text().toStdString());
    if (!value) return false;
    values.*m = *value;
    return true;
  }
  bool operator()(int S::*m) const {
    if (auto* box = qobject_cast<QCheckBox*>(control)) values.*m = box->isChecked() ? 1 : 0;
    if (auto* list = qobject_cast<QComboBox*>(control); list && list->currentIndex() >= 0) {
      values.*m = list->currentIndex();
    }
    return true;
  }
};

}  // namespace

SettingsPage::SettingsPage(QWidget* parent, const DialogLayout& entry, FieldPage page,
                           ConversionSettings& values)
    : QWidget(parent), page_(page), values_(values) {
  built_ = BuildDialog(this, entry);
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setVisible(false);
  // A flag's box and a list set their field as the user clicks or chooses,
  // so that the rules of every page follow them.
  for (const BuiltControl& c : built_.controls) {
    const SettingField* f = FieldOfControl(page_, c.entry->id);
    if (!f || !std::holds_alternative<int S::*>(f->member)) continue;
    const auto m = std::get<int S::*>(f->member);
    if (auto* box = qobject_cast<QCheckBox*>(c.widget)) {
      connect(box, &QCheckBox::clicked, this, [this, box, m] {
        values_.*m = box->isChecked() ? 1 : 0;
        emit FieldClicked();
      });
    } else if (auto* list = qobject_cast<QComboBox*>(c.widget)) {
      connect(list, &QComboBox::activated, this, [this, m](int row) {
        if (row < 0) return;
        values_.*m = row;
        emit FieldClicked();
      });
    }
  }
}

void SettingsPage::InitPage() {
  for (const BuiltControl& c : built_.controls) {
    if (const SettingField* f = FieldOfControl(page_, c.entry->id)) {
      std::visit(Show{values_, c.widget}, f->member);
    }
  }
  ShowOwnControls();
  ApplyRules();
}

QLineEdit* SettingsPage::SavePage() {
  // Every field is read; the first one that is not a number is reported.
  QLineEdit* rejected = nullptr;
  for (const BuiltControl& c : built_.controls) {
    const SettingField* f = FieldOfControl(page_, c.entry->id);
    if (f && !std::visit(Take{values_, c.widget}, f->member) && !rejected) {
      rejected = qobject_cast<QLineEdit*>(c.widget);
    }
  }
  QLineEdit* own = TakeOwnControls();
  return rejected ? rejected : own;
}

void SettingsPage::SwallowEnterKeys() {
  auto* filter = new EnterKeyFilter(this);
  installEventFilter(filter);
  for (const BuiltControl& c : built_.controls) c.widget->installEventFilter(filter);
}

void SettingsPage::ShowText(QWidget* edit, const std::string& value) {
  if (auto* e = qobject_cast<QLineEdit*>(edit)) e->setText(QString::fromStdString(value));
}

}  // namespace tessaly::ui
