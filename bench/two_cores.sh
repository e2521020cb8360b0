#!/usr/bin/env bash
# Where two workers leave a core idle: tessaly-cli -j2 on the inputs of
# bench/run_cli.sh (the 4:4:4 photos, the screenshots, the TIFF), each run
# recorded with `perf sched record` and read by bench/sched_idle.py: the
# idle time of each core at the start, in the middle and at the end of the
# run, and how long threads were ready to run while a core idled. Explains
# the two-workers / one-worker ratios of bench/run_cli.sh; sets no target.
# Needs perf (Debian's linux-perf) and the right to trace the scheduler.
#   TESSALY_BENCH_BIN  folder holding tessaly-cli (default: a Release build in build-release/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
need_tools perf python3 cjpeg tiffcp pnmtotiff pbmtext /usr/bin/convert
bin=${TESSALY_BENCH_BIN:-$(bench_build)}
cli=$bin/tessaly-cli
in=${BENCH_WORK:-/tmp/tessaly-bench}/run_cli/in
work=${BENCH_WORK:-/tmp/tessaly-bench}/two_cores
mkdir -p "$work"
source "$here/inputs.sh"
[ -f "$in/.done" ] && [ -n "$(ls "$in/photos444" 2>/dev/null)" ] || make_inputs "$in"

if ! perf sched record -q -o "$work/probe.data" -- true >/dev/null 2>&1; then
  echo "bench: perf cannot trace the scheduler here (perf_event_paranoid, or no tracefs)" >&2
  exit 1
fi
echo "bench: $(nproc) cores; kernel $(uname -r)$(
  [ -r /proc/sys/kernel/sched_vcpu_pack ] && echo "; sched_vcpu_pack $(cat /proc/sys/kernel/sched_vcpu_pack)")"
run() {  # NAME INPUT...
  local name=$1; shift
  rm -f "$work/$name.pdf"
  perf sched record -q -o "$work/$name.data" -- \
    "$cli" -q -y -j2 -o "$work/$name.pdf" "$@" >/dev/null 2>&1
  echo "-- $name, two workers"
  python3 "$here/sched_idle.py" "$work/$name.data" tessaly-cli
}
run photos444 "$in"/photos444/*.jpg
run screens "$in"/screens/*.png
run tiff "$in/scan20.tif"
rm -f "$work"/*.data "$work"/*.pdf
