#include "ui/settings/watermark_page.h"

#include <QCheckBox>
#include <QCoreApplication>

#include "ui/settings/settings_values.h"

namespace tessaly::ui {

namespace {

constexpr const char* kContext = "CWatermarkPage";

// clang-format off
constexpr ControlEntry kControls[] = {
    {1040, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CWatermarkPage", "页眉"), 12, 15, 56, 10},
    {1041, ControlKind::Edit, nullptr, 69, 14, 249, 12},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CWatermarkPage", "位置:"), 25, 38, 26, 8},
    {1050, ControlKind::DropList, nullptr, 69, 35, 75, 98},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CWatermarkPage", "插入:"), 148, 37, 20, 8},
    {1048, ControlKind::DropList, nullptr, 175, 35, 143, 100},
    {-1, ControlKind::EtchedLine, nullptr, 1, 55, 318, 1},
    {1042, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CWatermarkPage", "页脚"), 12, 65, 53, 10},
    {1043, ControlKind::Edit, nullptr, 69, 64, 249, 12},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CWatermarkPage", "位置:"), 26, 86, 26, 8},
    {1051, ControlKind::DropList, nullptr, 69, 84, 73, 98},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CWatermarkPage", "插入"), 148, 85, 18, 8},
    {1049, ControlKind::DropList, nullptr, 175, 85, 143, 100},
    {-1, ControlKind::EtchedLine, nullptr, 7, 106, 318, 1},
    {1044, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CWatermarkPage", "文本水印标记"), 12, 110, 65, 10},
    {1045, ControlKind::Edit, nullptr, 26, 124, 292, 14},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CWatermarkPage", "位置:"), 26, 145, 26, 8},
    {1046, ControlKind::DropList, nullptr, 57, 145, 133, 107},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CWatermarkPage", "尺寸(毫米):"), 194, 147, 38, 8},
    {1047, ControlKind::Edit, nullptr, 233, 145, 85, 12},
};
// clang-format on
constexpr DialogLayout kLayout{"CWatermarkPage", nullptr, 325, 166, kControls};

// clang-format off
constexpr const char* kAlignItems[] = {
    QT_TRANSLATE_NOOP("CWatermarkPage", "左边"),
    QT_TRANSLATE_NOOP("CWatermarkPage", "居中对齐(C)"),
    QT_TRANSLATE_NOOP("CWatermarkPage", "右边"),
};
// clang-format on

// clang-format off
constexpr const char* kPositionItems[] = {
    QT_TRANSLATE_NOOP("CWatermarkPage", "左顶部"), QT_TRANSLATE_NOOP("CWatermarkPage", "上边"),
    QT_TRANSLATE_NOOP("CWatermarkPage", "右顶部"), QT_TRANSLATE_NOOP("CWatermarkPage", "左边"),
    QT_TRANSLATE_NOOP("CWatermarkPage", "居中对齐(C)"), QT_TRANSLATE_NOOP("CWatermarkPage", "右边"),
    QT_TRANSLATE_NOOP("CWatermarkPage", "左底部"), QT_TRANSLATE_NOOP("CWatermarkPage", "下边"),
    QT_TRANSLATE_NOOP("CWatermarkPage", "右底部"),
};
// clang-format on

template <std::size_t N>
void Fill(QComboBox* list, const char* const (&items)[N]) {
  for (const char* item : items) list->addItem(Translate(kContext, item));
}

void SetChecked(QWidget* box, int flag) {
  if (auto* b = qobject_cast<QCheckBox*>(box)) b->setChecked(flag != 0);
}

// A list's selection into its member; no selection leaves the member as is.
void TakeSelection(const QComboBox* list, int& member) {
  if (list->currentIndex() >= 0) member = list->currentIndex();
}

}  // namespace

const DialogLayout& CWatermarkPage::Layout() {
  return kLayout;
}

CWatermarkPage::CWatermarkPage(QWidget* parent) : SettingsPage(parent, kLayout) {
  Fill(HeaderAlignList(), kAlignItems);
  Fill(FooterAlignList(), kAlignItems);
  Fill(PositionList(), kPositionItems);
  for (QComboBox* list : {HeaderInsertList(), FooterInsertList()}) {
    for (const StampInsertItem& item : StampInsertItems()) {
      list->addItem(Translate(kContext, item.shown));
    }
  }

  connect(Get<QCheckBox>(1040), &QCheckBox::clicked, this,
          [this] { OnSectionBox(1040, headerOn, headerText, 1041); });
  connect(Get<QCheckBox>(1042), &QCheckBox::clicked, this,
          [this] { OnSectionBox(1042, footerOn, footerText, 1043); });
  connect(Get<QCheckBox>(1044), &QCheckBox::clicked, this,
          [this] { OnSectionBox(1044, watermarkOn, watermarkText, 1045); });
  // activated: every choice the user makes, also the item already shown.
  connect(HeaderInsertList(), &QComboBox::activated, this,
          [this](int item) { OnInsert(item, headerText, 1041); });
  connect(FooterInsertList(), &QComboBox::activated, this,
          [this](int item) { OnInsert(item, footerText, 1043); });
}

void CWatermarkPage::InitPage() {
  ShowText(Control(1041), headerText);
  ShowText(Control(1043), footerText);
  ShowText(Control(1045), watermarkText);
  ShowNumber(Control(1047), watermarkSizeMm);
  ApplyEnableRule();
  HeaderAlignList()->setCurrentIndex(headerAlign);
  FooterAlignList()->setCurrentIndex(footerAlign);
  PositionList()->setCurrentIndex(watermarkPosition);
  HeaderInsertList()->setCurrentIndex(-1);
  FooterInsertList()->setCurrentIndex(-1);
  SetChecked(Control(1042), footerOn);
  SetChecked(Control(1040), headerOn);
  SetChecked(Control(1044), watermarkOn);
}

QLineEdit* CWatermarkPage::SavePage() {
  headerText = ReadText(Control(1041));
  footerText = ReadText(Control(1043));
  watermarkText = ReadText(Control(1045));
  TakeSelection(HeaderAlignList(), headerAlign);
  TakeSelection(FooterAlignList(), footerAlign);
  TakeSelection(PositionList(), watermarkPosition);
  if (!ReadNumber(Control(1047), watermarkSizeMm)) return Get<QLineEdit>(1047);
  return nullptr;
}

void CWatermarkPage::ApplyEnableRule() {
  const struct {
    int flag;
    int ids[3];
  } sections[] = {
      {headerOn, {1041, 1050, 1048}},
      {footerOn, {1043, 1051, 1049}},
      {watermarkOn, {1045, 1046, 1047}},
  };
  for (const auto& section : sections) {
    for (int id : section.ids) Control(id)->setEnabled(section.flag == 1);
  }
}

void CWatermarkPage::OnSectionBox(int boxId, int& flag, std::string& text, int editId) {
  flag = Get<QCheckBox>(boxId)->isChecked() ? 1 : 0;
  if (flag == 0) {
    text.clear();
    ShowText(Control(editId), text);
  }
  ApplyEnableRule();
}

void CWatermarkPage::OnInsert(int item, std::string& text, int editId) {
  const auto items = StampInsertItems();
  if (item < 0 || static_cast<std::size_t>(item) >= items.size()) return;
  // The other fields are taken as they stand; a size that is not a number
  // stays in its edit, to be reported on OK.
  SavePage();
  text += items[static_cast<std::size_t>(item)].token;
  ShowText(Control(editId), text);
}

}  // namespace tessaly::ui
