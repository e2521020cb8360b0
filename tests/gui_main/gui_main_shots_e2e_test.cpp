// The main window in a real X server (xcb), grown beyond its smallest size
// after a run, with each converted row's page count in its status cell
// (screenshot main_resized), and with a slow preview showing that it loads
// (screenshot preview_loading).
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "message_box_answers.h"
#include "preview_gate.h"
#include "tests/support/gui_artefacts.h"
#include "ui/drop_list_ctrl.h"
#include "ui/main_dlg.h"
#include "ui/preview_static.h"

using namespace tessaly;
using namespace tessaly::ui;
using tessaly::test::ArtefactDir;
using tessaly::test::Colours;
using tessaly::test::Gate;

namespace {

QString Sample(const char* name) { return QString(TESSALY_SOURCE_DIR "/samples/") + name; }

QImage ShotOf(QWidget& window) {
  return window.screen()
      ->grabWindow(window.winId())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Dark pixels (text) in `area` of `shot`.
int Ink(const QImage& shot, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(shot.pixel(x, y)) < 110) ++n;
  }
  return n;
}

MainDlgServices Quiet() {
  MainDlgServices s = DefaultMainDlgServices();
  s.openUrl = [](const QUrl&) {};
  return s;
}

}  // namespace

class ShotsTest : public QObject {
  Q_OBJECT

 private slots:
  void resizedWithPageCounts() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CMainDlg dlg(dir.filePath("PageSize.txt"), Quiet());
    RunOptions options;
    options.output.fixedCreationDate = "D:20250101000000Z";
    dlg.setRunOptions(options);
    const QStringList files = {Sample("01-photo.jpg"), Sample("02-ramp.png"),
                               Sample("03-pages.tif"), QString(TESSALY_SOURCE_DIR "/README.md"),
                               Sample("04-camo.gif"),  Sample("05-poles.bmp")};
    dlg.AddFiles(files);
    qobject_cast<QLineEdit*>(dlg.control(IDC_OUTPUT_PATH))->setText(dir.filePath("all.pdf"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QSize grown = dlg.writtenSize() + QSize(260, 180);
    dlg.move(0, 0);
    dlg.resize(grown);
    QTRY_COMPARE(dlg.size(), grown);
    MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::No});  // README.md; open?
    qobject_cast<QPushButton*>(dlg.control(IDC_CONVERT))->click();
    QVERIFY(answers.done());
    QTRY_COMPARE(dlg.rowPages(2), 3);
    QCOMPARE(dlg.rowPages(3), 0);
    QSignalSpy shown(dlg.preview(), &CPreviewStatic::imageUpdated);
    dlg.imageList()->topLevelItem(2)->setSelected(true);
    QVERIFY(shown.wait(10000));
    QTest::qWait(300);
    const QImage shot = ShotOf(dlg);
    QVERIFY(shot.save(ArtefactDir() + "/main_resized.png"));
    QVERIFY(Colours(shot) > 50);

    // The count stands at the right end of the status cell of each row
    // that was converted, and nowhere in the failed row's.
    QTreeWidget* list = dlg.imageList();
    const QPoint origin = list->viewport()->mapTo(&dlg, QPoint(0, 0));
    const auto countPlace = [&](int row) {
      const QRect cell = list->visualRect(list->model()->index(row, 1));
      return QRect(origin.x() + cell.right() - 50, origin.y() + cell.top(), 50, cell.height());
    };
    for (int row = 0; row < files.size(); ++row) {
      if (row == 2) continue;  // selected: light text on the highlight
      const int ink = Ink(shot, countPlace(row));
      QVERIFY2(row == 3 ? ink == 0 : ink > 3, qPrintable(QString("row %1: %2").arg(row).arg(ink)));
    }
    dlg.QDialog::reject();
  }

  void previewLoading() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Gate gate;
    CMainDlg dlg(dir.filePath("PageSize.txt"), Quiet());
    dlg.preview()->setDecoder(gate.Decoder());
    const QString poles = Sample("05-poles.bmp");
    const QString photo = Sample("01-photo.jpg");
    dlg.AddFiles({poles, photo, Sample("02-ramp.png")});
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.move(0, 0);
    gate.Open(poles);
    QSignalSpy shown(dlg.preview(), &CPreviewStatic::imageUpdated);
    QTreeWidget* list = dlg.imageList();
    list->topLevelItem(0)->setSelected(true);
    QVERIFY(shown.wait(10000));
    list->clearSelection();
    list->topLevelItem(1)->setSelected(true);  // held
    QTRY_VERIFY(dlg.preview()->loadingSignShown());
    QTest::qWait(300);
    const QImage shot = ShotOf(dlg);
    QVERIFY(shot.save(ArtefactDir() + "/preview_loading.png"));
    // The plate darkens the middle of the previous picture's pane.
    const QRect pane = dlg.preview()->geometry();
    const QImage paneShot = shot.copy(pane);
    QVERIFY(paneShot.save(ArtefactDir() + "/preview_loading_pane.png"));
    int dark = 0;
    for (int y = pane.height() / 3; y < pane.height() * 2 / 3; ++y) {
      for (int x = 8; x < pane.width() - 8; ++x) dark += qGray(paneShot.pixel(x, y)) < 70 ? 1 : 0;
    }
    QVERIFY2(dark > 300, qPrintable(QString::number(dark)));
    // Meanwhile the window answers: a row can be deleted.
    QVERIFY(dlg.control(IDC_DELETE)->isEnabled());
    gate.Open(photo);
    QVERIFY(shown.wait(10000));
    QVERIFY(!dlg.preview()->loadingSignShown());
    QCOMPARE(dlg.preview()->shownPath(), photo);
    dlg.QDialog::reject();
  }
};

QTEST_MAIN(ShotsTest)
#include "gui_main_shots_e2e_test.moc"
