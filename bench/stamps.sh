#!/usr/bin/env bash
# Stamps: tessaly-cli on 2 000 one-pixel JPEG frames with a header, footer
# and watermark, in Latin (the Arial font, not embedded) and in Chinese,
# Arabic and Latin mixed (shaped, with embedded subsets), one worker. The
# figure is CPU milliseconds per page (user + system), the run without
# stamps taken off, so start-up and the pages themselves cancel out.
#   TESSALY_BENCH_BIN  folder holding tessaly-cli (default: a Release build in build-release/)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_tools cjpeg qpdf
bin=${TESSALY_BENCH_BIN:-$(bench_build)}
cli=$bin/tessaly-cli
work=${BENCH_WORK:-/tmp/tessaly-bench}/stamps
mkdir -p "$work"
cd "$work"
printf 'P6\n1 1\n255\n\x80\x40\x20' | cjpeg -quality 92 >pixel.jpg
n=2000
args=()
for ((i = 0; i < n; i++)); do args+=(pixel.jpg); done

echo "bench: load average $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine skews every figure)"
declare -A stamp=(
  [none]=""
  [latin]="Scan ~year~-~month~-~date~ page ~page NO~"
  [mixed]="扫描 ~page NO~ 北京 مرحبا بالعالم Beijing"
)
for kind in none latin mixed; do
  extra=()
  if [ -n "${stamp[$kind]}" ]; then
    extra=(--header "${stamp[$kind]}" --footer "~filename~ ~page NO~" --watermark "${stamp[$kind]}")
  fi
  run=("$cli" -q -y -j1 "${extra[@]}" -o "$kind.pdf" "${args[@]}")
  REPEAT=3 cpu "$kind" "${run[@]}"
  qpdf --check "$kind.pdf" >/dev/null || { echo "bench: $kind.pdf fails qpdf --check" >&2; exit 1; }
done
rm -f ./*.pdf
echo
for kind in latin mixed; do
  awk -v a="${BENCH_CPU[$kind]}" -v b="${BENCH_CPU[none]}" -v n="$n" -v k="$kind" \
    'BEGIN{ printf "  %s stamps: %.4f ms CPU per page\n", k, (a - b) / n * 1000 }'
done
