/*
 * Supplies the control table for resolution and margins and leaves the exchange with the working
 * copy to the base class. Each edit is matched to its field by page and control id together, so
 * IDC_DPI may share the number 1034 with the Encrypt page's user password edit.
 */
#include "ui/settings/page_setup_page.h"

namespace tessaly::ui {

namespace {

// clang-format off
constexpr ControlEntry kControls[] = {
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CPageSetupPage", "DPI:"), 56, 26, 15, 8},
    {CPageSetupPage::IDC_DPI, ControlKind::Edit, nullptr, 82, 25, 40, 12},
    {-1, ControlKind::GroupBox, QT_TRANSLATE_NOOP("CPageSetupPage", "页边空白(毫米)"), 57, 56, 236, 72},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CPageSetupPage", "顶部:"), 82, 75, 21, 8},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CPageSetupPage", "底部:"), 82, 104, 25, 8},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CPageSetupPage", "左边:"), 189, 75, 21, 8},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CPageSetupPage", "右边:"), 189, 104, 20, 8},
    {CPageSetupPage::IDC_MARGIN_TOP, ControlKind::Edit, nullptr, 114, 74, 51, 12},
    {CPageSetupPage::IDC_MARGIN_BOTTOM, ControlKind::Edit, nullptr, 114, 101, 51, 12},
    {CPageSetupPage::IDC_MARGIN_LEFT, ControlKind::Edit, nullptr, 218, 72, 51, 12},
    {CPageSetupPage::IDC_MARGIN_RIGHT, ControlKind::Edit, nullptr, 218, 101, 51, 12},
};
// clang-format on
constexpr DialogLayout kLayout{"CPageSetupPage", nullptr, 325, 166, kControls};

}  // namespace

const DialogLayout& CPageSetupPage::Layout() { return kLayout; }

CPageSetupPage::CPageSetupPage(QWidget* parent, ConversionSettings& values)
    : SettingsPage(parent, kLayout, FieldPage::PageSetup, values) {
  // Runs after the base constructor has built the controls, because the key filter is installed on
  // the ones that exist at that moment. Enter typed in a margin therefore doesn't press the
  // dialog's OK button.
  SwallowEnterKeys();
}

}  // namespace tessaly::ui
