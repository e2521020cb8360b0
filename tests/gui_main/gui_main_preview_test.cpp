// The preview pane while a picture loads, on a real event loop (offscreen):
// the loading sign after its delay, a newer request that stops the older
// decode, a failed load after the sign, the sign's place in panes of every
// size, and the pages a previewed file gives reaching the list.
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "preview_gate.h"
#include "ui/drop_list_ctrl.h"
#include "ui/main_dlg.h"
#include "ui/preview_static.h"

using namespace tessaly;
using namespace tessaly::ui;
using tessaly::test::Gate;

namespace {

QString Sample(const char* name) { return QString(TESSALY_SOURCE_DIR "/samples/") + name; }

QRgb At(const QImage& shot, const QRect& area, int x, int y) {
  return shot.pixelColor(area.x() + x, area.y() + y).rgb() & 0xFFFFFF;
}

LoadingSignLayout SignOf(const CPreviewStatic& pane) {
  const QRect area = pane.contentsRect();
  const QFontMetrics metrics(pane.font());
  return ComputeLoadingSign(area.width(), area.height(),
                            metrics.size(Qt::TextSingleLine, CPreviewStatic::LoadingText()));
}

// The plate over `ground`, as it is drawn.
bool IsPlateOver(QRgb seen, QRgb ground) {
  const auto blend = [](int c) { return c * (255 - kLoadingPlateAlpha) / 255; };
  return std::abs(qRed(seen) - blend(qRed(ground))) <= 3 &&
         std::abs(qGreen(seen) - blend(qGreen(ground))) <= 3 &&
         std::abs(qBlue(seen) - blend(qBlue(ground))) <= 3;
}

QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(bytes);
  return path;
}

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT

 private slots:
  // A load that takes a while shows the sign (plate, turning spokes, the
  // text) over the pane until the picture comes; then the pane is exactly
  // what a quick load gives.
  void slowLoadShowsTheSign() {
    Gate gate;
    CPreviewStatic pane;
    pane.resize(194, 229);
    pane.setDecoder(gate.Decoder());
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QSignalSpy updated(&pane, &CPreviewStatic::imageUpdated);
    const QString poles = Sample("05-poles.bmp");
    pane.ShowImage(poles);
    QVERIFY(pane.loading());
    QVERIFY(!pane.loadingSignShown());  // not at once: a quick load never flickers
    QTRY_VERIFY(pane.loadingSignShown());

    const QRect area = pane.contentsRect();
    const LoadingSignLayout sign = SignOf(pane);
    QVERIFY(!sign.text.isEmpty());
    QImage shot = pane.grab().toImage();
    // The plate over the white empty pane, left of the spokes.
    QVERIFY(IsPlateOver(At(shot, area, sign.plate.left() + 2, sign.centre.y()), kPreviewWhite));
    int brightest = 0;  // the text in white on the plate
    for (int y = sign.text.top(); y <= sign.text.bottom(); ++y) {
      for (int x = sign.text.left(); x <= sign.text.right(); ++x)
        brightest = std::max(brightest, qGray(At(shot, area, x, y)));
    }
    QVERIFY2(brightest > 200, qPrintable(QString::number(brightest)));
    // The sign turns: the window is alive while the decode waits.
    const QRect spokes(area.topLeft() + sign.centre - QPoint(sign.radius, sign.radius),
                       QSize(2 * sign.radius + 1, 2 * sign.radius + 1));
    const QImage before = shot.copy(spokes);
    QTRY_VERIFY(pane.grab().toImage().copy(spokes) != before);
    QCOMPARE(updated.count(), 0);

    gate.Open(poles);
    QVERIFY(updated.wait(5000));
    QCOMPARE(updated.last().at(0).toBool(), true);
    QVERIFY(!pane.loading());
    QVERIFY(!pane.loadingSignShown());
    CPreviewStatic quick;
    quick.resize(pane.size());
    QSignalSpy quickDone(&quick, &CPreviewStatic::imageUpdated);
    quick.ShowImage(poles);
    QVERIFY(quickDone.wait(5000));
    QCOMPARE(pane.grab().toImage(), quick.grab().toImage());
  }

  // A newer request is decoded beside the older one, which is told to
  // stop; only the newer picture is ever shown.
  void newerRequestStopsTheOlder() {
    Gate gate;
    CPreviewStatic pane;
    pane.resize(194, 229);
    pane.setDecoder(gate.Decoder());
    QSignalSpy updated(&pane, &CPreviewStatic::imageUpdated);
    const QString ramp = Sample("02-ramp.png");
    const QString poles = Sample("05-poles.bmp");
    pane.ShowImage(ramp);
    QTRY_VERIFY(gate.Started(ramp));
    gate.Open(poles);
    pane.ShowImage(poles);
    QVERIFY(updated.wait(5000));
    QCOMPARE(pane.shownPath(), poles);
    QVERIFY(!pane.loading());
    QTRY_VERIFY(gate.Stopped(ramp));
    QTest::qWait(100);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(pane.shownPath(), poles);
  }

  // A load that fails after the sign showed leaves the pane as it was
  // before the request.
  void failedLoadAfterTheSign() {
    Gate gate;
    CPreviewStatic pane;
    pane.resize(194, 229);
    pane.setDecoder(gate.Decoder());
    QSignalSpy updated(&pane, &CPreviewStatic::imageUpdated);
    const QString poles = Sample("05-poles.bmp");
    const QString notPicture = QString(TESSALY_SOURCE_DIR "/README.md");
    gate.Open(poles);
    pane.ShowImage(poles);
    QVERIFY(updated.wait(5000));
    const QImage shown = pane.grab().toImage();
    pane.ShowImage(notPicture);
    QTRY_VERIFY(pane.loadingSignShown());
    QVERIFY(pane.grab().toImage() != shown);
    gate.Open(notPicture);
    QVERIFY(updated.wait(5000));
    QCOMPARE(updated.last().at(0).toBool(), false);
    QVERIFY(!pane.loadingSignShown());
    QCOMPARE(pane.shownPath(), poles);
    QCOMPARE(pane.grab().toImage(), shown);
  }

  // The sign stays inside the frame, centred; the text goes under the
  // spokes when the pane has room for it, and is left out otherwise.
  void signPlace_data() {
    QTest::addColumn<QSize>("pane");
    QTest::addColumn<QSize>("text");
    QTest::addColumn<bool>("withText");
    QTest::newRow("written size") << QSize(190, 212) << QSize(62, 14) << true;
    QTest::newRow("grown") << QSize(420, 380) << QSize(62, 14) << true;
    QTest::newRow("long text") << QSize(190, 212) << QSize(400, 14) << false;
    QTest::newRow("small") << QSize(60, 50) << QSize(62, 14) << false;
    QTest::newRow("tiny") << QSize(16, 16) << QSize(62, 14) << false;
  }
  void signPlace() {
    QFETCH(QSize, pane);
    QFETCH(QSize, text);
    QFETCH(bool, withText);
    const LoadingSignLayout l = ComputeLoadingSign(pane.width(), pane.height(), text);
    const QRect inside(5, 5, pane.width() - 10, pane.height() - 10);
    QVERIFY(inside.contains(l.plate));
    QVERIFY(std::abs((l.plate.left() - inside.left()) - (inside.right() - l.plate.right())) <= 1);
    QVERIFY(std::abs((l.plate.top() - inside.top()) - (inside.bottom() - l.plate.bottom())) <= 1);
    QCOMPARE(!l.text.isEmpty(), withText);
    QVERIFY(l.radius >= 5);
    if (withText) {
      QVERIFY(l.plate.contains(l.text));
      QVERIFY(l.text.width() >= text.width() && l.text.height() >= text.height());
      QVERIFY(l.text.top() >= l.centre.y() + l.radius);
      QVERIFY(l.plate.contains(
          QRect(l.centre - QPoint(l.radius, l.radius), QSize(2 * l.radius, 2 * l.radius))));
    }
  }

  // The preview counts the pages of what it shows, and the list keeps the
  // count with the row.
  void previewCountsPages_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pages");
    QTest::newRow("three-page TIFF") << Sample("03-pages.tif") << 3;
    QTest::newRow("JPEG") << Sample("01-photo.jpg") << 1;
    QTest::newRow("PNG") << Sample("02-ramp.png") << 1;
    QTest::newRow("two-frame GIF") << QString("gif") << 2;
  }
  void previewCountsPages() {
    QFETCH(QString, file);
    QFETCH(int, pages);
    QTemporaryDir dir;
    if (file == "gif") {
      // A 2 x 2 screen with two 1 x 1 frames.
      QByteArray gif("GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
      for (int i = 0; i < 2; ++i)
        gif += QByteArray(",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 15);
      gif += ';';
      file = WriteFile(dir, "two.gif", gif);
    }
    MainDlgServices services;
    services.runSettings = [](QWidget*, ConversionSettings&) {};
    CMainDlg dlg(dir.filePath("PageSize.txt"), services);
    dlg.AddFiles({Sample("05-poles.bmp"), file});
    QCOMPARE(dlg.rowPages(1), 0);
    QSignalSpy counted(dlg.preview(), &CPreviewStatic::pagesCounted);
    dlg.imageList()->topLevelItem(1)->setSelected(true);
    QVERIFY(counted.wait(5000));
    QCOMPARE(counted.last().at(0).toString(), file);
    QCOMPARE(dlg.rowPages(1), pages);
    QCOMPARE(dlg.rowPages(0), 0);
    // Moved, the row keeps its count (the file's), while it loses its status.
    dlg.SetRowStatus(1, "成功", {});
    dlg.imageList()->clearSelection();
    dlg.imageList()->topLevelItem(0)->setSelected(true);
    dlg.OnMoveDown();  // the row below comes up above the selected one
    QCOMPARE(dlg.rowPaths().front(), file);
    QCOMPARE(dlg.rowPages(0), pages);
    QCOMPARE(dlg.rowStatus(0), QString());
  }
};

QTEST_MAIN(PreviewTest)
#include "gui_main_preview_test.moc"
