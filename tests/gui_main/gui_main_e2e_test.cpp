// The main window in a real X server: the tessaly program starts with files;
// the window built the way it does is shown, screenshotted and checked at a
// few controls; Convert is pressed, the closing question answered, and the
// PDF checked by independent readers.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "message_box_answers.h"
#include "tests/support/gui_artefacts.h"
#include "ui/base/dialog_units.h"
#include "ui/drop_list_ctrl.h"
#include "ui/gui_run_host.h"
#include "ui/main_dlg.h"
#include "ui/menu_button.h"
#include "ui/preview_static.h"

using namespace tessaly;
using namespace tessaly::ui;

using tessaly::test::ArtefactDir;
using tessaly::test::Colours;

namespace {

QStringList SampleFiles() {
  QDir samples(TESSALY_SOURCE_DIR "/samples");
  QStringList files;
  for (const QString& n : samples.entryList({"0*"}, QDir::Files, QDir::Name)) files << n;
  return files;
}

int ChannelDistance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

// Runs `action`, which opens a modal dialog over `window`; closes that
// dialog with Escape and returns its class name.
template <class Action>
QString DialogOpenedBy(QWidget* window, Action action) {
  QString opened;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(w);
      if (!d || d == window || !d->isVisible()) continue;
      opened = d->metaObject()->className();
      QTest::keyClick(d, Qt::Key_Escape);
      poll.stop();
      return;
    }
  });
  poll.start();
  action();
  return opened;
}

}  // namespace

class MainWindowE2E : public QObject {
  Q_OBJECT
 private slots:
  void programStartsWithFiles() {
    // The real program, started as a file manager's "Open with" would.
    QProcess tessaly;
    tessaly.setWorkingDirectory(TESSALY_SOURCE_DIR "/samples");
    tessaly.start(TESSALY_BIN_DIR "/tessaly", {"01-photo.jpg", "02-ramp.png"});
    QVERIFY(tessaly.waitForStarted(10000));
    QVERIFY(!tessaly.waitForFinished(1500));  // still up: the window is open
    tessaly.terminate();
    QVERIFY(tessaly.waitForFinished(10000));
  }

  void argumentsBecomeRows() {
    QDir::setCurrent(TESSALY_SOURCE_DIR "/samples");
    const QStringList paths = PathsFromArguments(
        {"01-photo.jpg", "", "./sub/../02-ramp.png",
         QUrl::fromLocalFile(TESSALY_SOURCE_DIR "/samples/03-pages.tif").toString()});
    QCOMPARE(paths, QStringList({TESSALY_SOURCE_DIR "/samples/01-photo.jpg",
                                 TESSALY_SOURCE_DIR "/samples/02-ramp.png",
                                 TESSALY_SOURCE_DIR "/samples/03-pages.tif"}));
  }

  // On a real window system: Escape closes the Help menu only; the next
  // Escape asks before the list is dropped, and No keeps the window.
  void escapeAfterTheHelpMenuAsksFirst() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CMainDlg dlg(dir.filePath("PageSize.txt"));
    dlg.AddFiles(
        {TESSALY_SOURCE_DIR "/samples/01-photo.jpg", TESSALY_SOURCE_DIR "/samples/02-ramp.png"});
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.activateWindow();  // no window manager gives the focus here
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    auto* help = dlg.findChild<CMenuButton*>(QString("ctl%1").arg(IDC_HELP));
    QVERIFY(help);
    help->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), help);
    QTest::keyClick(help, Qt::Key_Space);
    QTRY_VERIFY(help->Menu()->isVisible());
    QTest::keyClick(help->Menu(), Qt::Key_Escape);
    QTRY_VERIFY(!help->Menu()->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), &dlg);
    QVERIFY(dlg.isVisible());
    MessageBoxAnswers answers({QMessageBox::No});
    QTRY_VERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(answers.done());
    QCOMPARE(answers.texts(), QStringList{"退出并丢弃列表中的 2 个图像吗?"});
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.rowPaths().size(), 2);
  }

  // Grown on a real window system: the list and the output path take the
  // room, the buttons keep to their corners (screenshot main_window_resized).
  void resizedWindow() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CMainDlg dlg(dir.filePath("PageSize.txt"));
    QDir::setCurrent(TESSALY_SOURCE_DIR "/samples");
    dlg.AddFiles(PathsFromArguments(SampleFiles()));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QSize grown = dlg.writtenSize() + QSize(260, 180);
    dlg.move(0, 0);  // the whole window on the 1280 x 1024 screen
    dlg.resize(grown);
    QTRY_COMPARE(dlg.size(), grown);
    QTest::qWait(300);
    const QImage shot =
        dlg.screen()->grabWindow(dlg.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(shot.save(ArtefactDir() + "/main_window_resized.png"));
    const DialogUnits u = UnitsOf(DialogFont());
    const QRect list = dlg.imageList()->geometry();
    QCOMPARE(list, QRect(u.X(8), u.Y(59), u.X(376) - u.X(8) + 260, u.Y(198) - u.Y(59) + 180));
    QCOMPARE(shot.pixel(list.center().x(), list.bottom() - 8) & 0xFFFFFF, 0xFFFFFFu);
    const QRect convert = dlg.control(IDC_CONVERT)->geometry();
    QCOMPARE(dlg.width() - convert.left(), dlg.writtenSize().width() - u.X(328));
    QCOMPARE(dlg.height() - convert.top(), dlg.writtenSize().height() - u.Y(328));
    dlg.QDialog::reject();
  }

  // A row dragged with the X server's own pointer below another changes the
  // PDF's page order.
  void rowDraggedBelowAnotherChangesThePageOrder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainDlgServices services = DefaultMainDlgServices();
    services.openUrl = [](const QUrl&) {};
    CMainDlg dlg(dir.filePath("PageSize.txt"), services);
    const QString photo = TESSALY_SOURCE_DIR "/samples/01-photo.jpg";  // 640 x 480
    const QString ramp = TESSALY_SOURCE_DIR "/samples/02-ramp.png";    // 480 x 320
    const QString poles = TESSALY_SOURCE_DIR "/samples/05-poles.bmp";
    dlg.AddFiles({photo, ramp, poles});
    const QString out = dir.filePath("order.pdf");
    qobject_cast<QLineEdit*>(dlg.control(IDC_OUTPUT_PATH))->setText(out);
    dlg.show();
    dlg.move(0, 0);
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::qWait(300);
    auto* list = dlg.imageList();
    QWidget* port = list->viewport();
    const QRect first = list->visualItemRect(list->topLevelItem(0));
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    const QPoint from = port->mapToGlobal(first.center());
    const QPoint to = port->mapToGlobal(QPoint(second.center().x(), second.bottom() - 2));
    QStringList steps{"mousemove",
                      QString::number(from.x()),
                      QString::number(from.y()),
                      "click",
                      "1",
                      "sleep",
                      "0.6",
                      "mousedown",
                      "1"};
    for (int i = 1; i <= 8; ++i) {
      const QPoint p = from + (to - from) * i / 8;
      steps << "sleep"
            << "0.05"
            << "mousemove" << QString::number(p.x()) << QString::number(p.y());
    }
    steps << "sleep"
          << "0.3"
          << "mouseup"
          << "1";
    QProcess pointer;
    pointer.start("xdotool", steps);
    QVERIFY2(pointer.waitForStarted(10000), "xdotool is installed by script/bootstrap");
    QTRY_COMPARE_WITH_TIMEOUT(dlg.rowPaths(), QStringList({ramp, photo, poles}), 10000);
    QTRY_COMPARE(pointer.state(), QProcess::NotRunning);
    QVERIFY(list->topLevelItem(1)->isSelected());

    MessageBoxAnswers answers({QMessageBox::No});
    QTest::mouseClick(dlg.control(IDC_CONVERT), Qt::LeftButton);
    QVERIFY(answers.done());
    QCOMPARE(int(dlg.lastRunResult().outcome), int(RunOutcome::Completed));
    QProcess info;
    info.start("pdfinfo", {"-f", "1", "-l", "2", out});
    QVERIFY(info.waitForFinished(60000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(text.contains(QRegularExpression("Page +1 size: +480 x 320 pts")), qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression("Page +2 size: +640 x 480 pts")), qPrintable(text));
    dlg.QDialog::reject();
  }

  void convertInTheWindow() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<QUrl> opened;
    MainDlgServices services = DefaultMainDlgServices();
    services.openUrl = [&opened](const QUrl& url) { opened << url; };
    CMainDlg dlg(dir.filePath("PageSize.txt"), services);
    QDir::setCurrent(TESSALY_SOURCE_DIR "/samples");
    dlg.AddFiles(PathsFromArguments(SampleFiles()));
    QCOMPARE(dlg.rowPaths().size(), 6);
    const QString out = dir.filePath("Samples.PDF");
    qobject_cast<QLineEdit*>(dlg.control(IDC_OUTPUT_PATH))->setText(out);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::qWait(300);

    // Screenshot from the X server, then a few controls at their places.
    const QImage shot =
        dlg.screen()->grabWindow(dlg.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(shot.save(ArtefactDir() + "/main_window.png"));
    QCOMPARE(shot.size(), dlg.size() * dlg.devicePixelRatio());
    const DialogUnits u = UnitsOf(DialogFont());
    const QRgb ground = shot.pixel(u.X(200), u.Y(340));  // the window's own ground
    // Banner: deep blue at its left end.
    const QRgb banner = shot.pixel(6, 41);
    QVERIFY2(qBlue(banner) > qRed(banner) + 60, qPrintable(QString::number(banner, 16)));
    // Preview (8,204 96x107): grey frame inside its edge, white ground, black shadow.
    const QRect preview = dlg.preview()->geometry();
    QCOMPARE(preview.topLeft(), QPoint(u.X(8), u.Y(204)));
    const QRect inner = dlg.preview()->contentsRect().translated(preview.topLeft());
    QCOMPARE(shot.pixel(inner.left() + 1, inner.top() + 1) & 0xFFFFFF, kPreviewGrey);
    QCOMPARE(shot.pixel(inner.center().x(), inner.bottom() - 12) & 0xFFFFFF, kPreviewWhite);
    QCOMPARE(shot.pixel(inner.right() - 1, inner.center().y()) & 0xFFFFFF, kPreviewShadow);
    // Image list (8,59 368x139): six rows of paths, white below them.
    const QRect list = dlg.imageList()->geometry();
    QCOMPARE(list.topLeft(), QPoint(u.X(8), u.Y(59)));
    QCOMPARE(shot.pixel(list.center().x(), list.bottom() - 8) & 0xFFFFFF, 0xFFFFFFu);
    // Separator above the buttons (0,318 435x1): a dark line across.
    int darkest = 255 * 3;
    for (int y = u.Y(318) - 1; y <= u.Y(318) + 1; ++y) {
      const QRgb p = shot.pixel(u.X(200), y);
      darkest = std::min(darkest, qRed(p) + qGreen(p) + qBlue(p));
    }
    QVERIFY(darkest < qRed(ground) + qGreen(ground) + qBlue(ground) - 60);
    // Convert (328,328 50x14): its frame differs from the ground, enabled now.
    const QRect convert = dlg.control(IDC_CONVERT)->geometry();
    QCOMPARE(convert, u.Map(328, 328, 50, 14));
    QVERIFY(dlg.control(IDC_CONVERT)->isEnabled());
    int edge = 0;
    for (int x = convert.left() + 3; x < convert.right() - 3; ++x) {
      edge = std::max(edge, ChannelDistance(shot.pixel(x, convert.bottom()), ground));
    }
    QVERIFY(edge > 40);
    // Portrait picture shown, landscape hidden.
    QVERIFY(dlg.control(IDC_PORTRAIT_PICTURE)->isVisible());
    QCOMPARE(dlg.control(IDC_PORTRAIT_PICTURE)->pos(), QPoint(u.X(391), u.Y(249)));

    // Select the photo: the preview paints it.
    QSignalSpy previewed(dlg.preview(), &CPreviewStatic::imageUpdated);
    dlg.imageList()->topLevelItem(0)->setSelected(true);
    QVERIFY(previewed.wait(5000));

    // Convert; a snapshot of the progress dialog while it is up.
    bool progressSaved = false;
    QTimer snap;
    snap.setInterval(5);
    connect(&snap, &QTimer::timeout, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* p = qobject_cast<CProgressDlg*>(w);
        if (p && p->isVisible() && !progressSaved) {
          progressSaved = p->grab().save(ArtefactDir() + "/progress.png");
        }
      }
    });
    snap.start();
    MessageBoxAnswers answers({QMessageBox::Yes});
    QTest::mouseClick(dlg.control(IDC_CONVERT), Qt::LeftButton);
    snap.stop();
    QVERIFY(answers.done());
    QCOMPARE(answers.texts(), QStringList{"打开输出文件夹."});
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
    QCOMPARE(int(dlg.lastRunResult().outcome), int(RunOutcome::Completed));
    for (int i = 0; i < 6; ++i) QCOMPARE(dlg.rowStatus(i), QString("成功"));
    QTest::qWait(200);
    QVERIFY(
        dlg.screen()->grabWindow(dlg.winId()).save(ArtefactDir() + "/main_window_after_run.png"));

    // Options and About open their dialogs over the window.
    QCOMPARE(
        DialogOpenedBy(&dlg, [&] { QTest::mouseClick(dlg.control(IDC_OPTIONS), Qt::LeftButton); }),
        QString("tessaly::ui::CSettingsDlg"));
    auto* help = dlg.findChild<CMenuButton*>(QString("ctl%1").arg(IDC_HELP));
    QVERIFY(help);
    QCOMPARE(DialogOpenedBy(&dlg, [&] { help->Menu()->actions().front()->trigger(); }),
             QString("tessaly::ui::CAboutDlg"));

    // A named page size, landscape, scaled by a factor: the controls follow.
    auto* pageSize = qobject_cast<QComboBox*>(dlg.control(IDC_PAGE_SIZE));
    pageSize->setCurrentIndex(1);
    emit pageSize->activated(1);
    auto* scale = qobject_cast<QComboBox*>(dlg.control(IDC_SCALE_MODE));
    scale->setCurrentIndex(2);
    emit scale->activated(2);
    QTest::mouseClick(dlg.control(IDC_LANDSCAPE), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(dlg.control(IDC_LANDSCAPE_PICTURE)->isVisible());
    QVERIFY(dlg.control(IDC_SCALE_FACTOR)->isEnabled());
    QTest::qWait(200);
    QVERIFY(
        dlg.screen()->grabWindow(dlg.winId()).save(ArtefactDir() + "/main_window_landscape.png"));

    QProcess qpdf;
    qpdf.start("qpdf", {"--check", out});
    QVERIFY(qpdf.waitForFinished(60000));
    QVERIFY2(qpdf.exitCode() == 0, qpdf.readAllStandardOutput().constData());
    QProcess info;
    info.start("pdfinfo", {out});
    QVERIFY(info.waitForFinished(60000));
    QCOMPARE(info.exitCode(), 0);
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(text);
    QVERIFY(pages.hasMatch());
    QCOMPARE(pages.captured(1).toInt(), dlg.lastRunResult().pagesWritten);
    QVERIFY(dlg.lastRunResult().pagesWritten > 6);  // the TIFF has several pages
  }
};

QTEST_MAIN(MainWindowE2E)
#include "gui_main_e2e_test.moc"
