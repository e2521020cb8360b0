// The main window on a real event loop (offscreen): a fresh window for each
// test, with recorded pickers and services.
#include "tests/gui_main/main_dialog_fixture.h"

void MainDialogTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  rec_ = std::make_unique<Recorder>();
  MainDlgServices s;
  Recorder* r = rec_.get();
  s.pickImages = [r](QWidget*, const QString&) {
    ++r->imagePicks;
    return r->pickedImages;
  };
  s.pickFolder = [r](QWidget*, const QString&) { return r->folder; };
  s.pickSavePdf = [r](QWidget*, const QString&) { return r->saveFile; };
  s.openUrl = [r](const QUrl& url) { r->opened << url; };
  s.runSettings = [r](QWidget*, ConversionSettings&) { ++r->settingsRuns; };
  s.runAbout = [r](QWidget*) { ++r->aboutRuns; };
  dlg_ = std::make_unique<CMainDlg>(dir_->filePath("PageSize.txt"), s);
  RunOptions options;
  options.output.fixedCreationDate = "D:20250101000000Z";
  dlg_->setRunOptions(options);
}

void MainDialogTest::cleanup() {
  dlg_.reset();
  rec_.reset();
  dir_.reset();
}

QTEST_MAIN(MainDialogTest)
