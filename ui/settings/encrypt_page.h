// The "Encrypt" page of the settings dialog: whether the output is
// encrypted, its permissions, key length and passwords.
#pragma once

#include <string>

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

  explicit CEncryptPage(QWidget* parent);
  static const DialogLayout& Layout();

  int allowPrint = 0;
  int allowCopy = 0;
  int allowModify = 0;
  int encrypt = 0;
  int key128 = 1;
  std::string userPassword;
  std::string ownerPassword;

  void InitPage() override;
  QLineEdit* SavePage() override;

 private:
  // The permission boxes, the level buttons and the password edits
  // (1028 to 1034) are enabled exactly while encryption is on; their
  // states are kept while they are disabled.
  void ApplyEnableRule();
};

}  // namespace tessaly::ui
