#!/usr/bin/env bash
# tessaly-cli --lossless on PNGs against a bare libpng decode of the same
# files (png_decode_bench: each file read and decoded row by row into one
# row buffer, in one process, no PDF), on inputs made once:
#   screens24  12 screenshots 1920x1080 in 24-bit colour (6 MB of pixels each)
#   palette    the same screenshots as palette PNGs (at most 256 colours)
#   photos     4 photos 4000x3000 as 24-bit PNGs (36 MB of pixels each)
# tessaly-cli runs with one worker, a fresh process each time (its start
# counts); both sides REPEAT times (default 7), alternating; printed: the
# medians and their ratio. The target: lossless / decode <= 0.3.
# Beside them, the floor under any check that inflates the data: each
# inflater alone on the files' image data in memory (png_inflate_bench:
# zlib, libdeflate, ISA-L streaming and whole), the fastest of them against
# the bare decode (the check takes its time on top of the run's own).
#   TESSALY_BENCH_BIN   folder holding tessaly-cli, png_decode_bench and
#                       png_inflate_bench (default: built in Release in
#                       build-release/)
#   TESSALY_BENCH_BASE  another folder holding a tessaly-cli (an earlier build) to time beside
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
: "${REPEAT:=7}"
source "$here/lib.sh"

need_tools /usr/bin/convert pbmtext qpdf
if [ -n "${TESSALY_BENCH_BIN:-}" ]; then
  bin=$TESSALY_BENCH_BIN
else
  TESSALY_BUILD_TYPE=Release TESSALY_BUILD_TARGETS="tessaly-cli png_decode_bench png_inflate_bench" \
    "$root/script/build" "$root/build-release" >/dev/null
  bin=$root/build-release/bin
fi
cli=$bin/tessaly-cli
decode=$bin/png_decode_bench
inflate=$bin/png_inflate_bench
base=${TESSALY_BENCH_BASE:-}
work=${BENCH_WORK:-/tmp/tessaly-bench}/png_lossless
in=$work/in
out=$work/out
magick=/usr/bin/convert
mkdir -p "$out"

make_png_inputs() {
  local t from i lines
  t=$(mktemp -d); trap 'rm -rf "$t"' RETURN
  echo "bench: generating inputs in $in (once)"
  mkdir -p "$in/screens24" "$in/palette" "$in/photos"
  fold -w 110 /usr/share/common-licenses/GPL-3 >"$t/text"
  lines=$(wc -l <"$t/text")
  for i in $(seq -w 1 12); do
    from=$((10#$i * 37 % (lines - 70) + 1))
    sed -n "$from,$((from + 69))p" "$t/text" | pbmtext -builtin fixed >"$t/text.pbm"
    $magick -size 1920x1080 gradient:'#d8e0ee-#f4f4f8' \
      -fill '#2b5797' -draw 'rectangle 0,0 1919,44' \
      -fill white -draw 'rectangle 24,68 1200,1056' \
      -fill "rgb($((10#$i * 5)),120,200)" -draw "rectangle 1250,100 1870,$((400 + 10#$i * 10))" \
      -fill "rgb(250,$((10#$i * 9)),90)" -draw "circle 1560,$((700 + 10#$i * 8)) 1700,800" \
      "$t/text.pbm" -geometry +40+84 -compose multiply -composite \
      -depth 8 PNG24:"$in/screens24/screen$i.png"
    $magick "$in/screens24/screen$i.png" -colors 200 PNG8:"$in/palette/screen$i.png"
  done
  $magick -size 4000x3000 -seed 7 plasma:fractal -blur 0x1 -attenuate 0.6 +noise Gaussian \
    "$t/base.ppm"
  for i in $(seq 1 4); do
    $magick "$t/base.ppm" -roll "+$((i * 97))+$((i * 61))" PNG24:"$in/photos/photo$i.png"
  done
  touch "$in/.done"
}
[ -f "$in/.done" ] || make_png_inputs

sets=(screens24 palette photos)
declare -A decoded floor floor_by
load() { cut -d' ' -f1-3 /proc/loadavg; }
div() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0) printf "%.3f", a/b; else print "n/a" }'; }

echo "bench: load average before: $(load) (other work on the machine skews every figure)"
for set in "${sets[@]}"; do
  mapfile -t list < <(printf '%s\n' "$in/$set"/*.png)
  echo "-- $set (${#list[@]} files, $(du -cb "${list[@]}" | tail -1 | cut -f1) bytes)"
  # The bare decode's median over as many passes, in one process.
  decoded[$set]=$("$decode" "$REPEAT" "${list[@]}")
  # Each inflater alone on the same data; the fastest is the floor.
  read -r floor_by[$set] floor[$set] < <("$inflate" "$REPEAT" "${list[@]}" | tee /dev/stderr |
    sort -k2,2g | head -1)
  PAIR_A=("$cli" -q -y -j1 --lossless -o "$out/${set}.pdf" "${list[@]}")
  if [ -n "$base" ]; then
    PAIR_B=("$base/tessaly-cli" -q -y -j1 --lossless -o "$out/${set}_base.pdf" "${list[@]}")
    measure_pair "${set}_lossless" "${set}_base"
  else
    measure "${set}_lossless" "${PAIR_A[@]}"
  fi
  qpdf --check "$out/${set}.pdf" >/dev/null
  [ "$(qpdf --show-npages "$out/${set}.pdf")" = "${#list[@]}" ] ||
    { echo "bench: $set: pages missing" >&2; exit 1; }
done

echo
echo "bench: load average after: $(load)"
printf '  %-12s %11s %11s %11s\n' "median (s)" lossless decode ratio
for set in "${sets[@]}"; do
  a=$(median "${set}_lossless")
  printf '  %-12s %11s %11s %11s\n' "$set" "$a" "${decoded[$set]}" "$(div "$a" "${decoded[$set]}")"
done
printf '  %-12s %11s %11s %11s  %s\n' "inflate floor" inflate decode ratio "(fastest inflater)"
for set in "${sets[@]}"; do
  printf '  %-12s %11s %11s %11s  %s\n' "$set" "${floor[$set]}" "${decoded[$set]}" \
    "$(div "${floor[$set]}" "${decoded[$set]}")" "${floor_by[$set]}"
done
if [ -n "$base" ]; then
  printf '  %-12s %11s %11s %11s\n' "against base" lossless base ratio
  for set in "${sets[@]}"; do
    a=$(median "${set}_lossless"); c=$(median "${set}_base")
    printf '  %-12s %11s %11s %11s\n' "$set" "$a" "$c" "$(div "$a" "$c")"
  done
fi
echo "targets (one worker, medians of $REPEAT runs)"
for set in "${sets[@]}"; do
  check "$set: lossless / bare libpng decode" \
    "$(div "$(median "${set}_lossless")" "${decoded[$set]}")" "<=" 0.3
done
