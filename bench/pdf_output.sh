#!/usr/bin/env bash
# PDF output: memory stays bounded by one page, and writing a page costs
# little beyond copying its JPEG, with and without RC4 encryption.
#   bench/run pdf_output      (BENCH_BUILD=DIR uses another build folder)
# Per-page figures are CPU seconds (user + system) of (500 pages - 20 pages)
# / 480, so start-up cancels out and a busy machine does not skew them.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD:-$root/build-release}
work=${BENCH_WORK:-$root/build/bench-work}/pdf_output
mkdir -p "$work"

# Only the benchmark's own tool, in Release.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target pdf_output_bench >/dev/null
tool=$build/bin/pdf_output_bench

# Photo-like JPEGs: 1200 x 900 (about 0.65 MB) and 2400 x 1800 (about 2.6 MB).
small=$work/photo.jpg
large=$work/photo-large.jpg
[ -f "$small" ] || "$tool" --make-jpeg "$small" 1200 900
[ -f "$large" ] || "$tool" --make-jpeg "$large" 2400 1800
echo "  inputs: $(stat -c %s "$small") and $(stat -c %s "$large") bytes per page"

for mode in none rc4-40 rc4-128; do
  for pages in 20 500; do
    measure "$mode $pages pages" "$tool" "$work/out.pdf" "$small" "$pages" "$mode"
    cpu "$mode $pages" "$tool" "$work/out.pdf" "$small" "$pages" "$mode"
  done
done
measure "none 500 large pages" "$tool" "$work/out.pdf" "$large" 500 none
rm -f "$work/out.pdf"

echo
echo "  memory:"
for mode in none rc4-40 rc4-128; do
  check "peak RSS 500/20 pages ($mode)" "$(rss_ratio "$mode 500 pages" "$mode 20 pages")" "<=" 1.10
done
check "peak RSS 500 pages, 4x larger JPEG / small" \
  "$(rss_ratio "none 500 large pages" "none 500 pages")" "<=" 1.10
awk -v a="${BENCH_RSS[none 500 pages]}" -v b="${BENCH_RSS[none 20 pages]}" \
  'BEGIN{ printf "  growth per page: %.1f KiB (document structure kept until Close)\n", (a - b) / 480 }'

per_page() { # CPU ms per page
  awk -v a="${BENCH_CPU[$1 500]}" -v b="${BENCH_CPU[$1 20]}" 'BEGIN{ printf "%.3f", (a - b) / 480 * 1000 }'
}
plain=$(per_page none)
echo
echo "  CPU per page (ms): embedding alone $plain, rc4-40 $(per_page rc4-40), rc4-128 $(per_page rc4-128)"
for mode in rc4-40 rc4-128; do
  extra=$(awk -v e="$(per_page $mode)" -v p="$plain" 'BEGIN{ printf "%.3f", (e - p) / p }')
  check "encryption's extra CPU per page ($mode)" "$extra" "<=" 0.30
done

# For scale: what a conversion run spends per page before the PDF side, the
# re-encoding of the frame as a quality-99 JPEG (libjpeg-turbo's cjpeg).
if command -v djpeg >/dev/null && command -v cjpeg >/dev/null; then
  djpeg "$small" >"$work/photo.ppm"
  loop='for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do "$@"; done'
  cpu "reencode 0" sh -c "$loop" sh true
  cpu "reencode 20" sh -c "$loop" sh cjpeg -quality 99 -outfile /dev/null "$work/photo.ppm"
  reencode=$(awk -v a="${BENCH_CPU[reencode 20]}" -v b="${BENCH_CPU[reencode 0]}" \
    'BEGIN{ printf "%.3f", (a - b) / 20 * 1000 }')
  echo "  re-encoding one such frame at quality 99: $reencode ms CPU"
  for mode in rc4-40 rc4-128; do
    extra=$(awk -v e="$(per_page $mode)" -v p="$plain" -v r="$reencode" \
      'BEGIN{ printf "%.3f", (e - p) / (p + r) }')
    check "encryption's extra CPU per converted page ($mode)" "$extra" "<=" 0.30
  done
fi
