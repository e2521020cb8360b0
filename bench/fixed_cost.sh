#!/usr/bin/env bash
# What every tessaly-cli run pays whatever its images: start-up (--version:
# loading and relocating the libraries, static set-up), and a whole run over
# one tiny PNG with one worker (start-up, the run's set-up, the temporary
# folder, the fsyncs and the rename that publish the PDF safely); then the
# same run with a header, which loads the stamp module on top.
# Wall time straight from the shell's clock (no time(1) in between), a fresh
# process each run, REPEAT runs (default 201), medians in milliseconds.
#   TESSALY_BENCH_BIN   folder holding tessaly-cli (default: built in
#                       Release in build-release/)
#   TESSALY_BENCH_BASE  folder holding another tessaly-cli to compare with,
#                       its runs alternated with these
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
: "${REPEAT:=201}"
source "$here/lib.sh"

if [ -n "${TESSALY_BENCH_BIN:-}" ]; then
  bin=$TESSALY_BENCH_BIN
else
  TESSALY_BUILD_TYPE=Release TESSALY_BUILD_TARGETS="tessaly-cli" \
    "$root/script/build" "$root/build-release" >/dev/null
  bin=$root/build-release/bin
fi
base=${TESSALY_BENCH_BASE:-}
work=${BENCH_WORK:-/tmp/tessaly-bench}/fixed_cost
mkdir -p "$work"
png=$root/samples/02-ramp.png

# run_ms CLI ARGS...: milliseconds of one run (its output file removed first).
run_ms() {
  rm -f "$work/out.pdf"
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; exit 1; }
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN{ printf "%.3f", (b - a) * 1000 }'
}

cases=("version|--version" "one PNG|-q -y -j1 --lossless -o $work/out.pdf $png"
  "one PNG, header|-q -y -j1 --lossless --header Page -o $work/out.pdf $png")
echo "bench: $REPEAT runs each; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %-20s %12s %12s\n' "median (ms)" "this" "${base:+base}"
for c in "${cases[@]}"; do
  label=${c%%|*}
  read -r -a args <<<"${c#*|}"
  this="" other=""
  for ((i = 0; i < REPEAT; i++)); do
    this+="$(run_ms "$bin/tessaly-cli" "${args[@]}") "
    [ -z "$base" ] || other+="$(run_ms "$base/tessaly-cli" "${args[@]}") "
  done
  printf '  %-20s %12s %12s\n' "$label" "$(median_of "$this")" "${base:+$(median_of "$other")}"
done
echo "bench: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
