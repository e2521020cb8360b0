// What the settings dialog's tests share: a sample record, running the
// Options entry with a driver, answering message boxes, choosing list items
// and typing as a user does, and the record's fields as text.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <variant>

#include "settings/setting_fields.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/settings_page.h"

namespace tessaly::ui::testing {

// The field `name` of `s` as text ("<no field NAME>" when there is none).
inline QString ValueOf(const ConversionSettings& s, const QString& name) {
  const SettingField* f = FindSettingField(name.toStdString());
  if (!f) return QStringLiteral("<no field %1>").arg(name);
  return QString::fromStdString(FieldText(s, *f));
}

// Every field of the record, one "name=value" line each, so comparisons
// miss nothing.
inline QString Dump(const ConversionSettings& s) {
  QStringList lines;
  for (const SettingField& f : SettingFields())
    lines << QStringLiteral("%1=%2").arg(QLatin1String(f.name),
                                         QString::fromStdString(FieldText(s, f)));
  return lines.join(QLatin1Char('\n'));
}

// `s` with the field `name` taken from `from`.
inline ConversionSettings WithField(ConversionSettings s, const ConversionSettings& from,
                                    const QString& name) {
  if (const SettingField* f = FindSettingField(name.toStdString())) {
    std::visit([&](auto m) { s.*m = from.*m; }, f->member);
  }
  return s;
}

// A record with every dialog field away from its default, and main-window
// choices that must never change.
inline ConversionSettings Sample() {
  ConversionSettings s;
  s.title = "标题 T";
  s.subject = "subject";
  s.author = "author";
  s.keywords = "k1, k2";
  s.creator = "creator";
  s.ownerPassword = "owner";
  s.userPassword = "user";
  s.allowPrint = 1;
  s.allowCopy = 0;
  s.allowModify = 1;
  s.encrypt = 1;
  s.key128 = 0;
  s.marginTopMm = 1.5;
  s.marginBottomMm = 2;
  s.marginLeftMm = -3;
  s.marginRightMm = 4.25;
  s.dpi = 150;
  s.footerText = "Page ~page NO~";
  s.headerText = "~year-month-date~";
  s.watermarkText = "DRAFT";
  s.headerAlign = 1;
  s.footerAlign = 2;
  s.watermarkPosition = 4;
  s.watermarkSizeMm = 12.5;
  s.lossless = 1;
  s.dpiFromImage = 1;
  s.ocrLanguages = "chi_sim+eng";  // RC4 (aes256 0) keeps the key length buttons in use
  s.scaleMode = 2;
  s.landscape = 1;
  s.outputPath = "/tmp/out.pdf";
  s.scaleFactor = 0.5;
  s.outputType = 1;
  s.pageSizeIndex = 3;
  return s;
}

// Runs the Options entry on `s`. `act` drives the open dialog; a dialog it
// leaves open is cancelled.
inline bool RunOptions(ConversionSettings& s, const std::function<void(CSettingsDlg&)>& act) {
  bool reached = false;
  QTimer::singleShot(0, qApp, [&] {
    CSettingsDlg* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<CSettingsDlg*>(w); d && d->isVisible()) dialog = d;
    }
    if (!dialog) return;
    reached = true;
    act(*dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  const bool accepted = RunSettingsDialog(nullptr, s);
  if (!reached) QTest::qFail("the settings dialog did not open", __FILE__, __LINE__);
  return accepted;
}

// Answers every message box that opens while it lives, keeping its text.
class MessageCatcher {
 public:
  MessageCatcher() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          texts.append(box->text());
          box->accept();
        }
      }
    });
    timer_.start();
  }
  QStringList texts;

 private:
  QTimer timer_;
};

inline std::unique_ptr<CSettingsDlg> Open(const ConversionSettings& s) {
  auto dialog = std::make_unique<CSettingsDlg>();
  dialog->CopyIn(s);
  dialog->show();
  return dialog;
}

// Chooses an item of a drop-down list the way a user does: open the list
// and click the item.
inline bool ChooseItem(QComboBox* list, int item) {
  list->showPopup();
  QAbstractItemView* view = list->view();
  if (!QTest::qWaitFor([&] { return view->isVisible(); })) return false;
  const QRect r = view->visualRect(view->model()->index(item, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  return QTest::qWaitFor([&] { return !view->isVisible(); });
}

// Types text, one key press per character (any script).
inline void Type(QWidget* w, const QString& text) {
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

inline bool Checked(QWidget* w) { return qobject_cast<QAbstractButton*>(w)->isChecked(); }
inline QString Text(QWidget* w) { return qobject_cast<QLineEdit*>(w)->text(); }

inline int VisiblePages(const CSettingsDlg& d) {
  int n = 0;
  for (int i = 0; i < CSettingsDlg::kPageCount; ++i) n += d.PageOfTab(i)->isHidden() ? 0 : 1;
  return n;
}

}  // namespace tessaly::ui::testing
