#!/usr/bin/env bash
# Peak memory and time of tessaly-cli on small files that claim huge
# pictures (the memory tests' files, at full size). One run each, under
# /usr/bin/time -v; prints the exit status, the row statuses, the peak RSS,
# the wall time and anything left in the temporary folder.
#   bench/memory_peaks.sh [CLI] [MAKE_ATTACK_FILE]
# Defaults: build/bin/tessaly-cli and build/bin/make_attack_file.
set -uo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/bin/tessaly-cli}
make=${2:-build/bin/make_attack_file}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
"$make" interlaced-png 30000 "$work/interlaced30000.png"
"$make" interlaced-png 16000 "$work/interlaced16000a.png"
cp "$work/interlaced16000a.png" "$work/interlaced16000b.png"
"$make" claiming-png 31622 "$work/claiming31622.png"
"$make" claiming-jpeg 30000 "$work/claiming30000.jpg"
"$make" screen-gif 20000 "$work/screen20000x4.gif" 4

run() {
  local name=$1; shift
  local log=$work/time.log
  TMPDIR=$work/tmp /usr/bin/time -v -o "$log" "$cli" -o "$work/out.pdf" -y "$@" \
    >"$work/stdout" 2>"$work/stderr"
  local rc=$?
  local rss wall
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2/1024}' "$log")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
  printf '%-28s exit %-3s peak %6s MB  wall %8s  rows: %s\n' "$name" "$rc" "$rss" "$wall" \
    "$(cut -f2 "$work/stdout" | grep -v '^$' | tr '\n' ' ')"
  grep -m1 -i 'error\|warning' "$work/stderr" | sed 's/^/    /'
  if [ -n "$(ls -A "$work/tmp")" ]; then echo "    left behind: $(ls -A "$work/tmp")"; fi
  rm -rf "${work:?}/tmp/"* "$work/out.pdf"
}

run "interlaced 30000 RGBA png" "$work/interlaced30000.png"
run "two interlaced 16000 png" -j 2 "$work/interlaced16000a.png" "$work/interlaced16000b.png"
run "172-byte png 31622" "$work/claiming31622.png"
run "jpeg claiming 30000" "$work/claiming30000.jpg"
run "gif 20000 screen x4" "$work/screen20000x4.gif"
