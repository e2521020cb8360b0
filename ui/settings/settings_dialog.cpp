/*
 * Runs the settings dialog on a working copy that its five pages share by reference. CopyIn fills
 * the copy and shows it; clicks on boxes and lists change it at once and make every page apply its
 * rules again, while edits are read when OK is pressed. accept closes the dialog only if every
 * page could be saved, and after that the caller's record is written through CopyOut. The tab
 * control merely draws tabs and a frame: the dialog places the pages over it and shows the one
 * whose index matches the tab.
 */
#include "ui/settings/settings_dialog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <algorithm>
#include <vector>

#include "ui/settings/advanced_page.h"
#include "ui/settings/encrypt_page.h"
#include "ui/settings/page_setup_page.h"
#include "ui/settings/pdf_info_page.h"
#include "ui/settings/settings_values.h"
#include "ui/settings/tab_icons.h"
#include "ui/settings/watermark_page.h"

namespace tessaly::ui {

namespace {

// Has to equal the context given in the QT_TRANSLATE_NOOP marks below, or the tab texts'
// translations are not found.
constexpr const char* kContext = "CSettingsDlg";

// clang-format off
constexpr ControlEntry kControls[] = {
    {1, ControlKind::DefaultPushButton, QT_TRANSLATE_NOOP("CSettingsDlg", "确定"), 242, 202, 50, 14},
    {2, ControlKind::PushButton, QT_TRANSLATE_NOOP("CSettingsDlg", "取消"), 294, 202, 50, 14},
    {1025, ControlKind::Custom, nullptr, 7, 7, 337, 190},
    {CSettingsDlg::kIdRestoreDefaults, ControlKind::PushButton, QT_TRANSLATE_NOOP("CSettingsDlg", "恢复默认值"), 7, 202, 60, 14},
};
constexpr DialogLayout kLayout{"CSettingsDlg", QT_TRANSLATE_NOOP("CSettingsDlg", "Qorva Image to PDF setting"),
                           351, 223, kControls};
// clang-format on

// clang-format off
// The tabs in order, with the icon each shows.
constexpr struct {
  const char* text;
  // Passed to TabIcon; it is independent of the tab's position, as the first tab uses 1 and the
  // second 0.
  int icon;
} kTabs[] = {
    {QT_TRANSLATE_NOOP("CSettingsDlg", "PDF Info"), 1},
    {QT_TRANSLATE_NOOP("CSettingsDlg", "Encrypt"), 0},
    {QT_TRANSLATE_NOOP("CSettingsDlg", "Page setting"), 2},
    {QT_TRANSLATE_NOOP("CSettingsDlg", "Watermark"), 3},
    {QT_TRANSLATE_NOOP("CSettingsDlg", "高级"), 4},
};
// clang-format on

constexpr int kFrameInset = 3;

}  // namespace

bool RunSettingsDialog(QWidget* parent, ConversionSettings& settings) {
  // Trimming comes before CopyIn so that a text of blanks alone counts as empty when the section
  // boxes are derived from the texts.
  TrimStampTexts(settings);
  CSettingsDlg dialog(parent);
  dialog.CopyIn(settings);
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.CopyOut(settings);
  return true;
}

// For a tab control at (10, 10) sized 500 x 300 and a tab height of 20, the edges are 13, 33, 507
// and 307, giving a page at (13, 33) sized 494 x 274.
QRect PageRectFor(const QRect& tabControl, int firstTabHeight) {
  const int left = tabControl.x() + kFrameInset;
  const int top = tabControl.y() + firstTabHeight + kFrameInset;
  const int right = tabControl.x() + tabControl.width() - kFrameInset;
  const int bottom = tabControl.y() + tabControl.height() - kFrameInset;
  return QRect(left, top, right - left, bottom - top);
}

// ---- CTabControl ----

CTabControl::CTabControl(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)) {
  bar_->setDrawBase(false);  // the pane's frame draws the line under the tabs
  bar_->setIconSize(QSize(kTabIconSize, kTabIconSize));
  bar_->setUsesScrollButtons(true);
  setFocusProxy(bar_);
}

void CTabControl::LayoutBar() {
  const QSize hint = bar_->sizeHint();
  // The row never gets wider than the control; tabs that don't fit are reached with the bar's
  // scroll buttons.
  bar_->setGeometry(0, 0, std::min(hint.width(), width()), hint.height());
  // The frame is painted from the bar's geometry, so it needs repainting even when the control's
  // own size stays the same.
  update();
}

void CTabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutBar();
}

void CTabControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionTabWidgetFrame option;
  option.initFrom(this);
  option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  option.shape = QTabBar::RoundedNorth;
  option.tabBarSize = bar_->size();
  option.tabBarRect = bar_->geometry();
  if (bar_->currentIndex() >= 0) {
    // tabRect is in the bar's coordinates; the style expects the control's.
    option.selectedTabRect = bar_->tabRect(bar_->currentIndex()).translated(bar_->pos());
  }
  const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
  // The frame starts slightly under the tabs so that the selected one joins the pane: a bar 24
  // high with an overlap of 1 puts its top edge at 23.
  option.rect = rect().adjusted(0, bar_->height() - overlap, 0, 0);
  style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

// ---- CSettingsDlg ----

const DialogLayout& CSettingsDlg::Layout() { return kLayout; }

CSettingsDlg::CSettingsDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // Has to come before the button and tab control accessors are used, since they look widgets up
  // in built_. The callback creates the one Custom entry, id 1025, which TabControl() later
  // fetches as a CTabControl.
  built_ = BuildDialog(this, kLayout, [](const ControlEntry& c, QWidget* owner) -> QWidget* {
    return c.id == 1025 ? new CTabControl(owner) : nullptr;
  });
  // Enter on a focused button presses that button; elsewhere (outside the
  // pages that drop Enter) it presses OK.
  OkButton()->setAutoDefault(true);
  CancelButton()->setAutoDefault(true);
  connect(OkButton(), &QPushButton::clicked, this, &CSettingsDlg::accept);
  connect(CancelButton(), &QPushButton::clicked, this, &CSettingsDlg::reject);
  RestoreDefaultsButton()->setAutoDefault(true);
  connect(RestoreDefaultsButton(), &QPushButton::clicked, this, &CSettingsDlg::RestoreDefaults);

  // The pages are children of the dialog itself, over the tab control's pane
  // (created after it, so they lie above it).
  pdfInfoPage_ = new CPdfInfoPage(this, values_);
  encryptPage_ = new CEncryptPage(this, values_);
  pageSetupPage_ = new CPageSetupPage(this, values_);
  watermarkPage_ = new CWatermarkPage(this, values_);
  advancedPage_ = new CAdvancedPage(this, values_);
  // Must match the order of kTabs, because a tab's index is used directly as the index into
  // pages_.
  SettingsPage* const inTabOrder[kPageCount] = {pdfInfoPage_, encryptPage_, pageSetupPage_,
                                                watermarkPage_, advancedPage_};
  std::copy(std::begin(inTabOrder), std::end(inTabOrder), pages_);
  for (SettingsPage* page : pages_) {
    page->InitPage();
    connect(page, &SettingsPage::FieldClicked, this, &CSettingsDlg::ApplyRules);
  }

  QTabBar* bar = TabBar();
  for (const auto& tab : kTabs) bar->addTab(TabIcon(tab.icon), Translate(kContext, tab.text));
  TabControl()->LayoutBar();
  pageRect_ = PageRectFor(TabControl()->geometry(), bar->tabRect(0).height());
  for (SettingsPage* page : pages_) page->setGeometry(pageRect_);
  bar->setCurrentIndex(0);
  // The first tab is already current and the signal isn't connected yet, so the first page,
  // created hidden, has to be shown by a direct call.
  OnSelchangeTab(0);
  connect(bar, &QTabBar::currentChanged, this, &CSettingsDlg::OnSelchangeTab);

  // Keyboard order: the tabs, the fields of the page shown (hidden pages are
  // skipped), then OK and Cancel.
  std::vector<QWidget*> chain{bar};
  for (SettingsPage* page : pages_) {
    for (const BuiltControl& c : page->Built().controls) {
      if (c.widget->focusPolicy() & Qt::TabFocus) chain.push_back(c.widget);
    }
  }
  chain.push_back(RestoreDefaultsButton());
  chain.push_back(OkButton());
  chain.push_back(CancelButton());
  // Each call links one pair, so the calls run from the front of the chain to its end.
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  bar->setFocus();
}

CSettingsDlg::~CSettingsDlg() = default;

SettingsPage* CSettingsDlg::PageOfTab(int index) const {
  return index >= 0 && index < kPageCount ? pages_[index] : nullptr;
}

void CSettingsDlg::OnSelchangeTab(int index) {
  // QTabBar reports -1 when no tab is current; the visible page then stays.
  if (index < 0) return;
  for (int i = 0; i < kPageCount; ++i) pages_[i]->setVisible(i == index);
}

void CSettingsDlg::ApplyRules() {
  for (SettingsPage* page : pages_) page->ApplyRules();
}

// Takes the same path as a real record, so the section boxes and every page's rules follow the
// defaults too.
void CSettingsDlg::RestoreDefaults() { CopyIn(ConversionSettings{}); }

void CSettingsDlg::CopyIn(const ConversionSettings& s) {
  CopyDialogFields(values_, s);
  // Sits between the two steps because it needs the new texts and the pages then show its result.
  watermarkPage_->DeriveSectionFlags();
  for (SettingsPage* page : pages_) page->InitPage();
}

// A plain assignment would be wrong here: the main-window fields in values_ were never filled from
// the caller and still hold defaults.
void CSettingsDlg::CopyOut(ConversionSettings& s) const { CopyDialogFields(s, values_); }

void CSettingsDlg::accept() {
  // Pages in this order; the first field that is not a number is reported.
  SettingsPage* const order[] = {encryptPage_, pdfInfoPage_, pageSetupPage_, watermarkPage_,
                                 advancedPage_};
  QLineEdit* rejected = nullptr;
  SettingsPage* rejectedPage = nullptr;
  for (SettingsPage* page : order) {
    // Saving goes on after a rejection, so the working copy may be partly updated while the dialog
    // stays open. The caller's record isn't affected, as it is written after acceptance.
    QLineEdit* field = page->SavePage();
    if (field && !rejected) {
      rejected = field;
      rejectedPage = page;
    }
  }
  if (rejected) {
    for (int i = 0; i < kPageCount; ++i) {
      // Changing the tab makes its page visible through OnSelchangeTab, which must happen before
      // the field can take the focus.
      if (pages_[i] == rejectedPage) TabBar()->setCurrentIndex(i);
    }
    QMessageBox::warning(this, windowTitle(),
                         QCoreApplication::translate("CSettingsDlg", "请输入一个数字。"));
    rejected->setFocus(Qt::OtherFocusReason);
    rejected->selectAll();
    return;
  }
  QDialog::accept();
}

}  // namespace tessaly::ui
