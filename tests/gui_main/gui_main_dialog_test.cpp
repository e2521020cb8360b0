// The main window on a real event loop (offscreen): layout against the
// table, enabled states, output-path behaviour, the list's operations,
// drops, keys, the preview's pixels and Convert with its progress dialog.
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "message_box_answers.h"
#include "ui/artwork.h"
#include "ui/base/dialog_units.h"
#include "ui/base/drop_list_box.h"
#include "ui/drop_list_ctrl.h"
#include "ui/gui_run_host.h"
#include "ui/main_dialog_rules.h"
#include "ui/main_dlg.h"
#include "ui/menu_button.h"
#include "ui/pickers.h"
#include "ui/preview_static.h"

using namespace tessaly;
using namespace tessaly::ui;

namespace {

// Gives an empty array both for a file that cannot be opened and for one with nothing in it. The
// tests compare the result with known bytes, so an old output that had vanished would fail the
// comparison with its written text just as a changed one would.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The source folder is a string literal joined at compile time, so the working directory does not
// matter. Tests that delete, cut or overwrite a picture first copy it into dir_ and leave the
// sample itself alone.
QString Sample(const char* name) { return QString(TESSALY_SOURCE_DIR "/samples/") + name; }

// What the stubbed services of the window hand back and what they were asked. The first three
// fields are set by a test before it presses a button; the rest are filled by the callbacks that
// init() installs, and are read afterwards.
struct Recorder {
  QStringList pickedImages;
  // No value means the picker was cancelled, which is also the state each test starts from;
  // browse() resets it to check that a cancelled picker leaves the path alone.
  std::optional<QString> folder;
  std::optional<QString> saveFile;
  QList<QUrl> opened;
  int settingsRuns = 0;
  int aboutRuns = 0;
  int imagePicks = 0;
};

}  // namespace

// Fixture for the main window. Qt Test runs init() before and cleanup() after each test slot and
// each data row, so every case starts with a fresh folder, recorder and window and no case depends
// on the order of the others. Tests reach the controls by id and drive them with clicks, keys,
// sent events or signals emitted by hand; those that open a modal dialog set up its answers first,
// because the call that opens it returns only when the dialog has gone.
class MainDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  // Declared before dlg_, so that it is destroyed after it: the window's services hold a plain
  // pointer to the recorder.
  std::unique_ptr<Recorder> rec_;
  std::unique_ptr<CMainDlg> dlg_;

  // The control with this id as a W, or null when it is of another class. The callers use the
  // result directly, so the type given must match the control that the dialog table builds for the
  // id.
  template <class W>
  W* Ctl(int id) {
    return qobject_cast<W*>(dlg_->control(id));
  }
  // Chooses a row as a user would. QComboBox emits activated() only for a user's choice, not for
  // setCurrentIndex(), so the signal is sent by hand. It goes out even when the row was current
  // already, which the tests that choose the same output type again rely on.
  void Activate(int id, int row) {
    auto* combo = Ctl<QComboBox>(id);
    combo->setCurrentIndex(row);
    emit combo->activated(row);
  }

 private slots:
  // Builds the window with stubbed pickers, settings, about box and URL opener, so that no test
  // here waits for a native dialog or starts another program through them. The memory file is left
  // unset: this window starts from the defaults and stores nothing.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    rec_ = std::make_unique<Recorder>();
    MainDlgServices s;
    // The lambdas copy this pointer, not the unique_ptr. It stays valid for as long as the window
    // can call them, because cleanup() destroys the window first.
    Recorder* r = rec_.get();
    s.pickImages = [r](QWidget*) {
      ++r->imagePicks;
      return r->pickedImages;
    };
    // The second argument is ignored here and in the save picker: the answer comes from the
    // recorder alone, whatever the window suggests.
    s.pickFolder = [r](QWidget*, const QString&) { return r->folder; };
    s.pickSavePdf = [r](QWidget*, const QString&) { return r->saveFile; };
    s.openUrl = [r](const QUrl& url) { r->opened << url; };
    s.runSettings = [r](QWidget*, ConversionSettings&) { ++r->settingsRuns; };
    s.runAbout = [r](QWidget*) { ++r->aboutRuns; };
    // The file is not made beforehand, so the window begins without a page size file, in a folder
    // that is removed with dir_.
    dlg_ = std::make_unique<CMainDlg>(dir_->filePath("PageSize.txt"), s);
    RunOptions options;
    // A constant date in the options, so that the PDFs made by these tests do not carry the time
    // of the test run.
    options.output.fixedCreationDate = "D:20250101000000Z";
    dlg_->setRunOptions(options);
  }
  void cleanup() {
    // The reverse of the order in init(): the window goes while the recorder its callbacks point
    // to and the folder its files lie in still exist.
    dlg_.reset();
    rec_.reset();
    dir_.reset();
  }

  // Grown by (dx, dy): the list grows both ways, the output path widens and
  // follows the bottom; the side buttons follow the right edge, the button
  // row its corners, the preview and the choices the bottom-left one.
  void resizingGrowsTheListAndThePath() {
    const QSize written = dlg_->writtenSize();
    dlg_->show();
    dlg_->resize(written);
    // A shown window takes its new size through the event loop, so the test waits for it. Geometry
    // read before that could still belong to the old size.
    QTRY_COMPARE(dlg_->size(), written);
    struct Seen {
      int id;
      QRect rect;
    };
    // Taken at the written size. The same rectangles serve twice: as the base for the grown
    // positions and, at the end, as the places that each control must return to, so that rounding
    // cannot build up over a resize and back.
    std::vector<Seen> before;
    for (int id : {int(IDC_IMAGE_LIST), int(IDC_OUTPUT_PATH), int(IDC_ADD), int(IDC_BROWSE),
                   int(IDC_CONVERT), int(IDC_HELP), int(IDC_PREVIEW), int(IDC_PAGE_SIZE),
                   int(IDC_LANDSCAPE)}) {
      before.push_back({id, dlg_->control(id)->geometry()});
    }
    const int dx = 300, dy = 200;
    dlg_->resize(written + QSize(dx, dy));
    QTRY_COMPARE(dlg_->size(), written + QSize(dx, dy));
    const auto now = [&](int id) { return dlg_->control(id)->geometry(); };
    // An id that was not recorded gives a null rectangle, which no real control's geometry equals,
    // so a check added below without adding its id to the list fails.
    const auto was = [&](int id) {
      for (const Seen& s : before) {
        if (s.id == id) return s.rect;
      }
      return QRect();
    };
    // adjusted() moves edges, translated() moves the whole. With dx 300 and dy 200 the list keeps
    // its top left corner and gains 300 x 200 pixels, while the output path has its top and bottom
    // both moved by 200, so it keeps its height and gains 300 in width.
    QCOMPARE(now(IDC_IMAGE_LIST), was(IDC_IMAGE_LIST).adjusted(0, 0, dx, dy));
    QCOMPARE(now(IDC_OUTPUT_PATH), was(IDC_OUTPUT_PATH).adjusted(0, dy, dx, dy));
    QCOMPARE(now(IDC_ADD), was(IDC_ADD).translated(dx, 0));
    QCOMPARE(now(IDC_BROWSE), was(IDC_BROWSE).translated(dx, dy));
    QCOMPARE(now(IDC_CONVERT), was(IDC_CONVERT).translated(dx, dy));
    QCOMPARE(now(IDC_LANDSCAPE), was(IDC_LANDSCAPE).translated(dx, dy));
    QCOMPARE(now(IDC_HELP), was(IDC_HELP).translated(0, dy));
    QCOMPARE(now(IDC_PREVIEW), was(IDC_PREVIEW).translated(0, dy));
    QCOMPARE(now(IDC_PAGE_SIZE), was(IDC_PAGE_SIZE).translated(0, dy));
    QCOMPARE(dlg_->banner()->width(), dlg_->width());
    // Back to the written size: the table's places again.
    dlg_->resize(written);
    QTRY_COMPARE(dlg_->size(), written);
    for (const Seen& s : before) QCOMPARE(now(s.id), s.rect);
  }

  // Size and place survive a restart through the memory file, and a window
  // without one remembers nothing.
  void sizeIsRemembered() {
    QTemporaryDir config;
    QVERIFY(config.isValid());
    MainDlgServices s;
    // The folder "tessaly" does not exist yet. The check that the file exists further down
    // therefore also shows that the window makes the missing folder.
    s.memoryFile = config.filePath("tessaly/tessaly.conf");
    const QSize grown = dlg_->writtenSize() + QSize(123, 77);
    {
      CMainDlg first(dir_->filePath("PageSize.txt"), s);
      first.show();
      first.resize(grown);
      QTRY_COMPARE(first.size(), grown);
      // The qualified call runs QDialog's own reject() and passes by any override in the window.
      // The block then ends, so the file has to be written by the time the window is destroyed.
      first.QDialog::reject();
    }
    QVERIFY(QFileInfo::exists(s.memoryFile));
    CMainDlg second(dir_->filePath("PageSize.txt"), s);
    // The second window is not shown: its size must be restored by the constructor already.
    QCOMPARE(second.size(), grown);
    dlg_->show();
    dlg_->resize(grown);
    dlg_->QDialog::reject();
    // The fixture's window was grown and closed in the same way, but without a memory file. A
    // third window, also without one, must open at its minimum size and not at the grown one.
    CMainDlg third(dir_->filePath("PageSize.txt"), MainDlgServices{});
    QCOMPARE(third.size(), third.minimumSize());
  }

  // The choices survive a restart through the memory file, never the
  // passwords; values that make no sense there are not taken.
  void choicesAreRemembered() {
    QTemporaryDir config;
    QVERIFY(config.isValid());
    MainDlgServices s;
    s.memoryFile = config.filePath("tessaly/tessaly.conf");
    QString pageText;
    {
      CMainDlg first(dir_->filePath("PageSize.txt"), s);
      auto* pages = qobject_cast<QComboBox*>(first.control(IDC_PAGE_SIZE));
      pages->setCurrentIndex(2);
      // A named page size is chosen before the other choices because it enables the scale list and
      // the orientation buttons; a click on a disabled radio button would do nothing.
      emit pages->activated(2);
      pageText = pages->currentText();
      auto* scale = qobject_cast<QComboBox*>(first.control(IDC_SCALE_MODE));
      scale->setCurrentIndex(2);
      emit scale->activated(2);
      qobject_cast<QLineEdit*>(first.control(IDC_SCALE_FACTOR))->setText("2.5");
      // A radio button takes clicks on its indicator and text only. The point (5, 5) is at its
      // left end, whereas the centre of a wide control may lie beyond the text.
      QTest::mouseClick(first.control(IDC_LANDSCAPE), Qt::LeftButton, {}, QPoint(5, 5));
      auto* type = qobject_cast<QComboBox*>(first.control(IDC_OUTPUT_TYPE));
      // No activated() here: the current row alone must be enough for the choice to be remembered.
      type->setCurrentIndex(1);
      first.settings().title = "Holiday";
      first.settings().marginTopMm = 12.5;
      first.settings().userPassword = "open-sesame";
      first.settings().ownerPassword = "owner-secret";
      // An output path belongs to one run, so it is treated like the passwords and expected to be
      // gone in the next window.
      first.settings().outputPath = "/tmp/this-run.pdf";
      first.QDialog::reject();
    }
    QFile file(s.memoryFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The raw bytes are searched and not a particular key, so a password written as text is found
    // under whatever name it was stored.
    QVERIFY(!stored.contains("open-sesame") && !stored.contains("owner-secret"));
    QVERIFY(!stored.contains("this-run"));

    CMainDlg second(dir_->filePath("PageSize.txt"), s);
    QCOMPARE(qobject_cast<QComboBox*>(second.control(IDC_PAGE_SIZE))->currentText(), pageText);
    QCOMPARE(qobject_cast<QComboBox*>(second.control(IDC_SCALE_MODE))->currentIndex(), 2);
    QCOMPARE(qobject_cast<QComboBox*>(second.control(IDC_OUTPUT_TYPE))->currentIndex(), 1);
    QCOMPARE(qobject_cast<QLineEdit*>(second.control(IDC_SCALE_FACTOR))->text(), QString("2.5"));
    QVERIFY(qobject_cast<QRadioButton*>(second.control(IDC_LANDSCAPE))->isChecked());
    QVERIFY(second.control(IDC_LANDSCAPE)->isEnabled());
    QVERIFY(second.control(IDC_SCALE_FACTOR)->isEnabled());
    QCOMPARE(second.settings().title, std::string("Holiday"));
    QCOMPARE(second.settings().marginTopMm, 12.5);
    QVERIFY(second.settings().userPassword.empty() && second.settings().ownerPassword.empty());
    QVERIFY(second.settings().outputPath.empty());

    {
      // The block makes the QSettings object write its changes: its destructor flushes them to the
      // file, and the third window must read the altered values.
      QSettings broken(s.memoryFile, QSettings::IniFormat);
      // Four kinds of bad value: a row beyond the three of the scale list, a word where a number
      // belongs, a negative resolution and a page name that is not in the list. Each must fall
      // back to its own default, while the title, left as it was, is still taken.
      broken.setValue("choices/scaleMode", 7);
      broken.setValue("choices/scaleFactor", "lots");
      broken.setValue("choices/dpi", "-3");
      broken.setValue("choices/pageSize", "no such page");
    }
    CMainDlg third(dir_->filePath("PageSize.txt"), s);
    QCOMPARE(qobject_cast<QComboBox*>(third.control(IDC_SCALE_MODE))->currentIndex(), 0);
    QCOMPARE(qobject_cast<QComboBox*>(third.control(IDC_PAGE_SIZE))->currentIndex(), 0);
    QCOMPARE(third.settings().scaleFactor, 1.0);
    QCOMPARE(third.settings().dpi, ConversionSettings{}.dpi);
    QCOMPARE(third.settings().title, std::string("Holiday"));
  }

  // Compares each built control with its table entry: place, size, text and place in the tab
  // order. The rules differ by kind, because pictures take the size of their pixmap, the banner
  // that of the window, and drop-down lists a height that is not the one in the table.
  void controlsFollowTheTable() {
    const DialogLayout& entry = MainDialogLayout();
    const DialogUnits units = UnitsOf(DialogFont());
    // The written size is the smallest, unless the screen is smaller (the
    // offscreen one may be); at the written size the table holds exactly.
    const QSize written(units.X(435), units.Y(349));
    QCOMPARE(dlg_->writtenSize(), written);
    // The minimum may be smaller than the written size on a small screen, so the window is next
    // given the written size by hand before any control is measured against the table.
    QCOMPARE(dlg_->minimumSize(),
             SmallestWindowSize(written, dlg_->screen()->availableGeometry().size()));
    dlg_->resize(written);
    QCOMPARE(dlg_->size(), written);
    QCOMPARE(dlg_->windowTitle(), QString("QORVA Image to PDF Converter"));
    QCOMPARE(dlg_->controls().controls.size(), entry.controls.size());
    QWidget* previous = nullptr;
    for (const BuiltControl& c : dlg_->controls().controls) {
      const QRect expected = ControlRect(*c.entry, units);
      const QRect actual = c.widget->geometry();
      const QString what =
          QString("control %1 (%2)").arg(c.entry->id).arg(c.entry->text ? c.entry->text : "");
      QVERIFY2(actual.topLeft() == expected.topLeft(), qPrintable(what));
      // A picture with a negative id is the banner; the other pictures have ids of their own and
      // are checked in the next branch.
      if (c.entry->kind == ControlKind::Picture && c.entry->id < 0) {
        // The banner fills its band: the window's width, down to the
        // separator under it.
        QCOMPARE(actual, BannerBand(entry, units, dlg_->width()));
        // The same band worked out a second way, without BannerBand(): it starts at the window's
        // top left corner, and its height is the pixel row where the separator at dialog unit 53
        // begins.
        QCOMPARE(actual, QRect(0, 0, dlg_->width(), units.Map(0, 53, 434, 1).top()));
      } else if (c.entry->kind == ControlKind::Picture) {
        // Pictures take their pixmap's size.
        const QPixmap pixmap = qobject_cast<QLabel*>(c.widget)->pixmap();
        QCOMPARE(actual.size(), pixmap.size());
      } else if (c.entry->kind == ControlKind::DropList) {
        // Only the width is compared: the height in the table covers the box together with its
        // dropped list, as the test of the dropped lists measures it.
        QCOMPARE(actual.width(), expected.width());
      } else {
        QVERIFY2(actual.size() == expected.size(), qPrintable(what));
      }
      if (c.entry->text && c.entry->kind != ControlKind::Custom) {
        if (auto* b = qobject_cast<QAbstractButton*>(c.widget))
          QCOMPARE(b->text(), QString(c.entry->text));
        if (auto* l = qobject_cast<QLabel*>(c.widget)) QCOMPARE(l->text(), QString(c.entry->text));
      }
      // Checks that Tab visits the controls in table order. Starting from the last control that
      // takes focus, the chain is followed past that control's own children, such as the inner
      // parts of a list, and past widgets without focus. The first one left must be the present
      // control.
      if (c.widget->focusPolicy() != Qt::NoFocus) {
        if (previous) {
          QWidget* next = previous->nextInFocusChain();
          while (previous->isAncestorOf(next) || next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();
          }
          QCOMPARE(next, c.widget);
        }
        previous = c.widget;
      }
    }
    const auto pixmapOf = [this](int id) { return Ctl<QLabel>(id)->pixmap().size(); };
    // The two orientation pictures are one shape turned by a quarter: 58 x 39 and 39 x 58.
    QCOMPARE(pixmapOf(IDC_LANDSCAPE_PICTURE), QSize(58, 39));
    QCOMPARE(pixmapOf(IDC_PORTRAIT_PICTURE), QSize(39, 58));
    QCOMPARE(dlg_->findChild<QWidget*>("banner"), static_cast<QWidget*>(dlg_->banner()));
    QVERIFY(!dlg_->windowIcon().isNull());
    QCOMPARE(dlg_->imageList()->headerItem()->text(0), QString("输入文件"));
    QCOMPARE(dlg_->imageList()->headerItem()->text(1), QString("状态"));
    QCOMPARE(dlg_->imageList()->columnWidth(0), 400);
    // The status column reaches the list's right edge, with a scroll bar
    // beside the rows too.
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    QHeaderView* header = dlg_->imageList()->header();
    // First without rows, then with 40, which do not fit, so a vertical scroll bar narrows the
    // viewport. The first column keeps its 400 pixels and the status column must give up the
    // difference. The files need not exist for AddFile() to list them.
    for (int rows : {0, 40}) {
      for (int i = 0; i < rows; ++i) dlg_->AddFile(QString("/p/%1.jpg").arg(i));
      QTRY_COMPARE(header->sectionViewportPosition(1) + header->sectionSize(1),
                   dlg_->imageList()->viewport()->width());
      QCOMPARE(dlg_->imageList()->columnWidth(0), 400);
    }
  }

  // The drop-down lists are as high as the table says (whole rows), and
  // scroll when their rows do not fit. (That they drop below their boxes is
  // seen on a real screen: the window screenshots.)
  void dropListsKeepTheirWrittenHeight_data() {
    QTest::addColumn<int>("id");
    // Heights in vertical dialog units, counting the closed box and the list under it together.
    QTest::addColumn<int>("extent");
    QTest::newRow("page size") << int(IDC_PAGE_SIZE) << 112;
    QTest::newRow("image scale") << int(IDC_SCALE_MODE) << 97;
    QTest::newRow("output type") << int(IDC_OUTPUT_TYPE) << 76;
  }
  void dropListsKeepTheirWrittenHeight() {
    QFETCH(int, id);
    QFETCH(int, extent);
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    Activate(IDC_PAGE_SIZE, 1);  // the image-scale list is enabled with a named size
    auto* combo = Ctl<QComboBox>(id);
    const int pixels = UnitsOf(DialogFont()).Y(extent);
    combo->showPopup();
    // The popup is a top-level window of its own, so its height is read from the view's window and
    // not from the combo box.
    QWidget* dropped = combo->view()->window();
    QTRY_VERIFY(dropped->isVisible());
    const int row = combo->view()->sizeHintForRow(0);
    // The number of whole rows expected to fit into what is left of the written height below the
    // box. It decides which of the two cases further down applies.
    const int fit = DroppedRows(pixels, combo->height(), 0, row);
    QVERIFY2(dropped->height() <= pixels - combo->height(),
             qPrintable(QString::number(dropped->height())));
    if (combo->count() > fit) {
      QVERIFY(combo->view()->verticalScrollBar()->isVisible());
      // The list may lose less than two rows to whole-row rounding and its frame. Say the written
      // height is 200 pixels, the box 24 and a row 20: 176 are left, and the list must be higher
      // than 136 and at most 176.
      QVERIFY(dropped->height() > pixels - combo->height() - 2 * row);
    } else {
      QVERIFY(!combo->view()->verticalScrollBar()->isVisible());
      QVERIFY(dropped->height() >= combo->count() * row);
    }
    combo->hidePopup();
  }

  // The state before anything is chosen. The first page row takes the size from the image, so
  // orientation, scale mode and factor have nothing to act on and are disabled; Convert is
  // disabled because the list is empty.
  void startState() {
    auto* page = Ctl<QComboBox>(IDC_PAGE_SIZE);
    QCOMPARE(page->currentText(), QString("使用图像大小"));
    QVERIFY(page->count() > 1);
    QCOMPARE(Ctl<QComboBox>(IDC_SCALE_MODE)->currentText(), QString("缩放图像到合适页面大小"));
    QCOMPARE(Ctl<QComboBox>(IDC_SCALE_MODE)->count(), 3);
    QCOMPARE(Ctl<QComboBox>(IDC_OUTPUT_TYPE)->currentText(), QString("合并成单一的 PDF 文件"));
    QCOMPARE(Ctl<QComboBox>(IDC_OUTPUT_TYPE)->itemText(1), QString("每幅图像创建单独的 PDF 文件"));
    QVERIFY(Ctl<QRadioButton>(IDC_PORTRAIT)->isChecked());
    QVERIFY(!Ctl<QRadioButton>(IDC_PORTRAIT)->isEnabled());
    QVERIFY(!Ctl<QRadioButton>(IDC_LANDSCAPE)->isEnabled());
    QVERIFY(!Ctl<QComboBox>(IDC_SCALE_MODE)->isEnabled());
    QVERIFY(!Ctl<QLineEdit>(IDC_SCALE_FACTOR)->isEnabled());
    QVERIFY(!Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
    QCOMPARE(Ctl<QLineEdit>(IDC_SCALE_FACTOR)->text(), QString("1"));
    QVERIFY(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text().isEmpty());
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    // isVisible() is false for every child of a hidden window, so the window has to be shown
    // before the two pictures can be told apart.
    QVERIFY(Ctl<QLabel>(IDC_PORTRAIT_PICTURE)->isVisible());
    QVERIFY(!Ctl<QLabel>(IDC_LANDSCAPE_PICTURE)->isVisible());
  }

  // The scale factor needs two things at once: a named page size and the third scale mode. The
  // steps take away first one and then the other, and the last one checks that a named size brings
  // the field back without the mode being chosen again.
  void pageSizeAndScaleEnables() {
    Activate(IDC_PAGE_SIZE, 1);
    QVERIFY(Ctl<QRadioButton>(IDC_LANDSCAPE)->isEnabled());
    QVERIFY(Ctl<QRadioButton>(IDC_PORTRAIT)->isEnabled());
    QVERIFY(Ctl<QComboBox>(IDC_SCALE_MODE)->isEnabled());
    QVERIFY(!Ctl<QLineEdit>(IDC_SCALE_FACTOR)->isEnabled());
    Activate(IDC_SCALE_MODE, 2);
    QVERIFY(Ctl<QLineEdit>(IDC_SCALE_FACTOR)->isEnabled());
    Activate(IDC_SCALE_MODE, 1);
    QVERIFY(!Ctl<QLineEdit>(IDC_SCALE_FACTOR)->isEnabled());
    Activate(IDC_SCALE_MODE, 2);
    Activate(IDC_PAGE_SIZE, 0);
    QVERIFY(!Ctl<QRadioButton>(IDC_LANDSCAPE)->isEnabled());
    QVERIFY(!Ctl<QRadioButton>(IDC_PORTRAIT)->isEnabled());
    QVERIFY(!Ctl<QComboBox>(IDC_SCALE_MODE)->isEnabled());
    QVERIFY(!Ctl<QLineEdit>(IDC_SCALE_FACTOR)->isEnabled());
    // Back to a named size with "图像比例" still chosen.
    Activate(IDC_PAGE_SIZE, 2);
    QVERIFY(Ctl<QLineEdit>(IDC_SCALE_FACTOR)->isEnabled());
  }

  // Clicks must change three things together: the landscape setting and which of the two pictures
  // is visible. The window is shown and a named size chosen first, since otherwise the pictures
  // would count as hidden and the buttons would be disabled.
  void orientationPictures() {
    dlg_->show();
    Activate(IDC_PAGE_SIZE, 1);
    QTest::mouseClick(Ctl<QRadioButton>(IDC_LANDSCAPE), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(dlg_->settings().landscape, 1);
    QVERIFY(Ctl<QLabel>(IDC_LANDSCAPE_PICTURE)->isVisible());
    QVERIFY(!Ctl<QLabel>(IDC_PORTRAIT_PICTURE)->isVisible());
    QTest::mouseClick(Ctl<QRadioButton>(IDC_PORTRAIT), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(dlg_->settings().landscape, 0);
    QVERIFY(!Ctl<QLabel>(IDC_LANDSCAPE_PICTURE)->isVisible());
  }

  // An empty firstRow means an empty list. Going to separate files cuts "/Out/Photo.JPG" back to
  // its folder "/Out/". Going to one merged file adds a name to a path ending in a slash:
  // "Photo.pdf" after the first row "/Pics/Photo.JPG", or "Qorva.pdf" when there is no row. A path
  // that ends in .PDF stays as typed, and an empty path stays empty.
  void outputTypeChanges_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("firstRow");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("to folder") << "/Out/Photo.JPG"
                               << "" << 1 << "/Out/";
    QTest::newRow("back, with a row") << "/Out/"
                                      << "/Pics/Photo.JPG" << 0 << "/Out/Photo.pdf";
    QTest::newRow("back, empty list") << "/Out/"
                                      << "" << 0 << "/Out/Qorva.pdf";
    QTest::newRow("reselect merged keeps case") << "/Scan.PDF"
                                                << "" << 0 << "/Scan.PDF";
    QTest::newRow("empty stays") << ""
                                 << "/Pics/a.jpg" << 1 << "";
  }
  // In the cases without a row the type is still "merged" when the path is typed, so "back, empty
  // list" chooses the merged type again. The new path therefore has to follow from the text and
  // the list, not from a change of type.
  void outputTypeChanges() {
    QFETCH(QString, typed);
    QFETCH(QString, firstRow);
    QFETCH(int, type);
    if (!firstRow.isEmpty()) {
      Activate(IDC_OUTPUT_TYPE, 1);  // no first-file default
      dlg_->AddFile(firstRow);
    }
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(typed);
    Activate(IDC_OUTPUT_TYPE, type);
    QTEST(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), "expected");
  }

  // The default is made from the first file's folder and base name with an upper-case extension:
  // "/img/a.jpg" gives "/img/a.PDF". It fills an empty path only, so emptying the list and adding
  // another file leaves the earlier path in place.
  void firstFileDefault() {
    dlg_->AddFile("/img/a.jpg");
    QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/img/a.PDF"));
    dlg_->AddFile("/img/b.jpg");  // only for the first file
    QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/img/a.PDF"));
    dlg_->OnRemoveAll();
    dlg_->AddFile("/img/c.jpg");  // the path is set: not replaced
    QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/img/a.PDF"));
  }

  // With separate files the path names a folder, so the name of the first image is not put there
  // and the field stays empty.
  void firstFileDefaultNotForFolders() {
    Activate(IDC_OUTPUT_TYPE, 1);
    dlg_->AddFile("/img/a.jpg");
    QVERIFY(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text().isEmpty());
  }

  // A row stands for a file and not for a spelling of its path, so links and roundabout paths are
  // recognised as duplicates, while names that differ in case are different files. The test needs
  // a file system that tells a.jpg and A.JPG apart.
  void addKeepsOrderAndSkipsDuplicates() {
    QDir d(dir_->path());
    for (const char* n : {"a.jpg", "A.JPG", "b.png"}) {
      QFile f(d.filePath(n));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(d.filePath("a.jpg"), d.filePath("alias.jpg")));
    // Five paths for three files. alias.jpg is a link to a.jpg, and the last path leads back to
    // b.png through a folder "sub" that does not exist, so it matches only once its ".." is folded
    // away as text. Three rows remain, in the order picked.
    rec_->pickedImages = {d.filePath("b.png"), d.filePath("a.jpg"), d.filePath("A.JPG"),
                          d.filePath("alias.jpg"), d.filePath("sub/../b.png")};
    QTest::mouseClick(Ctl<QPushButton>(IDC_ADD), Qt::LeftButton);
    QCOMPARE(dlg_->rowPaths(),
             QStringList({d.filePath("b.png"), d.filePath("a.jpg"), d.filePath("A.JPG")}));
    QVERIFY(Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
    QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), d.filePath("b.PDF"));
    // The link has no row of its own, yet it counts as listed because the file it leads to is.
    QVERIFY(dlg_->IsInList(d.filePath("alias.jpg")));
    // Deleting a row lets its file come back; the others stay known.
    dlg_->imageList()->topLevelItem(1)->setSelected(true);
    // Row 1 is a.jpg. Once it is gone the link is unknown again and can be added, and after that
    // a.jpg itself counts as listed through the link's row.
    dlg_->DeleteSelected();
    QVERIFY(!dlg_->IsInList(d.filePath("alias.jpg")));
    QVERIFY(dlg_->IsInList(d.filePath("A.JPG")));
    dlg_->AddFile(d.filePath("alias.jpg"));
    QCOMPARE(dlg_->rowPaths().size(), 3);
    QVERIFY(dlg_->IsInList(d.filePath("a.jpg")));
    dlg_->OnRemoveAll();
    QVERIFY(!dlg_->IsInList(d.filePath("b.png")));
    dlg_->AddFiles({d.filePath("b.png"), d.filePath("a.jpg"), d.filePath("A.JPG")});
    // A cancelled dialog changes nothing.
    rec_->pickedImages.clear();
    QTest::mouseClick(Ctl<QPushButton>(IDC_ADD), Qt::LeftButton);
    QCOMPARE(dlg_->rowPaths().size(), 3);
    // Both presses of Add reached the picker, so the unchanged list comes from the empty answer
    // and not from a press that was lost.
    QCOMPARE(rec_->imagePicks, 2);
  }

  // A dropped folder brings its pictures and those of the folders under it,
  // in natural order, found by content (a JPEG named .dat is one, a .jpg
  // holding text is not).
  void droppedFolderBringsItsPictures() {
    QDir d(dir_->path());
    QVERIFY(d.mkpath("shots/sub"));
    QVERIFY(QFile::copy(Sample("01-photo.jpg"), d.filePath("shots/img10.jpg")));
    QVERIFY(QFile::copy(Sample("02-ramp.png"), d.filePath("shots/img2.png")));
    QVERIFY(QFile::copy(Sample("05-poles.bmp"), d.filePath("shots/sub/a.dat")));
    {
      // The block closes the file, so its text is on disk before the drop reads the folder.
      QFile fake(d.filePath("shots/notes.jpg"));
      QVERIFY(fake.open(QIODevice::WriteOnly));
      fake.write("not a picture at all");
    }
    // The events only point to the data and do not take ownership. It has to live until both
    // events have been handled, and the test deletes it itself.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(d.filePath("shots"))});
    QWidget* viewport = dlg_->imageList()->viewport();
    // Item views receive drag and drop on their viewport, so the events are sent there. The enter
    // event comes first, as in a real drag, and must be accepted for a drop to follow.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // Natural order puts img2 before img10, where plain text order would do the opposite. The
    // pictures of the subfolder come after those of the folder itself.
    QCOMPARE(dlg_->rowPaths(),
             QStringList({d.filePath("shots/img2.png"), d.filePath("shots/img10.jpg"),
                          d.filePath("shots/sub/a.dat")}));
    QVERIFY(Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
    delete mime;
    // "Add folder" brings the same rows; those already listed stay once.
    rec_->folder = d.filePath("shots");
    dlg_->OnAddFolder();
    QCOMPARE(dlg_->rowPaths().size(), 3);
  }

  // Files dropped one by one are chosen by their names: photo.JPEG and scan.pcx are empty files
  // here and the one with the long name is not made at all, yet all three get rows. Text files,
  // web addresses and a folder without pictures are passed over, even when the name ends in .jpg.
  void drops() {
    QDir d(dir_->path());
    QVERIFY(d.mkdir("x.jpg"));
    for (const char* n : {"notes.txt", "photo.JPEG", "scan.pcx"}) {
      QFile f(d.filePath(n));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The folder's URL ends in a slash, a form in which a folder can be dropped too; the web
    // address has no local path behind it.
    QList<QUrl> urls = {QUrl::fromLocalFile(d.filePath("notes.txt")),
                        QUrl::fromLocalFile(d.filePath("x.jpg") + "/"),
                        QUrl::fromLocalFile(d.filePath("photo.JPEG")),
                        QUrl::fromLocalFile(d.filePath("scan.pcx")),
                        QUrl("https://example.org/a.jpg")};
    // A path far longer than 260 characters is kept whole.
    const QString longName = QString(300, QLatin1Char('n')).append(".png");
    urls << QUrl::fromLocalFile(d.filePath(longName));
    // A typed output path is kept over the first-file default.
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText("/typed/out.pdf");
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    QWidget* viewport = dlg_->imageList()->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // A PCX is read, so a dropped one is taken as well. The folder x.jpg holds no picture: it
    // brings no row.
    QCOMPARE(dlg_->rowPaths(),
             QStringList({d.filePath("photo.JPEG"), d.filePath("scan.pcx"), d.filePath(longName)}));
    QCOMPARE(dlg_->imageList()->topLevelItem(0)->toolTip(0), d.filePath("photo.JPEG"));
    QVERIFY(Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
    QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/typed/out.pdf"));
    delete mime;
  }

  // Two rows that are not neighbours are deleted at once. Removing row 1 first shifts the later
  // ones up, so the expected a and c show that the rows were chosen by selection and not by an
  // index gone stale. Convert must follow the number of rows after each step.
  void deleteAndRemoveAll() {
    dlg_->AddFiles({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg"});
    auto* list = dlg_->imageList();
    list->topLevelItem(1)->setSelected(true);
    list->topLevelItem(3)->setSelected(true);
    QTest::mouseClick(Ctl<QPushButton>(IDC_DELETE), Qt::LeftButton);
    QCOMPARE(dlg_->rowPaths(), QStringList({"/p/a.jpg", "/p/c.jpg"}));
    QVERIFY(Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(1)->setSelected(true);
    QTest::mouseClick(Ctl<QPushButton>(IDC_DELETE), Qt::LeftButton);
    QVERIFY(dlg_->rowPaths().isEmpty());
    QVERIFY(!Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
    dlg_->AddFiles({"/p/a.jpg", "/p/b.jpg"});
    QTest::mouseClick(Ctl<QPushButton>(IDC_REMOVE_ALL), Qt::LeftButton);
    QVERIFY(dlg_->rowPaths().isEmpty());
    QVERIFY(!Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
  }

  // With no row left the preview is its empty pane again, even when a
  // picture was still being decoded.
  void previewEmptiesWithTheList_data() {
    QTest::addColumn<bool>("removeAll");
    QTest::newRow("remove all") << true;
    QTest::newRow("delete every row") << false;
  }
  void previewEmptiesWithTheList() {
    QFETCH(bool, removeAll);
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    CPreviewStatic* pane = dlg_->preview();
    // A picture of the pane before it has shown anything. The last check compares with it pixel by
    // pixel, so the pane has to return to exactly this look.
    const QImage empty = pane->grab().toImage();
    dlg_->AddFiles({Sample("05-poles.bmp"), Sample("02-ramp.png")});
    // The spy is connected before a row is selected, so that a quickly decoded picture cannot be
    // missed.
    QSignalSpy spy(pane, &CPreviewStatic::imageUpdated);
    auto* list = dlg_->imageList();
    list->topLevelItem(0)->setSelected(true);
    QVERIFY(spy.wait(5000));
    QVERIFY(pane->hasImage());
    list->clearSelection();
    list->topLevelItem(1)->setSelected(true);
    QTest::mouseClick(Ctl<QPushButton>(IDC_DELETE), Qt::LeftButton);  // a row is left
    // The deleted row was the one selected last, so the pane must settle on the picture of the row
    // that is left, even if the other one was still being decoded.
    QTRY_COMPARE(pane->shownPath(), Sample("05-poles.bmp"));
    QVERIFY(pane->hasImage());

    list->topLevelItem(0)->setSelected(true);  // asks for the picture again ...
    spy.clear();
    QTest::mouseClick(Ctl<QPushButton>(removeAll ? IDC_REMOVE_ALL : IDC_DELETE), Qt::LeftButton);
    QVERIFY(dlg_->rowPaths().isEmpty());
    // wait() returns false when its time runs out without a signal, which is the result wanted
    // here. The event loop runs for those 300 ms, so a late result would have had the chance to
    // arrive.
    QVERIFY(!spy.wait(300));  // ... which never arrives
    QVERIFY(!pane->hasImage());
    QCOMPARE(pane->imageWidth(), kEmptyPreviewWidth);
    QCOMPARE(pane->imageHeight(), kEmptyPreviewHeight);
    QVERIFY(pane->shownPath().isEmpty());
    QCOMPARE(pane->grab().toImage(), empty);
  }

  // A drag moves the dragged rows as a block: they stay selected and lose
  // their status; the rows they pass keep theirs. Sort and reverse clear the
  // status of every row that changes its place.
  void draggedSortedAndReversedRows() {
    // Each row starts with a status that carries its first index, so after a move "s2" still tells
    // that this is the row that stood third.
    dlg_->AddFiles({"/p/img10", "/p/img2", "/p/img1", "/p/img3"});
    for (int i = 0; i < 4; ++i)
      dlg_->SetRowStatus(i, QString("s%1").arg(i), QString("why %1").arg(i));
    auto* list = dlg_->imageList();
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(1)->setSelected(true);
    // The target is counted in the old numbering: 3 means before the old row 3. Rows 0 and 1 taken
    // out and put there give img1, img10, img2, img3. img1 moves up as a result, but it was not
    // dragged and keeps its status.
    emit list->rowsDragged({0, 1}, 3);  // below img1
    QCOMPARE(dlg_->rowPaths(), QStringList({"/p/img1", "/p/img10", "/p/img2", "/p/img3"}));
    QCOMPARE(dlg_->rowStatus(0), QString("s2"));
    QCOMPARE(dlg_->rowStatus(1), QString());
    QCOMPARE(dlg_->rowStatusTip(2), QString());
    QCOMPARE(dlg_->rowStatus(3), QString("s3"));
    QVERIFY(!list->topLevelItem(0)->isSelected());
    QVERIFY(list->topLevelItem(1)->isSelected() && list->topLevelItem(2)->isSelected());
    // The moved rows are still the same files: no duplicate can come in.
    dlg_->AddFile("/p/img10");
    QCOMPARE(dlg_->rowPaths().size(), 4);

    // Before the sort the order is img1, img10, img2, img3, and afterwards img1, img2, img3,
    // img10. Only the first row keeps its place, so only its status remains.
    dlg_->OnSortByName();
    QCOMPARE(dlg_->rowPaths(), QStringList({"/p/img1", "/p/img2", "/p/img3", "/p/img10"}));
    QCOMPARE(dlg_->rowStatus(0), QString("s2"));  // stayed at its place
    QCOMPARE(dlg_->rowStatus(2), QString());      // img3 moved up
    dlg_->SetRowStatus(1, "t1", "");
    // With four rows a reversal moves each of them, so no status may be left, not even the one set
    // just before.
    dlg_->OnReverse();
    QCOMPARE(dlg_->rowPaths(), QStringList({"/p/img10", "/p/img3", "/p/img2", "/p/img1"}));
    for (int i = 0; i < 4; ++i) QCOMPARE(dlg_->rowStatus(i), QString());
  }

  // Moving the selected block B, C up by one is done by letting A jump over it. The status is lost
  // by A, the row that jumps, while B and C keep both status and selection. D is not touched by
  // any of the moves and keeps its status to the end.
  void movesClearTheMovedRowsStatus() {
    dlg_->AddFiles({"/p/A", "/p/B", "/p/C", "/p/D"});
    for (int i = 0; i < 4; ++i)
      dlg_->SetRowStatus(i, QString("s%1").arg(i), QString("why %1").arg(i));
    auto* list = dlg_->imageList();
    list->topLevelItem(1)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    QTest::mouseClick(Ctl<QPushButton>(IDC_MOVE_UP), Qt::LeftButton);
    QCOMPARE(dlg_->rowPaths(), QStringList({"/p/B", "/p/C", "/p/A", "/p/D"}));
    QCOMPARE(dlg_->rowStatus(0), QString("s1"));
    QCOMPARE(dlg_->rowStatusTip(0), QString("why 1"));
    QCOMPARE(dlg_->rowStatus(2), QString());  // A moved
    QCOMPARE(dlg_->rowStatusTip(2), QString());
    QVERIFY(list->topLevelItem(0)->isSelected() && list->topLevelItem(1)->isSelected());
    QVERIFY(!list->topLevelItem(2)->isSelected());
    QTest::mouseClick(Ctl<QPushButton>(IDC_MOVE_UP), Qt::LeftButton);  // B at the top: nothing
    QCOMPARE(dlg_->rowPaths(), QStringList({"/p/B", "/p/C", "/p/A", "/p/D"}));
    // Down is the exact opposite: A, now below the block, jumps back above it and the first order
    // returns.
    QTest::mouseClick(Ctl<QPushButton>(IDC_MOVE_DOWN), Qt::LeftButton);
    QCOMPARE(dlg_->rowPaths(), QStringList({"/p/A", "/p/B", "/p/C", "/p/D"}));
    QCOMPARE(dlg_->rowStatus(3), QString("s3"));
  }

  void deleteKey_data() {
    QTest::addColumn<int>("focusId");  // 0: a line edit of another window
    QTest::addColumn<bool>("removes");
    QTest::newRow("image list") << int(IDC_IMAGE_LIST) << true;
    QTest::newRow("push button") << int(IDC_ADD) << true;
    QTest::newRow("drop-down list") << int(IDC_PAGE_SIZE) << true;
    QTest::newRow("output path edit") << int(IDC_OUTPUT_PATH) << false;
    QTest::newRow("another window's edit") << 0 << false;
  }
  // Delete removes the selected rows wherever the focus is in the window, except in a text field,
  // which keeps the key for its own text. The same holds for a field in another dialog that has
  // this window as its parent.
  void deleteKey() {
    QFETCH(int, focusId);
    QFETCH(bool, removes);
    dlg_->show();
    // Keyboard focus is given only within an active window, so being shown is not enough here or
    // for the second dialog.
    QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
    dlg_->AddFiles({"/p/a.jpg", "/p/b.jpg"});
    dlg_->imageList()->topLevelItem(0)->setSelected(true);
    QLineEdit* edit = nullptr;
    std::unique_ptr<QDialog> other;
    QWidget* target = nullptr;
    if (focusId == 0) {
      // The dialog is a child of the main window but is owned by this local pointer. It is
      // destroyed at the end of the test, before cleanup() destroys the window, and takes itself
      // off its parent's list, so it is not deleted twice.
      other = std::make_unique<QDialog>(dlg_.get());
      edit = new QLineEdit("abc", other.get());
      other->show();
      QVERIFY(QTest::qWaitForWindowActive(other.get()));
      target = edit;
    } else {
      target = dlg_->control(focusId);
      if (focusId == IDC_OUTPUT_PATH) {
        edit = Ctl<QLineEdit>(IDC_OUTPUT_PATH);
        edit->setText("abc");
      }
    }
    target->setFocus();
    // With the cursor at the start, Delete turns "abc" into "bc"; at the end of the text the key
    // would change nothing and the check could not tell who received it.
    if (edit) edit->setCursorPosition(0);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Delete);
    QCOMPARE(dlg_->rowPaths().size(), removes ? 1 : 2);
    if (edit) QCOMPARE(edit->text(), QString("bc"));  // the edit kept its key
  }

  // A dialog normally passes Enter to its default button. Here it must do nothing in a field or a
  // list, and press a button only when that button has the focus.
  void enterNeverCloses() {
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
    auto* edit = Ctl<QLineEdit>(IDC_OUTPUT_PATH);
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(dlg_->isVisible());
    auto* page = Ctl<QComboBox>(IDC_OUTPUT_TYPE);
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Enter);
    QVERIFY(dlg_->isVisible());
    // Enter on a focused push button presses it.
    auto* add = Ctl<QPushButton>(IDC_ADD);
    add->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), add);
    QTest::keyClick(add, Qt::Key_Return);
    // Exactly one pick: the Enter keys sent to the field and to the list did not press Add. The
    // picker returned no files, so the list is still empty and Escape can close the window without
    // a question.
    QCOMPARE(rec_->imagePicks, 1);
    QVERIFY(dlg_->isVisible());
    // Escape closes, as the close box does.
    QTest::keyClick(add, Qt::Key_Escape);
    QVERIFY(!dlg_->isVisible());
  }

  // A PageSize.txt the window cannot use (here a pipe, which must not
  // hold it) is told once, and left as it is when the window goes.
  void unusablePageSizeFileIsTold() {
    const QString fifo = dir_->filePath("pipe/PageSize.txt");
    QVERIFY(QDir(dir_->path()).mkdir("pipe"));
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // here does. A window that simply opened the file would hang in its constructor.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Set up before the window, because the message appears while the event loop runs after
    // show().
    MessageBoxAnswers answers({QMessageBox::Ok});
    {
      CMainDlg dlg(fifo, MainDlgServices{});
      dlg.show();
      QTRY_VERIFY(answers.done());
      // The image's own size and the built-in rows.
      QCOMPARE(qobject_cast<QComboBox*>(dlg.control(IDC_PAGE_SIZE))->count(), 27);
    }
    QCOMPARE(answers.texts(),
             QStringList{CatalogProblemMessage(CatalogFileProblem::NotRegular, fifo)});
    QVERIFY(answers.texts().front().contains(fifo));
    struct stat st {};
    // lstat() looks at the entry itself and does not open it. That it is still a pipe shows that
    // the window did not put a regular file in its place when it closed.
    QCOMPARE(lstat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    // Without the System flag QDir leaves pipes out of its listing. One entry means that no
    // temporary or backup file was left beside it.
    QCOMPARE(QDir(dir_->filePath("pipe"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                 .size(),
             1);
  }

  // Closing the window with images in the list asks first; No (also the
  // default) keeps the window and its list.
  void quitAsksBeforeDroppingTheList_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("answer");  // 0: no question expected
    QTest::addColumn<bool>("closes");
    QTest::newRow("Escape, No") << "escape" << int(QMessageBox::No) << false;
    QTest::newRow("Escape, Yes") << "escape" << int(QMessageBox::Yes) << true;
    QTest::newRow("Cancel button, No") << "cancel" << int(QMessageBox::No) << false;
    QTest::newRow("Cancel button, Yes") << "cancel" << int(QMessageBox::Yes) << true;
    QTest::newRow("close box, No") << "close" << int(QMessageBox::No) << false;
    QTest::newRow("Escape after Escape closed the Help menu, No")
        << "menu" << int(QMessageBox::No) << false;
    QTest::newRow("empty list, Cancel button") << "cancel-empty" << 0 << true;
  }
  void quitAsksBeforeDroppingTheList() {
    QFETCH(QString, way);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    // Three rows, which the question must count. The case without rows expects the window to close
    // with no question at all.
    if (way != "cancel-empty") dlg_->AddFiles({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
    auto* add = Ctl<QPushButton>(IDC_ADD);
    add->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), add);
    // The first Escape belongs to the open menu. The test makes sure that it did not reach the
    // window as well, and gives late events 50 ms to show it, before the second Escape asks the
    // question.
    if (way == "menu") {
      auto* help = Ctl<CMenuButton>(IDC_HELP);
      help->setFocus();
      QTest::keyClick(help, Qt::Key_Space);
      QTRY_VERIFY(help->Menu()->isVisible());
      QTest::keyClick(help->Menu(), Qt::Key_Escape);  // closes the menu only
      QTRY_VERIFY(!help->Menu()->isVisible());
      QTest::qWait(50);
      QVERIFY(dlg_->isVisible());
      // The offscreen platform does not give the activation back on its own.
      dlg_->activateWindow();
      QTRY_COMPARE(QApplication::activeWindow(), dlg_.get());
      QTRY_COMPARE(QApplication::focusWidget(), help);
    }
    // Stays empty when no question is expected. The helper then counts as done from the start, and
    // the check on its texts shows that no box came up.
    std::deque<QMessageBox::StandardButton> answers;
    if (answer) answers.push_back(QMessageBox::StandardButton(answer));
    MessageBoxAnswers box(answers);
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // The question runs its own event loop inside the key press, click or close() below, so the
    // test cannot look at the box from here. A timer does it instead and notes the default button
    // while the box is up.
    QTimer peek;
    peek.setInterval(1);
    connect(&peek, &QTimer::timeout, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->defaultButton()) {
          defaultButton = b->standardButton(b->defaultButton());
        }
      }
    });
    peek.start();
    // Each way out is taken as a user would take it. The call returns once the question has been
    // answered, so the result can be checked straight after it.
    if (way == "escape" || way == "menu") {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else if (way == "close") {
      dlg_->close();
    } else {
      QTest::mouseClick(Ctl<QPushButton>(IDC_CANCEL), Qt::LeftButton);
    }
    peek.stop();
    QVERIFY(box.done());
    if (answer) {
      QCOMPARE(box.texts(), QStringList{"退出并丢弃列表中的 3 个图像吗?"});
      QCOMPARE(defaultButton, QMessageBox::No);
    } else {
      QVERIFY(box.texts().isEmpty());
    }
    QCOMPARE(dlg_->isVisible(), !closes);
    if (!closes) QCOMPARE(dlg_->rowPaths().size(), 3);
  }

  // Escape in the settings dialog cancels that dialog only.
  void escapeInTheSettingsDialogClosesOnlyIt() {
    // The real services, so that Options opens the real settings dialog; only the opening of URLs
    // is replaced.
    MainDlgServices s = DefaultMainDlgServices();
    s.openUrl = [](const QUrl&) {};
    CMainDlg dlg(dir_->filePath("PageSize.txt"), s);
    dlg.AddFiles({"/p/a.jpg"});
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QStringList seen;
    QTimer poll;
    poll.setInterval(10);
    // Options returns only after the dialog has closed, so a timer presses Escape from inside. It
    // notes the class of each other dialog it sees. A message box, which would mean that the main
    // window had asked to quit, is rejected so that the test goes on and fails at the check below.
    connect(&poll, &QTimer::timeout, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || d == &dlg || !d->isVisible()) continue;
        seen << d->metaObject()->className();
        if (qobject_cast<QMessageBox*>(d)) {
          d->reject();
        } else if (QApplication::activeWindow() == d) {
          QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d,
                          Qt::Key_Escape);
        }
      }
    });
    poll.start();
    QTest::mouseClick(dlg.control(IDC_OPTIONS), Qt::LeftButton);
    poll.stop();
    QVERIFY(!seen.isEmpty());
    QVERIFY2(!seen.contains("QMessageBox"), qPrintable(seen.join(',')));
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.rowPaths().size(), 1);
  }

  // Choosing an output type reads the scale factor too. A number out of range and a text that is
  // no number get different messages, and neither stops the output path from being brought up to
  // date.
  void scaleFactorMessage() {
    Activate(IDC_PAGE_SIZE, 1);
    Activate(IDC_SCALE_MODE, 2);
    auto* edit = Ctl<QLineEdit>(IDC_SCALE_FACTOR);
    edit->setText("0");
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText("/out/a.jpg");
    MessageBoxAnswers answers({QMessageBox::Ok});
    Activate(IDC_OUTPUT_TYPE, 0);
    QVERIFY(answers.done());
    QCOMPARE(answers.texts(), QStringList{"请输入一个介于 1e-05 和 9999999 之间的数字。"});
    // The output path went on with its rule; the number was stored.
    QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/out/a.jpg.pdf"));
    QCOMPARE(dlg_->settings().scaleFactor, 0.0);
    edit->setText("x");
    MessageBoxAnswers again({QMessageBox::Ok});
    Activate(IDC_OUTPUT_TYPE, 0);
    QCOMPARE(again.texts(), QStringList{"请输入一个数字。"});
  }

  // The path from the save picker is taken over as it is. The folder is tidied first: "/docs/out "
  // loses its trailing blank and gains a slash.
  void browse() {
    rec_->saveFile = QString("/docs/Report.PDF");
    QTest::mouseClick(Ctl<QPushButton>(IDC_BROWSE), Qt::LeftButton);
    QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/docs/Report.PDF"));
    Activate(IDC_OUTPUT_TYPE, 1);
    rec_->folder = QString("/docs/out ");
    QTest::mouseClick(Ctl<QPushButton>(IDC_BROWSE), Qt::LeftButton);
    QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/docs/out/"));
    rec_->folder.reset();  // cancelled: unchanged
    QTest::mouseClick(Ctl<QPushButton>(IDC_BROWSE), Qt::LeftButton);
    QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/docs/out/"));
  }

  // Opening works from the selection, so the row is selected before its double click is emitted by
  // hand. A click on the preview then opens the same file a second time.
  void optionsAboutAndOpening() {
    QTest::mouseClick(Ctl<QPushButton>(IDC_OPTIONS), Qt::LeftButton);
    QCOMPARE(rec_->settingsRuns, 1);
    auto* help = Ctl<CMenuButton>(IDC_HELP);
    QVERIFY(help);
    QCOMPARE(help->Owner(), dlg_.get());
    QCOMPARE(help->Menu()->actions().size(), 1);
    QCOMPARE(help->Menu()->actions().front()->text(), QString("关于..."));
    help->Menu()->actions().front()->trigger();
    QCOMPARE(rec_->aboutRuns, 1);
    dlg_->OpenSelectedFile();  // nothing selected: nothing opened
    QVERIFY(rec_->opened.isEmpty());
    dlg_->AddFiles({"/p/a.jpg", "/p/b.jpg"});
    dlg_->imageList()->topLevelItem(1)->setSelected(true);
    emit dlg_->imageList()->itemDoubleClicked(dlg_->imageList()->topLevelItem(1), 0);
    QCOMPARE(rec_->opened, QList<QUrl>{QUrl::fromLocalFile("/p/b.jpg")});
    dlg_->show();
    QTest::mouseClick(dlg_->preview(), Qt::LeftButton);
    QCOMPARE(rec_->opened.size(), 2);
  }

  // Reads single pixels of the pane at places worked out with the layout function, first for the
  // empty pane and then with a picture. The later parts check that a failed load leaves the
  // picture and that an older request cannot replace a newer one.
  void previewPixels() {
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    CPreviewStatic* pane = dlg_->preview();
    const QRect area = pane->contentsRect();
    const int W = area.width();
    const int H = area.height();
    QImage shot = pane->grab().toImage();
    // Coordinates count from the pane's contents, inside its frame. The mask drops the alpha byte
    // so that the value compares with plain RGB constants. The picture is captured by reference,
    // so after the next grab the same helper reads the new one.
    auto at = [&](int x, int y) {
      return shot.pixelColor(area.x() + x, area.y() + y).rgb() & 0xFFFFFF;
    };
    PreviewLayout l = ComputePreviewLayout(W, H, 200, 400, false);
    QCOMPARE(at(W / 2, H - 10), kPreviewWhite);  // ground
    QCOMPARE(at(1, 1), kPreviewGrey);            // frame
    QCOMPARE(at(W - 2, H / 2), kPreviewShadow);  // shadow along the edge
    bool word = false;                           // "Preview" drawn in its colour
    // One pixel in the exact colour is enough: the edges of drawn text may be blended with the
    // ground, and which pixels stay pure depends on the font.
    for (int y = l.wordRect.top(); y <= l.wordRect.bottom() && !word; ++y) {
      for (int x = l.wordRect.left(); x <= l.wordRect.right(); ++x) {
        if (at(x, y) == kPreviewWordColour) word = true;
      }
    }
    QVERIFY(word);
    // The outer three pixels are left out, since frame and shadow are drawn there.
    for (int y = 3; y < H - 3; ++y) {  // nothing of the word outside its rectangle
      for (int x = 3; x < W - 3; ++x) {
        if (!l.wordRect.contains(x, y)) QVERIFY(at(x, y) != kPreviewWordColour);
      }
    }

    // A picture: grey ground, the picture in its fitted box, shadow beside it.
    dlg_->AddFiles(
        {Sample("05-poles.bmp"), QString(TESSALY_SOURCE_DIR "/README.md"), Sample("02-ramp.png")});
    QSignalSpy spy(pane, &CPreviewStatic::imageUpdated);
    dlg_->imageList()->topLevelItem(0)->setSelected(true);
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.last().at(0).toBool(), true);
    QVERIFY(pane->hasImage());
    shot = pane->grab().toImage();
    l = ComputePreviewLayout(W, H, pane->imageWidth(), pane->imageHeight(), true);
    // 300 x 200, decoded at the pane's size: its shape kept to the pixel.
    QVERIFY(std::abs(pane->imageWidth() * 2 - pane->imageHeight() * 3) <= 3);
    QVERIFY(pane->imageWidth() <= W - 15);
    QCOMPARE(at(W / 2, 4), kPreviewGrey);
    // The column at box.right is already shadow, so the box's right edge is the first column after
    // the picture. Below the picture the shadow is set in from the left: grey at 2 pixels, shadow
    // at 5.
    QCOMPARE(at(l.box.right, l.box.bottom - 2), kPreviewShadow);
    QCOMPARE(at(l.box.left + 5, l.box.bottom + 1), kPreviewShadow);
    QCOMPARE(at(l.box.left + 2, l.box.bottom + 1), kPreviewGrey);  // shadow starts 4 in
    QVERIFY(at(l.box.left + l.box.rect().width() / 2, l.box.top + l.box.rect().height() / 2) !=
            kPreviewGrey);

    // Not an image: the picture stays.
    dlg_->imageList()->clearSelection();
    dlg_->imageList()->topLevelItem(1)->setSelected(true);
    // wait() returns at the next signal, here the one for the text file, whose argument is false.
    // The path and every pixel must still be those of the first picture.
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.last().at(0).toBool(), false);
    QCOMPARE(pane->shownPath(), Sample("05-poles.bmp"));
    QCOMPARE(pane->grab().toImage(), shot);

    // The newest request wins.
    spy.clear();
    dlg_->imageList()->clearSelection();
    // No events are handled between the two selections, so the first request is still open when
    // the second is made. The pause after the wait gives the first result time to arrive and, if
    // it were not dropped, to show.
    dlg_->imageList()->topLevelItem(0)->setSelected(true);
    dlg_->imageList()->clearSelection();
    dlg_->imageList()->topLevelItem(2)->setSelected(true);
    QTRY_COMPARE(pane->shownPath(), Sample("02-ramp.png"));
    QTest::qWait(50);
    QCOMPARE(pane->shownPath(), Sample("02-ramp.png"));
  }

  // A pane whose very first file cannot be read. It leaves the empty look all the same: hasImage()
  // is true with a width of 0, and the inside is plain grey, without the white ground or the word.
  void previewFirstLoadFails() {
    CPreviewStatic pane;
    pane.resize(194, 229);
    QSignalSpy spy(&pane, &CPreviewStatic::imageUpdated);
    pane.ShowImage(QString(TESSALY_SOURCE_DIR "/README.md"));
    QVERIFY(spy.wait(5000));
    QVERIFY(pane.hasImage());
    QCOMPARE(pane.imageWidth(), 0);
    const QImage shot = pane.grab().toImage();
    const QRect area = pane.contentsRect();
    // A grid of every seventh pixel, three in from the edge, is dense enough to meet a leftover of
    // the empty look without comparing each pixel.
    for (int y = 3; y < area.height() - 3; y += 7) {
      for (int x = 3; x < area.width() - 3; x += 7) {
        QCOMPARE(shot.pixelColor(area.x() + x, area.y() + y).rgb() & 0xFFFFFF, kPreviewGrey);
      }
    }
  }

  // Tries the filters on real files in Qt's own file dialog. The object names "listView" and
  // "fileTypeCombo" are those of Qt's widgets, so the test depends on the dialog not being the
  // platform's native one.
  void addDialogFilters() {
    QDir d(dir_->path());
    for (const char* n : {"noext", "A.JPG", "b.jpg", "c.txt", "d.Tiff", "e.gif"}) {
      QFile f(d.filePath(n));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    std::unique_ptr<QFileDialog> dialog = MakeAddFilesDialog(nullptr);
    QCOMPARE(dialog->nameFilters(),
             QStringList({"图像文件 (*.bmp; *.jpg; *.jpeg; *.tif; *.tiff; *.png; *.gif; *.pcx; "
                          "*.pbm; *.pgm; *.ppm; *.pnm; *.pam; *.jp2; *.j2k; *.jpx; *.webp)",
                          "所有文件 (*.*)"}));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->setDirectory(d.path());
    dialog->show();
    auto* view = dialog->findChild<QListView*>("listView");
    QVERIFY(view);
    // The names are sorted so that the view's own order does not matter. The file model fills in
    // the background, which is why the comparisons repeat until the names match.
    const auto names = [&] {
      QStringList n;
      for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
        n << view->model()->index(r, 0, view->rootIndex()).data().toString();
      }
      n.sort();
      return n;
    };
    // The patterns are in lower case, so A.JPG and d.Tiff show that case is ignored.
    QTRY_COMPARE(names(), QStringList({"A.JPG", "b.jpg", "d.Tiff", "e.gif"}));
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    QVERIFY(types);
    types->setCurrentIndex(1);
    // Both signals of a user's choice are sent by hand, so it does not matter which of them the
    // dialog listens to.
    emit types->activated(1);
    emit types->textActivated(types->itemText(1));
    // Read literally, "*.*" asks for a dot in the name. "noext" has none and must be listed all
    // the same.
    QTRY_COMPARE(names(), QStringList({"A.JPG", "b.jpg", "c.txt", "d.Tiff", "e.gif", "noext"}));
  }

  // A merged run over a photo, a text file and a three-page TIFF. It checks the messages, the row
  // states, the page count and the PDF itself, and then runs again over the finished file to check
  // that answering No keeps it.
  void convertMerged() {
    const QString out = dir_->filePath("Out.PDF");
    dlg_->AddFiles(
        {Sample("01-photo.jpg"), QString(TESSALY_SOURCE_DIR "/README.md"), Sample("03-pages.tif")});
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(out);
    // What the progress dialog counts while the run's messages are up.
    QString count;
    QTimer poll;
    poll.setInterval(1);
    // Convert returns only when the run and its boxes are over. The timer therefore reads the
    // counter of the progress dialog while a box is open on top of it; the last reading is the one
    // kept.
    connect(&poll, &QTimer::timeout, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<QMessageBox*>(w); !b || !b->isVisible()) continue;
        for (QWidget* p : QApplication::topLevelWidgets()) {
          if (qobject_cast<CProgressDlg*>(p) && p->isVisible()) {
            count = p->findChild<QLabel*>("progressCount")->text();
          }
        }
      }
    });
    poll.start();
    // Ok for the list of failed rows, Yes for opening the folder. The Yes must lead to exactly one
    // opened URL, the folder and not the PDF.
    MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::Yes});
    QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
    poll.stop();
    QVERIFY(answers.done());
    // The failed row is told, with its cause, before the closing question.
    QCOMPARE(answers.texts().size(), 2);
    QVERIFY2(answers.texts()[0].startsWith("1 / 3 个图像无法载入:\nREADME.md: "),
             qPrintable(answers.texts()[0]));
    QCOMPARE(answers.texts()[0].section('\n', 1).mid(QString("README.md: ").size()),
             dlg_->rowStatusTip(1));
    QCOMPARE(answers.texts()[1], QString("打开输出文件夹."));
    QCOMPARE(answers.captions(), QStringList({"Qorva 图像转 PDF", "Qorva 图像转 PDF"}));
    // Pages written, not rows dealt with: the README gives none.
    QCOMPARE(count, QString("已完成 4 / 4 页"));
    QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Completed));
    QCOMPARE(dlg_->rowStatus(0), QString("成功"));
    QCOMPARE(dlg_->rowStatus(1), QString("载入文件失败"));
    QVERIFY(!dlg_->rowStatusTip(1).isEmpty());  // why the file could not be loaded
    QVERIFY(dlg_->rowStatusTip(0).isEmpty());
    QCOMPARE(dlg_->rowStatus(2), QString("成功"));
    QCOMPARE(rec_->opened, QList<QUrl>{QUrl::fromLocalFile(dir_->path())});
    QProcess qpdf;
    qpdf.start("qpdf", {"--check", out});
    QVERIFY(qpdf.waitForFinished(60000));
    // qpdf also returns a code other than 0 for mere warnings, so the file has to pass without
    // any.
    QCOMPARE(qpdf.exitCode(), 0);
    QCOMPARE(dlg_->lastRunResult().pagesWritten, 1 + 3);

    // Again: the overwrite question, answered No, writes nothing.
    const QDateTime before = QFileInfo(out).lastModified();
    MessageBoxAnswers no({QMessageBox::No});
    QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
    QCOMPARE(no.texts(), QStringList{QString("文件 %1 已存在，要覆盖吗?").arg(out)});
    QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Declined));
    QCOMPARE(QFileInfo(out).lastModified(), before);
  }

  // Why each row failed reads in the window's language, as the engine's
  // real causes reach it: a file gone, not an image, a PNG cut short.
  void failedRowsTellWhyInTheWindowsLanguage() {
    // The copy must exist while it is added and be gone when the run reads it, so it is deleted
    // between AddFiles() and Convert.
    const QString gone = dir_->filePath("gone.jpg");
    QVERIFY(QFile::copy(Sample("01-photo.jpg"), gone));
    QFile ramp(Sample("02-ramp.png"));
    QVERIFY(ramp.open(QIODevice::ReadOnly));
    const QByteArray png = ramp.readAll();
    const QString cut = dir_->filePath("cut.png");
    QFile cutFile(cut);
    QVERIFY(cutFile.open(QIODevice::WriteOnly));
    // The first four tenths of the file keep the header, from which the height of 320 rows is
    // known, but not all of the picture data. The file is closed at once so that the run reads all
    // of the shortened bytes.
    cutFile.write(png.left(png.size() * 4 / 10));
    cutFile.close();
    dlg_->AddFiles({gone, QString(TESSALY_SOURCE_DIR "/README.md"), cut, Sample("01-photo.jpg")});
    QVERIFY(QFile::remove(gone));
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(dir_->filePath("why.pdf"));
    MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::No});
    QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
    QVERIFY(answers.done());
    QCOMPARE(dlg_->rowStatusTip(0), QString("文件不存在"));
    QCOMPARE(dlg_->rowStatusTip(1), QString("不是可读取的图像格式"));
    const QString damaged = dlg_->rowStatusTip(2);
    // The row where the data ends depends on how the sample was compressed, so any number is
    // accepted there; the total of 320 is fixed.
    QVERIFY2(QRegularExpression("^文件已损坏：PNG：数据在第 \\d+ 行处结束（共 320 行）$")
                 .match(damaged)
                 .hasMatch(),
             qPrintable(damaged));
    QVERIFY2(answers.texts()[0].contains("cut.png: " + damaged), qPrintable(answers.texts()[0]));
    QCOMPARE(dlg_->rowStatus(3), QString("成功"));
  }

  // A picture a JPEG cannot hold gets its pages, stored without loss, and
  // the window says so once for its row (not once a frame), in its language.
  void convertPictureBeyondAJpeg() {
    // A GIF with a 2 x 65534 screen and two 1 x 1 frames.
    QByteArray gif("GIF89a\x02\x00\xfe\xff\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    for (int i = 0; i < 2; ++i) gif += QByteArray(",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 15);
    gif += ';';
    const QString tall = dir_->filePath("tall.gif");
    QFile file(tall);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(gif);
    file.close();
    const QString out = dir_->filePath("tall.pdf");
    dlg_->AddFiles({tall, Sample("01-photo.jpg")});
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(out);
    MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::No});
    QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
    QTRY_VERIFY(answers.done());
    // The expected text is made by the window's own text function from a notice filled in by hand.
    // The check after it looks for the path and the size directly, so that a mistake in that
    // function would not go unnoticed.
    RunNotice told;
    told.kind = NoticeKind::FrameNotJpeg;
    told.path = tall.toStdString();
    told.row = 0;
    told.frame = 0;
    told.width = 2;
    told.height = 65534;
    QCOMPARE(answers.texts(), QStringList({RunNoticeText(told), QString("打开输出文件夹.")}));
    QVERIFY(answers.texts()[0].startsWith(tall + QString(" 为 2 x 65534 像素")));
    QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Completed));
    // Two frames of the GIF and one photo make three pages. Both frames are counted as not stored
    // as JPEG, although only one message was shown for their row.
    QCOMPARE(dlg_->lastRunResult().pagesWritten, 3);
    QCOMPARE(dlg_->lastRunResult().framesNotJpeg, 2);
    QCOMPARE(dlg_->rowStatus(0), QString("成功"));
    QProcess qpdf;
    qpdf.start("qpdf", {"--check", out});
    QVERIFY(qpdf.waitForFinished(60000));
    QCOMPARE(qpdf.exitCode(), 0);
  }

  // An image's own path typed as the output: one warning naming the image,
  // no overwrite question, nothing written, the image as it was.
  void anOutputThatIsAnImageIsRefused() {
    // A copy, so that a run which did write over its input would not destroy the sample.
    const QString image = dir_->filePath("v.png");
    QVERIFY(QFile::copy(Sample("02-ramp.png"), image));
    QFile original(image);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    dlg_->AddFiles({Sample("01-photo.jpg"), image});
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(image);
    // Only one answer is ready, and the texts must hold just the warning, so an overwrite question
    // would show up as a difference. The row in the message counts from 1: the image at index 1 is
    // called row 2.
    MessageBoxAnswers answers({QMessageBox::Ok});
    QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
    QVERIFY(answers.done());
    QCOMPARE(
        answers.texts(),
        QStringList{QStringLiteral("%1 是要转换的图像（第 2 行），不会被替换。请另选输出文件。")
                        .arg(image)});
    QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Refused));
    QCOMPARE(dlg_->rowStatus(0), QString());
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), bytes);
  }

  // A stamp character no installed font has (one of the last private-use
  // plane's): the pages are written without it, and the end of the run says
  // so once for each stamp, before the closing question, not a box a page.
  void stampCharacterNoFontHasIsToldAtTheEnd() {
    const QString out = dir_->filePath("stamped.pdf");
    dlg_->AddFiles({Sample("01-photo.jpg"), Sample("03-pages.tif")});
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(out);
    // The four escaped bytes are the UTF-8 form of U+10FFFD, the character the message names. The
    // header has other text around it and the footer has nothing else, so both a partly and a
    // wholly empty stamp are tried.
    dlg_->settings().headerText = "Scan \xF4\x8F\xBF\xBD ~page NO~";
    dlg_->settings().footerText = "\xF4\x8F\xBF\xBD";
    MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::No});
    QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
    QTRY_VERIFY(answers.done());
    // One line for each stamp in a single box, the footer's first, although four pages were
    // written with each of them.
    QCOMPARE(answers.texts(),
             QStringList({QStringLiteral("没有已安装的字体含有 U+10FFFD：页脚中略去了它。\n"
                                         "没有已安装的字体含有 U+10FFFD：页眉中略去了它。"),
                          QString("打开输出文件夹.")}));
    QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Completed));
    QCOMPARE(dlg_->lastRunResult().pagesWritten, 4);
    QProcess text;
    text.start("pdftotext", {out, "-"});
    QVERIFY(text.waitForFinished(60000));
    // One photo and three TIFF pages: the rest of the header has to be on all four, so leaving out
    // one character does not lose the stamp.
    QCOMPARE(QString::fromUtf8(text.readAllStandardOutput()).count("Scan"), 4);
  }

  // Settings that no reader could use: the message names the field as the
  // settings dialog does, and nothing is written.
  void pageSetupOutsideItsBoundsIsRefused() {
    const QString out = dir_->filePath("out.pdf");
    dlg_->AddFiles({Sample("01-photo.jpg")});
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(out);
    // Set directly in the settings, past the settings dialog, so it is the check at the start of
    // the run that has to refuse the value.
    dlg_->settings().marginLeftMm = -5;
    MessageBoxAnswers answers({QMessageBox::Ok});
    QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
    QVERIFY(answers.done());
    QCOMPARE(answers.texts(),
             QStringList{QStringLiteral("无法开始转换：左边页边空白必须在 0 到 5080 毫米之间。")});
    QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Refused));
    QVERIFY(!QFile::exists(out));
  }

  // A run that ends within the delay leaves no flash: the dialog is modal
  // at once but only becomes opaque once the delay has passed.
  void progressDialogAppearsAfterItsDelay() {
    CProgressDlg progress(nullptr);
    // Called before show(), so that the dialog is transparent from its first moment. It is modal
    // even then, which keeps the main window from being used during the delay.
    progress.RevealAfter(100);
    progress.show();
    QVERIFY(progress.isModal());
    QCOMPARE(progress.windowOpacity(), 0.0);
    QTRY_COMPARE(progress.windowOpacity(), 1.0);
    progress.Finish();
  }

  // The dialog never closes itself: Escape and the close box only ask for the run to be cancelled,
  // and Finish() is what closes it. The request is sent once, however often the user repeats it.
  void progressDialogClosesOnlyWhenTheRunEnds() {
    CProgressDlg progress(nullptr);
    QSignalSpy cancelled(&progress, &CProgressDlg::cancelled);
    // Four frames of six dealt with, one of which gave no page: three pages
    // written of the five still reachable.
    progress.SetProgress(4, 6, 3);
    auto* count = progress.findChild<QLabel*>("progressCount");
    QCOMPARE(count->text(), QString("已完成 3 / 5 页"));
    progress.show();
    QVERIFY(QTest::qWaitForWindowExposed(&progress));
    QTest::keyClick(&progress, Qt::Key_Escape);  // Escape means Cancel
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(progress.isVisible());
    QVERIFY(!progress.cancelButton()->isEnabled());
    QCOMPARE(count->text(), QString("正在取消..."));
    progress.SetProgress(5, 6, 4);  // the run's last report keeps the notice
    QCOMPARE(count->text(), QString("正在取消..."));
    progress.close();  // the close box too; asked once
    QVERIFY(progress.isVisible());
    QCOMPARE(cancelled.count(), 1);
    progress.Finish();
    QVERIFY(!progress.isVisible());
  }

  void cancelStopsWithoutOutput() {
    const QString out = dir_->filePath("big.pdf");
    QStringList files;
    QDir d(dir_->path());
    // Sixty files leave enough work after the first row for Cancel to arrive in the middle of the
    // run.
    for (int i = 0; i < 60; ++i) {
      const QString copy = d.filePath(QString("p%1.jpg").arg(i));
      QVERIFY(QFile::copy(Sample("01-photo.jpg"), copy));
      files << copy;
    }
    dlg_->AddFiles(files);
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(out);
    {
      QFile existing(out);
      QVERIFY(existing.open(QIODevice::WriteOnly));
      existing.write("%PDF-1.4 older output");
    }
    // Yes to replacing the old file, then Ok to the message about the cancelled run. The Yes
    // matters: the old output must survive even though it was allowed to be replaced.
    MessageBoxAnswers replace({QMessageBox::Yes, QMessageBox::Ok});
    // Cancel as soon as the first row has its status.
    QTimer poll;
    poll.setInterval(1);
    connect(&poll, &QTimer::timeout, this, [&] {
      // The first row has a status once it has been converted, so from here on there is finished
      // work that Cancel has to throw away.
      if (dlg_->rowStatus(0).isEmpty()) return;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<CProgressDlg*>(w); p && p->isVisible()) {
          QTest::mouseClick(p->cancelButton(), Qt::LeftButton);
          poll.stop();
        }
      }
    });
    poll.start();
    QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
    QVERIFY(replace.done());
    QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Cancelled));
    // The old text is still there in full, so the new PDF cannot have been written into the old
    // file while the run went on.
    QCOMPARE(ReadAll(out), QByteArray("%PDF-1.4 older output"));  // untouched
    // No PDF holds the rows converted before Cancel, and the window says so.
    QCOMPARE(replace.texts().size(), 2);
    QCOMPARE(replace.texts()[1], QString("已取消: 没有写入任何文件; 原有的文件已保留"));
    QCOMPARE(dlg_->rowStatus(0), QString("已取消"));
    QCOMPARE(dlg_->rowStatus(59), QString());  // not reached
    // Hidden files are listed too, so that a temporary file with a leading dot would be seen. Only
    // the old output may be left.
    QCOMPARE(QDir(dir_->path()).entryList({"*.pdf", "*.tmp*", ".*"}, QDir::Files | QDir::Hidden),
             QStringList({"big.pdf"}));
  }

  // A merged run that fails once rows were converted (its output folder
  // goes away under it): no PDF holds those rows, so they read "未写入"
  // with the failure as their tooltip; a row that failed to load keeps its
  // own status and cause.
  void failedRunLeavesRowsUnwritten() {
    QDir d(dir_->path());
    QVERIFY(d.mkdir("out"));
    QStringList files;
    for (int i = 0; i < 60; ++i) {
      const QString copy = d.filePath(QString("p%1.jpg").arg(i));
      QVERIFY(QFile::copy(Sample("01-photo.jpg"), copy));
      files << copy;
    }
    // Put second, so that it fails to load before the folder is removed. It makes 61 rows, which
    // is why the loop at the end runs to 61.
    files.insert(1, QString(TESSALY_SOURCE_DIR "/README.md"));
    dlg_->AddFiles(files);
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(d.filePath("out/all.pdf"));
    QStringList told;
    QTimer poll;
    poll.setInterval(1);
    // Does two jobs while Convert blocks. Once the first row has a status it removes the output
    // folder, and it answers the boxes itself. The exists() test makes the removal happen once.
    connect(&poll, &QTimer::timeout, this, [&] {
      if (!dlg_->rowStatus(0).isEmpty() && QDir(d.filePath("out")).exists()) {
        QVERIFY(QDir(d.filePath("out")).removeRecursively());
      }
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        told << box->text();
        // The failure is acknowledged; a closing question (the run got
        // through after all) is answered No so that the test fails, not hangs.
        if (QAbstractButton* b = box->button(QMessageBox::Ok))
          b->click();
        else if (QAbstractButton* no = box->button(QMessageBox::No))
          no->click();
      }
    });
    poll.start();
    QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
    poll.stop();
    QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Failed));
    QCOMPARE(told.size(), 1);
    // Told in the window's language, as the tooltip of the rows it left
    // without a PDF.
    QVERIFY2(told.front().startsWith("转换失败: "), qPrintable(told.front()));
    QVERIFY(!dlg_->lastRunResult().error.empty());
    QVERIFY(!QFileInfo::exists(d.filePath("out/all.pdf")));
    QCOMPARE(dlg_->rowStatus(0), QString("未写入"));
    QCOMPARE(dlg_->rowStatusTip(0), told.front());
    QCOMPARE(dlg_->rowStatus(1), QString("载入文件失败"));
    QVERIFY(!dlg_->rowStatusTip(1).isEmpty());
    QVERIFY(dlg_->rowStatusTip(1) != dlg_->rowStatusTip(0));
    for (int i = 2; i < 61; ++i) {
      // How far the run gets before it notices the missing folder depends on timing, so a later
      // row may be either unwritten or not reached. No row may claim success.
      QVERIFY2(dlg_->rowStatus(i) == "未写入" || dlg_->rowStatus(i).isEmpty(),
               qPrintable(QString("row %1: %2").arg(i).arg(dlg_->rowStatus(i))));
    }
  }

  // Separate files with outputs already there: one question for all of
  // them. Replace all replaces both, skip all keeps both, ask for each asks
  // about each existing file (answered Yes, then No).
  void existingOutputsAskedOnce_data() {
    QTest::addColumn<int>("answer");  // the button of the one question
    // "once" marks the question for all files, and a letter the question for that file alone; the
    // test turns them into the full texts. There is no mark for b, since it has no earlier output
    // and is written in each case.
    QTest::addColumn<QStringList>("expectedTexts");
    QTest::addColumn<bool>("aReplaced");
    QTest::addColumn<bool>("cReplaced");
    QTest::newRow("replace all") << int(QMessageBox::YesToAll) << QStringList{"once"} << true
                                 << true;
    QTest::newRow("skip all") << int(QMessageBox::NoToAll) << QStringList{"once"} << false << false;
    QTest::newRow("ask for each") << int(QMessageBox::Apply) << QStringList{"once", "a", "c"}
                                  << true << false;
  }
  void existingOutputsAskedOnce() {
    QFETCH(int, answer);
    QFETCH(QStringList, expectedTexts);
    QDir d(dir_->path());
    QVERIFY(d.mkdir("out"));
    QStringList files;
    for (const char* name : {"a", "b", "c"}) {
      const QString copy = d.filePath(QString("%1.jpg").arg(name));
      QVERIFY(QFile::copy(Sample("01-photo.jpg"), copy));
      files << copy;
    }
    for (const char* name : {"a", "c"}) {
      QFile existing(d.filePath(QString("out/%1.pdf").arg(name)));
      QVERIFY(existing.open(QIODevice::WriteOnly));
      existing.write("%PDF-1.4 older output");
    }
    dlg_->AddFiles(files);
    Activate(IDC_OUTPUT_TYPE, 1);
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(d.filePath("out") + "/");
    std::deque<QMessageBox::StandardButton> answers{QMessageBox::StandardButton(answer)};
    // Apply leads to a question for each existing file, so two more answers are put in before the
    // closing one: a is replaced and c is kept.
    if (answer == QMessageBox::Apply) {
      answers.push_back(QMessageBox::Yes);
      answers.push_back(QMessageBox::No);
    }
    answers.push_back(QMessageBox::No);  // open the folder? No
    MessageBoxAnswers boxes(answers);
    QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
    QVERIFY(boxes.done());
    QStringList texts = boxes.texts();
    texts.removeLast();  // the closing question
    QStringList expected;
    for (const QString& e : expectedTexts) {
      // The common question names the first existing output it meets, which is a.pdf in each of
      // the cases.
      if (e == "once") {
        expected
            << QString("文件 %1 已存在。要如何处理已存在的输出文件?").arg(d.filePath("out/a.pdf"));
      } else {
        expected
            << QString("文件 %1 已存在，要覆盖吗?").arg(d.filePath(QString("out/%1.pdf").arg(e)));
      }
    }
    QCOMPARE(texts, expected);
    QVERIFY(ReadAll(d.filePath("out/b.pdf")).startsWith("%PDF-"));
    // An output counts as replaced when it no longer holds the old text; QTEST compares that with
    // the column named as its second argument.
    QTEST(ReadAll(d.filePath("out/a.pdf")) != "%PDF-1.4 older output", "aReplaced");
    QTEST(ReadAll(d.filePath("out/c.pdf")) != "%PDF-1.4 older output", "cReplaced");
  }

  // Separate files: Cancel keeps what was written and says how much; the
  // row it stopped inside reads "已取消". The run is stopped at a known
  // place: the question about existing outputs, first asked at row 30 (a
  // three-page TIFF whose first page's PDF exists), is answered "skip all"
  // while Cancel is pressed.
  void cancelSeparateFilesTellsWhatWasWritten() {
    QDir d(dir_->path());
    QVERIFY(d.mkdir("out"));
    const QString folder = d.filePath("out");
    QStringList files;
    // Row 30 is the TIFF and the others are photos. Only its first page has an earlier output, so
    // no question comes before that row and exactly rows 0 to 29 are finished by then.
    for (int i = 0; i < 40; ++i) {
      const QString copy = d.filePath(QString(i == 30 ? "p%1.tif" : "p%1.jpg").arg(i));
      QVERIFY(QFile::copy(Sample(i == 30 ? "03-pages.tif" : "01-photo.jpg"), copy));
      files << copy;
    }
    {
      QFile existing(d.filePath("out/p30.pdf"));
      QVERIFY(existing.open(QIODevice::WriteOnly));
      existing.write("%PDF-1.4 older output");
    }
    dlg_->AddFiles(files);
    Activate(IDC_OUTPUT_TYPE, 1);
    Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(folder + "/");
    QTimer poll;
    poll.setInterval(1);
    connect(&poll, &QTimer::timeout, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible() || !box->text().contains("p30.pdf 已存在")) continue;
        for (QWidget* p : QApplication::topLevelWidgets()) {
          // Cancel is pressed before the question is answered. When the run goes on after the
          // answer the request is already there, so it stops inside row 30 and not at some later
          // row.
          if (auto* progress = qobject_cast<CProgressDlg*>(p)) progress->reject();  // Cancel
        }
        poll.stop();
        box->button(QMessageBox::NoToAll)->click();  // skip every existing output
        return;
      }
    });
    poll.start();
    MessageBoxAnswers answers({QMessageBox::Ok});
    QTest::mouseClick(Ctl<QPushButton>(IDC_CONVERT), Qt::LeftButton);
    QVERIFY(answers.done());
    QCOMPARE(int(dlg_->lastRunResult().outcome), int(RunOutcome::Cancelled));
    QCOMPARE(int(dlg_->lastRunResult().outputs.size()), 30);
    QCOMPARE(answers.texts(), QStringList{QString("已取消: 已写入 30 个文件到 %1").arg(folder)});
    QCOMPARE(ReadAll(d.filePath("out/p30.pdf")), QByteArray("%PDF-1.4 older output"));
    const QStringList written = QDir(folder).entryList({"*.pdf"}, QDir::Files);
    // Thirty new files and the old p30.pdf make 31. The other two pages of the TIFF must not have
    // left files of their own.
    QCOMPARE(written.size(), 31);
    for (int i = 0; i < 40; ++i) {
      // Three groups: rows 0 to 29 were written, row 30 was interrupted, and rows 31 to 39 were
      // not reached and have no status.
      const QString expected = i < 30 ? "成功" : i == 30 ? "已取消" : "";
      QVERIFY2(dlg_->rowStatus(i) == expected,
               qPrintable(QString("row %1: %2").arg(i).arg(dlg_->rowStatus(i))));
      if (i < 30) QVERIFY(written.contains(QString("p%1.pdf").arg(i)));
    }
  }
};

// Creates the QApplication and runs the private slots of the fixture. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MainDialogTest)
#include "gui_main_dialog_test.moc"
