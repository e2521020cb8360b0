// The main window on a real event loop (offscreen): questions, the settings and about windows,
// browsing, the preview.
#include "tests/gui_main/main_dialog_fixture.h"

// A PageSize.txt the window cannot use (here a pipe, which must not
// hold it) is told once, and left as it is when the window goes.
void MainDialogTest::unusablePageSizeFileIsTold() {
  // The pipe gets a folder of its own, so that the last check can count what lies beside it.
  const QString fifo = dir_->filePath("pipe/PageSize.txt");
  QVERIFY(QDir(dir_->path()).mkdir("pipe"));
  QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // The answer is queued before the window exists, because the message comes up while the window
  // is being shown and the loop below runs.
  MessageBoxAnswers answers({QMessageBox::Ok});
  {
    // The inner block destroys the window before the file is looked at, so a write made on the way
    // out would be seen by the checks below.
    CMainDlg dlg(fifo, MainDlgServices{});
    dlg.show();
    QTRY_VERIFY(answers.done());
    // The image's own size and the built-in rows.
    QCOMPARE(qobject_cast<QComboBox*>(dlg.control(IDC_PAGE_SIZE))->count(), 27);
  }
  // The whole list is compared, so a second message would fail here as well.
  QCOMPARE(answers.texts(),
           QStringList{CatalogProblemMessage(CatalogFileProblem::NotRegular, fifo)});
  QVERIFY(answers.texts().front().contains(fifo));
  struct stat st {};
  // lstat looks at the entry itself without opening it. A regular file put in the place of the
  // pipe would fail the S_ISFIFO check.
  QCOMPARE(lstat(QFile::encodeName(fifo).constData(), &st), 0);
  QVERIFY(S_ISFIFO(st.st_mode));
  // QDir::System is needed for the listing to include a pipe. A count of 1 means that no temporary
  // or backup file was left beside it.
  QCOMPARE(QDir(dir_->filePath("pipe"))
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
               .size(),
           1);
}

// Closing the window with images in the list asks first; No (also the
// default) keeps the window and its list.
void MainDialogTest::quitAsksBeforeDroppingTheList_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<int>("answer");  // 0: no question expected
  QTest::addColumn<bool>("closes");
  QTest::newRow("Escape, No") << "escape" << int(QMessageBox::No) << false;
  QTest::newRow("Escape, Yes") << "escape" << int(QMessageBox::Yes) << true;
  QTest::newRow("Cancel button, No") << "cancel" << int(QMessageBox::No) << false;
  QTest::newRow("Cancel button, Yes") << "cancel" << int(QMessageBox::Yes) << true;
  QTest::newRow("close box, No") << "close" << int(QMessageBox::No) << false;
  QTest::newRow("Escape after Escape closed the Help menu, No")
      << "menu" << int(QMessageBox::No) << false;
  QTest::newRow("empty list, Cancel button") << "cancel-empty" << 0 << true;
}

void MainDialogTest::quitAsksBeforeDroppingTheList() {
  QFETCH(QString, way);
  QFETCH(int, answer);
  QFETCH(bool, closes);
  // These three rows give the number 3 in the question and the row count checked at the end.
  if (way != "cancel-empty") dlg_->AddFiles({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
  dlg_->show();
  QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
  auto* add = Ctl<QPushButton>(IDC_ADD);
  // Escape is sent to the focus widget further down, so the focus must be settled first.
  add->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), add);
  if (way == "menu") {
    auto* help = Ctl<CMenuButton>(IDC_HELP);
    help->setFocus();
    QTest::keyClick(help, Qt::Key_Space);
    QTRY_VERIFY(help->Menu()->isVisible());
    QTest::keyClick(help->Menu(), Qt::Key_Escape);  // closes the menu only
    QTRY_VERIFY(!help->Menu()->isVisible());
    // A close that comes late gets 50 ms to happen. Without the wait the next check could pass too
    // early.
    QTest::qWait(50);
    QVERIFY(dlg_->isVisible());
    // The offscreen platform does not give the activation back on its own.
    dlg_->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), dlg_.get());
    QTRY_COMPARE(QApplication::focusWidget(), help);
  }
  // With answer 0 the queue stays empty, and the end of the test requires that no question was
  // asked.
  std::deque<QMessageBox::StandardButton> answers;
  if (answer) answers.push_back(QMessageBox::StandardButton(answer));
  MessageBoxAnswers box(answers);
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  QTimer peek;
  peek.setInterval(1);
  // The question is put and answered inside the key press or click below, so the default button
  // can only be read by a timer that fires meanwhile. If no box with a default button is seen,
  // defaultButton stays NoButton and the comparison with No fails.
  connect(&peek, &QTimer::timeout, this, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->defaultButton()) {
        defaultButton = b->standardButton(b->defaultButton());
      }
    }
  });
  peek.start();
  if (way == "escape" || way == "menu") {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  } else if (way == "close") {
    dlg_->close();
  } else {
    QTest::mouseClick(Ctl<QPushButton>(IDC_CANCEL), Qt::LeftButton);
  }
  peek.stop();
  QVERIFY(box.done());
  if (answer) {
    QCOMPARE(box.texts(), QStringList{"退出并丢弃列表中的 3 个图像吗?"});
    QCOMPARE(defaultButton, QMessageBox::No);
  } else {
    QVERIFY(box.texts().isEmpty());
  }
  QCOMPARE(dlg_->isVisible(), !closes);
  if (!closes) QCOMPARE(dlg_->rowPaths().size(), 3);
}

// Escape in the settings dialog cancels that dialog only.
void MainDialogTest::escapeInTheSettingsDialogClosesOnlyIt() {
  // The shared window only counts settings runs (see optionsAboutAndOpening). Here a real dialog
  // has to open, so the default services are used, with openUrl made a no-op.
  MainDlgServices s = DefaultMainDlgServices();
  s.openUrl = [](const QUrl&) {};
  CMainDlg dlg(dir_->filePath("PageSize.txt"), s);
  dlg.AddFiles({"/p/a.jpg"});
  dlg.show();
  QVERIFY(QTest::qWaitForWindowActive(&dlg));
  QStringList seen;
  QTimer poll;
  poll.setInterval(10);
  // The click on the options button returns only after the settings dialog has closed, so this
  // timer has to send the Escape from within. It also notes the class of each dialog it meets.
  connect(&poll, &QTimer::timeout, this, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(w);
      // The main window is a QDialog too and must be passed over, or the timer would send Escape
      // to it.
      if (!d || d == &dlg || !d->isVisible()) continue;
      seen << d->metaObject()->className();
      // A message box here would be the main window's question about quitting. It is noted in seen
      // and rejected, so the test fails below and does not hang.
      if (qobject_cast<QMessageBox*>(d)) {
        d->reject();
      } else if (QApplication::activeWindow() == d) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d,
                        Qt::Key_Escape);
      }
    }
  });
  poll.start();
  QTest::mouseClick(dlg.control(IDC_OPTIONS), Qt::LeftButton);
  poll.stop();
  // Without this check the next one would also pass if no dialog had opened.
  QVERIFY(!seen.isEmpty());
  QVERIFY2(!seen.contains("QMessageBox"), qPrintable(seen.join(',')));
  QVERIFY(dlg.isVisible());
  QCOMPARE(dlg.rowPaths().size(), 1);
}

// The factor is judged when the output type is activated, not while it is typed, so the answers
// are queued after the edits are filled. The value 0 lies below the limit of 1e-05 and brings the
// range message; "x" is no number and brings the other one.
void MainDialogTest::scaleFactorMessage() {
  Activate(IDC_PAGE_SIZE, 1);
  Activate(IDC_SCALE_MODE, 2);
  auto* edit = Ctl<QLineEdit>(IDC_SCALE_FACTOR);
  edit->setText("0");
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText("/out/a.jpg");
  MessageBoxAnswers answers({QMessageBox::Ok});
  Activate(IDC_OUTPUT_TYPE, 0);
  QVERIFY(answers.done());
  QCOMPARE(answers.texts(), QStringList{"请输入一个介于 1e-05 和 9999999 之间的数字。"});
  // The output path went on with its rule; the number was stored.
  QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/out/a.jpg.pdf"));
  QCOMPARE(dlg_->settings().scaleFactor, 0.0);
  edit->setText("x");
  MessageBoxAnswers again({QMessageBox::Ok});
  Activate(IDC_OUTPUT_TYPE, 0);
  QCOMPARE(again.texts(), QStringList{"请输入一个数字。"});
}

// The output type decides what is asked for: a file to save at first, a folder once type 1 is
// activated. The file name is taken as picked, with its upper-case ending. The folder "/docs/out "
// loses its trailing space and gains a slash.
void MainDialogTest::browse() {
  rec_->saveFile = QString("/docs/Report.PDF");
  QTest::mouseClick(Ctl<QPushButton>(IDC_BROWSE), Qt::LeftButton);
  QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/docs/Report.PDF"));
  Activate(IDC_OUTPUT_TYPE, 1);
  rec_->folder = QString("/docs/out ");
  QTest::mouseClick(Ctl<QPushButton>(IDC_BROWSE), Qt::LeftButton);
  QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/docs/out/"));
  rec_->folder.reset();  // cancelled: unchanged
  QTest::mouseClick(Ctl<QPushButton>(IDC_BROWSE), Qt::LeftButton);
  QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/docs/out/"));
}

void MainDialogTest::optionsAboutAndOpening() {
  QTest::mouseClick(Ctl<QPushButton>(IDC_OPTIONS), Qt::LeftButton);
  QCOMPARE(rec_->settingsRuns, 1);
  auto* help = Ctl<CMenuButton>(IDC_HELP);
  QVERIFY(help);
  QCOMPARE(help->Owner(), dlg_.get());
  QCOMPARE(help->Menu()->actions().size(), 1);
  QCOMPARE(help->Menu()->actions().front()->text(), QString("关于..."));
  help->Menu()->actions().front()->trigger();
  QCOMPARE(rec_->aboutRuns, 1);
  dlg_->OpenSelectedFile();  // nothing selected: nothing opened
  QVERIFY(rec_->opened.isEmpty());
  dlg_->AddFiles({"/p/a.jpg", "/p/b.jpg"});
  dlg_->imageList()->topLevelItem(1)->setSelected(true);
  // The signal is emitted by hand, so the row is selected beforehand: OpenSelectedFile works from
  // the selection.
  emit dlg_->imageList()->itemDoubleClicked(dlg_->imageList()->topLevelItem(1), 0);
  QCOMPARE(rec_->opened, QList<QUrl>{QUrl::fromLocalFile("/p/b.jpg")});
  dlg_->show();
  // A click on the preview opens the selected file once more, which takes the count from 1 to 2.
  QTest::mouseClick(dlg_->preview(), Qt::LeftButton);
  QCOMPARE(rec_->opened.size(), 2);
}

void MainDialogTest::previewPixels() {
  dlg_->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
  CPreviewStatic* pane = dlg_->preview();
  const QRect area = pane->contentsRect();
  const int W = area.width();
  const int H = area.height();
  QImage shot = pane->grab().toImage();
  // The lambda holds shot by reference, so it reads the new picture once shot is grabbed again.
  // Coordinates count from the contents rectangle, and the mask drops the alpha byte.
  auto at = [&](int x, int y) {
    return shot.pixelColor(area.x() + x, area.y() + y).rgb() & 0xFFFFFF;
  };
  PreviewLayout l = ComputePreviewLayout(W, H, 200, 400, false);
  QCOMPARE(at(W / 2, H - 10), kPreviewWhite);  // ground
  QCOMPARE(at(1, 1), kPreviewGrey);            // frame
  QCOMPARE(at(W - 2, H / 2), kPreviewShadow);  // shadow along the edge
  bool word = false;                           // "Preview" drawn in its colour
  // One pixel of the exact colour is enough, since smoothed letter edges may blend with the
  // ground.
  for (int y = l.wordRect.top(); y <= l.wordRect.bottom() && !word; ++y) {
    for (int x = l.wordRect.left(); x <= l.wordRect.right(); ++x) {
      if (at(x, y) == kPreviewWordColour) word = true;
    }
  }
  QVERIFY(word);
  for (int y = 3; y < H - 3; ++y) {  // nothing of the word outside its rectangle
    for (int x = 3; x < W - 3; ++x) {
      if (!l.wordRect.contains(x, y)) QVERIFY(at(x, y) != kPreviewWordColour);
    }
  }

  // A picture: grey ground, the picture in its fitted box, shadow beside it.
  dlg_->AddFiles(
      {Sample("05-poles.bmp"), QString(TESSALY_SOURCE_DIR "/README.md"), Sample("02-ramp.png")});
  // The spy is set up before the row is selected, so the signal cannot be missed. Its argument
  // tells whether the load succeeded.
  QSignalSpy spy(pane, &CPreviewStatic::imageUpdated);
  dlg_->imageList()->topLevelItem(0)->setSelected(true);
  QVERIFY(spy.wait(5000));
  QCOMPARE(spy.last().at(0).toBool(), true);
  QVERIFY(pane->hasImage());
  shot = pane->grab().toImage();
  // The layout is computed again from the decoded size. For a 3:2 picture width * 2 equals height
  // * 3; one pixel of rounding in the height shifts the difference by 3, in the width by 2, hence
  // the tolerance of 3.
  l = ComputePreviewLayout(W, H, pane->imageWidth(), pane->imageHeight(), true);
  // 300 x 200, decoded at the pane's size: its shape kept to the pixel.
  QVERIFY(std::abs(pane->imageWidth() * 2 - pane->imageHeight() * 3) <= 3);
  QVERIFY(pane->imageWidth() <= W - 15);
  QCOMPARE(at(W / 2, 4), kPreviewGrey);
  QCOMPARE(at(l.box.right, l.box.bottom - 2), kPreviewShadow);
  QCOMPARE(at(l.box.left + 5, l.box.bottom + 1), kPreviewShadow);
  QCOMPARE(at(l.box.left + 2, l.box.bottom + 1), kPreviewGrey);  // shadow starts 4 in
  QVERIFY(at(l.box.left + l.box.rect().width() / 2, l.box.top + l.box.rect().height() / 2) !=
          kPreviewGrey);

  // Not an image: the picture stays.
  dlg_->imageList()->clearSelection();
  dlg_->imageList()->topLevelItem(1)->setSelected(true);
  // A failed load sends the signal as well, with false, and leaves both the path and the pixels as
  // they were.
  QVERIFY(spy.wait(5000));
  QCOMPARE(spy.last().at(0).toBool(), false);
  QCOMPARE(pane->shownPath(), Sample("05-poles.bmp"));
  QCOMPARE(pane->grab().toImage(), shot);

  // The newest request wins.
  spy.clear();
  // No wait stands between the two selections, so the request for row 0 can still be open when row
  // 2 is asked for.
  dlg_->imageList()->clearSelection();
  dlg_->imageList()->topLevelItem(0)->setSelected(true);
  dlg_->imageList()->clearSelection();
  dlg_->imageList()->topLevelItem(2)->setSelected(true);
  QTRY_COMPARE(pane->shownPath(), Sample("02-ramp.png"));
  // A late result for row 0 gets time to arrive; it must not replace the newer picture.
  QTest::qWait(50);
  QCOMPARE(pane->shownPath(), Sample("02-ramp.png"));
}

void MainDialogTest::previewFirstLoadFails() {
  CPreviewStatic pane;
  pane.resize(194, 229);
  QSignalSpy spy(&pane, &CPreviewStatic::imageUpdated);
  pane.ShowImage(QString(TESSALY_SOURCE_DIR "/README.md"));
  QVERIFY(spy.wait(5000));
  // After a failed first load hasImage() is true although the width is 0: the pane has left its
  // empty state without having a picture to draw.
  QVERIFY(pane.hasImage());
  QCOMPARE(pane.imageWidth(), 0);
  const QImage shot = pane.grab().toImage();
  const QRect area = pane.contentsRect();
  // Every seventh pixel is sampled, 3 in from the edges to miss the frame and shadow. All must be
  // grey, so neither the white ground nor the word remains.
  for (int y = 3; y < area.height() - 3; y += 7) {
    for (int x = 3; x < area.width() - 3; x += 7) {
      QCOMPARE(shot.pixelColor(area.x() + x, area.y() + y).rgb() & 0xFFFFFF, kPreviewGrey);
    }
  }
}

void MainDialogTest::addDialogFilters() {
  QDir d(dir_->path());
  // The mixed-case endings show that the filter ignores case; "noext" and "c.txt" may appear only
  // under the second filter.
  for (const char* n : {"noext", "A.JPG", "b.jpg", "c.txt", "d.Tiff", "e.gif"}) {
    QFile f(d.filePath(n));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  std::unique_ptr<QFileDialog> dialog = MakeAddFilesDialog(nullptr);
  QCOMPARE(dialog->nameFilters(),
           QStringList({"图像文件 (*.bmp; *.jpg; *.jpeg; *.tif; *.tiff; *.png; *.gif; *.pcx; "
                        "*.pbm; *.pgm; *.ppm; *.pnm; *.pam; *.jp2; *.j2k; *.jpx; *.webp)",
                        "所有文件 (*.*)"}));
  QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
  dialog->setDirectory(d.path());
  dialog->show();
  // "listView" and "fileTypeCombo" are object names inside Qt's own file dialog; a native dialog
  // would not have these children.
  auto* view = dialog->findChild<QListView*>("listView");
  QVERIFY(view);
  // The file model fills in the background, so QTRY_COMPARE calls this again until the names
  // match. Rows are counted under the root index because the model is a tree. The sort puts upper
  // case first.
  const auto names = [&] {
    QStringList n;
    for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
      n << view->model()->index(r, 0, view->rootIndex()).data().toString();
    }
    n.sort();
    return n;
  };
  QTRY_COMPARE(names(), QStringList({"A.JPG", "b.jpg", "d.Tiff", "e.gif"}));
  auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
  QVERIFY(types);
  // setCurrentIndex does not emit the activated signals, which stand for a user's choice, so they
  // are emitted by hand to make the dialog apply the filter.
  types->setCurrentIndex(1);
  emit types->activated(1);
  emit types->textActivated(types->itemText(1));
  QTRY_COMPARE(names(), QStringList({"A.JPG", "b.jpg", "c.txt", "d.Tiff", "e.gif", "noext"}));
}
