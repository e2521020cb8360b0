// Preview latency: selects list rows holding large pictures, alternately,
// and measures from the selection to the pane's paint with the new picture,
// and the longest stretch the UI thread was busy meanwhile (from the gaps of
// a 1 ms timer). Prints one line per selection and a summary.
//   preview_bench_tool [--runs N] FILE...
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/gui_main/preview_bench_args.h"
#include "ui/drop_list_ctrl.h"
#include "ui/main_dlg.h"
#include "ui/preview_static.h"

using namespace tessaly::ui;
using namespace tessaly::preview_bench;

namespace {

// Loads the given pictures into the main dialog, then selects one row per run and spins the event
// loop until that row's picture is on screen. A run ends after two events in order: the pane's
// imageUpdated signal, which arms PaintProbe, and then a paint event that the armed probe sees. A
// timer in the same event loop notes the longest gap between its ticks. The figures of the runs
// gather in vectors for the closing summary.
class PaintProbe : public QObject {
 public:
  bool armed = false;
  bool painted = false;
  bool eventFilter(QObject*, QEvent* e) override {
    if (armed && e->type() == QEvent::Paint) painted = true;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const BenchArgs args = ParseBenchArgs(argc, argv, 10);
  const int runs = args.runs;
  const QStringList& files = args.files;
  // With one file r % 1 is 0 in every run, so no run would switch to a different picture.
  if (files.size() < 2) {
    std::fprintf(stderr, "usage: preview_bench_tool [--runs N] FILE FILE...\n");
    return 2;
  }
  QTemporaryDir dir;
  CMainDlg dlg(dir.filePath("PageSize.txt"));
  dlg.AddFiles(files);
  dlg.show();
  QEventLoop settle;
  QTimer::singleShot(300, &settle, &QEventLoop::quit);
  settle.exec();

  CPreviewStatic* pane = dlg.preview();
  PaintProbe probe;
  pane->installEventFilter(&probe);
  QTreeWidget* list = dlg.imageList();

  std::vector<double> latencies, busiest, selectCalls;
  for (int r = 0; r < runs; ++r) {
    const int row = r % static_cast<int>(files.size());
    bool updated = false;
    auto conn =
        QObject::connect(pane, &CPreviewStatic::imageUpdated, [&](bool) { updated = true; });
    probe.painted = false;
    probe.armed = false;

    QElapsedTimer clock;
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
    clock.start();
    ticker.start();
    list->clearSelection();
    list->topLevelItem(row)->setSelected(true);
    const qint64 selected = clock.nsecsElapsed();
    // The selection call runs outside the event loop, so no tick can fire during it. Its length is
    // entered as a gap by hand, and lastTick moves on so that the first tick doesn't count it
    // again.
    maxGap = std::max(maxGap, selected);
    lastTick = selected;
    while (!(updated && probe.painted)) {
      // Paints before the signal may still show the old state, so the probe counts them only from
      // here on.
      if (updated) probe.armed = true;
      app.processEvents(QEventLoop::WaitForMoreEvents);
      // The ticker's timeouts wake the waiting call, so this limit is checked even when no picture
      // arrives. A run that hits it still enters the figures, with about 10000 ms.
      if (clock.elapsed() > 10000) break;
    }
    const qint64 done = clock.nsecsElapsed();
    ticker.stop();
    QObject::disconnect(conn);
    const double latency = double(done) / 1e6;
    const double busy = double(maxGap) / 1e6;
    latencies.push_back(latency);
    busiest.push_back(busy);
    selectCalls.push_back(double(selected) / 1e6);
    std::printf("selection %2d (%s): painted after %7.1f ms; UI thread busy at most %5.1f ms\n", r,
                qPrintable(files[row].section('/', -1)), latency, busy);
  }
  std::printf(
      "median latency %.1f ms, worst %.1f ms; longest UI stretch %.1f ms; selection call median "
      "%.2f ms\n",
      Median(latencies), *std::max_element(latencies.begin(), latencies.end()),
      *std::max_element(busiest.begin(), busiest.end()), Median(selectCalls));
  std::printf("RESULT latency_median_ms=%.1f latency_worst_ms=%.1f ui_busy_max_ms=%.1f\n",
              Median(latencies), *std::max_element(latencies.begin(), latencies.end()),
              *std::max_element(busiest.begin(), busiest.end()));
  return 0;
}
