// The main window (dialog 102): the image list, the preview, the output
// choices, Options, Convert and the Help button. It owns the settings record
// and the page-size catalogue, binds some of the record's fields to its
// controls, and hosts the conversion run.
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <span>

#include "engine/run/conversion_run.h"
#include "settings/conversion_settings.h"
#include "settings/page_size_catalog.h"
#include "ui/base/dialog_layout.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSettings;
class QTreeWidgetItem;

namespace tessaly::ui {

class CBanner;
class CDropListCtrl;
class CMenuButton;
class CPreviewStatic;

// Control ids of dialog 102.
enum MainDlgId : int {
  IDC_CANCEL = 2,
  IDC_IMAGE_LIST = 1000,
  IDC_ADD = 1001,
  IDC_DELETE = 1002,
  IDC_REMOVE_ALL = 1003,
  IDC_MOVE_UP = 1004,
  IDC_MOVE_DOWN = 1005,
  IDC_OUTPUT_PATH = 1006,
  IDC_BROWSE = 1007,
  IDC_PAGE_SIZE = 1009,
  IDC_PORTRAIT = 1010,
  IDC_LANDSCAPE = 1011,
  IDC_SCALE_FACTOR = 1014,
  IDC_PORTRAIT_PICTURE = 1017,
  IDC_LANDSCAPE_PICTURE = 1018,
  IDC_SCALE_MODE = 1019,
  IDC_OUTPUT_TYPE = 1020,
  IDC_HELP = 1021,
  IDC_CONVERT = 1022,
  IDC_PREVIEW = 1023,
  IDC_OPTIONS = 1024,
};
inline constexpr int ID_HELP_ABOUT = 108;

// The layout table of dialog 102, in template (and tab) order.
const DialogLayout& MainDialogLayout();

// What the window asks of the desktop and of the other dialogs; tests put
// their own answers in.
struct MainDlgServices {
  std::function<QStringList(QWidget* parent, const QString& startFolder)> pickImages;
  std::function<std::optional<QString>(QWidget* parent, const QString& initialFolder)> pickFolder;
  std::function<std::optional<QString>(QWidget* parent, const QString& startFolder)> pickSavePdf;
  // Opens a file or folder with the desktop's default application; failures
  // are ignored.
  std::function<void(const QUrl& url)> openUrl;
  // The settings dialog on the window's record.
  std::function<void(QWidget* parent, ConversionSettings& settings)> runSettings;
  // The About box.
  std::function<void(QWidget* parent)> runAbout;
  // The file the window keeps its size and place, its choices and the
  // pickers' folders in between runs; empty: nothing is remembered.
  QString memoryFile;
};
MainDlgServices DefaultMainDlgServices();

// Where the program keeps what the window remembers between runs:
// $XDG_CONFIG_HOME/tessaly/tessaly.conf (~/.config when it is unset).
QString DefaultMemoryFile();

// The command line's files as list paths: absolute, "." and ".." resolved;
// file URLs become their local paths; empty arguments are skipped.
QStringList PathsFromArguments(const QStringList& arguments);

class CMainDlg : public QDialog {
  Q_OBJECT
 public:
  // `catalogPath` names the PageSize.txt to use (empty: the usual place).
  explicit CMainDlg(const QString& catalogPath = {},
                    MainDlgServices services = DefaultMainDlgServices());
  ~CMainDlg() override;

  // Part of the image list's contract.
  void AddFile(const QString& path);
  // Each path as AddFile takes it, in order; then Convert follows the list.
  void AddFiles(const QStringList& paths);
  bool IsInList(const QString& path) const;
  void DeleteSelected();
  void OpenSelectedFile();

  // Moves fields into controls (save false) or controls into fields (save
  // true; false when the scale factor fails its check, after the message).
  bool UpdateData(bool save);

  ConversionSettings& settings() { return settings_; }
  const BuiltDialog& controls() const { return built_; }
  QWidget* control(int id) const { return built_.Find(id); }
  CDropListCtrl* imageList() const { return list_; }
  CPreviewStatic* preview() const { return preview_; }
  CBanner* banner() const { return banner_; }
  QStringList rowPaths() const;
  QString rowStatus(int row) const;
  QString rowStatusTip(int row) const;
  // The pages a row's file gives, once known (its picture previewed, or a
  // run through it); 0 before.
  int rowPages(int row) const;
  void SetRowPages(int row, int pages);
  // Run options used by Convert (tests fix dates and threads).
  void setRunOptions(const RunOptions& options) { runOptions_ = options; }
  const RunResult& lastRunResult() const { return lastRun_; }

  // Handlers, by trigger.
  void OnAdd();
  void OnDelete();
  void OnRemoveAll();
  void OnMoveUp();
  void OnMoveDown();
  void OnLandscape();
  void OnPortrait();
  void OnOutputTypeChange();
  void OnScaleModeChange();
  void OnPageSizeChange();
  void OnBrowseOutput();
  void OnItemChanged();
  void OnConvert();
  void OnOptions();
  void OnAbout();
  // Commands of the Help button's menu.
  void OnCommand(int id);
  void OnDropFiles(const QStringList& paths);
  // Rows dragged to a gap (see CDropListCtrl::rowsDragged); they move there
  // as a block, stay selected and lose their status.
  void OnRowsDragged(const std::vector<int>& rows, int gap);
  // The list's context menu commands: natural order by name, reversed.
  void OnSortByName();
  // The list's "add folder" command: the pictures of a chosen folder and
  // the folders under it (PicturesInFolder).
  void OnAddFolder();
  void OnReverse();
  // The Add button's own menu (right-click or the menu key): add files, add
  // a folder.
  void OnAddMenu(const QPoint& globalPos);

  // The status cell of a row, with the text its tooltip shows.
  void SetRowStatus(int row, const QString& status, const QString& tooltip);

  // Escape, Cancel and the close box: with images in the list the user is
  // asked before they are dropped.
  void reject() override;
  void done(int result) override;

  // The size the layout table is written for: the window's smallest, or
  // the screen's available size when that is smaller (the list then
  // shorter). The window may grow from it.
  QSize writtenSize() const { return writtenSize_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnInitDialog();
  void UpdateOrientationPicture();
  void SetConvertEnabled();
  void ApplyFirstFileDefault(const QString& path);
  std::vector<int> SelectedRows() const;
  void MoveRow(int from, int to);
  // Puts the rows in `order` (order[new row] = old row); the rows for which
  // `losesStatus(old row, new row)` holds lose their status. Selection and
  // the current row stay with their rows.
  void ApplyOrder(const std::vector<int>& order,
                  const std::function<bool(int oldRow, int newRow)>& losesStatus);
  void OnListContextMenu(const QPoint& pos);
  void ForgetKeys(const QTreeWidgetItem* item);
  void LayOutControls();
  void FitScreenAndRestore();
  void Remember();
  void RestoreChoices(const QSettings& memory);

  ConversionSettings settings_;
  PageSizeCatalog catalog_;
  MainDlgServices services_;
  RunOptions runOptions_;
  RunResult lastRun_;
  BuiltDialog built_;
  // Each control's place at the written size, in table order.
  std::vector<QRect> writtenRects_;
  QSize writtenSize_;
  // How many rows carry each file key (see KeyStrings): finds a duplicate
  // without visiting every row.
  QHash<QString, int> rowKeys_;

  CDropListCtrl* list_ = nullptr;
  CPreviewStatic* preview_ = nullptr;
  CBanner* banner_ = nullptr;
  CMenuButton* help_ = nullptr;
  QLineEdit* outputEdit_ = nullptr;
  QLineEdit* scaleEdit_ = nullptr;
  QComboBox* pageSizeList_ = nullptr;
  QComboBox* scaleList_ = nullptr;
  QComboBox* outputTypeList_ = nullptr;
  QRadioButton* landscapeRadio_ = nullptr;
  QRadioButton* portraitRadio_ = nullptr;
  QLabel* landscapePicture_ = nullptr;
  QLabel* portraitPicture_ = nullptr;
  QPushButton* convertButton_ = nullptr;
};

}  // namespace tessaly::ui
