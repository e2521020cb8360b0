#include "ui/settings/settings_page.h"

#include <QEvent>
#include <QKeyEvent>

#include "ui/settings/settings_values.h"

namespace tessaly::ui {

namespace {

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

}  // namespace

SettingsPage::SettingsPage(QWidget* parent, const DialogLayout& entry) : QWidget(parent) {
  built_ = BuildDialog(this, entry);
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setVisible(false);
}

void SettingsPage::SwallowEnterKeys() {
  auto* filter = new EnterKeyFilter(this);
  installEventFilter(filter);
  for (const BuiltControl& c : built_.controls) c.widget->installEventFilter(filter);
}

void SettingsPage::ShowText(QWidget* edit, const std::string& value) {
  if (auto* e = qobject_cast<QLineEdit*>(edit)) e->setText(QString::fromStdString(value));
}

std::string SettingsPage::ReadText(QWidget* edit) {
  auto* e = qobject_cast<QLineEdit*>(edit);
  return e ? e->text().toStdString() : std::string();
}

void SettingsPage::ShowNumber(QWidget* edit, double value) { ShowText(edit, FormatDecimal(value)); }

bool SettingsPage::ReadNumber(QWidget* edit, double& member) {
  const std::optional<double> value = ParseDecimal(ReadText(edit));
  if (!value) return false;
  member = *value;
  return true;
}

}  // namespace tessaly::ui
