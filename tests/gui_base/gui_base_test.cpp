// Dialog units, the dialog font and the layout-table builder.
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

#include "ui/base/dialog_layout.h"
#include "ui/base/dialog_units.h"
#include "ui/base/drop_list_box.h"
#include "ui/base/language.h"

using namespace tessaly::ui;

// Checks the arithmetic behind the dialogs with tables of numbers, and the layout builder with
// real widgets. Qt Test pairs a slot whose name ends in _data with the slot of the same name
// without the ending: the first fills a table, the second runs once per row and fetches columns by
// name, so names and types must agree in both. The class has no fields, so no slot depends on
// another. The layout tests pass in fixed base units, which keeps their pixel values independent
// of the installed fonts; only the font test measures a real one.
class GuiBaseTest : public QObject {
  Q_OBJECT
 private slots:
  // The rows pin the order of precedence: a known override, then LC_ALL, LC_MESSAGES and LANG, the
  // first one that is set and not empty. Chinese is the result for a zh locale, for C and POSIX,
  // and when nothing is set; other locales give English.
  void language_data() {
    QTest::addColumn<QString>("tessalyLang");
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("english");
    // Null strings stand for unset variables.
    const QString unset;
    QTest::newRow("nothing set") << unset << unset << unset << unset << false;
    QTest::newRow("zh_CN") << unset << unset << unset << "zh_CN.UTF-8" << false;
    QTest::newRow("zh_TW") << unset << unset << unset << "zh_TW" << false;
    QTest::newRow("bare zh") << unset << unset << unset << "zh" << false;
    QTest::newRow("C") << unset << unset << unset << "C" << false;
    QTest::newRow("C.UTF-8") << unset << unset << unset << "C.UTF-8" << false;
    QTest::newRow("POSIX") << unset << unset << unset << "POSIX" << false;
    QTest::newRow("en_US") << unset << unset << unset << "en_US.UTF-8" << true;
    QTest::newRow("de_DE") << unset << unset << unset << "de_DE.UTF-8" << true;
    // "zhx_XX" begins with the letters zh, so a plain prefix test would wrongly choose Chinese
    // here.
    QTest::newRow("zhx is not Chinese") << unset << unset << unset << "zhx_XX" << true;
    QTest::newRow("LC_ALL wins") << unset << "de_DE"
                                 << "zh_CN"
                                 << "zh_CN" << true;
    QTest::newRow("LC_MESSAGES before LANG") << unset << unset << "zh_CN"
                                             << "en_US" << false;
    // The empty string is not null, so it reaches ChooseLanguage as "" and must be passed over
    // like an unset variable; fr_FR in LANG then decides.
    QTest::newRow("empty LC_ALL is unset") << unset << "" << unset << "fr_FR" << true;
    QTest::newRow("override en") << "en"
                                 << "zh_CN" << unset << unset << true;
    QTest::newRow("override zh") << "zh"
                                 << "en_US" << unset << unset << false;
    // "fr" is neither en nor zh, so the choice falls through to LANG and gives Chinese.
    QTest::newRow("unknown override ignored") << "fr" << unset << unset << "zh_CN" << false;
  }
  void language() {
    QFETCH(QString, tessalyLang);
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(bool, english);
    // Keeps unset and empty apart: a null QString becomes a null pointer, an empty one a pointer
    // to "". The bytes go into the caller's buffer because the returned pointer is good only while
    // that QByteArray lives unchanged.
    const auto arg = [](const QString& s, QByteArray& store) -> const char* {
      if (s.isNull()) return nullptr;
      store = s.toUtf8();
      return store.constData();
    };
    // One buffer for each argument, since all four pointers must stay valid until the call
    // returns.
    QByteArray a, b, c, d;
    const UiLanguage got =
        ChooseLanguage(arg(tessalyLang, a), arg(lcAll, b), arg(lcMessages, c), arg(lang, d));
    QCOMPARE(got == UiLanguage::English, english);
  }

  void englishCatalogueIsEmbedded() {
    // The ":/" prefix names Qt's resource system, so a catalogue that merely lies on disk does not
    // pass.
    QVERIFY(QFile::exists(QStringLiteral(":/i18n/tessaly_en.qm")));
  }

  void mulDiv_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 8 << 6 << 4 << 12;
    QTest::newRow("half rounds up") << 1 << 6 << 4 << 2;        // 1.5
    QTest::newRow("below half") << 5 << 13 << 8 << 8;           // 8.125
    QTest::newRow("above half") << 3 << 13 << 8 << 5;           // 4.875
    // Halves go away from zero: -6 / 4 = -1.5 gives -2, where adding a half and rounding down
    // would give -1.
    QTest::newRow("negative half away") << -1 << 6 << 4 << -2;  // -1.5
    // A zero divisor yields -1 instead of a division fault. -1 is also an ordinary quotient, so
    // the result alone does not tell the two apart.
    QTest::newRow("zero divisor") << 3 << 4 << 0 << -1;
  }
  void mulDiv() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, expected);
    QCOMPARE(MulDiv(a, b, c), expected);
  }

  void baseUnitsRoundLikeTemplates_data() {
    QTest::addColumn<int>("advance");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("baseX");
    QTest::addColumn<int>("baseY");
    QTest::newRow("6 wide") << 312 << 12 << 6 << 12;           // 312/26 = 12 -> (12+1)/2 = 6
    QTest::newRow("odd average") << 338 << 17 << 7 << 17;      // 13 -> 7
    // 337 / 26 is 12.96 and is cut to 12, then (12 + 1) / 2 = 6. Rounding the first division would
    // give 13 and so 7.
    QTest::newRow("truncates first") << 337 << 16 << 6 << 16;  // 12 -> 6
  }
  void baseUnitsRoundLikeTemplates() {
    QFETCH(int, advance);
    QFETCH(int, height);
    const DialogUnits u = UnitsFromMetrics(advance, height);
    // QTEST fetches the expected value from the named column itself, so baseX and baseY need no
    // QFETCH.
    QTEST(u.baseX, "baseX");
    QTEST(u.baseY, "baseY");
  }

  // The dropped part of a list holds whole rows: the extent less the closed
  // box and the frame, divided by the row height; one row at least.
  void droppedRows_data() {
    QTest::addColumn<int>("extent");
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("rows");
    QTest::newRow("page size at 2 px a unit") << 224 << 26 << 2 << 18 << 10;  // 196 / 18
    QTest::newRow("exactly fits") << 100 << 26 << 2 << 18 << 4;               // 72 / 18
    // 99 - 26 - 2 = 71 holds three rows of 18 with 17 pixels left over; a part row does not count.
    QTest::newRow("a pixel short") << 99 << 26 << 2 << 18 << 3;
    // The room is negative, 20 - 26 - 2 = -8, and the minimum of one row applies.
    QTest::newRow("no room below the box") << 20 << 26 << 2 << 18 << 1;
    QTest::newRow("no row height yet") << 224 << 26 << 2 << 0 << 1;
  }
  void droppedRows() {
    QFETCH(int, extent);
    QFETCH(int, closed);
    QFETCH(int, frame);
    QFETCH(int, row);
    QTEST(DroppedRows(extent, closed, frame, row), "rows");
  }

  // A table's drop-down list knows its extent (the table's height in
  // pixels) and keeps the closed box's height.
  void dropListsKnowTheirExtent() {
    // The last number of a DropList entry is the height with the list open: 112 units at a base
    // height of 16 are 112 * 16 / 8 = 224 pixels.
    static const ControlEntry controls[] = {{1, ControlKind::DropList, nullptr, 4, 4, 100, 112}};
    const DialogLayout layout{"Test", nullptr, 120, 140, controls};
    QWidget dialog;
    const DialogUnits units{7, 16};
    const BuiltDialog built = BuildDialog(&dialog, layout, {}, &units);
    auto* list = dynamic_cast<DropListBox*>(built.Find(1));
    QVERIFY(list);
    QCOMPARE(list->droppedExtent(), units.Y(112));
    QVERIFY(list->height() < units.Y(112));
    // A style that answers true here makes Qt lay the popup over the box like a menu and ignore
    // the limit on visible rows.
    QVERIFY(!list->style()->styleHint(QStyle::SH_ComboBox_Popup, nullptr, list));
  }

  void mappedRectanglesShareEdges() {
    const DialogUnits u{7, 17};
    const QRect a = u.Map(8, 59, 368, 139);
    const QRect b = u.Map(376, 59, 4, 139);
    QCOMPARE(a.left(), MulDiv(8, 7, 4));
    QCOMPARE(a.top(), MulDiv(59, 17, 8));
    // x() + width() is the first pixel past the rectangle; QRect::right() would be one less. Both
    // sides are 376 * 7 / 4 = 658.
    QCOMPARE(a.x() + a.width(), b.x());  // adjacent in units, adjacent in pixels
  }

  void dialogFontHasChineseGlyphs() {
    const QFont f = DialogFont();
    QCOMPARE(f.pointSize(), 9);
    QVERIFY2(QFontDatabase::writingSystems(f.family()).contains(QFontDatabase::SimplifiedChinese),
             qPrintable(f.family()));
    // A CJK face's own average width is about twice the Latin one; the units
    // come from the Latin letters.
    const DialogUnits u = UnitsOf(f);
    qInfo("dialog font %s: base units %d x %d", qPrintable(f.family()), u.baseX, u.baseY);
    // Ranges, not exact values, because the font found and the screen's resolution differ between
    // machines.
    QVERIFY(u.baseX > 3 && u.baseX < 10);
    QVERIFY(u.baseY >= 12 && u.baseY < 24);
  }

  void anchoredRect_data() {
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<QSize>("extra");
    QTest::addColumn<QRect>("expected");
    const QSize grow(30, 20), shrink(-30, -50);
    QTest::newRow("top-left stays") << unsigned(kNone) << grow << QRect(10, 10, 50, 40);
    QTest::newRow("right edge") << unsigned(kFollowRight) << grow << QRect(40, 10, 50, 40);
    QTest::newRow("bottom edge") << unsigned(kFollowBottom) << grow << QRect(10, 30, 50, 40);
    QTest::newRow("bottom-right") << unsigned(kFollowRight | kFollowBottom) << grow
                                  << QRect(40, 30, 50, 40);
    QTest::newRow("grows") << unsigned(kGrowWidth | kGrowHeight) << grow << QRect(10, 10, 80, 60);
    QTest::newRow("widens at the bottom")
        << unsigned(kGrowWidth | kFollowBottom) << grow << QRect(10, 30, 80, 40);
    // The width 50 - 30 = 20 just meets the minimum, while the height 40 - 50 = -10 is raised to
    // 5.
    QTest::newRow("shrinks to its minimum")
        << unsigned(kGrowWidth | kGrowHeight) << shrink << QRect(10, 10, 20, 5);
    // Only sizes have a minimum; a moved edge may pass zero, 10 - 50 = -40.
    QTest::newRow("moves up") << unsigned(kFollowBottom) << shrink << QRect(10, -40, 50, 40);
  }
  void anchoredRect() {
    QFETCH(unsigned, flags);
    QFETCH(QSize, extra);
    QTEST(AnchoredRect(QRect(10, 10, 50, 40), flags, extra, QSize(20, 5)), "expected");
  }

  void builderPlacesControlsInTableOrder() {
    // Cancel comes last in the table though it sits beside OK, so a focus order taken from
    // positions would fail the check at the end.
    static const ControlEntry controls[] = {
        {1, ControlKind::DefaultPushButton, "确定", 10, 10, 50, 14},
        {-1, ControlKind::Label, "名称:", 10, 30, 40, 8},
        {1001, ControlKind::Edit, nullptr, 55, 28, 80, 13, kPassword},
        {1002, ControlKind::DropList, nullptr, 55, 45, 80, 60, kDisabled},
        {2, ControlKind::PushButton, "取消", 70, 10, 50, 14},
    };
    const DialogLayout entry{"TestDlg", "测试", 150, 80, controls};
    QWidget dialog;
    const DialogUnits units{7, 17};
    const BuiltDialog built = BuildDialog(&dialog, entry, {}, &units);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("测试"));
    QCOMPARE(dialog.size(), QSize(units.X(150), units.Y(80)));
    QCOMPARE(built.controls.size(), std::size(controls));
    for (const BuiltControl& c : built.controls) {
      const QRect want = ControlRect(*c.entry, units);
      const QRect got = c.widget->geometry();
      QCOMPARE(got.topLeft(), want.topLeft());
      QCOMPARE(got.width(), want.width());
      // A drop list's table height includes the open part, so its closed box is not compared with
      // it.
      if (c.entry->kind != ControlKind::DropList) QCOMPARE(got.height(), want.height());
    }
    QVERIFY(built.Get<QPushButton>(1)->isDefault());
    QCOMPARE(built.Get<QPushButton>(2)->text(), QStringLiteral("取消"));
    QCOMPARE(built.Get<QLineEdit>(1001)->echoMode(), QLineEdit::Password);
    QVERIFY(!built.Get<QComboBox>(1002)->isEnabled());
    // The label was built and counted above, but -1 is no id to look up by.
    QCOMPARE(built.Find(-1), nullptr);
    // Tab order follows the table: OK, the edit, the list, Cancel.
    QList<QWidget*> order;
    // The focus chain is a ring that also holds widgets Tab does not stop at, such as the label,
    // so those are passed over. The disabled list still counts, as only the focus policy is asked.
    // With fewer than four stops the walk would come round to OK again and the comparison would
    // fail.
    for (QWidget* w = built.Find(1); order.size() < 4; w = w->nextInFocusChain()) {
      if (w->focusPolicy() & Qt::TabFocus) order.append(w);
    }
    QCOMPARE(order,
             (QList<QWidget*>{built.Find(1), built.Find(1001), built.Find(1002), built.Find(2)}));
  }
};

// Supplies a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(GuiBaseTest)
#include "gui_base_test.moc"
