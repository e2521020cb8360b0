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

# The writer samples colour 4:4:4; the reference pipeline is told the same.
sample=1x1

if [ ! -f photo.jpg ]; then
  # A 24-megapixel photo-like picture (6000 x 4000): clouds over a colour
  # wash with film grain, saved as a camera would (quality 92, 4:2:0).
  ppmforge -clouds -seed 11 -width 3000 -height 2000 -mesh 1024 2>/dev/null |
    pamscale -xsize 6000 -ysize 4000 > clouds.ppm
  ppmrainbow -width 6000 -height 4000 red orange yellow green blue violet > wash.ppm
  pamcomp -opacity 0.45 wash.ppm clouds.ppm > mixed.ppm
  pgmnoise -randomseed 3 6000 4000 2>/dev/null | pgmtoppm white > grain.ppm
  pamcomp -opacity 0.06 grain.ppm mixed.ppm > photo.ppm
  cjpeg -quality 92 -outfile photo.jpg photo.ppm
  pnmtopng photo.ppm > photo.png 2>/dev/null
  pnmtotiff -lzw photo.ppm > photo.tif 2>/dev/null
  ppmtobmp -bpp 24 photo.ppm > photo.bmp 2>/dev/null
  rm -f clouds.ppm wash.ppm mixed.ppm grain.ppm photo.ppm
fi

echo "Preparing one 24-megapixel frame (decode + JPEG quality 99 to disk)"
measure "ours jpeg" "$tool" prepare photo.jpg out.jpg
measure "djpeg | cjpeg" sh -c "djpeg photo.jpg | cjpeg -quality 99 -sample $sample > ref.jpg"
measure "ours png" "$tool" prepare photo.png out.jpg
measure "pngtopam | cjpeg" sh -c "pngtopam photo.png | cjpeg -quality 99 -sample $sample > ref.jpg"
measure "ours tiff" "$tool" prepare photo.tif out.jpg
measure "tifftopnm | cjpeg" sh -c "tifftopnm photo.tif 2>/dev/null | cjpeg -quality 99 -sample $sample > ref.jpg"
measure "ours bmp" "$tool" prepare photo.bmp out.jpg
measure "bmptopnm | cjpeg" sh -c "bmptopnm photo.bmp 2>/dev/null | cjpeg -quality 99 -sample $sample > ref.jpg"

echo "Preview decode of the 24-megapixel JPEG into 1024 x 768 (best of 10, in-process)"
preview=$("$tool" preview photo.jpg 1024 768 10)
echo "  $preview"
preview_ms=${preview%% ms*}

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
check "preview of 24 MP JPEG, ms" "$preview_ms" "<=" 50
