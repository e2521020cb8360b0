/*
 * Builds and runs the window in which the user collects images, picks an output path and page
 * settings, and starts a conversion. The constructor turns a table of controls into widgets, wires
 * their signals, fills the lists and restores the last session; from then on handlers react to
 * user signals. `settings_` is the shared state: UpdateData carries the path and scale factor
 * between it and the edits, while OnConvert reads the list rows just before a run. Decisions are
 * left to the functions of main_dialog_rules.h, and pickers, links and sub-dialogs go through
 * `services_`. Closing passes through reject() and done(), which stores the choices.
 */
#include "ui/main_dlg.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>

#include "engine/run/messages.h"
#include "ui/about_dialog.h"
#include "ui/artwork.h"
#include "ui/base/app_icon.h"
#include "ui/drop_list_ctrl.h"
#include "ui/gui_run_host.h"
#include "ui/help_symbol.h"
#include "ui/main_dialog_rules.h"
#include "ui/menu_button.h"
#include "ui/picker_folders.h"
#include "ui/pickers.h"
#include "ui/preview_static.h"
#include "ui/remembered_choices.h"
#include "ui/settings/settings_dialog.h"

namespace tessaly::ui {

namespace {

// Has to equal the context written in the QT_TRANSLATE_NOOP marks below. Translations are looked
// up by context and text together, so with a different name the source text would be shown.
constexpr const char* kContext = "CMainDlg";

using K = ControlKind;
// Each row gives id, kind, text, x, y, width, height and anchor flags, measured in dialog units
// rather than pixels. An id of -1 marks a control that is not looked up by id later; the
// constructor's factory recognises the banner as the Picture with a negative id, so a second such
// picture would replace `banner_`.
const ControlEntry kMainControls[] = {
    {IDC_CANCEL, K::PushButton, QT_TRANSLATE_NOOP("CMainDlg", "取消"), 380, 328, 50, 14,
     kFollowRight | kFollowBottom},
    {IDC_IMAGE_LIST, K::Custom, nullptr, 8, 59, 368, 139, kGrowWidth | kGrowHeight},
    {IDC_ADD, K::PushButton, QT_TRANSLATE_NOOP("CMainDlg", "添加文件"), 380, 62, 50, 14,
     kFollowRight},
    {IDC_DELETE, K::PushButton, QT_TRANSLATE_NOOP("CMainDlg", "删除"), 380, 90, 50, 14,
     kFollowRight},
    {IDC_REMOVE_ALL, K::PushButton, QT_TRANSLATE_NOOP("CMainDlg", "移除所有"), 380, 118, 50, 14,
     kFollowRight},
    {IDC_MOVE_UP, K::PushButton, QT_TRANSLATE_NOOP("CMainDlg", "上移"), 380, 160, 50, 14,
     kFollowRight},
    {IDC_MOVE_DOWN, K::PushButton, QT_TRANSLATE_NOOP("CMainDlg", "下载"), 380, 184, 50, 14,
     kFollowRight},
    {-1, K::Label, QT_TRANSLATE_NOOP("CMainDlg", "输出文件夹:"), 111, 212, 57, 8, kFollowBottom},
    {IDC_OUTPUT_PATH, K::Edit, nullptr, 173, 210, 240, 13, kFollowBottom | kGrowWidth},
    {IDC_BROWSE, K::PushButton, QT_TRANSLATE_NOOP("CMainDlg", "..."), 414, 209, 16, 14,
     kFollowRight | kFollowBottom},
    {-1, K::Label, QT_TRANSLATE_NOOP("CMainDlg", "PDF 页面大小:"), 111, 237, 57, 8, kFollowBottom},
    {IDC_PAGE_SIZE, K::DropList, nullptr, 173, 235, 139, 112, kFollowBottom},
    {IDC_PORTRAIT, K::RadioButton, QT_TRANSLATE_NOOP("CMainDlg", "人物"), 329, 275, 48, 10,
     kFollowRight | kFollowBottom},
    {IDC_LANDSCAPE, K::RadioButton, QT_TRANSLATE_NOOP("CMainDlg", "风景"), 329, 254, 52, 10,
     kFollowRight | kFollowBottom},
    {IDC_SCALE_FACTOR, K::Edit, nullptr, 288, 263, 30, 14, kFollowBottom},
    {IDC_LANDSCAPE_PICTURE, K::Picture, nullptr, 384, 255, 39, 28, kFollowRight | kFollowBottom},
    {IDC_PORTRAIT_PICTURE, K::Picture, nullptr, 391, 249, 26, 42, kFollowRight | kFollowBottom},
    {-1, K::GroupBox, nullptr, 325, 231, 105, 72, kFollowRight | kFollowBottom},
    {-1, K::Label, QT_TRANSLATE_NOOP("CMainDlg", "图像比例:"), 111, 264, 49, 8, kFollowBottom},
    {IDC_SCALE_MODE, K::DropList, nullptr, 173, 263, 111, 97, kFollowBottom},
    {-1, K::Label, QT_TRANSLATE_NOOP("CMainDlg", "输出类型:"), 111, 291, 49, 8, kFollowBottom},
    {IDC_OUTPUT_TYPE, K::DropList, nullptr, 173, 289, 134, 76, kFollowBottom},
    {IDC_HELP, K::Custom, QT_TRANSLATE_NOOP("CMainDlg", "帮助"), 8, 328, 50, 14, kFollowBottom},
    {-1, K::EtchedLine, nullptr, 0, 318, 435, 1, kFollowBottom | kGrowWidth},
    {IDC_PREVIEW, K::Custom, nullptr, 8, 204, 96, 107, kFollowBottom},
    {IDC_CONVERT, K::PushButton, QT_TRANSLATE_NOOP("CMainDlg", "转换"), 328, 328, 50, 14,
     kFollowRight | kFollowBottom},
    {IDC_OPTIONS, K::PushButton, QT_TRANSLATE_NOOP("CMainDlg", "选项"), 276, 328, 50, 14,
     kFollowRight | kFollowBottom},
    {-1, K::Picture, nullptr, 0, 0, 302, 60, kGrowWidth},
    {-1, K::EtchedLine, nullptr, 0, 53, 434, 1, kGrowWidth},
};

// The size is in the same units as the table, so controls have to end within 435 by 349: the
// Cancel button reaches 380 + 50 = 430 across and 328 + 14 = 342 down.
const DialogLayout kMainDialog{kContext,
                               QT_TRANSLATE_NOOP("CMainDlg", "QORVA Image to PDF Converter"), 435,
                               349, kMainControls};

// Items of the image-scale and output-type lists, in row order.
const char* const kScaleModes[] = {QT_TRANSLATE_NOOP("CMainDlg", "缩放图像到合适页面大小"),
                                   QT_TRANSLATE_NOOP("CMainDlg", "不要图像比例"),
                                   QT_TRANSLATE_NOOP("CMainDlg", "图像比例")};
// The row number is stored directly as `settings_.outputType` and compared with OutputType::Merged
// and OutputType::PerImage, so reordering these texts would change what a run does.
const char* const kOutputTypes[] = {QT_TRANSLATE_NOOP("CMainDlg", "合并成单一的 PDF 文件"),
                                    QT_TRANSLATE_NOOP("CMainDlg", "每幅图像创建单独的 PDF 文件")};

QString Tr(const char* text) { return QCoreApplication::translate(kContext, text); }

// Settings and engine hold paths as bytes in the file system's encoding, the widgets as QString.
// Use this pair for paths instead of toStdString(), which yields UTF-8 whatever encoding file
// names use.
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// A null widget gives false, since qobject_cast returns null for null. A combo box counts only
// while it is editable; a plain drop-down list has no text for Delete to act on.
bool IsTextEditor(const QWidget* w) {
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
      qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) {
    return true;
  }
  if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
  return false;
}

// Works by exclusion: a QAbstractButton that is neither a radio button nor a check box. A true
// result therefore guarantees a non-null QAbstractButton, which keyPressEvent relies on for its
// static_cast.
bool IsPushButton(const QWidget* w) {
  const auto* b = qobject_cast<const QAbstractButton*>(w);
  return b && !qobject_cast<const QRadioButton*>(w) && !qobject_cast<const QCheckBox*>(w);
}

}  // namespace

const DialogLayout& MainDialogLayout() { return kMainDialog; }

// Binds the dialog's outside effects to the real pickers, desktop and sub-dialogs. A caller can
// replace single functions, but has to leave them callable, because the handlers invoke them
// without testing for an unset one. `memoryFile` is not assigned here; while it is empty, nothing
// is restored or stored.
MainDlgServices DefaultMainDlgServices() {
  MainDlgServices s;
  s.pickImages = [](QWidget* parent, const QString& start) {
    return PickImageFiles(parent, start);
  };
  s.pickFolder = [](QWidget* parent, const QString& initial) {
    return PickFolder(parent, initial);
  };
  s.pickSavePdf = [](QWidget* parent, const QString& start) { return PickSavePdf(parent, start); };
  s.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  s.runSettings = [](QWidget* parent, ConversionSettings& settings) {
    RunSettingsDialog(parent, settings);
  };
  s.runAbout = [](QWidget* parent) {
    CAboutDlg about(parent);
    about.exec();
  };
  return s;
}

QString DefaultMemoryFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/tessaly/tessaly.conf");
}

QStringList PathsFromArguments(const QStringList& arguments) {
  QStringList paths;
  for (const QString& arg : arguments) {
    if (arg.isEmpty()) continue;
    const QUrl url(arg);
    const QString path = url.isLocalFile() ? url.toLocalFile() : arg;
    paths << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  }
  return paths;
}

// The order of the steps matters: widgets are built, placed and lowered, then their geometry is
// recorded, then signals are connected, and only then are lists filled and choices restored. An
// empty `catalogPath` selects the catalogue's own default file.
CMainDlg::CMainDlg(const QString& catalogPath, MainDlgServices services)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint),
      catalog_(catalogPath.isEmpty() ? PageSizeCatalog::GetFilePath() : ToPath(catalogPath)),
      services_(std::move(services)) {
  // Supplies the widgets that need a class of their own and keeps typed pointers to them. Null is
  // returned for the other entries, whose widgets are fetched from `built_` afterwards.
  const auto factory = [this](const ControlEntry& entry, QWidget* parent) -> QWidget* {
    switch (entry.id) {
      case IDC_IMAGE_LIST:
        list_ = new CDropListCtrl(parent);
        return list_;
      case IDC_PREVIEW:
        preview_ = new CPreviewStatic(parent);
        return preview_;
      case IDC_HELP:
        help_ = new CMenuButton(Translate(kContext, entry.text), parent);
        // Push buttons inside a QDialog are auto-default unless told otherwise, which would let
        // this one become the button that Enter triggers.
        help_->setAutoDefault(false);
        return help_;
      default:
        if (entry.kind == ControlKind::Picture && entry.id < 0) {
          banner_ = new CBanner(parent);
          banner_->setObjectName(QStringLiteral("banner"));
          return banner_;
        }
        return nullptr;
    }
  };
  built_ = BuildDialog(this, kMainDialog, factory);

  outputEdit_ = built_.Get<QLineEdit>(IDC_OUTPUT_PATH);
  scaleEdit_ = built_.Get<QLineEdit>(IDC_SCALE_FACTOR);
  pageSizeList_ = built_.Get<QComboBox>(IDC_PAGE_SIZE);
  scaleList_ = built_.Get<QComboBox>(IDC_SCALE_MODE);
  outputTypeList_ = built_.Get<QComboBox>(IDC_OUTPUT_TYPE);
  landscapeRadio_ = built_.Get<QRadioButton>(IDC_LANDSCAPE);
  portraitRadio_ = built_.Get<QRadioButton>(IDC_PORTRAIT);
  landscapePicture_ = built_.Get<QLabel>(IDC_LANDSCAPE_PICTURE);
  portraitPicture_ = built_.Get<QLabel>(IDC_PORTRAIT_PICTURE);
  convertButton_ = built_.Get<QPushButton>(IDC_CONVERT);

  // Pictures take their pixmap's size at the table's place; the frame of
  // the orientation choice lies beneath the radios and pictures.
  for (const BuiltControl& c : built_.controls) {
    if (auto* label = qobject_cast<QLabel*>(c.widget);
        label && c.entry->kind == ControlKind::Picture) {
      QPixmap pixmap =
          c.entry->id == IDC_LANDSCAPE_PICTURE ? LandscapePagePixmap() : PortraitPagePixmap();
      label->setPixmap(pixmap);
      label->resize(pixmap.size());
    }
    if (c.entry->kind == ControlKind::GroupBox) c.widget->lower();
  }
  // The banner fills its band: the window's width, down to the separator
  // under it; it lies beneath every other control.
  banner_->setGeometry(BannerBand(kMainDialog, UnitsOf(font()), width()));
  banner_->lower();

  // The written layout is the smallest; the list and the output path grow
  // with the window, the rest keeps its place relative to its corner.
  writtenSize_ = size();
  // Entry i belongs to `built_.controls[i]`; LayOutControls pairs the two by index, so neither may
  // be reordered or extended alone.
  for (const BuiltControl& c : built_.controls) writtenRects_.push_back(c.widget->geometry());
  // Lifts any size limits left from building the dialog, so that it can be resized;
  // FitScreenAndRestore sets the real minimum afterwards.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setSizeGripEnabled(true);

  connect(built_.Get<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &QDialog::reject);
  auto* add = built_.Get<QPushButton>(IDC_ADD);
  connect(add, &QPushButton::clicked, this, &CMainDlg::OnAdd);
  // With this policy a right click emits customContextMenuRequested. Its position is relative to
  // the button, hence the mapping to screen coordinates.
  add->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(add, &QWidget::customContextMenuRequested, this,
          [this, add](const QPoint& pos) { OnAddMenu(add->mapToGlobal(pos)); });
  connect(built_.Get<QPushButton>(IDC_DELETE), &QPushButton::clicked, this, &CMainDlg::OnDelete);
  connect(built_.Get<QPushButton>(IDC_REMOVE_ALL), &QPushButton::clicked, this,
          &CMainDlg::OnRemoveAll);
  connect(built_.Get<QPushButton>(IDC_MOVE_UP), &QPushButton::clicked, this, &CMainDlg::OnMoveUp);
  connect(built_.Get<QPushButton>(IDC_MOVE_DOWN), &QPushButton::clicked, this,
          &CMainDlg::OnMoveDown);
  connect(built_.Get<QPushButton>(IDC_BROWSE), &QPushButton::clicked, this,
          &CMainDlg::OnBrowseOutput);
  connect(convertButton_, &QPushButton::clicked, this, &CMainDlg::OnConvert);
  connect(built_.Get<QPushButton>(IDC_OPTIONS), &QPushButton::clicked, this, &CMainDlg::OnOptions);
  connect(landscapeRadio_, &QRadioButton::clicked, this, &CMainDlg::OnLandscape);
  connect(portraitRadio_, &QRadioButton::clicked, this, &CMainDlg::OnPortrait);
  // `activated` fires for a choice made by the user, not for setCurrentIndex(). Code that sets a
  // row itself therefore has to call the matching handler, as RestoreChoices does.
  connect(outputTypeList_, &QComboBox::activated, this, &CMainDlg::OnOutputTypeChange);
  connect(scaleList_, &QComboBox::activated, this, &CMainDlg::OnScaleModeChange);
  connect(pageSizeList_, &QComboBox::activated, this, &CMainDlg::OnPageSizeChange);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &CMainDlg::OnItemChanged);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelectedFile(); });
  connect(list_, &CDropListCtrl::filesDropped, this, &CMainDlg::OnDropFiles);
  connect(list_, &CDropListCtrl::rowsDragged, this, &CMainDlg::OnRowsDragged);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, &CMainDlg::OnListContextMenu);
  connect(preview_, &CPreviewStatic::clicked, this, &CMainDlg::OpenSelectedFile);
  // The count is matched by path rather than by a row number, so it still finds its row after the
  // list was reordered. Each row with that path gets it, and none does if the row is gone.
  connect(preview_, &CPreviewStatic::pagesCounted, this, [this](const QString& path, int pages) {
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
      if (list_->topLevelItem(row)->text(0) == path) SetRowPages(row, pages);
    }
  });

  // Fills the lists, which has to come before the restore: RestoreChoices searches the page sizes
  // by text and clamps to the rows present.
  OnInitDialog();
  FitScreenAndRestore();
  // Installed on the application, so it sees the events of every widget and window. It comes last
  // because eventFilter uses `list_`.
  qApp->installEventFilter(this);
}

// Sets the minimum and starting size first, then lets a stored geometry override the start. On a
// screen with 1280 by 650 available, a written size of 900 by 700 gives a minimum of 900 by 650.
// Without a screen the invalid QSize() counts as unknown and the written size stands. With no
// stored geometry, restoreGeometry gets an empty array and changes nothing.
void CMainDlg::FitScreenAndRestore() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QSize available = screen ? screen->availableGeometry().size() : QSize();
  const QSize smallest = SmallestWindowSize(writtenSize_, available);
  setMinimumSize(smallest);
  resize(smallest);
  if (services_.memoryFile.isEmpty()) return;
  const QSettings memory(services_.memoryFile, QSettings::IniFormat);
  restoreGeometry(memory.value(QStringLiteral("window/geometry")).toByteArray());
  RestoreChoices(memory);
}

void CMainDlg::RestoreChoices(const QSettings& memory) {
  const QString pageSize = LoadChoices(memory, settings_);
  // The page size is stored by its text, since its row can shift when the catalogue changes.
  // findText gives -1 for a name no longer listed, which the next line turns into row 0.
  const int pageRow = pageSize.isEmpty() ? 0 : pageSizeList_->findText(pageSize);
  pageSizeList_->setCurrentIndex(std::max(pageRow, 0));
  // Guards against a stored number outside the list: with three rows, 7 becomes 2 and -1 becomes
  // 0. The list must not be empty, as std::clamp needs its lower bound not to exceed the upper.
  scaleList_->setCurrentIndex(std::clamp(settings_.scaleMode, 0, scaleList_->count() - 1));
  outputTypeList_->setCurrentIndex(
      std::clamp(settings_.outputType, 0, outputTypeList_->count() - 1));
  (settings_.landscape ? landscapeRadio_ : portraitRadio_)->setChecked(true);
  UpdateOrientationPicture();
  UpdateData(false);
  // Setting the rows from code emitted no `activated` signal, so the enabled states are brought in
  // line here.
  OnPageSizeChange();
}

// Reads the live controls into a copy, leaving `settings_` as it was. LoadChoices takes back in
// RestoreChoices what SaveChoices writes here.
void CMainDlg::Remember() {
  if (services_.memoryFile.isEmpty()) return;
  QSettings memory(services_.memoryFile, QSettings::IniFormat);
  memory.setValue(QStringLiteral("window/geometry"), saveGeometry());
  // The lists' rows as they are now; a scale factor that fails its check
  // is not taken.
  ConversionSettings choices = settings_;
  choices.scaleMode = scaleList_->currentIndex();
  choices.outputType = outputTypeList_->currentIndex();
  // ReadScaleFactor stores the typed number even when it is out of range. The separate variable
  // keeps such a number out of `choices`.
  double factor = choices.scaleFactor;
  if (ReadScaleFactor(scaleEdit_->text(), factor) == ScaleFactorCheck::Ok)
    choices.scaleFactor = factor;
  // An empty name stands for row 0, each image's own size; RestoreChoices reads it back the same
  // way.
  SaveChoices(memory, choices,
              pageSizeList_->currentIndex() > 0 ? pageSizeList_->currentText() : QString());
}

// QDialog's accept() and reject() both end here, so one call covers each of these ways of closing.
// A close the user declines in reject() never gets this far, and nothing is stored.
void CMainDlg::done(int result) {
  Remember();
  QDialog::done(result);
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOutControls();
}

// Computes each place from the written rectangle and the total size difference, not from the
// current place, so repeated resizing does not add up errors. `extra` is negative when the window
// is smaller than written. Resize events that arrive before the rectangles are recorded find
// `writtenRects_` empty and move nothing.
void CMainDlg::LayOutControls() {
  const QSize extra = size() - writtenSize_;
  for (size_t i = 0; i < built_.controls.size() && i < writtenRects_.size(); ++i) {
    const BuiltControl& c = built_.controls[i];
    c.widget->setGeometry(AnchoredRect(writtenRects_[i], c.entry->flags, extra, QSize(40, 40)));
  }
}

// `qApp` is null if the application object has already been destroyed.
CMainDlg::~CMainDlg() {
  if (qApp) qApp->removeEventFilter(this);
}

// Expects the widgets to exist already. The states set here fit an empty list and page-size row 0,
// and they stay in force when there is no memory file to restore from.
void CMainDlg::OnInitDialog() {
  UpdateData(false);
  setWindowIcon(AppIcon());

  // A PageSize.txt that could not be used is told once the window shows.
  if (catalog_.fileProblem() != CatalogFileProblem::None) {
    const QString text =
        CatalogProblemMessage(catalog_.fileProblem(), FromPath(catalog_.filePath()));
    // A zero timer fires once the event loop runs, so the constructor is not held up by a message
    // box. Passing `this` as context drops the call if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this, text] {
      QMessageBox::warning(this, QStringLiteral("Tessaly"), text, QMessageBox::Ok);
    });
  }

  // Row 0 uses each image's own size; then the catalogue's entries.
  const std::vector<std::string> rows = PageSizeListRows(catalog_);
  pageSizeList_->addItem(QCoreApplication::translate("RunMessages", messages::kPageSizeFromImage));
  // Starts at 1 because row 0 was just added with its translated text. List rows and catalogue
  // rows thus keep the same numbers, which matters for `pageSizeIndex`.
  for (size_t i = 1; i < rows.size(); ++i) pageSizeList_->addItem(QString::fromStdString(rows[i]));
  for (const char* item : kScaleModes) scaleList_->addItem(Tr(item));
  for (const char* item : kOutputTypes) outputTypeList_->addItem(Tr(item));

  list_->setColumnCount(2);
  list_->setHeaderLabels(
      {Tr(QT_TRANSLATE_NOOP("CMainDlg", "输入文件")), Tr(QT_TRANSLATE_NOOP("CMainDlg", "状态"))});
  list_->setColumnWidth(0, 400);
  list_->setColumnWidth(1, 180);

  (settings_.landscape ? landscapeRadio_ : portraitRadio_)->setChecked(true);
  UpdateOrientationPicture();

  scaleList_->setCurrentIndex(0);
  outputTypeList_->setCurrentIndex(0);
  pageSizeList_->setCurrentIndex(0);

  convertButton_->setEnabled(false);
  scaleEdit_->setEnabled(false);
  landscapeRadio_->setEnabled(false);
  portraitRadio_->setEnabled(false);
  scaleList_->setEnabled(false);

  help_->SetBitmap(HelpSymbolBitmap(), kHelpSymbolMask);
  // The help button reports a chosen menu item by calling OnCommand with the item's id.
  help_->SetOwner(this, &CMainDlg::OnCommand);
  help_->AddMenuItem(ID_HELP_ABOUT, Tr(QT_TRANSLATE_NOOP("CMainDlg", "关于...")));
}

void CMainDlg::OnCommand(int id) {
  if (id == ID_HELP_ABOUT) OnAbout();
}

// With false, settings go to the edits and anything typed there is replaced. With true, the edits
// go to the settings; a scale factor that fails its check is reported, its text is selected for
// retyping and the result is false.
bool CMainDlg::UpdateData(bool save) {
  if (!save) {
    outputEdit_->setText(FromPath(settings_.outputPath));
    scaleEdit_->setText(FormatScaleFactor(settings_.scaleFactor));
    return true;
  }
  // Stored ahead of the number check, so the path is taken over even when the result is false.
  settings_.outputPath = ToPath(outputEdit_->text());
  const ScaleFactorCheck check = ReadScaleFactor(scaleEdit_->text(), settings_.scaleFactor);
  if (check == ScaleFactorCheck::Ok) return true;
  QMessageBox::warning(this, QStringLiteral("Tessaly"), ScaleFactorMessage(check), QMessageBox::Ok);
  scaleEdit_->setFocus();
  scaleEdit_->selectAll();
  return false;
}

// The two pictures overlap in the table (384 to 423 and 391 to 417 across), so exactly one may be
// visible.
void CMainDlg::UpdateOrientationPicture() {
  landscapePicture_->setVisible(settings_.landscape == 1);
  portraitPicture_->setVisible(settings_.landscape != 1);
}

void CMainDlg::OnLandscape() {
  settings_.landscape = 1;
  UpdateOrientationPicture();
}

void CMainDlg::OnPortrait() {
  settings_.landscape = 0;
  UpdateOrientationPicture();
}

// Row and scale mode both decide about the factor edit, so it is worked out again here as well as
// in OnScaleModeChange.
void CMainDlg::OnPageSizeChange() {
  const int pageRow = pageSizeList_->currentIndex();
  const int scaleRow = scaleList_->currentIndex();
  const bool named = OrientationEnabled(pageRow);
  landscapeRadio_->setEnabled(named);
  portraitRadio_->setEnabled(named);
  scaleList_->setEnabled(named);
  scaleEdit_->setEnabled(ScaleFactorEnabled(pageRow, scaleRow));
}

void CMainDlg::OnScaleModeChange() {
  scaleEdit_->setEnabled(
      ScaleFactorEnabled(pageSizeList_->currentIndex(), scaleList_->currentIndex()));
}

// Takes in the path as typed, fits it to the new type and shows it again. Choosing one PDF per
// image turns "/out/a.pdf" into "/out/"; going back to merged output adds a file name taken from
// the first row. An empty path is left alone.
void CMainDlg::OnOutputTypeChange() {
  const int row = outputTypeList_->currentIndex();
  UpdateData(true);
  if (settings_.outputPath.empty()) return;
  // Holds a copy of the first path so that a pointer to it stays valid during the call; null tells
  // OutputPathForType that the list is empty.
  std::optional<QString> first;
  if (list_->topLevelItemCount() > 0) first = list_->topLevelItem(0)->text(0);
  settings_.outputPath =
      ToPath(OutputPathForType(FromPath(settings_.outputPath), row, first ? &*first : nullptr));
  UpdateData(false);
}

void CMainDlg::OnBrowseOutput() {
  const QString stored = FromPath(settings_.outputPath);
  const QString& memory = services_.memoryFile;
  if (outputTypeList_->currentIndex() == OutputType::PerImage) {
    const QString start = PickerStartFolder(RememberedFolder(memory, Picker::OutputFolder), stored);
    std::optional<QString> folder = services_.pickFolder(this, start);
    // Cancelling leaves before anything is written, so both the remembered folder and the output
    // path stay as they were.
    if (!folder) return;
    RememberFolder(memory, Picker::OutputFolder, *folder);
    // The closing "/" is what marks a path as a folder for OutputPathForType: "/out" is stored as
    // "/out/".
    settings_.outputPath = ToPath(FolderAsOutputPath(*folder));
  } else {
    const QString start =
        PickerStartFolder(RememberedFolder(memory, Picker::OutputFile),
                          stored.isEmpty() ? QString() : QFileInfo(stored).absolutePath());
    std::optional<QString> file = services_.pickSavePdf(this, start);
    if (!file) return;
    RememberFolder(memory, Picker::OutputFile, *file);
    settings_.outputPath = ToPath(*file);
  }
  UpdateData(false);
}

void CMainDlg::OnOptions() { services_.runSettings(this, settings_); }

void CMainDlg::OnAbout() { services_.runAbout(this); }

void CMainDlg::OpenSelectedFile() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // fromLocalFile escapes characters such as "#" and "%", which would be misread if the path were
  // parsed as a URL.
  services_.openUrl(QUrl::fromLocalFile(list_->topLevelItem(rows.front())->text(0)));
}

// ---- Convert ----

void CMainDlg::OnConvert() {
  UpdateData(true);
  settings_.scaleMode = scaleList_->currentIndex();
  settings_.outputType = outputTypeList_->currentIndex();
  settings_.pageSizeIndex = pageSizeList_->currentIndex();
  // A combo box without a current row reports -1; such a value ends here before a run is started.
  if (settings_.outputType != OutputType::Merged && settings_.outputType != OutputType::PerImage)
    return;

  std::vector<std::string> rows;
  for (const QString& p : rowPaths()) rows.push_back(ToPath(p));
  // Works on a copy, so the page-size text and catalogue path filled in below apply to this run
  // only.
  RunOptions options = runOptions_;
  // Row 0 names no page size, so its label is not passed on as one.
  if (settings_.pageSizeIndex > 0)
    options.pageSizeRowText = pageSizeList_->currentText().toStdString();
  if (options.catalogPath.empty()) options.catalogPath = catalog_.filePath();

  GuiRunHost::Callbacks callbacks;
  // The row numbers handed to these callbacks count the entries of `rows`, which were copied from
  // the list in order. This one gets a status code to be put into words, whereas `rowWithoutPdf`
  // below receives finished text.
  callbacks.rowStatus = [this](int row, RowStatus status, const QString& tooltip) {
    SetRowStatus(row, RowStatusText(status), tooltip);
  };
  callbacks.showFolder = [this](const QString& folder) {
    services_.openUrl(QUrl::fromLocalFile(folder));
  };
  callbacks.rowWithoutPdf = [this](int row, const QString& status, const QString& tooltip) {
    SetRowStatus(row, status, tooltip);
  };
  callbacks.rowPages = [this](int row, int pages) { SetRowPages(row, pages); };
  lastRun_ = RunWithProgress(this, std::move(rows), settings_, options, callbacks);
}

// ---- keys ----

void CMainDlg::reject() {
  const int rows = list_->topLevelItemCount();
  if (QuitAsks(rows) && QMessageBox::question(this, QStringLiteral("Tessaly"), QuitQuestion(rows),
                                              QMessageBox::Yes | QMessageBox::No,
                                              QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  QDialog::reject();
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    QWidget* focus = QApplication::focusWidget();
    // Qt offers an unhandled key press to the parent widgets in turn, and this filter sees each of
    // those deliveries. Comparing with the focus widget limits the handling to the first one.
    if (key->key() == Qt::Key_Delete && watched == focus && focus) {
      // Stays at this value for a focus in a settings, About or picker window, so Delete there
      // never touches the list.
      FocusPlace place = FocusPlace::OtherWindow;
      if (focus->window() == this) {
        // The focus can also sit on a child of the list, which counts as the list itself. This
        // test comes first, so that even a text field inside the list would.
        if (focus == list_ || list_->isAncestorOf(focus)) {
          place = FocusPlace::ImageList;
        } else if (IsTextEditor(focus)) {
          place = FocusPlace::TextEditor;
        } else if (IsPushButton(focus)) {
          place = FocusPlace::PushButton;
        } else {
          place = FocusPlace::OtherControl;
        }
      }
      if (DeleteKeyRemovesRows(place)) {
        DeleteSelected();
        // Consumes the key. In a text edit the code falls through instead, and Delete removes a
        // character as usual.
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // May be null when nothing in the dialog has the focus; IsPushButton then answers false and
    // Enter does nothing.
    QWidget* focus = focusWidget();
    const FocusPlace place =
        IsPushButton(focus) ? FocusPlace::PushButton : FocusPlace::OtherControl;
    if (EnterPressesButton(place)) {
      auto* button = static_cast<QAbstractButton*>(focus);
      if (button->isEnabled()) button->click();
    }
    event->accept();  // never the dialog's OK
    return;
  }
  // Leaves the other keys to QDialog, whose handling of Escape calls reject().
  QDialog::keyPressEvent(event);
}

}  // namespace tessaly::ui
