#!/usr/bin/env bash
# Searchable pages: tessaly-cli --ocr eng on ten 300-dpi text pages against
# Tesseract's own searchable PDFs (`tesseract PAGE out pdf`, page by page)
# on the same machine.
#   bench/run ocr     (TESSALY_BENCH_BIN=DIR uses the tessaly-cli built there)
# Goals: one worker within 1.25 x Tesseract's time; two workers within
# 0.6 x one worker's.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -n "${TESSALY_BENCH_BIN:-}" ]; then
  bin=$TESSALY_BENCH_BIN
else
  cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build-release" --parallel 2 --target tessaly-cli >/dev/null
  bin=$root/build-release/bin
fi
cli=$bin/tessaly-cli
work=${BENCH_WORK:-$root/build/bench-work}/ocr
mkdir -p "$work/pages"

# Ten A4-wide pages of text at about 300 dpi: pbmtext's built-in font,
# enlarged four times and smoothed.
for i in $(seq -w 1 10); do
  page=$work/pages/p$i.png
  [ -f "$page" ] && continue
  for l in $(seq 1 36); do
    echo "Page $i line $l: the quick brown fox jumps over the lazy dog again"
  done | pbmtext -builtin bdf -lspace 6 2>/dev/null |
    pnmpad -white -left 40 -right 40 -top 40 -bottom 40 | pnmdepth 255 2>/dev/null |
    pamscale 4 -filter sinc | pnmtopng > "$page"
done
echo "  input: ten text pages, $(pngtopnm "$work/pages/p01.png" | pnmfile)"

pages=("$work"/pages/p*.png)
# Tesseract's own searchable PDF of each page, one after the other, its
# threads off as ours are.
each=$work/tesseract-each.sh
cat > "$each" <<'SH'
out=$1; shift
for p in "$@"; do OMP_THREAD_LIMIT=1 tesseract "$p" "$out/tess-$(basename "$p" .png)" pdf >/dev/null 2>&1; done
SH

FRESH=$work/one.pdf measure "tessaly-cli --ocr eng, 1 worker" \
  "$cli" -q -y --jobs 1 --ocr eng -o "$work/one.pdf" "${pages[@]}"
FRESH=$work/two.pdf measure "tessaly-cli --ocr eng, 2 workers" \
  "$cli" -q -y --jobs 2 --ocr eng -o "$work/two.pdf" "${pages[@]}"
measure "tesseract PAGE out pdf, each page" bash "$each" "$work" "${pages[@]}"
check "one worker / tesseract" \
  "$(ratio "tessaly-cli --ocr eng, 1 worker" "tesseract PAGE out pdf, each page")" "<=" 1.25
check "two workers / one worker" \
  "$(ratio "tessaly-cli --ocr eng, 2 workers" "tessaly-cli --ocr eng, 1 worker")" "<=" 0.6
words=$(pdftotext "$work/one.pdf" - | wc -w)
echo "  words read back by pdftotext from tessaly-cli's PDF: $words"

# Cancel: SIGINT while two workers recognise; the run must be gone within
# 0.5 s (Tesseract's cancel callback reaches the page being recognised).
worst=0
for delay in 1.3 2.1 3.7; do
  rm -f "$work/cancel.pdf"
  "$cli" -q -y --jobs 2 --ocr eng -o "$work/cancel.pdf" "${pages[@]}" >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  t0=$EPOCHREALTIME
  kill -INT "$pid"
  wait "$pid" || true
  t1=$EPOCHREALTIME
  worst=$(awk -v a="$t0" -v b="$t1" -v w="$worst" 'BEGIN{ d = b - a; printf "%.3f", (d > w ? d : w) }')
done
check "cancel, slowest of three (s)" "$worst" "<=" 0.5
