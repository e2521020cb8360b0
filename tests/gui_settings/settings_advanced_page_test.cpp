// The Advanced page on a real Qt event loop (offscreen): what it shows,
// what OK takes from it, and how the encryption method and the recognition
// box rule the controls of this page and of the Encrypt page. The language
// folder is the test's own, with two languages.
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/gui_settings/settings_dialog_support.h"
#include "ui/settings/advanced_page.h"
#include "ui/settings/encrypt_page.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::testing;

namespace {

QStringList Items(const QComboBox* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
  return out;
}

constexpr int kAdvancedTab = 4;

}  // namespace

class SettingsAdvancedPageTest : public QObject {
  Q_OBJECT
  QTemporaryDir tessdata_;

 private slots:
  void initTestCase() {
    QVERIFY(tessdata_.isValid());
    for (const char* file : {"eng.traineddata", "chi_sim.traineddata", "osd.traineddata"}) {
      QFile f(tessdata_.filePath(file));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    qputenv("TESSDATA_PREFIX", QFile::encodeName(tessdata_.path()));
  }

  void defaults() {
    auto dialog = Open(ConversionSettings{});
    QCOMPARE(dialog->TabBar()->tabText(kAdvancedTab), QStringLiteral("高级"));
    const CAdvancedPage* a = dialog->AdvancedPage();
    QCOMPARE(dialog->PageOfTab(kAdvancedTab), a);
    for (int id : {1060, 1061, 1063}) {
      QVERIFY(!Checked(a->Control(id)));
      QVERIFY(a->Control(id)->isEnabled());
    }
    QCOMPARE(Items(a->MethodList()), (QStringList{"RC4", "AES-256"}));
    QCOMPARE(a->MethodList()->currentIndex(), 0);
    QVERIFY(!a->MethodList()->isEnabled());  // no encryption
    QCOMPARE(Items(a->LanguageList()), (QStringList{"eng", "chi_sim", "chi_sim+eng"}));
    QCOMPARE(a->LanguageList()->currentText(), QStringLiteral("eng"));
    QVERIFY(!a->LanguageList()->isEnabled());
  }

  // Every control of the page set by the user, then OK: the record holds
  // exactly those values.
  void setTheValuesThenOk() {
    ConversionSettings s;
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      CAdvancedPage* a = d.AdvancedPage();
      const CEncryptPage* e = d.EncryptPage();
      d.TabBar()->setCurrentIndex(kAdvancedTab);
      a->Get<QCheckBox>(1060)->click();
      a->Get<QCheckBox>(1061)->click();
      // Encryption on (Encrypt page): the method list opens; AES-256 takes
      // the key length buttons out of use.
      d.TabBar()->setCurrentIndex(1);
      e->Get<QCheckBox>(1027)->click();
      d.TabBar()->setCurrentIndex(kAdvancedTab);
      QVERIFY(a->MethodList()->isEnabled());
      QVERIFY(ChooseItem(a->MethodList(), 1));
      for (int id : {1031, 1032}) QVERIFY(!e->Control(id)->isEnabled());
      for (int id : {1028, 1029, 1030, 1033, 1034}) QVERIFY(e->Control(id)->isEnabled());
      a->Get<QCheckBox>(1063)->click();
      QVERIFY(a->LanguageList()->isEnabled());
      QVERIFY(ChooseItem(a->LanguageList(), 2));
      d.OkButton()->click();
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(accepted);
    ConversionSettings want;
    want.lossless = 1;
    want.dpiFromImage = 1;
    want.encrypt = 1;
    want.aes256 = 1;
    want.ocrLanguages = "chi_sim+eng";
    QCOMPARE(Dump(s), Dump(want));
  }

  // The method list and the key length buttons follow encryption and the
  // method, whichever page changed them; states are kept while disabled.
  void methodAndKeyLengthFollowEachOther() {
    ConversionSettings s;
    s.encrypt = 1;
    s.aes256 = 1;
    s.key128 = 0;
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      CAdvancedPage* a = d.AdvancedPage();
      const CEncryptPage* e = d.EncryptPage();
      QCOMPARE(a->MethodList()->currentText(), QStringLiteral("AES-256"));
      QVERIFY(a->MethodList()->isEnabled());
      QVERIFY(!e->Control(1031)->isEnabled() && Checked(e->Control(1031)));
      // Encryption off: the method list is out of use too, AES-256 kept.
      e->Get<QCheckBox>(1027)->click();
      QVERIFY(!a->MethodList()->isEnabled());
      QCOMPARE(a->MethodList()->currentIndex(), 1);
      e->Get<QCheckBox>(1027)->click();
      QVERIFY(!e->Control(1031)->isEnabled());
      // Back to RC4: its key length, still 40 bits, can be chosen again.
      d.TabBar()->setCurrentIndex(kAdvancedTab);
      QVERIFY(ChooseItem(a->MethodList(), 0));
      for (int id : {1031, 1032}) QVERIFY(e->Control(id)->isEnabled());
      QVERIFY(Checked(e->Control(1031)));
      d.OkButton()->click();
    }));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(s.aes256, 0);
    QCOMPARE(s.key128, 0);
    QCOMPARE(s.encrypt, 1);
  }

  // Restore defaults clears the page as it does the others; OK keeps that.
  void restoreDefaults() {
    ConversionSettings s;
    s.lossless = 1;
    s.dpiFromImage = 1;
    s.encrypt = 1;
    s.aes256 = 1;
    s.ocrLanguages = "chi_sim";
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      d.RestoreDefaultsButton()->click();
      const CAdvancedPage* a = d.AdvancedPage();
      for (int id : {1060, 1061, 1063}) QVERIFY(!Checked(a->Control(id)));
      QCOMPARE(a->MethodList()->currentIndex(), 0);
      QVERIFY(!a->MethodList()->isEnabled() && !a->LanguageList()->isEnabled());
      d.OkButton()->click();
    }));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(Dump(s), Dump(ConversionSettings{}));
  }

  // What OK takes for the languages: the list's text, blanks around it
  // dropped, while the box is on; nothing while it is off.
  void languagesTaken_data() {
    QTest::addColumn<QString>("stored");  // the record's languages when opened
    QTest::addColumn<int>("clicks");      // clicks on the recognition box
    QTest::addColumn<QString>("typed");   // typed over the list's text; "-" types nothing
    QTest::addColumn<QString>("taken");
    QTest::newRow("opened on, kept") << "chi_sim+eng" << 0 << "-"
                                     << "chi_sim+eng";
    QTest::newRow("not installed, kept as written") << "deu" << 0 << "-"
                                                    << "deu";
    QTest::newRow("typed, blanks dropped") << "" << 1 << " deu+eng "
                                           << "deu+eng";
    QTest::newRow("switched on: the first item") << "" << 1 << "-"
                                                 << "eng";
    QTest::newRow("switched off") << "eng" << 1 << "-"
                                  << "";
    QTest::newRow("typed, then switched off") << "" << 2 << "fra"
                                              << "";
    QTest::newRow("on with nothing typed") << "" << 1 << ""
                                           << "";
  }
  void languagesTaken() {
    QFETCH(QString, stored);
    QFETCH(int, clicks);
    QFETCH(QString, typed);
    QFETCH(QString, taken);
    ConversionSettings s;
    s.ocrLanguages = stored.toStdString();
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      CAdvancedPage* a = d.AdvancedPage();
      d.TabBar()->setCurrentIndex(kAdvancedTab);
      QCOMPARE(Checked(a->Control(1063)), !stored.isEmpty());
      if (!stored.isEmpty()) QCOMPARE(a->LanguageList()->currentText(), stored);
      for (int i = 0; i < clicks; ++i) {
        a->Get<QCheckBox>(1063)->click();
        if (i == 0 && typed != "-") {
          QLineEdit* edit = a->LanguageList()->lineEdit();
          edit->selectAll();
          QTest::keyClick(edit, Qt::Key_Delete);
          Type(edit, typed);
        }
        QCOMPARE(a->LanguageList()->isEnabled(), Checked(a->Control(1063)));
      }
      d.OkButton()->click();
    }));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(QString::fromStdString(s.ocrLanguages), taken);
  }
};

QTEST_MAIN(SettingsAdvancedPageTest)
#include "settings_advanced_page_test.moc"
