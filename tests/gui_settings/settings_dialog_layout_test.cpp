// The settings dialog's layout on a real Qt event loop (offscreen): the
// controls against the control tables, the page rectangle, the tabs and
// their icons, and switching tabs.
#include <QTabBar>
#include <QtTest>

#include "tests/gui_settings/settings_dialog_support.h"
#include "ui/base/dialog_units.h"
#include "ui/settings/advanced_page.h"
#include "ui/settings/encrypt_page.h"
#include "ui/settings/page_setup_page.h"
#include "ui/settings/pdf_info_page.h"
#include "ui/settings/tab_icons.h"
#include "ui/settings/watermark_page.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::testing;

// Holds the built settings dialog against its own layout tables, the page rectangle formula and
// the tab icon strip, then clicks through the tabs. The geometry and icon tests construct a
// CSettingsDlg without showing it, so they read what construction alone has set. Only the
// switching test goes through Open, because visibility and mouse clicks need a shown window. A
// slot ending in _data fills the rows that the slot of the same name fetches, and each test makes
// its own dialog, so nothing carries over between them.
class SettingsDialogLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void controlsSitWhereTheTablesSay_data() {
    QTest::addColumn<int>("which");  // -1 the dialog, 0..4 the page of that tab
    QTest::newRow("dialog 132") << -1;
    QTest::newRow("page 133 PDF Info") << 0;
    QTest::newRow("page 134 Encrypt") << 1;
    QTest::newRow("page 135 Page setting") << 2;
    QTest::newRow("page 143 Watermark") << 3;
    QTest::newRow("Advanced page") << 4;
  }
  void controlsSitWhereTheTablesSay() {
    QFETCH(int, which);
    CSettingsDlg dialog;
    // Expected pixels are worked out at run time from the dialog font's units, so the test holds
    // no pixel sizes of its own.
    const DialogUnits units = UnitsOf(DialogFont());
    const BuiltDialog* built = nullptr;
    BuiltDialog dialogControls;
    const DialogLayout* entry = nullptr;
    if (which < 0) {
      entry = &CSettingsDlg::Layout();
      QCOMPARE(dialog.size(), QSize(units.X(351), units.Y(223)));
      QCOMPARE(dialog.windowTitle(), QStringLiteral("Qorva Image to PDF setting"));
      // The dialog's own controls are looked up by id and wrapped as a BuiltDialog, so the loop
      // below treats the dialog and the pages alike.
      for (const ControlEntry& c : entry->controls)
        dialogControls.controls.push_back({&c, dialog.Control(c.id)});
      built = &dialogControls;
    } else {
      built = &dialog.PageOfTab(which)->Built();
      // The order here must follow the tab order, because which indexes both PageOfTab and this
      // array.
      const DialogLayout* entries[] = {&CPdfInfoPage::Layout(), &CEncryptPage::Layout(),
                                       &CPageSetupPage::Layout(), &CWatermarkPage::Layout(),
                                       &CAdvancedPage::Layout()};
      entry = entries[which];
      // The pages are children of the dialog, not of the tab control, so their geometry is in
      // dialog coordinates.
      QCOMPARE(dialog.PageOfTab(which)->parentWidget(), &dialog);
    }
    QCOMPARE(built->controls.size(), entry->controls.size());
    // Entries and widgets are paired by position: built controls must come in table order. The
    // size check above keeps the index in range.
    for (std::size_t i = 0; i < entry->controls.size(); ++i) {
      const ControlEntry& c = entry->controls[i];
      QWidget* w = built->controls[i].widget;
      QVERIFY(w);
      const QRect want = ControlRect(c, units);
      QCOMPARE(w->pos(), want.topLeft());
      QCOMPARE(w->width(), want.width());
      // A drop list is held to the table by its position and width only.
      if (c.kind != ControlKind::DropList) QCOMPARE(w->height(), want.height());
      // Captions are read from the "text" property and, where a widget has none, from "title", as
      // with a group box. An edit's text is its content, so it is not compared.
      if (c.text && c.kind != ControlKind::Edit) {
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
    // Top is 15 + 25 + 3 = 43. The right edge is 14 + 674 - 3 = 685, so the width is 685 - 17 =
    // 668; the bottom is 15 + 404 - 3 = 416, so the height is 416 - 43 = 373.
    QTest::newRow("offset") << QRect(14, 15, 674, 404) << 25 << QRect(17, 43, 668, 373);
    QTest::newRow("no tab row") << QRect(10, 10, 50, 50) << 0 << QRect(13, 13, 44, 44);
  }
  void pageRectangleArithmetic() {
    QFETCH(QRect, tab);
    QFETCH(int, itemHeight);
    QFETCH(QRect, expected);
    QCOMPARE(PageRectFor(tab, itemHeight), expected);
  }

  void pagesLieOnThePageRectangle() {
    CSettingsDlg dialog;
    const QRect tab = dialog.TabControl()->geometry();
    // The tab height is measured from the live bar, since it depends on style and font. A zero
    // here would let the comparison pass without testing the row offset.
    const int item = dialog.TabBar()->tabRect(0).height();
    QVERIFY(item > 0);
    QCOMPARE(dialog.PageRect(), PageRectFor(tab, item));
    for (int i = 0; i < CSettingsDlg::kPageCount; ++i)
      QCOMPARE(dialog.PageOfTab(i)->geometry(), dialog.PageRect());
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
    const QStringList texts{"PDF Info", "Encrypt", "Page setting", "Watermark", "高级"};
    // The picture number in the strip for each tab, which is not the tab number: tab 0 takes
    // picture 1 (x from 16) and tab 1 takes picture 0 (x from 0).
    const int icons[] = {1, 0, 2, 3, 4};
    const QImage strip = TabIconStrip();
    QCOMPARE(bar->count(), 5);
    QCOMPARE(bar->iconSize(), QSize(16, 16));
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(bar->tabText(i), texts[i]);
      // Images in different formats do not compare equal, so the pixmap's image is first brought
      // to the strip's format.
      const QImage shown = bar->tabIcon(i).pixmap(16, 16).toImage().convertToFormat(strip.format());
      QCOMPARE(shown, strip.copy(icons[i] * 16, 0, 16, 16));
    }
  }

  void iconStripIsFiveDistinctIcons() {
    const QImage strip = TabIconStrip();
    QCOMPARE(strip.size(), QSize(80, 16));
    for (int i = 0; i < 5; ++i) {
      const QImage icon = strip.copy(i * 16, 0, 16, 16);
      // A transparent ground with a drawing on it.
      int opaque = 0;
      for (int y = 0; y < 16; ++y) {
        // Only fully opaque pixels count; soft edges do not. The limits below ask for more than 30
        // of them but fewer than the full 16 * 16 = 256.
        for (int x = 0; x < 16; ++x) opaque += qAlpha(icon.pixel(x, y)) == 255 ? 1 : 0;
      }
      QVERIFY2(opaque > 30 && opaque < 256,
               qPrintable(QStringLiteral("icon %1: %2").arg(i).arg(opaque)));
      QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
      // Comparing with the earlier icons only still covers each pair once.
      for (int j = 0; j < i; ++j) QVERIFY(icon != strip.copy(j * 16, 0, 16, 16));
    }
    // The star is orange at its centre.
    const QColor centre = strip.pixelColor(8, 9);
    QVERIFY2(
        centre.red() > 200 && centre.green() > 90 && centre.green() < 220 && centre.blue() < 90,
        qPrintable(centre.name()));
    // The gear has a hole through its hub, and grey metal around it.
    QCOMPARE(qAlpha(strip.pixel(4 * 16 + 8, 8)), 0);
    // Column 4 * 16 + 8 = 72 is the middle of the fifth icon, four rows above the hole. Red and
    // blue less than 40 apart pass as grey.
    const QColor metal = strip.pixelColor(4 * 16 + 8, 4);
    QVERIFY2(qAlpha(metal.rgba()) == 255 && std::abs(metal.red() - metal.blue()) < 40,
             qPrintable(metal.name()));
  }

  void tabSwitchingShowsExactlyOnePage_data() {
    QTest::addColumn<QList<int>>("clicks");
    // The dialog opens on tab 0, so this row starts at 1 and comes back to 0 last.
    QTest::newRow("each in turn") << QList<int>{1, 2, 3, 4, 0};
    QTest::newRow("backwards") << QList<int>{4, 3, 2, 1, 0};
    // The second click lands on the tab already in front and must leave its page showing.
    QTest::newRow("same tab twice") << QList<int>{2, 2};
  }
  void tabSwitchingShowsExactlyOnePage() {
    QFETCH(QList<int>, clicks);
    auto dialog = Open(ConversionSettings{});
    QTabBar* bar = dialog->TabBar();
    QCOMPARE(bar->currentIndex(), 0);
    QCOMPARE(VisiblePages(*dialog), 1);
    QVERIFY(!dialog->PdfInfoPage()->isHidden());
    for (int tab : clicks) {
      // A real click at the tab's centre goes through the bar's own mouse handling, which
      // setCurrentIndex would bypass.
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
      QCOMPARE(bar->currentIndex(), tab);
      // One page not hidden, together with the next check that the clicked page is visible, proves
      // that no other page is left showing.
      QCOMPARE(VisiblePages(*dialog), 1);
      QVERIFY(dialog->PageOfTab(tab)->isVisible());
    }
  }
};

// The macro supplies main with a QApplication. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SettingsDialogLayoutTest)
#include "settings_dialog_layout_test.moc"
