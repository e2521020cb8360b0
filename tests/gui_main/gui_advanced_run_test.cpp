// The Advanced settings reach the window's run (offscreen, real event loop):
// chosen in the settings dialog through the Options button, kept pictures
// come out as the file's own bytes (pdfimages), recognised words are found
// by pdftotext, missing language data is refused before anything is made,
// and the choices survive a restart.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "message_box_answers.h"
#include "ui/main_dlg.h"
#include "ui/settings/advanced_page.h"
#include "ui/settings/settings_dialog.h"

using namespace tessaly;
using namespace tessaly::ui;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Sample(const char* name) { return QString(TESSALY_SOURCE_DIR "/samples/") + name; }

// Runs a program; its standard output, or a null array when it failed.
QByteArray Run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(30000)) return {};
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return {};
  QByteArray out = p.readAllStandardOutput();
  return out.isNull() ? QByteArray("") : out;
}

constexpr int kAdvancedTab = 4;

}  // namespace

class AdvancedRunTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  QString memoryFile_;

  std::unique_ptr<CMainDlg> Window() {
    MainDlgServices s;
    s.runSettings = [](QWidget* parent, ConversionSettings& settings) {
      RunSettingsDialog(parent, settings);
    };
    s.openUrl = [](const QUrl&) {};
    s.memoryFile = memoryFile_;
    auto dlg = std::make_unique<CMainDlg>(dir_->filePath("PageSize.txt"), s);
    RunOptions options;
    options.output.fixedCreationDate = "D:20250101000000Z";
    dlg->setRunOptions(options);
    return dlg;
  }

  // Presses Options and lets `act` set the Advanced page before OK.
  static void Options(CMainDlg& window, const std::function<void(CAdvancedPage&)>& act) {
    bool reached = false;
    QTimer::singleShot(0, qApp, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<CSettingsDlg*>(w);
        if (!d || !d->isVisible()) continue;
        reached = true;
        d->TabBar()->setCurrentIndex(kAdvancedTab);
        act(*d->AdvancedPage());
        d->OkButton()->click();
      }
    });
    qobject_cast<QPushButton*>(window.control(IDC_OPTIONS))->click();
    QVERIFY(reached);
  }

  // Converts `files` into `out` and answers the closing question.
  static void Convert(CMainDlg& window, const QStringList& files, const QString& out) {
    window.AddFiles(files);
    qobject_cast<QLineEdit*>(window.control(IDC_OUTPUT_PATH))->setText(out);
    MessageBoxAnswers answers({QMessageBox::No});
    qobject_cast<QPushButton*>(window.control(IDC_CONVERT))->click();
    QVERIFY(answers.done());
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("打开输出文件夹.")});
    QCOMPARE(int(window.lastRunResult().outcome), int(RunOutcome::Completed));
    QVERIFY(!Run("qpdf", {"--check", out}).isNull());
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    memoryFile_ = dir_->filePath("tessaly.conf");
  }
  void cleanup() { dir_.reset(); }

  // With the pictures kept as they are the page's JPEG is the file's own
  // bytes; without, it is encoded again.
  void keptPicturesAreTheFilesBytes_data() {
    QTest::addColumn<bool>("keep");
    QTest::newRow("kept") << true;
    QTest::newRow("encoded again") << false;
  }
  void keptPicturesAreTheFilesBytes() {
    QFETCH(bool, keep);
    auto window = Window();
    if (keep) Options(*window, [](CAdvancedPage& a) { a.Get<QCheckBox>(1060)->click(); });
    QCOMPARE(window->settings().lossless, keep ? 1 : 0);
    const QString out = dir_->filePath("out.pdf");
    Convert(*window, {Sample("01-photo.jpg")}, out);
    QVERIFY(!Run("pdfimages", {"-all", out, dir_->filePath("img")}).isNull());
    const QByteArray embedded = ReadAll(dir_->filePath("img-000.jpg"));
    QVERIFY(!embedded.isEmpty());
    QCOMPARE(embedded == ReadAll(Sample("01-photo.jpg")), keep);
  }

  // Recognition in English on a page of drawn words: pdftotext reads them.
  void recognisedWordsAreFound() {
    const QString page = dir_->filePath("page.pgm");
    const QByteArray pgm =
        Run("/bin/sh",
            {"-c",
             "pbmtext -builtin bdf -lspace 12 | pnmpad -white -left 20 -right 20 -top 20 "
             "-bottom 20 | pnmdepth 255 | pamscale 4 -filter sinc | pamtopnm"},
            "Searchable pages\nfrom the window\n");
    QVERIFY(!pgm.isEmpty());
    QFile f(page);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(pgm);
    f.close();
    auto window = Window();
    Options(*window, [](CAdvancedPage& a) {
      a.Get<QCheckBox>(1063)->click();
      a.LanguageList()->setCurrentText(QStringLiteral("eng"));
    });
    QCOMPARE(window->settings().ocrLanguages, std::string("eng"));
    const QString out = dir_->filePath("text.pdf");
    Convert(*window, {page}, out);
    const QString text = QString::fromUtf8(Run("pdftotext", {out, "-"}));
    QVERIFY2(text.contains("Searchable") && text.contains("window"), qPrintable(text));
  }

  // Language data that is not there: a message naming the language and
  // its package, and no run (nothing written, no progress).
  void missingLanguageDataIsRefused() {
    QTemporaryDir empty;
    const QByteArray saved = qgetenv("TESSDATA_PREFIX");
    const bool had = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", QFile::encodeName(empty.path()));
    auto window = Window();
    Options(*window, [](CAdvancedPage& a) {
      QCOMPARE(a.LanguageList()->count(), 0);  // none installed here
      a.Get<QCheckBox>(1063)->click();
      a.LanguageList()->setCurrentText(QStringLiteral("chi_tra+eng"));
    });
    const QString out = dir_->filePath("never.pdf");
    window->AddFiles({Sample("01-photo.jpg")});
    qobject_cast<QLineEdit*>(window->control(IDC_OUTPUT_PATH))->setText(out);
    MessageBoxAnswers answers({QMessageBox::Ok});
    qobject_cast<QPushButton*>(window->control(IDC_CONVERT))->click();
    if (had) {
      qputenv("TESSDATA_PREFIX", saved);
    } else {
      qunsetenv("TESSDATA_PREFIX");
    }
    QVERIFY(answers.done());
    const QString want = QStringLiteral(
                             "没有语言“chi_tra”的文字识别数据（缺少 %1/chi_tra.traineddata，"
                             "由 Debian 软件包 tesseract-ocr-chi-tra 提供）")
                             .arg(empty.path());
    QCOMPARE(answers.texts(), QStringList{want});
    QCOMPARE(int(window->lastRunResult().outcome), int(RunOutcome::Refused));
    QVERIFY(!QFile::exists(out));
    QCOMPARE(window->rowStatus(0), QString());
  }

  // Chosen in one window, there in the next, and shown on the page again.
  void rememberedAcrossARestart() {
    {
      auto first = Window();
      Options(*first, [](CAdvancedPage& a) {
        a.Get<QCheckBox>(1060)->click();
        a.Get<QCheckBox>(1061)->click();
        a.Get<QCheckBox>(1063)->click();
        a.LanguageList()->setCurrentText(QStringLiteral("chi_sim+eng"));
      });
      first->settings().encrypt = 1;
      first->settings().aes256 = 1;
      first->QDialog::reject();
    }
    auto second = Window();
    const ConversionSettings& s = second->settings();
    QCOMPARE(s.lossless, 1);
    QCOMPARE(s.dpiFromImage, 1);
    QCOMPARE(s.aes256, 1);
    QCOMPARE(s.ocrLanguages, std::string("chi_sim+eng"));
    Options(*second, [](CAdvancedPage& a) {
      QVERIFY(a.Get<QCheckBox>(1060)->isChecked() && a.Get<QCheckBox>(1061)->isChecked());
      QCOMPARE(a.MethodList()->currentText(), QStringLiteral("AES-256"));
      QVERIFY(a.Get<QCheckBox>(1063)->isChecked());
      QCOMPARE(a.LanguageList()->currentText(), QStringLiteral("chi_sim+eng"));
    });
  }
};

QTEST_MAIN(AdvancedRunTest)
#include "gui_advanced_run_test.moc"
