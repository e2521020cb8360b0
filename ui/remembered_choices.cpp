/*
 * Copies settings between a ConversionSettings record and a QSettings store by walking
 * SettingFields() rather than naming the fields here. For each field marked as remembered,
 * std::visit passes its member pointer to Save or Load, where the overload for text, int or double
 * is picked by the member's type. The text of the page-size row is not part of the record and
 * travels beside it under its own key.
 */
#include "ui/remembered_choices.h"

#include <QSettings>
#include <cmath>
#include <string>
#include <variant>

#include "settings/setting_fields.h"

namespace tessaly::ui {

namespace {

using S = ConversionSettings;

QString Key(const SettingField& f) { return QStringLiteral("choices/") + QLatin1String(f.name); }

const QString kPageSizeKey = QStringLiteral("choices/pageSize");

// Stores one field: texts as they are, ints as ints, numbers as C-locale
// text whatever the desktop's locale.
struct Save {
  QSettings& memory;
  const S& settings;
  const SettingField& f;
  void operator()(std::string S::*m) const {
    memory.setValue(Key(f), QString::fromStdString(settings.*m));
  }
  void operator()(int S::*m) const { memory.setValue(Key(f), settings.*m); }
  void operator()(double S::*m) const {
    // 17 significant digits are enough to read back exactly the same double: 0.1 is stored as
    // 0.10000000000000001.
    memory.setValue(Key(f), QString::number(settings.*m, 'g', 17));
  }
};

// Takes one field back when it is there, of its type and within its range.
struct Load {
  const QSettings& memory;
  S& settings;
  const SettingField& f;
  void operator()(std::string S::*m) const {
    const QVariant v = memory.value(Key(f));
    if (v.isValid()) settings.*m = v.toString().toStdString();
  }
  void operator()(int S::*m) const {
    bool ok = false;
    // By way of toString, a value held as an int and one an INI file gives back as text read
    // alike; a missing value gives an empty text, which leaves ok false.
    const int v = memory.value(Key(f)).toString().toInt(&ok);
    if (ok && v >= f.low && v <= f.high) settings.*m = v;
  }
  void operator()(double S::*m) const {
    bool ok = false;
    const double v = memory.value(Key(f)).toString().toDouble(&ok);
    if (ok && std::isfinite(v) && v >= f.low && v <= f.high) settings.*m = v;
  }
};

}  // namespace

void SaveChoices(QSettings& memory, const ConversionSettings& settings,
                 const QString& pageSizeText) {
  for (const SettingField& f : SettingFields()) {
    if (f.remembered) std::visit(Save{memory, settings, f}, f.member);
  }
  memory.setValue(kPageSizeKey, pageSizeText);
}

QString LoadChoices(const QSettings& memory, ConversionSettings& settings) {
  for (const SettingField& f : SettingFields()) {
    if (f.remembered) std::visit(Load{memory, settings, f}, f.member);
  }
  return memory.value(kPageSizeKey).toString();
}

}  // namespace tessaly::ui
