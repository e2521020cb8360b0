// The "高级" (Advanced) page of the settings dialog: pictures kept as they
// are, page sizes from the pictures' resolution, the encryption method, and
// text recognition with its languages.
#pragma once

#include <QComboBox>

#include "ui/settings/settings_page.h"

namespace tessaly::ui {

class CAdvancedPage : public SettingsPage {
  Q_OBJECT
 public:
  // The page's controls.
  enum : int {
    IDC_LOSSLESS = AdvancedControl::Lossless,
    IDC_DPI_FROM_IMAGE = AdvancedControl::DpiFromImage,
    IDC_ENCRYPTION_METHOD = AdvancedControl::EncryptionMethod,
    IDC_RECOGNISE_TEXT = AdvancedControl::RecogniseText,
    IDC_LANGUAGES = AdvancedControl::Languages,
  };

  CAdvancedPage(QWidget* parent, ConversionSettings& values);
  static const DialogLayout& Layout();

  QComboBox* MethodList() const { return Get<QComboBox>(IDC_ENCRYPTION_METHOD); }
  // Editable: the installed languages and their mixes with English are its
  // items, and any list of names joined by '+' may be typed.
  QComboBox* LanguageList() const { return Get<QComboBox>(IDC_LANGUAGES); }

  // The method list with encryption on; the languages with recognition on.
  void ApplyRules() override;

 protected:
  // The recognition box is on while ocrLanguages is not empty; the list
  // shows those languages (the first item when there are none).
  void ShowOwnControls() override;
  // ocrLanguages: the list's text (blanks around it dropped) with the box
  // on, else empty.
  QLineEdit* TakeOwnControls() override;
};

}  // namespace tessaly::ui
