// CAboutDlg: the About box (dialog 100): the application icon, the version,
// the maker's rights notice and two links, the maker's e-mail address (1038)
// and web address (1039). Run it modally: CAboutDlg(parent).exec().
#pragma once

#include <QDialog>

#include "ui/base/dialog_layout.h"
#include "ui/link_label.h"

namespace tessaly::ui {

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  enum : int { kIdd = 100, kEmailLink = 1038, kWebLink = 1039 };

  static const DialogLayout& Layout();

  // `opener` opens the links (by default the desktop's application).
  explicit CAboutDlg(QWidget* parent = nullptr, CLinkLabel::Opener opener = {});

  const BuiltDialog& Controls() const { return built_; }
  CLinkLabel* WebLink() const { return webLink_; }
  CLinkLabel* EmailLink() const { return emailLink_; }

 private:
  BuiltDialog built_;
  CLinkLabel* webLink_ = nullptr;    // 1039
  CLinkLabel* emailLink_ = nullptr;  // 1038
};

}  // namespace tessaly::ui
