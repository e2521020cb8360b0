// The "Encrypt" page of the settings dialog: whether the output is
// encrypted, its permissions, key length and passwords.
#pragma once

#include <string>

#include "ui/settings/settings_page.h"

namespace tessaly::ui {

class CEncryptPage : public SettingsPage {
  Q_OBJECT
 public:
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
