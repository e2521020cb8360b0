// What the window keeps between runs, against the memory file itself: a file
// written by an earlier version still reads back, nothing secret is written,
// and a value that makes no sense is not taken.
#include "ui/remembered_choices.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/setting_fields.h"

using namespace tessaly;
using namespace tessaly::ui;

namespace {

// A memory file as the window wrote it before the field table drove it:
// every key it kept, with values away from the defaults.
constexpr char kEarlierFile[] = R"([choices]
allowCopy=1
allowModify=0
allowPrint=1
author=Ann
creator=scanner
dpi=300
encrypt=1
footerAlign=2
footerText=Page ~page NO~
headerAlign=1
headerText=~year-month-date~
key128=0
keywords="k1, k2"
landscape=1
marginBottomMm=2
marginLeftMm=3.25
marginRightMm=4
marginTopMm=12.5
outputType=1
pageSize=A4 (210 x 297 mm)
scaleFactor=0.5
scaleMode=2
subject=trip
title=Holiday
watermarkPosition=8
watermarkSizeMm=10
watermarkText=DRAFT
)";

// Returns the path of the written file, or a null string if it can't be opened. The QFile closes
// as the function returns, so the text is on disk before a QSettings reads that path.
QString Write(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath("tessaly.conf");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  file.write(text);
  return path;
}

}  // namespace

// Each test keeps its file in a QTemporaryDir of its own, so no run sees another's values. Records
// are compared through the field table and FieldText, so a field in the table is covered without
// being named in the loop.
class RememberedChoicesTest : public QObject {
  Q_OBJECT
 private slots:
  void anEarlierFileReadsBack() {
    QTemporaryDir dir;
    const QSettings memory(Write(dir, kEarlierFile), QSettings::IniFormat);
    ConversionSettings s;
    // Set before the load and absent from the file: the load must leave both as they are, not
    // reset them.
    s.ownerPassword = "kept";
    s.outputPath = "/tmp/now.pdf";
    // The page size comes back as the function's result, not in the record, so it is compared on
    // its own.
    QCOMPARE(LoadChoices(memory, s), QStringLiteral("A4 (210 x 297 mm)"));
    ConversionSettings want;
    want.allowCopy = 1;
    want.allowPrint = 1;
    want.author = "Ann";
    want.creator = "scanner";
    want.dpi = 300;
    want.encrypt = 1;
    want.footerAlign = 2;
    want.footerText = "Page ~page NO~";
    want.headerAlign = 1;
    want.headerText = "~year-month-date~";
    want.key128 = 0;
    want.keywords = "k1, k2";
    want.landscape = 1;
    want.marginBottomMm = 2;
    want.marginLeftMm = 3.25;
    want.marginRightMm = 4;
    want.marginTopMm = 12.5;
    want.outputType = 1;
    want.scaleFactor = 0.5;
    want.scaleMode = 2;
    want.subject = "trip";
    want.title = "Holiday";
    want.watermarkPosition = 8;
    want.watermarkSizeMm = 10;
    want.watermarkText = "DRAFT";
    want.ownerPassword = "kept";  // never read from the file
    want.outputPath = "/tmp/now.pdf";
    for (const SettingField& f : SettingFields()) {
      QCOMPARE(QString::fromStdString(FieldText(s, f)), QString::fromStdString(FieldText(want, f)));
    }
  }

  // Saved and loaded again gives the same record; the passwords and the
  // output's path never reach the file, and the numbers are C-locale text.
  void saveAndLoadAgain() {
    QTemporaryDir dir;
    const QString path = dir.filePath("tessaly.conf");
    // German writes a decimal comma, so a number formatted through the default locale would show
    // up in the file as 0,1.
    QLocale::setDefault(QLocale(QLocale::German));
    ConversionSettings saved;
    saved.title = "标题";
    saved.ownerPassword = "owner-secret";
    saved.userPassword = "open-sesame";
    saved.outputPath = "/tmp/this-run.pdf";
    saved.marginLeftMm = 0.1;
    saved.scaleFactor = 2.5;
    saved.watermarkPosition = 5;
    {
      // QSettings writes its pending changes when destroyed, so this scope has to end before the
      // file is read below.
      QSettings memory(path, QSettings::IniFormat);
      SaveChoices(memory, saved, QStringLiteral("Letter"));
    }
    // The default locale is shared by the whole process. No check stands between the two calls,
    // since a failing one returns at once and would leave German set for the tests after it.
    QLocale::setDefault(QLocale::c());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // Looks for parts of key names as well as the values, so a key stored with an empty password
    // would fail too.
    for (const char* secret : {"owner-secret", "open-sesame", "this-run", "Password", "outputPath"})
      QVERIFY2(!stored.contains(secret), secret);
    QVERIFY(stored.contains("marginLeftMm=0.1"));  // not "0,1"
    // The line end belongs to the match: a longer form such as 2.50 would fail.
    QVERIFY(stored.contains("scaleFactor=2.5\n"));

    const QSettings memory(path, QSettings::IniFormat);
    ConversionSettings loaded;
    QCOMPARE(LoadChoices(memory, loaded), QStringLiteral("Letter"));
    // The loaded record starts out fresh and the file holds none of these three, so they are
    // expected to be empty.
    saved.ownerPassword.clear();
    saved.userPassword.clear();
    saved.outputPath.clear();
    for (const SettingField& f : SettingFields()) {
      QCOMPARE(QString::fromStdString(FieldText(loaded, f)),
               QString::fromStdString(FieldText(saved, f)));
    }
  }

  void nonsenseIsNotTaken_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // One past the 8 that anEarlierFileReadsBack expects to be taken.
    QTest::newRow("list row past the end") << "watermarkPosition"
                                           << "9";
    QTest::newRow("negative row") << "headerAlign"
                                  << "-1";
    QTest::newRow("flag 2") << "encrypt"
                            << "2";
    QTest::newRow("flag as a word") << "landscape"
                                    << "true";
    QTest::newRow("dpi below its least") << "dpi"
                                         << "0";
    QTest::newRow("negative margin") << "marginTopMm"
                                     << "-3";
    // QSettings takes an unquoted comma in an INI value as a list separator, so this arrives as
    // the two strings 2 and 5.
    QTest::newRow("number with a comma") << "marginLeftMm"
                                         << "2,5";
    QTest::newRow("not a number") << "scaleFactor"
                                  << "lots";
    QTest::newRow("infinite") << "watermarkSizeMm"
                              << "inf";
    QTest::newRow("factor too large") << "scaleFactor"
                                      << "1e8";
  }
  void nonsenseIsNotTaken() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QSettings memory(Write(dir, "[choices]\n" + (key + "=" + value).toUtf8() + "\n"),
                           QSettings::IniFormat);
    ConversionSettings s;
    LoadChoices(memory, s);
    const SettingField* f = FindSettingField(key.toStdString());
    // A key misspelt in a row above stops here, before the null pointer is used.
    QVERIFY(f);
    // The expected text comes from the table, so this also requires a fresh record to start with
    // the same default as the table gives.
    QCOMPARE(QString::fromStdString(FieldText(s, *f)), QString::fromUtf8(f->defaultText));
  }
};

QTEST_MAIN(RememberedChoicesTest)
#include "remembered_choices_test.moc"
