/*
 * Builds the page from a table of controls and ties its encryption and text-recognition controls
 * to the settings record. ShowOwnControls fills the recognition box and language list from
 * ocrLanguages, and TakeOwnControls writes them back. ApplyRules decides which of the two lists
 * can be used. The record has no separate switch for recognition: an empty ocrLanguages means it
 * is off.
 */
#include "ui/settings/advanced_page.h"

#include <QCheckBox>

#include "engine/ocr/text_recogniser.h"
#include "ui/settings/settings_values.h"

namespace tessaly::ui {

namespace {

// clang-format off
constexpr ControlEntry kControls[] = {
    {-1, ControlKind::GroupBox, QT_TRANSLATE_NOOP("CAdvancedPage", "图片"), 20, 6, 285, 46},
    {CAdvancedPage::IDC_LOSSLESS, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CAdvancedPage", "保持图片原样"), 34, 19, 260, 10},
    {CAdvancedPage::IDC_DPI_FROM_IMAGE, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CAdvancedPage", "按图片分辨率确定页面大小"), 34, 35, 260, 10},
    {-1, ControlKind::GroupBox, QT_TRANSLATE_NOOP("CAdvancedPage", "加密"), 20, 58, 285, 36},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CAdvancedPage", "加密方法:"), 34, 75, 60, 8},
    {CAdvancedPage::IDC_ENCRYPTION_METHOD, ControlKind::DropList, nullptr, 100, 73, 110, 40},
    {-1, ControlKind::GroupBox, QT_TRANSLATE_NOOP("CAdvancedPage", "文字识别"), 20, 100, 285, 58},
    {CAdvancedPage::IDC_RECOGNISE_TEXT, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CAdvancedPage", "识别文字 (OCR)"), 34, 114, 260, 10},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CAdvancedPage", "语言:"), 34, 136, 60, 8},
    {CAdvancedPage::IDC_LANGUAGES, ControlKind::DropList, nullptr, 100, 134, 110, 80},
};
// clang-format on
constexpr DialogLayout kLayout{"CAdvancedPage", nullptr, 325, 166, kControls};

// The method list's rows: the record's aes256 (0 RC4, 1 AES-256).
constexpr const char* kMethods[] = {"RC4", "AES-256"};

}  // namespace

const DialogLayout& CAdvancedPage::Layout() { return kLayout; }

CAdvancedPage::CAdvancedPage(QWidget* parent, ConversionSettings& values)
    : SettingsPage(parent, kLayout, FieldPage::Advanced, values) {
  SwallowEnterKeys();
  for (const char* method : kMethods) MethodList()->addItem(QString::fromLatin1(method));
  QComboBox* languages = LanguageList();
  languages->setEditable(true);
  // Text typed by the user stays in the edit field and is not added to the list as a new item.
  languages->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& choice : LanguageChoices(InstalledLanguages())) {
    languages->addItem(QString::fromStdString(choice));
  }
  // clicked is sent for the user's clicks but not for setChecked, so filling the page in
  // ShowOwnControls does not run the rules through this connection.
  connect(Get<QCheckBox>(IDC_RECOGNISE_TEXT), &QCheckBox::clicked, this, [this] { ApplyRules(); });
}

void CAdvancedPage::ShowOwnControls() {
  const std::string& languages = Values().ocrLanguages;
  Get<QCheckBox>(IDC_RECOGNISE_TEXT)->setChecked(!languages.empty());
  QComboBox* list = LanguageList();
  if (!languages.empty()) {
    list->setCurrentText(QString::fromStdString(languages));
  } else if (list->count() > 0) {
    list->setCurrentIndex(0);
  } else {
    // With no items to choose from, the field still starts with a language name in case the box is
    // switched on.
    list->setCurrentText(QStringLiteral("eng"));
  }
}

QLineEdit* CAdvancedPage::TakeOwnControls() {
  const bool on = Get<QCheckBox>(IDC_RECOGNISE_TEXT)->isChecked();
  // With the box off the shown languages are dropped from the record, so the next ShowOwnControls
  // starts from the default again.
  Values().ocrLanguages = on ? TrimBlanks(LanguageList()->currentText().toStdString()) : "";
  return nullptr;
}

void CAdvancedPage::ApplyRules() {
  // The box is read from the control because a click reaches this point before TakeOwnControls has
  // updated the record; the encryption values come from the record.
  const EnabledStates states = EncryptionAndRecognitionStates(
      Values().encrypt == 1, Values().aes256 == 1, Get<QCheckBox>(IDC_RECOGNISE_TEXT)->isChecked());
  MethodList()->setEnabled(states.method);
  LanguageList()->setEnabled(states.languages);
}

}  // namespace tessaly::ui
