#!/usr/bin/env bash
# Measures the JPEG writer's open choices at quality 99: chroma sampling
# (4:4:4 against 4:2:0) and Huffman optimisation (on or off), on a photo, a
# scanned page and a screenshot. It times cjpeg from libjpeg-turbo, the same
# library and settings the writer uses, on the same pixels, and gives the
# PSNR of the decoded result (luma / the worse chroma plane).
source "$(dirname "$0")/lib.sh"
work=${BENCH_WORK:-/tmp/tessaly-bench}/jpeg_writer
mkdir -p "$work"
cd "$work"

make_inputs() {
  [ -f screenshot.ppm ] && return 0
  # Photo, 24 megapixels: fractal clouds over a colour wash, with film grain.
  make_photo photo.ppm 7 0.12
  # Scan: an A4 page at 300 dpi, black type on slightly noisy off-white paper.
  pbmtext -builtin fixed "The quick brown fox jumps over the lazy dog. 0123456789" 2>/dev/null |
    pnmscale 4 2>/dev/null | pnmtile 2480 3508 | pnminvert | pgmtoppm white > type.ppm
  ppmmake rgb:f4/f0/e6 2480 3508 > paper.ppm
  pgmnoise -randomseed 5 2480 3508 2>/dev/null | pgmtoppm white > speckle.ppm
  pamcomp -opacity 0.06 speckle.ppm paper.ppm > paper2.ppm
  pamarith -minimum type.ppm paper2.ppm > scan.ppm
  # Screenshot, 2560 x 1440: flat panels, coloured type, a gradient bar.
  ppmmake rgb:ff/ff/ff 2560 1440 > desk.ppm
  ppmmake rgb:2b/57/9a 2560 60 > bar.ppm
  ppmmake rgb:ee/ee/ee 400 1380 > side.ppm
  pbmtext -builtin fixed "File  Edit  View  Insert  Format  Tools  Help" 2>/dev/null |
    pnmscale 2 2>/dev/null | pnminvert | pgmtoppm rgb:ff/ff/ff-rgb:2b/57/9a > menu.ppm
  pbmtext -builtin fixed "Colour text: red, green and blue lines in a document window." 2>/dev/null |
    pnmscale 2 2>/dev/null | pnmtile 2100 1300 | pnminvert > body.pgm
  pgmtoppm rgb:c0/10/10-rgb:ff/ff/ff body.pgm > body.ppm
  ppmrainbow -width 2100 -height 40 red green blue > grad.ppm
  pnmpaste bar.ppm 0 0 desk.ppm | pnmpaste menu.ppm 10 10 | pnmpaste side.ppm 0 60 |
    pnmpaste body.ppm 440 80 | pnmpaste grad.ppm 440 1390 > screenshot.ppm
  rm -f type.ppm paper.ppm paper2.ppm speckle.ppm \
    desk.ppm bar.ppm side.ppm menu.ppm body.pgm body.ppm grad.ppm
}

make_inputs
echo "JPEG writer choices at quality 99 (cjpeg from libjpeg-turbo $(dpkg-query -W -f='${Version}' libjpeg62-turbo 2>/dev/null))"
printf '  %-12s %-6s %-8s %12s %9s %15s\n' input sample huffman bytes seconds "PSNR Y/C dB"
for input in photo scan screenshot; do
  for sample in 1x1 2x2; do
    for opt in default optimize; do
      flags=(-quality 99 -sample "$sample")
      [ "$opt" = optimize ] && flags+=(-optimize)
      name="$input-$sample-$opt"
      measure "$name" cjpeg "${flags[@]}" -outfile "$name.jpg" "$input.ppm" >/dev/null
      psnr=$(djpeg -ppm "$name.jpg" | pnmpsnr "$input.ppm" - 2>&1 |
        awk '/ Y:/ {y=$(NF-1)} / C[BR]:/ {if (c == "" || $(NF-1) < c) c=$(NF-1)} END {printf "%s/%s", y, c}')
      printf '  %-12s %-6s %-8s %12d %9.3f %15s\n' "$input" "$sample" "$opt" \
        "$(stat -c %s "$name.jpg")" "${BENCH_WALL[$name]}" "$psnr"
    done
  done
done
