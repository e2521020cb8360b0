// The "Watermark" page of the settings dialog: header, footer and text
// watermark. Each section has a check box derived from its text when the
// dialog opens; clearing the box empties the text, which is what switches
// the stamp off.
#pragma once

#include <QComboBox>
#include <string>

#include "ui/settings/settings_page.h"

namespace tessaly::ui {

class CWatermarkPage : public SettingsPage {
  Q_OBJECT
 public:
  explicit CWatermarkPage(QWidget* parent);
  static const DialogLayout& Layout();

  // Page-local section flags (boxes 1040, 1042, 1044), never copied back.
  int footerOn = 0;
  int headerOn = 0;
  int watermarkOn = 0;
  int headerAlign = 0;
  int footerAlign = 0;
  int watermarkPosition = 0;

  QComboBox* PositionList() const { return Get<QComboBox>(1046); }      // watermarkPosition
  QComboBox* HeaderAlignList() const { return Get<QComboBox>(1050); }   // headerAlign
  QComboBox* HeaderInsertList() const { return Get<QComboBox>(1048); }  // appends to headerText
  QComboBox* FooterInsertList() const { return Get<QComboBox>(1049); }  // appends to footerText
  QComboBox* FooterAlignList() const { return Get<QComboBox>(1051); }   // footerAlign

  std::string footerText;
  std::string headerText;
  double watermarkSizeMm = 4;
  std::string watermarkText;

  void InitPage() override;
  QLineEdit* SavePage() override;

 private:
  void ApplyEnableRule();
  void OnSectionBox(int boxId, int& flag, std::string& text, int editId);
  void OnInsert(int item, std::string& text, int editId);
};

}  // namespace tessaly::ui
