// The main window on a real event loop (offscreen): the list's operations, drops and keys.
#include "tests/gui_main/main_dialog_fixture.h"

void MainDialogTest::addKeepsOrderAndSkipsDuplicates() {
  QDir d(dir_->path());
  for (const char* n : {"a.jpg", "A.JPG", "b.png"}) {
    QFile f(d.filePath(n));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  QVERIFY(QFile::link(d.filePath("a.jpg"), d.filePath("alias.jpg")));
  rec_->pickedImages = {d.filePath("b.png"), d.filePath("a.jpg"), d.filePath("A.JPG"),
                        d.filePath("alias.jpg"), d.filePath("sub/../b.png")};
  QTest::mouseClick(Ctl<QPushButton>(IDC_ADD), Qt::LeftButton);
  QCOMPARE(dlg_->rowPaths(),
           QStringList({d.filePath("b.png"), d.filePath("a.jpg"), d.filePath("A.JPG")}));
  QVERIFY(Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
  QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), d.filePath("b.PDF"));
  QVERIFY(dlg_->IsInList(d.filePath("alias.jpg")));
  // Deleting a row lets its file come back; the others stay known.
  dlg_->imageList()->topLevelItem(1)->setSelected(true);
  dlg_->DeleteSelected();
  QVERIFY(!dlg_->IsInList(d.filePath("alias.jpg")));
  QVERIFY(dlg_->IsInList(d.filePath("A.JPG")));
  dlg_->AddFile(d.filePath("alias.jpg"));
  QCOMPARE(dlg_->rowPaths().size(), 3);
  QVERIFY(dlg_->IsInList(d.filePath("a.jpg")));
  dlg_->OnRemoveAll();
  QVERIFY(!dlg_->IsInList(d.filePath("b.png")));
  dlg_->AddFiles({d.filePath("b.png"), d.filePath("a.jpg"), d.filePath("A.JPG")});
  // A cancelled dialog changes nothing.
  rec_->pickedImages.clear();
  QTest::mouseClick(Ctl<QPushButton>(IDC_ADD), Qt::LeftButton);
  QCOMPARE(dlg_->rowPaths().size(), 3);
  QCOMPARE(rec_->imagePicks, 2);
}

// A dropped folder brings its pictures and those of the folders under it,
// in natural order, found by content (a JPEG named .dat is one, a .jpg
// holding text is not).
void MainDialogTest::droppedFolderBringsItsPictures() {
  QDir d(dir_->path());
  QVERIFY(d.mkpath("shots/sub"));
  QVERIFY(QFile::copy(Sample("01-photo.jpg"), d.filePath("shots/img10.jpg")));
  QVERIFY(QFile::copy(Sample("02-ramp.png"), d.filePath("shots/img2.png")));
  QVERIFY(QFile::copy(Sample("05-poles.bmp"), d.filePath("shots/sub/a.dat")));
  {
    QFile fake(d.filePath("shots/notes.jpg"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("not a picture at all");
  }
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(d.filePath("shots"))});
  QWidget* viewport = dlg_->imageList()->viewport();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
  QCOMPARE(dlg_->rowPaths(),
           QStringList({d.filePath("shots/img2.png"), d.filePath("shots/img10.jpg"),
                        d.filePath("shots/sub/a.dat")}));
  QVERIFY(Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
  delete mime;
  // "Add folder" brings the same rows; those already listed stay once.
  rec_->folder = d.filePath("shots");
  dlg_->OnAddFolder();
  QCOMPARE(dlg_->rowPaths().size(), 3);
}

void MainDialogTest::drops() {
  QDir d(dir_->path());
  QVERIFY(d.mkdir("x.jpg"));
  for (const char* n : {"notes.txt", "photo.JPEG", "scan.pcx"}) {
    QFile f(d.filePath(n));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  QList<QUrl> urls = {
      QUrl::fromLocalFile(d.filePath("notes.txt")), QUrl::fromLocalFile(d.filePath("x.jpg") + "/"),
      QUrl::fromLocalFile(d.filePath("photo.JPEG")), QUrl::fromLocalFile(d.filePath("scan.pcx")),
      QUrl("https://example.org/a.jpg")};
  // A path far longer than 260 characters is kept whole.
  const QString longName = QString(300, QLatin1Char('n')).append(".png");
  urls << QUrl::fromLocalFile(d.filePath(longName));
  // A typed output path is kept over the first-file default.
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText("/typed/out.pdf");
  auto* mime = new QMimeData;
  mime->setUrls(urls);
  QWidget* viewport = dlg_->imageList()->viewport();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
  // A PCX is read, so a dropped one is taken as well. The folder x.jpg holds no picture: it
  // brings no row.
  QCOMPARE(dlg_->rowPaths(),
           QStringList({d.filePath("photo.JPEG"), d.filePath("scan.pcx"), d.filePath(longName)}));
  QCOMPARE(dlg_->imageList()->topLevelItem(0)->toolTip(0), d.filePath("photo.JPEG"));
  QVERIFY(Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
  QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/typed/out.pdf"));
  delete mime;
}

void MainDialogTest::deleteAndRemoveAll() {
  dlg_->AddFiles({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg"});
  auto* list = dlg_->imageList();
  list->topLevelItem(1)->setSelected(true);
  list->topLevelItem(3)->setSelected(true);
  QTest::mouseClick(Ctl<QPushButton>(IDC_DELETE), Qt::LeftButton);
  QCOMPARE(dlg_->rowPaths(), QStringList({"/p/a.jpg", "/p/c.jpg"}));
  QVERIFY(Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
  list->topLevelItem(0)->setSelected(true);
  list->topLevelItem(1)->setSelected(true);
  QTest::mouseClick(Ctl<QPushButton>(IDC_DELETE), Qt::LeftButton);
  QVERIFY(dlg_->rowPaths().isEmpty());
  QVERIFY(!Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
  dlg_->AddFiles({"/p/a.jpg", "/p/b.jpg"});
  QTest::mouseClick(Ctl<QPushButton>(IDC_REMOVE_ALL), Qt::LeftButton);
  QVERIFY(dlg_->rowPaths().isEmpty());
  QVERIFY(!Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
}

// With no row left the preview is its empty pane again, even when a
// picture was still being decoded.
void MainDialogTest::previewEmptiesWithTheList_data() {
  QTest::addColumn<bool>("removeAll");
  QTest::newRow("remove all") << true;
  QTest::newRow("delete every row") << false;
}

void MainDialogTest::previewEmptiesWithTheList() {
  QFETCH(bool, removeAll);
  dlg_->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
  CPreviewStatic* pane = dlg_->preview();
  const QImage empty = pane->grab().toImage();
  dlg_->AddFiles({Sample("05-poles.bmp"), Sample("02-ramp.png")});
  QSignalSpy spy(pane, &CPreviewStatic::imageUpdated);
  auto* list = dlg_->imageList();
  list->topLevelItem(0)->setSelected(true);
  QVERIFY(spy.wait(5000));
  QVERIFY(pane->hasImage());
  list->clearSelection();
  list->topLevelItem(1)->setSelected(true);
  QTest::mouseClick(Ctl<QPushButton>(IDC_DELETE), Qt::LeftButton);  // a row is left
  QTRY_COMPARE(pane->shownPath(), Sample("05-poles.bmp"));
  QVERIFY(pane->hasImage());

  list->topLevelItem(0)->setSelected(true);  // asks for the picture again ...
  spy.clear();
  QTest::mouseClick(Ctl<QPushButton>(removeAll ? IDC_REMOVE_ALL : IDC_DELETE), Qt::LeftButton);
  QVERIFY(dlg_->rowPaths().isEmpty());
  QVERIFY(!spy.wait(300));  // ... which never arrives
  QVERIFY(!pane->hasImage());
  QCOMPARE(pane->imageWidth(), kEmptyPreviewWidth);
  QCOMPARE(pane->imageHeight(), kEmptyPreviewHeight);
  QVERIFY(pane->shownPath().isEmpty());
  QCOMPARE(pane->grab().toImage(), empty);
}

// A drag moves the dragged rows as a block: they stay selected and lose
// their status; the rows they pass keep theirs. Sort and reverse clear the
// status of every row that changes its place.
void MainDialogTest::draggedSortedAndReversedRows() {
  dlg_->AddFiles({"/p/img10", "/p/img2", "/p/img1", "/p/img3"});
  for (int i = 0; i < 4; ++i)
    dlg_->SetRowStatus(i, QString("s%1").arg(i), QString("why %1").arg(i));
  auto* list = dlg_->imageList();
  list->topLevelItem(0)->setSelected(true);
  list->topLevelItem(1)->setSelected(true);
  emit list->rowsDragged({0, 1}, 3);  // below img1
  QCOMPARE(dlg_->rowPaths(), QStringList({"/p/img1", "/p/img10", "/p/img2", "/p/img3"}));
  QCOMPARE(dlg_->rowStatus(0), QString("s2"));
  QCOMPARE(dlg_->rowStatus(1), QString());
  QCOMPARE(dlg_->rowStatusTip(2), QString());
  QCOMPARE(dlg_->rowStatus(3), QString("s3"));
  QVERIFY(!list->topLevelItem(0)->isSelected());
  QVERIFY(list->topLevelItem(1)->isSelected() && list->topLevelItem(2)->isSelected());
  // The moved rows are still the same files: no duplicate can come in.
  dlg_->AddFile("/p/img10");
  QCOMPARE(dlg_->rowPaths().size(), 4);

  dlg_->OnSortByName();
  QCOMPARE(dlg_->rowPaths(), QStringList({"/p/img1", "/p/img2", "/p/img3", "/p/img10"}));
  QCOMPARE(dlg_->rowStatus(0), QString("s2"));  // stayed at its place
  QCOMPARE(dlg_->rowStatus(2), QString());      // img3 moved up
  dlg_->SetRowStatus(1, "t1", "");
  dlg_->OnReverse();
  QCOMPARE(dlg_->rowPaths(), QStringList({"/p/img10", "/p/img3", "/p/img2", "/p/img1"}));
  for (int i = 0; i < 4; ++i) QCOMPARE(dlg_->rowStatus(i), QString());
}

void MainDialogTest::movesClearTheMovedRowsStatus() {
  dlg_->AddFiles({"/p/A", "/p/B", "/p/C", "/p/D"});
  for (int i = 0; i < 4; ++i)
    dlg_->SetRowStatus(i, QString("s%1").arg(i), QString("why %1").arg(i));
  auto* list = dlg_->imageList();
  list->topLevelItem(1)->setSelected(true);
  list->topLevelItem(2)->setSelected(true);
  QTest::mouseClick(Ctl<QPushButton>(IDC_MOVE_UP), Qt::LeftButton);
  QCOMPARE(dlg_->rowPaths(), QStringList({"/p/B", "/p/C", "/p/A", "/p/D"}));
  QCOMPARE(dlg_->rowStatus(0), QString("s1"));
  QCOMPARE(dlg_->rowStatusTip(0), QString("why 1"));
  QCOMPARE(dlg_->rowStatus(2), QString());  // A moved
  QCOMPARE(dlg_->rowStatusTip(2), QString());
  QVERIFY(list->topLevelItem(0)->isSelected() && list->topLevelItem(1)->isSelected());
  QVERIFY(!list->topLevelItem(2)->isSelected());
  QTest::mouseClick(Ctl<QPushButton>(IDC_MOVE_UP), Qt::LeftButton);  // B at the top: nothing
  QCOMPARE(dlg_->rowPaths(), QStringList({"/p/B", "/p/C", "/p/A", "/p/D"}));
  QTest::mouseClick(Ctl<QPushButton>(IDC_MOVE_DOWN), Qt::LeftButton);
  QCOMPARE(dlg_->rowPaths(), QStringList({"/p/A", "/p/B", "/p/C", "/p/D"}));
  QCOMPARE(dlg_->rowStatus(3), QString("s3"));
}

void MainDialogTest::deleteKey_data() {
  QTest::addColumn<int>("focusId");  // 0: a line edit of another window
  QTest::addColumn<bool>("removes");
  QTest::newRow("image list") << int(IDC_IMAGE_LIST) << true;
  QTest::newRow("push button") << int(IDC_ADD) << true;
  QTest::newRow("drop-down list") << int(IDC_PAGE_SIZE) << true;
  QTest::newRow("output path edit") << int(IDC_OUTPUT_PATH) << false;
  QTest::newRow("another window's edit") << 0 << false;
}

void MainDialogTest::deleteKey() {
  QFETCH(int, focusId);
  QFETCH(bool, removes);
  dlg_->show();
  QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
  dlg_->AddFiles({"/p/a.jpg", "/p/b.jpg"});
  dlg_->imageList()->topLevelItem(0)->setSelected(true);
  QLineEdit* edit = nullptr;
  std::unique_ptr<QDialog> other;
  QWidget* target = nullptr;
  if (focusId == 0) {
    other = std::make_unique<QDialog>(dlg_.get());
    edit = new QLineEdit("abc", other.get());
    other->show();
    QVERIFY(QTest::qWaitForWindowActive(other.get()));
    target = edit;
  } else {
    target = dlg_->control(focusId);
    if (focusId == IDC_OUTPUT_PATH) {
      edit = Ctl<QLineEdit>(IDC_OUTPUT_PATH);
      edit->setText("abc");
    }
  }
  target->setFocus();
  if (edit) edit->setCursorPosition(0);
  QTRY_COMPARE(QApplication::focusWidget(), target);
  QTest::keyClick(target, Qt::Key_Delete);
  QCOMPARE(dlg_->rowPaths().size(), removes ? 1 : 2);
  if (edit) QCOMPARE(edit->text(), QString("bc"));  // the edit kept its key
}

void MainDialogTest::enterNeverCloses() {
  dlg_->show();
  QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
  auto* edit = Ctl<QLineEdit>(IDC_OUTPUT_PATH);
  edit->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), edit);
  QTest::keyClick(edit, Qt::Key_Return);
  QVERIFY(dlg_->isVisible());
  auto* page = Ctl<QComboBox>(IDC_OUTPUT_TYPE);
  page->setFocus();
  QTest::keyClick(page, Qt::Key_Enter);
  QVERIFY(dlg_->isVisible());
  // Enter on a focused push button presses it.
  auto* add = Ctl<QPushButton>(IDC_ADD);
  add->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), add);
  QTest::keyClick(add, Qt::Key_Return);
  QCOMPARE(rec_->imagePicks, 1);
  QVERIFY(dlg_->isVisible());
  // Escape closes, as the close box does.
  QTest::keyClick(add, Qt::Key_Escape);
  QVERIFY(!dlg_->isVisible());
}
