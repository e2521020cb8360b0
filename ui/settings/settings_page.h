// What the four pages of the settings dialog share: a child widget built from
// its control table, placed by the dialog (not by the table's size), that
// moves values between its members and its controls.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <string>

#include "ui/base/dialog_layout.h"

namespace tessaly::ui {

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  // The control of the page's table with this id (null when there is none).
  QWidget* Control(int id) const { return built_.Find(id); }
  template <class W>
  W* Get(int id) const {
    return built_.Get<W>(id);
  }
  const BuiltDialog& Built() const { return built_; }

  // The page's initialisation: members to controls, then its rules.
  virtual void InitPage() = 0;
  // Controls to members. Returns the first number edit (in table order)
  // that does not hold a number, whose member is then left as it was;
  // null when every field was taken.
  virtual QLineEdit* SavePage() = 0;

 protected:
  // Builds the table into the page, created hidden. The dialog moves the
  // page to its rectangle afterwards, so the table's size is not kept fixed.
  SettingsPage(QWidget* parent, const DialogLayout& entry);

  // Drops every Enter key press meant for the page or one of its controls
  // before the control or the dialog sees it.
  void SwallowEnterKeys();

  static void ShowText(QWidget* edit, const std::string& value);
  static std::string ReadText(QWidget* edit);
  static void ShowNumber(QWidget* edit, double value);
  // Reads a number edit into `member`; false (member unchanged) when the
  // text is not a number.
  static bool ReadNumber(QWidget* edit, double& member);

 private:
  BuiltDialog built_;
};

}  // namespace tessaly::ui
