#!/usr/bin/env bash
# tessaly-cli --lossless against img2pdf (which also embeds JPEGs and G4
# strips unchanged and PNG image data as it is), on inputs made once:
#   g4scans   a 20-page TIFF of scanned A4 text at 300 dpi, one CCITT group 4
#             strip a page (blurred, noisy, thresholded: as a scanner gives)
#   screens   12 PNG screenshots of 24-bit colour, 1920x1080
#   palette   the same screenshots as palette PNGs (at most 256 colours)
#   rotated   8 JPEG photos, 4000x3000, EXIF orientation 6 (a portrait phone
#             photo), which both keep as they are and turn by /Rotate
# Each set runs REPEAT times (default 5), the two programs alternating;
# printed: the median wall time, the peak memory and the output's size, and
# their ratios to img2pdf's. The targets: time <= 1.2x, size <= 1.0x.
#   TESSALY_BENCH_BIN   folder holding tessaly-cli (default: a Release build in build-release/)
#   TESSALY_BENCH_BASE  another folder holding a tessaly-cli (an earlier build) to time beside
#   TESSALY_BENCH_JOBS  workers for tessaly-cli (default 2)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${REPEAT:=5}"
source "$here/lib.sh"

need_tools img2pdf /usr/bin/convert cjpeg pbmtext pnmscale pnmpad tiffcp qpdf pdfimages
bin=${TESSALY_BENCH_BIN:-$(bench_build)}
cli=$bin/tessaly-cli
base=${TESSALY_BENCH_BASE:-}
jobs=${TESSALY_BENCH_JOBS:-2}
work=${BENCH_WORK:-/tmp/tessaly-bench}/lossless
in=$work/in
out=$work/out
magick=/usr/bin/convert
mkdir -p "$out"

# EXIF with Orientation 6 as an APP1 segment (34 bytes).
exif6() {
  printf '\xff\xe1\x00\x22Exif\x00\x00II*\x00\x08\x00\x00\x00\x01\x00'
  printf '\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00'
}

make_lossless_inputs() {
  local t from i lines
  t=$(mktemp -d); trap 'rm -rf "$t"' RETURN
  echo "bench: generating inputs in $in (once)"
  mkdir -p "$in/g4" "$in/screens" "$in/palette" "$in/rotated"
  fold -w 110 /usr/share/common-licenses/GPL-3 >"$t/text"
  lines=$(wc -l <"$t/text")
  local pages=()
  for i in $(seq -w 1 20); do
    from=$((10#$i * 31 % (lines - 60) + 1))
    sed -n "$from,$((from + 59))p" "$t/text" | pbmtext -builtin fixed |
      pnmscale 3 2>/dev/null | pnmpad -white -width 2480 -height 3508 >"$t/page.pgm"
    $magick "$t/page.pgm" -blur 0x1.2 -attenuate 0.5 +noise Gaussian -threshold 55% \
      -density 300 -units PixelsPerInch -compress Group4 -define tiff:rows-per-strip=3508 \
      "$t/page$i.tif"
    pages+=("$t/page$i.tif")
  done
  tiffcp "${pages[@]}" "$in/g4/scan20.tif"
  for i in $(seq -w 1 12); do
    from=$((10#$i * 37 % (lines - 70) + 1))
    sed -n "$from,$((from + 69))p" "$t/text" | pbmtext -builtin fixed >"$t/text.pbm"
    $magick -size 1920x1080 gradient:'#d8e0ee-#f4f4f8' \
      -fill '#2b5797' -draw 'rectangle 0,0 1919,44' \
      -fill white -draw 'rectangle 24,68 1200,1056' \
      -fill "rgb($((10#$i * 5)),120,200)" -draw "rectangle 1250,100 1870,$((400 + 10#$i * 10))" \
      "$t/text.pbm" -geometry +40+84 -compose multiply -composite \
      -depth 8 "$in/screens/screen$i.png"
    $magick "$in/screens/screen$i.png" -colors 200 PNG8:"$in/palette/screen$i.png"
  done
  $magick -size 4000x3000 -seed 7 plasma:fractal -blur 0x1 -attenuate 0.6 +noise Gaussian \
    "$t/base.ppm"
  for i in $(seq -w 1 8); do
    $magick "$t/base.ppm" -roll "+$((10#$i * 97))+$((10#$i * 61))" ppm:- |
      cjpeg -quality 92 -sample 2x2 -optimize >"$t/photo.jpg"
    { head -c 2 "$t/photo.jpg"; exif6; tail -c +3 "$t/photo.jpg"; } >"$in/rotated/photo$i.jpg"
  done
  touch "$in/.done"
}
[ -f "$in/.done" ] || make_lossless_inputs

sets=(g4scans screens palette rotated)
declare -A dirs=([g4scans]=g4 [screens]=screens [palette]=palette [rotated]=rotated)
declare -A size
bytes() { stat -c %s "$1"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
div() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0) printf "%.3f", a/b; else print "n/a" }'; }

echo "bench: load average before: $(load) (other work on the machine skews every figure)"
for set in "${sets[@]}"; do
  mapfile -t list < <(printf '%s\n' "$in/${dirs[$set]}"/*)
  echo "-- $set (${#list[@]} files, $(du -cb "${list[@]}" | tail -1 | cut -f1) bytes)"
  PAIR_A=("$cli" -q -y "-j$jobs" --lossless -o "$out/${set}_lossless.pdf" "${list[@]}")
  PAIR_B=(img2pdf -o "$out/${set}_img2pdf.pdf" "${list[@]}")
  if [ -n "$base" ]; then
    PAIR_C=("$base/tessaly-cli" -q -y "-j$jobs" --lossless -o "$out/${set}_base.pdf" "${list[@]}")
    measure_pair "${set}_lossless" "${set}_img2pdf" "${set}_base"
    size[${set}_base]=$(bytes "$out/${set}_base.pdf")
  else
    measure_pair "${set}_lossless" "${set}_img2pdf"
  fi
  for kind in lossless img2pdf; do size[${set}_$kind]=$(bytes "$out/${set}_$kind.pdf"); done
  qpdf --check "$out/${set}_lossless.pdf" >/dev/null
  pages=$(qpdf --show-npages "$out/${set}_lossless.pdf")
  want=$(qpdf --show-npages "$out/${set}_img2pdf.pdf")
  [ "$pages" = "$want" ] || { echo "bench: $set: $pages pages, img2pdf $want" >&2; exit 1; }
  echo "   images as pdfimages lists them (coding colour bits: count):"
  pdfimages -list "$out/${set}_lossless.pdf" | awk 'NR > 2 { n[$9 " " $6 " " $8]++ }
    END { for (k in n) printf "     %s: %d\n", k, n[k] }'
done

echo
echo "bench: load average after: $(load)"
printf '  %-12s %11s %11s %11s %11s %11s %11s\n' "median (s)" lossless img2pdf ratio \
  "size" "img2pdf" ratio
for set in "${sets[@]}"; do
  a=$(median "${set}_lossless"); b=$(median "${set}_img2pdf")
  printf '  %-12s %11s %11s %11s %11d %11d %11s\n' "$set" "$a" "$b" "$(div "$a" "$b")" \
    "${size[${set}_lossless]}" "${size[${set}_img2pdf]}" \
    "$(div "${size[${set}_lossless]}" "${size[${set}_img2pdf]}")"
done
printf '  %-12s %11s %11s %11s\n' "peak (KiB)" lossless img2pdf ratio
for set in "${sets[@]}"; do
  printf '  %-12s %11d %11d %11s\n' "$set" "${BENCH_RSS[${set}_lossless]}" \
    "${BENCH_RSS[${set}_img2pdf]}" "$(rss_ratio "${set}_lossless" "${set}_img2pdf")"
done
if [ -n "$base" ]; then
  printf '  %-12s %11s %11s %11s %11s %11s\n' "against base" "median (s)" "base" ratio "size" base
  for set in "${sets[@]}"; do
    a=$(median "${set}_lossless"); c=$(median "${set}_base")
    printf '  %-12s %11s %11s %11s %11d %11d\n' "$set" "$a" "$c" "$(div "$a" "$c")" \
      "${size[${set}_lossless]}" "${size[${set}_base]}"
  done
fi
echo "targets ($jobs workers against img2pdf, medians of $REPEAT runs)"
for set in "${sets[@]}"; do
  check "$set: time lossless / img2pdf" \
    "$(div "$(median "${set}_lossless")" "$(median "${set}_img2pdf")")" "<=" 1.2
  check "$set: size lossless / img2pdf" \
    "$(div "${size[${set}_lossless]}" "${size[${set}_img2pdf]}")" "<=" 1.0
done
