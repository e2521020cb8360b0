// The main window's pickers on a real event loop (offscreen), with Qt's own
// file dialogs (Qt::AA_DontUseNativeDialogs, as on a desktop without a
// platform theme): each opens in the folder it was last used in, kept in
// the memory file across restarts, and where it opened before when that
// folder is gone; the Add button's own menu; the filters a desktop dialog
// is given.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "ui/main_dialog_rules.h"
#include "ui/main_dlg.h"
#include "ui/picker_folders.h"
#include "ui/pickers.h"

using namespace tessaly;
using namespace tessaly::ui;

namespace {

QString Sample(const char* name) { return QString(TESSALY_SOURCE_DIR "/samples/") + name; }

// What the window asked of its pickers, and what they answer.
struct Pickers {
  QStringList starts;  // "files:FOLDER", "folder:FOLDER", "save:FOLDER"
  QStringList files;
  std::optional<QString> folder;
  std::optional<QString> saveFile;
};

MainDlgServices Recording(Pickers* p, const QString& memoryFile) {
  MainDlgServices s;
  s.pickImages = [p](QWidget*, const QString& start) {
    p->starts << "files:" + start;
    return p->files;
  };
  s.pickFolder = [p](QWidget*, const QString& start) {
    p->starts << "folder:" + start;
    return p->folder;
  };
  s.pickSavePdf = [p](QWidget*, const QString& start) {
    p->starts << "save:" + start;
    return p->saveFile;
  };
  s.openUrl = [](const QUrl&) {};
  s.runSettings = [](QWidget*, ConversionSettings&) {};
  s.runAbout = [](QWidget*) {};
  s.memoryFile = memoryFile;
  return s;
}

// Runs `act` on the next popup menu once it shows, then closes it.
void OnNextMenu(const std::function<void(QMenu*)>& act) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(menu);
  });
  poll->start();
}

}  // namespace

class PickersTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  QString Made(const QString& name) {
    QDir(dir_->path()).mkpath(name);
    return QDir::cleanPath(dir_->filePath(name));
  }

 private slots:
  void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
  }
  void cleanup() { dir_.reset(); }

  // The folder an answer leaves: the file's folder, or the folder chosen.
  void folderToRemember_data() {
    QTest::addColumn<int>("picker");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("folder");
    QTest::newRow("files") << int(Picker::AddFiles) << "/pics/2024/a.jpg"
                           << "/pics/2024";
    QTest::newRow("save") << int(Picker::OutputFile) << "/out/x.pdf"
                          << "/out";
    QTest::newRow("folder") << int(Picker::AddFolder) << "/pics/2024/"
                            << "/pics/2024";
    QTest::newRow("output folder") << int(Picker::OutputFolder) << "/out/a/../b"
                                   << "/out/b";
    QTest::newRow("no answer") << int(Picker::AddFiles) << ""
                               << "";
  }
  void folderToRemember() {
    QFETCH(int, picker);
    QFETCH(QString, chosen);
    QTEST(FolderToRemember(static_cast<Picker>(picker), chosen), "folder");
  }

  // Where a picker opens: its folder while it is there, else the fallback.
  void startFolder_data() {
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("used");
    QTest::newRow("there") << "there" << true;
    QTest::newRow("gone") << "gone" << false;
    QTest::newRow("a file now") << "file" << false;
    QTest::newRow("relative") << "relative" << false;
    QTest::newRow("none") << "" << false;
  }
  void startFolder() {
    QFETCH(QString, remembered);
    QFETCH(bool, used);
    const QString there = Made("there");
    QFile file(dir_->filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QString path;
    if (remembered == "there") path = there;
    if (remembered == "gone") path = dir_->filePath("gone");
    if (remembered == "file") path = dir_->filePath("file");
    if (remembered == "relative") path = "there";
    QCOMPARE(PickerStartFolder(path, "/fallback"), used ? path : QString("/fallback"));
  }

  // Each picker keeps its own folder: the first time and once its folder is
  // gone it opens where it always did (the output pickers by the output
  // path), a cancelled picker changes nothing, and the folders outlive the
  // window.
  void eachPickerOpensWhereItWasLastUsed() {
    const QString memory = dir_->filePath("config/tessaly/tessaly.conf");
    const QString pics = Made("pics");
    const QString more = Made("more");
    const QString out = Made("out");
    const QString other = Made("other");
    QFile::copy(Sample("02-ramp.png"), more + "/r.png");
    Pickers p;
    auto dlg = std::make_unique<CMainDlg>(dir_->filePath("PageSize.txt"), Recording(&p, memory));
    auto* outputEdit = qobject_cast<QLineEdit*>(dlg->control(IDC_OUTPUT_PATH));

    dlg->OnAdd();  // cancelled
    p.files = {pics + "/a.jpg", pics + "/b.jpg"};
    dlg->OnAdd();
    dlg->OnAdd();
    dlg->OnAddFolder();  // its own folder: none yet
    p.folder = more;
    dlg->OnAddFolder();
    dlg->OnAddFolder();
    QCOMPARE(p.starts, QStringList({"files:", "files:", "files:" + pics,
                                    "folder:", "folder:", "folder:" + more}));
    QCOMPARE(dlg->rowPaths().last(), more + "/r.png");

    // The output file: first by the output path, then where it was saved.
    p.starts.clear();
    outputEdit->setText(other + "/y.pdf");
    dlg->UpdateData(true);
    p.saveFile = out + "/x.pdf";
    dlg->OnBrowseOutput();
    outputEdit->setText(other + "/y.pdf");
    dlg->UpdateData(true);
    dlg->OnBrowseOutput();
    QCOMPARE(p.starts, QStringList({"save:" + other, "save:" + out}));
    QCOMPARE(outputEdit->text(), out + "/x.pdf");

    // The output folder (one PDF per image): the same with its own folder.
    p.starts.clear();
    auto* type = qobject_cast<QComboBox*>(dlg->control(IDC_OUTPUT_TYPE));
    type->setCurrentIndex(OutputType::PerImage);
    emit type->activated(OutputType::PerImage);
    p.folder = other;
    dlg->OnBrowseOutput();
    dlg->OnBrowseOutput();
    QCOMPARE(p.starts, QStringList({"folder:" + out + "/", "folder:" + other}));

    // A new window opens each picker where it was last used; a folder that
    // has gone sends its picker back to where it opened before.
    dlg.reset();
    p.starts.clear();
    QVERIFY(QDir(pics).removeRecursively());
    dlg = std::make_unique<CMainDlg>(dir_->filePath("PageSize.txt"), Recording(&p, memory));
    dlg->OnAdd();
    dlg->OnAddFolder();
    dlg->OnBrowseOutput();
    QCOMPARE(p.starts, QStringList({"files:", "folder:" + more, "save:" + out}));
    const QSettings kept(memory, QSettings::IniFormat);
    QCOMPARE(kept.value("folders/outputFolder").toString(), other);
  }

  // The real Add dialog (Qt's own) opens in the remembered folder and its
  // answer is remembered for the next time.
  void realAddDialogOpensThere() {
    const QString memory = dir_->filePath("tessaly.conf");
    const QString pics = Made("pics");
    QVERIFY(QFile::copy(Sample("05-poles.bmp"), pics + "/p.bmp"));
    RememberFolder(memory, Picker::AddFiles, pics + "/p.bmp");
    MainDlgServices s = DefaultMainDlgServices();
    s.memoryFile = memory;
    CMainDlg dlg(dir_->filePath("PageSize.txt"), s);
    const QString file = pics + "/p.bmp";
    QString openedIn;
    bool own = false;
    bool accepted = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      // Whatever is still open after a minute is closed, so that a dialog
      // that did not take the answer fails the checks below instead of
      // waiting for ever.
      if (clock.elapsed() > 60000) {
        if (modal) modal->close();
        return;
      }
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (accepted || !dialog || !dialog->isVisible()) return;
      if (openedIn.isEmpty()) {
        openedIn = QDir::cleanPath(dialog->directory().absolutePath());
        own = IsOwnFileDialog(*dialog);
      }
      // selectFile leaves the name edit alone once it has the focus (as it
      // soon does on a busy machine): type the name there, and answer only
      // once the dialog holds it.
      if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) {
        edit->setText(file);
      } else {
        dialog->selectFile(file);
      }
      if (dialog->selectedFiles() != QStringList{file}) return;
      accepted = true;
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    poll.start();
    dlg.OnAdd();
    poll.stop();
    QCOMPARE(openedIn, pics);
    QVERIFY(own);
    QCOMPARE(dlg.rowPaths(), QStringList{pics + "/p.bmp"});
    QCOMPARE(RememberedFolder(memory, Picker::AddFiles), pics);
  }

  // The Add button's own menu, by the pointer and by the keyboard: add
  // files, add a folder.
  void addButtonMenu_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("item");
    QTest::newRow("right-click, files") << int(QContextMenuEvent::Mouse) << 0;
    QTest::newRow("right-click, folder") << int(QContextMenuEvent::Mouse) << 1;
    QTest::newRow("menu key, folder") << int(QContextMenuEvent::Keyboard) << 1;
  }
  void addButtonMenu() {
    QFETCH(int, reason);
    QFETCH(int, item);
    const QString pics = Made("pics");
    QVERIFY(QFile::copy(Sample("05-poles.bmp"), pics + "/p.bmp"));
    Pickers p;
    p.files = {Sample("01-photo.jpg")};
    p.folder = pics;
    CMainDlg dlg(dir_->filePath("PageSize.txt"), Recording(&p, {}));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* add = qobject_cast<QPushButton*>(dlg.control(IDC_ADD));
    QStringList texts;
    OnNextMenu([&](QMenu* menu) {
      for (QAction* a : menu->actions()) texts << a->text();
      menu->setActiveAction(menu->actions().at(item));
      QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(static_cast<QContextMenuEvent::Reason>(reason), QPoint(5, 5),
                            add->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(add, &event);
    QCOMPARE(texts, QStringList({"添加文件...", "添加文件夹..."}));
    QCOMPARE(p.starts, QStringList{item == 0 ? "files:" : "folder:"});
    QCOMPARE(dlg.rowPaths(), QStringList{item == 0 ? Sample("01-photo.jpg") : pics + "/p.bmp"});
    QVERIFY(dlg.control(IDC_CONVERT)->isEnabled());
  }

  // Qt's own dialogs show the filters as written; a desktop dialog gets
  // patterns it can read: blank-separated, each in both letter cases, and
  // "*" for every file.
  void filtersForEitherDialog() {
    const QStringList own = AddFilesFilters(true);
    std::unique_ptr<QFileDialog> dialog = MakeAddFilesDialog(nullptr, dir_->path());
    QVERIFY(IsOwnFileDialog(*dialog));
    QCOMPARE(dialog->nameFilters(), own);
    QCOMPARE(QDir::cleanPath(dialog->directory().absolutePath()), QDir::cleanPath(dir_->path()));
    QVERIFY(own.front().contains("*.bmp; *.jpg"));

    const QStringList desktop = AddFilesFilters(false);
    QCOMPARE(desktop.size(), 2);
    QCOMPARE(desktop.back(), QString("所有文件 (*)"));
    const QRegularExpression inParens("^图像文件 \\(([^()]*)\\)$");
    const QRegularExpressionMatch m = inParens.match(desktop.front());
    QVERIFY(m.hasMatch());
    const QStringList patterns = m.captured(1).split(' ');
    for (const QString& p : ImagePatterns()) {
      QVERIFY2(patterns.contains(p) && patterns.contains(p.toUpper()), qPrintable(p));
    }
    for (const QString& p : patterns) QVERIFY2(!p.contains(';') && !p.isEmpty(), qPrintable(p));

    std::unique_ptr<QFileDialog> save = MakeSavePdfDialog(nullptr, dir_->path());
    QCOMPARE(save->nameFilters(), QStringList{"Adobe PDF 文件 (*.PDF)"});
  }
};

QTEST_MAIN(PickersTest)
#include "gui_main_pickers_test.moc"
