#include "ui/drop_list_ctrl.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

#include "ui/main_dialog_rules.h"

namespace tessaly::ui {

namespace {

bool HasLocalFiles(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return false;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

}  // namespace

CDropListCtrl::CDropListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setAllColumnsShowFocus(true);  // full-row selection
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Rows drag within the list; files come from outside. Rows take no drop
  // onto themselves (the owner clears that flag), so the indicator is a line
  // between rows.
  setDragEnabled(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDragDropOverwriteMode(false);
  setDefaultDropAction(Qt::MoveAction);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Deep paths keep their file names: cut in the middle, whole in the tooltip.
  setTextElideMode(Qt::ElideMiddle);
  header()->setStretchLastSection(true);  // the status column reaches the right edge
  header()->setSectionsMovable(false);
}

QStringList CDropListCtrl::AcceptedDropPaths(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    QString path = url.toLocalFile();
    // A folder's URL may end in "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    if (QFileInfo(path).isDir() || DropAccepted(path)) paths << path;
  }
  return paths;
}

bool CDropListCtrl::IsRowDrag(const QDropEvent* event) const { return event->source() == this; }

int CDropListCtrl::GapAt(const QDropEvent* event) const {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return topLevelItemCount();
  const int row = index.row();
  switch (dropIndicatorPosition()) {
    case QAbstractItemView::AboveItem:
      return row;
    case QAbstractItemView::BelowItem:
      return row + 1;
    case QAbstractItemView::OnViewport:
      return topLevelItemCount();
    case QAbstractItemView::OnItem:
      break;
  }
  const QRect rect = visualRect(index);
  return event->position().toPoint().y() < rect.center().y() ? row : row + 1;
}

void CDropListCtrl::dragEnterEvent(QDragEnterEvent* event) {
  if (IsRowDrag(event)) {
    QTreeWidget::dragEnterEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return;
  }
  if (HasLocalFiles(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CDropListCtrl::dragMoveEvent(QDragMoveEvent* event) {
  if (IsRowDrag(event)) {
    QTreeWidget::dragMoveEvent(event);  // places the drop indicator
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return;
  }
  if (HasLocalFiles(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CDropListCtrl::dropEvent(QDropEvent* event) {
  if (IsRowDrag(event)) {
    const int gap = GapAt(event);
    std::vector<int> rows;
    for (int i = 0; i < topLevelItemCount(); ++i) {
      if (topLevelItem(i)->isSelected()) rows.push_back(i);
    }
    // Copy, not move: the view itself removes nothing; the owner reorders.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    if (!rows.empty()) emit rowsDragged(rows, gap);
    return;
  }
  if (!HasLocalFiles(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  const QStringList paths = AcceptedDropPaths(event->mimeData()->urls());
  emit filesDropped(paths);
}

}  // namespace tessaly::ui
