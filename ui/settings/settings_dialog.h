// The settings dialog: five pages (document information, encryption, page
// setup, header/footer/watermark, advanced) under a tab control, editing a
// copy of the caller's ConversionSettings.
//
// The main window's Options button calls
//
//     RunSettingsDialog(this, settings_);
//
// with the record it owns. That trims the three stamp texts in the record
// (kept even when the dialog is cancelled), runs the dialog modally on a
// working copy of the fields whose page (in the field table) is one of the
// dialog's, and writes those fields back only when the dialog ends with OK.
// The main-window choices (output path and type, page size, orientation,
// scaling) are never touched.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTabBar>

#include "settings/conversion_settings.h"
#include "ui/base/dialog_layout.h"

namespace tessaly::ui {

class CAdvancedPage;
class CEncryptPage;
class CPdfInfoPage;
class CPageSetupPage;
class CWatermarkPage;
class SettingsPage;

// Runs the settings dialog on `settings` as the Options button does. Returns
// true when the user confirmed with OK (the fields were copied back), false
// after Cancel, Escape or the close box (only the trimming remains).
bool RunSettingsDialog(QWidget* parent, ConversionSettings& settings);

// The rectangle the pages take, in the dialog's client coordinates: the tab
// control's rectangle without its tab row (the height of the first tab's
// item), shrunk by 3 pixels on every side. Right and bottom are exclusive
// edges here, as in `tab.x() + tab.width()`.
QRect PageRectFor(const QRect& tabControl, int firstTabHeight);

// The tab control: a row of tabs over a framed pane. The pages are not its
// children; the dialog lays them over the pane.
class CTabControl : public QWidget {
  Q_OBJECT
 public:
  explicit CTabControl(QWidget* parent);
  QTabBar* Bar() const { return bar_; }
  // Places the tab row after tabs were added or the control was resized.
  void LayoutBar();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QTabBar* bar_;
};

class CSettingsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSettingsDlg(QWidget* parent = nullptr);
  ~CSettingsDlg() override;
  static const DialogLayout& Layout();

  // Takes the record's dialog fields into the working copy (the stamp
  // section boxes are checked for the texts that are not empty) and lets
  // each page show them.
  void CopyIn(const ConversionSettings& settings);
  // Writes the working copy's dialog fields into the record; the section
  // boxes are not part of the record. Meaningful after the dialog was
  // accepted.
  void CopyOut(ConversionSettings& settings) const;

  QWidget* Control(int id) const { return built_.Find(id); }
  QPushButton* OkButton() const { return built_.Get<QPushButton>(1); }
  QPushButton* CancelButton() const { return built_.Get<QPushButton>(2); }
  static constexpr int kIdRestoreDefaults = 1026;
  QPushButton* RestoreDefaultsButton() const { return built_.Get<QPushButton>(kIdRestoreDefaults); }
  // Every page shows the record's defaults again (passwords empty, no
  // encryption); nothing is kept until OK.
  void RestoreDefaults();
  CTabControl* TabControl() const { return built_.Get<CTabControl>(1025); }
  QTabBar* TabBar() const { return TabControl()->Bar(); }
  static constexpr int kPageCount = 5;
  // The page of tab `index` (0 PDF Info, 1 Encrypt, 2 Page setting,
  // 3 Watermark, 4 Advanced); null outside them.
  SettingsPage* PageOfTab(int index) const;
  QRect PageRect() const { return pageRect_; }

  CPdfInfoPage* PdfInfoPage() const { return pdfInfoPage_; }
  CEncryptPage* EncryptPage() const { return encryptPage_; }
  CPageSetupPage* PageSetupPage() const { return pageSetupPage_; }
  CWatermarkPage* WatermarkPage() const { return watermarkPage_; }
  CAdvancedPage* AdvancedPage() const { return advancedPage_; }

 public slots:
  // OK: the pages take their controls' values; a number field that does not
  // hold a number is reported, its page brought to the front with the field
  // focused, and the dialog stays open.
  void accept() override;

 private:
  void OnSelchangeTab(int index);
  void ApplyRules();

  // The dialog's fields as the pages show and take them.
  ConversionSettings values_;
  BuiltDialog built_;
  CEncryptPage* encryptPage_ = nullptr;
  CPdfInfoPage* pdfInfoPage_ = nullptr;
  CPageSetupPage* pageSetupPage_ = nullptr;
  CWatermarkPage* watermarkPage_ = nullptr;
  CAdvancedPage* advancedPage_ = nullptr;
  SettingsPage* pages_[kPageCount] = {};  // in tab order
  QRect pageRect_;
};

}  // namespace tessaly::ui
