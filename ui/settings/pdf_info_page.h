// The "PDF Info" page of the settings dialog: the document information,
// five text fields exchanged with their edits.
#pragma once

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

  CPdfInfoPage(QWidget* parent, ConversionSettings& values);
  static const DialogLayout& Layout();
};

}  // namespace tessaly::ui
