#!/usr/bin/env bash
# Preview pane: from selecting a list row holding a 24-megapixel JPEG to the
# pane painted with it (target 100 ms), and the longest stretch the UI
# thread is busy meanwhile (target 16 ms). Runs the main window offscreen.
#   PREVIEW_BENCH_TOOL=path  use an already built preview_bench_tool
source "$(dirname "$0")/lib.sh"
work=${BENCH_WORK:-/tmp/tessaly-bench}/preview
mkdir -p "$work"
tool=${PREVIEW_BENCH_TOOL:-}
if [ -z "$tool" ]; then tool="$(bench_build)/preview_bench_tool"; fi
cd "$work"

# Two different 24-megapixel photos (6000 x 4000, quality 92, 4:2:0), so
# every selection decodes afresh.
for seed in 11 12; do
  if [ ! -f "photo$seed.jpg" ]; then
    make_photo "photo$seed.ppm" "$seed" 0.06
    cjpeg -quality 92 -outfile "photo$seed.jpg" "photo$seed.ppm"
    rm -f "photo$seed.ppm"
  fi
done

out=$(QT_QPA_PLATFORM=offscreen "$tool" --runs 12 "$PWD/photo11.jpg" "$PWD/photo12.jpg")
echo "$out" | grep -v '^RESULT'
result=$(echo "$out" | grep '^RESULT')
get() { echo "$result" | tr ' ' '\n' | awk -F= -v k="$1" '$1 == k {print $2}'; }
check "selection to paint, median (ms)" "$(get latency_median_ms)" "<=" 100
check "selection to paint, worst (ms)" "$(get latency_worst_ms)" "<=" 100
check "UI thread busy at most (ms)" "$(get ui_busy_max_ms)" "<=" 16
