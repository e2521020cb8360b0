// The image list: a report list of two columns (path, status) that takes
// files and folders dropped from the file manager. Rows are never dragged.
#pragma once

#include <QStringList>
#include <QTreeWidget>

namespace tessaly::ui {

class CDropListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CDropListCtrl(QWidget* parent = nullptr);

  // The local paths of a drop's URLs that the drop filter takes, in order.
  static QStringList AcceptedDropPaths(const QList<QUrl>& urls);

 signals:
  // Files dropped onto the list that passed the filter, in drop order.
  void filesDropped(const QStringList& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace tessaly::ui
