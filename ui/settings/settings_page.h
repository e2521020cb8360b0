// What the pages of the settings dialog share: a child widget built from its
// control table, placed by the dialog (not by the table's size), that shows
// and takes the dialog's working copy of the record.
//
// A field of the field table whose page is this page and whose control is in
// this page's table is exchanged by its type and its control's kind: a text
// with an edit, a number with an edit (shown in the shortest decimal form,
// taken only when it holds a number), a 0/1 flag with a check box, a row
// index with a drop-down list. A page's other controls (radio pairs, section
// boxes, insert lists) are its own code.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <string>

#include "settings/setting_fields.h"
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
  FieldPage Page() const { return page_; }

  // The working copy to the controls, then the page's rules.
  void InitPage();
  // The controls to the working copy. Returns the first number edit (in
  // table order) that does not hold a number, whose field is then left as
  // it was; null when every field was taken.
  QLineEdit* SavePage();
  // Enables and disables the page's controls from the working copy (which
  // another page may have changed).
  virtual void ApplyRules() {}

 signals:
  // A click or a list choice changed a field of the working copy; every
  // page's rules are applied again.
  void FieldClicked();

 protected:
  // Builds the table into the page, created hidden, and binds the page's
  // fields to their controls. The dialog moves the page to its rectangle
  // afterwards, so the table's size is not kept fixed. `values` is the
  // dialog's working copy, which outlives the page.
  SettingsPage(QWidget* parent, const DialogLayout& entry, FieldPage page,
               ConversionSettings& values);

  ConversionSettings& Values() const { return values_; }

  // The page's own controls: shown after the fields, taken after them.
  virtual void ShowOwnControls() {}
  virtual QLineEdit* TakeOwnControls() { return nullptr; }

  // Drops every Enter key press meant for the page or one of its controls
  // before the control or the dialog sees it.
  void SwallowEnterKeys();

  static void ShowText(QWidget* edit, const std::string& value);

 private:
  BuiltDialog built_;
  FieldPage page_;
  ConversionSettings& values_;
};

}  // namespace tessaly::ui
