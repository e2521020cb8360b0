#!/usr/bin/env bash
# Many small pages: tessaly-cli on 10, 1 000 and 10 000 one-pixel JPEG
# frames, plain and RC4-encrypted, one worker; and on 1 000 and 10 000 of
# them under as many different file names. The cost of a page must not
# grow with the pages before it (CPU time per page at 10 000 within 1.5x of
# that at 1 000) and memory must stay flat. Per-page figures are CPU seconds
# (user + system) with the 10-page run taken off, so start-up cancels out
# and a busy machine skews them less than wall time.
#   TESSALY_BENCH_BIN  folder holding tessaly-cli (default: a Release build in build-release/)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_tools cjpeg qpdf
bin=${TESSALY_BENCH_BIN:-$(bench_build)}
cli=$bin/tessaly-cli
work=${BENCH_WORK:-/tmp/tessaly-bench}/many_pages
mkdir -p "$work"
cd "$work"
printf 'P6\n1 1\n255\n\x80\x40\x20' | cjpeg -quality 92 >pixel.jpg
printf 'secret' >password

echo "bench: load average $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine skews every figure)"
for mode in plain rc4; do
  extra=()
  [ "$mode" = rc4 ] && extra=(--encrypt --user-password-file password)
  for n in 10 1000 10000; do
    args=()
    for ((i = 0; i < n; i++)); do args+=(pixel.jpg); done
    run=("$cli" -q -y -j1 "${extra[@]}" -o "$mode$n.pdf" "${args[@]}")
    REPEAT=$([ "$n" -ge 10000 ] && echo 1 || echo 3) cpu "$mode $n" "${run[@]}"
    REPEAT=1 measure "$mode $n pages" "${run[@]}"
    printf '  %-40s %8.3f s CPU\n' "$mode $n pages" "${BENCH_CPU[$mode $n]}"
  done
  pw=()
  [ "$mode" = rc4 ] && pw=(--password=secret)
  qpdf "${pw[@]}" --check "${mode}10000.pdf" >/dev/null ||
    { echo "bench: ${mode}10000.pdf fails qpdf --check" >&2; exit 1; }
  [ "$(qpdf "${pw[@]}" --show-npages "${mode}10000.pdf")" = 10000 ] ||
    { echo "bench: ${mode}10000.pdf lacks pages" >&2; exit 1; }
done
# Different file names, as a folder of photos gives them (hard links to the
# one pixel, names of a phone's or a camera's length): the run reads the
# names where the command line holds them, so memory grows by what the
# kernel keeps of the arguments (a name's bytes and a pointer a page) and
# by the few bytes a page the writer needs for the end of the file.
mkdir -p names
for ((i = 1; i <= 10000; i++)); do
  name=$(printf 'names/holiday-2026-harbour-and-old-town-photo-%05d.jpg' "$i")
  [ -e "$name" ] || ln pixel.jpg "$name" 2>/dev/null || cp pixel.jpg "$name"
done
for n in 1000 10000; do
  mapfile -t args < <(printf 'names/holiday-2026-harbour-and-old-town-photo-%05d.jpg\n' $(seq 1 "$n"))
  REPEAT=3 measure "names $n pages" "$cli" -q -y -j1 -o "names$n.pdf" "${args[@]}"
done
[ "$(qpdf --show-npages names10000.pdf)" = 10000 ] ||
  { echo "bench: names10000.pdf lacks pages" >&2; exit 1; }
# The PDF output alone (the benchmark's document writer): no command line,
# no list of file names, only the document.
if [ -x "$bin/pdf_output_bench" ]; then
  for n in 1000 10000; do
    REPEAT=1 measure "writer $n pages" "$bin/pdf_output_bench" "writer$n.pdf" pixel.jpg "$n" none
  done
fi
rm -f ./*.pdf

per_page() {  # CPU ms per page at N pages, the 10-page run taken off
  awk -v a="${BENCH_CPU[$1 $2]}" -v b="${BENCH_CPU[$1 10]}" -v n="$2" \
    'BEGIN{ printf "%.4f", (a - b) / (n - 10) * 1000 }'
}
echo
for mode in plain rc4; do
  p1=$(per_page $mode 1000)
  p10=$(per_page $mode 10000)
  echo "  $mode: CPU per page $p1 ms at 1 000 pages, $p10 ms at 10 000"
  check "$mode: CPU per page, 10 000 / 1 000 pages" \
    "$(awk -v a="$p10" -v b="$p1" 'BEGIN{ printf "%.3f", a / b }')" "<=" 1.5
  check "$mode: peak RSS, 10 000 / 1 000 pages" \
    "$(rss_ratio "$mode 10000 pages" "$mode 1000 pages")" "<=" 1.10
done
awk -v a="${BENCH_RSS[plain 10000 pages]}" -v b="${BENCH_RSS[plain 1000 pages]}" \
  'BEGIN{ printf "  growth per page: %.0f bytes (its row, its place in the pages list and the cross-reference)\n", (a - b) * 1024 / 9000 }'
check "10 000 different file names / 1 000: peak RSS" \
  "$(rss_ratio "names 10000 pages" "names 1000 pages")" "<=" 1.10
if [ -n "${BENCH_RSS[writer 1000 pages]:-}" ]; then
  check "PDF output alone: peak RSS, 10 000 / 1 000 pages" \
    "$(rss_ratio "writer 10000 pages" "writer 1000 pages")" "<=" 1.10
fi
