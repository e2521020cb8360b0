// Leaving the settings dialog without OK, and the keyboard inside its pages
// (offscreen, real event loop): Cancel, Escape and the close box keep only
// the trimming; Enter is dropped by three pages and presses OK elsewhere.
#include <QCheckBox>
#include <QtTest>

#include "tests/gui_settings/settings_dialog_support.h"
#include "ui/settings/encrypt_page.h"
#include "ui/settings/page_setup_page.h"
#include "ui/settings/pdf_info_page.h"
#include "ui/settings/watermark_page.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::testing;

// Most checks run inside the callback given to RunOptions. A failed QVERIFY or QCOMPARE there
// returns only from the lambda, so the test function must ask currentTestFailed() afterwards
// before it goes on.
class SettingsDialogKeysTest : public QObject {
  Q_OBJECT
 private slots:
  void cancelKeepsOnlyTheTrimming_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("Escape key") << "escape";
    QTest::newRow("close box") << "close";
  }
  void cancelKeepsOnlyTheTrimming() {
    QFETCH(QString, how);
    ConversionSettings s = Sample();
    // Blanks at both ends here and a leading tab below: both must be gone from the record even
    // though OK is never pressed. The blanks inside the header stay.
    s.headerText = "  ~hour : mintute~ ";
    s.watermarkText = "\tDRAFT";
    // Copied after the padding is set, so the record may differ from its opening state in these
    // two strings alone.
    ConversionSettings expected = s;
    expected.headerText = "~hour : mintute~";
    expected.watermarkText = "DRAFT";
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      // Changes values on four pages before leaving, so the final comparison covers more than the
      // two trimmed texts.
      d.PdfInfoPage()->Get<QLineEdit>(1026)->setText("other");
      d.EncryptPage()->Get<QCheckBox>(1027)->click();
      d.PageSetupPage()->Get<QLineEdit>(1034)->setText("600");
      d.WatermarkPage()->Get<QCheckBox>(1042)->click();
      QVERIFY(ChooseItem(d.WatermarkPage()->HeaderInsertList(), 1));
      d.WatermarkPage()->PositionList()->setCurrentIndex(7);
      if (how == "cancel") {
        d.CancelButton()->click();
      } else if (how == "escape") {
        // The key goes to an edit on a page, not to the dialog itself, so the page has to let
        // Escape through.
        QTest::keyClick(d.PdfInfoPage()->Control(1026), Qt::Key_Escape);
      } else {
        d.close();
      }
      QVERIFY(!d.isVisible());
    });
    QVERIFY(!QTest::currentTestFailed());
    // A false return means OK was not taken. It does not mean the record is untouched, since the
    // trimming is written back all the same.
    QVERIFY(!accepted);
    QCOMPARE(Dump(s), Dump(expected));
  }

  // ---- keys ----

  void keysInsideThePages_data() {
    QTest::addColumn<int>("tab");  // -1: the tab row, -2: a dialog button
    // Looked up on the page of the tab, or on the dialog itself for -2. The tab row ignores it,
    // hence the 0 there.
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("outcome");  // open, accepted, rejected
    // Plain ints, because a value streamed into a row must have exactly the type of its column.
    const int ret = Qt::Key_Return;
    const int ent = Qt::Key_Enter;
    const int esc = Qt::Key_Escape;
    QTest::newRow("Return in title") << 0 << 1026 << ret << "open";
    QTest::newRow("keypad Enter in creator") << 0 << 1030 << ent << "open";
    QTest::newRow("Return on the encrypt box") << 1 << 1027 << ret << "open";
    QTest::newRow("Return on a level button") << 1 << 1032 << ret << "open";
    QTest::newRow("Return in a password") << 1 << 1033 << ret << "open";
    QTest::newRow("Return in DPI") << 2 << 1034 << ret << "open";
    QTest::newRow("Enter in a margin") << 2 << 1038 << ent << "open";
    // Of the page rows, only those of tab 3 expect Return to press OK; on tabs 0, 1, 2 and 4
    // Return and Enter leave the dialog open.
    QTest::newRow("Return in the header: OK") << 3 << 1041 << ret << "accepted";
    QTest::newRow("Return on the position list: OK") << 3 << 1046 << ret << "accepted";
    QTest::newRow("Return on the tab row: OK") << -1 << 0 << ret << "accepted";
    QTest::newRow("Return on Cancel: Cancel") << -2 << 2 << ret << "rejected";
    QTest::newRow("Return on OK: OK") << -2 << 1 << ret << "accepted";
    QTest::newRow("Escape in title") << 0 << 1026 << esc << "rejected";
    QTest::newRow("Escape in a margin") << 2 << 1035 << esc << "rejected";
    QTest::newRow("Escape in the watermark text") << 3 << 1045 << esc << "rejected";
    QTest::newRow("Return on the lossless box") << 4 << 1060 << ret << "open";
    QTest::newRow("Return in the languages") << 4 << 1064 << ret << "open";
    QTest::newRow("Escape on the method list") << 4 << 1062 << esc << "rejected";
  }
  void keysInsideThePages() {
    QFETCH(int, tab);
    QFETCH(int, id);
    QFETCH(int, key);
    QFETCH(QString, outcome);
    ConversionSettings s = Sample();
    const ConversionSettings before = s;
    // Remains "open" when the page swallows the key; accepted must then be false as well.
    QString result = "open";
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      QWidget* target = d.TabBar();
      if (tab == -2) target = d.Control(id);
      if (tab >= 0) {
        // The page must be the current one before its control is focused, as a widget on a hidden
        // page cannot take the focus.
        d.TabBar()->setCurrentIndex(tab);
        target = d.PageOfTab(tab)->Control(id);
      }
      target->setFocus();
      QTest::keyClick(target, static_cast<Qt::Key>(key));
      // Visibility is tested first because result() of a dialog that is still open already reads
      // 0, which equals Rejected.
      if (!d.isVisible()) result = d.result() == QDialog::Accepted ? "accepted" : "rejected";
    });
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(result, outcome);
    QCOMPARE(accepted, outcome == "accepted");
    // Holds for the accepted rows too: OK without an edit must write back the values the pages
    // were filled with.
    QCOMPARE(Dump(s), Dump(before));  // nothing was changed before the key
  }

  // One edit from each of the first four tabs; each id must name a QLineEdit, as the test fetches
  // it by that type.
  void deleteKeyEditsText_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("id");
    QTest::newRow("title") << 0 << 1026;
    QTest::newRow("password") << 1 << 1033;
    QTest::newRow("margin") << 2 << 1035;
    QTest::newRow("header") << 3 << 1041;
  }
  void deleteKeyEditsText() {
    QFETCH(int, tab);
    QFETCH(int, id);
    auto dialog = Open(Sample());
    dialog->TabBar()->setCurrentIndex(tab);
    QLineEdit* e = dialog->PageOfTab(tab)->Get<QLineEdit>(id);
    e->setText("abc");
    e->setFocus();
    // setText leaves the cursor at the end, where Delete has nothing to remove. From position 0 it
    // takes the "a" of "abc" and leaves "bc".
    e->setCursorPosition(0);
    QTest::keyClick(e, Qt::Key_Delete);
    QCOMPARE(e->text(), QStringLiteral("bc"));
    QVERIFY(dialog->isVisible());
  }
};

QTEST_MAIN(SettingsDialogKeysTest)
#include "settings_dialog_keys_test.moc"
