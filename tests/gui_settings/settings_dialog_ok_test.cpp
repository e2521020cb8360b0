// OK in the settings dialog (offscreen, real event loop): each control's
// value reaches its field and no other, and a number edit that holds no
// number keeps the dialog open.
#include <QtTest>

#include "tests/gui_settings/settings_dialog_support.h"
#include "ui/settings/page_setup_page.h"
#include "ui/settings/pdf_info_page.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::testing;

// Drives the dialog through RunOptions, which runs it modally on a record and calls the given
// lambda once it is visible; the lambda changes controls and presses OK or Cancel. Afterwards the
// test compares the record, field by field as text, with a copy or an expected value. Most tests
// start from Sample, whose encryption and section texts are on, so that the dependent controls can
// be used. A MessageCatcher, where present, must be alive before the dialog runs, since it answers
// the message boxes that would otherwise block.
class SettingsDialogOkTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row changes one control and presses OK; exactly that field changes.
  void okCopiesTheChangedField_data() {
    // Tab and id together name a control, because ids repeat between pages: 1034 is the user
    // password on tab 1 and the DPI on tab 2.
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("title") << 0 << 1026 << "年度报告"
                           << "title"
                           << "年度报告";
    QTest::newRow("subject") << 0 << 1027 << "s"
                             << "subject"
                             << "s";
    // Blanks around a text are part of it and must reach the record.
    QTest::newRow("author") << 0 << 1028 << " a "
                            << "author"
                            << " a ";
    // Nothing is typed after the edit is cleared, so the sample's "k1, k2" must become empty.
    QTest::newRow("keywords") << 0 << 1029 << ""
                              << "keywords"
                              << "";
    QTest::newRow("creator") << 0 << 1030 << "c"
                             << "creator"
                             << "c";
    QTest::newRow("owner password") << 1 << 1033 << "secret"
                                    << "ownerPassword"
                                    << "secret";
    QTest::newRow("user password") << 1 << 1034 << ""
                                   << "userPassword"
                                   << "";
    QTest::newRow("dpi") << 2 << 1034 << "300"
                         << "dpi"
                         << "300";
    // OK asks only that the edit holds a number; zero passes, as do the negative and the huge
    // margin below.
    QTest::newRow("dpi zero") << 2 << 1034 << "0"
                              << "dpi"
                              << "0";
    // Blanks around a number are accepted, and the field then reads back as plain 2.5.
    QTest::newRow("top margin with blanks") << 2 << 1035 << " 2.5 "
                                            << "marginTopMm"
                                            << "2.5";
    QTest::newRow("bottom margin negative") << 2 << 1036 << "-10"
                                            << "marginBottomMm"
                                            << "-10";
    QTest::newRow("left margin") << 2 << 1037 << "0.1"
                                 << "marginLeftMm"
                                 << "0.1";
    // The expected text is the field's own way of writing the number, hence 1e+300 and not what
    // was typed.
    QTest::newRow("right margin huge") << 2 << 1038 << "1e300"
                                       << "marginRightMm"
                                       << "1e+300";
    // OK stores the outer blanks as typed; section texts are trimmed when the dialog opens, not
    // when it closes.
    QTest::newRow("header text") << 3 << 1041 << "  H  "
                                 << "headerText"
                                 << "  H  ";
    QTest::newRow("footer text") << 3 << 1043 << "F"
                                 << "footerText"
                                 << "F";
    QTest::newRow("watermark text") << 3 << 1045 << "机密"
                                    << "watermarkText"
                                    << "机密";
    // A leading plus sign is accepted and does not come back in the stored value.
    QTest::newRow("watermark size") << 3 << 1047 << "+7"
                                    << "watermarkSizeMm"
                                    << "7";
  }
  void okCopiesTheChangedField() {
    QFETCH(int, tab);
    QFETCH(int, id);
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // A default record would not do here: its password and watermark edits are disabled and the
    // check on the edit below would fail.
    ConversionSettings s = Sample();
    const ConversionSettings before = s;
    MessageCatcher messages;
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      // The page has to be in front first, or its edit would not be visible.
      d.TabBar()->setCurrentIndex(tab);
      QLineEdit* edit = d.PageOfTab(tab)->Get<QLineEdit>(id);
      QVERIFY(edit->isVisible() && edit->isEnabled());
      // Selecting all and pressing Delete empties the edit, so the sample's old text cannot mix
      // with the typed one, and an empty row still makes a change.
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      Type(edit, typed);
      // Shows that the edit took each character as sent, before OK is blamed for a wrong value.
      QCOMPARE(edit->text(), typed);
      d.OkButton()->click();
    });
    // QVERIFY and QCOMPARE return only from the lambda, so the test itself must ask whether one of
    // them failed.
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(accepted);
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(ValueOf(s, field), expected);
    // The changed field is set back to its old value and the whole records are compared, so a
    // second field changed by mistake shows up as a differing line.
    QCOMPARE(Dump(WithField(s, before, field)), Dump(before));
  }

  void okTakesClicksAndLists_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("item");  // list item to choose; -1 clicks the button
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // Clicking a check box flips the sample's value, so encrypt and print go from 1 to 0 while
    // copy goes from 0 to 1.
    QTest::newRow("encrypt off") << 1 << 1027 << -1 << "encrypt"
                                 << "0";
    QTest::newRow("print") << 1 << 1028 << -1 << "allowPrint"
                           << "0";
    QTest::newRow("copy") << 1 << 1029 << -1 << "allowCopy"
                          << "1";
    QTest::newRow("modify") << 1 << 1030 << -1 << "allowModify"
                            << "0";
    QTest::newRow("128 bits") << 1 << 1032 << -1 << "key128"
                              << "1";
    // The sample already has key128 at 0; clicking the chosen button again must not clear it.
    QTest::newRow("40 bits again") << 1 << 1031 << -1 << "key128"
                                   << "0";
    // The stored value is the item's index in the list. The sample holds 1, 2 and 4 for these
    // three fields, so each row makes a real change.
    QTest::newRow("header align right") << 3 << 1050 << 2 << "headerAlign"
                                        << "2";
    QTest::newRow("footer align left") << 3 << 1051 << 0 << "footerAlign"
                                       << "0";
    QTest::newRow("position bottom right") << 3 << 1046 << 8 << "watermarkPosition"
                                           << "8";
  }
  void okTakesClicksAndLists() {
    QFETCH(int, tab);
    QFETCH(int, id);
    QFETCH(int, item);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    ConversionSettings s = Sample();
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      d.TabBar()->setCurrentIndex(tab);
      QWidget* control = d.PageOfTab(tab)->Control(id);
      if (item < 0) {
        qobject_cast<QAbstractButton*>(control)->click();
      } else {
        // A failed choice returns from the lambda before OK; RunOptions then rejects the dialog it
        // finds still open.
        QVERIFY(ChooseItem(qobject_cast<QComboBox*>(control), item));
      }
      d.OkButton()->click();
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(accepted);
    QCOMPARE(ValueOf(s, field), expected);
  }

  // A number edit that does not hold a number: the message, the page in
  // front with the field focused, the dialog open; Cancel then leaves the
  // record as it was.
  void numberFieldsMustHoldNumbers_data() {
    QTest::addColumn<QList<int>>("tabs");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("frontTab");
    QTest::addColumn<int>("focusId");
    QTest::newRow("letters in DPI")
        << QList<int>{2} << QList<int>{1034} << QStringList{"abc"} << 2 << 1034;
    QTest::newRow("empty top margin")
        << QList<int>{2} << QList<int>{1035} << QStringList{""} << 2 << 1035;
    // The decimal separator is a point; a comma makes the text no number.
    QTest::newRow("decimal comma bottom")
        << QList<int>{2} << QList<int>{1036} << QStringList{"2,5"} << 2 << 1036;
    QTest::newRow("blank inside left")
        << QList<int>{2} << QList<int>{1037} << QStringList{"1 0"} << 2 << 1037;
    // The whole text must be a number; a valid start such as 5 is not enough.
    QTest::newRow("unit after right")
        << QList<int>{2} << QList<int>{1038} << QStringList{"5mm"} << 2 << 1038;
    QTest::newRow("letters in size")
        << QList<int>{3} << QList<int>{1047} << QStringList{"big"} << 3 << 1047;
    // The watermark size is filled in first, yet the right margin is reported: pages are checked
    // in a fixed order, not in the order of editing.
    QTest::newRow("size and right margin: the page setting comes first")
        << QList<int>{3, 2} << QList<int>{1047, 1038} << QStringList{"x", "y"} << 2 << 1038;
    // Within the page the top margin (1035) comes before the right one (1038), whichever was
    // filled in first.
    QTest::newRow("two margins: the first in order")
        << QList<int>{2, 2} << QList<int>{1038, 1035} << QStringList{"y", "x"} << 2 << 1035;
  }
  void numberFieldsMustHoldNumbers() {
    QFETCH(QList<int>, tabs);
    QFETCH(QList<int>, ids);
    QFETCH(QStringList, typed);
    QFETCH(int, frontTab);
    QFETCH(int, focusId);
    ConversionSettings s = Sample();
    const ConversionSettings before = s;
    MessageCatcher messages;
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      for (int i = 0; i < tabs.size(); ++i) {
        // Setting the text directly works on pages that are not in front, so no tab needs
        // switching here.
        d.PageOfTab(tabs[i])->Get<QLineEdit>(ids[i])->setText(typed[i]);
      }
      // Other pages' edits are changed too: nothing may come back.
      d.PdfInfoPage()->Get<QLineEdit>(1026)->setText("changed");
      // Starting from PDF Info makes sure that it is OK that brings the faulty page forward.
      d.TabBar()->setCurrentIndex(0);
      d.OkButton()->click();
      // The catcher's timer answers the box while click() is still waiting, so the text is already
      // there on return. One entry is expected even when two edits are wrong.
      QCOMPARE(messages.texts, QStringList{QStringLiteral("请输入一个数字。")});
      QVERIFY(d.isVisible());
      QCOMPARE(d.TabBar()->currentIndex(), frontTab);
      QCOMPARE(VisiblePages(d), 1);
      QLineEdit* field = d.PageOfTab(frontTab)->Get<QLineEdit>(focusId);
      // The dialog's focusWidget is asked, not hasFocus, because it does not depend on the window
      // being active.
      QCOMPARE(d.focusWidget(), field);
      // The whole content is selected, so typing replaces it; for an empty edit both sides are
      // empty.
      QCOMPARE(field->selectedText(), field->text());
      d.CancelButton()->click();
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(!accepted);
    QCOMPARE(Dump(s), Dump(before));
  }

  // A refused OK must leave the same dialog usable: the number is corrected in place and the
  // second OK closes it.
  void fixedNumberThenOk() {
    ConversionSettings s;
    MessageCatcher messages;
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      QLineEdit* dpi = d.PageSetupPage()->Get<QLineEdit>(1034);
      dpi->setText("abc");
      d.OkButton()->click();
      QVERIFY(d.isVisible());
      dpi->setText(" 96 ");
      d.OkButton()->click();
      QVERIFY(!d.isVisible());
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(accepted);
    // Only the first OK may raise a message.
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(s.dpi, 96.0);
  }
};

QTEST_MAIN(SettingsDialogOkTest)
#include "settings_dialog_ok_test.moc"
