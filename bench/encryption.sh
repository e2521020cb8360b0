#!/usr/bin/env bash
# What encryption adds to a page: AES-256 against RC4-128 and against none.
#   bench/run encryption     (TESSALY_BENCH_BIN=DIR uses the tools built there)
# Two figures, both CPU seconds (user + system, steadier than wall time on a
# shared machine), per page from the difference of a long and a short run so
# that start-up cancels out:
#   - the PDF side alone (pdf_output_bench: embedding a 2400 x 1800 photo
#     JPEG, page, bookmark; 200 pages against 20);
#   - a whole converted page (tessaly-cli, one worker: decoding the photo,
#     the quality-99 JPEG, the PDF side; 28 photos against 4), with its peak
#     memory.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -n "${TESSALY_BENCH_BIN:-}" ]; then
  bin=$TESSALY_BENCH_BIN
else
  # Only the two tools, in Release.
  cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build-release" --parallel 2 --target tessaly-cli pdf_output_bench >/dev/null
  bin=$root/build-release/bin
fi
work=${BENCH_WORK:-$root/build/bench-work}/encryption
mkdir -p "$work/photos"
tool=$bin/pdf_output_bench
cli=$bin/tessaly-cli
modes=(none rc4-128 aes-256)

photo=$work/photo.jpg
[ -f "$photo" ] || "$tool" --make-jpeg "$photo" 2400 1800
for i in $(seq -w 1 28); do [ -f "$work/photos/p$i.jpg" ] || cp "$photo" "$work/photos/p$i.jpg"; done
echo "  input: a $(stat -c %s "$photo")-byte 2400 x 1800 photo JPEG"

per_page() { # NAME LONG SHORT PAGES: CPU ms per page
  awk -v a="${BENCH_CPU[$1 $2]}" -v b="${BENCH_CPU[$1 $3]}" -v n="$4" \
    'BEGIN{ printf "%.2f", (a - b) / n * 1000 }'
}

echo "  the PDF side alone:"
for mode in "${modes[@]}"; do
  for pages in 20 200; do cpu "pdf $mode $pages" "$tool" "$work/out.pdf" "$photo" "$pages" "$mode"; done
done

cli_args() { # MODE: the flags of that mode
  case $1 in
    none) ;;
    rc4-128) echo "--encrypt --key-length 128" ;;
    aes-256) echo "--encryption aes-256" ;;
  esac
}
echo "  whole converted pages:"
for mode in "${modes[@]}"; do
  # shellcheck disable=SC2046
  for n in 4 28; do
    cpu "cli $mode $n" env TESSALY_USER_PASSWORD=user TESSALY_OWNER_PASSWORD=owner \
      "$cli" -q -y -j 1 -o "$work/out.pdf" $(cli_args "$mode") $(ls "$work"/photos/*.jpg | head -n "$n")
  done
  # shellcheck disable=SC2046
  measure "cli $mode 28 pages (wall, peak RSS)" env TESSALY_USER_PASSWORD=user \
    TESSALY_OWNER_PASSWORD=owner "$cli" -q -y -j 1 -o "$work/out.pdf" $(cli_args "$mode") \
    "$work"/photos/*.jpg
done
rm -f "$work/out.pdf"

echo
for mode in "${modes[@]}"; do
  printf '  CPU per page (ms), %-8s PDF side %8s   whole page %8s\n' "$mode" \
    "$(per_page "pdf $mode" 200 20 180)" "$(per_page "cli $mode" 28 4 24)"
done
pdf_none=$(per_page "pdf none" 200 20 180)
pdf_rc4=$(per_page "pdf rc4-128" 200 20 180)
pdf_aes=$(per_page "pdf aes-256" 200 20 180)
page_none=$(per_page "cli none" 28 4 24)
page_rc4=$(per_page "cli rc4-128" 28 4 24)
page_aes=$(per_page "cli aes-256" 28 4 24)
awk -v a="$pdf_aes" -v r="$pdf_rc4" -v n="$pdf_none" 'BEGIN{
  printf "  PDF side: AES-256 adds %.2f ms a page to no encryption, %.2f ms to RC4-128\n", a - n, a - r }'
awk -v a="$page_aes" -v r="$page_rc4" -v n="$page_none" 'BEGIN{
  printf "  whole page: AES-256 adds %.2f ms a page (%.1f%%) to no encryption, %.2f ms (%.1f%%) to RC4-128\n",
    a - n, (a - n) / n * 100, a - r, (a - r) / r * 100 }'
check "AES-256's extra CPU over RC4-128, share of a whole page" \
  "$(awk -v a="$page_aes" -v r="$page_rc4" 'BEGIN{ printf "%.3f", (a - r) / r }')" "<=" 0.05
check "peak RSS, AES-256 / no encryption" \
  "$(rss_ratio "cli aes-256 28 pages (wall, peak RSS)" "cli none 28 pages (wall, peak RSS)")" "<=" 1.05
