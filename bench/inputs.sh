# The inputs of bench/run_cli.sh and bench/lossless.sh (source this file,
# with bench/lib.sh's tools): make_inputs DIR writes into DIR
#   photos/     40 camera-like JPEG photos, 4000x3000, 4:2:0, quality 92
#   photos444/  12 of the same picture stored 4:4:4 (ImageMagick, quality 92)
#   screens/    40 PNG screenshots, 1920x1080
#   scan20.tif  a 20-page TIFF of A4 pages at 300 dpi in grey, LZW
#   mid.jpg     a 2-megapixel photo
# and DIR/.done when complete.
make_inputs() {
  local in=$1 magick=${magick:-/usr/bin/convert} t
  mkdir -p "$in/photos" "$in/photos444" "$in/screens"
  t=$(mktemp -d); trap 'rm -rf "$t"' RETURN
  echo "bench: generating inputs in $in (once)"
  # Photos: a fractal plasma (photo-like detail and noise) at 4000x3000,
  # each photo a different crop-free shift of it, saved as a camera would
  # (4:2:0, quality 92).
  $magick -size 4000x3000 -seed 7 plasma:fractal -blur 0x1 -attenuate 0.6 +noise Gaussian \
    "$t/base.ppm"
  for i in $(seq -w 1 40); do
    $magick "$t/base.ppm" -roll "+$((10#$i * 97))+$((10#$i * 61))" ppm:- |
      cjpeg -quality 92 -sample 2x2 -optimize >"$in/photos/photo$i.jpg"
  done
  # The same picture as 12 photos stored 4:4:4, as ImageMagick writes them
  # at quality 92.
  for i in $(seq -w 1 12); do
    $magick "$t/base.ppm" -roll "+$((10#$i * 89))+$((10#$i * 53))" -sampling-factor 1x1 \
      -quality 92 "$in/photos444/photo$i.jpg"
  done
  # Screenshots: 1920x1080 windows with a title bar, panels and text.
  fold -w 110 /usr/share/common-licenses/GPL-3 >"$t/text"
  local lines; lines=$(wc -l <"$t/text")
  for i in $(seq -w 1 40); do
    local from=$((10#$i * 37 % (lines - 70) + 1))
    sed -n "$from,$((from + 69))p" "$t/text" | pbmtext -builtin fixed >"$t/text.pbm"
    $magick -size 1920x1080 xc:'#e8e8e8' \
      -fill '#2b5797' -draw 'rectangle 0,0 1919,44' \
      -fill white -draw 'rectangle 24,68 1200,1056' \
      -fill '#f6f6f6' -draw 'rectangle 1224,68 1896,1056' \
      -fill "rgb($((10#$i * 5)),120,200)" -draw "rectangle 1250,100 1870,$((400 + 10#$i * 10))" \
      "$t/text.pbm" -geometry +40+84 -compose multiply -composite \
      "$in/screens/screen$i.png"
  done
  # A 20-page TIFF: A4 pages at 300 dpi in grey, text scaled up, LZW.
  local pages=()
  for i in $(seq -w 1 20); do
    local from=$((10#$i * 31 % (lines - 60) + 1))
    sed -n "$from,$((from + 59))p" "$t/text" | pbmtext -builtin fixed |
      pnmscale 3 2>/dev/null | pnmpad -white -width 2480 -height 3508 |
      pnmdepth 255 | pnmtotiff -lzw >"$t/page$i.tif" 2>/dev/null
    pages+=("$t/page$i.tif")
  done
  tiffcp "${pages[@]}" "$in/scan20.tif"
  # A 2-megapixel photo for the memory run.
  $magick "$t/base.ppm" -crop 1600x1200+0+0 ppm:- | cjpeg -quality 92 >"$in/mid.jpg"
  touch "$in/.done"
}
