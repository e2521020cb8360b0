// The main window on a real event loop (offscreen): the fixture the tests of
// its layout, list, windows and Convert share. One test class; each file
// defines the slots of its subject.
#pragma once

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "message_box_answers.h"
#include "ui/artwork.h"
#include "ui/base/dialog_units.h"
#include "ui/base/drop_list_box.h"
#include "ui/drop_list_ctrl.h"
#include "ui/gui_run_host.h"
#include "ui/main_dialog_rules.h"
#include "ui/main_dlg.h"
#include "ui/menu_button.h"
#include "ui/pickers.h"
#include "ui/preview_static.h"

using namespace tessaly;
using namespace tessaly::ui;

// A file that cannot be opened reads as empty bytes, the same as an empty file, so tell the two
// apart by comparing with contents that are not empty.
inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString Sample(const char* name) { return QString(TESSALY_SOURCE_DIR "/samples/") + name; }

struct Recorder {
  QStringList pickedImages;
  std::optional<QString> folder;
  std::optional<QString> saveFile;
  QList<QUrl> opened;
  int settingsRuns = 0;
  int aboutRuns = 0;
  int imagePicks = 0;
};

class MainDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Recorder> rec_;
  // Declared last so that it is destroyed first, as cleanup() does too: its services still point
  // into rec_, and its page size file lies in dir_.
  std::unique_ptr<CMainDlg> dlg_;

  // The cast gives null when the id's control is not a W, and the tests use the result unchecked,
  // so W must match the kind of control the window built.
  template <class W>
  W* Ctl(int id) {
    return qobject_cast<W*>(dlg_->control(id));
  }
  // QComboBox emits activated for a user's choice but not for setCurrentIndex, so it is emitted by
  // hand. It also goes out when row is already current, which is how a test reselects the same
  // entry.
  void Activate(int id, int row) {
    auto* combo = Ctl<QComboBox>(id);
    combo->setCurrentIndex(row);
    emit combo->activated(row);
  }

 private slots:
  // main_dialog_fixture.cpp
  void init();
  void cleanup();

  // main_dialog_layout_test.cpp
  void resizingGrowsTheListAndThePath();
  void sizeIsRemembered();
  void choicesAreRemembered();
  void controlsFollowTheTable();
  // Qt Test runs a slot ending in _data first, to fill a table, then its namesake once for each
  // row, with init() and cleanup() around each run.
  void dropListsKeepTheirWrittenHeight_data();
  void dropListsKeepTheirWrittenHeight();
  void startState();
  void pageSizeAndScaleEnables();
  void orientationPictures();
  void outputTypeChanges_data();
  void outputTypeChanges();
  void firstFileDefault();
  void firstFileDefaultNotForFolders();

  // main_dialog_list_test.cpp
  void addKeepsOrderAndSkipsDuplicates();
  void droppedFolderBringsItsPictures();
  void drops();
  void deleteAndRemoveAll();
  void previewEmptiesWithTheList_data();
  void previewEmptiesWithTheList();
  void draggedSortedAndReversedRows();
  void movesClearTheMovedRowsStatus();
  void deleteKey_data();
  void deleteKey();
  void enterNeverCloses();

  // main_dialog_windows_test.cpp
  void unusablePageSizeFileIsTold();
  void quitAsksBeforeDroppingTheList_data();
  void quitAsksBeforeDroppingTheList();
  void escapeInTheSettingsDialogClosesOnlyIt();
  void scaleFactorMessage();
  void browse();
  void optionsAboutAndOpening();
  void previewPixels();
  void previewFirstLoadFails();
  void addDialogFilters();

  // main_dialog_convert_test.cpp
  void convertMerged();
  void failedRowsTellWhyInTheWindowsLanguage();
  void convertPictureBeyondAJpeg();
  void anOutputThatIsAnImageIsRefused();
  void stampCharacterNoFontHasIsToldAtTheEnd();
  void pageSetupOutsideItsBoundsIsRefused();
  void progressDialogAppearsAfterItsDelay();
  void progressDialogClosesOnlyWhenTheRunEnds();
  void cancelStopsWithoutOutput();
  void failedRunLeavesRowsUnwritten();
  void existingOutputsAskedOnce_data();
  void existingOutputsAskedOnce();
  void cancelSeparateFilesTellsWhatWasWritten();
};
