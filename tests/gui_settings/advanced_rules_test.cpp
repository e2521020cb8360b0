// The plain rules behind the Advanced page: which encryption and text
// recognition controls are enabled, and the items of the language list.
#include <QtTest>
#include <string>
#include <vector>

#include "ui/settings/settings_values.h"

using namespace tessaly;

using Languages = std::vector<std::string>;
// Gives the vector a metatype, so that addColumn and QFETCH can carry it as table data. The macro
// has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(Languages)

class AdvancedRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void enabledStates_data() {
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("aes256");
    QTest::addColumn<bool>("recognise");
    // permissions and passwords, the 40/128 pair, the method list, languages
    QTest::addColumn<QList<bool>>("enabled");
    QTest::newRow("all off") << false << false << false << QList<bool>{0, 0, 0, 0};
    QTest::newRow("RC4") << true << false << false << QList<bool>{1, 1, 1, 0};
    QTest::newRow("AES-256: no key length to choose")
        << true << true << false << QList<bool>{1, 0, 1, 0};
    // The key length pair needs encryption on and AES-256 off. Here the method alone must enable
    // nothing: all four states stay 0.
    QTest::newRow("AES-256 kept while encryption is off")
        << false << true << false << QList<bool>{0, 0, 0, 0};
    QTest::newRow("recognition alone") << false << false << true << QList<bool>{0, 0, 0, 1};
    QTest::newRow("recognition with AES-256") << true << true << true << QList<bool>{1, 0, 1, 1};
  }
  void enabledStates() {
    QFETCH(bool, encrypt);
    QFETCH(bool, aes256);
    QFETCH(bool, recognise);
    QFETCH(QList<bool>, enabled);
    // Filled by position: the order in each row must match the member order of EnabledStates, and
    // a row needs four values because all four indexes are read.
    const EnabledStates want{enabled[0], enabled[1], enabled[2], enabled[3]};
    QVERIFY(EncryptionAndRecognitionStates(encrypt, aes256, recognise) == want);
  }

  void languageChoices_data() {
    QTest::addColumn<Languages>("installed");
    QTest::addColumn<Languages>("choices");
    QTest::newRow("none") << Languages{} << Languages{};
    QTest::newRow("English alone") << Languages{"eng"} << Languages{"eng"};
    QTest::newRow("Chinese alone: no mix") << Languages{"chi_sim"} << Languages{"chi_sim"};
    QTest::newRow("Debian's two") << Languages{"chi_sim", "eng"}
                                  << Languages{"eng", "chi_sim", "chi_sim+eng"};
    // English moves to the front, the others keep their order, then each of them is paired with
    // English: 1 + 3 + 3 = 7 choices from four installed languages.
    QTest::newRow("several: English first, the mixes last")
        << Languages{"chi_sim", "chi_tra", "deu", "eng"}
        << Languages{"eng", "chi_sim", "chi_tra", "deu", "chi_sim+eng", "chi_tra+eng", "deu+eng"};
  }
  void languageChoices() {
    QFETCH(Languages, installed);
    QFETCH(Languages, choices);
    // Compares whole vectors, so the order of the choices counts as much as their content.
    QCOMPARE(LanguageChoices(installed), choices);
  }
};

QTEST_MAIN(AdvancedRulesTest)
#include "advanced_rules_test.moc"
