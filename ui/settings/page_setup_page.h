// The "Page setting" page of the settings dialog: resolution and margins.
#pragma once

#include "ui/settings/settings_page.h"

namespace tessaly::ui {

class CPageSetupPage : public SettingsPage {
  Q_OBJECT
 public:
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
