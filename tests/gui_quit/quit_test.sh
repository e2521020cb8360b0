#!/usr/bin/env bash
# quit_test.sh TESSALY SAMPLES
# SIGTERM, SIGINT and SIGHUP close the window and end the program with
# 128 + the signal's number, as the command line does (143, 130, 129);
# nothing is left in TMPDIR.
set -euo pipefail
tessaly=$1 samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for pair in TERM:143 INT:130 HUP:129; do
  sig=${pair%%:*} expected=${pair#*:}
  TMPDIR=$work XDG_CONFIG_HOME=$work/config "$tessaly" "$samples/01-photo.jpg" "$samples/03-pages.tif" &
  pid=$!
  # Up once its window exists: give it a moment, then ask it to go.
  sleep 2
  kill -s "$sig" "$pid"
  status=0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; echo "FAIL: SIG$sig did not end tessaly" >&2; exit 1; fi
  wait "$pid" || status=$?
  [ "$status" -eq "$expected" ] || { echo "FAIL: SIG$sig: exit status $status, not $expected" >&2; exit 1; }
done
leftovers=$(find "$work" -mindepth 1 -not -path "$work/config*" -not -path "$work/runtime*" | head -n 5)
[ -z "$leftovers" ] || { echo "FAIL: left behind: $leftovers" >&2; exit 1; }
echo "tessaly quits with 143 on SIGTERM, 130 on SIGINT and 129 on SIGHUP"
