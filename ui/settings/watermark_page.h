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
  // The page's controls (the dialog template's ids).
  enum : int {
    IDC_HEADER_ON = 1040,
    IDC_HEADER_TEXT = 1041,
    IDC_FOOTER_ON = 1042,
    IDC_FOOTER_TEXT = 1043,
    IDC_WATERMARK_ON = 1044,
    IDC_WATERMARK_TEXT = 1045,
    IDC_WATERMARK_POSITION = 1046,
    IDC_WATERMARK_SIZE = 1047,
    IDC_HEADER_INSERT = 1048,
    IDC_FOOTER_INSERT = 1049,
    IDC_HEADER_ALIGN = 1050,
    IDC_FOOTER_ALIGN = 1051,
  };

  CWatermarkPage(QWidget* parent, ConversionSettings& values);
  static const DialogLayout& Layout();

  // Page-local section flags (boxes 1040, 1042, 1044), never copied back.
  int footerOn = 0;
  int headerOn = 0;
  int watermarkOn = 0;
  // Each section's flag from its text in the working copy: on when the
  // text is not empty.
  void DeriveSectionFlags();

  QComboBox* PositionList() const { return Get<QComboBox>(IDC_WATERMARK_POSITION); }
  QComboBox* HeaderAlignList() const { return Get<QComboBox>(IDC_HEADER_ALIGN); }
  QComboBox* FooterAlignList() const { return Get<QComboBox>(IDC_FOOTER_ALIGN); }
  // Append to headerText and footerText.
  QComboBox* HeaderInsertList() const { return Get<QComboBox>(IDC_HEADER_INSERT); }
  QComboBox* FooterInsertList() const { return Get<QComboBox>(IDC_FOOTER_INSERT); }

  // Each section's text and lists are enabled exactly while its box is on.
  void ApplyRules() override;

 protected:
  // The section boxes, and the insert lists without a selection.
  void ShowOwnControls() override;

 private:
  void OnSectionBox(int boxId, int& flag, std::string ConversionSettings::*text, int editId);
  void OnInsert(int item, std::string ConversionSettings::*text, int editId);
};

}  // namespace tessaly::ui
