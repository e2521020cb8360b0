// A run through the main window (offscreen, real conversion) leaves each
// row's page count in its status cell: the frames of every file it read,
// nothing for a file it could not; the PDF, read by poppler, holds that
// many pages.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "message_box_answers.h"
#include "ui/main_dlg.h"

using namespace tessaly;
using namespace tessaly::ui;

class RunPagesTest : public QObject {
  Q_OBJECT

 private slots:
  void runCountsPages() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A 2 x 2 screen with two 1 x 1 frames.
    QByteArray gif("GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    for (int i = 0; i < 2; ++i) gif += QByteArray(",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 15);
    gif += ';';
    const QString two = dir.filePath("two.gif");
    QFile f(two);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(gif);
    f.close();

    MainDlgServices s;
    s.openUrl = [](const QUrl&) {};
    CMainDlg dlg(dir.filePath("PageSize.txt"), s);
    RunOptions options;
    options.output.fixedCreationDate = "D:20250101000000Z";
    dlg.setRunOptions(options);
    dlg.AddFiles({QString(TESSALY_SOURCE_DIR "/samples/03-pages.tif"),
                  QString(TESSALY_SOURCE_DIR "/README.md"), two});
    for (int row = 0; row < 3; ++row) QCOMPARE(dlg.rowPages(row), 0);
    const QString out = dir.filePath("out.pdf");
    qobject_cast<QLineEdit*>(dlg.control(IDC_OUTPUT_PATH))->setText(out);
    MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::No});  // the failed row; open?
    qobject_cast<QPushButton*>(dlg.control(IDC_CONVERT))->click();
    QVERIFY(answers.done());
    QCOMPARE(dlg.rowStatus(0), QString("成功"));
    QCOMPARE(dlg.rowStatus(1), QString("载入文件失败"));
    QTRY_COMPARE(dlg.rowPages(2), 2);
    QCOMPARE(dlg.rowPages(0), 3);
    QCOMPARE(dlg.rowPages(1), 0);

    QProcess info;
    info.start("pdfinfo", {out});
    QVERIFY(info.waitForFinished(30000));
    const QRegularExpressionMatch pages =
        QRegularExpression("Pages:\\s+(\\d+)")
            .match(QString::fromUtf8(info.readAllStandardOutput()));
    QVERIFY(pages.hasMatch());
    QCOMPARE(pages.captured(1).toInt(), 5);
  }
};

QTEST_MAIN(RunPagesTest)
#include "gui_main_run_pages_test.moc"
