// A slow preview and a newer selection: with a slow picture (a 120-megapixel
// PNG) and a quick one in the list, measures per run
//   - how long the slow picture takes to show, and when the loading sign
//     appears meanwhile;
//   - after selecting the slow one and, 300 ms later, the quick one, how long
//     the quick one takes to show (the slow decode is told to stop);
// and the longest stretch the UI thread was busy (gaps of a 1 ms timer).
//   preview_supersede_bench_tool [--runs N] SLOW QUICK
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "tests/gui_main/preview_bench_args.h"
#include "ui/drop_list_ctrl.h"
#include "ui/main_dlg.h"
#include "ui/preview_static.h"

using namespace tessaly::ui;
using namespace tessaly::preview_bench;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const BenchArgs args = ParseBenchArgs(argc, argv, 5);
  const int runs = args.runs;
  const QStringList& files = args.files;
  if (files.size() != 2) {
    std::fprintf(stderr, "usage: preview_supersede_bench_tool [--runs N] SLOW QUICK\n");
    return 2;
  }
  QTemporaryDir dir;
  CMainDlg dlg(dir.filePath("PageSize.txt"));
  dlg.AddFiles(files);
  dlg.show();
  CPreviewStatic* pane = dlg.preview();
  QTreeWidget* list = dlg.imageList();

  QElapsedTimer clock;
  clock.start();
  qint64 lastTick = 0;
  qint64 maxGap = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    maxGap = std::max(maxGap, now - lastTick);
    lastTick = now;
  });
  const auto waitUntil = [&](const std::function<bool()>& done, qint64 limitMs) {
    const qint64 end = clock.elapsed() + limitMs;
    while (!done() && clock.elapsed() < end) app.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
  };
  const auto select = [&](int row) {
    list->clearSelection();
    list->topLevelItem(row)->setSelected(true);
  };
  const auto shows = [&](int row) {
    return [&, row] { return !pane->loading() && pane->shownPath() == files[row]; };
  };
  select(1);
  if (!waitUntil(shows(1), 10000)) return 1;
  ticker.start();
  lastTick = clock.nsecsElapsed();
  maxGap = 0;

  std::vector<double> slow, sign, superseded;
  bool slowEverShown = false;
  for (int r = 0; r < runs; ++r) {
    // The slow picture on its own.
    qint64 t0 = clock.nsecsElapsed();
    qint64 signAt = -1;
    select(0);
    const bool ok = waitUntil(
        [&] {
          if (signAt < 0 && pane->loadingSignShown()) signAt = clock.nsecsElapsed();
          return shows(0)();
        },
        60000);
    if (!ok) return 1;
    slow.push_back(double(clock.nsecsElapsed() - t0) / 1e6);
    sign.push_back(signAt < 0 ? -1 : double(signAt - t0) / 1e6);
    select(1);
    if (!waitUntil(shows(1), 10000)) return 1;

    // The slow one, then 300 ms later the quick one.
    select(0);
    waitUntil([] { return false; }, 300);
    auto conn = QObject::connect(pane, &CPreviewStatic::imageUpdated, [&](bool) {
      if (pane->shownPath() == files[0]) slowEverShown = true;
    });
    t0 = clock.nsecsElapsed();
    select(1);
    if (!waitUntil(shows(1), 60000)) return 1;
    superseded.push_back(double(clock.nsecsElapsed() - t0) / 1e6);
    waitUntil([] { return false; }, 200);
    QObject::disconnect(conn);
    std::printf("run %d: slow picture %.0f ms (sign at %.0f ms); quick one after it %.1f ms\n", r,
                slow.back(), sign.back(), superseded.back());
  }
  std::printf(
      "RESULT slow_median_ms=%.0f sign_median_ms=%.0f superseded_median_ms=%.1f "
      "superseded_worst_ms=%.1f ui_busy_max_ms=%.1f slow_shown_after_newer=%d\n",
      Median(slow), Median(sign), Median(superseded),
      *std::max_element(superseded.begin(), superseded.end()), double(maxGap) / 1e6,
      slowEverShown ? 1 : 0);
  return 0;
}
