#!/usr/bin/env bash
# Searchable pages: tessaly-cli --ocr eng against Tesseract's own searchable
# PDFs (`tesseract PAGE out pdf`, one process a page, its threads off as
# ours are) on the same machine, over ten 300-dpi text pages:
#   - PNG pages: tessaly's default run (the picture a quality-99 JPEG)
#     against Tesseract's (which stores a PNG's pixels with Flate);
#   - the same pages as colour JPEGs: tessaly's default run (transcoded row
#     by row, recognised from that one decode) and --lossless (the JPEG kept
#     as it is, as Tesseract keeps it) against Tesseract's.
# Both recognise with the same engine settings (LSTM, automatic page
# segmentation, inverted lines tried): the figures compare the runs around it.
# The runs are alternated, REPEAT times (default 5); the table gives the
# medians of wall and CPU time (user + system) and the load.
#   bench/run ocr     (TESSALY_BENCH_BIN=DIR uses the tessaly-cli built there)
# Goals: one worker within 1.25 x Tesseract's time; two workers within
# 0.6 x one worker's.
: "${REPEAT:=5}"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -n "${TESSALY_BENCH_BIN:-}" ]; then
  bin=$TESSALY_BENCH_BIN
else
  (cd "$root" && TESSALY_BUILD_TYPE=Release TESSALY_BUILD_TARGETS=tessaly-cli \
    script/build build-release >/dev/null)
  bin=$root/build-release/bin
fi
cli=$bin/tessaly-cli
work=${BENCH_WORK:-$root/build/bench-work}/ocr
mkdir -p "$work/pages" "$work/jpeg" "$work/tess"

# Ten A4-wide pages of text at about 300 dpi: pbmtext's built-in font,
# enlarged four times and smoothed; and each as a colour JPEG (dark blue
# ink on cream paper, quality 85, 4:2:0), as a scanner stores a page.
for i in $(seq -w 1 10); do
  page=$work/pages/p$i.png
  if [ ! -f "$page" ]; then
    for l in $(seq 1 36); do
      echo "Page $i line $l: the quick brown fox jumps over the lazy dog again"
    done | pbmtext -builtin bdf -lspace 6 2>/dev/null |
      pnmpad -white -left 40 -right 40 -top 40 -bottom 40 | pnmdepth 255 2>/dev/null |
      pamscale 4 -filter sinc | pnmtopng >"$page"
  fi
  jpeg=$work/jpeg/p$i.jpg
  [ -f "$jpeg" ] || pngtopnm "$page" | pgmtoppm "#102040-#fff8e8" | cjpeg -quality 85 >"$jpeg"
done
echo "  input: ten text pages, $(pngtopnm "$work/pages/p01.png" | pnmfile)"
echo "  $(tesseract --version 2>&1 | head -1), ${REPEAT} alternated runs each"
load_note

pngs=("$work"/pages/p*.png)
jpegs=("$work"/jpeg/p*.jpg)
# Tesseract's own searchable PDF of each page, one after the other.
each=$work/tesseract-each.sh
cat >"$each" <<'SH'
out=$1; shift
for p in "$@"; do OMP_THREAD_LIMIT=1 tesseract "$p" "$out/tess-$(basename "$p")" pdf >/dev/null 2>&1; done
SH

PAIR_A=("$cli" -q -y --jobs 1 --ocr eng -o "$work/one.pdf" "${pngs[@]}")
PAIR_A_FRESH=$work/one.pdf
PAIR_B=("$cli" -q -y --jobs 2 --ocr eng -o "$work/two.pdf" "${pngs[@]}")
PAIR_B_FRESH=$work/two.pdf
PAIR_C=(bash "$each" "$work/tess" "${pngs[@]}")
PAIR_C_FRESH=""
measure_pair png_j1 png_j2 png_tess
load_note

PAIR_A=("$cli" -q -y --jobs 1 --ocr eng -o "$work/jpeg-default.pdf" "${jpegs[@]}")
PAIR_A_FRESH=$work/jpeg-default.pdf
PAIR_B=("$cli" -q -y --jobs 1 --lossless --ocr eng -o "$work/jpeg-lossless.pdf" "${jpegs[@]}")
PAIR_B_FRESH=$work/jpeg-lossless.pdf
PAIR_C=(bash "$each" "$work/tess" "${jpegs[@]}")
measure_pair jpeg_j1 jpeg_lossless_j1 jpeg_tess
load_note

row() {  # NAME LABEL [REFERENCE]
  local wall cpu
  wall=$(median "$1")
  cpu=$(median_cpu "$1")
  printf '  %-50s %8.3f %8.3f %8.2f %8s\n' "$2" "$wall" "$(awk -v w="$wall" 'BEGIN{ print w / 10 }')" \
    "$cpu" "${3:+$(median_ratio "$1" "$3")}"
}
printf '  %-50s %8s %8s %8s %8s\n' "medians" "wall (s)" "per page" "CPU (s)" "ratio"
row png_tess "PNG: tesseract PAGE out pdf, each page"
row png_j1 "PNG: tessaly-cli --ocr eng, 1 worker" png_tess
row png_j2 "PNG: tessaly-cli --ocr eng, 2 workers" png_j1
row jpeg_tess "JPEG: tesseract PAGE out pdf, each page"
row jpeg_j1 "JPEG: tessaly-cli --ocr eng, 1 worker" jpeg_tess
row jpeg_lossless_j1 "JPEG: tessaly-cli --lossless --ocr eng, 1 worker" jpeg_tess
check "PNG: one worker / tesseract (medians)" "$(median_ratio png_j1 png_tess)" "<=" 1.25
check "PNG: two workers / one worker (medians)" "$(median_ratio png_j2 png_j1)" "<=" 0.6
check "JPEG: one worker / tesseract (medians)" "$(median_ratio jpeg_j1 jpeg_tess)" "<=" 1.25
check "JPEG: --lossless one worker / tesseract" "$(median_ratio jpeg_lossless_j1 jpeg_tess)" "<=" 1.25
words() { for f in "$@"; do pdftotext "$f" -; done | wc -w; }
echo "  words read back by pdftotext: tessaly $(words "$work/one.pdf"), tesseract" \
  "$(words "$work"/tess/tess-p*.png.pdf) (PNG); tessaly $(words "$work/jpeg-lossless.pdf")," \
  "tesseract $(words "$work"/tess/tess-p*.jpg.pdf) (JPEG)"

# Cancel: SIGINT while two workers recognise; the run must be gone within
# 0.5 s (Tesseract's cancel callback reaches the page being recognised).
worst=0
for delay in 1.3 2.1 3.7; do
  rm -f "$work/cancel.pdf"
  "$cli" -q -y --jobs 2 --ocr eng -o "$work/cancel.pdf" "${pngs[@]}" >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  t0=$EPOCHREALTIME
  kill -INT "$pid"
  wait "$pid" || true
  t1=$EPOCHREALTIME
  worst=$(awk -v a="$t0" -v b="$t1" -v w="$worst" 'BEGIN{ d = b - a; printf "%.3f", (d > w ? d : w) }')
done
check "cancel, slowest of three (s)" "$worst" "<=" 0.5
