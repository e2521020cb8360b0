#include "ui/drop_list_ctrl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

#include "ui/main_dialog_rules.h"

namespace tessaly::ui {

namespace {

// One local file among the URLs is enough; AcceptedDropPaths leaves out the others later.
bool HasLocalFiles(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return false;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

constexpr int kStatusColumn = 1;
constexpr int kPagesRole = Qt::UserRole + 1;  // on the status cell

// The status cell: its text as usual, left of the page count, which stands
// at the cell's right end in the text's colour.
class StatusWithPages : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const int pages = index.data(kPagesRole).toInt();
    if (pages < 1) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QString suffix = CDropListCtrl::PagesText(pages);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 3;
    const int suffixWidth = opt.fontMetrics.horizontalAdvance(suffix) + 2 * margin;
    // The whole cell's ground (selection included), then the status in
    // what is left of it, then the count.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    QStyleOptionViewItem status(option);
    status.rect.setRight(option.rect.right() - suffixWidth);
    QStyledItemDelegate::paint(painter, status, index);
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled)  ? QPalette::Disabled
                                       : !(opt.state & QStyle::State_Active) ? QPalette::Inactive
                                                                             : QPalette::Normal;
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    painter->save();
    painter->setPen(
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    const QRect place = opt.rect.adjusted(0, 0, -margin, 0);
    painter->drawText(place, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, suffix);
    painter->restore();
  }
};

}  // namespace

int CDropListCtrl::RowPages(const QTreeWidgetItem* item) {
  return item ? item->data(kStatusColumn, kPagesRole).toInt() : 0;
}

void CDropListCtrl::SetRowPages(QTreeWidgetItem* item, int pages) {
  if (item && pages >= 1) item->setData(kStatusColumn, kPagesRole, pages);
}

QString CDropListCtrl::PagesText(int pages) {
  return QCoreApplication::translate("CDropListCtrl", "%n 页", nullptr, pages);
}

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
  setItemDelegateForColumn(kStatusColumn, new StatusWithPages(this));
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
