#!/usr/bin/env bash
# Image preparation: one frame decoded and written as a quality-99 JPEG, as
# the conversion run does it, against Debian's nearest command pipelines;
# peak memory of that step; and the time of a preview decode of a
# 24-megapixel JPEG.
#   IMAGING_BENCH_TOOL=path  use an already built imaging_bench_tool
source "$(dirname "$0")/lib.sh"
work=${BENCH_WORK:-/tmp/tessaly-bench}/prepare
mkdir -p "$work"
tool=${IMAGING_BENCH_TOOL:-}
if [ -z "$tool" ]; then tool="$(bench_build)/imaging_bench_tool"; fi
cd "$work"

# The writer samples colour 4:4:4, but keeps 4:2:0 for a 4:2:0 JPEG source
# (the photo here); the reference pipelines are told the same.
sample=1x1

if [ ! -f photo.jpg ]; then
  # A 24-megapixel photo-like picture (6000 x 4000): clouds over a colour
  # wash with film grain, saved as a camera would (quality 92, 4:2:0).
  make_photo photo.ppm 11 0.06
  cjpeg -quality 92 -outfile photo.jpg photo.ppm
  pnmtopng photo.ppm > photo.png 2>/dev/null
  pnmtotiff -lzw photo.ppm > photo.tif 2>/dev/null
  ppmtobmp -bpp 24 photo.ppm > photo.bmp 2>/dev/null
  rm -f photo.ppm
fi

run() {  # NAME CMD...: wall time, peak memory and CPU time
  measure "$@"
  cpu "$@"
}

echo "Preparing one 24-megapixel frame (decode + JPEG quality 99 to disk)"
run "ours jpeg" "$tool" prepare photo.jpg out.jpg
run "djpeg | cjpeg" sh -c "djpeg photo.jpg | cjpeg -quality 99 -sample 2x2 > ref.jpg"
run "ours png" "$tool" prepare photo.png out.jpg
run "pngtopam | cjpeg" sh -c "pngtopam photo.png | cjpeg -quality 99 -sample $sample > ref.jpg"
run "ours tiff" "$tool" prepare photo.tif out.jpg
run "tifftopnm | cjpeg" sh -c "tifftopnm photo.tif 2>/dev/null | cjpeg -quality 99 -sample $sample > ref.jpg"
run "ours bmp" "$tool" prepare photo.bmp out.jpg
run "bmptopnm | cjpeg" sh -c "bmptopnm photo.bmp 2>/dev/null | cjpeg -quality 99 -sample $sample > ref.jpg"

echo "CPU seconds (user + system, best of $REPEAT)"
for pair in "ours jpeg|djpeg | cjpeg" "ours png|pngtopam | cjpeg" "ours tiff|tifftopnm | cjpeg" \
  "ours bmp|bmptopnm | cjpeg"; do
  a=${pair%%|*}; b=${pair#*|}
  printf '  %-20s %6.2f   %-20s %6.2f   ratio %s\n' "$a" "${BENCH_CPU[$a]}" "$b" "${BENCH_CPU[$b]}" \
    "$(cpu_ratio "$a" "$b")"
done
/usr/bin/time -f '%U %S' -o cpu.log djpeg -scale 1/8 -dct fast -nosmooth photo.jpg >/dev/null
echo "Preview decode of the 24-megapixel JPEG (best of 10, in-process)"
# The same picture stored progressive (as web images often are), losslessly.
[ -f photo-progressive.jpg ] || jpegtran -progressive -outfile photo-progressive.jpg photo.jpg
preview_pane=$("$tool" preview photo.jpg 400 400 10)
preview_big=$("$tool" preview photo.jpg 1024 768 10)
preview_progressive=$("$tool" preview photo-progressive.jpg 400 400 10)
echo "  into 400 x 400:   $preview_pane"
echo "  into 1024 x 768:  $preview_big"
echo "  progressive, into 400 x 400:  $preview_progressive"
echo "  floor: djpeg -scale 1/8 on the same file takes $(awk '{printf "%.0f", ($1 + $2) * 1000}' cpu.log) ms CPU"
preview_ms=${preview_pane%% ms*}
preview_cpu=$(echo "$preview_pane" | sed 's/.*wall, \([0-9.]*\) ms cpu.*/\1/')

# Peak memory budget: two decoded frames (24 MP x 3 bytes) plus 32 MiB of
# codec buffers, in KiB.
frame_kib=$((6000 * 4000 * 3 / 1024))
budget=$((2 * frame_kib + 32 * 1024))

echo "Targets"
check "jpeg: ours / djpeg|cjpeg" "$(ratio "ours jpeg" "djpeg | cjpeg")" "<=" 1.15
check "png: ours / pngtopam|cjpeg (report)" "$(ratio "ours png" "pngtopam | cjpeg")" "<=" 1.15
check "tiff: ours / tifftopnm|cjpeg (report)" "$(ratio "ours tiff" "tifftopnm | cjpeg")" "<=" 1.15
check "bmp: ours / bmptopnm|cjpeg (report)" "$(ratio "ours bmp" "bmptopnm | cjpeg")" "<=" 1.15
for f in jpeg png tiff bmp; do
  check "$f: peak RSS KiB (2 frames + 32 MiB)" "${BENCH_RSS["ours $f"]}" "<=" "$budget"
done
check "jpeg: CPU ours / djpeg|cjpeg" "$(cpu_ratio "ours jpeg" "djpeg | cjpeg")" "<=" 1.15
check "preview of 24 MP JPEG into 400x400, wall ms" "$preview_ms" "<=" 50
check "preview of 24 MP JPEG into 400x400, CPU ms" "$preview_cpu" "<=" 50
check "preview of 24 MP progressive JPEG into 400x400, wall ms" "${preview_progressive%% ms*}" "<=" 50
