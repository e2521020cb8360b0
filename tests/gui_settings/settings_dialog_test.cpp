// The settings dialog on a real Qt event loop (offscreen): layout against the
// control tables, the page rectangle, tabs, the pages' rules, OK, Cancel and
// the keyboard.
#include "ui/settings/settings_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <variant>

#include "ui/base/dialog_units.h"
#include "ui/settings/encrypt_page.h"
#include "ui/settings/page_setup_page.h"
#include "ui/settings/pdf_info_page.h"
#include "ui/settings/settings_values.h"
#include "ui/settings/tab_icons.h"
#include "ui/settings/watermark_page.h"

using namespace tessaly;
using namespace tessaly::ui;

namespace {

using Member = std::variant<std::string ConversionSettings::*, int ConversionSettings::*,
                            double ConversionSettings::*>;

// Every field of the record, so comparisons miss nothing.
const std::pair<const char*, Member> kFields[] = {
    {"title", &ConversionSettings::title},
    {"subject", &ConversionSettings::subject},
    {"author", &ConversionSettings::author},
    {"keywords", &ConversionSettings::keywords},
    {"creator", &ConversionSettings::creator},
    {"ownerPassword", &ConversionSettings::ownerPassword},
    {"userPassword", &ConversionSettings::userPassword},
    {"allowPrint", &ConversionSettings::allowPrint},
    {"allowCopy", &ConversionSettings::allowCopy},
    {"allowModify", &ConversionSettings::allowModify},
    {"encrypt", &ConversionSettings::encrypt},
    {"key128", &ConversionSettings::key128},
    {"marginTopMm", &ConversionSettings::marginTopMm},
    {"marginBottomMm", &ConversionSettings::marginBottomMm},
    {"marginLeftMm", &ConversionSettings::marginLeftMm},
    {"marginRightMm", &ConversionSettings::marginRightMm},
    {"dpi", &ConversionSettings::dpi},
    {"footerText", &ConversionSettings::footerText},
    {"headerText", &ConversionSettings::headerText},
    {"watermarkText", &ConversionSettings::watermarkText},
    {"headerAlign", &ConversionSettings::headerAlign},
    {"footerAlign", &ConversionSettings::footerAlign},
    {"watermarkPosition", &ConversionSettings::watermarkPosition},
    {"watermarkSizeMm", &ConversionSettings::watermarkSizeMm},
    {"scaleMode", &ConversionSettings::scaleMode},
    {"landscape", &ConversionSettings::landscape},
    {"outputPath", &ConversionSettings::outputPath},
    {"scaleFactor", &ConversionSettings::scaleFactor},
    {"outputType", &ConversionSettings::outputType},
    {"pageSizeIndex", &ConversionSettings::pageSizeIndex},
};

// Returns one field as text, whatever its type, so that strings, integers and decimals can be
// compared and printed alike. Decimals go through FormatDecimal, so two values that format the
// same count as equal here.
QString ValueText(const ConversionSettings& s, const Member& member) {
  return std::visit(
      [&](auto m) -> QString {
        // v is a const reference, so the type needs std::decay_t before it can be matched against
        // std::string or int. Whatever matches neither is the double alternative of Member.
        const auto& v = s.*m;
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return QString::fromStdString(v);
        } else if constexpr (std::is_same_v<T, int>) {
          return QString::number(v);
        } else {
          return QString::fromStdString(FormatDecimal(v));
        }
      },
      member);
}

// Looks a field up by the name used in the test tables. An unknown name gives a marker text
// holding that name, so a misspelt field in a data row shows up in the failed comparison.
QString FieldText(const ConversionSettings& s, const QString& name) {
  for (const auto& [n, m] : kFields) {
    if (name == QLatin1String(n)) return ValueText(s, m);
  }
  return QStringLiteral("<no field %1>").arg(name);
}

// Gives the record as one "name=value" line per entry of kFields, in that order. Comparing two
// dumps compares whole records, and a failure prints the differing text. A field added to the
// record must also be added to kFields, or these comparisons will not see it.
QString Dump(const ConversionSettings& s) {
  QStringList lines;
  for (const auto& [n, m] : kFields)
    lines << QStringLiteral("%1=%2").arg(QLatin1String(n), ValueText(s, m));
  return lines.join(QLatin1Char('\n'));
}

// A record with every dialog field away from its default, and main-window
// choices that must never change.
ConversionSettings Sample() {
  // Many tests depend on these exact values. For example, a click on the copy box is expected to
  // give 1 because allowCopy is 0 here, and the "position bottom right" row moves the list away
  // from 4. The three section texts have no blanks at their ends, so opening the dialog on this
  // record trims nothing.
  ConversionSettings s;
  s.title = "标题 T";
  s.subject = "subject";
  s.author = "author";
  s.keywords = "k1, k2";
  s.creator = "creator";
  s.ownerPassword = "owner";
  s.userPassword = "user";
  s.allowPrint = 1;
  s.allowCopy = 0;
  s.allowModify = 1;
  s.encrypt = 1;
  s.key128 = 0;
  s.marginTopMm = 1.5;
  s.marginBottomMm = 2;
  s.marginLeftMm = -3;
  s.marginRightMm = 4.25;
  s.dpi = 150;
  s.footerText = "Page ~page NO~";
  s.headerText = "~year-month-date~";
  s.watermarkText = "DRAFT";
  s.headerAlign = 1;
  s.footerAlign = 2;
  s.watermarkPosition = 4;
  s.watermarkSizeMm = 12.5;
  s.scaleMode = 2;
  s.landscape = 1;
  s.outputPath = "/tmp/out.pdf";
  s.scaleFactor = 0.5;
  s.outputType = 1;
  s.pageSizeIndex = 3;
  return s;
}

// Runs the Options entry on `s`. `act` drives the open dialog; a dialog it
// leaves open is cancelled.
bool RunOptions(ConversionSettings& s, const std::function<void(CSettingsDlg&)>& act) {
  // Set once the driver has found the dialog. It tells a dialog that was cancelled from one that
  // did not open, as both would return false.
  bool reached = false;
  // RunSettingsDialog does not return until the dialog is closed, so the driving code is queued
  // first and runs from the event loop while that call is still waiting.
  QTimer::singleShot(0, qApp, [&] {
    CSettingsDlg* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<CSettingsDlg*>(w); d && d->isVisible()) dialog = d;
    }
    if (!dialog) return;
    reached = true;
    // QVERIFY and QCOMPARE inside act return from the lambda only, not from the test. That is why
    // callers check QTest::currentTestFailed() after RunOptions returns.
    act(*dialog);
    // A check that fails in act leaves the lambda early with the dialog open. Without this the
    // call below would go on waiting and the test run would hang.
    if (dialog->isVisible()) dialog->reject();
  });
  const bool accepted = RunSettingsDialog(nullptr, s);
  // Calls qFail directly because the QTest check macros return without a value, which a function
  // returning bool does not allow.
  if (!reached) QTest::qFail("the settings dialog did not open", __FILE__, __LINE__);
  return accepted;
}

// Answers every message box that opens while it lives, keeping its text.
class MessageCatcher {
 public:
  // Polls the top-level windows from a timer. A message box opened by a click on OK runs its own
  // event loop, in which this timer still fires, so the box is answered while the click is
  // blocked. When click() returns, its text is already in texts.
  MessageCatcher() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          // The text is taken before accept(), while the box is still open and certain to exist.
          texts.append(box->text());
          box->accept();
        }
      }
    });
    timer_.start();
  }
  QStringList texts;

 private:
  // Declared after texts and therefore destroyed first, so no timeout can reach the list once it
  // is gone.
  QTimer timer_;
};

// Shows the dialog without waiting for it to close, for tests that only look at its state or send
// it input directly. The values go in before it is shown. The caller owns the dialog, and nothing
// is copied back into the record.
std::unique_ptr<CSettingsDlg> Open(const ConversionSettings& s) {
  auto dialog = std::make_unique<CSettingsDlg>();
  dialog->CopyIn(s);
  dialog->show();
  return dialog;
}

// Chooses an item of a drop-down list the way a user does: open the list
// and click the item.
bool ChooseItem(QComboBox* list, int item) {
  // Returns false if the list does not open or does not close again within the wait. The combo box
  // has to be enabled for the choice to count, so callers first switch on the section it belongs
  // to.
  list->showPopup();
  QAbstractItemView* view = list->view();
  if (!QTest::qWaitFor([&] { return view->isVisible(); })) return false;
  // visualRect is in viewport coordinates, so the click must go to the viewport and not to the
  // view itself.
  const QRect r = view->visualRect(view->model()->index(item, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  return QTest::qWaitFor([&] { return !view->isVisible(); });
}

// Types text, one key press per character (any script).
void Type(QWidget* w, const QString& text) {
  // Uses Key_unknown because characters such as Chinese ones have no key code; a line edit takes
  // its input from the event's text. Each QChar is sent as its own event, so a character outside
  // the basic plane would arrive in two halves.
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Works for check boxes and radio buttons alike through their common base class. The widget must
// be one of them, as the cast result is used directly.
bool Checked(QWidget* w) { return qobject_cast<QAbstractButton*>(w)->isChecked(); }
QString Text(QWidget* w) { return qobject_cast<QLineEdit*>(w)->text(); }

// Counts pages by isHidden(), which reflects the page's own state, rather than isVisible(), which
// would also be false when the dialog itself is not shown.
int VisiblePages(const CSettingsDlg& d) {
  int n = 0;
  for (int i = 0; i < 4; ++i) n += d.PageOfTab(i)->isHidden() ? 0 : 1;
  return n;
}

}  // namespace

// Each private slot is a test. A slot whose name ends in _data fills a table for the slot of the
// same name, which then runs once per row. Tests that need the result of OK or Cancel go through
// RunOptions and compare the record afterwards; those that only inspect the dialog use Open or
// construct it directly.
class SettingsDialogTest : public QObject {
  Q_OBJECT
 private slots:
  // ---- layout ----

  void controlsSitWhereTheTablesSay_data() {
    QTest::addColumn<int>("which");  // -1 the dialog, 0..3 the page of that tab
    QTest::newRow("dialog 132") << -1;
    QTest::newRow("page 133 PDF Info") << 0;
    QTest::newRow("page 134 Encrypt") << 1;
    QTest::newRow("page 135 Page setting") << 2;
    QTest::newRow("page 143 Watermark") << 3;
  }
  // Converts each table entry from dialog units to pixels and compares it with the real widget.
  // The same loop serves the dialog and its four pages, which are first brought into one form.
  void controlsSitWhereTheTablesSay() {
    QFETCH(int, which);
    CSettingsDlg dialog;
    // Dialog units depend on the font, so the expected sizes are computed from DialogFont() and
    // not written down in pixels.
    const DialogUnits units = UnitsOf(DialogFont());
    const BuiltDialog* built = nullptr;
    BuiltDialog dialogControls;
    const DialogLayout* entry = nullptr;
    if (which < 0) {
      entry = &CSettingsDlg::Layout();
      QCOMPARE(dialog.size(), QSize(units.X(351), units.Y(223)));
      QCOMPARE(dialog.windowTitle(), QStringLiteral("Qorva Image to PDF setting"));
      // The dialog's own controls are fetched by id and gathered into a BuiltDialog, in table
      // order, so the loop below can pair them with their entries by index.
      for (const ControlEntry& c : entry->controls)
        dialogControls.controls.push_back({&c, dialog.Control(c.id)});
      built = &dialogControls;
    } else {
      built = &dialog.PageOfTab(which)->Built();
      // Must stay in tab order, as the array is indexed by tab number.
      const DialogLayout* entries[] = {&CPdfInfoPage::Layout(), &CEncryptPage::Layout(),
                                       &CPageSetupPage::Layout(), &CWatermarkPage::Layout()};
      entry = entries[which];
      // The pages are children of the dialog and not of the tab control, so their positions are in
      // dialog coordinates.
      QCOMPARE(dialog.PageOfTab(which)->parentWidget(), &dialog);
    }
    // Checked before the loop, which reads both lists with the same index.
    QCOMPARE(built->controls.size(), entry->controls.size());
    for (std::size_t i = 0; i < entry->controls.size(); ++i) {
      const ControlEntry& c = entry->controls[i];
      QWidget* w = built->controls[i].widget;
      QVERIFY(w);
      const QRect want = ControlRect(c, units);
      QCOMPARE(w->pos(), want.topLeft());
      QCOMPARE(w->width(), want.width());
      // Drop-down lists are compared by position and width only.
      if (c.kind != ControlKind::DropList) QCOMPARE(w->height(), want.height());
      // The text of an edit is its content and not a caption, so edits are left out, as are
      // entries without a text.
      if (c.text && c.kind != ControlKind::Edit) {
        // Labels and buttons carry their caption in the "text" property; a group box has none and
        // uses "title".
        const QString shown = w->property("text").isValid() ? w->property("text").toString()
                                                            : w->property("title").toString();
        QCOMPARE(shown, QString::fromUtf8(c.text));
      }
    }
  }

  void pageRectangleArithmetic_data() {
    QTest::addColumn<QRect>("tab");
    QTest::addColumn<int>("itemHeight");
    QTest::addColumn<QRect>("expected");
    // left + 3, top + item height + 3, right - 3, bottom - 3 (right and
    // bottom exclusive).
    QTest::newRow("at origin") << QRect(0, 0, 100, 80) << 20 << QRect(3, 23, 94, 54);
    // Worked through: left 14 + 3 = 17 and top 15 + 25 + 3 = 43. The right edge is 14 + 674 - 3 =
    // 685, giving width 668, and the bottom edge is 15 + 404 - 3 = 416, giving height 373.
    QTest::newRow("offset") << QRect(14, 15, 674, 404) << 25 << QRect(17, 43, 668, 373);
    // With an item height of 0 only the margin of 3 remains on each side, so 50 shrinks to 44 both
    // ways.
    QTest::newRow("no tab row") << QRect(10, 10, 50, 50) << 0 << QRect(13, 13, 44, 44);
  }
  void pageRectangleArithmetic() {
    QFETCH(QRect, tab);
    QFETCH(int, itemHeight);
    QFETCH(QRect, expected);
    QCOMPARE(PageRectFor(tab, itemHeight), expected);
  }

  // Ties the pure arithmetic tested above to the live dialog: the measured tab control and tab
  // height go into PageRectFor, and each page must have the resulting geometry. As the four pages
  // share one rectangle, switching tabs is a matter of hiding and showing.
  void pagesLieOnThePageRectangle() {
    CSettingsDlg dialog;
    const QRect tab = dialog.TabControl()->geometry();
    const int item = dialog.TabBar()->tabRect(0).height();
    // With a height of 0 the later check that the page starts below the tabs would pass without
    // proving anything.
    QVERIFY(item > 0);
    QCOMPARE(dialog.PageRect(), PageRectFor(tab, item));
    for (int i = 0; i < 4; ++i) QCOMPARE(dialog.PageOfTab(i)->geometry(), dialog.PageRect());
    // The pages lie inside the tab control, below its tabs, clear of OK and
    // Cancel.
    QVERIFY(tab.contains(dialog.PageRect()));
    QVERIFY(dialog.PageRect().top() > tab.top() + item);
    QVERIFY(!dialog.PageRect().intersects(dialog.OkButton()->geometry()));
  }

  // ---- tabs ----

  void tabsWithTheirIcons() {
    CSettingsDlg dialog;
    QTabBar* bar = dialog.TabBar();
    const QStringList texts{"PDF Info", "Encrypt", "Page setting", "Watermark"};
    // The icon of each tab by its place in the strip. The first two are swapped: tab 0 shows icon
    // 1 and tab 1 shows icon 0.
    const int icons[] = {1, 0, 2, 3};
    const QImage strip = TabIconStrip();
    QCOMPARE(bar->count(), 4);
    QCOMPARE(bar->iconSize(), QSize(16, 16));
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(bar->tabText(i), texts[i]);
      // Images in different pixel formats do not compare equal even when they look the same, so
      // the pixmap is converted to the format of the strip first.
      const QImage shown = bar->tabIcon(i).pixmap(16, 16).toImage().convertToFormat(strip.format());
      QCOMPARE(shown, strip.copy(icons[i] * 16, 0, 16, 16));
    }
  }

  void iconStripIsFourDistinctIcons() {
    const QImage strip = TabIconStrip();
    QCOMPARE(strip.size(), QSize(64, 16));
    // Icon i occupies the columns from i * 16 to i * 16 + 15 of the 64 pixel wide strip.
    for (int i = 0; i < 4; ++i) {
      const QImage icon = strip.copy(i * 16, 0, 16, 16);
      // A transparent ground with a drawing on it.
      int opaque = 0;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) opaque += qAlpha(icon.pixel(x, y)) == 255 ? 1 : 0;
      }
      // An icon has 16 * 16 = 256 pixels. More than 30 opaque ones mean that something is drawn,
      // and fewer than 256 mean that the ground still shows through.
      QVERIFY2(opaque > 30 && opaque < 256,
               qPrintable(QStringLiteral("icon %1: %2").arg(i).arg(opaque)));
      // The top left corner has to be fully transparent, which catches an icon painted on a filled
      // square.
      QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
      // Comparing with the earlier icons only covers each pair once, six comparisons for the four
      // icons.
      for (int j = 0; j < i; ++j) QVERIFY(icon != strip.copy(j * 16, 0, 16, 16));
    }
    // The star is orange at its centre.
    const QColor centre = strip.pixelColor(8, 9);
    QVERIFY2(
        centre.red() > 200 && centre.green() > 90 && centre.green() < 220 && centre.blue() < 90,
        qPrintable(centre.name()));
  }

  void tabSwitchingShowsExactlyOnePage_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::newRow("each in turn") << QList<int>{1, 2, 3, 0};
    QTest::newRow("backwards") << QList<int>{3, 2, 1, 0};
    // The second click hits the tab that is already current; its page must stay shown.
    QTest::newRow("same tab twice") << QList<int>{2, 2};
  }
  void tabSwitchingShowsExactlyOnePage() {
    QFETCH(QList<int>, clicks);
    // The dialog has to be shown here, because isVisible() on a page is true only when its window
    // is visible too.
    auto dialog = Open(ConversionSettings{});
    QTabBar* bar = dialog->TabBar();
    QCOMPARE(bar->currentIndex(), 0);
    QCOMPARE(VisiblePages(*dialog), 1);
    QVERIFY(!dialog->PdfInfoPage()->isHidden());
    for (int tab : clicks) {
      // Clicks the middle of the tab instead of setting the index, so the path from mouse to page
      // change is tested as well.
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
      QCOMPARE(bar->currentIndex(), tab);
      // The count proves that one page is shown, and the next line that it is the right one.
      QCOMPARE(VisiblePages(*dialog), 1);
      QVERIFY(dialog->PageOfTab(tab)->isVisible());
    }
  }

  // ---- opening ----

  void defaultsOnEveryPage() {
    auto dialog = Open(ConversionSettings{});
    // PDF Info in front, five empty edits.
    QVERIFY(dialog->PdfInfoPage()->isVisible());
    // Control ids are unique only within a page: 1027 is an edit here and the encryption box on
    // the Encrypt page. A control must therefore be looked up through the page it is on.
    for (int id = 1026; id <= 1030; ++id)
      QCOMPARE(Text(dialog->PdfInfoPage()->Control(id)), QString());

    // Encrypt: everything cleared and disabled except the box itself; 128-bit chosen.
    const CEncryptPage* e = dialog->EncryptPage();
    QVERIFY(!Checked(e->Control(1027)));
    QVERIFY(e->Control(1027)->isEnabled());
    // On this page 1028 to 1030 are the print, copy and modify boxes, 1031 and 1032 the 40-bit and
    // 128-bit buttons, and 1033 and 1034 the owner and user passwords.
    for (int id : {1028, 1029, 1030}) QVERIFY(!Checked(e->Control(id)));
    QVERIFY(!Checked(e->Control(1031)));
    QVERIFY(Checked(e->Control(1032)));
    for (int id = 1028; id <= 1034; ++id)
      QVERIFY2(!e->Control(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : {1033, 1034}) {
      QCOMPARE(Text(e->Control(id)), QString());
      // Both passwords must be masked on screen.
      QCOMPARE(e->Get<QLineEdit>(id)->echoMode(), QLineEdit::Password);
    }

    // Page setting: 72 and four zeros.
    const CPageSetupPage* p = dialog->PageSetupPage();
    // 1034 is the DPI edit here; 1035 to 1038 are the top, bottom, left and right margins, in that
    // order.
    QCOMPARE(Text(p->Control(1034)), QStringLiteral("72"));
    for (int id = 1035; id <= 1038; ++id) QCOMPARE(Text(p->Control(id)), QStringLiteral("0"));

    // Watermark: three cleared boxes, nine disabled controls, first items, size 4.
    const CWatermarkPage* w = dialog->WatermarkPage();
    for (int id : {1040, 1042, 1044}) QVERIFY(!Checked(w->Control(id)));
    // Three controls for each section. Header and footer have an edit, an alignment list and an
    // insert list; the watermark has an edit, a position list and a size edit.
    for (int id : {1041, 1050, 1048, 1043, 1051, 1049, 1045, 1046, 1047}) {
      QVERIFY2(!w->Control(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    QCOMPARE(w->HeaderAlignList()->currentText(), QStringLiteral("左边"));
    QCOMPARE(w->FooterAlignList()->currentText(), QStringLiteral("左边"));
    QCOMPARE(w->PositionList()->currentText(), QStringLiteral("左顶部"));
    QCOMPARE(Text(w->Control(1047)), QStringLiteral("4"));
    QCOMPARE(w->HeaderInsertList()->count(), 6);
    // The insert lists start with nothing chosen, since they add tokens to an edit and hold no
    // setting of their own.
    QCOMPARE(w->HeaderInsertList()->currentIndex(), -1);
    QCOMPARE(w->FooterInsertList()->currentIndex(), -1);
  }

  // The order matters as much as the captions, because the record stores the index. Alignment 2 is
  // the right-hand side, and the positions run row by row from the top left, so 4 is the centre
  // and 8 the bottom right.
  void listsHoldTheirItems() {
    CSettingsDlg dialog;
    const CWatermarkPage* w = dialog.WatermarkPage();
    const auto items = [](const QComboBox* list) {
      QStringList out;
      for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
      return out;
    };
    const QStringList align{"左边", "居中对齐(C)", "右边"};
    QCOMPARE(items(w->HeaderAlignList()), align);
    QCOMPARE(items(w->FooterAlignList()), align);
    QCOMPARE(items(w->PositionList()),
             (QStringList{"左顶部", "上边", "右顶部", "左边", "居中对齐(C)", "右边", "左底部",
                          "下边", "右底部"}));
    // These are the captions the user sees. The tokens that a choice puts into the edit are
    // different texts, listed in insertListsAppendTokens_data.
    const QStringList inserts{"时间:~小时 : 分钟~",  "日期:~月, 日, 年~",   "日期:~年-月-日~",
                              "日期:~月 / 日 / 年~", "文件名称:~文件名称~", "页码: ~页面编号~"};
    QCOMPARE(items(w->HeaderInsertList()), inserts);
    QCOMPARE(items(w->FooterInsertList()), inserts);
  }

  void sampleValuesShown() {
    auto dialog = Open(Sample());
    QCOMPARE(Text(dialog->PdfInfoPage()->Control(1026)), QStringLiteral("标题 T"));
    QCOMPARE(Text(dialog->PdfInfoPage()->Control(1029)), QStringLiteral("k1, k2"));
    const CEncryptPage* e = dialog->EncryptPage();
    QVERIFY(Checked(e->Control(1027)));
    QVERIFY(Checked(e->Control(1028)));
    QVERIFY(!Checked(e->Control(1029)));
    QVERIFY(Checked(e->Control(1030)));
    QVERIFY(Checked(e->Control(1031)));
    // The sample has encryption on, so the controls under the box can be used from the start.
    for (int id = 1028; id <= 1034; ++id) QVERIFY(e->Control(id)->isEnabled());
    QCOMPARE(Text(e->Control(1033)), QStringLiteral("owner"));
    QCOMPARE(Text(e->Control(1034)), QStringLiteral("user"));
    const CPageSetupPage* p = dialog->PageSetupPage();
    // DPI first, then the margins in id order. Whole numbers are shown without a decimal part, 2
    // and not 2.0, and a negative margin is shown as it is.
    const QStringList numbers{"150", "1.5", "2", "-3", "4.25"};
    for (int id = 1034; id <= 1038; ++id) QCOMPARE(Text(p->Control(id)), numbers[id - 1034]);
    const CWatermarkPage* w = dialog->WatermarkPage();
    QCOMPARE(w->HeaderAlignList()->currentIndex(), 1);
    QCOMPARE(w->FooterAlignList()->currentIndex(), 2);
    QCOMPARE(w->PositionList()->currentIndex(), 4);
    QCOMPARE(Text(w->Control(1047)), QStringLiteral("12.5"));
  }

  // The section boxes follow the texts after trimming; the trimming stays
  // in the record even when the dialog is cancelled.
  void sectionBoxesFromTrimmedTexts_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QString>("watermark");
    QTest::addColumn<QString>("trimmedHeader");
    QTest::addColumn<QString>("trimmedFooter");
    QTest::addColumn<QString>("trimmedWatermark");
    QTest::newRow("two blanks and a token; empty footer") << "  ~year-month-date~"
                                                          << ""
                                                          << "x"
                                                          << "~year-month-date~"
                                                          << ""
                                                          << "x";
    // A tab counts as a blank too, so the footer ends up empty like the header, while the
    // watermark only loses its outer blanks.
    QTest::newRow("blanks only switch a section off") << "   "
                                                      << "\t"
                                                      << " DRAFT "
                                                      << ""
                                                      << ""
                                                      << "DRAFT";
    QTest::newRow("inner blanks stay") << "a  b"
                                       << " Page ~page NO~ "
                                       << ""
                                       << "a  b"
                                       << "Page ~page NO~"
                                       << "";
  }
  void sectionBoxesFromTrimmedTexts() {
    QFETCH(QString, header);
    QFETCH(QString, footer);
    QFETCH(QString, watermark);
    QFETCH(QString, trimmedHeader);
    QFETCH(QString, trimmedFooter);
    QFETCH(QString, trimmedWatermark);
    ConversionSettings s = Sample();
    s.headerText = header.toStdString();
    s.footerText = footer.toStdString();
    s.watermarkText = watermark.toStdString();
    // Starts as a copy of the untrimmed record and replaces just the three texts, so the final
    // comparison also proves that no other field moved.
    ConversionSettings expected = s;
    expected.headerText = trimmedHeader.toStdString();
    expected.footerText = trimmedFooter.toStdString();
    expected.watermarkText = trimmedWatermark.toStdString();

    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      const CWatermarkPage* w = d.WatermarkPage();
      const struct {
        int box, edit, list1, list2;
        QString text;
      } sections[] = {{1040, 1041, 1050, 1048, trimmedHeader},
                      {1042, 1043, 1051, 1049, trimmedFooter},
                      {1044, 1045, 1046, 1047, trimmedWatermark}};
      for (const auto& sec : sections) {
        // A section is on exactly when its trimmed text is not empty: three blanks leave the
        // header off, and " DRAFT " switches the watermark on with "DRAFT" in its edit.
        const bool on = !sec.text.isEmpty();
        QCOMPARE(Checked(w->Control(sec.box)), on);
        QCOMPARE(Text(w->Control(sec.edit)), sec.text);
        for (int id : {sec.edit, sec.list1, sec.list2}) QCOMPARE(w->Control(id)->isEnabled(), on);
      }
      d.CancelButton()->click();
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(!accepted);
    QCOMPARE(Dump(s), Dump(expected));
  }

  // ---- OK ----

  // Each row changes one control and presses OK; exactly that field changes.
  // "Restore defaults" shows the record's defaults on every page; OK keeps
  // them, Cancel after it keeps what was there.
  void restoreDefaults() {
    // The same steps run twice, once ended by OK and once by Cancel, so the button is the only
    // difference between the two results.
    for (const bool ok : {true, false}) {
      ConversionSettings s = Sample();
      const ConversionSettings before = s;
      const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
        QVERIFY(d.RestoreDefaultsButton());
        d.RestoreDefaultsButton()->click();
        (ok ? d.OkButton() : d.CancelButton())->click();
      });
      QCOMPARE(accepted, ok);
      // OK must give a default record. After Cancel the sample must come back unchanged, which
      // also shows that the defaults went into the controls and not straight into the record.
      ConversionSettings expected = ok ? ConversionSettings{} : before;
      // The main window's own fields are not the dialog's.
      expected.outputPath = before.outputPath;
      // These fields keep their old values even after OK, because the dialog has no control for
      // them. In the Cancel round the copies change nothing.
      expected.scaleMode = before.scaleMode;
      expected.landscape = before.landscape;
      expected.scaleFactor = before.scaleFactor;
      expected.outputType = before.outputType;
      expected.pageSizeIndex = before.pageSizeIndex;
      QCOMPARE(Dump(s), Dump(expected));
    }
  }

  void okCopiesTheChangedField_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("title") << 0 << 1026 << "年度报告"
                           << "title"
                           << "年度报告";
    QTest::newRow("subject") << 0 << 1027 << "s"
                             << "subject"
                             << "s";
    // Blanks around a text survive OK on this page.
    QTest::newRow("author") << 0 << 1028 << " a "
                            << "author"
                            << " a ";
    // Typing nothing leaves the edit cleared, so this row stores an empty text.
    QTest::newRow("keywords") << 0 << 1029 << ""
                              << "keywords"
                              << "";
    QTest::newRow("creator") << 0 << 1030 << "c"
                             << "creator"
                             << "c";
    QTest::newRow("owner password") << 1 << 1033 << "secret"
                                    << "ownerPassword"
                                    << "secret";
    QTest::newRow("user password") << 1 << 1034 << ""
                                   << "userPassword"
                                   << "";
    QTest::newRow("dpi") << 2 << 1034 << "300"
                         << "dpi"
                         << "300";
    // Zero passes as a DPI value; OK asks for a number and sets no lower limit here.
    QTest::newRow("dpi zero") << 2 << 1034 << "0"
                              << "dpi"
                              << "0";
    // Blanks around a number are accepted and do not reach the value.
    QTest::newRow("top margin with blanks") << 2 << 1035 << " 2.5 "
                                            << "marginTopMm"
                                            << "2.5";
    QTest::newRow("bottom margin negative") << 2 << 1036 << "-10"
                                            << "marginBottomMm"
                                            << "-10";
    QTest::newRow("left margin") << 2 << 1037 << "0.1"
                                 << "marginLeftMm"
                                 << "0.1";
    // Exponent notation is accepted and very large values are kept. The expected text differs from
    // the typed one because FormatDecimal writes the exponent with its sign.
    QTest::newRow("right margin huge") << 2 << 1038 << "1e300"
                                       << "marginRightMm"
                                       << "1e+300";
    // OK does not trim this text. Trimming belongs to opening the dialog, as
    // sectionBoxesFromTrimmedTexts shows.
    QTest::newRow("header text") << 3 << 1041 << "  H  "
                                 << "headerText"
                                 << "  H  ";
    QTest::newRow("footer text") << 3 << 1043 << "F"
                                 << "footerText"
                                 << "F";
    QTest::newRow("watermark text") << 3 << 1045 << "机密"
                                    << "watermarkText"
                                    << "机密";
    // A leading plus sign is allowed and is gone when the value is turned back into text.
    QTest::newRow("watermark size") << 3 << 1047 << "+7"
                                    << "watermarkSizeMm"
                                    << "7";
  }
  void okCopiesTheChangedField() {
    QFETCH(int, tab);
    QFETCH(int, id);
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    ConversionSettings s = Sample();
    const ConversionSettings before = s;
    MessageCatcher messages;
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      d.TabBar()->setCurrentIndex(tab);
      QLineEdit* edit = d.PageOfTab(tab)->Get<QLineEdit>(id);
      // Holds because the sample has encryption and the three sections switched on. With a default
      // record the password and section edits would be disabled and could not be typed into.
      QVERIFY(edit->isVisible() && edit->isEnabled());
      // Clears the old text with real keys, so that the typed text replaces it and is not added to
      // it.
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      Type(edit, typed);
      // Makes sure the edit took each character as sent, before OK is blamed for a wrong value.
      QCOMPARE(edit->text(), typed);
      d.OkButton()->click();
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(accepted);
    QCOMPARE(messages.texts, QStringList());
    // Also stops the test on a field name that kFields does not know, before the search below
    // relies on finding it.
    QCOMPARE(FieldText(s, field), expected);
    // Puts the old value back into the one field that was meant to change. If the result then
    // equals the old record, nothing else was touched.
    ConversionSettings restored = s;
    std::visit([&](auto m) { restored.*m = before.*m; },
               std::find_if(std::begin(kFields), std::end(kFields), [&](const auto& f) {
                 return field == QLatin1String(f.first);
               })->second);
    QCOMPARE(Dump(restored), Dump(before));
  }

  void okTakesClicksAndLists_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("item");  // list item to choose; -1 clicks the button
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // The expected values come from Sample(): a click turns a box over, so fields that are 1 there
    // become 0, and allowCopy goes from 0 to 1.
    QTest::newRow("encrypt off") << 1 << 1027 << -1 << "encrypt"
                                 << "0";
    QTest::newRow("print") << 1 << 1028 << -1 << "allowPrint"
                           << "0";
    QTest::newRow("copy") << 1 << 1029 << -1 << "allowCopy"
                          << "1";
    QTest::newRow("modify") << 1 << 1030 << -1 << "allowModify"
                            << "0";
    QTest::newRow("128 bits") << 1 << 1032 << -1 << "key128"
                              << "1";
    // Clicks the button that is already chosen. A radio button stays on when clicked again, so the
    // value remains 0.
    QTest::newRow("40 bits again") << 1 << 1031 << -1 << "key128"
                                   << "0";
    QTest::newRow("header align right") << 3 << 1050 << 2 << "headerAlign"
                                        << "2";
    QTest::newRow("footer align left") << 3 << 1051 << 0 << "footerAlign"
                                       << "0";
    QTest::newRow("position bottom right") << 3 << 1046 << 8 << "watermarkPosition"
                                           << "8";
  }
  void okTakesClicksAndLists() {
    QFETCH(int, tab);
    QFETCH(int, id);
    QFETCH(int, item);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    ConversionSettings s = Sample();
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      // The page has to be in front, because a list is opened and clicked like a user would do it.
      d.TabBar()->setCurrentIndex(tab);
      QWidget* control = d.PageOfTab(tab)->Control(id);
      if (item < 0) {
        qobject_cast<QAbstractButton*>(control)->click();
      } else {
        QVERIFY(ChooseItem(qobject_cast<QComboBox*>(control), item));
      }
      d.OkButton()->click();
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(accepted);
    QCOMPARE(FieldText(s, field), expected);
  }

  // A number edit that does not hold a number: the message, the page in
  // front with the field focused, the dialog open; Cancel then leaves the
  // record as it was.
  void numberFieldsMustHoldNumbers_data() {
    // tabs, ids and typed run in parallel: entry i puts typed[i] into control ids[i] of page
    // tabs[i]. frontTab and focusId name the field that OK must complain about.
    QTest::addColumn<QList<int>>("tabs");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("frontTab");
    QTest::addColumn<int>("focusId");
    QTest::newRow("letters in DPI")
        << QList<int>{2} << QList<int>{1034} << QStringList{"abc"} << 2 << 1034;
    QTest::newRow("empty top margin")
        << QList<int>{2} << QList<int>{1035} << QStringList{""} << 2 << 1035;
    // Only the point separates decimals; a comma makes the text invalid.
    QTest::newRow("decimal comma bottom")
        << QList<int>{2} << QList<int>{1036} << QStringList{"2,5"} << 2 << 1036;
    // Blanks are allowed around a number but not inside it.
    QTest::newRow("blank inside left")
        << QList<int>{2} << QList<int>{1037} << QStringList{"1 0"} << 2 << 1037;
    QTest::newRow("unit after right")
        << QList<int>{2} << QList<int>{1038} << QStringList{"5mm"} << 2 << 1038;
    QTest::newRow("letters in size")
        << QList<int>{3} << QList<int>{1047} << QStringList{"big"} << 3 << 1047;
    // The watermark size is filled in first, yet the margin is reported, so the order of checking
    // is fixed by the dialog and not by the order of editing.
    QTest::newRow("size and right margin: the page setting comes first")
        << QList<int>{3, 2} << QList<int>{1047, 1038} << QStringList{"x", "y"} << 2 << 1038;
    // Within the page the top margin (1035) is checked before the right margin (1038).
    QTest::newRow("two margins: the first in order")
        << QList<int>{2, 2} << QList<int>{1038, 1035} << QStringList{"y", "x"} << 2 << 1035;
  }
  void numberFieldsMustHoldNumbers() {
    QFETCH(QList<int>, tabs);
    QFETCH(QList<int>, ids);
    QFETCH(QStringList, typed);
    QFETCH(int, frontTab);
    QFETCH(int, focusId);
    ConversionSettings s = Sample();
    const ConversionSettings before = s;
    MessageCatcher messages;
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      for (int i = 0; i < tabs.size(); ++i) {
        // Uses setText and not key presses, since the edits may be on pages that are not in front.
        d.PageOfTab(tabs[i])->Get<QLineEdit>(ids[i])->setText(typed[i]);
      }
      // Other pages' edits are changed too: nothing may come back.
      d.PdfInfoPage()->Get<QLineEdit>(1026)->setText("changed");
      // Goes back to the first tab, so that reaching frontTab below can only be the work of OK.
      d.TabBar()->setCurrentIndex(0);
      d.OkButton()->click();
      // Exactly one message, even when two fields are wrong: checking stops at the first.
      QCOMPARE(messages.texts, QStringList{QStringLiteral("请输入一个数字。")});
      QVERIFY(d.isVisible());
      QCOMPARE(d.TabBar()->currentIndex(), frontTab);
      QCOMPARE(VisiblePages(d), 1);
      QLineEdit* field = d.PageOfTab(frontTab)->Get<QLineEdit>(focusId);
      // Asks the dialog for its own focus widget, which also works when the window is not the
      // active one.
      QCOMPARE(d.focusWidget(), field);
      // The whole text is selected, so the next key press replaces it. For the empty field both
      // sides are empty.
      QCOMPARE(field->selectedText(), field->text());
      d.CancelButton()->click();
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(!accepted);
    QCOMPARE(Dump(s), Dump(before));
  }

  // A refused OK must not spoil the dialog: once the number is corrected, a second OK in the same
  // opening is accepted. The message count of 1 shows that the second press raised no complaint.
  void fixedNumberThenOk() {
    ConversionSettings s;
    MessageCatcher messages;
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      QLineEdit* dpi = d.PageSetupPage()->Get<QLineEdit>(1034);
      dpi->setText("abc");
      d.OkButton()->click();
      QVERIFY(d.isVisible());
      dpi->setText(" 96 ");
      d.OkButton()->click();
      QVERIFY(!d.isVisible());
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(accepted);
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(s.dpi, 96.0);
  }

  // ---- Encrypt page ----

  void encryptionOffAndOnKeepsTheRest() {
    ConversionSettings s = Sample();  // encryption on, print and modify allowed, 40 bits
    const ConversionSettings before = s;
    // Off, then OK: only the flag changes.
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      const CEncryptPage* e = d.EncryptPage();
      e->Get<QCheckBox>(1027)->click();
      // 1028 to 1034 cover everything on the page except the encryption box itself.
      for (int id = 1028; id <= 1034; ++id) QVERIFY(!e->Control(id)->isEnabled());
      // Disabling must not clear the controls, because OK still stores what they hold; the
      // comparison after closing depends on it.
      QVERIFY(Checked(e->Control(1028)) && !Checked(e->Control(1029)) && Checked(e->Control(1030)));
      QVERIFY(Checked(e->Control(1031)));
      QCOMPARE(Text(e->Control(1033)), QStringLiteral("owner"));
      d.OkButton()->click();
    }));
    QVERIFY(!QTest::currentTestFailed());
    ConversionSettings expected = before;
    expected.encrypt = 0;
    QCOMPARE(Dump(s), Dump(expected));
    // Opened again: the states are shown disabled; on again and OK gives the
    // record back as it was.
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      // This opening starts from the record just saved, with encryption off but permissions, key
      // length and passwords still in it.
      const CEncryptPage* e = d.EncryptPage();
      QVERIFY(!Checked(e->Control(1027)));
      QVERIFY(Checked(e->Control(1028)) && !e->Control(1028)->isEnabled());
      QCOMPARE(Text(e->Control(1034)), QStringLiteral("user"));
      e->Get<QCheckBox>(1027)->click();
      for (int id = 1028; id <= 1034; ++id) QVERIFY(e->Control(id)->isEnabled());
      // Off and on within one opening keeps them too.
      e->Get<QCheckBox>(1027)->click();
      // Two clicks end in the same state as before them, so encryption is on when OK is pressed.
      e->Get<QCheckBox>(1027)->click();
      d.OkButton()->click();
    }));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(Dump(s), Dump(before));
  }

  // ---- Watermark page ----

  void clearedBoxEmptiesItsText_data() {
    // others holds the two remaining controls of the section, which must be enabled and disabled
    // together with the edit.
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QList<int>>("others");
    QTest::addColumn<QString>("field");
    QTest::newRow("header") << 1040 << 1041 << QList<int>{1050, 1048} << "headerText";
    QTest::newRow("footer") << 1042 << 1043 << QList<int>{1051, 1049} << "footerText";
    QTest::newRow("watermark") << 1044 << 1045 << QList<int>{1046, 1047} << "watermarkText";
  }
  void clearedBoxEmptiesItsText() {
    QFETCH(int, box);
    QFETCH(int, edit);
    QFETCH(QList<int>, others);
    QFETCH(QString, field);
    // Cleared and OK: the text comes back empty.
    ConversionSettings s = Sample();
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      const CWatermarkPage* w = d.WatermarkPage();
      w->Get<QCheckBox>(box)->click();
      // The edit is emptied at the click and not only at OK.
      QCOMPARE(Text(w->Control(edit)), QString());
      QVERIFY(!w->Control(edit)->isEnabled());
      for (int id : others) QVERIFY(!w->Control(id)->isEnabled());
      d.OkButton()->click();
    }));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(FieldText(s, field), QString());
    // The three texts are taken from the result, so this comparison is about the remaining fields:
    // alignment, position and size must keep their values although their controls were disabled.
    ConversionSettings expected = Sample();
    expected.headerText = s.headerText;
    expected.footerText = s.footerText;
    expected.watermarkText = s.watermarkText;
    QCOMPARE(Dump(s), Dump(expected));

    // Cleared and checked again: enabled, still empty; OK keeps it empty.
    s = Sample();
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      const CWatermarkPage* w = d.WatermarkPage();
      // Off and on again does not bring the text back, unlike the Encrypt page, where the controls
      // keep their contents.
      w->Get<QCheckBox>(box)->click();
      w->Get<QCheckBox>(box)->click();
      QVERIFY(Checked(w->Control(box)));
      QVERIFY(w->Control(edit)->isEnabled());
      for (int id : others) QVERIFY(w->Control(id)->isEnabled());
      QCOMPARE(Text(w->Control(edit)), QString());
      d.OkButton()->click();
    }));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(FieldText(s, field), QString());
  }

  void checkedBoxWithEmptyEditGivesNoText_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("field");
    QTest::newRow("header") << 1040 << "headerText";
    QTest::newRow("footer") << 1042 << "footerText";
    QTest::newRow("watermark") << 1044 << "watermarkText";
  }
  // The record has no field for the box itself, only the text. A section switched on without a
  // text therefore leaves a record equal to the default one.
  void checkedBoxWithEmptyEditGivesNoText() {
    QFETCH(int, box);
    QFETCH(QString, field);
    ConversionSettings s;
    QVERIFY(RunOptions(s, [&](CSettingsDlg& d) {
      // A default record has no section texts, so the box starts cleared and one click checks it.
      d.WatermarkPage()->Get<QCheckBox>(box)->click();
      QVERIFY(Checked(d.WatermarkPage()->Control(box)));
      d.OkButton()->click();
    }));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(FieldText(s, field), QString());
    QCOMPARE(Dump(s), Dump(ConversionSettings{}));
  }

  void insertListsAppendTokens_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("field");
    // Choosing the same item twice must add the token twice, so the list has to react to each
    // choice and not only to a change of item. Tokens are compared letter for letter, so a change
    // to their spelling has to be made in these rows too.
    QTest::newRow("time twice on an empty header")
        << 1048 << 1041 << ""
        << "" << QList<int>{0, 0} << "~hour : mintute~~hour : mintute~"
        << "headerText";
    // The token of item 5 begins with a blank of its own, so "Page" becomes "Page ~page NO~" with
    // no blank typed.
    QTest::newRow("page number keeps its blank") << 1049 << 1043 << "Page"
                                                 << "" << QList<int>{5} << "Page ~page NO~"
                                                 << "footerText";
    QTest::newRow("every item in order")
        << 1048 << 1041 << ""
        << "" << QList<int>{0, 1, 2, 3, 4, 5}
        << "~hour : mintute~~month, date, year~~year-month-date~~month / date / year~~filename~ "
           "~page NO~"
        << "headerText";
    QTest::newRow("appended after typed text, not at the caret")
        << 1049 << 1043 << ""
        << "ab" << QList<int>{2} << "ab~year-month-date~"
        << "footerText";
    QTest::newRow("file name on the footer") << 1049 << 1043 << "x"
                                             << "" << QList<int>{4, 4} << "x~filename~~filename~"
                                             << "footerText";
  }
  void insertListsAppendTokens() {
    QFETCH(int, list);
    QFETCH(int, edit);
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QList<int>, items);
    QFETCH(QString, expected);
    QFETCH(QString, field);
    ConversionSettings s;
    // Both texts get the start value, as a row may be about either section; only the edit named in
    // the row is looked at.
    s.headerText = start.toStdString();
    s.footerText = start.toStdString();
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      CWatermarkPage* w = d.WatermarkPage();
      d.TabBar()->setCurrentIndex(3);
      const int box = edit == 1041 ? 1040 : 1042;
      // Clicks the box only when it is off. With a start text the section is already on, and a
      // click would switch it off and empty the edit.
      if (!Checked(w->Control(box))) w->Get<QCheckBox>(box)->click();
      QLineEdit* e = w->Get<QLineEdit>(edit);
      if (!typed.isEmpty()) {
        // The edit is still empty here, so the caret is at the start in any case; moving it back
        // after typing is what puts it away from the end.
        e->setCursorPosition(0);
        Type(e, typed);
        e->setCursorPosition(0);  // the token still goes to the end
      }
      auto* combo = w->Get<QComboBox>(list);
      // Nothing may be chosen before the first insertion.
      QCOMPARE(combo->currentIndex(), -1);
      for (int item : items) QVERIFY(ChooseItem(combo, item));
      QCOMPARE(e->text(), expected);
      d.OkButton()->click();
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(accepted);
    QCOMPARE(FieldText(s, field), expected);
  }

  // Inserting a token must not check the numbers on the page. The wrong size stays as typed
  // without a message, and only OK reports it.
  void insertLeavesABadSizeForOk() {
    ConversionSettings s;
    s.headerText = "h";
    MessageCatcher messages;
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      CWatermarkPage* w = d.WatermarkPage();
      d.TabBar()->setCurrentIndex(3);
      // Switches the watermark section on, which enables the size edit. The header section is
      // already on because of its text.
      w->Get<QCheckBox>(1044)->click();
      w->Get<QLineEdit>(1047)->setText("abc");
      QVERIFY(ChooseItem(w->HeaderInsertList(), 4));
      QCOMPARE(messages.texts, QStringList());
      QCOMPARE(Text(w->Control(1047)), QStringLiteral("abc"));
      QCOMPARE(Text(w->Control(1041)), QStringLiteral("h~filename~"));
      d.OkButton()->click();
      QCOMPARE(messages.texts.size(), 1);
      QCOMPARE(d.focusWidget(), w->Control(1047));
    });
    QVERIFY(!QTest::currentTestFailed());
    // OK was refused and the dialog stayed open, so RunOptions cancelled it. The inserted token is
    // lost with it and the record keeps "h".
    QVERIFY(!accepted);
    QCOMPARE(s.headerText, std::string("h"));
  }

  // ---- Cancel ----

  void cancelKeepsOnlyTheTrimming_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("Escape key") << "escape";
    QTest::newRow("close box") << "close";
  }
  void cancelKeepsOnlyTheTrimming() {
    QFETCH(QString, how);
    ConversionSettings s = Sample();
    s.headerText = "  ~hour : mintute~ ";
    s.watermarkText = "\tDRAFT";
    ConversionSettings expected = s;
    // The blanks are removed when the dialog opens, so they are gone whichever way it closes. The
    // other changes made below must leave no trace.
    expected.headerText = "~hour : mintute~";
    expected.watermarkText = "DRAFT";
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      // Changes something on each of the four pages, including a footer emptied by its box and a
      // token added to the header.
      d.PdfInfoPage()->Get<QLineEdit>(1026)->setText("other");
      d.EncryptPage()->Get<QCheckBox>(1027)->click();
      d.PageSetupPage()->Get<QLineEdit>(1034)->setText("600");
      d.WatermarkPage()->Get<QCheckBox>(1042)->click();
      QVERIFY(ChooseItem(d.WatermarkPage()->HeaderInsertList(), 1));
      d.WatermarkPage()->PositionList()->setCurrentIndex(7);
      if (how == "cancel") {
        d.CancelButton()->click();
      } else if (how == "escape") {
        // The key goes to an edit inside a page, so it must find its way from there to the dialog.
        QTest::keyClick(d.PdfInfoPage()->Control(1026), Qt::Key_Escape);
      } else {
        d.close();
      }
      // RunOptions cancels a dialog that is still open, which would hide a key or button that did
      // nothing. The check has to be made before that.
      QVERIFY(!d.isVisible());
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(!accepted);
    QCOMPARE(Dump(s), Dump(expected));
  }

  // ---- keys ----

  void keysInsideThePages_data() {
    QTest::addColumn<int>("tab");  // -1: the tab row, -2: a dialog button
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("outcome");  // open, accepted, rejected
    const int ret = Qt::Key_Return;
    const int ent = Qt::Key_Enter;
    const int esc = Qt::Key_Escape;
    // Return is ignored on the first three pages, whether an edit or a button has the focus. On
    // the Watermark page and on the tab row it means OK.
    QTest::newRow("Return in title") << 0 << 1026 << ret << "open";
    QTest::newRow("keypad Enter in creator") << 0 << 1030 << ent << "open";
    QTest::newRow("Return on the encrypt box") << 1 << 1027 << ret << "open";
    QTest::newRow("Return on a level button") << 1 << 1032 << ret << "open";
    QTest::newRow("Return in a password") << 1 << 1033 << ret << "open";
    QTest::newRow("Return in DPI") << 2 << 1034 << ret << "open";
    QTest::newRow("Enter in a margin") << 2 << 1038 << ent << "open";
    QTest::newRow("Return in the header: OK") << 3 << 1041 << ret << "accepted";
    QTest::newRow("Return on the position list: OK") << 3 << 1046 << ret << "accepted";
    QTest::newRow("Return on the tab row: OK") << -1 << 0 << ret << "accepted";
    // A focused dialog button answers Return itself, so Cancel wins over OK. In the -2 rows the id
    // is the button's: 1 for OK and 2 for Cancel.
    QTest::newRow("Return on Cancel: Cancel") << -2 << 2 << ret << "rejected";
    QTest::newRow("Return on OK: OK") << -2 << 1 << ret << "accepted";
    QTest::newRow("Escape in title") << 0 << 1026 << esc << "rejected";
    QTest::newRow("Escape in a margin") << 2 << 1035 << esc << "rejected";
    QTest::newRow("Escape in the watermark text") << 3 << 1045 << esc << "rejected";
  }
  void keysInsideThePages() {
    QFETCH(int, tab);
    QFETCH(int, id);
    QFETCH(int, key);
    QFETCH(QString, outcome);
    ConversionSettings s = Sample();
    const ConversionSettings before = s;
    // The return value of RunOptions is false both for a dialog that was rejected and for one left
    // open and then cancelled. The outcome is therefore read inside the lambda, right after the
    // key.
    QString result = "open";
    const bool accepted = RunOptions(s, [&](CSettingsDlg& d) {
      QWidget* target = d.TabBar();
      if (tab == -2) target = d.Control(id);
      if (tab >= 0) {
        // The page must be in front before its control can take the focus.
        d.TabBar()->setCurrentIndex(tab);
        target = d.PageOfTab(tab)->Control(id);
      }
      target->setFocus();
      QTest::keyClick(target, static_cast<Qt::Key>(key));
      if (!d.isVisible()) result = d.result() == QDialog::Accepted ? "accepted" : "rejected";
    });
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(result, outcome);
    QCOMPARE(accepted, outcome == "accepted");
    QCOMPARE(Dump(s), Dump(before));  // nothing was changed before the key
  }

  // One edit from each page, to show that the Delete key reaches the edit and is not taken by the
  // page or the dialog.
  void deleteKeyEditsText_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("id");
    QTest::newRow("title") << 0 << 1026;
    QTest::newRow("password") << 1 << 1033;
    QTest::newRow("margin") << 2 << 1035;
    QTest::newRow("header") << 3 << 1041;
  }
  void deleteKeyEditsText() {
    QFETCH(int, tab);
    QFETCH(int, id);
    auto dialog = Open(Sample());
    dialog->TabBar()->setCurrentIndex(tab);
    QLineEdit* e = dialog->PageOfTab(tab)->Get<QLineEdit>(id);
    e->setText("abc");
    e->setFocus();
    // With the caret at the start, Delete removes the "a" of "abc" and leaves "bc".
    e->setCursorPosition(0);
    QTest::keyClick(e, Qt::Key_Delete);
    QCOMPARE(e->text(), QStringLiteral("bc"));
    QVERIFY(dialog->isVisible());
  }
};

// Provides main() with a QApplication and runs the slots of the class. The moc file is included
// below because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
