// The "PDF Info" page of the settings dialog: the document information.
#pragma once

#include <string>

#include "ui/settings/settings_page.h"

namespace tessaly::ui {

class CPdfInfoPage : public SettingsPage {
  Q_OBJECT
 public:
  // The page's controls (the dialog template's ids).
  enum : int {
    IDC_TITLE = 1026,
    IDC_SUBJECT = 1027,
    IDC_AUTHOR = 1028,
    IDC_KEYWORDS = 1029,
    IDC_CREATOR = 1030,
  };

  explicit CPdfInfoPage(QWidget* parent);
  static const DialogLayout& Layout();

  std::string author;
  std::string creator;
  std::string keywords;
  std::string subject;
  std::string title;

  void InitPage() override;
  QLineEdit* SavePage() override;
};

}  // namespace tessaly::ui
