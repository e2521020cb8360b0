// The main window on a real event loop (offscreen): Convert, its progress dialog, cancelling and
// existing outputs.
#include "tests/gui_main/main_dialog_fixture.h"

void MainDialogTest::convertMerged() {
  const QString out = dir_->filePath("Out.PDF");
  dlg_->AddFiles(
      {Sample("01-photo.jpg"), QString(TESSALY_SOURCE_DIR "/README.md"), Sample("03-pages.tif")});
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(out);
  // What the progress dialog counts while the run's messages are up.
  QString count;
  QTimer poll;
  poll.setInterval(1);
  connect(&poll, &QTimer::timeout, this, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* b = qobject_cast<QMessageBox*>(w); !b || !b->isVisible()) continue;
      for (QWidget* p : QApplication::topLevelWidgets()) {
        if (qobject_cast<CProgressDlg*>(p) && p->isVisible()) {
          count = p->findChild<QLabel*>("progressCount")->text();
        }
      }
    }
  });
  poll.start();
  MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::Yes});
  QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
  poll.stop();
  QVERIFY(answers.done());
  // The failed row is told, with its cause, before the closing question.
  QCOMPARE(answers.texts().size(), 2);
  QVERIFY2(answers.texts()[0].startsWith("1 / 3 个图像无法载入:\nREADME.md: "),
           qPrintable(answers.texts()[0]));
  QCOMPARE(answers.texts()[0].section('\n', 1).mid(QString("README.md: ").size()),
           dlg_->rowStatusTip(1));
  QCOMPARE(answers.texts()[1], QString("打开输出文件夹."));
  QCOMPARE(answers.captions(), QStringList({"Qorva 图像转 PDF", "Qorva 图像转 PDF"}));
  // Pages written, not rows dealt with: the README gives none.
  QCOMPARE(count, QString("已完成 4 / 4 页"));
  QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Completed));
  QCOMPARE(dlg_->rowStatus(0), QString("成功"));
  QCOMPARE(dlg_->rowStatus(1), QString("载入文件失败"));
  QVERIFY(!dlg_->rowStatusTip(1).isEmpty());  // why the file could not be loaded
  QVERIFY(dlg_->rowStatusTip(0).isEmpty());
  QCOMPARE(dlg_->rowStatus(2), QString("成功"));
  QCOMPARE(rec_->opened, QList<QUrl>{QUrl::fromLocalFile(dir_->path())});
  QProcess qpdf;
  qpdf.start("qpdf", {"--check", out});
  QVERIFY(qpdf.waitForFinished(60000));
  QCOMPARE(qpdf.exitCode(), 0);
  QCOMPARE(dlg_->lastRunResult().pagesWritten, 1 + 3);

  // Again: the overwrite question, answered No, writes nothing.
  const QDateTime before = QFileInfo(out).lastModified();
  MessageBoxAnswers no({QMessageBox::No});
  QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
  QCOMPARE(no.texts(), QStringList{QString("文件 %1 已存在，要覆盖吗?").arg(out)});
  QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Declined));
  QCOMPARE(QFileInfo(out).lastModified(), before);
}

// Why each row failed reads in the window's language, as the engine's
// real causes reach it: a file gone, not an image, a PNG cut short.
void MainDialogTest::failedRowsTellWhyInTheWindowsLanguage() {
  const QString gone = dir_->filePath("gone.jpg");
  QVERIFY(QFile::copy(Sample("01-photo.jpg"), gone));
  QFile ramp(Sample("02-ramp.png"));
  QVERIFY(ramp.open(QIODevice::ReadOnly));
  const QByteArray png = ramp.readAll();
  const QString cut = dir_->filePath("cut.png");
  QFile cutFile(cut);
  QVERIFY(cutFile.open(QIODevice::WriteOnly));
  cutFile.write(png.left(png.size() * 4 / 10));
  cutFile.close();
  dlg_->AddFiles({gone, QString(TESSALY_SOURCE_DIR "/README.md"), cut, Sample("01-photo.jpg")});
  QVERIFY(QFile::remove(gone));
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(dir_->filePath("why.pdf"));
  MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::No});
  QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
  QVERIFY(answers.done());
  QCOMPARE(dlg_->rowStatusTip(0), QString("文件不存在"));
  QCOMPARE(dlg_->rowStatusTip(1), QString("不是可读取的图像格式"));
  const QString damaged = dlg_->rowStatusTip(2);
  QVERIFY2(QRegularExpression("^文件已损坏：PNG：数据在第 \\d+ 行处结束（共 320 行）$")
               .match(damaged)
               .hasMatch(),
           qPrintable(damaged));
  QVERIFY2(answers.texts()[0].contains("cut.png: " + damaged), qPrintable(answers.texts()[0]));
  QCOMPARE(dlg_->rowStatus(3), QString("成功"));
}

// A picture a JPEG cannot hold gets its pages, stored without loss, and
// the window says so once for its row (not once a frame), in its language.
void MainDialogTest::convertPictureBeyondAJpeg() {
  // A GIF with a 2 x 65534 screen and two 1 x 1 frames.
  QByteArray gif("GIF89a\x02\x00\xfe\xff\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
  for (int i = 0; i < 2; ++i) gif += QByteArray(",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 15);
  gif += ';';
  const QString tall = dir_->filePath("tall.gif");
  QFile file(tall);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(gif);
  file.close();
  const QString out = dir_->filePath("tall.pdf");
  dlg_->AddFiles({tall, Sample("01-photo.jpg")});
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(out);
  MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::No});
  QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
  QTRY_VERIFY(answers.done());
  RunNotice told;
  told.kind = NoticeKind::FrameNotJpeg;
  told.path = tall.toStdString();
  told.row = 0;
  told.frame = 0;
  told.width = 2;
  told.height = 65534;
  QCOMPARE(answers.texts(), QStringList({RunNoticeText(told), QString("打开输出文件夹.")}));
  QVERIFY(answers.texts()[0].startsWith(tall + QString(" 为 2 x 65534 像素")));
  QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Completed));
  QCOMPARE(dlg_->lastRunResult().pagesWritten, 3);
  QCOMPARE(dlg_->lastRunResult().framesNotJpeg, 2);
  QCOMPARE(dlg_->rowStatus(0), QString("成功"));
  QProcess qpdf;
  qpdf.start("qpdf", {"--check", out});
  QVERIFY(qpdf.waitForFinished(60000));
  QCOMPARE(qpdf.exitCode(), 0);
}

// An image's own path typed as the output: one warning naming the image,
// no overwrite question, nothing written, the image as it was.
void MainDialogTest::anOutputThatIsAnImageIsRefused() {
  const QString image = dir_->filePath("v.png");
  QVERIFY(QFile::copy(Sample("02-ramp.png"), image));
  QFile original(image);
  QVERIFY(original.open(QIODevice::ReadOnly));
  const QByteArray bytes = original.readAll();
  original.close();
  dlg_->AddFiles({Sample("01-photo.jpg"), image});
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(image);
  MessageBoxAnswers answers({QMessageBox::Ok});
  QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
  QVERIFY(answers.done());
  QCOMPARE(
      answers.texts(),
      QStringList{
          QStringLiteral("%1 是要转换的图像（第 2 行），不会被替换。请另选输出文件。").arg(image)});
  QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Refused));
  QCOMPARE(dlg_->rowStatus(0), QString());
  QVERIFY(original.open(QIODevice::ReadOnly));
  QCOMPARE(original.readAll(), bytes);
}

// A stamp character no installed font has (one of the last private-use
// plane's): the pages are written without it, and the end of the run says
// so once for each stamp, before the closing question, not a box a page.
void MainDialogTest::stampCharacterNoFontHasIsToldAtTheEnd() {
  const QString out = dir_->filePath("stamped.pdf");
  dlg_->AddFiles({Sample("01-photo.jpg"), Sample("03-pages.tif")});
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(out);
  dlg_->settings().headerText = "Scan \xF4\x8F\xBF\xBD ~page NO~";
  dlg_->settings().footerText = "\xF4\x8F\xBF\xBD";
  MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::No});
  QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
  QTRY_VERIFY(answers.done());
  QCOMPARE(answers.texts(),
           QStringList({QStringLiteral("没有已安装的字体含有 U+10FFFD：页脚中略去了它。\n"
                                       "没有已安装的字体含有 U+10FFFD：页眉中略去了它。"),
                        QString("打开输出文件夹.")}));
  QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Completed));
  QCOMPARE(dlg_->lastRunResult().pagesWritten, 4);
  QProcess text;
  text.start("pdftotext", {out, "-"});
  QVERIFY(text.waitForFinished(60000));
  QCOMPARE(QString::fromUtf8(text.readAllStandardOutput()).count("Scan"), 4);
}

// Settings that no reader could use: the message names the field as the
// settings dialog does, and nothing is written.
void MainDialogTest::pageSetupOutsideItsBoundsIsRefused() {
  const QString out = dir_->filePath("out.pdf");
  dlg_->AddFiles({Sample("01-photo.jpg")});
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(out);
  dlg_->settings().marginLeftMm = -5;
  MessageBoxAnswers answers({QMessageBox::Ok});
  QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
  QVERIFY(answers.done());
  QCOMPARE(answers.texts(),
           QStringList{QStringLiteral("无法开始转换：左边页边空白必须在 0 到 5080 毫米之间。")});
  QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Refused));
  QVERIFY(!QFile::exists(out));
}

// A run that ends within the delay leaves no flash: the dialog is modal
// at once but only becomes opaque once the delay has passed.
void MainDialogTest::progressDialogAppearsAfterItsDelay() {
  CProgressDlg progress(nullptr);
  progress.RevealAfter(100);
  progress.show();
  QVERIFY(progress.isModal());
  QCOMPARE(progress.windowOpacity(), 0.0);
  QTRY_COMPARE(progress.windowOpacity(), 1.0);
  progress.Finish();
}

void MainDialogTest::progressDialogClosesOnlyWhenTheRunEnds() {
  CProgressDlg progress(nullptr);
  QSignalSpy cancelled(&progress, &CProgressDlg::cancelled);
  // Four frames of six dealt with, one of which gave no page: three pages
  // written of the five still reachable.
  progress.SetProgress(4, 6, 3);
  auto* count = progress.findChild<QLabel*>("progressCount");
  QCOMPARE(count->text(), QString("已完成 3 / 5 页"));
  progress.show();
  QVERIFY(QTest::qWaitForWindowExposed(&progress));
  QTest::keyClick(&progress, Qt::Key_Escape);  // Escape means Cancel
  QCOMPARE(cancelled.count(), 1);
  QVERIFY(progress.isVisible());
  QVERIFY(!progress.cancelButton()->isEnabled());
  QCOMPARE(count->text(), QString("正在取消..."));
  progress.SetProgress(5, 6, 4);  // the run's last report keeps the notice
  QCOMPARE(count->text(), QString("正在取消..."));
  progress.close();  // the close box too; asked once
  QVERIFY(progress.isVisible());
  QCOMPARE(cancelled.count(), 1);
  progress.Finish();
  QVERIFY(!progress.isVisible());
}

void MainDialogTest::cancelStopsWithoutOutput() {
  const QString out = dir_->filePath("big.pdf");
  QStringList files;
  QDir d(dir_->path());
  for (int i = 0; i < 60; ++i) {
    const QString copy = d.filePath(QString("p%1.jpg").arg(i));
    QVERIFY(QFile::copy(Sample("01-photo.jpg"), copy));
    files << copy;
  }
  dlg_->AddFiles(files);
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(out);
  {
    QFile existing(out);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("%PDF-1.4 older output");
  }
  MessageBoxAnswers replace({QMessageBox::Yes, QMessageBox::Ok});
  // Cancel as soon as the first row has its status.
  QTimer poll;
  poll.setInterval(1);
  connect(&poll, &QTimer::timeout, this, [&] {
    if (dlg_->rowStatus(0).isEmpty()) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* p = qobject_cast<CProgressDlg*>(w); p && p->isVisible()) {
        QTest::mouseClick(p->cancelButton(), Qt::LeftButton);
        poll.stop();
      }
    }
  });
  poll.start();
  QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
  QVERIFY(replace.done());
  QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Cancelled));
  QCOMPARE(ReadAll(out), QByteArray("%PDF-1.4 older output"));  // untouched
  // No PDF holds the rows converted before Cancel, and the window says so.
  QCOMPARE(replace.texts().size(), 2);
  QCOMPARE(replace.texts()[1], QString("已取消: 没有写入任何文件; 原有的文件已保留"));
  QCOMPARE(dlg_->rowStatus(0), QString("已取消"));
  QCOMPARE(dlg_->rowStatus(59), QString());  // not reached
  QCOMPARE(QDir(dir_->path()).entryList({"*.pdf", "*.tmp*", ".*"}, QDir::Files | QDir::Hidden),
           QStringList({"big.pdf"}));
}

// A merged run that fails once rows were converted (its output folder
// goes away under it): no PDF holds those rows, so they read "未写入"
// with the failure as their tooltip; a row that failed to load keeps its
// own status and cause.
void MainDialogTest::failedRunLeavesRowsUnwritten() {
  QDir d(dir_->path());
  QVERIFY(d.mkdir("out"));
  QStringList files;
  for (int i = 0; i < 60; ++i) {
    const QString copy = d.filePath(QString("p%1.jpg").arg(i));
    QVERIFY(QFile::copy(Sample("01-photo.jpg"), copy));
    files << copy;
  }
  files.insert(1, QString(TESSALY_SOURCE_DIR "/README.md"));
  dlg_->AddFiles(files);
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(d.filePath("out/all.pdf"));
  QStringList told;
  QTimer poll;
  poll.setInterval(1);
  connect(&poll, &QTimer::timeout, this, [&] {
    if (!dlg_->rowStatus(0).isEmpty() && QDir(d.filePath("out")).exists()) {
      QVERIFY(QDir(d.filePath("out")).removeRecursively());
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      told << box->text();
      // The failure is acknowledged; a closing question (the run got
      // through after all) is answered No so that the test fails, not hangs.
      if (QAbstractButton* b = box->button(QMessageBox::Ok))
        b->click();
      else if (QAbstractButton* no = box->button(QMessageBox::No))
        no->click();
    }
  });
  poll.start();
  QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
  poll.stop();
  QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Failed));
  QCOMPARE(told.size(), 1);
  // Told in the window's language, as the tooltip of the rows it left
  // without a PDF.
  QVERIFY2(told.front().startsWith("转换失败: "), qPrintable(told.front()));
  QVERIFY(!dlg_->lastRunResult().error.empty());
  QVERIFY(!QFileInfo::exists(d.filePath("out/all.pdf")));
  QCOMPARE(dlg_->rowStatus(0), QString("未写入"));
  QCOMPARE(dlg_->rowStatusTip(0), told.front());
  QCOMPARE(dlg_->rowStatus(1), QString("载入文件失败"));
  QVERIFY(!dlg_->rowStatusTip(1).isEmpty());
  QVERIFY(dlg_->rowStatusTip(1) != dlg_->rowStatusTip(0));
  for (int i = 2; i < 61; ++i) {
    QVERIFY2(dlg_->rowStatus(i) == "未写入" || dlg_->rowStatus(i).isEmpty(),
             qPrintable(QString("row %1: %2").arg(i).arg(dlg_->rowStatus(i))));
  }
}

// Separate files with outputs already there: one question for all of
// them. Replace all replaces both, skip all keeps both, ask for each asks
// about each existing file (answered Yes, then No).
void MainDialogTest::existingOutputsAskedOnce_data() {
  QTest::addColumn<int>("answer");  // the button of the one question
  QTest::addColumn<QStringList>("expectedTexts");
  QTest::addColumn<bool>("aReplaced");
  QTest::addColumn<bool>("cReplaced");
  QTest::newRow("replace all") << int(QMessageBox::YesToAll) << QStringList{"once"} << true << true;
  QTest::newRow("skip all") << int(QMessageBox::NoToAll) << QStringList{"once"} << false << false;
  QTest::newRow("ask for each") << int(QMessageBox::Apply) << QStringList{"once", "a", "c"} << true
                                << false;
}

void MainDialogTest::existingOutputsAskedOnce() {
  QFETCH(int, answer);
  QFETCH(QStringList, expectedTexts);
  QDir d(dir_->path());
  QVERIFY(d.mkdir("out"));
  QStringList files;
  for (const char* name : {"a", "b", "c"}) {
    const QString copy = d.filePath(QString("%1.jpg").arg(name));
    QVERIFY(QFile::copy(Sample("01-photo.jpg"), copy));
    files << copy;
  }
  for (const char* name : {"a", "c"}) {
    QFile existing(d.filePath(QString("out/%1.pdf").arg(name)));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("%PDF-1.4 older output");
  }
  dlg_->AddFiles(files);
  Activate(IDC_OUTPUT_TYPE, 1);
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(d.filePath("out") + "/");
  std::deque<QMessageBox::StandardButton> answers{QMessageBox::StandardButton(answer)};
  if (answer == QMessageBox::Apply) {
    answers.push_back(QMessageBox::Yes);
    answers.push_back(QMessageBox::No);
  }
  answers.push_back(QMessageBox::No);  // open the folder? No
  MessageBoxAnswers boxes(answers);
  QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
  QVERIFY(boxes.done());
  QStringList texts = boxes.texts();
  texts.removeLast();  // the closing question
  QStringList expected;
  for (const QString& e : expectedTexts) {
    if (e == "once") {
      expected
          << QString("文件 %1 已存在。要如何处理已存在的输出文件?").arg(d.filePath("out/a.pdf"));
    } else {
      expected
          << QString("文件 %1 已存在，要覆盖吗?").arg(d.filePath(QString("out/%1.pdf").arg(e)));
    }
  }
  QCOMPARE(texts, expected);
  QVERIFY(ReadAll(d.filePath("out/b.pdf")).startsWith("%PDF-"));
  QTEST(ReadAll(d.filePath("out/a.pdf")) != "%PDF-1.4 older output", "aReplaced");
  QTEST(ReadAll(d.filePath("out/c.pdf")) != "%PDF-1.4 older output", "cReplaced");
}

// Separate files: Cancel keeps what was written and says how much; the
// row it stopped inside reads "已取消". The run is stopped at a known
// place: the question about existing outputs, first asked at row 30 (a
// three-page TIFF whose first page's PDF exists), is answered "skip all"
// while Cancel is pressed.
void MainDialogTest::cancelSeparateFilesTellsWhatWasWritten() {
  QDir d(dir_->path());
  QVERIFY(d.mkdir("out"));
  const QString folder = d.filePath("out");
  QStringList files;
  for (int i = 0; i < 40; ++i) {
    const QString copy = d.filePath(QString(i == 30 ? "p%1.tif" : "p%1.jpg").arg(i));
    QVERIFY(QFile::copy(Sample(i == 30 ? "03-pages.tif" : "01-photo.jpg"), copy));
    files << copy;
  }
  {
    QFile existing(d.filePath("out/p30.pdf"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("%PDF-1.4 older output");
  }
  dlg_->AddFiles(files);
  Activate(IDC_OUTPUT_TYPE, 1);
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(folder + "/");
  QTimer poll;
  poll.setInterval(1);
  connect(&poll, &QTimer::timeout, this, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible() || !box->text().contains("p30.pdf 已存在")) continue;
      for (QWidget* p : QApplication::topLevelWidgets()) {
        if (auto* progress = qobject_cast<CProgressDlg*>(p)) progress->reject();  // Cancel
      }
      poll.stop();
      box->button(QMessageBox::NoToAll)->click();  // skip every existing output
      return;
    }
  });
  poll.start();
  MessageBoxAnswers answers({QMessageBox::Ok});
  QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
  QVERIFY(answers.done());
  QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Cancelled));
  QCOMPARE(int(dlg_->lastRunResult().outputs.size()), 30);
  QCOMPARE(answers.texts(), QStringList{QString("已取消: 已写入 30 个文件到 %1").arg(folder)});
  QCOMPARE(ReadAll(d.filePath("out/p30.pdf")), QByteArray("%PDF-1.4 older output"));
  const QStringList written = QDir(folder).entryList({"*.pdf"}, QDir::Files);
  QCOMPARE(written.size(), 31);
  for (int i = 0; i < 40; ++i) {
    const QString expected = i < 30 ? "成功" : i == 30 ? "已取消" : "";
    QVERIFY2(dlg_->rowStatus(i) == expected,
             qPrintable(QString("row %1: %2").arg(i).arg(dlg_->rowStatus(i))));
    if (i < 30) QVERIFY(written.contains(QString("p%1.pdf").arg(i)));
  }
}
