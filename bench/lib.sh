# Shared helpers for the benchmark scripts (source this file).
#   measure NAME CMD...   runs CMD under /usr/bin/time -v, REPEAT times (default 3),
#                         records the best wall time (s), the peak RSS (KiB)
#                         and the lowest CPU time (user + system, s);
#                         with FRESH=PATH, PATH is removed before each run (not
#                         timed), so every run writes a new file rather than
#                         replacing the last run's (several paths: one per line)
#   measure_pair A B [C]  the same for two or three commands (arrays PAIR_A,
#                         PAIR_B, PAIR_C), their runs alternated
#   ratio A B             prints A/B of the recorded wall times
#   median NAME           prints the median of NAME's wall times (every run's in BENCH_WALLS)
#   median_cpu NAME       the same of its CPU times (user + system; every run's in BENCH_CPUS)
#   median_ratio A B      prints median(A)/median(B) of the wall times
#   load_note             prints the machine's load average and core count
#   report                prints the table of everything measured
#   need_tools TOOL...    stops the script when a tool is not installed
set -euo pipefail
export LC_NUMERIC=C  # a decimal point in $EPOCHREALTIME
: "${REPEAT:=3}"
declare -gA BENCH_WALL=() BENCH_RSS=() BENCH_CPU=() BENCH_WALLS=() BENCH_CPUS=()
declare -ga BENCH_ORDER=()

# remove_fresh: removes the files FRESH names, one per line (untimed, before a run).
remove_fresh() {
  local fresh
  while IFS= read -r fresh; do [ -z "$fresh" ] || rm -f "$fresh"; done <<<"${FRESH:-}"
}

# measure_run NAME CMD...: one timed run of CMD; keeps the best wall time,
# the highest peak RSS and the lowest CPU time seen for NAME so far
# (BENCH_WALL, BENCH_RSS, BENCH_CPU).
measure_run() {
  local name=$1; shift
  local log
  log=$(mktemp)
  remove_fresh
  # Wall time to the microsecond from the shell's clock (time(1) reports
  # hundredths, too coarse for runs of a few tenths of a second).
  local start=$EPOCHREALTIME
  /usr/bin/time -v -o "$log" "$@" >/dev/null 2>>"${BENCH_LOG:-/dev/null}" || {
    echo "bench: '$name' failed: $*" >&2; cat "$log" >&2; rm -f "$log"; return 1; }
  local end=$EPOCHREALTIME wall r cpu best=${BENCH_WALL[$name]:-} least=${BENCH_CPU[$name]:-}
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN{ printf "%.4f", b - a }')
  r=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  cpu=$(awk -F': ' '/(User|System) time \(seconds\)/ {t += $2} END{ printf "%.2f", t }' "$log")
  rm -f "$log"
  BENCH_WALLS[$name]+="$wall "
  BENCH_CPUS[$name]+="$cpu "
  if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then BENCH_WALL[$name]=$wall; fi
  if [ -z "$least" ] || awk "BEGIN{exit !($cpu < $least)}"; then BENCH_CPU[$name]=$cpu; fi
  if [ "$r" -gt "${BENCH_RSS[$name]:-0}" ]; then BENCH_RSS[$name]=$r; fi
}

# measured NAME: records NAME as measured and prints its line.
measured() {
  BENCH_ORDER+=("$1")
  printf '  %-40s %8.3f s  %9d KiB\n' "$1" "${BENCH_WALL[$1]}" "${BENCH_RSS[$1]}"
}

measure() {
  local name=$1 i; shift
  unset "BENCH_WALL[$name]" "BENCH_RSS[$name]" "BENCH_CPU[$name]" "BENCH_WALLS[$name]" \
    "BENCH_CPUS[$name]"
  for ((i = 0; i < REPEAT; i++)); do measure_run "$name" "$@" || return 1; done
  measured "$name"
}

# measure_pair NAME_A NAME_B [NAME_C]: like measure for two (or three)
# commands, given in the arrays PAIR_A, PAIR_B (and PAIR_C), with the files
# to remove first in PAIR_A_FRESH, PAIR_B_FRESH (and PAIR_C_FRESH; may be
# empty), run one after the other REPEAT times, so that a machine whose speed
# drifts over minutes weighs on all alike and their ratios compare runs made
# side by side.
measure_pair() {
  local a=$1 b=$2 c=${3:-} name i
  for name in "$a" "$b" $c; do
    unset "BENCH_WALL[$name]" "BENCH_RSS[$name]" "BENCH_CPU[$name]" "BENCH_WALLS[$name]" \
      "BENCH_CPUS[$name]"
  done
  for ((i = 0; i < REPEAT; i++)); do
    FRESH=${PAIR_A_FRESH:-} measure_run "$a" "${PAIR_A[@]}" || return 1
    FRESH=${PAIR_B_FRESH:-} measure_run "$b" "${PAIR_B[@]}" || return 1
    [ -z "$c" ] || FRESH=${PAIR_C_FRESH:-} measure_run "$c" "${PAIR_C[@]}" || return 1
  done
  for name in "$a" "$b" $c; do measured "$name"; done
}

median_of() {
  tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
median() { median_of "${BENCH_WALLS[$1]}"; }
median_cpu() { median_of "${BENCH_CPUS[$1]}"; }
median_ratio() {
  awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN{ if (b > 0) printf "%.3f", a/b; else print "n/a" }'
}
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "bench: $tool missing (run bench/run)" >&2; exit 1; }
  done
}
load_note() {
  local load
  read -r load _ </proc/loadavg
  printf '  load average %s (%s: %s cores)\n' "$load" "$(date -u +%H:%M:%S)" "$(nproc)"
}
ratio() { awk -v a="${BENCH_WALL[$1]}" -v b="${BENCH_WALL[$2]}" 'BEGIN{ if (b > 0) printf "%.3f", a/b; else print "n/a" }'; }
rss_ratio() { awk -v a="${BENCH_RSS[$1]}" -v b="${BENCH_RSS[$2]}" 'BEGIN{ if (b > 0) printf "%.3f", a/b; else print "n/a" }'; }

# check LABEL VALUE OP LIMIT: prints PASS/MISS for a target like "ratio <= 1.15".
check() {
  local label=$1 value=$2 op=$3 limit=$4 ok
  ok=$(awk -v v="$value" -v l="$limit" -v op="$op" 'BEGIN{
    if (op=="<=") r = v <= l; else if (op==">=") r = v >= l; else r = 0; print r ? "PASS" : "MISS" }')
  printf '  %-52s %8s %s %-8s %s\n' "$label" "$value" "$op" "$limit" "$ok"
}

# cpu NAME CMD...: the best user + system CPU seconds of REPEAT runs, in
# BENCH_CPU[NAME] (steadier than wall time when other work shares the
# machine; a pipeline's processes are added up), without timing the wall
# or the memory. cpu_ratio A B prints A/B.
cpu() {
  local name=$1; shift
  local best="" i t log
  log=$(mktemp)
  for ((i = 0; i < REPEAT; i++)); do
    remove_fresh
    /usr/bin/time -f '%U %S' -o "$log" "$@" >/dev/null 2>&1
    t=$(awk '{print $1 + $2}' "$log")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  rm -f "$log"
  BENCH_CPU[$name]=$best
}
cpu_ratio() { awk -v a="${BENCH_CPU[$1]}" -v b="${BENCH_CPU[$2]}" 'BEGIN{ printf "%.3f", a/b }'; }

# make_photo OUT.ppm SEED GRAIN: a 24-megapixel photo-like picture (6000 x
# 4000): fractal clouds over a colour wash, with film grain of the given
# opacity (netpbm only).
make_photo() {
  local out=$1 seed=$2 grain=$3 t
  t=$(mktemp -d)
  ppmforge -clouds -seed "$seed" -width 3000 -height 2000 -mesh 1024 2>/dev/null |
    pamscale -xsize 6000 -ysize 4000 >"$t/clouds.ppm"
  ppmrainbow -width 6000 -height 4000 red orange yellow green blue violet >"$t/wash.ppm"
  pamcomp -opacity 0.45 "$t/wash.ppm" "$t/clouds.ppm" >"$t/mixed.ppm"
  pgmnoise -randomseed 3 6000 4000 2>/dev/null | pgmtoppm white >"$t/grain.ppm"
  pamcomp -opacity "$grain" "$t/grain.ppm" "$t/mixed.ppm" >"$out"
  rm -rf "$t"
}

bench_build() {
  # Builds the project in Release into build-release/ (optimised as far as
  # the compiler goes; build/ is the RelWithDebInfo build demo and tests share).
  local root; root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  (cd "$root" && TESSALY_BUILD_TYPE=Release script/build build-release >/dev/null)
  echo "$root/build-release/bin"
}
