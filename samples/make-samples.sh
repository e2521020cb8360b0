#!/usr/bin/env bash
# Regenerates the bundled sample images with netpbm, libjpeg-turbo and
# libtiff's command-line tools (all from Debian). The outputs are committed;
# run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT

label() { pbmtext -builtin fixed "$1" | pnmscale 3 | pnminvert; }

# 1. A colour photo-like JPEG: a rainbow with a label.
ppmrainbow -width 640 -height 480 red orange yellow green blue violet > "$t/rainbow.ppm"
label "Tessaly sample JPEG" | pnmtopnm | ppmtoppm > "$t/l1.ppm"
pnmpaste -replace "$t/l1.ppm" 20 20 "$t/rainbow.ppm" | cjpeg -quality 85 > 01-photo.jpg

# 2. A PNG screenshot-like picture with a grey gradient.
pgmramp -lr 480 320 | ppmtoppm > "$t/ramp.ppm"
label "PNG grey ramp" | ppmtoppm > "$t/l2.ppm"
pnmpaste -replace "$t/l2.ppm" 20 20 "$t/ramp.ppm" | ppmtopgm | pnmtopng > 02-ramp.png

# 3. A three-page TIFF (LZW), one colour pattern per page.
for i in 1 2 3; do
  case $i in 1) pat=-gingham2;; 2) pat=-madras;; 3) pat=-tartan;; esac
  ppmpat $pat -randomseed=$i 400 560 > "$t/p$i.ppm"
  label "TIFF page $i" | ppmtoppm > "$t/l$i.ppm"
  pnmpaste -replace "$t/l$i.ppm" 20 20 "$t/p$i.ppm" | pnmtotiff -lzw > "$t/p$i.tif"
done
tiffcp "$t/p1.tif" "$t/p2.tif" "$t/p3.tif" 03-pages.tif

# 4. A GIF with a palette.
ppmpat -camo -randomseed=4 320 240 | pnmquant 32 2>/dev/null | ppmtogif 2>/dev/null > 04-camo.gif

# 5. A 24-bit BMP.
ppmpat -poles -randomseed=5 300 200 | ppmtobmp -bpp 24 2>/dev/null > 05-poles.bmp

# 6. A 1-bit black-and-white scan-like PNG.
pbmtext -builtin fixed "Black and white, 1 bit" | pnmscale 4 | pamthreshold 2>/dev/null \
  | pnmtopng > 06-bilevel.png || pbmtext "Black and white" | pnmtopng > 06-bilevel.png
ls -l
