#!/usr/bin/env bash
# tessaly-cli --lossless against img2pdf (which also embeds JPEGs unchanged
# and PNG image data as it is) on the inputs of bench/run_cli.sh: 40 JPEG
# photos 4:2:0, 12 JPEG photos 4:4:4, 40 PNG screenshots, a 20-page grey
# TIFF (bench/inputs.sh). Two workers. For each set: best wall time of
# three runs, peak memory, and the output's size; the targets are time
# <= 1.0x img2pdf's and size <= 1.05x img2pdf's. The default quality-99
# JPEG pages are measured too, for the record.
#   TESSALY_BENCH_BIN  folder holding tessaly-cli (default: a Release build in build-release/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/inputs.sh"

for tool in img2pdf djpeg cjpeg /usr/bin/convert pdfimages qpdf tiffcp pnmtotiff pbmtext; do
  command -v "$tool" >/dev/null || { echo "bench: $tool missing (run bench/run)" >&2; exit 1; }
done
bin=${TESSALY_BENCH_BIN:-$(bench_build)}
cli=$bin/tessaly-cli
work=${BENCH_WORK:-/tmp/tessaly-bench}
in=$work/run_cli/in  # the same inputs as bench/run_cli.sh, made once
out=$work/lossless/out
mkdir -p "$out"
[ -f "$in/.done" ] && [ -n "$(ls "$in/photos444" 2>/dev/null)" ] || make_inputs "$in"

declare -A files
files[photos]=$(printf '%s\n' "$in"/photos/*.jpg)
files[photos444]=$(printf '%s\n' "$in"/photos444/*.jpg)
files[screens]=$(printf '%s\n' "$in"/screens/*.png)
files[tiff]=$in/scan20.tif
sets=(photos photos444 screens tiff)

declare -A size
bytes() { stat -c %s "$1"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "bench: load average before: $(load) (other work on the machine skews every figure)"
for set in "${sets[@]}"; do
  mapfile -t list <<<"${files[$set]}"
  echo "-- $set (${#list[@]} files, $(du -cb "${list[@]}" | tail -1 | cut -f1) bytes)"
  measure "${set}_lossless" "$cli" -q -y -j2 --lossless -o "$out/${set}_lossless.pdf" "${list[@]}"
  measure "${set}_img2pdf" img2pdf -o "$out/${set}_img2pdf.pdf" "${list[@]}"
  REPEAT=1 measure "${set}_jpeg99" "$cli" -q -y -j2 -o "$out/${set}_jpeg99.pdf" "${list[@]}"
  for kind in lossless img2pdf jpeg99; do
    size[${set}_$kind]=$(bytes "$out/${set}_$kind.pdf")
  done
  qpdf --check "$out/${set}_lossless.pdf" >/dev/null
  pages=$(qpdf --show-npages "$out/${set}_lossless.pdf")
  want=$(qpdf --show-npages "$out/${set}_img2pdf.pdf")
  [ "$pages" = "$want" ] || { echo "bench: $set: $pages pages, img2pdf $want" >&2; exit 1; }
  echo "   images as pdfimages lists them (coding colour bits: count):"
  pdfimages -list "$out/${set}_lossless.pdf" | awk 'NR > 2 { n[$9 " " $6 " " $8]++ }
    END { for (k in n) printf "     %s: %d\n", k, n[k] }'
done

size_ratio() { awk -v a="${size[$1]}" -v b="${size[$2]}" 'BEGIN{ printf "%.3f", a/b }'; }
echo
echo "bench: load average after: $(load)"
printf '  %-40s %12s %12s %12s\n' "output size (bytes)" lossless img2pdf "quality 99"
for set in "${sets[@]}"; do
  printf '  %-40s %12d %12d %12d\n' "$set" "${size[${set}_lossless]}" "${size[${set}_img2pdf]}" \
    "${size[${set}_jpeg99]}"
done
printf '  %-40s %12s %12s\n' "peak memory (KiB)" lossless img2pdf
for set in "${sets[@]}"; do
  printf '  %-40s %12d %12d\n' "$set" "${BENCH_RSS[${set}_lossless]}" "${BENCH_RSS[${set}_img2pdf]}"
done
echo "targets (two workers against img2pdf)"
for set in "${sets[@]}"; do
  check "$set: time lossless / img2pdf" "$(ratio "${set}_lossless" "${set}_img2pdf")" "<=" 1.0
  check "$set: size lossless / img2pdf" "$(size_ratio "${set}_lossless" "${set}_img2pdf")" "<=" 1.05
done
echo "for the record: the default quality-99 JPEG pages"
for set in "${sets[@]}"; do
  printf '  %-52s %8s\n' "$set: time quality 99 / lossless" "$(ratio "${set}_jpeg99" "${set}_lossless")"
  printf '  %-52s %8s\n' "$set: size quality 99 / lossless" "$(size_ratio "${set}_jpeg99" "${set}_lossless")"
done
