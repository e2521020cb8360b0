// The main window's image list: its rows, their statuses and page counts,
// adding (files, folders, drops), removing, moving, dragging and sorting
// rows, and the list's and the Add button's menus.
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <algorithm>

#include "ui/drop_list_ctrl.h"
#include "ui/main_dialog_rules.h"
#include "ui/main_dlg.h"
#include "ui/picker_folders.h"
#include "ui/preview_static.h"

namespace tessaly::ui {

namespace {

// Runs the image list, whose tree items are the only record of the rows: the path is in column 0,
// the status in column 1, and the file's key strings are item data. Adding a row counts its keys
// in rowKeys_ and removing one takes them off again, so that hash must change together with the
// list. Files from the picker, a folder or a drop all go through AddFiles, which feeds AddFile and
// then refreshes Convert. Single moves take one item out and put it back, while dragging, sorting
// and reversing compute a full order for ApplyOrder to rebuild the list from.
QString Tr(const char* text) { return QCoreApplication::translate("CMainDlg", text); }

// Goes through encodeName so that the bytes are in the encoding Qt uses for file names.
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The key strings of a row's file, kept with the row.
constexpr int kKeysRole = Qt::UserRole;

}  // namespace

QStringList CMainDlg::rowPaths() const {
  QStringList paths;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) paths << list_->topLevelItem(i)->text(0);
  return paths;
}

// A row outside the list gives an empty string, because topLevelItem returns null for it.
QString CMainDlg::rowStatus(int row) const {
  const QTreeWidgetItem* item = list_->topLevelItem(row);
  return item ? item->text(1) : QString();
}

QString CMainDlg::rowStatusTip(int row) const {
  const QTreeWidgetItem* item = list_->topLevelItem(row);
  return item ? item->toolTip(1) : QString();
}

int CMainDlg::rowPages(int row) const { return CDropListCtrl::RowPages(list_->topLevelItem(row)); }

void CMainDlg::SetRowPages(int row, int pages) {
  CDropListCtrl::SetRowPages(list_->topLevelItem(row), pages);
}

// Walks the list from the top, so the result is in ascending order; DeleteSelected and
// OnItemChanged rely on that.
std::vector<int> CMainDlg::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->isSelected()) rows.push_back(i);
  }
  return rows;
}

void CMainDlg::SetConvertEnabled() {
  convertButton_->setEnabled(ConvertEnabled(list_->topLevelItemCount()));
}

// One shared key is enough for a match. value() gives 0 for an unknown key without inserting it.
bool CMainDlg::IsInList(const QString& path) const {
  for (const QString& k : KeyStrings(FileKeyOf(path))) {
    if (rowKeys_.value(k) > 0) return true;
  }
  return false;
}

// Refuses the path if any of its keys is already counted. It leaves the Convert button alone, so a
// direct caller must see to that; AddFiles does it once for the whole batch.
void CMainDlg::AddFile(const QString& path) {
  const QStringList keys = KeyStrings(FileKeyOf(path));
  for (const QString& k : keys) {
    if (rowKeys_.value(k) > 0) return;  // already in the list
  }
  // Taken before the row goes in, so 0 means this file is the first in the list.
  const int n = list_->topLevelItemCount();
  auto* item = new QTreeWidgetItem({path, QString()});
  item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);  // rows drop between rows only
  item->setToolTip(0, path);
  item->setData(0, kKeysRole, keys);
  for (const QString& k : keys) ++rowKeys_[k];
  list_->addTopLevelItem(item);
  if (n == 0) ApplyFirstFileDefault(path);
}

// Uses the keys stored when the row was added instead of working them out again, so the counts
// come off exactly as they went on, whatever has happened to the file since. A key listed twice
// for a row was counted twice and is taken off twice; at zero the entry goes.
void CMainDlg::ForgetKeys(const QTreeWidgetItem* item) {
  for (const QString& k : item->data(0, kKeysRole).toStringList()) {
    auto it = rowKeys_.find(k);
    if (it != rowKeys_.end() && --it.value() <= 0) rowKeys_.erase(it);
  }
}

void CMainDlg::AddFiles(const QStringList& paths) {
  for (const QString& p : paths) AddFile(p);
  SetConvertEnabled();
}

// Fills in an output path only when the record has none and the merged type is chosen.
// UpdateData(false) then writes the record into the bound controls, so callers bring what the user
// typed into the record first.
void CMainDlg::ApplyFirstFileDefault(const QString& path) {
  if (!settings_.outputPath.empty() || outputTypeList_->currentIndex() != OutputType::Merged)
    return;
  settings_.outputPath = ToPath(FirstFileOutputPath(path));
  UpdateData(false);
}

void CMainDlg::OnAdd() {
  // Saves the controls first, since adding the first file may write the record back over them.
  UpdateData(true);
  const QString start =
      PickerStartFolder(RememberedFolder(services_.memoryFile, Picker::AddFiles), QString());
  const QStringList files = services_.pickImages(this, start);
  // A cancelled picker ends here, leaving the remembered folder as it was.
  if (files.isEmpty()) return;
  RememberFolder(services_.memoryFile, Picker::AddFiles, files.front());
  AddFiles(files);
}

void CMainDlg::OnAddMenu(const QPoint& globalPos) {
  QMenu menu(this);
  QAction* files = menu.addAction(Tr(QT_TRANSLATE_NOOP("CMainDlg", "添加文件...")));
  QAction* folder = menu.addAction(Tr(QT_TRANSLATE_NOOP("CMainDlg", "添加文件夹...")));
  // exec returns null when the menu is dismissed, which matches neither action.
  QAction* chosen = menu.exec(globalPos);
  if (chosen == files) OnAdd();
  if (chosen == folder) OnAddFolder();
}

void CMainDlg::OnDropFiles(const QStringList& paths) {
  // What the output-path edit shows counts, not only what was last taken
  // from it: a path typed before the drop is not replaced.
  settings_.outputPath = ToPath(outputEdit_->text());
  // A folder brings its pictures, found by their content, in natural order.
  QStringList files;
  // A folder's pictures take the folder's place in the drop order; plain files pass through
  // without a content check.
  for (const QString& p : paths) {
    if (QFileInfo(p).isDir()) {
      files << PicturesInFolder(p);
    } else {
      files << p;
    }
  }
  AddFiles(files);
}

void CMainDlg::DeleteSelected() {
  const std::vector<int> rows = SelectedRows();
  // Goes from the bottom up so the remaining row numbers stay valid: with rows 1 and 3 selected,
  // taking 3 first leaves 1 where it was.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    QTreeWidgetItem* item = list_->takeTopLevelItem(*it);
    // Must come before the delete, as the keys are read from the item. takeTopLevelItem has handed
    // over ownership, hence the delete.
    ForgetKeys(item);
    delete item;
  }
  SetConvertEnabled();
  if (PreviewShowsEmpty(list_->topLevelItemCount())) preview_->ShowEmpty();
}

void CMainDlg::OnDelete() { DeleteSelected(); }

void CMainDlg::OnRemoveAll() {
  list_->clear();
  // clear() deletes the items without passing through ForgetKeys, so the counts are dropped here;
  // otherwise the same files would be refused as duplicates.
  rowKeys_.clear();
  SetConvertEnabled();
  if (PreviewShowsEmpty(list_->topLevelItemCount())) preview_->ShowEmpty();
}

void CMainDlg::MoveRow(int from, int to) {
  QTreeWidgetItem* item = list_->takeTopLevelItem(from);
  if (!item) return;
  // The moved row comes back as a fresh row: no status, not selected.
  item->setText(1, QString());
  item->setToolTip(1, QString());
  // `to` is a position in the list without the moved row. With three rows, moving 0 to 2 leaves
  // two rows after the take, and inserting at 2 puts the row last.
  list_->insertTopLevelItem(std::clamp(to, 0, list_->topLevelItemCount()), item);
  item->setSelected(false);
}

void CMainDlg::OnMoveUp() {
  if (std::optional<RowMove> m = MoveUpPlan(SelectedRows(), list_->topLevelItemCount())) {
    MoveRow(m->from, m->to);
  }
}

void CMainDlg::OnMoveDown() {
  if (std::optional<RowMove> m = MoveDownPlan(SelectedRows(), list_->topLevelItemCount())) {
    MoveRow(m->from, m->to);
  }
}

// Rebuilds the list from the same items, so paths and keys travel with them and rowKeys_ needs no
// change. `order` must name each old row exactly once: {2, 0, 1} brings the last row to the top.
// Only its length is checked, and a mismatch leaves the list untouched.
void CMainDlg::ApplyOrder(const std::vector<int>& order,
                          const std::function<bool(int, int)>& losesStatus) {
  const int n = list_->topLevelItemCount();
  if (order.size() != static_cast<size_t>(n)) return;
  QTreeWidgetItem* current = list_->currentItem();
  std::vector<QTreeWidgetItem*> items(static_cast<size_t>(n));
  std::vector<bool> selected(static_cast<size_t>(n));
  // Selection is noted now because taking an item out of the tree loses it.
  for (int i = 0; i < n; ++i) {
    items[static_cast<size_t>(i)] = list_->topLevelItem(i);
    selected[static_cast<size_t>(i)] = items[static_cast<size_t>(i)]->isSelected();
  }
  // Keeps the list from emitting its own signals while it is emptied and refilled.
  const QSignalBlocker quiet(list_);
  while (list_->topLevelItemCount() > 0) list_->takeTopLevelItem(0);
  for (int newRow = 0; newRow < n; ++newRow) {
    const int oldRow = order[static_cast<size_t>(newRow)];
    QTreeWidgetItem* item = items[static_cast<size_t>(oldRow)];
    if (losesStatus(oldRow, newRow)) {
      item->setText(1, QString());
      item->setToolTip(1, QString());
    }
    list_->addTopLevelItem(item);
  }
  for (int i = 0; i < n; ++i)
    items[static_cast<size_t>(i)]->setSelected(selected[static_cast<size_t>(i)]);
  // NoUpdate moves the current row without disturbing the selection just restored.
  if (current) list_->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

void CMainDlg::OnRowsDragged(const std::vector<int>& rows, int gap) {
  const std::vector<int> order = DragOrder(list_->topLevelItemCount(), rows, gap);
  if (order.empty()) return;
  // `rows` must be ascending for the binary search. Every dragged row loses its status, even one
  // that ends at its old number, while rows merely pushed aside keep theirs.
  ApplyOrder(order, [&rows](int oldRow, int) {
    return std::binary_search(rows.begin(), rows.end(), oldRow);
  });
}

void CMainDlg::OnAddFolder() {
  UpdateData(true);
  const QString start =
      PickerStartFolder(RememberedFolder(services_.memoryFile, Picker::AddFolder), QString());
  const std::optional<QString> folder = services_.pickFolder(this, start);
  if (!folder) return;
  RememberFolder(services_.memoryFile, Picker::AddFolder, *folder);
  AddFiles(PicturesInFolder(*folder));
}

void CMainDlg::OnSortByName() {
  const std::vector<int> order = NaturalNameOrder(rowPaths());
  if (order.empty()) return;
  // A row that changes its place loses its status, as a moved row does.
  ApplyOrder(order, [](int oldRow, int newRow) { return oldRow != newRow; });
}

void CMainDlg::OnReverse() {
  const std::vector<int> order = ReversedOrder(list_->topLevelItemCount());
  if (order.empty()) return;
  // With the order {2, 1, 0} the middle row stays in place and keeps its status; the outer two
  // lose theirs.
  ApplyOrder(order, [](int oldRow, int newRow) { return oldRow != newRow; });
}

void CMainDlg::OnListContextMenu(const QPoint& pos) {
  QMenu menu(this);
  QAction* addFolder = menu.addAction(Tr(QT_TRANSLATE_NOOP("CMainDlg", "添加文件夹...")));
  menu.addSeparator();
  QAction* sort = menu.addAction(Tr(QT_TRANSLATE_NOOP("CMainDlg", "按名称排序")));
  QAction* reverse = menu.addAction(Tr(QT_TRANSLATE_NOOP("CMainDlg", "倒序")));
  // Reordering needs at least two rows, so both commands are greyed out below that.
  const bool several = list_->topLevelItemCount() > 1;
  sort->setEnabled(several);
  reverse->setEnabled(several);
  // `pos` is taken as viewport coordinates, which exclude the header and frame.
  QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(pos));
  if (chosen == addFolder) OnAddFolder();
  if (chosen == sort) OnSortByName();
  if (chosen == reverse) OnReverse();
}

// With several rows selected the topmost is previewed; with none the preview stays as it is.
void CMainDlg::OnItemChanged() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  preview_->ShowImage(list_->topLevelItem(rows.front())->text(0));
}

void CMainDlg::SetRowStatus(int row, const QString& status, const QString& tooltip) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  // A row number outside the list is ignored.
  if (!item) return;
  item->setText(1, status);
  item->setToolTip(1, tooltip);
}

}  // namespace tessaly::ui
