#!/usr/bin/env bash
# with_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGS...]
# Runs COMMAND on an X server of its own (Xvfb, one screen of that size) and
# exits with COMMAND's status.
# The server takes a free display number itself and reports it (-displayfd),
# so any number of these may start at the same moment. (xvfb-run -a guesses
# a number from the lock files it sees: two runs started together can take
# the same one, and the second one's program then knocks on the first one's
# server with the wrong cookie and is refused.)
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: with_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGS...]" >&2
  exit 2
fi
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-xvfb.XXXXXX")
server=
child=
cleanup() {
  local pid
  for pid in $child $server; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server takes every cookie in its file, whatever display an entry
# names; the client looks for its display's, added once the number is known.
export XAUTHORITY=$dir/Xauthority
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
touch "$XAUTHORITY"
xauth -q add :0 MIT-MAGIC-COOKIE-1 "$cookie"

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$XAUTHORITY" \
  3>"$dir/display" 2>"$dir/server.log" &
server=$!
number=
read -r number <"$dir/display" || true
if [ -z "$number" ]; then
  echo "with_xvfb.sh: Xvfb did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
xauth -q add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
export DISPLAY=:$number

status=0
"$@" &
child=$!
wait "$child" || status=$?
child=
exit "$status"
