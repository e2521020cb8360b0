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
    {1026, ControlKind::Edit, nullptr, 74, 16, 236, 13},
    {1027, ControlKind::Edit, nullptr, 74, 43, 236, 13},
    {1028, ControlKind::Edit, nullptr, 74, 70, 236, 13},
    {1029, ControlKind::Edit, nullptr, 74, 97, 236, 13},
    {1030, ControlKind::Edit, nullptr, 74, 124, 236, 13},
};
// clang-format on
constexpr DialogLayout kLayout{"CPdfInfoPage", nullptr, 325, 166, kControls};

}  // namespace

const DialogLayout& CPdfInfoPage::Layout() {
  return kLayout;
}

CPdfInfoPage::CPdfInfoPage(QWidget* parent) : SettingsPage(parent, kLayout) {
  SwallowEnterKeys();
}

void CPdfInfoPage::InitPage() {
  ShowText(Control(1026), title);
  ShowText(Control(1027), subject);
  ShowText(Control(1028), author);
  ShowText(Control(1029), keywords);
  ShowText(Control(1030), creator);
}

QLineEdit* CPdfInfoPage::SavePage() {
  title = ReadText(Control(1026));
  subject = ReadText(Control(1027));
  author = ReadText(Control(1028));
  keywords = ReadText(Control(1029));
  creator = ReadText(Control(1030));
  return nullptr;
}

}  // namespace tessaly::ui
