// What the settings dialog shows when it opens (offscreen, real event loop):
// the defaults and a sample on every page, the lists' items, the section
// boxes from the trimmed texts, and Restore defaults.
#include <QtTest>

#include "tests/gui_settings/settings_dialog_support.h"
#include "ui/settings/encrypt_page.h"
#include "ui/settings/page_setup_page.h"
#include "ui/settings/pdf_info_page.h"
#include "ui/settings/watermark_page.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::testing;

// Compares what the dialog's controls show with the record it was opened on. Plain display checks
// use Open, which copies a record in and shows the dialog without running it modally; checks on
// what returns to the record use RunOptions and press OK or Cancel inside its lambda. Controls are
// reached by page and id, and the enabled state is checked along with the values, because the
// encryption box and the three section boxes decide which other controls can be used.
class SettingsDialogOpenTest : public QObject {
  Q_OBJECT
 private slots:
  void defaultsOnEveryPage() {
    auto dialog = Open(ConversionSettings{});
    // PDF Info in front, five empty edits.
    QVERIFY(dialog->PdfInfoPage()->isVisible());
    // Ids 1026 to 1030 are the title, subject, author, keywords and creator edits.
    for (int id = 1026; id <= 1030; ++id)
      QCOMPARE(Text(dialog->PdfInfoPage()->Control(id)), QString());

    // Encrypt: everything cleared and disabled except the box itself; 128-bit chosen.
    const CEncryptPage* e = dialog->EncryptPage();
    QVERIFY(!Checked(e->Control(1027)));
    // This box must stay enabled, or encryption could never be switched on from the defaults.
    QVERIFY(e->Control(1027)->isEnabled());
    for (int id : {1028, 1029, 1030}) QVERIFY(!Checked(e->Control(id)));
    QVERIFY(!Checked(e->Control(1031)));
    QVERIFY(Checked(e->Control(1032)));
    // The range covers the three permission boxes, the two key length buttons and the two password
    // edits, which depend on the box above.
    for (int id = 1028; id <= 1034; ++id)
      QVERIFY2(!e->Control(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : {1033, 1034}) {
      QCOMPARE(Text(e->Control(id)), QString());
      // Password mode hides only what is drawn; text() still returns the real content, which the
      // sample test relies on.
      QCOMPARE(e->Get<QLineEdit>(id)->echoMode(), QLineEdit::Password);
    }

    // Page setting: 72 and four zeros.
    const CPageSetupPage* p = dialog->PageSetupPage();
    // Whole numbers are shown without a decimal point: 72, not 72.0.
    QCOMPARE(Text(p->Control(1034)), QStringLiteral("72"));
    for (int id = 1035; id <= 1038; ++id) QCOMPARE(Text(p->Control(id)), QStringLiteral("0"));

    // Watermark: three cleared boxes, nine disabled controls, first items, size 4.
    const CWatermarkPage* w = dialog->WatermarkPage();
    for (int id : {1040, 1042, 1044}) QVERIFY(!Checked(w->Control(id)));
    // Three controls for each section in turn: header, footer, watermark. Each trio is disabled
    // while its section's text is empty.
    for (int id : {1041, 1050, 1048, 1043, 1051, 1049, 1045, 1046, 1047}) {
      QVERIFY2(!w->Control(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    QCOMPARE(w->HeaderAlignList()->currentText(), QStringLiteral("左边"));
    QCOMPARE(w->FooterAlignList()->currentText(), QStringLiteral("左边"));
    QCOMPARE(w->PositionList()->currentText(), QStringLiteral("左顶部"));
    QCOMPARE(Text(w->Control(1047)), QStringLiteral("4"));
    QCOMPARE(w->HeaderInsertList()->count(), 6);
    // The insert lists have items but none chosen, unlike the alignment and position lists, which
    // show their first item.
    QCOMPARE(w->HeaderInsertList()->currentIndex(), -1);
    QCOMPARE(w->FooterInsertList()->currentIndex(), -1);
  }

  void listsHoldTheirItems() {
    CSettingsDlg dialog;
    const CWatermarkPage* w = dialog.WatermarkPage();
    // Collects the item texts in list order, so a comparison catches a wrong order as well as a
    // wrong text.
    const auto items = [](const QComboBox* list) {
      QStringList out;
      for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
      return out;
    };
    const QStringList align{"左边", "居中对齐(C)", "右边"};
    QCOMPARE(items(w->HeaderAlignList()), align);
    QCOMPARE(items(w->FooterAlignList()), align);
    // The nine positions run row by row from the top left. The index is what the record stores, so
    // 4 is the centre and 8 the bottom right; reordering the items would change the meaning of
    // stored values.
    QCOMPARE(items(w->PositionList()),
             (QStringList{"左顶部", "上边", "右顶部", "左边", "居中对齐(C)", "右边", "左底部",
                          "下边", "右底部"}));
    // Both insert lists share this order. The last item has a blank after its colon, and the
    // comparison is exact.
    const QStringList inserts{"时间:~小时 : 分钟~",  "日期:~月, 日, 年~",   "日期:~年-月-日~",
                              "日期:~月 / 日 / 年~", "文件名称:~文件名称~", "页码: ~页面编号~"};
    QCOMPARE(items(w->HeaderInsertList()), inserts);
    QCOMPARE(items(w->FooterInsertList()), inserts);
  }

  void sampleValuesShown() {
    auto dialog = Open(Sample());
    QCOMPARE(Text(dialog->PdfInfoPage()->Control(1026)), QStringLiteral("标题 T"));
    QCOMPARE(Text(dialog->PdfInfoPage()->Control(1029)), QStringLiteral("k1, k2"));
    const CEncryptPage* e = dialog->EncryptPage();
    QVERIFY(Checked(e->Control(1027)));
    QVERIFY(Checked(e->Control(1028)));
    QVERIFY(!Checked(e->Control(1029)));
    QVERIFY(Checked(e->Control(1030)));
    // The sample's key128 of 0 selects the 40-bit button, the opposite of the default.
    QVERIFY(Checked(e->Control(1031)));
    // With encryption on, the same seven controls that the defaults leave disabled must all be
    // enabled.
    for (int id = 1028; id <= 1034; ++id) QVERIFY(e->Control(id)->isEnabled());
    QCOMPARE(Text(e->Control(1033)), QStringLiteral("owner"));
    QCOMPARE(Text(e->Control(1034)), QStringLiteral("user"));
    const CPageSetupPage* p = dialog->PageSetupPage();
    // DPI, then the top, bottom, left and right margins, matching ids 1034 to 1038; id 1037, for
    // instance, takes numbers[3], the left margin of -3.
    const QStringList numbers{"150", "1.5", "2", "-3", "4.25"};
    for (int id = 1034; id <= 1038; ++id) QCOMPARE(Text(p->Control(id)), numbers[id - 1034]);
    const CWatermarkPage* w = dialog->WatermarkPage();
    QCOMPARE(w->HeaderAlignList()->currentIndex(), 1);
    QCOMPARE(w->FooterAlignList()->currentIndex(), 2);
    QCOMPARE(w->PositionList()->currentIndex(), 4);
    QCOMPARE(Text(w->Control(1047)), QStringLiteral("12.5"));
  }

  // The section boxes follow the texts after trimming; the trimming stays
  // in the record even when the dialog is cancelled.
  void sectionBoxesFromTrimmedTexts_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QString>("watermark");
    QTest::addColumn<QString>("trimmedHeader");
    QTest::addColumn<QString>("trimmedFooter");
    QTest::addColumn<QString>("trimmedWatermark");
    QTest::newRow("two blanks and a token; empty footer") << "  ~year-month-date~"
                                                          << ""
                                                          << "x"
                                                          << "~year-month-date~"
                                                          << ""
                                                          << "x";
    // Three blanks and a lone tab both trim to nothing, so header and footer count as empty and
    // their boxes stay clear, while the watermark stays on without its outer blanks.
    QTest::newRow("blanks only switch a section off") << "   "
                                                      << "\t"
                                                      << " DRAFT "
                                                      << ""
                                                      << ""
                                                      << "DRAFT";
    // Only the ends are trimmed; the two blanks between a and b survive.
    QTest::newRow("inner blanks stay") << "a  b"
                                       << " Page ~page NO~ "
                                       << ""
                                       << "a  b"
                                       << "Page ~page NO~"
                                       << "";
  }
  void sectionBoxesFromTrimmedTexts() {
    QFETCH(QString, header);
    QFETCH(QString, footer);
    QFETCH(QString, watermark);
    QFETCH(QString, trimmedHeader);
    QFETCH(QString, trimmedFooter);
    QFETCH(QString, trimmedWatermark);
    ConversionSettings s = Sample();
    s.headerText = header.toStdString();
    s.footerText = footer.toStdString();
    s.watermarkText = watermark.toStdString();
    // The copy is taken before the dialog runs, because RunOptions works on s itself. It differs
    // from s only in the three trimmed texts.
    ConversionSettings expected = s;
    expected.headerText = trimmedHeader.toStdString();
    expected.footerText = trimmedFooter.toStdString();
    expected.watermarkText = trimmedWatermark.toStdString();

    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      const CWatermarkPage* w = d.WatermarkPage();
      // One row per section: its box, its edit and the two further controls that follow the box.
      // For the watermark the last of these, 1047, is the size edit and not a list.
      const struct {
        int box, edit, list1, list2;
        QString text;
      } sections[] = {{1040, 1041, 1050, 1048, trimmedHeader},
                      {1042, 1043, 1051, 1049, trimmedFooter},
                      {1044, 1045, 1046, 1047, trimmedWatermark}};
      for (const auto& sec : sections) {
        const bool on = !sec.text.isEmpty();
        QCOMPARE(Checked(w->Control(sec.box)), on);
        QCOMPARE(Text(w->Control(sec.edit)), sec.text);
        // The edit and its two companions are enabled exactly when the trimmed text is not empty,
        // in step with the box.
        for (int id : {sec.edit, sec.list1, sec.list2}) QCOMPARE(w->Control(id)->isEnabled(), on);
      }
      d.CancelButton()->click();
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(!accepted);
    // Comparing the full records shows that, apart from the trimming, Cancel let nothing through.
    QCOMPARE(Dump(s), Dump(expected));
  }

  // "Restore defaults" shows the record's defaults on every page; OK keeps
  // them, Cancel after it keeps what was there.
  void restoreDefaults() {
    // Runs the same steps twice, closing with OK and then with Cancel, each time on a fresh
    // sample.
    for (const bool ok : {true, false}) {
      ConversionSettings s = Sample();
      const ConversionSettings before = s;
      const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
        QVERIFY(d.RestoreDefaultsButton());
        d.RestoreDefaultsButton()->click();
        (ok ? d.OkButton() : d.CancelButton())->click();
      });
      QCOMPARE(accepted, ok);
      // After Cancel the record must equal the sample exactly. The trimming on opening does not
      // show, because the sample's section texts have no outer blanks.
      ConversionSettings expected = ok ? ConversionSettings{} : before;
      // The main window's own fields are not the dialog's.
      expected.outputPath = before.outputPath;
      // After OK these fields must still hold the sample's values, not the defaults. In the Cancel
      // case the assignments change nothing.
      expected.scaleMode = before.scaleMode;
      expected.landscape = before.landscape;
      expected.scaleFactor = before.scaleFactor;
      expected.outputType = before.outputType;
      expected.pageSizeIndex = before.pageSizeIndex;
      QCOMPARE(Dump(s), Dump(expected));
    }
  }
};

QTEST_MAIN(SettingsDialogOpenTest)
#include "settings_dialog_open_test.moc"
