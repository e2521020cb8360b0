// The window texts in both languages, on the offscreen platform. For each
// environment the language is chosen as the program chooses it and the
// translation installed; then every window is built and walked:
//   - Chinese: every text is exactly the written Chinese text;
//   - English: every text is non-empty plain English (ASCII), differs from
//     the Chinese text wherever that is not English already, and fits its
//     control at the table's size (text width from the control's font <= the
//     width the style leaves for the text).
// The controls come from the dialogs' layout tables; the items, column
// titles, menu items, messages and picker texts from the lists below.
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "engine/run/messages.h"
#include "ui/about_dialog.h"
#include "ui/base/language.h"
#include "ui/gui_run_host.h"
#include "ui/main_dialog_rules.h"
#include "ui/main_dlg.h"
#include "ui/menu_button.h"
#include "ui/pickers.h"
#include "ui/settings/advanced_page.h"
#include "ui/settings/encrypt_page.h"
#include "ui/settings/page_setup_page.h"
#include "ui/settings/pdf_info_page.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/settings_values.h"
#include "ui/settings/watermark_page.h"

using namespace tessaly;
using namespace tessaly::ui;

namespace {

// ---- the texts as written (the sources of the translation) ----

struct WrittenItems {
  // Any value other than "main" makes listItems look the id up on the watermark page, so a list on
  // another page would need a new case there.
  const char* where;
  int id;
  // Rows in the order the closed list shows them: item i is compared with the combo's itemText(i),
  // and the number of rows must agree as well.
  QStringList items;
};

// A row added to, removed from or moved in one of these lists has to be changed here too. The two
// date-and-name lists, 1048 and 1049, hold the same six texts, as do the three-row lists 1050 and
// 1051.
const WrittenItems kWrittenListItems[] = {
    {"main", IDC_SCALE_MODE, {"缩放图像到合适页面大小", "不要图像比例", "图像比例"}},
    {"main", IDC_OUTPUT_TYPE, {"合并成单一的 PDF 文件", "每幅图像创建单独的 PDF 文件"}},
    {"watermark", 1050, {"左边", "居中对齐(C)", "右边"}},
    {"watermark", 1051, {"左边", "居中对齐(C)", "右边"}},
    {"watermark",
     1046,
     {"左顶部", "上边", "右顶部", "左边", "居中对齐(C)", "右边", "左底部", "下边", "右底部"}},
    {"watermark",
     1048,
     {"时间:~小时 : 分钟~", "日期:~月, 日, 年~", "日期:~年-月-日~", "日期:~月 / 日 / 年~",
      "文件名称:~文件名称~", "页码: ~页面编号~"}},
    {"watermark",
     1049,
     {"时间:~小时 : 分钟~", "日期:~月, 日, 年~", "日期:~年-月-日~", "日期:~月 / 日 / 年~",
      "文件名称:~文件名称~", "页码: ~页面编号~"}},
};

// ---- the language of a row ----

struct Env {
  // A null pointer in any of the four fields means that the variable is removed from the
  // environment, not that it is set to an empty text.
  const char* tessalyLang;
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
};

// Removing the variable on null matters as much as setting it: a value inherited from the shell or
// left by the previous row would otherwise take part in the choice of language.
void SetOrUnset(const char* name, const char* value) {
  if (value) {
    qputenv(name, value);
  } else {
    qunsetenv(name);
  }
}

// Applies the environment and installs the language the program would
// choose from it, as main() does; removes the previous row's translation.
UiLanguage UseEnvironment(const Env& env) {
  // The translators are found as children of the application. findChildren returns a list of its
  // own, so deleting the objects while walking it is harmless. An English translator left
  // installed would still answer in a Chinese row that follows.
  for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
  // All four variables are written for every row, before the language is read, so the result
  // depends on the row alone and not on the order in which rows run.
  SetOrUnset("TESSALY_LANG", env.tessalyLang);
  SetOrUnset("LC_ALL", env.lcAll);
  SetOrUnset("LC_MESSAGES", env.lcMessages);
  SetOrUnset("LANG", env.lang);
  const UiLanguage language = LanguageFromEnvironment();
  // qFatal ends the whole run: with no catalogue loaded, every comparison after this would report
  // a misleading text error.
  if (!InstallTranslation(*qApp, language)) qFatal("the English catalogue is missing");
  return language;
}

// Lines of printable ASCII (a message may hold several lines).
bool IsPlainEnglish(const QString& s) {
  // An empty string passes here, which is why checkText tests for emptiness first. Tabs and
  // carriage returns fail, and so does typographic punctuation such as a Chinese ellipsis or a
  // curly quote.
  for (QChar c : s) {
    if (c == QLatin1Char('\n')) continue;
    if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
  }
  return true;
}

// ---- room for the text in a control ----

int TextWidth(const QWidget* w, const QString& text) {
  // Measured with the widget's own font, so a control whose font differs from the application's is
  // judged by what it draws with.
  return QFontMetrics(w->font()).horizontalAdvance(text);
}

// The width the style leaves for a control's text.
int RoomForText(const ControlEntry& entry, QWidget* w) {
  // The entry's kind picks the rule and the widget supplies the sizes, so the widget must already
  // be laid out; Windows shows every dialog and page for that.
  QStyle* style = w->style();
  switch (entry.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
      // A menu button works out its own caption box, so its width is taken from there and the
      // style is not asked.
      if (auto* menu = qobject_cast<CMenuButton*>(w)) {
        const Box caption = menu->Layout().caption;
        return caption.right - caption.left;
      }
      auto* button = qobject_cast<QPushButton*>(w);
      // The option is filled by hand because QPushButton::initStyleOption is protected and cannot
      // be called from here.
      QStyleOptionButton opt;
      opt.initFrom(button);
      opt.text = button->text();
      // A style may reserve a frame round a default or auto-default button, which narrows the
      // contents; without these flags the room could come out too large.
      if (button->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
      if (button->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
      // The contents less the breathing space the style adds round a label.
      return style->subElementRect(QStyle::SE_PushButtonContents, &opt, button).width() -
             style->pixelMetric(QStyle::PM_ButtonMargin, &opt, button);
    }
    // A check box draws its text after the indicator and a gap: a 150 px box with a 13 px
    // indicator and a 6 px gap leaves 131 px.
    case ControlKind::CheckBox:
      return w->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) -
             style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
    case ControlKind::RadioButton:
      return w->width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) -
             style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
    case ControlKind::GroupBox: {
      auto* box = qobject_cast<QGroupBox*>(w);
      QStyleOptionGroupBox opt;
      opt.initFrom(box);
      opt.text = box->title();
      // The alignment decides where the style puts the title, and so the left edge that the result
      // is worked out from.
      opt.textAlignment = box->alignment();
      opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
      // The title keeps the same distance from both ends of the frame.
      const QRect label =
          style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
      // The distance left of the title is taken off twice: in a 200 px box whose title starts at 9
      // px, 182 px remain.
      return w->width() - 2 * label.left();
    }
    case ControlKind::Label:
    case ControlKind::Custom:
      if (auto* label = qobject_cast<QLabel*>(w)) {
        // The margin counts on both sides and the indent once. QLabel's indent is negative by
        // default, and qMax turns that into 0 so that it cannot add room: contents of 100 px with
        // margin 2 and indent -1 give 96.
        return label->contentsRect().width() - 2 * label->margin() - qMax(0, label->indent());
      }
      // Reached for a custom control that is not a QLabel; its whole width counts as room.
      return w->width();
    default:
      return w->width();
  }
}

// Room for an item's text in a closed drop-down list: the edit field, less
// the pixel the style keeps on each side.
int RoomForItem(QComboBox* combo) {
  // Whether the list is editable and has a frame is copied from the widget, because the style
  // places the edit field by these. An edit field of 120 px gives 118 px of room.
  QStyleOptionComboBox opt;
  opt.initFrom(combo);
  opt.editable = combo->isEditable();
  opt.frame = combo->hasFrame();
  opt.subControls = QStyle::SC_All;
  return combo->style()
             ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo)
             .width() -
         2;
}

// Push buttons, check boxes and radio buttons all come through QAbstractButton. A widget of
// another kind gives a null string, so a table entry with a text on such a widget fails in
// checkText instead of passing unnoticed.
QString ShownText(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  return {};
}

// ---- the windows of one language, built fresh ----

struct Windows {
  // Declared first, so it is destroyed last: the folder holding the main dialog's PageSize.txt
  // path outlives the dialogs.
  QTemporaryDir dir;
  std::unique_ptr<CMainDlg> main;
  std::unique_ptr<CSettingsDlg> settings;
  std::unique_ptr<CAboutDlg> about;

  // The language must be installed before this runs, since the dialogs are built here; the tests
  // call useRow first for that reason.
  Windows() {
    // The path lies in a new, empty temporary folder, so no page-size file on the machine can
    // change the rows of the list.
    main = std::make_unique<CMainDlg>(dir.filePath(QStringLiteral("PageSize.txt")));
    settings = std::make_unique<CSettingsDlg>();
    settings->CopyIn(ConversionSettings{});
    // The callback that receives a link does nothing, so no browser can be started from the test.
    about = std::make_unique<CAboutDlg>(nullptr, [](const QUrl&) {});
    // The casts give the three pointers one common type, which the braced list needs.
    for (QWidget* w : {static_cast<QWidget*>(main.get()), static_cast<QWidget*>(settings.get()),
                       static_cast<QWidget*>(about.get())}) {
      w->show();
    }
    for (int tab = 0; tab < CSettingsDlg::kPageCount; ++tab) {
      settings->PageOfTab(tab)->show();  // every page laid out
    }                                    // every page laid out
  }

  // Holds references only, so a Table must not outlive the Windows object it came from. The name
  // serves the failure messages.
  struct Table {
    const char* name;
    const DialogLayout& entry;
    const BuiltDialog& built;
  };
  // The "settings" row refers to settingsBuilt_, which each call fills anew; rows kept from an
  // earlier call see the refilled list.
  std::vector<Table> Tables() const {
    return {{"main", MainDialogLayout(), main->controls()},
            {"settings", CSettingsDlg::Layout(), SettingsBuilt()},
            {"pdf-info", CPdfInfoPage::Layout(), settings->PdfInfoPage()->Built()},
            {"encrypt", CEncryptPage::Layout(), settings->EncryptPage()->Built()},
            {"page-setting", CPageSetupPage::Layout(), settings->PageSetupPage()->Built()},
            {"watermark", CWatermarkPage::Layout(), settings->WatermarkPage()->Built()},
            {"advanced", CAdvancedPage::Layout(), settings->AdvancedPage()->Built()},
            {"about", CAboutDlg::Layout(), about->Controls()}};
  }
  QWidget* Window(const QString& name) const {
    if (name == QLatin1String("main")) return main.get();
    if (name == QLatin1String("about")) return about.get();
    return settings.get();
  }

 private:
  // The settings dialog keeps its table's controls to itself; its OK and
  // Cancel are reachable, which is every text it has.
  const BuiltDialog& SettingsBuilt() const {
    // Emptied first, because a second call would otherwise list each control twice and upset the
    // count of texts in tableControls.
    settingsBuilt_.controls.clear();
    for (const ControlEntry& c : CSettingsDlg::Layout().controls) {
      // Stores the address of the table entry, so the table that Layout() returns has to outlive
      // this list.
      settingsBuilt_.controls.push_back({&c, settings->Control(c.id)});
    }
    return settingsBuilt_;
  }
  // Mutable because Tables() is const, and a member because Tables() hands out a reference to it
  // that must stay valid after the call.
  mutable BuiltDialog settingsBuilt_;
};

// One text shown somewhere, with its written source.
struct Shown {
  // Used only to name the text in a failure message; source is the Chinese text expected, and text
  // is what the program shows in the running language.
  QString where;
  QString source;
  QString text;
};

// Every text the walk finds that is not a table control's.
// The run's notices: in Chinese, and in English as the engine words them
// (but for a refused setting, which the window names as the dialog does).
struct RunNoticeCase {
  QString where;
  RunNotice notice;
  QString chinese;
  // When true, otherTexts also demands that the English text equals messages::NoticeText word for
  // word. It is false for the folder that cannot be overwritten and for the refused setting.
  bool engineWords = true;
};

// The order matters: otherTexts takes the refused setting by its index, 2, so new cases belong
// after it.
std::vector<RunNoticeCase> RunNoticeCases() {
  // Sets only kind, path and cause; fields such as frame and setting keep their defaults unless a
  // case fills them in afterwards.
  const auto notice = [](NoticeKind kind, std::string path, std::string cause) {
    RunNotice n;
    n.kind = kind;
    n.path = std::move(path);
    n.cause = std::move(cause);
    return n;
  };
  RunNotice refused = notice(NoticeKind::SettingsRefused, "",
                             "The top and bottom margins (100 mm and 200 mm) leave no printable "
                             "height on the page.");
  // The setting's name brings in the second line, which tells the user to check the top margin.
  // The problem field stays at its default here, so the reason is taken from the cause; the
  // refusals in OtherTexts do the opposite.
  refused.setting = "marginTopMm";
  RunNotice frame = notice(NoticeKind::FrameFailed, "/in/a.tif",
                           "Cannot embed \"/tmp/t/ATemp0_2.jpg\": it changed since it was read");
  // Shown as frame 2, so the number in the notice is already the one the user reads and nothing is
  // added to it.
  frame.frame = 2;
  return {
      {"cannot overwrite", notice(NoticeKind::CannotOverwrite, "/out/a.pdf", ""),
       "文件 /out/a.pdf 无法被覆盖。"},
      {"cannot overwrite a folder",
       notice(NoticeKind::CannotOverwrite, "/out/a.pdf", "it is a folder"),
       "文件 /out/a.pdf 无法被覆盖。\n它是一个文件夹", false},
      {"settings refused", refused,
       "无法开始转换: 上下边距（100 mm 和 200 "
       "mm）使页面上没有可打印的高度。\n请检查设置中的上边距。",
       false},
      {"frame failed", frame,
       "/in/a.tif 的第 2 "
       "帧无法嵌入，已跳过（无法嵌入“/tmp/t/ATemp0_2.jpg”：它在读取之后已被更改）"},
      {"run failed",
       notice(NoticeKind::RunFailed, "/out/a.pdf",
              "Cannot write \"/out/a.pdf\": No space left on device"),
       "转换失败: 无法写入“/out/a.pdf”：设备上没有剩余空间"},
      {"run failed, a temporary folder",
       notice(NoticeKind::RunFailed, "/out/a.pdf",
              "cannot create a temporary folder: Permission denied"),
       "转换失败: /out/a.pdf: 无法创建临时文件夹：权限不够"},
      {"no page written", notice(NoticeKind::NoPageWritten, "/out/a.pdf", ""),
       "没有写入任何页面: 未写入 /out/a.pdf"},
  };
}

// Causes as the engine gives them, and as the Chinese window shows them.
struct RunCauseCase {
  // Also the expected English text: in an English row CauseText must return it unchanged.
  std::string cause;
  QString chinese;
};

// The cases cover the ways a cause can be put together. Prefixes nest, as in damaged, GIF, frame 3
// of 5, row 7 of 40, each part translated and its numbers put in their Chinese places. The path
// "/out/a: b.pdf" holds the separator inside quotes and must stay whole. "100% done" matches no
// known wording and must come back as it is, percent sign included.
std::vector<RunCauseCase> RunCauseCases() {
  return {
      {"no such file", "文件不存在"},
      {"a folder", "这是一个文件夹"},
      {"not readable (Permission denied)", "无法读取（权限不够）"},
      {"not an image format that is read", "不是可读取的图像格式"},
      {"damaged: JPEG: data ends at row 473 of 1200",
       "文件已损坏：JPEG：数据在第 473 行处结束（共 1200 行）"},
      {"damaged: GIF: frame 3 of 5: data ends at row 7 of 40",
       "文件已损坏：GIF：第 3 帧（共 5 帧）：数据在第 7 行处结束（共 40 行）"},
      {"damaged: TIFF: data ends before its directory",
       "文件已损坏：TIFF：数据在其目录之前就已结束"},
      {"over a limit: image dimensions 70000 x 10 exceed the limit of 65535 per side",
       "超出限制：图像尺寸 70000 x 10 超过了每边 65535 的限制"},
      {"Cannot write \"/out/a: b.pdf\": the folder \"/out\" cannot be used: Read-only file system",
       "无法写入“/out/a: b.pdf”：无法使用文件夹“/out”：只读文件系统"},
      {"The resolution (dpi) is not a finite number.", "分辨率（dpi）不是有限的数字。"},
      {"The page size \"Letter\" is not in the page-size list (PageSize.txt).",
       "页面大小“Letter”不在页面大小列表（PageSize.txt）中。"},
      // A library's own words stay as they are.
      {"damaged: PNG: IDAT: CRC error", "文件已损坏：PNG：IDAT: CRC error"},
      {"100% done", "100% done"},
  };
}

// Most of these texts are fetched at the moment of the call, so the language in force must still
// be the one the windows were built in.
std::vector<Shown> OtherTexts(const Windows& w) {
  std::vector<Shown> out;
  // Qt reads a const char* passed as a QString as UTF-8, so the Chinese literals can be given
  // directly.
  const auto add = [&out](const QString& where, const QString& source, const QString& text) {
    out.push_back({where, source, text});
  };
  // This caption is English in the Chinese window too. checkText asks for a different English text
  // only where the source is not plain ASCII, so it may stay the same.
  add("main caption", "QORVA Image to PDF Converter", w.main->windowTitle());
  add("settings caption", "Qorva Image to PDF setting", w.settings->windowTitle());
  add("about caption", "关于 Qorva Tessaly", w.about->windowTitle());

  const auto* list = qobject_cast<QTreeWidget*>(w.main->control(IDC_IMAGE_LIST));
  add("column 0", "输入文件", list->headerItem()->text(0));
  add("column 1", "状态", list->headerItem()->text(1));
  const auto* pageSizes = qobject_cast<QComboBox*>(w.main->control(IDC_PAGE_SIZE));
  add("page size row 0", "使用图像大小", pageSizes->itemText(0));
  const auto* help = qobject_cast<CMenuButton*>(w.main->control(IDC_HELP));
  add("help menu item", "关于...", help->Menu()->actions().value(0)->text());

  // Listed in tab order; the first four are English in the Chinese window as well, and only the
  // last one has to change with the language.
  const char* const tabs[] = {"PDF Info", "Encrypt", "Page setting", "Watermark", "高级"};
  for (int i = 0; i < 5; ++i)
    add(QStringLiteral("tab %1").arg(i), tabs[i], w.settings->TabBar()->tabText(i));

  add("status success", "成功", RowStatusText(RowStatus::Success));
  add("status load failed", "载入文件失败", RowStatusText(RowStatus::LoadFailed));
  // One question object serves several checks: each sets the fields it needs and the others keep
  // their earlier values, so moving a check can change what it asks.
  RunQuestion q;
  q.kind = QuestionKind::OpenOutputSingle;
  add("closing question, one file", "打开输出文件夹.", RunQuestionText(q));
  q.kind = QuestionKind::OpenOutputSeparate;
  add("closing question, separate files", "打开输出文件夹.", RunQuestionText(q));
  q.kind = QuestionKind::Overwrite;
  q.path = "/out/a.pdf";
  add("overwrite question", "文件 /out/a.pdf 已存在，要覆盖吗?", RunQuestionText(q));
  add("run caption", "Qorva 图像转 PDF", RunCaption());
  for (const RunNoticeCase& c : RunNoticeCases()) add(c.where, c.chinese, RunNoticeText(c.notice));
  for (const RunCauseCase& c : RunCauseCases()) {
    add(QStringLiteral("cause ") + QString::fromStdString(c.cause), c.chinese, CauseText(c.cause));
  }
  RunNotice n;
  n.kind = NoticeKind::OutputRenamed;
  // The path asked for and the path written are both named in the message: /out/a.pdf was wanted,
  // /out/a (2).pdf was used. Only renameCause changes between the two checks.
  n.requestedPath = "/out/a.pdf";
  n.path = "/out/a (2).pdf";
  n.renameCause = RenameCause::WrittenEarlier;
  add("renamed, written earlier", "文件 /out/a.pdf 已在本次转换中写入；输出已写入 /out/a (2).pdf。",
      RunNoticeText(n));
  n.renameCause = RenameCause::AppearedMeanwhile;
  add("renamed, appeared meanwhile",
      "文件 /out/a.pdf 在转换期间出现，未被替换；输出已写入 /out/a (2).pdf。", RunNoticeText(n));
  add("page-size file not used",
      "页面大小文件 /p/PageSize.txt "
      "未被使用（它不是普通文件）；现使用内置的页面大小，该文件保持原样。",
      CatalogProblemMessage(CatalogFileProblem::NotRegular, "/p/PageSize.txt"));
  RunNotice beyond;
  beyond.kind = NoticeKind::FrameNotJpeg;
  beyond.path = "/in/long.gif";
  beyond.frame = 1;
  beyond.width = 2;
  // The height alone goes past the 65500 a side that the message names; the width is just 2.
  beyond.height = 65534;
  add("picture beyond a JPEG",
      QStringLiteral("/in/long.gif 第 1 帧 为 2 x 65534 像素，超出 JPEG 所能容纳的大小（每边 65500 "
                     "像素）：该页以无损方式保存图像。"),
      RunNoticeText(beyond));
  q.kind = QuestionKind::ReplaceNonPdf;
  q.path = "/out/a.jpg";
  q.contentFormat = "JPEG";
  add("replace a picture", "/out/a.jpg 是 JPEG 图片，不是 PDF 文件。要替换它吗？",
      RunQuestionText(q));
  // With no known format the sentence drops the part that says what the file is and keeps only
  // that it is not a PDF; kind and path stay from the check above.
  q.contentFormat.clear();
  add("replace no PDF", "/out/a.jpg 不是 PDF 文件。要替换它吗？", RunQuestionText(q));
  RunNotice input;
  input.kind = NoticeKind::OutputIsInput;
  input.path = "/in/a.png";
  input.input = "/in/a.png";
  // Rows count from 0 in the notice and from 1 in the message, so 0 is shown as row 1.
  input.row = 0;
  add("output is an image", "/in/a.png 是要转换的图像（第 1 行），不会被替换。请另选输出文件。",
      RunNoticeText(input));
  // Now the output path differs from the image's path, and the message has to name both; when they
  // are equal it names the file once.
  input.path = "/in/link.pdf";
  add("output is an image by another name",
      "/in/link.pdf 是要转换的图像 /in/a.png（第 1 行），不会被替换。请另选输出文件。",
      RunNoticeText(input));
  RunNotice missing;
  missing.kind = NoticeKind::CharacterMissing;
  // A character beyond U+FFFF takes five hexadecimal digits in the message, and the U+FFFF below
  // takes four, so both lengths are checked.
  missing.character = U'\U00013000';
  missing.stamp = "header";
  add("stamp character missing, header", "没有已安装的字体含有 U+13000：页眉中略去了它。",
      RunNoticeText(missing));
  missing.stamp = "watermark";
  missing.character = U'\uFFFF';
  add("stamp character missing, watermark", "没有已安装的字体含有 U+FFFF：水印中略去了它。",
      RunNoticeText(missing));
  RunNotice refused;
  refused.kind = NoticeKind::SettingsRefused;
  // The text depends on the setting and the problem together: marginTopMm appears once as out of
  // range and once as leaving no height, while marginLeftMm with the same second problem speaks of
  // the width.
  const struct {
    const char* setting;
    SettingsProblem problem;
    const char* text;
  } refusals[] = {
      {"dpi", SettingsProblem::OutOfRange, "无法开始转换：DPI 必须大于 0 且不超过 10000。"},
      {"marginTopMm", SettingsProblem::OutOfRange,
       "无法开始转换：顶部页边空白必须在 0 到 5080 毫米之间。"},
      {"marginRightMm", SettingsProblem::OutOfRange,
       "无法开始转换：右边页边空白必须在 0 到 5080 毫米之间。"},
      {"marginLeftMm", SettingsProblem::NoPrintableArea,
       "无法开始转换：左右页边空白没有在页面上留下可打印的宽度。"},
      {"marginTopMm", SettingsProblem::NoPrintableArea,
       "无法开始转换：上下页边空白没有在页面上留下可打印的高度。"},
      {"pageSizeIndex", SettingsProblem::PageTooLarge,
       "无法开始转换：页面大于 PDF 阅读器能显示的尺寸（每边 1080000 个单位）：请降低 DPI "
       "或页边空白。"},
  };
  for (const auto& r : refusals) {
    // The cause stays empty throughout, so the wording must come from setting and problem alone.
    refused.setting = r.setting;
    refused.problem = r.problem;
    add(QStringLiteral("refused %1").arg(r.setting), QString::fromUtf8(r.text),
        RunNoticeText(refused));
  }
  add("scale factor not a number", "请输入一个数字。",
      ScaleFactorMessage(ScaleFactorCheck::NotNumber));
  add("scale factor out of range", QStringLiteral("请输入一个介于 1e-05 和 9999999 之间的数字。"),
      ScaleFactorMessage(ScaleFactorCheck::OutOfRange));

  // One image and several are both asked for, as English may word them differently; in Chinese
  // only the number changes.
  add("quit question, one image", "退出并丢弃列表中的 1 个图像吗?", QuitQuestion(1));
  add("quit question, images", "退出并丢弃列表中的 3 个图像吗?", QuitQuestion(3));
  add("status cancelled", "已取消", CancelledRowText());
  add("status not written", "未写入",
      QCoreApplication::translate("RunMessages", messages::kStatusNotWritten));
  // The last argument tells whether an existing file was kept, which adds a clause to the message;
  // the count matters in the separate-files cases below, with 1 and 4.
  add("cancelled, merged", "已取消: 没有写入任何文件",
      CancelMessage(OutputType::Merged, 0, "/out", false));
  add("cancelled, merged, file kept", "已取消: 没有写入任何文件; 原有的文件已保留",
      CancelMessage(OutputType::Merged, 0, "/out", true));
  add("cancelled, one file written", "已取消: 已写入 1 个文件到 /out",
      CancelMessage(OutputType::PerImage, 1, "/out", false));
  add("cancelled, files written", "已取消: 已写入 4 个文件到 /out",
      CancelMessage(OutputType::PerImage, 4, "/out", false));
  std::vector<RowFailure> failures;
  // Two more failures than the message names, so that it must end with the line for the other 2.
  for (int i = 0; i < kFailuresNamed + 2; ++i) failures.push_back({"/in/a.png", "no such file"});
  QString failed = QStringLiteral("%1 / 9 个图像无法载入:").arg(failures.size());
  // Each line shows the file name without its folder, and the cause as it was given: even the
  // Chinese message keeps "no such file" here.
  for (int i = 0; i < kFailuresNamed; ++i) failed += QStringLiteral("\na.png: no such file");
  failed += QStringLiteral("\n……另外 2 个");
  add("failed rows", failed, FailedRowsMessage(failures, 9));

  CProgressDlg progress(nullptr);
  add("progress caption", "转换", progress.windowTitle());
  add("progress cancel", "取消", progress.cancelButton()->text());
  // Two of five pages done must read "2 / 5". The text is read before reject() below, which puts
  // the cancelling text into the same label.
  progress.SetProgress(2, 5, 2);
  add("progress count", "已完成 2 / 5 页",
      progress.findChild<QLabel*>(QStringLiteral("progressCount"))->text());
  progress.reject();
  add("progress cancelling", "正在取消...",
      progress.findChild<QLabel*>(QStringLiteral("progressCount"))->text());

  // The pickers are built and read but not opened. value(i) gives an empty string for a missing
  // filter, so a lost filter fails the comparison.
  const std::unique_ptr<QFileDialog> addFiles = MakeAddFilesDialog(nullptr);
  add("add filter 0",
      "图像文件 (*.bmp; *.jpg; *.jpeg; *.tif; *.tiff; *.png; *.gif; *.pcx; *.pbm; *.pgm; *.ppm; "
      "*.pnm; *.pam; *.jp2; *.j2k; *.jpx; *.webp)",
      addFiles->nameFilters().value(0));
  add("add filter 1", "所有文件 (*.*)", addFiles->nameFilters().value(1));
  const std::unique_ptr<QFileDialog> folder = MakeFolderDialog(nullptr, QString());
  add("folder prompt", "选择一个要转换的文件夹:", folder->windowTitle());
  // The prompt is used twice, as the window's title and as the label beside the folder list, and
  // both must be translated.
  add("folder prompt label", "选择一个要转换的文件夹:", folder->labelText(QFileDialog::LookIn));
  const std::unique_ptr<QFileDialog> save = MakeSavePdfDialog(nullptr, QString());
  add("save filter", "Adobe PDF 文件 (*.PDF)", save->nameFilters().value(0));
  return out;
}

// The message the settings dialog shows for a field that is not a number.
QString SettingsNumberMessage(CSettingsDlg& dialog) {
  // Makes one page setup field unreadable as a number, so that accepting the dialog has to
  // complain.
  dialog.PageSetupPage()->Get<QLineEdit>(1034)->setText(QStringLiteral("abc"));
  QString text;
  // Queued before accept(), because the message box runs its own event loop inside that call and
  // nothing after it runs until the box closes. The timer fires in that loop, copies the text and
  // closes the box; without it the test would hang. If no box appears, the text stays empty and
  // checkText fails.
  QTimer::singleShot(0, &dialog, [&text] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        text = box->text();
        box->accept();
      }
    }
  });
  dialog.accept();
  return text;
}

}  // namespace

class WindowTextsTest : public QObject {
  Q_OBJECT

  void addEnvironments() {
    // Each test's _data function calls this, so every test runs once for each of the seven
    // environments. The column names must match the QFETCH names in useRow and in the tests.
    QTest::addColumn<QByteArray>("tessalyLang");
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<bool>("english");
    const QByteArray unset;  // null: the variable is not set
    // The program's own variable wins over LANG in both directions: here English over a Chinese
    // locale, in the next row Chinese over a German one.
    QTest::newRow("TESSALY_LANG=en")
        << QByteArray("en") << unset << unset << QByteArray("zh_CN.UTF-8") << true;
    QTest::newRow("TESSALY_LANG=zh")
        << QByteArray("zh") << unset << unset << QByteArray("de_DE.UTF-8") << false;
    // The plain C locale says nothing about a language and gives Chinese, as does an environment
    // with none of the variables set.
    QTest::newRow("LANG=C") << unset << unset << unset << QByteArray("C") << false;
    QTest::newRow("nothing set") << unset << unset << unset << unset << false;
    // A locale that is neither Chinese nor English gets the English texts.
    QTest::newRow("LANG=de_DE.UTF-8")
        << unset << unset << unset << QByteArray("de_DE.UTF-8") << true;
    // LC_ALL outranks LANG, and the Taiwan locale counts as Chinese too.
    QTest::newRow("LC_ALL=zh_TW over LANG=en")
        << unset << QByteArray("zh_TW.UTF-8") << unset << QByteArray("en_US.UTF-8") << false;
    QTest::newRow("LC_MESSAGES=fr over LANG=zh")
        << unset << unset << QByteArray("fr_FR.UTF-8") << QByteArray("zh_CN.UTF-8") << true;
  }

  // Must be called from inside a running test, since QFETCH reads the current data row. It stands
  // outside the private slots, so Qt Test does not take it for a test.
  UiLanguage useRow() {
    QFETCH(QByteArray, tessalyLang);
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    // Keeps null apart from empty, so that an unset column reaches SetOrUnset as a null pointer.
    // The pointers stay valid for the call because the arrays they point into are locals of this
    // function.
    const auto c = [](const QByteArray& b) { return b.isNull() ? nullptr : b.constData(); };
    return UseEnvironment({c(tessalyLang), c(lcAll), c(lcMessages), c(lang)});
  }

  // A failing QVERIFY2 returns from this helper only; the caller's loop goes on, so one run can
  // report several wrong texts.
  static void checkText(bool english, const QString& where, const QString& source,
                        const QString& text) {
    const QByteArray what = (where + QStringLiteral(": \"") + text + QStringLiteral("\" for \"") +
                             source + QStringLiteral("\""))
                                .toUtf8();
    if (!english) {
      QVERIFY2(text == source, what.constData());
      return;
    }
    QVERIFY2(!text.trimmed().isEmpty(), what.constData());
    QVERIFY2(IsPlainEnglish(text), what.constData());
    // Catches a text left untranslated: "高级" must change, while "Watermark" may read the same in
    // both languages.
    if (!IsPlainEnglish(source)) QVERIFY2(text != source, what.constData());
  }

 private slots:
  void cleanupTestCase() { UseEnvironment({"zh", nullptr, nullptr, nullptr}); }

  // Every text of every table, in the running language; in English each
  // fits its control.
  void tableControls_data() { addEnvironments(); }
  void tableControls() {
    QFETCH(bool, english);
    // Checks the choice of language before any window exists; a wrong choice would otherwise show
    // up as a long list of wrong texts.
    QCOMPARE(useRow() == UiLanguage::English, english);
    const Windows w;
    int texts = 0;
    for (const Windows::Table& table : w.Tables()) {
      for (const BuiltControl& c : table.built.controls) {
        // Controls without a text in the table, a null pointer, are neither checked nor counted.
        if (!c.entry->text) continue;
        QVERIFY(c.widget);
        const QString where = QStringLiteral("%1 control %2 (%3)")
                                  .arg(QLatin1String(table.name))
                                  .arg(c.entry->id)
                                  .arg(QString::fromUtf8(c.entry->text));
        const QString text = ShownText(c.widget);
        checkText(english, where, QString::fromUtf8(c.entry->text), text);
        // Counted before the English-only part, so the total is the same in both languages.
        ++texts;
        if (!english) continue;
        const int width = TextWidth(c.widget, text);
        const int room = RoomForText(*c.entry, c.widget);
        // A text exactly as wide as its room still fits.
        QVERIFY2(width <= room, qPrintable(QStringLiteral("%1: \"%2\" is %3 px wide, room %4 px")
                                               .arg(where, text)
                                               .arg(width)
                                               .arg(room)));
      }
    }
    // Every text of the tables: main 16, settings 3, PDF Info 5, Encrypt 10,
    // Page setting 6, Watermark 9, Advanced 8, About 5.
    QCOMPARE(texts, 16 + 3 + 5 + 10 + 6 + 9 + 8 + 5);
  }

  // The items of the drop-down lists; in English each fits its closed list.
  void listItems_data() { addEnvironments(); }
  void listItems() {
    QFETCH(bool, english);
    QCOMPARE(useRow() == UiLanguage::English, english);
    const Windows w;
    for (const WrittenItems& written : kWrittenListItems) {
      const bool onMain = QLatin1String(written.where) == QLatin1String("main");
      auto* combo = qobject_cast<QComboBox*>(
          onMain ? w.main->control(written.id) : w.settings->WatermarkPage()->Control(written.id));
      QVERIFY(combo);
      // Compared before the loop, which uses the combo's count to index the written items.
      QCOMPARE(combo->count(), written.items.size());
      for (int i = 0; i < combo->count(); ++i) {
        const QString where =
            QStringLiteral("%1 list %2 item %3").arg(written.where).arg(written.id).arg(i);
        checkText(english, where, written.items[i], combo->itemText(i));
        if (english) {
          const int width = TextWidth(combo, combo->itemText(i));
          QVERIFY2(width <= RoomForItem(combo),
                   qPrintable(QStringLiteral("%1: \"%2\" is %3 px wide, room %4 px")
                                  .arg(where, combo->itemText(i))
                                  .arg(width)
                                  .arg(RoomForItem(combo))));
        }
      }
    }
    // The page-size row 0 fits as well (the catalogue's rows are not translated).
    auto* pageSizes = qobject_cast<QComboBox*>(w.main->control(IDC_PAGE_SIZE));
    if (english) QVERIFY(TextWidth(pageSizes, pageSizes->itemText(0)) <= RoomForItem(pageSizes));
  }

  // Captions, column titles, the Help menu, the tabs, the run's questions and
  // statuses, the progress dialog and the pickers.
  void otherTexts_data() { addEnvironments(); }
  void otherTexts() {
    QFETCH(bool, english);
    QCOMPARE(useRow() == UiLanguage::English, english);
    const Windows w;
    // The windows are built after useRow and the texts fetched here, so both follow this row's
    // language.
    for (const Shown& s : OtherTexts(w)) checkText(english, s.where, s.source, s.text);

    // The English window words the run's questions, notices and causes as
    // the engine does.
    if (english) {
      RunQuestion overwrite;
      overwrite.kind = QuestionKind::Overwrite;
      overwrite.path = "/out/a.pdf";
      QCOMPARE(RunQuestionText(overwrite),
               QString::fromStdString(messages::QuestionText(overwrite)));
      RunQuestion separate;
      separate.kind = QuestionKind::OpenOutputSeparate;
      QCOMPARE(RunQuestionText(separate), QStringLiteral("Open the output folder."));
      for (const RunNoticeCase& c : RunNoticeCases()) {
        if (c.engineWords) {
          QCOMPARE(RunNoticeText(c.notice), QString::fromStdString(messages::NoticeText(c.notice)));
        }
      }
      for (const RunCauseCase& c : RunCauseCases()) {
        QCOMPARE(CauseText(c.cause), QString::fromStdString(c.cause));
      }
      // Relies on the refused setting being the third case in RunNoticeCases.
      RunNotice refused = RunNoticeCases()[2].notice;
      QCOMPARE(RunNoticeText(refused),
               QStringLiteral("The conversion cannot start: The top and bottom margins (100 mm and "
                              "200 mm) leave no printable height on the page.\nCheck the top "
                              "margin in the settings."));
    }
    // A page stored without loss is told in the window's language, frame and all.
    RunNotice beyond;
    beyond.kind = NoticeKind::FrameNotJpeg;
    // The path holds "%1" on purpose for the check: were the message filled by chained arg()
    // calls, the path would go in first and its own "%1" would then take the frame number, giving
    // /in/1002.gif.
    beyond.path = "/in/100%1.gif";
    beyond.frame = 2;
    beyond.width = 2;
    beyond.height = 65534;
    if (english) {
      QCOMPARE(RunNoticeText(beyond),
               QStringLiteral("/in/100%1.gif frame 2 is 2 x 65534 pixels, more than a JPEG holds "
                              "(65500 a side): its page holds the picture without loss instead."));
    } else {
      // Only the start is compared, as that is where the path and the numbers stand; OtherTexts
      // checks the whole sentence with another file.
      QVERIFY(RunNoticeText(beyond).startsWith(
          QStringLiteral("/in/100%1.gif 第 2 帧 为 2 x 65534 像素")));
    }

    // The tabs fit the tab control without scroll buttons.
    QVERIFY(w.settings->TabBar()->sizeHint().width() <= w.settings->TabControl()->width());
    // The column titles fit their columns.
    auto* list = qobject_cast<QTreeWidget*>(w.main->control(IDC_IMAGE_LIST));
    for (int col = 0; col < 2; ++col) {
      // Strictly less here, unlike the controls, so at least one pixel must be left over in each
      // column.
      QVERIFY(TextWidth(list->header(), list->headerItem()->text(col)) <
              list->header()->sectionSize(col));
    }
  }

  // The settings dialog's message for a field that is not a number.
  void settingsNumberMessage_data() { addEnvironments(); }
  void settingsNumberMessage() {
    QFETCH(bool, english);
    useRow();
    CSettingsDlg dialog;
    // Fills the fields with default settings first, so that the one field changed by
    // SettingsNumberMessage is what the dialog objects to.
    dialog.CopyIn(ConversionSettings{});
    dialog.show();
    checkText(english, QStringLiteral("settings number message"),
              QStringLiteral("请输入一个数字。"), SettingsNumberMessage(dialog));
  }

  // The insert lists append the same tokens in both languages.
  void insertTokens_data() { addEnvironments(); }
  void insertTokens() {
    useRow();
    CSettingsDlg dialog;
    ConversionSettings s;
    // Starting texts that differ between header and footer show that a token is appended to what
    // is there, and in the right field.
    s.headerText = "H";
    s.footerText = "F";
    dialog.CopyIn(s);
    CWatermarkPage* page = dialog.WatermarkPage();
    const std::span<const StampInsertItem> items = StampInsertItems();
    // Row i of the list has to stand for items[i], so the counts must agree before the loop uses
    // one index for both.
    QCOMPARE(page->HeaderInsertList()->count(), static_cast<int>(items.size()));
    std::string header = "H";
    std::string footer = "F";
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      // QComboBox sends activated only when a user picks an item, not when the index is set by
      // code, so the signal is emitted by hand. Header and footer take turns, and a signal that
      // reached both fields would leave tokens doubled.
      emit page->HeaderInsertList()->activated(i);
      emit page->FooterInsertList()->activated(i);
      header += items[static_cast<std::size_t>(i)].token;
      footer += items[static_cast<std::size_t>(i)].token;
    }
    QCOMPARE(page->Get<QLineEdit>(1041)->text().toStdString(), header);
    QCOMPARE(page->Get<QLineEdit>(1043)->text().toStdString(), footer);
    // Pins the tokens themselves: the comparisons above build their expectation from the same
    // table and would accept any change in it. The spelling "mintute" and the space before the
    // page token belong to the tokens and must stay as they are.
    QCOMPARE(header, std::string("H~hour : mintute~~month, date, year~~year-month-date~"
                                 "~month / date / year~~filename~ ~page NO~"));

    // In English each item shows, after its first colon, the token it
    // appends (the stamp keywords are English words already), the
    // historical "mintute" spelt as the word it means: the stamps read
    // "~minute~" as well.
    if (LanguageFromEnvironment() == UiLanguage::English) {
      for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const QString shown = page->HeaderInsertList()->itemText(i);
        QString token = QString::fromUtf8(items[static_cast<std::size_t>(i)].token);
        token.replace(QStringLiteral("mintute"), QStringLiteral("minute"));
        // The first colon is the one that ends the label, since a token may hold one too, as
        // "~hour : minute~" does. The space before the page token is part of the comparison.
        QCOMPARE(shown.mid(shown.indexOf(QLatin1Char(':')) + 1), token);
        QVERIFY2(!shown.contains(QStringLiteral("mintute")), qPrintable(shown));
      }
    }
  }
};

// Creates the application object that UseEnvironment reaches through qApp before any test runs.
QTEST_MAIN(WindowTextsTest)
#include "window_texts_test.moc"
