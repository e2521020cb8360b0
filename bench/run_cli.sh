#!/usr/bin/env bash
# tessaly-cli against the alternatives on the same generated inputs:
#   - 40 camera-like JPEG photos of 12 megapixels stored 4:2:0, 12 photos
#     of 12 megapixels stored 4:4:4 (ImageMagick's -quality 92 output), 40 PNG
#     screenshots, a 20-page TIFF of scanned-looking pages;
#   - tessaly-cli with one worker and with two, their runs alternated so
#     that the machine's drift weighs on both;
#   - the floor: djpeg | cjpeg -quality 99 at the chroma sampling we write
#     (the writer keeps a 4:2:0 source's sampling and writes 4:4:4 else),
#     one JPEG after the other (the decode and encode any converter must do),
#     compared by CPU time (user + system), steadier than wall time on a
#     shared machine;
#   - ImageMagick (convert ... -quality 99 -compress jpeg out.pdf), run in a
#     private mount namespace with a policy of our own bind-mounted over
#     Debian's (which forbids PDF output and caps memory at 256 MiB);
#   - img2pdf (copies JPEGs without re-encoding), for the record;
#   - peak memory of tessaly-cli for 500 pages against 20;
#   - what two cores allow: the two-worker runs' lowest CPU time shared over two
#     cores against one worker's wall time, two one-worker runs at the same time
#     against one after the other, and the start-up (--version).
# Every timed run writes a new output file (FRESH): replacing the last run's
# output would add the file system's freeing of its blocks to the run.
# Prints CPU and wall-time ratios, peak memory and the targets.
#   TESSALY_BENCH_BIN  folder holding tessaly-cli (default: a Release build in build-release/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

magick=/usr/bin/convert  # not a stand-in earlier on the PATH
need_tools djpeg cjpeg $magick img2pdf unshare tiffcp pnmtotiff pbmtext
bin=${TESSALY_BENCH_BIN:-$(bench_build)}
cli=$bin/tessaly-cli
work=${BENCH_WORK:-/tmp/tessaly-bench}/run_cli
in=$work/in
out=$work/out
mkdir -p "$in/photos" "$in/photos444" "$in/screens" "$out"

# ---------------------------------------------------------------- inputs
# Generated once (bench/inputs.sh); delete $work/in to make them again.
source "$here/inputs.sh"
[ -f "$in/.done" ] && [ -n "$(ls "$in/photos444" 2>/dev/null)" ] || make_inputs "$in"

photos=("$in"/photos/*.jpg)
photos444=("$in"/photos444/*.jpg)
screens=("$in"/screens/*.png)
tiff=("$in/scan20.tif")

# ImageMagick with limits a converter of this size needs, and PDF allowed.
policy=$work/policy.xml
cat >"$policy" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="32GiB"/>
  <policy domain="resource" name="area" value="4GP"/>
  <policy domain="resource" name="disk" value="64GiB"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="coder" rights="read|write" pattern="PDF"/>
</policymap>
XML
im_policy=$(ls /etc/ImageMagick-6/policy.xml 2>/dev/null || true)
# ImageMagick under our policy, in a private mount namespace, as a script
# of its own so that /usr/bin/time measures the converter itself.
cat >"$work/im.sh" <<'SH'
#!/usr/bin/env bash
# im.sh POLICY OUT INPUT...: ImageMagick under our policy, in a private mount namespace.
set -euo pipefail
policy=$1 out=$2; shift 2
exec unshare -m bash -c 'mount --bind "$1" /etc/ImageMagick-6/policy.xml; p=$1 o=$2; shift 2;
  exec /usr/bin/convert "$@" -quality 99 -compress jpeg "$o"' _ "$policy" "$out" "$@"
SH
chmod +x "$work/im.sh"
[ -n "$im_policy" ] || echo "bench: note: no /etc/ImageMagick-6/policy.xml to replace"

floor() {  # SAMPLING FILE...
  local f sample=$1
  shift
  for f in "$@"; do djpeg "$f" | cjpeg -quality 99 -sample "$sample" >"$out/floor.jpg"; done
}
export -f floor
export out

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "bench: load average before: $(load) (other work on the machine skews every figure)"
echo "bench: $(nproc) cores; inputs: ${#photos[@]} photos 4000x3000, ${#screens[@]} screenshots 1920x1080, 20-page TIFF 2480x3508"
# NAME INPUT...: one worker (NAME_j1), two (NAME_j2), and two one-worker
# runs of the whole set at the same time (NAME_side: two processes that
# share nothing but the machine), their runs alternated (measure_pair).
# NAME_side against twice NAME_j1 is what the machine gives two independent
# runs on its two cores; dash, which starts them, adds about a millisecond.
workers() {
  local name=$1; shift
  PAIR_A=("$cli" -q -y -j1 -o "$out/${name}_j1.pdf" "$@") PAIR_A_FRESH="$out/${name}_j1.pdf"
  PAIR_B=("$cli" -q -y -j2 -o "$out/${name}_j2.pdf" "$@") PAIR_B_FRESH="$out/${name}_j2.pdf"
  PAIR_C=(sh -c 'cli=$1 a=$2 b=$3; shift 3
    "$cli" -q -y -j1 -o "$a" "$@" & p=$!
    "$cli" -q -y -j1 -o "$b" "$@"; r=$?
    wait "$p" && exit "$r"' _ "$cli" "$out/${name}_side1.pdf" "$out/${name}_side2.pdf" "$@")
  PAIR_C_FRESH="$out/${name}_side1.pdf"$'\n'"$out/${name}_side2.pdf"
  measure_pair "${name}_j1" "${name}_j2" "${name}_side"
}

echo "-- start-up: loading the program and its libraries (every run pays it)"
REPEAT=10 measure startup "$cli" --version

echo "-- JPEG photos, 4:2:0"
measure photos_floor bash -c 'floor 2x2 "$@"' _ "${photos[@]}"
workers photos "${photos[@]}"
# The same run over the last run's output (the file system frees the old
# file's blocks when the new one is renamed over it), for the record.
measure photos_j2_replacing "$cli" -q -y -j2 -o "$out/photos_j2.pdf" "${photos[@]}"
FRESH="$out/photos_im.pdf" REPEAT=1 measure photos_magick "$work/im.sh" "$policy" "$out/photos_im.pdf" "${photos[@]}"
FRESH="$out/photos_img2pdf.pdf" measure photos_img2pdf img2pdf -o "$out/photos_img2pdf.pdf" "${photos[@]}"

echo "-- JPEG photos, 4:4:4"
measure photos444_floor bash -c 'floor 1x1 "$@"' _ "${photos444[@]}"
workers photos444 "${photos444[@]}"
FRESH="$out/photos444_im.pdf" REPEAT=1 measure photos444_magick "$work/im.sh" "$policy" "$out/photos444_im.pdf" "${photos444[@]}"

echo "-- PNG screenshots"
workers screens "${screens[@]}"
FRESH="$out/screens_im.pdf" REPEAT=1 measure screens_magick "$work/im.sh" "$policy" "$out/screens_im.pdf" "${screens[@]}"
FRESH="$out/screens_img2pdf.pdf" measure screens_img2pdf img2pdf -o "$out/screens_img2pdf.pdf" "${screens[@]}"

echo "-- 20-page TIFF"
workers tiff "${tiff[@]}"
FRESH="$out/tiff_im.pdf" REPEAT=1 measure tiff_magick "$work/im.sh" "$policy" "$out/tiff_im.pdf" "${tiff[@]}"
FRESH="$out/tiff_img2pdf.pdf" measure tiff_img2pdf img2pdf -o "$out/tiff_img2pdf.pdf" "${tiff[@]}"

echo "-- memory: the same 2-megapixel photo as 20 and as 500 pages (two workers)"
mem20=(); mem500=()
for ((i = 0; i < 20; i++)); do mem20+=("$in/mid.jpg"); done
for ((i = 0; i < 500; i++)); do mem500+=("$in/mid.jpg"); done
REPEAT=1 measure pages_20 "$cli" -q -y -j2 -o "$out/pages20.pdf" "${mem20[@]}"
REPEAT=1 measure pages_500 "$cli" -q -y -j2 -o "$out/pages500.pdf" "${mem500[@]}"

pages=$(qpdf --show-npages "$out/photos_j2.pdf")
[ "$pages" = 40 ] || { echo "bench: photos_j2.pdf has $pages pages" >&2; exit 1; }

rss_pct() { awk -v a="${BENCH_RSS[$1]}" -v b="${BENCH_RSS[$2]}" 'BEGIN{ printf "%.3f", a/b }'; }
echo
echo "bench: load average after: $(load)"
printf '  %-52s %8s s\n' "photos 4:2:0: CPU one worker" "${BENCH_CPU[photos_j1]}" \
  "photos 4:2:0: CPU floor" "${BENCH_CPU[photos_floor]}" \
  "photos 4:4:4: CPU one worker" "${BENCH_CPU[photos444_j1]}" \
  "photos 4:4:4: CPU floor" "${BENCH_CPU[photos444_floor]}"
echo "ratios (CPU time, then wall time; lower is faster)"
check "photos 4:2:0: CPU one worker / floor" "$(cpu_ratio photos_j1 photos_floor)" "<=" 0.85
check "photos 4:4:4: CPU one worker / floor" "$(cpu_ratio photos444_j1 photos444_floor)" "<=" 0.85
check "photos 4:2:0: wall one worker / floor" "$(ratio photos_j1 photos_floor)" "<=" 1.15
check "photos 4:2:0: two workers / one worker" "$(ratio photos_j2 photos_j1)" "<=" 0.55
check "photos 4:4:4: two workers / one worker" "$(ratio photos444_j2 photos444_j1)" "<=" 0.55
check "screens: two workers / one worker" "$(ratio screens_j2 screens_j1)" "<=" 0.55
check "tiff: two workers / one worker" "$(ratio tiff_j2 tiff_j1)" "<=" 0.55
check "photos 4:2:0: ImageMagick / two workers" "$(ratio photos_magick photos_j2)" ">=" 8
check "photos 4:4:4: ImageMagick / two workers" "$(ratio photos444_magick photos444_j2)" ">=" 8
check "screens: ImageMagick / two workers" "$(ratio screens_magick screens_j2)" ">=" 8
check "tiff: ImageMagick / two workers" "$(ratio tiff_magick tiff_j2)" ">=" 8
check "photos 4:2:0: peak memory two workers / ImageMagick" "$(rss_pct photos_j2 photos_magick)" "<=" 0.1
check "photos 4:4:4: peak memory two workers / ImageMagick" "$(rss_pct photos444_j2 photos444_magick)" "<=" 0.1
check "screens: peak memory two workers / ImageMagick" "$(rss_pct screens_j2 screens_magick)" "<=" 0.1
check "tiff: peak memory two workers / ImageMagick" "$(rss_pct tiff_j2 tiff_magick)" "<=" 0.1
check "peak memory 500 pages / 20 pages" "$(rss_pct pages_500 pages_20)" "<=" 1.10
echo "what two cores allow, over one worker's wall time, beside the measured two-worker ratio:"
echo "  CPU: the two-worker runs' lowest CPU time shared over both cores (the lowest ratio that"
echo "       CPU time permits; one worker has the second core for writing the PDF, two share both)"
echo "  side by side: two one-worker runs of the set at the same time, over one worker's run twice"
echo "       (what the machine gives two runs that share nothing)"
# SECONDS SET: SECONDS over twice one worker's wall time on SET.
over_j1_twice() { awk -v v="$1" -v w="${BENCH_WALL[${2}_j1]}" 'BEGIN{ printf "%.3f", v / 2 / w }'; }
printf '  %-40s %8s %14s %8s\n' "" CPU "side by side" measured
for set in photos photos444 screens tiff; do
  printf '  %-40s %8s %14s %8s\n' "$set: two workers / one worker" \
    "$(over_j1_twice "${BENCH_CPU[${set}_j2]}" "$set")" \
    "$(over_j1_twice "${BENCH_WALL[${set}_side]}" "$set")" "$(ratio "${set}_j2" "${set}_j1")"
done
printf '  %-52s %8s %8s\n' "start-up / one worker: screens, tiff" \
  "$(ratio startup screens_j1)" "$(ratio startup tiff_j1)"
echo "for the record (img2pdf copies JPEGs unchanged; PNG and TIFF it recompresses losslessly)"
printf '  %-52s %8s\n' "photos: two workers replacing an output / into a new one" "$(ratio photos_j2_replacing photos_j2)"
printf '  %-52s %8s\n' "photos: two workers / img2pdf" "$(ratio photos_j2 photos_img2pdf)"
printf '  %-52s %8s\n' "screens: two workers / img2pdf" "$(ratio screens_j2 screens_img2pdf)"
printf '  %-52s %8s\n' "tiff: two workers / img2pdf" "$(ratio tiff_j2 tiff_img2pdf)"
