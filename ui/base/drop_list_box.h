// The drop-down lists of the layout tables. A table gives a drop-down list's
// extent with its list dropped: the closed box and, below it, the list, which
// holds as many whole rows as fit there and scrolls when there are more.
#pragma once

#include <QComboBox>

namespace tessaly::ui {

// Whole rows of `rowHeight` pixels that the dropped list holds: the table's
// `extent` less the closed box (`closedHeight`) and the list's frame
// (`frame`, top and bottom together); at least one row.
int DroppedRows(int extent, int closedHeight, int frame, int rowHeight);

class DropListBox : public QComboBox {
 public:
  explicit DropListBox(QWidget* parent = nullptr);

  // The extent in pixels, closed box and dropped list together (0: as many
  // rows as the style shows).
  void SetDroppedExtent(int pixels) { extent_ = pixels; }
  int droppedExtent() const { return extent_; }

  void showPopup() override;

 private:
  int extent_ = 0;
};

}  // namespace tessaly::ui
