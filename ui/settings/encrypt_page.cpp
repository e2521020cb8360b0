#include "ui/settings/encrypt_page.h"

#include <QCheckBox>
#include <QRadioButton>

namespace tessaly::ui {

namespace {

// clang-format off
constexpr ControlEntry kControls[] = {
    {CEncryptPage::IDC_ENCRYPT, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CEncryptPage", "加密 PDF 文件 "), 26, 14, 72, 10},
    {-1, ControlKind::GroupBox, QT_TRANSLATE_NOOP("CEncryptPage", "允许"), 39, 32, 111, 68},
    {CEncryptPage::IDC_ALLOW_PRINT, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CEncryptPage", "允许打印"), 63, 45, 65, 10},
    {CEncryptPage::IDC_ALLOW_COPY, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CEncryptPage", "允许复制"), 63, 63, 67, 10},
    {CEncryptPage::IDC_ALLOW_MODIFY, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CEncryptPage", "允许修改"), 63, 81, 71, 10},
    {-1, ControlKind::GroupBox, QT_TRANSLATE_NOOP("CEncryptPage", "等级"), 179, 32, 125, 68},
    {CEncryptPage::IDC_KEY_40, ControlKind::RadioButton, QT_TRANSLATE_NOOP("CEncryptPage", "40位加密级别"), 202, 49, 79, 10},
    {CEncryptPage::IDC_KEY_128, ControlKind::RadioButton, QT_TRANSLATE_NOOP("CEncryptPage", "128位加密级别"), 202, 72, 83, 10},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CEncryptPage", "所有人口令:"), 39, 116, 56, 8},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CEncryptPage", "用户口令:"), 39, 134, 50, 8},
    {CEncryptPage::IDC_OWNER_PASSWORD, ControlKind::Edit, nullptr, 101, 115, 203, 12, kPassword},
    {CEncryptPage::IDC_USER_PASSWORD, ControlKind::Edit, nullptr, 101, 134, 203, 12, kPassword},
};
// clang-format on
constexpr DialogLayout kLayout{"CEncryptPage", nullptr, 325, 166, kControls};

constexpr int kRuledIds[] = {CEncryptPage::IDC_ALLOW_PRINT,  CEncryptPage::IDC_ALLOW_COPY,
                             CEncryptPage::IDC_ALLOW_MODIFY, CEncryptPage::IDC_KEY_40,
                             CEncryptPage::IDC_KEY_128,      CEncryptPage::IDC_OWNER_PASSWORD,
                             CEncryptPage::IDC_USER_PASSWORD};

int Flag(QWidget* box) {
  auto* b = qobject_cast<QAbstractButton*>(box);
  return b && b->isChecked() ? 1 : 0;
}

void SetChecked(QWidget* box, int flag) {
  if (auto* b = qobject_cast<QAbstractButton*>(box)) b->setChecked(flag != 0);
}

}  // namespace

const DialogLayout& CEncryptPage::Layout() { return kLayout; }

CEncryptPage::CEncryptPage(QWidget* parent) : SettingsPage(parent, kLayout) {
  SwallowEnterKeys();
  connect(Get<QCheckBox>(IDC_ENCRYPT), &QCheckBox::clicked, this, [this] {
    encrypt = Flag(Control(IDC_ENCRYPT));
    ApplyEnableRule();
  });
  connect(Get<QCheckBox>(IDC_ALLOW_PRINT), &QCheckBox::clicked, this,
          [this] { allowPrint = Flag(Control(IDC_ALLOW_PRINT)); });
  connect(Get<QCheckBox>(IDC_ALLOW_COPY), &QCheckBox::clicked, this,
          [this] { allowCopy = Flag(Control(IDC_ALLOW_COPY)); });
  connect(Get<QCheckBox>(IDC_ALLOW_MODIFY), &QCheckBox::clicked, this,
          [this] { allowModify = Flag(Control(IDC_ALLOW_MODIFY)); });
  connect(Get<QRadioButton>(IDC_KEY_40), &QRadioButton::clicked, this, [this] { key128 = 0; });
  connect(Get<QRadioButton>(IDC_KEY_128), &QRadioButton::clicked, this, [this] { key128 = 1; });
}

void CEncryptPage::InitPage() {
  ShowText(Control(IDC_OWNER_PASSWORD), ownerPassword);
  ShowText(Control(IDC_USER_PASSWORD), userPassword);
  SetChecked(Control(key128 == 1 ? IDC_KEY_128 : IDC_KEY_40), 1);
  SetChecked(Control(IDC_ALLOW_PRINT), allowPrint);
  SetChecked(Control(IDC_ALLOW_COPY), allowCopy);
  SetChecked(Control(IDC_ALLOW_MODIFY), allowModify);
  SetChecked(Control(IDC_ENCRYPT), encrypt);
  ApplyEnableRule();
}

QLineEdit* CEncryptPage::SavePage() {
  encrypt = Flag(Control(IDC_ENCRYPT));
  allowPrint = Flag(Control(IDC_ALLOW_PRINT));
  allowCopy = Flag(Control(IDC_ALLOW_COPY));
  allowModify = Flag(Control(IDC_ALLOW_MODIFY));
  key128 = Flag(Control(IDC_KEY_128));
  ownerPassword = ReadText(Control(IDC_OWNER_PASSWORD));
  userPassword = ReadText(Control(IDC_USER_PASSWORD));
  return nullptr;
}

void CEncryptPage::ApplyEnableRule() {
  for (int id : kRuledIds) Control(id)->setEnabled(encrypt == 1);
}

}  // namespace tessaly::ui
