#include "ui/settings/encrypt_page.h"

#include <QCheckBox>
#include <QRadioButton>

namespace tessaly::ui {

namespace {

// clang-format off
constexpr ControlEntry kControls[] = {
    {1027, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CEncryptPage", "加密 PDF 文件 "), 26, 14, 72, 10},
    {-1, ControlKind::GroupBox, QT_TRANSLATE_NOOP("CEncryptPage", "允许"), 39, 32, 111, 68},
    {1028, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CEncryptPage", "允许打印"), 63, 45, 65, 10},
    {1029, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CEncryptPage", "允许复制"), 63, 63, 67, 10},
    {1030, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CEncryptPage", "允许修改"), 63, 81, 71, 10},
    {-1, ControlKind::GroupBox, QT_TRANSLATE_NOOP("CEncryptPage", "等级"), 179, 32, 125, 68},
    {1031, ControlKind::RadioButton, QT_TRANSLATE_NOOP("CEncryptPage", "40位加密级别"), 202, 49, 79, 10},
    {1032, ControlKind::RadioButton, QT_TRANSLATE_NOOP("CEncryptPage", "128位加密级别"), 202, 72, 83, 10},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CEncryptPage", "所有人口令:"), 39, 116, 56, 8},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CEncryptPage", "用户口令:"), 39, 134, 50, 8},
    {1033, ControlKind::Edit, nullptr, 101, 115, 203, 12, kPassword},
    {1034, ControlKind::Edit, nullptr, 101, 134, 203, 12, kPassword},
};
// clang-format on
constexpr DialogLayout kLayout{"CEncryptPage", nullptr, 325, 166, kControls};

constexpr int kRuledIds[] = {1028, 1029, 1030, 1031, 1032, 1033, 1034};

int Flag(QWidget* box) {
  auto* b = qobject_cast<QAbstractButton*>(box);
  return b && b->isChecked() ? 1 : 0;
}

void SetChecked(QWidget* box, int flag) {
  if (auto* b = qobject_cast<QAbstractButton*>(box)) b->setChecked(flag != 0);
}

}  // namespace

const DialogLayout& CEncryptPage::Layout() {
  return kLayout;
}

CEncryptPage::CEncryptPage(QWidget* parent) : SettingsPage(parent, kLayout) {
  SwallowEnterKeys();
  connect(Get<QCheckBox>(1027), &QCheckBox::clicked, this, [this] {
    encrypt = Flag(Control(1027));
    ApplyEnableRule();
  });
  connect(Get<QCheckBox>(1028), &QCheckBox::clicked, this,
          [this] { allowPrint = Flag(Control(1028)); });
  connect(Get<QCheckBox>(1029), &QCheckBox::clicked, this,
          [this] { allowCopy = Flag(Control(1029)); });
  connect(Get<QCheckBox>(1030), &QCheckBox::clicked, this,
          [this] { allowModify = Flag(Control(1030)); });
  connect(Get<QRadioButton>(1031), &QRadioButton::clicked, this, [this] { key128 = 0; });
  connect(Get<QRadioButton>(1032), &QRadioButton::clicked, this, [this] { key128 = 1; });
}

void CEncryptPage::InitPage() {
  ShowText(Control(1033), ownerPassword);
  ShowText(Control(1034), userPassword);
  SetChecked(Control(key128 == 1 ? 1032 : 1031), 1);
  SetChecked(Control(1028), allowPrint);
  SetChecked(Control(1029), allowCopy);
  SetChecked(Control(1030), allowModify);
  SetChecked(Control(1027), encrypt);
  ApplyEnableRule();
}

QLineEdit* CEncryptPage::SavePage() {
  encrypt = Flag(Control(1027));
  allowPrint = Flag(Control(1028));
  allowCopy = Flag(Control(1029));
  allowModify = Flag(Control(1030));
  key128 = Flag(Control(1032));
  ownerPassword = ReadText(Control(1033));
  userPassword = ReadText(Control(1034));
  return nullptr;
}

void CEncryptPage::ApplyEnableRule() {
  for (int id : kRuledIds) Control(id)->setEnabled(encrypt == 1);
}

}  // namespace tessaly::ui
