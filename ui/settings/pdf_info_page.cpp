/*
 * Supplies the control table for the document information and adds no exchange code: the base
 * class copies each edit's text to and from the working copy. Text fields are never rejected, so
 * this page can't hold up OK.
 */
#include "ui/settings/pdf_info_page.h"

namespace tessaly::ui {

namespace {

// clang-format off
constexpr ControlEntry kControls[] = {
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CPdfInfoPage", "标题:"), 30, 17, 21, 8},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CPdfInfoPage", "主题:"), 30, 42, 27, 8},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CPdfInfoPage", "作者:"), 30, 70, 24, 8},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CPdfInfoPage", "关键词:"), 30, 98, 34, 8},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CPdfInfoPage", "创建者:"), 30, 126, 32, 8},
    {CPdfInfoPage::IDC_TITLE, ControlKind::Edit, nullptr, 74, 16, 236, 13},
    {CPdfInfoPage::IDC_SUBJECT, ControlKind::Edit, nullptr, 74, 43, 236, 13},
    {CPdfInfoPage::IDC_AUTHOR, ControlKind::Edit, nullptr, 74, 70, 236, 13},
    {CPdfInfoPage::IDC_KEYWORDS, ControlKind::Edit, nullptr, 74, 97, 236, 13},
    {CPdfInfoPage::IDC_CREATOR, ControlKind::Edit, nullptr, 74, 124, 236, 13},
};
// clang-format on
constexpr DialogLayout kLayout{"CPdfInfoPage", nullptr, 325, 166, kControls};

}  // namespace

const DialogLayout& CPdfInfoPage::Layout() { return kLayout; }

CPdfInfoPage::CPdfInfoPage(QWidget* parent, ConversionSettings& values)
    : SettingsPage(parent, kLayout, FieldPage::PdfInfo, values) {
  // Must follow the building of the controls in the base constructor, as the filter goes on
  // existing widgets. It keeps Enter in a text field from closing the dialog.
  SwallowEnterKeys();
}

}  // namespace tessaly::ui
