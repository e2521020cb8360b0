/*
 * Lays out the encryption controls from a table and leaves the boxes and password edits to the
 * base class, which exchanges them with the dialog's working copy. The two key-length radio
 * buttons are handled here, because the base exchange covers edits, check boxes and lists but not
 * radio buttons. A click stores key128 at once and emits FieldClicked; saving reads the buttons
 * again. Enabling is decided from the working copy, not from the widgets, since the Advanced
 * page's choice counts too.
 */
#include "ui/settings/encrypt_page.h"

#include <QRadioButton>

#include "ui/settings/settings_values.h"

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

constexpr int kPermissionIds[] = {CEncryptPage::IDC_ALLOW_PRINT, CEncryptPage::IDC_ALLOW_COPY,
                                  CEncryptPage::IDC_ALLOW_MODIFY, CEncryptPage::IDC_OWNER_PASSWORD,
                                  CEncryptPage::IDC_USER_PASSWORD};

}  // namespace

const DialogLayout& CEncryptPage::Layout() { return kLayout; }

CEncryptPage::CEncryptPage(QWidget* parent, ConversionSettings& values)
    : SettingsPage(parent, kLayout, FieldPage::Encrypt, values) {
  SwallowEnterKeys();
  // clicked fires for the user's clicks but not for setChecked, so ShowOwnControls can set the
  // pair without coming back here.
  connect(Get<QRadioButton>(IDC_KEY_40), &QRadioButton::clicked, this, [this] {
    Values().key128 = 0;
    emit FieldClicked();
  });
  connect(Get<QRadioButton>(IDC_KEY_128), &QRadioButton::clicked, this, [this] {
    Values().key128 = 1;
    emit FieldClicked();
  });
}

void CEncryptPage::ShowOwnControls() {
  // A key128 other than 1 shows as 40 bits, and is stored as 0 by the next save.
  Get<QRadioButton>(Values().key128 == 1 ? IDC_KEY_128 : IDC_KEY_40)->setChecked(true);
}

QLineEdit* CEncryptPage::TakeOwnControls() {
  // Null means nothing was rejected: the radio pair has no text that could fail to parse.
  Values().key128 = Get<QRadioButton>(IDC_KEY_128)->isChecked() ? 1 : 0;
  return nullptr;
}

void CEncryptPage::ApplyRules() {
  // The last argument feeds just the recognition state, which this page doesn't read. With encrypt
  // 1 and aes256 1, the permissions and passwords are enabled and the key-length buttons are not.
  const EnabledStates states =
      EncryptionAndRecognitionStates(Values().encrypt == 1, Values().aes256 == 1, false);
  for (int id : kPermissionIds) Control(id)->setEnabled(states.permissions);
  for (int id : {IDC_KEY_40, IDC_KEY_128}) Control(id)->setEnabled(states.keyLength);
}

}  // namespace tessaly::ui
