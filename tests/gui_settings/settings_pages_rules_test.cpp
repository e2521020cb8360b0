// The rules of the Encrypt and Watermark pages (offscreen, real event loop):
// encryption off and on keeps the rest, the section boxes and the insert
// lists.
#include <QCheckBox>
#include <QtTest>

#include "tests/gui_settings/settings_dialog_support.h"
#include "ui/settings/encrypt_page.h"
#include "ui/settings/watermark_page.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::testing;

// Each test hands RunOptions a settings record and a lambda that works the pages' controls by
// numeric id, then checks what the dialog left in the record. A QVERIFY or QCOMPARE that fails
// inside a lambda returns from the lambda only, so the tests ask QTest::currentTestFailed() after
// the run and stop there. Slots ending in _data supply the rows for the slot of the same name.
class SettingsPagesRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void encryptionOffAndOnKeepsTheRest() {
    ConversionSettings s = Sample();  // encryption on, print and modify allowed, 40 bits
    // Copied before the first run, because RunOptions is given s itself and the last comparison
    // needs the starting state.
    const ConversionSettings before = s;
    // Off, then OK: only the flag changes.
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      const CEncryptPage* e = d.EncryptPage();
      e->Get<QCheckBox>(1027)->click();
      // Box 1027 governs controls 1028 to 1034. They must be greyed out but keep their contents,
      // which the next checks read from the disabled controls.
      for (int id = 1028; id <= 1034; ++id) QVERIFY(!e->Control(id)->isEnabled());
      QVERIFY(Checked(e->Control(1028)) && !Checked(e->Control(1029)) && Checked(e->Control(1030)));
      QVERIFY(Checked(e->Control(1031)));
      QCOMPARE(Text(e->Control(1033)), QStringLiteral("owner"));
      d.OkButton()->click();
    }));
    // Without this check a lambda cut short by a failure would go on to the comparisons below.
    QVERIFY(!QTest::currentTestFailed());
    ConversionSettings expected = before;
    expected.encrypt = 0;
    QCOMPARE(Dump(s), Dump(expected));
    // Opened again: the states are shown disabled; on again and OK gives the
    // record back as it was.
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      // This run starts from the record the first OK left, so the values shown here depend on that
      // OK having stored the disabled controls too.
      const CEncryptPage* e = d.EncryptPage();
      QVERIFY(!Checked(e->Control(1027)));
      QVERIFY(Checked(e->Control(1028)) && !e->Control(1028)->isEnabled());
      QCOMPARE(Text(e->Control(1034)), QStringLiteral("user"));
      e->Get<QCheckBox>(1027)->click();
      for (int id = 1028; id <= 1034; ++id) QVERIFY(e->Control(id)->isEnabled());
      // Off and on within one opening keeps them too.
      e->Get<QCheckBox>(1027)->click();
      // The box was on before these two clicks, so it ends on and OK has to store the flag as set
      // again.
      e->Get<QCheckBox>(1027)->click();
      d.OkButton()->click();
    }));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(Dump(s), Dump(before));
  }

  // ---- Watermark page ----

  void clearedBoxEmptiesItsText_data() {
    // box is a section's check box, edit its text field and others the further controls enabled
    // along with it; field is the name under which ValueOf finds the text in the record.
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QList<int>>("others");
    QTest::addColumn<QString>("field");
    QTest::newRow("header") << 1040 << 1041 << QList<int>{1050, 1048} << "headerText";
    QTest::newRow("footer") << 1042 << 1043 << QList<int>{1051, 1049} << "footerText";
    QTest::newRow("watermark") << 1044 << 1045 << QList<int>{1046, 1047} << "watermarkText";
  }
  void clearedBoxEmptiesItsText() {
    QFETCH(int, box);
    QFETCH(int, edit);
    QFETCH(QList<int>, others);
    QFETCH(QString, field);
    // Cleared and OK: the text comes back empty.
    ConversionSettings s = Sample();
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      const CWatermarkPage* w = d.WatermarkPage();
      // Unlike the encryption box, a section box empties its text as soon as it is cleared, before
      // OK is pressed.
      w->Get<QCheckBox>(box)->click();
      QCOMPARE(Text(w->Control(edit)), QString());
      QVERIFY(!w->Control(edit)->isEnabled());
      for (int id : others) QVERIFY(!w->Control(id)->isEnabled());
      d.OkButton()->click();
    }));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(ValueOf(s, field), QString());
    ConversionSettings expected = Sample();
    // The three texts are taken over from the result, so the Dump comparison is about the
    // remaining fields; the cleared text was checked just above.
    expected.headerText = s.headerText;
    expected.footerText = s.footerText;
    expected.watermarkText = s.watermarkText;
    QCOMPARE(Dump(s), Dump(expected));

    // Cleared and checked again: enabled, still empty; OK keeps it empty.
    s = Sample();
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      const CWatermarkPage* w = d.WatermarkPage();
      w->Get<QCheckBox>(box)->click();
      // The second click enables the section again but cannot bring the text back, since the first
      // click emptied the edit itself.
      w->Get<QCheckBox>(box)->click();
      QVERIFY(Checked(w->Control(box)));
      QVERIFY(w->Control(edit)->isEnabled());
      for (int id : others) QVERIFY(w->Control(id)->isEnabled());
      QCOMPARE(Text(w->Control(edit)), QString());
      d.OkButton()->click();
    }));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(ValueOf(s, field), QString());
  }

  void checkedBoxWithEmptyEditGivesNoText_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("field");
    QTest::newRow("header") << 1040 << "headerText";
    QTest::newRow("footer") << 1042 << "footerText";
    QTest::newRow("watermark") << 1044 << "watermarkText";
  }
  void checkedBoxWithEmptyEditGivesNoText() {
    QFETCH(int, box);
    QFETCH(QString, field);
    ConversionSettings s;
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      d.WatermarkPage()->Get<QCheckBox>(box)->click();
      QVERIFY(Checked(d.WatermarkPage()->Control(box)));
      d.OkButton()->click();
    }));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(ValueOf(s, field), QString());
    // A checked box with nothing typed leaves no trace: the dumped record equals a default one.
    QCOMPARE(Dump(s), Dump(ConversionSettings{}));
  }

  void insertListsAppendTokens_data() {
    // start is the text already in the record, typed is keyed in before any choice, and items are
    // the list indices chosen one after another.
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("field");
    // The same item chosen twice running must append twice.
    QTest::newRow("time twice on an empty header")
        << 1048 << 1041 << ""
        << "" << QList<int>{0, 0} << "~hour : mintute~~hour : mintute~"
        << "headerText";
    // The blank comes from the token of item 5, " ~page NO~", so "Page" becomes "Page ~page NO~".
    QTest::newRow("page number keeps its blank") << 1049 << 1043 << "Page"
                                                 << "" << QList<int>{5} << "Page ~page NO~"
                                                 << "footerText";
    QTest::newRow("every item in order")
        << 1048 << 1041 << ""
        << "" << QList<int>{0, 1, 2, 3, 4, 5}
        << "~hour : mintute~~month, date, year~~year-month-date~~month / date / year~~filename~ "
           "~page NO~"
        << "headerText";
    // The caret is back at 0 when the item is chosen; inserting there would give
    // "~year-month-date~ab" instead.
    QTest::newRow("appended after typed text, not at the caret")
        << 1049 << 1043 << ""
        << "ab" << QList<int>{2} << "ab~year-month-date~"
        << "footerText";
    QTest::newRow("file name on the footer") << 1049 << 1043 << "x"
                                             << "" << QList<int>{4, 4} << "x~filename~~filename~"
                                             << "footerText";
  }
  void insertListsAppendTokens() {
    QFETCH(int, list);
    QFETCH(int, edit);
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QList<int>, items);
    QFETCH(QString, expected);
    QFETCH(QString, field);
    ConversionSettings s;
    // Both texts get the start value, so a row works for either edit without a case here.
    s.headerText = start.toStdString();
    s.footerText = start.toStdString();
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      CWatermarkPage* w = d.WatermarkPage();
      // The tab is brought to the front first, since a hidden widget cannot hold the keyboard
      // focus for typing.
      d.TabBar()->setCurrentIndex(3);
      const int box = edit == 1041 ? 1040 : 1042;
      // Click only a clear box: clicking a checked one would clear it and empty the start text.
      if (!Checked(w->Control(box))) w->Get<QCheckBox>(box)->click();
      QLineEdit* e = w->Get<QLineEdit>(edit);
      if (!typed.isEmpty()) {
        e->setCursorPosition(0);
        Type(e, typed);
        e->setCursorPosition(0);  // the token still goes to the end
      }
      auto* combo = w->Get<QComboBox>(list);
      // Nothing is selected at first. If the list stood on item 0, picking that item would be no
      // change of index.
      QCOMPARE(combo->currentIndex(), -1);
      for (int item : items) QVERIFY(ChooseItem(combo, item));
      QCOMPARE(e->text(), expected);
      d.OkButton()->click();
    });
    // Asked before accepted, so a failed step in the lambda is what ends the test.
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(accepted);
    QCOMPARE(ValueOf(s, field), expected);
  }

  void insertLeavesABadSizeForOk() {
    ConversionSettings s;
    s.headerText = "h";
    MessageCatcher messages;
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      CWatermarkPage* w = d.WatermarkPage();
      d.TabBar()->setCurrentIndex(3);
      // The size edit 1047 is enabled only while the watermark box is checked.
      w->Get<QCheckBox>(1044)->click();
      w->Get<QLineEdit>(1047)->setText("abc");
      // Choosing an insert item must neither complain about the unreadable size nor alter it; the
      // token is appended all the same.
      QVERIFY(ChooseItem(w->HeaderInsertList(), 4));
      QCOMPARE(messages.texts, QStringList());
      QCOMPARE(Text(w->Control(1047)), QStringLiteral("abc"));
      QCOMPARE(Text(w->Control(1041)), QStringLiteral("h~filename~"));
      d.OkButton()->click();
      // OK is where the size is judged: one message appears and the focus moves to the edit at
      // fault.
      QCOMPARE(messages.texts.size(), 1);
      QCOMPARE(d.focusWidget(), w->Control(1047));
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(!accepted);
    // The edit already showed "h~filename~", but a dialog that was not accepted must leave the
    // record's text alone.
    QCOMPARE(s.headerText, std::string("h"));
  }
};

QTEST_MAIN(SettingsPagesRulesTest)
#include "settings_pages_rules_test.moc"
