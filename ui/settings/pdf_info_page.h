// The "PDF Info" page of the settings dialog: the document information.
#pragma once

#include <string>

#include "ui/settings/settings_page.h"

namespace tessaly::ui {

class CPdfInfoPage : public SettingsPage {
  Q_OBJECT
 public:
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
