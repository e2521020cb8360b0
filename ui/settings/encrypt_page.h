// The "Encrypt" page of the settings dialog: whether the output is
// encrypted, its permissions, key length and passwords.
#pragma once

#include "ui/settings/settings_page.h"

namespace tessaly::ui {

class CEncryptPage : public SettingsPage {
  Q_OBJECT
 public:
  // The page's controls (the dialog template's ids).
  enum : int {
    IDC_ENCRYPT = 1027,
    IDC_ALLOW_PRINT = 1028,
    IDC_ALLOW_COPY = 1029,
    IDC_ALLOW_MODIFY = 1030,
    IDC_KEY_40 = 1031,
    IDC_KEY_128 = 1032,
    IDC_OWNER_PASSWORD = 1033,
    IDC_USER_PASSWORD = 1034,
  };

  CEncryptPage(QWidget* parent, ConversionSettings& values);
  static const DialogLayout& Layout();

  // The permission boxes and the password edits are enabled exactly while
  // encryption is on, the level buttons while it is on with RC4 (the
  // Advanced page's method); their states are kept while they are
  // disabled.
  void ApplyRules() override;

 protected:
  // The 40/128 radio pair shows key128.
  void ShowOwnControls() override;
  QLineEdit* TakeOwnControls() override;
};

}  // namespace tessaly::ui
