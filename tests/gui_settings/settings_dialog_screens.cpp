// The settings dialog on a real X server: a screenshot of each page, read
// back from the server, saved under $TESSALY_ARTEFACT_DIR/settings_dialog (page-N-name.png), with
// the tab icons enlarged eight times (tab-icons.png).
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTabBar>
#include <QtTest>

#include "tests/support/gui_artefacts.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/tab_icons.h"

using namespace tessaly;
using namespace tessaly::ui;

using tessaly::test::ArtefactDir;
using tessaly::test::Colours;

namespace {}  // namespace

// Shows the dialog on an X server with a filled record, brings one tab forward per row, grabs the
// window and saves it as a PNG. The checks cover the capture's size and number of colours, not its
// exact look, so the pictures are meant for viewing. A second test needs no window: it paints the
// icon strip enlarged into an image and saves it to the same directory.
class SettingsDialogScreens : public QObject {
  Q_OBJECT
 private slots:
  void eachPage_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("aes256");
    QTest::newRow("PDF Info") << 0 << "pdf-info" << false;
    QTest::newRow("Encrypt") << 1 << "encrypt" << false;
    // The same tab as the row above with only aes256 changed; its own name keeps the two pictures
    // from overwriting each other.
    QTest::newRow("Encrypt with AES-256") << 1 << "encrypt-aes256" << true;
    QTest::newRow("Page setting") << 2 << "page-setting" << false;
    QTest::newRow("Watermark") << 3 << "watermark" << false;
    QTest::newRow("Advanced") << 4 << "advanced" << false;
  }
  void eachPage() {
    QFETCH(int, tab);
    QFETCH(QString, name);
    QFETCH(bool, aes256);
    // Other platforms, such as offscreen, have no X server to read back from, so the row is
    // skipped and not failed.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server");

    // Some values on every page, so the screenshots show filled controls.
    ConversionSettings s;
    s.title = "2009 年度报告";
    s.author = "Tessaly";
    s.encrypt = 1;
    s.allowPrint = 1;
    s.ownerPassword = "owner";
    s.marginTopMm = 12.5;
    s.marginLeftMm = 10;
    s.headerText = "~year-month-date~";
    s.footerText = "Page ~page NO~";
    s.footerAlign = 1;
    s.lossless = 1;
    s.ocrLanguages = "chi_sim+eng";
    s.aes256 = aes256 ? 1 : 0;

    CSettingsDlg dialog;
    dialog.CopyIn(s);
    dialog.move(40, 40);
    dialog.show();
    // show() only asks for the window; grabbing it before the server has exposed it could give an
    // empty picture.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.TabBar()->setCurrentIndex(tab);
    QVERIFY(dialog.PageOfTab(tab)->isVisible());
    QTest::qWait(200);  // let the server draw before reading it back

    const QImage shot =
        dialog.screen()->grabWindow(dialog.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // The capture is in device pixels and the dialog size in logical ones, so this holds at a
    // scale factor of 1.
    QCOMPARE(shot.size(), dialog.size());
    QVERIFY2(Colours(shot) > 8, "the capture is blank");
    // The second Encrypt row, for example, gives page-1-encrypt-aes256.png.
    const QString path = QDir(ArtefactDir(QStringLiteral("settings_dialog")))
                             .filePath(QStringLiteral("page-%1-%2.png").arg(tab).arg(name));
    QVERIFY(shot.save(path));
    qInfo("saved %s", qPrintable(path));
  }

  void tabIconsEnlarged() {
    const QImage strip = TabIconStrip();
    QImage big(strip.width() * 8, strip.height() * 8, QImage::Format_RGB32);
    // The strip's ground is transparent and a new QImage is uninitialised, so the white must be
    // laid down first.
    big.fill(Qt::white);
    QPainter p(&big);
    // The 80 by 16 strip is stretched to 640 by 128. Without a smoothing hint each icon pixel
    // becomes a sharp 8 by 8 block.
    p.drawImage(big.rect(), strip);
    p.end();
    QVERIFY(big.save(QDir(ArtefactDir(QStringLiteral("settings_dialog")))
                         .filePath(QStringLiteral("tab-icons.png"))));
  }
};

QTEST_MAIN(SettingsDialogScreens)
#include "settings_dialog_screens.moc"
