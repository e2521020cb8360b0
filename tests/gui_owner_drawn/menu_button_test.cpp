// CMenuButton: its pixels, its menu and its plain-button behaviour.
#include "ui/menu_button.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include "ui/help_symbol.h"

using namespace tessaly::ui;

namespace {

// A classic grey desktop: every colour the button uses is distinct.
QPalette TestPalette() {
  QPalette pal;
  pal.setColor(QPalette::Button, QColor(0xC0, 0xC0, 0xC0));
  pal.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
  pal.setColor(QPalette::Midlight, QColor(0xE0, 0xE0, 0xE0));
  pal.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
  pal.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
  pal.setColor(QPalette::WindowText, QColor(0x10, 0x20, 0x30));
  pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6D, 0x6D, 0x6D));
  pal.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xF0));
  return pal;
}

// The palette's colours as 0xRRGGBB.
constexpr QRgb kFace = 0xC0C0C0;
constexpr QRgb kText = 0x102030;
constexpr QRgb kGrey = 0x6D6D6D;
constexpr QRgb kDark = 0x808080;
constexpr QRgb kLight = 0xFFFFFF;
constexpr QRgb kBlack = 0x000000;

// A 100 x 30 button, the Help button's size in the main dialog's units.
struct Fixture {
  QWidget window;
  CMenuButton* button;
  Fixture() : button(new CMenuButton(QStringLiteral("帮助"), &window)) {
    window.setPalette(TestPalette());
    window.resize(200, 100);
    button->setGeometry(10, 10, 100, 30);
  }
};

QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

QString Hex(QRgb c) { return QString::number(c & 0xFFFFFFu, 16); }

}  // namespace

class MenuButtonTest : public QObject {
  Q_OBJECT
 private slots:
  // The arrow and the separator, in every look: the tip pixel, the row three
  // above it 7 pixels wide and nothing else on those rows; the shadow and
  // highlight columns of the separator.
  void arrowAndSeparator_data() {
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("press");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QPoint>("tip");
    QTest::addColumn<int>("separatorX");
    QTest::addColumn<QRgb>("arrowColour");
    // A = R shrunk by 2, less 16 on the right: 100 - 2 - 16 = 82; tip at
    // A.right + 8 and (2 + 28) / 2.
    QTest::newRow("normal") << false << false << true << QPoint(90, 15) << 82 << kText;
    QTest::newRow("pressed moves by one") << false << true << true << QPoint(91, 16) << 82 << kText;
    // The default button's R is one pixel smaller each side: A = (3, 3, 81, 27).
    QTest::newRow("default") << true << false << true << QPoint(89, 15) << 81 << kText;
    QTest::newRow("disabled grey") << false << false << false << QPoint(90, 15) << 82 << kGrey;
  }
  void arrowAndSeparator() {
    QFETCH(bool, isDefault);
    QFETCH(bool, press);
    QFETCH(bool, enabled);
    QFETCH(QPoint, tip);
    QFETCH(int, separatorX);
    QFETCH(QRgb, arrowColour);
    Fixture f;
    f.button->setDefault(isDefault);
    f.button->setEnabled(enabled);
    if (press) QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(40, 15));
    QCOMPARE(f.button->IsPressed(), press);
    const QImage img = f.button->grab().toImage();
    QCOMPARE(img.size(), QSize(100, 30));

    QCOMPARE(Hex(At(img, tip.x(), tip.y())), Hex(arrowColour));
    QCOMPARE(Hex(At(img, tip.x() - 1, tip.y())), Hex(kFace));
    QCOMPARE(Hex(At(img, tip.x() + 1, tip.y())), Hex(kFace));
    QCOMPARE(Hex(At(img, tip.x(), tip.y() + 1)), Hex(kFace));
    for (int row = 1; row <= 3; ++row) {
      const int y = tip.y() - row;
      for (int x = tip.x() - row; x <= tip.x() + row; ++x)
        QCOMPARE(Hex(At(img, x, y)), Hex(arrowColour));
      QCOMPARE(Hex(At(img, tip.x() - row - 1, y)), Hex(kFace));
      QCOMPARE(Hex(At(img, tip.x() + row + 1, y)), Hex(kFace));
    }
    QCOMPARE(Hex(At(img, tip.x(), tip.y() - 4)), Hex(kFace));

    const int top = isDefault ? 3 : 2;
    const int bottom = isDefault ? 26 : 27;  // last row of A
    for (int y : {top, 15, bottom}) {
      QCOMPARE(Hex(At(img, separatorX, y)), Hex(kDark));
      QCOMPARE(Hex(At(img, separatorX + 1, y)), Hex(kLight));
      QCOMPARE(Hex(At(img, separatorX - 1, y)), Hex(kFace));
      QCOMPARE(Hex(At(img, separatorX + 2, y)), Hex(kFace));
    }
  }

  // Frames: a raised face normally; the pressed look is flat inside a black
  // frame; a default button has a black frame round the whole item.
  void frames_data() {
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("press");
    QTest::addColumn<QRgb>("corner");       // (0, 0)
    QTest::addColumn<QRgb>("inner");        // (1, 1)
    QTest::addColumn<QRgb>("bottomRight");  // (99, 29)
    QTest::newRow("raised") << false << false << kLight << kFace << kBlack;
    QTest::newRow("pressed flat") << false << true << kBlack << kFace << kBlack;
    QTest::newRow("default framed") << true << false << kBlack << kLight << kBlack;
  }
  void frames() {
    QFETCH(bool, isDefault);
    QFETCH(bool, press);
    Fixture f;
    f.button->setDefault(isDefault);
    if (press) QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(40, 15));
    const QImage img = f.button->grab().toImage();
    QFETCH(QRgb, corner);
    QFETCH(QRgb, inner);
    QFETCH(QRgb, bottomRight);
    QCOMPARE(Hex(At(img, 0, 0)), Hex(corner));
    QCOMPARE(Hex(At(img, 1, 1)), Hex(inner));
    QCOMPARE(Hex(At(img, 99, 29)), Hex(bottomRight));
  }

  // The picture at (6 + p, 3 + p) with its magenta pixels transparent; the
  // disabled picture is the shape embossed at (6, 6).
  void picture_data() {
    QTest::addColumn<bool>("press");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QPoint>("origin");
    QTest::newRow("normal") << false << true << QPoint(6, 3);
    QTest::newRow("pressed") << true << true << QPoint(7, 4);
    QTest::newRow("disabled") << false << false << QPoint(6, 6);
  }
  void picture() {
    QFETCH(bool, press);
    QFETCH(bool, enabled);
    QFETCH(QPoint, origin);
    Fixture f;
    const QImage symbol = HelpSymbolBitmap();
    QCOMPARE(symbol.size(), QSize(14, 16));
    QVERIFY(f.button->SetBitmap(symbol, kHelpSymbolMask));
    f.button->setEnabled(enabled);
    if (press) QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(40, 15));
    const QImage img = f.button->grab().toImage();
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) QVERIFY(At(img, x, y) != kHelpSymbolMask);
    }
    // (0, 0) of the picture is magenta: the face shows; (0, 7) is the disc's rim.
    QCOMPARE(Hex(At(img, origin.x(), origin.y())), Hex(kFace));
    if (enabled) {
      for (QPoint p : {QPoint(0, 7), QPoint(6, 1), QPoint(6, 8), QPoint(13, 8)}) {
        QCOMPARE(Hex(At(img, origin.x() + p.x(), origin.y() + p.y())), Hex(symbol.pixel(p)));
      }
      QCOMPARE(Hex(At(img, origin.x() - 1, origin.y() + 7)), Hex(kFace));
    } else {
      QCOMPARE(Hex(At(img, origin.x(), origin.y() + 7)), Hex(kDark));
      QCOMPARE(Hex(At(img, origin.x() + 14, origin.y() + 8)), Hex(kLight));  // relief of (13, 7)
    }
  }

  // The caption is centred in F after the picture: F = (4, 4, 80, 26), moved
  // right by the picture's width + 2.
  void captionCentredRightOfPicture_data() {
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<int>("left");
    QTest::newRow("no picture") << false << 6;
    QTest::newRow("picture") << true << 20;
  }
  void captionCentredRightOfPicture() {
    QFETCH(bool, withPicture);
    QFETCH(int, left);
    Fixture f;
    f.button->setText(QStringLiteral("HH"));
    if (withPicture) f.button->SetBitmap(HelpSymbolBitmap(), kHelpSymbolMask);
    QCOMPARE(f.button->Layout().caption.left, left);
    const QImage img = f.button->grab().toImage();
    int minX = 1000, maxX = -1;
    for (int y = 4; y < 26; ++y) {
      for (int x = left; x < 80; ++x) {
        if (At(img, x, y) != kFace) {
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
        }
      }
    }
    QVERIFY(maxX >= minX);
    const int centre2 = left + 80;  // twice the box's centre
    QVERIFY2(std::abs((minX + maxX + 1) - centre2) <= 2,
             qPrintable(QStringLiteral("text %1..%2").arg(minX).arg(maxX)));
  }

  void focusRectangleOnContent() {
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.activateWindow();
    f.button->setFocus();
    QTRY_VERIFY(f.button->hasFocus());
    const QImage img = f.button->grab().toImage();
    // F = (4, 4, 80, 26): dots where x + y is even, each the face inverted.
    const QRgb inverted = kFace ^ 0xFFFFFFu;
    QCOMPARE(Hex(At(img, 4, 4)), Hex(inverted));
    QCOMPARE(Hex(At(img, 5, 4)), Hex(kFace));
    QCOMPARE(Hex(At(img, 79, 25)), Hex(inverted));
    QCOMPARE(Hex(At(img, 78, 25)), Hex(kFace));
    QCOMPARE(Hex(At(img, 79, 5)), Hex(inverted));
    QCOMPARE(Hex(At(img, 4, 24)), Hex(inverted));
  }

  // The menu opens at the button's bottom-left corner; its item's command
  // reaches the owner; the arrow area is sunken while it is open.
  void menuOpensBelowAndSendsCommands() {
    Fixture f;
    f.button->SetBitmap(HelpSymbolBitmap(), kHelpSymbolMask);
    f.button->AddMenuItem(108, QStringLiteral("关于..."));
    QObject owner;
    QSignalSpy commands(f.button, &CMenuButton::Command);
    f.button->SetOwner(&owner);
    f.window.move(100, 100);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(50, 15));
    QVERIFY(f.button->IsMenuShown());
    QVERIFY(!f.button->IsPressed());
    QMenu* menu = f.button->Menu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), menu);
    QCOMPARE(menu->pos(), f.button->mapToGlobal(QPoint(0, 30)));

    const QImage open = f.button->grab().toImage();
    // Sunken frame round the arrow area (81, 1)-(99, 28): shadow above and
    // left, highlight below and right; the tip stays at (90, 15).
    QCOMPARE(Hex(At(open, 81, 10)), Hex(kDark));
    QCOMPARE(Hex(At(open, 90, 1)), Hex(kDark));
    QCOMPARE(Hex(At(open, 90, 28)), Hex(kLight));
    QCOMPARE(Hex(At(open, 98, 10)), Hex(kLight));
    QCOMPARE(Hex(At(open, 90, 15)), Hex(kText));
    QCOMPARE(Hex(At(open, 90, 12)), Hex(kText));

    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions[0]->text(), QStringLiteral("关于..."));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(actions[0]).center());
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands[0][0].toInt(), 108);
    QVERIFY(!f.button->IsMenuShown());
  }

  void commandReachesOwnersSlot() {
    struct Owner : QObject {
      QList<int> ids;
      void OnCommand(int id) { ids.append(id); }
    };
    Fixture f;
    f.button->AddMenuItem(7, QStringLiteral("一"));
    f.button->AddMenuSeparator();
    f.button->AddMenuItem(8, QStringLiteral("二"));
    Owner first, second;
    f.button->SetOwner(&first, &Owner::OnCommand);
    f.button->SetOwner(&second, &Owner::OnCommand);
    const QList<QAction*> actions = f.button->Menu()->actions();
    QCOMPARE(actions.size(), 3);
    QVERIFY(actions[1]->isSeparator());
    actions[2]->trigger();
    actions[0]->trigger();
    QCOMPARE(second.ids, (QList<int>{8, 7}));
    QVERIFY(first.ids.isEmpty());

    f.button->SetOwner(nullptr);
    QSignalSpy commands(f.button, &CMenuButton::Command);
    actions[0]->trigger();
    QCOMPARE(commands.size(), 0);  // nowhere to send it
  }

  // A second press on the button, as the desktop delivers it (to the open
  // popup), closes the menu and does not open it again.
  void secondPressCloses() {
    Fixture f;
    f.button->AddMenuItem(108, QStringLiteral("关于..."));
    f.window.move(100, 100);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(50, 15));
    QMenu* menu = f.button->Menu();
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(menu));

    const QPoint onButton = menu->mapFromGlobal(f.button->mapToGlobal(QPoint(50, 15)));
    QTest::mousePress(menu->windowHandle(), Qt::LeftButton, {}, onButton);
    QTest::mouseRelease(menu->windowHandle(), Qt::LeftButton, {}, onButton);
    QTest::qWait(50);  // a replayed press would arrive through the event queue
    QVERIFY(!menu->isVisible());
    QVERIFY(!f.button->IsMenuShown());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);

    // A press delivered to the button itself while the menu is open closes it too.
    QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(50, 15));
    QTRY_VERIFY(menu->isVisible());
    QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(50, 15));
    QVERIFY(!menu->isVisible());
    QVERIFY(!f.button->IsMenuShown());
  }

  // The keyboard opens the menu too, with its first item active, and the
  // menu's Enter sends the command.
  void keyboardOpensMenu_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
  }
  void keyboardOpensMenu() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Fixture f;
    f.button->AddMenuItem(108, QStringLiteral("关于..."));
    QObject owner;
    f.button->SetOwner(&owner);
    QSignalSpy commands(f.button, &CMenuButton::Command);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.button->setFocus();
    QTest::keyClick(f.button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QMenu* menu = f.button->Menu();
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(f.button->IsMenuShown());
    QCOMPARE(menu->activeAction(), menu->actions().first());
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().first().toInt(), 108);
    QTRY_VERIFY(!f.button->IsMenuShown());
  }

  // Without menu items: pressed look while held, released look once the
  // pointer leaves, and a click when released inside.
  void plainPushButton() {
    Fixture f;
    f.button->setFocusPolicy(Qt::NoFocus);  // the looks compared below do not depend on focus
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QSignalSpy clicks(f.button, &QPushButton::clicked);
    const QImage up = f.button->grab().toImage();

    QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(40, 15));
    QVERIFY(f.button->IsPressed());
    QVERIFY(!f.button->Menu()->isVisible());
    const QImage down = f.button->grab().toImage();
    QCOMPARE(Hex(At(down, 0, 0)), Hex(kBlack));
    QCOMPARE(Hex(At(down, 91, 16)), Hex(kText));

    QTest::mouseMove(f.button, QPoint(40, 20));
    QVERIFY(f.button->IsPressed());
    QTest::mouseMove(f.button, QPoint(150, 20));
    QVERIFY(!f.button->IsPressed());
    QCOMPARE(f.button->grab().toImage(), up);
    QTest::mouseMove(f.button, QPoint(40, 20));
    QVERIFY(!f.button->IsPressed());  // stays released until the next press
    QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(150, 20));
    QCOMPARE(clicks.size(), 0);

    QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(40, 15));
    QCOMPARE(clicks.size(), 1);
    QVERIFY(!f.button->IsPressed());
    QCOMPARE(f.button->grab().toImage(), up);
  }
};

QTEST_MAIN(MenuButtonTest)
#include "menu_button_test.moc"
