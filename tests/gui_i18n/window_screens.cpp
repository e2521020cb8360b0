// The windows on a real X server in the language the environment chooses
// (the program's own choice and translation, as main() makes them):
// screenshots of the main window, each settings page, the About box and the
// progress dialog, the Add-files dialog, an edit field's menu, the run's
// questions and error reports, and of the main window's and the Watermark
// page's lists opened, read back from the server and saved under
// $TESSALY_ARTEFACT_DIR/i18n/<zh|en>/ (<zh|en>-<percent>/ when
// QT_SCALE_FACTOR scales the windows).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <vector>

#include "tests/support/gui_artefacts.h"
#include "ui/about_dialog.h"
#include "ui/artwork.h"
#include "ui/base/dialog_units.h"
#include "ui/base/language.h"
#include "ui/gui_run_host.h"
#include "ui/main_dialog_rules.h"
#include "ui/main_dlg.h"
#include "ui/pickers.h"
#include "ui/preview_static.h"
#include "ui/run_texts.h"
#include "ui/settings/advanced_page.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/watermark_page.h"

using namespace tessaly;
using namespace tessaly::ui;

using tessaly::test::ArtefactDir;
using tessaly::test::Colours;

namespace {

// Shows the program's windows one after another, waits until the server has exposed each, and
// saves what the screen then holds. All pictures go through Shoot, which names the folder from the
// language and the scale, so runs in different settings do not overwrite each other's files.
// initTestCase runs before the other slots and either installs the translation or skips them all.
// The slots share no fields: each builds its own window, fills it with made-up values and drops it
// at the end. Some also check geometry, colours or texts that a picture alone would not prove.
QString LanguageName() {
  return LanguageFromEnvironment() == UiLanguage::English ? QStringLiteral("en")
                                                          : QStringLiteral("zh");
}

// The artefact folder: the language, and the scale when it is not 100 %.
QString ShotFolder() {
  QString name = LanguageName();
  bool ok = false;
  // An unset or unreadable factor leaves ok false, and the folder then has no suffix.
  const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
  // Rounding the percentage hides floating-point noise: 1.1 * 100 is slightly over 110 and becomes
  // "-110", while a factor of 1.0 gives 100 and no suffix.
  if (ok && scale > 0 && qRound(scale * 100) != 100)
    name += QStringLiteral("-%1").arg(qRound(scale * 100));
  return name;
}

// The screen's pixels under the window and `extra` (an open list reaches
// below its window), saved as `name`.png.
void Shoot(QWidget* window, const QString& name, int extraHeight = 0) {
  QTest::qWait(250);  // let the server draw before reading it back
  // geometry() leaves out the window manager's frame, so the picture starts at the window's own
  // top left corner.
  const QRect frame = window->geometry();
  // Window 0 stands for the whole screen, so popups, which are windows of their own, appear in the
  // picture too. Grabbing the widget would paint that widget alone.
  const QImage shot =
      window->screen()
          ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height() + extraHeight)
          .toImage()
          .convertToFormat(QImage::Format_RGB32);
  // A failed check returns from Shoot only: the slot is marked as failed, but its remaining lines
  // still run.
  QVERIFY2(Colours(shot) > 8, "the capture is blank");
  const QString path = QDir(ArtefactDir(QStringLiteral("i18n/") + ShotFolder()))
                           .filePath(name + QStringLiteral(".png"));
  QVERIFY(shot.save(path));
  qInfo("saved %s", qPrintable(path));
}

}  // namespace

class WindowScreens : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // A skip in initTestCase skips every slot of the class. The pictures are read back from an X
    // server, which other Qt platforms do not offer.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server");
    // Has to come before a window is built, so that texts are translated when they are looked up.
    // The language comes from the same call that LanguageName uses, which keeps folder and texts
    // in step.
    QVERIFY(InstallTranslation(*qApp, LanguageFromEnvironment()));
  }

  void mainWindow() {
    QTemporaryDir dir;
    // The path lies in a new, empty folder, so no page-size file already on the machine affects
    // the lists. The folder is declared first and therefore outlives the dialog.
    CMainDlg dialog(dir.filePath(QStringLiteral("PageSize.txt")));
    dialog.AddFiles({QStringLiteral(TESSALY_SOURCE_DIR "/samples/01-photo.jpg"),
                     QStringLiteral(TESSALY_SOURCE_DIR "/samples/02-ramp.png"),
                     QStringLiteral(TESSALY_SOURCE_DIR "/samples/03-pages.tif")});
    auto* list = qobject_cast<QTreeWidget*>(dialog.control(IDC_IMAGE_LIST));
    list->topLevelItem(0)->setSelected(true);
    // The statuses a run writes.
    dialog.SetRowStatus(0, RowStatusText(RowStatus::Success), QString());
    dialog.SetRowStatus(1, RowStatusText(RowStatus::LoadFailed), QString());
    dialog.SetRowStatus(2, CancelledRowText(), QString());
    dialog.move(20, 20);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Shoot(&dialog, QStringLiteral("main"));

    // The banner fills its band: across the window, its rule (dark blue)
    // right above the separator at the right end too; the status column
    // reaches the list's right edge.
    const QRect band = dialog.banner()->geometry();
    QCOMPARE(band.width(), dialog.width());
    const QImage banner = dialog.banner()->grab().toImage();
    // The grabbed image is in device pixels and the geometry in logical ones, hence the factor
    // when the windows are scaled.
    QCOMPARE(banner.size(), band.size() * dialog.devicePixelRatio());
    // Samples the bottom row, one pixel in from the right edge, where a banner that was not
    // stretched to the full width would lack the rule.
    const QRgb rule = banner.pixel(banner.width() - 2, banner.height() - 1);
    // Accepts a range of dark blues instead of one value. Grey fails because its red equals its
    // blue, and a white or light background fails because its blue is 160 or more.
    QVERIFY2(qBlue(rule) > qRed(rule) + 40 && qBlue(rule) < 160,
             qPrintable(QString::number(rule, 16)));
    QHeaderView* header = list->header();
    QCOMPARE(header->sectionSize(0), 400);
    // The second column must end exactly at the viewport's edge, with neither a gap nor a part to
    // scroll to.
    QCOMPARE(header->sectionViewportPosition(1) + header->sectionSize(1),
             list->viewport()->width());

    // The page-size list drops below its box, as high as the table says, and
    // scrolls through the rows that do not fit.
    auto* sizes = qobject_cast<QComboBox*>(dialog.control(IDC_PAGE_SIZE));
    sizes->showPopup();
    // The popup is a top-level window of its own; the view's window() reaches it.
    QWidget* dropped = sizes->view()->window();
    QVERIFY(QTest::qWaitForWindowExposed(dropped));
    // 112 is the list's height in dialog units, turned into pixels with the real dialog font, as
    // the size of the open list depends on it.
    const int extent = UnitsOf(DialogFont()).Y(112);
    // The popup and the closed box together must stay within the extent, yet waste less than two
    // rows. With an extent of 224, a box of 26 and rows of 18, the popup may be at most 198 pixels
    // high and must be over 162.
    QVERIFY2(dropped->height() <= extent - sizes->height(),
             qPrintable(QString::number(dropped->height())));
    QVERIFY(dropped->height() > extent - sizes->height() - 2 * sizes->view()->sizeHintForRow(0));
    // Compared in screen coordinates because box and popup are different windows. One pixel of
    // overlap is allowed.
    QVERIFY(dropped->mapToGlobal(QPoint(0, 0)).y() >=
            sizes->mapToGlobal(QPoint(0, sizes->height())).y() - 1);
    // A visible scroll bar shows that the list has more rows than it can display at once.
    QVERIFY(sizes->view()->verticalScrollBar()->isVisible());
    Shoot(&dialog, QStringLiteral("main-page-size-list"), 40);
    sizes->hidePopup();

    // The image-scale list opened, after a named page size enabled it.
    auto* pageSizes = qobject_cast<QComboBox*>(dialog.control(IDC_PAGE_SIZE));
    pageSizes->setCurrentIndex(1);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the signal is
    // emitted by hand to play the part of a click.
    emit pageSizes->activated(1);
    auto* scale = qobject_cast<QComboBox*>(dialog.control(IDC_SCALE_MODE));
    scale->showPopup();
    Shoot(&dialog, QStringLiteral("main-scale-list"), 40);
    scale->hidePopup();
    auto* types = qobject_cast<QComboBox*>(dialog.control(IDC_OUTPUT_TYPE));
    types->showPopup();
    Shoot(&dialog, QStringLiteral("main-output-type-list"), 40);
    types->hidePopup();

    // Every row removed: the preview is its empty pane again.
    dialog.OnRemoveAll();
    QVERIFY(!dialog.preview()->hasImage());
    Shoot(&dialog, QStringLiteral("main-removed-all"));
  }

  void settingsPages_data() {
    // The number picks the tab and also decides in settingsPages which lists are opened, so a
    // change in the order of tabs needs both places changed.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("aes256");
    QTest::newRow("PDF Info") << 0 << "settings-0-pdf-info" << false;
    QTest::newRow("Encrypt") << 1 << "settings-1-encrypt" << false;
    // The same tab again with the other cipher setting, under a name of its own so that it does
    // not replace the first picture.
    QTest::newRow("Encrypt with AES-256") << 1 << "settings-1-encrypt-aes256" << true;
    QTest::newRow("Page setting") << 2 << "settings-2-page-setting" << false;
    QTest::newRow("Watermark") << 3 << "settings-3-watermark" << false;
    QTest::newRow("Advanced") << 4 << "settings-4-advanced" << false;
  }
  void settingsPages() {
    QFETCH(int, tab);
    QFETCH(QString, name);
    QFETCH(bool, aes256);
    // Each row gets the same settings except aes256, filled in so that the pages show values
    // instead of empty fields.
    ConversionSettings s;
    s.aes256 = aes256 ? 1 : 0;
    s.lossless = 1;
    s.ocrLanguages = "chi_sim+eng";
    s.encrypt = 1;
    s.allowPrint = 1;
    s.headerText = "~year-month-date~";
    s.footerText = "~page NO~";
    s.footerAlign = 1;
    s.watermarkText = "Tessaly";
    CSettingsDlg dialog;
    dialog.CopyIn(s);
    dialog.move(20, 20);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.TabBar()->setCurrentIndex(tab);
    // isVisible() is true only when the parents are shown as well, so this has to follow show()
    // and the change of tab.
    QVERIFY(dialog.PageOfTab(tab)->isVisible());
    Shoot(&dialog, name);

    // The lists are opened only while their page is the current one. Each is closed before the
    // next opens, so it does not appear in the next picture.
    if (tab == 3) {
      QComboBox* insert = dialog.WatermarkPage()->HeaderInsertList();
      insert->showPopup();
      Shoot(&dialog, QStringLiteral("settings-3-watermark-insert-list"), 60);
      insert->hidePopup();
      QComboBox* position = dialog.WatermarkPage()->PositionList();
      position->showPopup();
      // The strip below the window is larger here, 160 pixels instead of 60, to take in a list
      // that reaches further down.
      Shoot(&dialog, QStringLiteral("settings-3-watermark-position-list"), 160);
      position->hidePopup();
    }
    if (tab == 4) {
      QComboBox* languages = dialog.AdvancedPage()->LanguageList();
      languages->showPopup();
      Shoot(&dialog, QStringLiteral("settings-4-advanced-languages"), 60);
      languages->hidePopup();
    }
  }

  void progressDialog() {
    CProgressDlg dialog(nullptr);
    dialog.SetProgress(2, 5, 2);
    dialog.move(20, 20);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.SetFile(QStringLiteral(TESSALY_SOURCE_DIR "/samples/01-photo.jpg"));
    Shoot(&dialog, QStringLiteral("progress"));
    // Called after the picture, which is meant to show the work still under way.
    dialog.Finish();
  }

  // The main window's messages: before it drops its list, after Cancel and
  // after a run with failed rows.
  void messages_data() {
    // The name serves twice: it selects the branch in messages and becomes the picture's file
    // name.
    QTest::addColumn<QString>("name");
    QTest::newRow("quit") << "message-quit";
    QTest::newRow("cancelled, merged") << "message-cancelled-merged";
    QTest::newRow("cancelled, separate files") << "message-cancelled-separate";
    QTest::newRow("failed rows") << "message-failed-rows";
    QTest::newRow("output is an image") << "message-output-is-image";
    QTest::newRow("replace a picture") << "message-replace-picture";
    QTest::newRow("settings refused") << "message-settings-refused";
  }
  void messages() {
    QFETCH(QString, name);
    const QString caption = RunCaption();
    // The boxes are put together here. Only their texts and captions come from the program's
    // functions, so icons, buttons and defaults are this test's own settings.
    std::unique_ptr<QMessageBox> box;
    if (name == "message-quit") {
      box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Tessaly"),
                                          QuitQuestion(12), QMessageBox::Yes | QMessageBox::No);
      box->setDefaultButton(QMessageBox::No);
    } else if (name == "message-failed-rows") {
      std::vector<RowFailure> failures;
      // Mixes two causes over seven rows: the odd ones, 1, 3 and 5, have no file, the four even
      // ones are damaged.
      for (int i = 0; i < 7; ++i) {
        failures.push_back(
            {QStringLiteral("/scans/page-%1.png").arg(i),
             CauseText(i % 2 ? "no such file" : "damaged: PNG: data ends at row 120 of 3508")});
      }
      box = std::make_unique<QMessageBox>(QMessageBox::Warning, caption,
                                          FailedRowsMessage(failures, 40), QMessageBox::Ok);
    } else if (name == "message-output-is-image") {
      RunNotice n;
      n.kind = NoticeKind::OutputIsInput;
      // The same path as output and as input is the case this notice reports: the output would
      // land on a picture of the list.
      n.path = n.input = "/home/user/photos/IMG_0001.jpg";
      n.row = 0;
      box = std::make_unique<QMessageBox>(QMessageBox::Warning, caption, RunNoticeText(n),
                                          QMessageBox::Ok);
    } else if (name == "message-replace-picture") {
      RunQuestion q;
      q.kind = QuestionKind::ReplaceNonPdf;
      q.path = "/home/user/photos/IMG_0001.jpg";
      q.contentFormat = "JPEG";
      box = std::make_unique<QMessageBox>(QMessageBox::Question, caption, RunQuestionText(q),
                                          QMessageBox::Yes | QMessageBox::No);
      // No is the default, so Enter alone does not replace the picture; the overwrite question in
      // runMessages defaults to Yes.
      box->setDefaultButton(QMessageBox::No);
    } else if (name == "message-settings-refused") {
      RunNotice n;
      n.kind = NoticeKind::SettingsRefused;
      // This refusal carries a setting's name and a problem code; the one in runMessages carries a
      // ready-made cause instead. Between them both forms get a picture.
      n.setting = "marginLeftMm";
      n.problem = SettingsProblem::OutOfRange;
      box = std::make_unique<QMessageBox>(QMessageBox::Warning, caption, RunNoticeText(n),
                                          QMessageBox::Ok);
    } else {
      // Both cancelled rows end here, and so would a new row without a branch of its own: it would
      // show the text for separate files under its own name.
      const bool merged = name == "message-cancelled-merged";
      box = std::make_unique<QMessageBox>(
          QMessageBox::Information, caption,
          merged
              ? CancelMessage(OutputType::Merged, 0, QString(), true)
              : CancelMessage(OutputType::PerImage, 17, QStringLiteral("/home/user/scans"), false),
          QMessageBox::Ok);
    }
    box->move(20, 20);
    // show() returns at once. exec() would wait for an answer that nobody gives.
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    Shoot(box.get(), name);
  }

  // The run's questions and error reports as the run's host shows them.
  void runMessages_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("overwrite question") << "message-overwrite";
    QTest::newRow("closing question") << "message-open-output";
    QTest::newRow("run failed") << "message-run-failed";
    QTest::newRow("settings refused, page size") << "message-settings-refused-page-size";
    QTest::newRow("cannot overwrite") << "message-cannot-overwrite";
  }
  void runMessages() {
    QFETCH(QString, name);
    std::unique_ptr<QMessageBox> box;
    if (name == "message-overwrite" || name == "message-open-output") {
      RunQuestion q;
      // Two names reach this point, so one that is not the overwrite question must be the closing
      // question.
      q.kind =
          name == "message-overwrite" ? QuestionKind::Overwrite : QuestionKind::OpenOutputSeparate;
      q.path = "/home/user/scans.pdf";
      box = std::make_unique<QMessageBox>(QMessageBox::Question, RunCaption(), RunQuestionText(q),
                                          QMessageBox::Yes | QMessageBox::No);
      box->setDefaultButton(QMessageBox::Yes);
    } else {
      RunNotice n;
      if (name == "message-run-failed") {
        n.kind = NoticeKind::RunFailed;
        n.path = "/home/user/scans.pdf";
        n.cause = "Cannot write \"/home/user/scans.pdf\": No space left on device";
      } else if (name == "message-settings-refused-page-size") {
        n.kind = NoticeKind::SettingsRefused;
        n.setting = "pageSizeIndex";
        // The cause is shown as given; the quotation marks are part of the message.
        n.cause = "The page size \"Letter\" is not in the page-size list (PageSize.txt).";
      } else {
        n.kind = NoticeKind::CannotOverwrite;
        n.path = "/home/user/scans.pdf";
        n.cause = "it is a folder";
      }
      // The caption is chosen from the notice here, where the boxes in messages use the run's
      // general caption.
      box = std::make_unique<QMessageBox>(QMessageBox::Warning, RunNoticeCaption(n),
                                          RunNoticeText(n), QMessageBox::Ok);
    }
    box->move(20, 20);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    Shoot(box.get(), name);
  }

  // Qt's own texts: the Add-files dialog and an edit field's menu.
  void addFilesDialog() {
    std::unique_ptr<QFileDialog> dialog = MakeAddFilesDialog(nullptr);
    dialog->setDirectory(QStringLiteral(TESSALY_SOURCE_DIR "/samples"));
    dialog->resize(760, 480);
    dialog->move(20, 20);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QTest::qWait(500);  // the folder's listing arrives from a thread
    Shoot(dialog.get(), QStringLiteral("add-files"));
    // The list's dates and sizes in the window's language, not the
    // environment's.
    auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(list);
    const QString photo = QStringLiteral(TESSALY_SOURCE_DIR "/samples/01-photo.jpg");
    QModelIndex row;
    // The row is searched for by name because its position depends on the sorting. The model
    // covers the whole file system, so rows are counted below the folder shown, not from the top.
    for (int i = 0; i < list->model()->rowCount(list->rootIndex()); ++i) {
      const QModelIndex name = list->model()->index(i, 0, list->rootIndex());
      if (name.data().toString() == QStringLiteral("01-photo.jpg")) row = name;
    }
    QVERIFY(row.isValid());
    // Column 3 of Qt's file model is the date and column 1 the size. A default QLocale() is the
    // application's locale, while QLocale::system() would be the environment's.
    QCOMPARE(row.siblingAtColumn(3).data().toString(),
             QLocale().toString(QFileInfo(photo).lastModified(), QLocale::ShortFormat));
    QCOMPARE(row.siblingAtColumn(1).data().toString(),
             QLocale().formattedDataSize(QFileInfo(photo).size()));
  }
  void editMenu() {
    QLineEdit edit;
    edit.setText(QStringLiteral("scans.pdf"));
    edit.move(20, 20);
    edit.resize(300, 30);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // The menu fixes which entries are enabled when it is made, so the text has to be selected
    // first for Cut and Copy to be available.
    edit.selectAll();
    // The caller owns the menu, though it is also a child of the edit field. Declared after the
    // field, it is destroyed first and so is not deleted twice.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    // popup() returns at once, where exec() would block until an entry is chosen.
    menu->popup(edit.mapToGlobal(QPoint(10, 30)));
    QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
    Shoot(menu.get(), QStringLiteral("edit-menu"));
    menu->close();
  }

  void aboutBox() {
    // The link handler does nothing, so the test cannot start a browser.
    CAboutDlg dialog(nullptr, [](const QUrl&) {});
    dialog.move(20, 20);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Shoot(&dialog, QStringLiteral("about"));
  }
};

// The QApplication made here takes its platform from the environment, which is why initTestCase
// can ask for the platform's name.
QTEST_MAIN(WindowScreens)
#include "window_screens.moc"
