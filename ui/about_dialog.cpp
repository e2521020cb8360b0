/*
 * Lays out the About box from a constant table and wires up its button and links. BuildDialog()
 * walks the table and creates the widgets, asking the lambda in the constructor for the two custom
 * entries, which become link labels. The constructor then finishes what the table cannot express:
 * the icon, the button's action and the look of the links.
 */
#include "ui/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "ui/base/app_icon.h"
#include "ui/link_cursor.h"
#include "ui/maker.h"

namespace tessaly::ui {

namespace {

// Positions are in dialog units. Entries with id -1 cannot be looked up later, as
// BuiltDialog::Find() refuses negative ids.
constexpr ControlEntry kControls[] = {
    {-1, ControlKind::Picture, nullptr, 7, 7, 20, 20},
    {-1, ControlKind::Label, QT_TRANSLATE_NOOP("CAboutDlg", "Tessaly Version 2.12"), 47, 10, 119,
     8},
    {-1, ControlKind::Label, maker::kRightsNotice, 47, 24, 119, 8},
    {1, ControlKind::DefaultPushButton, QT_TRANSLATE_NOOP("CAboutDlg", "确定"), 178, 7, 50, 14},
    {CAboutDlg::kEmailLink, ControlKind::Custom, maker::kEmail, 47, 38, 57, 8},
    {CAboutDlg::kWebLink, ControlKind::Custom, maker::kWebAddress, 47, 52, 81, 8},
};

constexpr DialogLayout kLayout{"CAboutDlg", QT_TRANSLATE_NOOP("CAboutDlg", "关于 Qorva Tessaly"),
                               235, 73, kControls};

constexpr int kIconPixels = 32;  // an icon static takes the icon's own size

}  // namespace

const DialogLayout& CAboutDlg::Layout() { return kLayout; }

CAboutDlg::CAboutDlg(QWidget* parent, CLinkLabel::Opener opener) : QDialog(parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  built_ = BuildDialog(this, kLayout, [](const ControlEntry& entry, QWidget* dialog) -> QWidget* {
    // Returning null leaves the entry to BuildDialog(), which makes the standard control.
    if (entry.kind != ControlKind::Custom) return nullptr;
    return new CLinkLabel(Translate(kLayout.context, entry.text), dialog, entry.id);
  });

  for (const BuiltControl& c : built_.controls) {
    // The picture has no usable id, so it is found by its kind.
    if (c.entry->kind != ControlKind::Picture) continue;
    auto* icon = qobject_cast<QLabel*>(c.widget);
    icon->setPixmap(AppIconPixmap(kIconPixels));
    // Replaces the size worked out from dialog units, which varies with the font.
    icon->resize(kIconPixels, kIconPixels);
  }
  connect(built_.Get<QPushButton>(1), &QPushButton::clicked, this, &QDialog::accept);

  webLink_ = built_.Get<CLinkLabel>(kWebLink);
  emailLink_ = built_.Get<CLinkLabel>(kEmailLink);
  emailLink_->SetEmailLink(true, false);
  webLink_->SetLink(true, false);
  for (CLinkLabel* link : {emailLink_, webLink_}) {
    // Without an opener the label keeps its own default.
    if (opener) link->SetOpener(opener);
    link->SetTextColor(QColor(0x00, 0x00, 0xFF)).SetFontUnderline(true).SetLinkCursor(LinkCursor());
  }
}

}  // namespace tessaly::ui
