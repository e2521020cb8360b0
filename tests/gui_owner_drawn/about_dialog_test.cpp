// The About box: its controls at their places, its links, and (on a real X
// server) screenshots of it and of the Help button with its menu open.
#include "ui/about_dialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "ui/base/dialog_units.h"
#include "ui/help_symbol.h"
#include "ui/maker.h"
#include "ui/menu_button.h"

using namespace tessaly::ui;

// Compares a freshly built CAboutDlg with a layout written down in dialog units, which
// UnitsOf(DialogFont()) turns into pixels, so the expected places follow the dialog font. Qt Test
// runs a slot ending in _data first and then calls the slot of the same name once per row, which
// reads its values with QFETCH. The tests that show or click the dialog pass in their own opener,
// so a clicked address ends in a list or nowhere. No test leaves state for another, apart from the
// pictures that screenshots() writes to disk.
class AboutDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void frame() {
    CAboutDlg dlg;
    const DialogUnits u = UnitsOf(DialogFont());
    QCOMPARE(dlg.size(), QSize(u.X(235), u.Y(73)));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("关于 Qorva Tessaly"));
    QCOMPARE(dlg.Controls().controls.size(), size_t{6});
  }

  // Template order, kinds, texts and places in dialog units.
  void controls_data() {
    // The index is the control's position in Controls().controls, so the rows also pin the order
    // of creation. The unlabelled statics share the id -1 and can be told apart by index alone.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("units");
    QTest::newRow("icon") << 0 << -1 << "QLabel"
                          << "" << QRect(7, 7, 20, 20);
    QTest::newRow("version") << 1 << -1 << "QLabel"
                             << "Tessaly Version 2.12" << QRect(47, 10, 119, 8);
    QTest::newRow("notice") << 2 << -1 << "QLabel" << QString::fromUtf8(maker::kRightsNotice)
                            << QRect(47, 24, 119, 8);
    QTest::newRow("OK") << 3 << 1 << "QPushButton"
                        << "确定" << QRect(178, 7, 50, 14);
    QTest::newRow("e-mail") << 4 << 1038 << "tessaly::ui::CLinkLabel"
                            << QString::fromUtf8(maker::kEmail) << QRect(47, 38, 57, 8);
    QTest::newRow("web") << 5 << 1039 << "tessaly::ui::CLinkLabel"
                         << QString::fromUtf8(maker::kWebAddress) << QRect(47, 52, 81, 8);
  }
  void controls() {
    QFETCH(int, index);
    QFETCH(int, id);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QRect, units);
    CAboutDlg dlg;
    const DialogUnits u = UnitsOf(DialogFont());
    const BuiltControl& c = dlg.Controls().controls[static_cast<size_t>(index)];
    QCOMPARE(c.entry->id, id);
    QCOMPARE(QString::fromLatin1(c.widget->metaObject()->className()), className);
    // The rectangle is mapped as a whole, giving position and size in pixels from the same units.
    // The position holds for all rows, the size for all but the icon.
    const QRect want = u.Map(units.x(), units.y(), units.width(), units.height());
    QCOMPARE(c.widget->pos(), want.topLeft());
    if (index == 0) {
      // The icon static takes the icon's size.
      QCOMPARE(c.widget->size(), QSize(32, 32));
      QVERIFY(!qobject_cast<QLabel*>(c.widget)->pixmap().isNull());
    } else {
      QCOMPARE(c.widget->size(), want.size());
    }
    // The casts pick the checks that suit the widget. Index 0 is left out because the icon shows a
    // pixmap, not text.
    if (auto* label = qobject_cast<QLabel*>(c.widget); label && index > 0)
      QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
      QCOMPARE(button->text(), text);
      QVERIFY(button->isDefault());
    }
  }

  // The slot shares its name with the namespace, yet maker::kName still resolves: a name before ::
  // is looked up among namespaces and types, not functions.
  void maker() {
    QCOMPARE(QString::fromLatin1(maker::kName), QStringLiteral("Qorva"));
    QVERIFY(QString::fromUtf8(maker::kRightsNotice).contains(QStringLiteral("Qorva")));
    QVERIFY(QString::fromLatin1(maker::kEmail).endsWith(QStringLiteral("@qorva.com")));
  }

  // Both links blue, underlined, with the hand cursor; e-mail opens mailto:
  // and the text, web the text itself.
  void links_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("opened");
    QTest::newRow("1038 e-mail") << 1038 << int(CLinkLabel::LinkMode::Email)
                                 << "mailto:info@qorva.com";
    QTest::newRow("1039 web") << 1039 << int(CLinkLabel::LinkMode::Web) << "www.qorva.com";
  }
  void links() {
    QFETCH(int, id);
    QFETCH(int, mode);
    QFETCH(QString, opened);
    QStringList got;
    // The opener stores the address instead of starting a browser or mail program. It holds got by
    // reference, so got is declared before the dialog and outlives it.
    CAboutDlg dlg(nullptr, [&got](const QString& address) { got.append(address); });
    CLinkLabel* link = dlg.Controls().Get<CLinkLabel>(id);
    QVERIFY(link);
    QCOMPARE(link, id == 1038 ? dlg.EmailLink() : dlg.WebLink());
    QCOMPARE(int(link->Link()), mode);
    // A link that notifies its parent would not call the opener, and got would stay empty after
    // the click below.
    QVERIFY(!link->NotifiesParent());
    QCOMPARE(link->TextColor(), QColor(0, 0, 255));
    QVERIFY(link->font().underline());
    QCOMPARE(link->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(link->cursor().hotSpot(), QPoint(5, 0));
    QCOMPARE(link->font().family(), DialogFont().family());
    // Left-aligned, in blue: the ink starts at the label's left edge.
    const QImage img = link->grab().toImage();
    // Starts one past the last column. If no blue pixel is found, it keeps that value and the
    // check below fails instead of passing on an empty label.
    int left = img.width();
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        const QRgb c = img.pixel(x, y);
        // The cut-offs let antialiased pixels count as ink while the label's ground, with its red
        // and green, does not.
        if (qBlue(c) > 200 && qRed(c) < 100 && qGreen(c) < 100) left = std::min(left, x);
      }
    }
    QVERIFY2(left <= 2, qPrintable(QStringLiteral("ink from x = %1").arg(left)));
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(got, QStringList{opened});
  }

  void okCloses() {
    CAboutDlg dlg(nullptr, [](const QString&) {});
    // open() returns at once, whereas exec() would block here before the click could be sent.
    dlg.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(dlg.Controls().Get<QPushButton>(1), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.isVisible());
  }

  // On a real X server: the About box, and the Help button with its menu
  // open, as the screen shows them.
  void screenshots() {
    // Other platforms, such as offscreen, have no screen to read back. QSKIP leaves the slot, so
    // nothing below runs there.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("needs an X server (xvfb-run)");
    const QString dir = qEnvironmentVariable("TESSALY_ARTEFACT_DIR", QDir::currentPath());
    // mkpath also creates missing parents and succeeds when the directory already exists.
    QVERIFY(QDir().mkpath(dir));

    CAboutDlg about(nullptr, [](const QString&) {});
    about.move(40, 40);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // Exposure only says that the window may paint. The pause gives the pixels time to reach the
    // screen before they are grabbed.
    QTest::qWait(200);
    QScreen* screen = about.screen();
    // Window 0 stands for the whole screen in grabWindow, so the area has to be in global
    // coordinates.
    const QRect aboutArea(about.mapToGlobal(QPoint(0, 0)), about.size());
    const QPixmap aboutShot =
        screen->grabWindow(0, aboutArea.x(), aboutArea.y(), aboutArea.width(), aboutArea.height());
    QVERIFY(aboutShot.save(dir + QStringLiteral("/about_box.png")));
    // The link text is blue on screen.
    const QImage aboutImage = aboutShot.toImage();
    // The shot begins at the dialog's own origin, so the link's geometry can index the image
    // without a shift.
    const QRect email = about.EmailLink()->geometry();
    bool blue = false;
    for (int y = email.top(); y <= email.bottom(); ++y) {
      for (int x = email.left(); x <= email.right(); ++x) {
        const QRgb c = aboutImage.pixel(x, y);
        blue = blue || (qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60);
      }
    }
    QVERIFY(blue);
    about.hide();

    QWidget window;
    window.setFont(DialogFont());
    window.resize(240, 110);
    window.move(40, 300);
    auto* help = new CMenuButton(QStringLiteral("帮助"), &window);
    help->setFont(DialogFont());
    help->setGeometry(16, 10, 100, 30);
    help->SetBitmap(HelpSymbolBitmap(), kHelpSymbolMask);
    help->AddMenuItem(108, QStringLiteral("关于..."));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(help, Qt::LeftButton, {}, QPoint(50, 15));
    // The popup becomes visible through the event loop, so the check polls instead of looking
    // once.
    QTRY_VERIFY(help->Menu()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(help->Menu()));
    QTest::qWait(200);
    // The button is 30 high, so (0, 30) is the point just below its left edge.
    QCOMPARE(help->Menu()->pos(), help->mapToGlobal(QPoint(0, 30)));
    // The union of both rectangles brings the window and the popup, a window of its own, into one
    // picture.
    const QRect area =
        QRect(window.mapToGlobal(QPoint(0, 0)), window.size()) | help->Menu()->geometry();
    const QPixmap helpShot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QVERIFY(helpShot.save(dir + QStringLiteral("/help_button_menu.png")));
    // Closes the popup before the window that owns its button goes out of scope.
    help->Menu()->hide();
    qInfo("screenshots in %s", qPrintable(dir));
  }
};

// Supplies main() with a QApplication. The .moc file included after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(AboutDialogTest)
#include "about_dialog_test.moc"
