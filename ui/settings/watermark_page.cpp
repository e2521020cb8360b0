/*
 * Lays out the page from a static control table and keeps its three sections in step with the
 * record behind Values(). A section's on/off state lives in a page-local flag, while the record
 * holds just the text, so an empty text means off. DeriveSectionFlags has to run before
 * ShowOwnControls and ApplyRules, which read the flags without checking them against the texts.
 * After that, box clicks go through OnSectionBox and insert choices through OnInsert; both change
 * the record before showing the text in its edit.
 */
#include "ui/settings/watermark_page.h"

#include <QCheckBox>
#include <QCoreApplication>

#include "ui/settings/settings_values.h"

namespace tessaly::ui {

namespace {

// Must equal the context written in the QT_TRANSLATE_NOOP marks below: Qt looks a text up by
// context and source together, so a different name here would find no translation.
constexpr const char* kContext = "CWatermarkPage";

// clang-format off
constexpr ControlEntry kControls[] = {
    {CWatermarkPage::IDC_HEADER_ON, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CWatermarkPage", "页眉"), 12, 15, 56, 10},
    {CWatermarkPage::IDC_HEADER_TEXT, ControlKind::Edit, nullptr, 69, 14, 249, 12},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CWatermarkPage", "位置:"), 25, 38, 26, 8},
    {CWatermarkPage::IDC_HEADER_ALIGN, ControlKind::DropList, nullptr, 69, 35, 75, 98},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CWatermarkPage", "插入:"), 148, 37, 20, 8},
    {CWatermarkPage::IDC_HEADER_INSERT, ControlKind::DropList, nullptr, 175, 35, 143, 100},
    {-1, ControlKind::EtchedLine, nullptr, 1, 55, 318, 1},
    {CWatermarkPage::IDC_FOOTER_ON, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CWatermarkPage", "页脚"), 12, 65, 53, 10},
    {CWatermarkPage::IDC_FOOTER_TEXT, ControlKind::Edit, nullptr, 69, 64, 249, 12},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CWatermarkPage", "位置:"), 26, 86, 26, 8},
    {CWatermarkPage::IDC_FOOTER_ALIGN, ControlKind::DropList, nullptr, 69, 84, 73, 98},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CWatermarkPage", "插入"), 148, 85, 18, 8},
    {CWatermarkPage::IDC_FOOTER_INSERT, ControlKind::DropList, nullptr, 175, 85, 143, 100},
    {-1, ControlKind::EtchedLine, nullptr, 7, 106, 318, 1},
    {CWatermarkPage::IDC_WATERMARK_ON, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CWatermarkPage", "文本水印标记"), 12, 110, 65, 10},
    {CWatermarkPage::IDC_WATERMARK_TEXT, ControlKind::Edit, nullptr, 26, 124, 292, 14},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CWatermarkPage", "位置:"), 26, 145, 26, 8},
    {CWatermarkPage::IDC_WATERMARK_POSITION, ControlKind::DropList, nullptr, 57, 145, 133, 107},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CWatermarkPage", "尺寸(毫米):"), 194, 147, 38, 8},
    {CWatermarkPage::IDC_WATERMARK_SIZE, ControlKind::Edit, nullptr, 233, 145, 85, 12},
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
  // A choice's list index is its array index, so reordering an array renumbers the choices. The
  // positions run row by row, three to a row: index 5 is row 5 / 3 = 1, column 5 % 3 = 2, the
  // right of the middle row.
  for (const char* item : items) list->addItem(Translate(kContext, item));
}

}  // namespace

const DialogLayout& CWatermarkPage::Layout() { return kLayout; }

CWatermarkPage::CWatermarkPage(QWidget* parent, ConversionSettings& values)
    : SettingsPage(parent, kLayout, FieldPage::Watermark, values) {
  Fill(HeaderAlignList(), kAlignItems);
  Fill(FooterAlignList(), kAlignItems);
  Fill(PositionList(), kPositionItems);
  for (QComboBox* list : {HeaderInsertList(), FooterInsertList()}) {
    // Same order as StampInsertItems(), because OnInsert uses the chosen list index to look up the
    // token there.
    for (const StampInsertItem& item : StampInsertItems()) {
      list->addItem(Translate(kContext, item.shown));
    }
  }

  using S = ConversionSettings;
  // clicked comes from the user and not from setChecked, so ShowOwnControls can set the boxes
  // without running OnSectionBox, which would empty the text of a section being shown as off.
  connect(Get<QCheckBox>(IDC_HEADER_ON), &QCheckBox::clicked, this,
          [this] { OnSectionBox(IDC_HEADER_ON, headerOn, &S::headerText, IDC_HEADER_TEXT); });
  connect(Get<QCheckBox>(IDC_FOOTER_ON), &QCheckBox::clicked, this,
          [this] { OnSectionBox(IDC_FOOTER_ON, footerOn, &S::footerText, IDC_FOOTER_TEXT); });
  connect(Get<QCheckBox>(IDC_WATERMARK_ON), &QCheckBox::clicked, this, [this] {
    OnSectionBox(IDC_WATERMARK_ON, watermarkOn, &S::watermarkText, IDC_WATERMARK_TEXT);
  });
  // activated: every choice the user makes, also the item already shown.
  connect(HeaderInsertList(), &QComboBox::activated, this,
          [this](int item) { OnInsert(item, &S::headerText, IDC_HEADER_TEXT); });
  connect(FooterInsertList(), &QComboBox::activated, this,
          [this](int item) { OnInsert(item, &S::footerText, IDC_FOOTER_TEXT); });
}

// Tests for emptiness alone: a text of two blanks still gives 1, unless the record was trimmed
// beforehand.
void CWatermarkPage::DeriveSectionFlags() {
  footerOn = Values().footerText.empty() ? 0 : 1;
  headerOn = Values().headerText.empty() ? 0 : 1;
  watermarkOn = Values().watermarkText.empty() ? 0 : 1;
}

void CWatermarkPage::ShowOwnControls() {
  // Index -1 leaves no item selected, since the lists append tokens and have no stored choice to
  // show. Setting it from code does not emit activated, so nothing is appended.
  HeaderInsertList()->setCurrentIndex(-1);
  FooterInsertList()->setCurrentIndex(-1);
  Get<QCheckBox>(IDC_FOOTER_ON)->setChecked(footerOn != 0);
  Get<QCheckBox>(IDC_HEADER_ON)->setChecked(headerOn != 0);
  Get<QCheckBox>(IDC_WATERMARK_ON)->setChecked(watermarkOn != 0);
}

void CWatermarkPage::ApplyRules() {
  // The flags are copied into this table at the call, so a changed flag takes effect on the
  // controls at the next ApplyRules.
  const struct {
    int flag;
    int ids[3];
  } sections[] = {
      {headerOn, {IDC_HEADER_TEXT, IDC_HEADER_ALIGN, IDC_HEADER_INSERT}},
      {footerOn, {IDC_FOOTER_TEXT, IDC_FOOTER_ALIGN, IDC_FOOTER_INSERT}},
      {watermarkOn, {IDC_WATERMARK_TEXT, IDC_WATERMARK_POSITION, IDC_WATERMARK_SIZE}},
  };
  for (const auto& section : sections) {
    for (int id : section.ids) Control(id)->setEnabled(section.flag == 1);
  }
}

// `flag` refers to the section's own member and `text` picks its string in the record, so one body
// serves all three sections.
void CWatermarkPage::OnSectionBox(int boxId, int& flag, std::string ConversionSettings::*text,
                                  int editId) {
  flag = Get<QCheckBox>(boxId)->isChecked() ? 1 : 0;
  // Clearing drops the text at once, and ticking the box again starts from an empty edit. A box
  // ticked with nothing typed has flag 1 but an empty text, so DeriveSectionFlags would turn it
  // back to 0.
  if (flag == 0) {
    (Values().*text).clear();
    ShowText(Control(editId), Values().*text);
  }
  ApplyRules();
}

void CWatermarkPage::OnInsert(int item, std::string ConversionSettings::*text, int editId) {
  const auto items = StampInsertItems();
  // Keeps the index within the token table at both ends; -1 is the list's "no selection".
  if (item < 0 || static_cast<std::size_t>(item) >= items.size()) return;
  // The other fields are taken as they stand; a size that is not a number
  // stays in its edit, to be reported on OK.
  SavePage();
  // Comes after SavePage so that the token follows what was just typed: with "Draft " in the edit,
  // the result is "Draft " plus the token. It goes to the end of the text, wherever the cursor
  // stands.
  Values().*text += items[static_cast<std::size_t>(item)].token;
  ShowText(Control(editId), Values().*text);
}

}  // namespace tessaly::ui
