// The "Page setting" page of the settings dialog: resolution and margins.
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

  explicit CPageSetupPage(QWidget* parent);
  static const DialogLayout& Layout();

  double marginBottomMm = 0;
  double dpi = 72;
  double marginLeftMm = 0;
  double marginRightMm = 0;
  double marginTopMm = 0;

  void InitPage() override;
  QLineEdit* SavePage() override;
};

}  // namespace tessaly::ui
