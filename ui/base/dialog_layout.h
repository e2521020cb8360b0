// Dialog layouts as data: each dialog is a table of controls (id, kind,
// text, position and size in dialog units, a few style flags), in template
// order, which is also the tab order. BuildDialog makes the widgets from the
// table; the dialog classes only wire behaviour to them.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <span>
#include <vector>

#include "ui/base/dialog_units.h"

namespace tessaly::ui {

enum class ControlKind {
  PushButton,
  DefaultPushButton,
  Label,
  Edit,      // single line, scrolls horizontally
  DropList,  // non-editable drop-down list (DropListBox); h is its extent with the list dropped
  CheckBox,
  RadioButton,  // automatic radio; radios sharing a parent are exclusive
  GroupBox,
  Picture,     // a pixmap the dialog sets; sized to its pixmap by the dialog
  EtchedLine,  // sunken grey line (horizontal or vertical)
  SunkenRect,  // sunken white rectangle
  Custom,      // made by the caller's factory (lists, owner-drawn controls, ...)
};

enum ControlFlag : unsigned {
  kNone = 0,
  kDisabled = 1u << 0,
  kHidden = 1u << 1,
  kPassword = 1u << 2,     // Edit: characters masked
  kAlignRight = 1u << 3,   // Label
  kAlignCenter = 1u << 4,  // Label
  kNoTabStop = 1u << 5,
  // How a control follows a window grown (or shrunk) from its written size:
  // by default it keeps its place relative to the top-left corner.
  kFollowRight = 1u << 6,   // moves with the right edge
  kFollowBottom = 1u << 7,  // moves with the bottom edge
  kGrowWidth = 1u << 8,     // widens with the window
  kGrowHeight = 1u << 9,    // grows taller with the window
};

struct ControlEntry {
  int id;  // -1 for unnamed statics
  ControlKind kind;
  const char* text;  // source text (Simplified Chinese), translated through the dialog's context
  int x, y, w, h;    // dialog units
  unsigned flags = kNone;
};

struct DialogLayout {
  const char* context;  // translation context, e.g. "CMainDlg"
  const char* caption;  // source text of the caption; null for child pages
  int width, height;    // client size in dialog units
  std::span<const ControlEntry> controls;
};

// Makes the widget of a Custom control (or replaces a standard one when it
// returns non-null for another kind); the builder sets its geometry, font and
// state afterwards.
using ControlFactory = std::function<QWidget*(const ControlEntry&, QWidget* parent)>;

struct BuiltControl {
  const ControlEntry* entry;
  QWidget* widget;
};

class BuiltDialog {
 public:
  std::vector<BuiltControl> controls;  // table order
  QWidget* Find(int id) const;
  template <class W>
  W* Get(int id) const {
    return qobject_cast<W*>(Find(id));
  }
};

// The text of a control or caption in the running language.
QString Translate(const char* context, const char* text);

// The pixel rectangle of a control of the table. A drop-down list is placed
// at its x, y and width but is as high as its closed box (the table's height
// is that of the dropped list).
QRect ControlRect(const ControlEntry& entry, const DialogUnits& units);

// Where a control placed at `written` (for the written client size) goes
// when the client is `extra` larger (negative: smaller), by its kFollow* and
// kGrow* flags. A growing side never gets smaller than `minimum`.
QRect AnchoredRect(const QRect& written, unsigned flags, const QSize& extra,
                   const QSize& minimum = {1, 1});

// Sets `dialog`'s font to DialogFont(), its client size from the table and
// its caption, then creates every control in table order (so the focus chain
// follows the table) at its place. Units are those of the dialog font unless
// given.
BuiltDialog BuildDialog(QWidget* dialog, const DialogLayout& entry,
                        const ControlFactory& factory = {}, const DialogUnits* units = nullptr);

}  // namespace tessaly::ui
