// The main window on a real event loop (offscreen): the layout against the table, remembered size
// and choices, enabled states.
#include "tests/gui_main/main_dialog_fixture.h"

// Grown by (dx, dy): the list grows both ways, the output path widens and
// follows the bottom; the side buttons follow the right edge, the button
// row its corners, the preview and the choices the bottom-left one.
void MainDialogTest::resizingGrowsTheListAndThePath() {
  // The window is first brought to the table's own size, so that the rectangles noted below are a
  // known base for the shifts.
  const QSize written = dlg_->writtenSize();
  dlg_->show();
  dlg_->resize(written);
  // A shown window may take its new size only after events are handled, hence the retrying compare
  // before any geometry is read.
  QTRY_COMPARE(dlg_->size(), written);
  struct Seen {
    int id;
    QRect rect;
  };
  std::vector<Seen> before;
  for (int id :
       {int(IDC_IMAGE_LIST), int(IDC_OUTPUT_PATH), int(IDC_ADD), int(IDC_BROWSE), int(IDC_CONVERT),
        int(IDC_HELP), int(IDC_PREVIEW), int(IDC_PAGE_SIZE), int(IDC_LANDSCAPE)}) {
    before.push_back({id, dlg_->control(id)->geometry()});
  }
  // Two different amounts, so that a control moved by the wrong axis shows up.
  const int dx = 300, dy = 200;
  dlg_->resize(written + QSize(dx, dy));
  QTRY_COMPARE(dlg_->size(), written + QSize(dx, dy));
  const auto now = [&](int id) { return dlg_->control(id)->geometry(); };
  // An id that was not noted gives a null rectangle, which makes the compare fail instead of
  // passing unseen.
  const auto was = [&](int id) {
    for (const Seen& s : before) {
      if (s.id == id) return s.rect;
    }
    return QRect();
  };
  // adjusted() moves the left, top, right and bottom edges in that order. The list keeps its top
  // left corner and gains 300 x 200; the path on the next line has top and bottom both moved by
  // 200, so it keeps its height and gains 300 in width.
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
  // Growing and shrinking must cancel out exactly; places that drifted with each resize would fail
  // here.
  for (const Seen& s : before) QCOMPARE(now(s.id), s.rect);
}

// Size and place survive a restart through the memory file, and a window
// without one remembers nothing.
void MainDialogTest::sizeIsRemembered() {
  QTemporaryDir config;
  QVERIFY(config.isValid());
  MainDlgServices s;
  // The tessaly folder does not exist yet, so finding the file later also shows that saving
  // creates its folder.
  s.memoryFile = config.filePath("tessaly/tessaly.conf");
  const QSize grown = dlg_->writtenSize() + QSize(123, 77);
  {
    // The block ends the first window's life before the second is built, so the size can reach the
    // second through the file alone.
    CMainDlg first(dir_->filePath("PageSize.txt"), s);
    first.show();
    first.resize(grown);
    QTRY_COMPARE(first.size(), grown);
    // The qualified call runs QDialog's own reject(), passing by any override in CMainDlg, so the
    // window closes without one stepping in.
    first.QDialog::reject();
  }
  QVERIFY(QFileInfo::exists(s.memoryFile));
  CMainDlg second(dir_->filePath("PageSize.txt"), s);
  // The second window is not shown: the remembered size must already be in place after
  // construction.
  QCOMPARE(second.size(), grown);
  // The fixture's window has no memory file. It is grown and closed in the same way, and the third
  // window must still start at its minimum size.
  dlg_->show();
  dlg_->resize(grown);
  dlg_->QDialog::reject();
  CMainDlg third(dir_->filePath("PageSize.txt"), MainDlgServices{});
  QCOMPARE(third.size(), third.minimumSize());
}

// The choices survive a restart through the memory file, never the
// passwords; values that make no sense there are not taken.
void MainDialogTest::choicesAreRemembered() {
  QTemporaryDir config;
  QVERIFY(config.isValid());
  MainDlgServices s;
  s.memoryFile = config.filePath("tessaly/tessaly.conf");
  QString pageText;
  {
    CMainDlg first(dir_->filePath("PageSize.txt"), s);
    // Ctl() looks in dlg_, so the controls of windows built here are cast by hand.
    auto* pages = qobject_cast<QComboBox*>(first.control(IDC_PAGE_SIZE));
    // The page size goes first: at row 0 the scale list and the orientation buttons are disabled,
    // and a disabled button would not take the click below.
    pages->setCurrentIndex(2);
    emit pages->activated(2);
    pageText = pages->currentText();
    auto* scale = qobject_cast<QComboBox*>(first.control(IDC_SCALE_MODE));
    scale->setCurrentIndex(2);
    emit scale->activated(2);
    qobject_cast<QLineEdit*>(first.control(IDC_SCALE_FACTOR))->setText("2.5");
    // A radio button answers clicks on its mark and text, not over its whole rectangle, so the
    // click goes near the top left corner rather than to the centre.
    QTest::mouseClick(first.control(IDC_LANDSCAPE), Qt::LeftButton, {}, QPoint(5, 5));
    auto* type = qobject_cast<QComboBox*>(first.control(IDC_OUTPUT_TYPE));
    // No activated signal is sent here, so remembering the output type must not depend on one.
    type->setCurrentIndex(1);
    first.settings().title = "Holiday";
    first.settings().marginTopMm = 12.5;
    first.settings().userPassword = "open-sesame";
    first.settings().ownerPassword = "owner-secret";
    first.settings().outputPath = "/tmp/this-run.pdf";
    first.QDialog::reject();
  }
  QFile file(s.memoryFile);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray stored = file.readAll();
  // The raw bytes are searched, so a password would be found under whatever key it was stored. The
  // output path belongs to one run and must stay out as well.
  QVERIFY(!stored.contains("open-sesame") && !stored.contains("owner-secret"));
  QVERIFY(!stored.contains("this-run"));

  CMainDlg second(dir_->filePath("PageSize.txt"), s);
  QCOMPARE(qobject_cast<QComboBox*>(second.control(IDC_PAGE_SIZE))->currentText(), pageText);
  QCOMPARE(qobject_cast<QComboBox*>(second.control(IDC_SCALE_MODE))->currentIndex(), 2);
  QCOMPARE(qobject_cast<QComboBox*>(second.control(IDC_OUTPUT_TYPE))->currentIndex(), 1);
  QCOMPARE(qobject_cast<QLineEdit*>(second.control(IDC_SCALE_FACTOR))->text(), QString("2.5"));
  QVERIFY(qobject_cast<QRadioButton*>(second.control(IDC_LANDSCAPE))->isChecked());
  // Enabled states are not choices in themselves: they must follow from the restored ones, a named
  // page size for the orientation and scale mode 2 for the factor.
  QVERIFY(second.control(IDC_LANDSCAPE)->isEnabled());
  QVERIFY(second.control(IDC_SCALE_FACTOR)->isEnabled());
  QCOMPARE(second.settings().title, std::string("Holiday"));
  QCOMPARE(second.settings().marginTopMm, 12.5);
  QVERIFY(second.settings().userPassword.empty() && second.settings().ownerPassword.empty());
  QVERIFY(second.settings().outputPath.empty());

  {
    // QSettings writes its changes out when it is destroyed, so this block must close before the
    // third window reads the file.
    QSettings broken(s.memoryFile, QSettings::IniFormat);
    // The modes run from 0 to 2, so 7 is out of range; the other values are not a number,
    // negative, and not in the page list. Each falls back to its own default, while the title
    // beside them is still read.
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

// Each table entry is turned from dialog units into pixels with the dialog font and compared with
// the widget built for it. The table's order is also checked as the tab order.
void MainDialogTest::controlsFollowTheTable() {
  const DialogLayout& entry = MainDialogLayout();
  const DialogUnits units = UnitsOf(DialogFont());
  // The written size is the smallest, unless the screen is smaller (the
  // offscreen one may be); at the written size the table holds exactly.
  const QSize written(units.X(435), units.Y(349));
  QCOMPARE(dlg_->writtenSize(), written);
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
    // Among the pictures, a negative id marks the banner, which is measured by the window's width
    // and not by its pixmap.
    if (c.entry->kind == ControlKind::Picture && c.entry->id < 0) {
      // The banner fills its band: the window's width, down to the
      // separator under it.
      QCOMPARE(actual, BannerBand(entry, units, dlg_->width()));
      // The same band worked out a second way, from the separator at 53 units down, so that a
      // mistake inside BannerBand cannot agree with itself.
      QCOMPARE(actual, QRect(0, 0, dlg_->width(), units.Map(0, 53, 434, 1).top()));
    } else if (c.entry->kind == ControlKind::Picture) {
      // Pictures take their pixmap's size.
      const QPixmap pixmap = qobject_cast<QLabel*>(c.widget)->pixmap();
      QCOMPARE(actual.size(), pixmap.size());
    } else if (c.entry->kind == ControlKind::DropList) {
      // The height is left out: for a drop-down list the table gives the box and its dropped rows
      // together, not the closed box.
      QCOMPARE(actual.width(), expected.width());
    } else {
      QVERIFY2(actual.size() == expected.size(), qPrintable(what));
    }
    if (c.entry->text && c.entry->kind != ControlKind::Custom) {
      if (auto* b = qobject_cast<QAbstractButton*>(c.widget))
        QCOMPARE(b->text(), QString(c.entry->text));
      if (auto* l = qobject_cast<QLabel*>(c.widget)) QCOMPARE(l->text(), QString(c.entry->text));
    }
    if (c.widget->focusPolicy() != Qt::NoFocus) {
      if (previous) {
        // The focus chain also holds labels and the inner widgets of compound controls. Those are
        // stepped over until the next control that can take focus, which must be this entry.
        // Disabled controls still count, since the focus policy is what is asked.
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
  // The first pass has no rows and so no scroll bar; the second adds 40, which narrows the
  // viewport. The status column's left edge plus its width must equal the viewport's width both
  // times, while the first column stays at 400.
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
void MainDialogTest::dropListsKeepTheirWrittenHeight_data() {
  QTest::addColumn<int>("id");
  // In dialog units, the closed box included.
  QTest::addColumn<int>("extent");
  QTest::newRow("page size") << int(IDC_PAGE_SIZE) << 112;
  QTest::newRow("image scale") << int(IDC_SCALE_MODE) << 97;
  QTest::newRow("output type") << int(IDC_OUTPUT_TYPE) << 76;
}

void MainDialogTest::dropListsKeepTheirWrittenHeight() {
  QFETCH(int, id);
  QFETCH(int, extent);
  dlg_->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
  Activate(IDC_PAGE_SIZE, 1);  // the image-scale list is enabled with a named size
  auto* combo = Ctl<QComboBox>(id);
  const int pixels = UnitsOf(DialogFont()).Y(extent);
  combo->showPopup();
  // The dropped rows live in a window of their own; its height, frame included, is what is
  // measured.
  QWidget* dropped = combo->view()->window();
  QTRY_VERIFY(dropped->isVisible());
  const int row = combo->view()->sizeHintForRow(0);
  const int fit = DroppedRows(pixels, combo->height(), 0, row);
  // With a 20 pixel box and an extent of 200 pixels, for example, the dropped window may take at
  // most 180.
  QVERIFY2(dropped->height() <= pixels - combo->height(),
           qPrintable(QString::number(dropped->height())));
  if (combo->count() > fit) {
    QVERIFY(combo->view()->verticalScrollBar()->isVisible());
    // Cutting to whole rows loses less than one row, and the second allows for the frame. With 18
    // pixel rows in the example of 180, the height must be above 144.
    QVERIFY(dropped->height() > pixels - combo->height() - 2 * row);
  } else {
    QVERIFY(!combo->view()->verticalScrollBar()->isVisible());
    QVERIFY(dropped->height() >= combo->count() * row);
  }
  combo->hidePopup();
}

void MainDialogTest::startState() {
  auto* page = Ctl<QComboBox>(IDC_PAGE_SIZE);
  QCOMPARE(page->currentText(), QString("使用图像大小"));
  QVERIFY(page->count() > 1);
  QCOMPARE(Ctl<QComboBox>(IDC_SCALE_MODE)->currentText(), QString("缩放图像到合适页面大小"));
  QCOMPARE(Ctl<QComboBox>(IDC_SCALE_MODE)->count(), 3);
  QCOMPARE(Ctl<QComboBox>(IDC_OUTPUT_TYPE)->currentText(), QString("合并成单一的 PDF 文件"));
  QCOMPARE(Ctl<QComboBox>(IDC_OUTPUT_TYPE)->itemText(1), QString("每幅图像创建单独的 PDF 文件"));
  QVERIFY(Ctl<QRadioButton>(IDC_PORTRAIT)->isChecked());
  // Portrait is checked yet disabled, because a page that takes the image's size has no
  // orientation to choose.
  QVERIFY(!Ctl<QRadioButton>(IDC_PORTRAIT)->isEnabled());
  QVERIFY(!Ctl<QRadioButton>(IDC_LANDSCAPE)->isEnabled());
  QVERIFY(!Ctl<QComboBox>(IDC_SCALE_MODE)->isEnabled());
  QVERIFY(!Ctl<QLineEdit>(IDC_SCALE_FACTOR)->isEnabled());
  QVERIFY(!Ctl<QPushButton>(IDC_CONVERT)->isEnabled());
  QCOMPARE(Ctl<QLineEdit>(IDC_SCALE_FACTOR)->text(), QString("1"));
  QVERIFY(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text().isEmpty());
  // isVisible() is false for any child of a hidden window, so the pictures can be told apart only
  // once the window is shown.
  dlg_->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
  QVERIFY(Ctl<QLabel>(IDC_PORTRAIT_PICTURE)->isVisible());
  QVERIFY(!Ctl<QLabel>(IDC_LANDSCAPE_PICTURE)->isVisible());
}

// The factor field needs two things at once: a named page size and scale mode 2. The steps change
// one at a time.
void MainDialogTest::pageSizeAndScaleEnables() {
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
  // Mode 2 stays chosen while the page size goes back to row 0, so the field must be disabled by
  // the page size alone.
  Activate(IDC_PAGE_SIZE, 0);
  QVERIFY(!Ctl<QRadioButton>(IDC_LANDSCAPE)->isEnabled());
  QVERIFY(!Ctl<QRadioButton>(IDC_PORTRAIT)->isEnabled());
  QVERIFY(!Ctl<QComboBox>(IDC_SCALE_MODE)->isEnabled());
  QVERIFY(!Ctl<QLineEdit>(IDC_SCALE_FACTOR)->isEnabled());
  // Back to a named size with "图像比例" still chosen.
  Activate(IDC_PAGE_SIZE, 2);
  QVERIFY(Ctl<QLineEdit>(IDC_SCALE_FACTOR)->isEnabled());
}

void MainDialogTest::orientationPictures() {
  dlg_->show();
  // A named page size enables the radio buttons, without which the clicks would do nothing.
  Activate(IDC_PAGE_SIZE, 1);
  QTest::mouseClick(Ctl<QRadioButton>(IDC_LANDSCAPE), Qt::LeftButton, {}, QPoint(5, 5));
  QCOMPARE(dlg_->settings().landscape, 1);
  QVERIFY(Ctl<QLabel>(IDC_LANDSCAPE_PICTURE)->isVisible());
  QVERIFY(!Ctl<QLabel>(IDC_PORTRAIT_PICTURE)->isVisible());
  QTest::mouseClick(Ctl<QRadioButton>(IDC_PORTRAIT), Qt::LeftButton, {}, QPoint(5, 5));
  QCOMPARE(dlg_->settings().landscape, 0);
  QVERIFY(!Ctl<QLabel>(IDC_LANDSCAPE_PICTURE)->isVisible());
}

void MainDialogTest::outputTypeChanges_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("firstRow");
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("expected");
  // Choosing separate files cuts the file name and keeps the folder with its slash.
  QTest::newRow("to folder") << "/Out/Photo.JPG"
                             << "" << 1 << "/Out/";
  // Back to one merged file: the folder is joined with the first row's base name and a lower-case
  // .pdf.
  QTest::newRow("back, with a row") << "/Out/"
                                    << "/Pics/Photo.JPG" << 0 << "/Out/Photo.pdf";
  // With no row to name the file after, a fixed name is used. The type is already 0 here, so the
  // change must come from the path being a folder, not from a switch of type.
  QTest::newRow("back, empty list") << "/Out/"
                                    << "" << 0 << "/Out/Qorva.pdf";
  // A path that already names a file is left alone, down to the case of its extension.
  QTest::newRow("reselect merged keeps case") << "/Scan.PDF"
                                              << "" << 0 << "/Scan.PDF";
  QTest::newRow("empty stays") << ""
                               << "/Pics/a.jpg" << 1 << "";
}

void MainDialogTest::outputTypeChanges() {
  QFETCH(QString, typed);
  QFETCH(QString, firstRow);
  QFETCH(int, type);
  if (!firstRow.isEmpty()) {
    Activate(IDC_OUTPUT_TYPE, 1);  // no first-file default
    dlg_->AddFile(firstRow);
  }
  // Set after the row is added, so that the typed path is the one the next choice works on.
  Ctl<QLineEdit>(IDC_OUTPUT_PATH)->setText(typed);
  Activate(IDC_OUTPUT_TYPE, type);
  QTEST(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), "expected");
}

// The default needs both a first row and an empty path. The second file fails the first condition,
// and the file added after the list is emptied fails the second. The extension is upper case here,
// unlike the one made by a change of output type.
void MainDialogTest::firstFileDefault() {
  dlg_->AddFile("/img/a.jpg");
  QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/img/a.PDF"));
  dlg_->AddFile("/img/b.jpg");  // only for the first file
  QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/img/a.PDF"));
  dlg_->OnRemoveAll();
  dlg_->AddFile("/img/c.jpg");  // the path is set: not replaced
  QCOMPARE(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text(), QString("/img/a.PDF"));
}

// Separate files are written to a folder, so the first image must not put a file name into the
// path.
void MainDialogTest::firstFileDefaultNotForFolders() {
  Activate(IDC_OUTPUT_TYPE, 1);
  dlg_->AddFile("/img/a.jpg");
  QVERIFY(Ctl<QLineEdit>(IDC_OUTPUT_PATH)->text().isEmpty());
}
