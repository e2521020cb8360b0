#!/usr/bin/env bash
# Preview pane: from selecting a list row holding a 24-megapixel JPEG to the
# pane painted with it (target 100 ms), and the longest stretch the UI
# thread is busy meanwhile (target 16 ms). Then a slow picture (a
# 120-megapixel PNG, seconds to decode): the loading sign shows after its
# 150 ms delay, and a row selected while it decodes is shown at once (target
# 100 ms) rather than after the slow decode. Runs the main window offscreen.
#   PREVIEW_BENCH_TOOL=path  use an already built preview_bench_tool (and
#                            preview_supersede_bench_tool beside it)
source "$(dirname "$0")/lib.sh"
work=${BENCH_WORK:-/tmp/tessaly-bench}/preview
mkdir -p "$work"
tool=${PREVIEW_BENCH_TOOL:-}
if [ -z "$tool" ]; then tool="$(bench_build)/preview_bench_tool"; fi
supersede_tool="$(dirname "$tool")/preview_supersede_bench_tool"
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

# 12000 x 10000, made from the first photo, stored with light compression.
if [ ! -f slow120.png ]; then
  djpeg photo11.jpg | pamscale -xsize 12000 -ysize 10000 | pnmtopng -compression 1 >slow120.png
fi
out=$(QT_QPA_PLATFORM=offscreen "$supersede_tool" --runs 5 "$PWD/slow120.png" "$PWD/photo12.jpg")
echo "$out" | grep -v '^RESULT'
result=$(echo "$out" | grep '^RESULT')
echo "  slow picture shown after, median: $(get slow_median_ms) ms"
check "loading sign after, median (ms)" "$(get sign_median_ms)" "<=" 200
check "newer row shown during a slow decode, worst (ms)" "$(get superseded_worst_ms)" "<=" 100
check "UI thread busy at most, slow picture (ms)" "$(get ui_busy_max_ms)" "<=" 16
check "superseded picture never shown" "$(get slow_shown_after_newer)" "<=" 0
