// The image list: a report list of two columns (path, status) that takes
// files and folders dropped from the file manager, and whose rows are
// dragged into a new order (one row or a selection; a line shows where they
// go). The list only reports what was dropped where; its owner reorders.
// Once a row's page count is known it stands at the right end of its status
// cell ("3 页"), apart from the status text.
#pragma once

#include <QStringList>
#include <QTreeWidget>
#include <vector>

namespace tessaly::ui {

class CDropListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CDropListCtrl(QWidget* parent = nullptr);

  // The local paths of a drop's URLs that the drop filter takes, and the
  // folders dropped, in order.
  static QStringList AcceptedDropPaths(const QList<QUrl>& urls);

  // The pages a row's file gives (0: not known yet); kept with the row
  // wherever it moves. A count below 1 is not taken.
  static int RowPages(const QTreeWidgetItem* item);
  static void SetRowPages(QTreeWidgetItem* item, int pages);
  // How a count reads at the end of the status cell, in the window's language.
  static QString PagesText(int pages);

 signals:
  // Files dropped onto the list that passed the filter, and folders, in
  // drop order.
  void filesDropped(const QStringList& paths);
  // The selected rows `rows` (ascending) were dragged to `gap`, a gap
  // between rows (0: above the first, the row count: below the last).
  void rowsDragged(const std::vector<int>& rows, int gap);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool IsRowDrag(const QDropEvent* event) const;
  int GapAt(const QDropEvent* event) const;
};

}  // namespace tessaly::ui
