// The settings dialog's plain rules: reading and showing numbers, trimming
// the stamp texts, and the tokens of the insert lists.
#include "ui/settings/settings_values.h"

#include <QtTest>
#include <cmath>
#include <limits>

#include "engine/stamps/stamps.h"

using namespace tessaly;

// Runs without a GUI and checks the conversions between stored settings and the text a user sees.
// ParseDecimal and FormatDecimal are tied together by a round trip, so a number shown in the
// dialog must read back unchanged. The insert items are run through ExpandStampText as well, so a
// token that the stamp code does not expand as listed fails here.
class SettingsValuesTest : public QObject {
  Q_OBJECT
 private slots:
  void parseAccepts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("integer") << "72" << 72.0;
    QTest::newRow("decimal") << "2.5" << 2.5;
    QTest::newRow("blanks around") << "  2.5 " << 2.5;
    QTest::newRow("tab and newline around") << "\t-3\r\n" << -3.0;
    QTest::newRow("plus sign") << "+4" << 4.0;
    QTest::newRow("negative") << "-0.75" << -0.75;
    // Digits are needed on one side of the point only; a point with none is among the rejected
    // rows.
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("leading zeros") << "007" << 7.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("signed exponent") << "2.5E-2" << 0.025;
    QTest::newRow("very large") << "1e300" << 1e300;
    // More digits than a double can hold are accepted and rounded to the nearest one, here the
    // same double as 0.1.
    QTest::newRow("many digits") << "0.1000000000000000055511151231257827" << 0.1;
  }
  void parseAccepts() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    const std::optional<double> value = ParseDecimal(text.toStdString());
    QVERIFY(value.has_value());
    // QCOMPARE allows doubles a tiny relative difference; the round trip in
    // formatShowsShortestText uses == and is exact.
    QCOMPARE(*value, expected);
  }

  void parseRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("letters") << "abc";
    // The whole text has to be a number. A parser that stops at the first foreign character, as
    // strtod does, would return 72 here.
    QTest::newRow("number then letters") << "72dpi";
    QTest::newRow("letters then number") << "x72";
    QTest::newRow("blank inside") << "7 2";
    QTest::newRow("decimal comma") << "2,5";
    QTest::newRow("two points") << "1.2.3";
    QTest::newRow("point alone") << ".";
    QTest::newRow("sign alone") << "-";
    QTest::newRow("two signs") << "--1";
    QTest::newRow("exponent without digits") << "1e";
    QTest::newRow("exponent without mantissa") << "e5";
    // strtod would read this row, the next and the hexadecimal one as numbers; ParseDecimal must
    // refuse all three.
    QTest::newRow("infinity") << "inf";
    QTest::newRow("not a number") << "nan";
    QTest::newRow("hexadecimal") << "0x10";
    // The largest double is about 1.8e308, so this is refused rather than turned into infinity,
    // while 1e300 above still passes.
    QTest::newRow("beyond double") << "1e400";
    QTest::newRow("full-width digits") << QStringLiteral("７２");
    // The ideographic space U+3000 does not count as a blank around a number, unlike space, tab
    // and line ends.
    QTest::newRow("ideographic space around") << QStringLiteral("\u30002\u3000");
  }
  void parseRejects() {
    QFETCH(QString, text);
    QVERIFY(!ParseDecimal(text.toStdString()).has_value());
  }

  void formatShowsShortestText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dpi default") << 72.0 << "72";
    QTest::newRow("size default") << 4.0 << "4";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("half") << 2.5 << "2.5";
    QTest::newRow("negative") << -3.25 << "-3.25";
    QTest::newRow("tenth") << 0.1 << "0.1";
    // The sum differs from 0.3 in its last bits and needs 17 digits; "0.3" would read back as
    // another number.
    QTest::newRow("sum that is not 0.3") << 0.1 + 0.2 << "0.30000000000000004";
    // The shorter notation wins: "1e+20" has 5 characters against 21 written out, whereas "300" is
    // shorter than "3e+02".
    QTest::newRow("large") << 1e20 << "1e+20";
    QTest::newRow("hundreds") << 300.0 << "300";
  }
  void formatShowsShortestText() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    // The application's locale must not bring in a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string text = FormatDecimal(value);
    // Put back before the checks, because a failing QCOMPARE returns at once and would leave the
    // German locale to later tests.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(QString::fromStdString(text), expected);
    // What is shown reads back as the same number.
    QVERIFY(ParseDecimal(text) == value);
  }

  void trimStampTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "  \t "
                                 << "";
    QTest::newRow("two blanks and a token") << "  ~year-month-date~"
                                            << "~year-month-date~";
    QTest::newRow("blanks inside stay") << " a  b "
                                        << "a  b";
    QTest::newRow("line ends") << "\r\nPage ~page NO~\n"
                               << "Page ~page NO~";
    QTest::newRow("chinese text") << QStringLiteral(" 页码 ") << QStringLiteral("页码");
    // Same rule as in ParseDecimal: U+3000 is kept as part of the text.
    QTest::newRow("ideographic space stays")
        << QStringLiteral("\u3000页\u3000") << QStringLiteral("\u3000页\u3000");
  }
  void trimStampTexts() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ConversionSettings s;
    // One row's text goes into all three stamps, so each must be trimmed alike.
    s.headerText = text.toStdString();
    s.footerText = text.toStdString();
    s.watermarkText = text.toStdString();
    // Blanks at both ends show that these fields stay untouched; in a password they are
    // significant.
    s.title = " title ";
    s.userPassword = " pw ";
    TrimStampTexts(s);
    QCOMPARE(QString::fromStdString(s.headerText), expected);
    QCOMPARE(QString::fromStdString(s.footerText), expected);
    QCOMPARE(QString::fromStdString(s.watermarkText), expected);
    // Only the three stamp texts are trimmed.
    QCOMPARE(s.title, std::string(" title "));
    QCOMPARE(s.userPassword, std::string(" pw "));
  }

  // Each insert item's token, expanded as a page stamp on page 3 of
  // D:\Pics\scan.tif at 9:07 on 5 March 2009.
  void insertTokensExpand_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expanded");
    // The hour is written without a leading zero, the minute with one: 9:07 gives "9 : 07".
    QTest::newRow("time") << 0 << QStringLiteral("时间:~小时 : 分钟~") << "9 : 07";
    // Month and day are padded to two digits, so 3 and 5 become "03" and "05".
    QTest::newRow("month, date, year")
        << 1 << QStringLiteral("日期:~月, 日, 年~") << "03, 05, 2009";
    QTest::newRow("year-month-date") << 2 << QStringLiteral("日期:~年-月-日~") << "2009-03-05";
    QTest::newRow("month / date / year")
        << 3 << QStringLiteral("日期:~月 / 日 / 年~") << "03 / 05 / 2009";
    QTest::newRow("file name") << 4 << QStringLiteral("文件名称:~文件名称~") << "scan.tif";
    // The blank belongs to the token and survives expansion: page 3 gives " 3".
    QTest::newRow("page number, leading blank") << 5 << QStringLiteral("页码: ~页面编号~") << " 3";
  }
  void insertTokensExpand() {
    QFETCH(int, item);
    QFETCH(QString, shown);
    QFETCH(QString, expanded);
    const auto items = StampInsertItems();
    // Checked before indexing, since rows go up to item 5 and a shorter list would be read past
    // its end. A seventh item fails here too, until this count is raised.
    QCOMPARE(items.size(), std::size_t{6});
    const StampInsertItem& it = items[static_cast<std::size_t>(item)];
    QCOMPARE(QString::fromUtf8(it.shown), shown);
    // ExpandStampText replaces the token within the string it is given, so it works on a copy.
    std::string text = it.token;
    // A fixed time keeps the expected texts independent of when the test runs.
    const FixedClock clock(LocalTime{2009, 3, 5, 9, 7});
    ExpandStampText(text, RunState{"scan.tif", 3}, clock);
    QCOMPARE(QString::fromStdString(text), expanded);
  }
};

QTEST_GUILESS_MAIN(SettingsValuesTest)
#include "settings_values_test.moc"
