// The "Page setting" page of the settings dialog: resolution and margins,
// five number fields exchanged with their edits.
#pragma once

#include "ui/settings/settings_page.h"

namespace tessaly::ui {

class CPageSetupPage : public SettingsPage {
  Q_OBJECT
 public:
  // The page's controls (the dialog template's ids).
  enum : int {
    IDC_DPI = 1034,
    IDC_MARGIN_TOP = 1035,
    IDC_MARGIN_BOTTOM = 1036,
    IDC_MARGIN_LEFT = 1037,
    IDC_MARGIN_RIGHT = 1038,
  };

  CPageSetupPage(QWidget* parent, ConversionSettings& values);
  static const DialogLayout& Layout();
};

}  // namespace tessaly::ui
