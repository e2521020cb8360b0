#!/usr/bin/env bash
# completion_test.sh BIN_DIR SOURCE_DIR
# The bash completion offers every option --help lists, and the values of
# the options that take a fixed set.
set -euo pipefail
bin=$1 src=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=/dev/null
source "$src/resources/completion/tessaly-cli"

complete_words() {  # complete_words WORD... ; the last word is being completed
  COMP_WORDS=("$bin/tessaly-cli" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _tessaly_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

help=$("$bin/tessaly-cli" --help)
offered=$(complete_words -)
for opt in $(echo "$help" | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
  [[ " $offered " == *" $opt "* ]] || fail "option $opt is not completed"
done
for opt in $offered; do
  grep -qE -- "(^|[ ,])$opt([ ,=]|$)" <<<"$help" || fail "completion offers $opt, which --help does not list"
done

check() {  # check EXPECTED WORD...
  local want=$1; shift
  local got; got=$(complete_words "$@")
  [ "$got" = "$want" ] || fail "completing '$*': got '$got', want '$want'"
}
check "--scale --scale-factor " --sca
check "name natural none " --sort ""
check "center " --footer-align c
check "128 40 " --key-length ""
check "image " --dpi ""
check "aes-256 rc4 " --encryption ""
check "A0 A1 A2 A3 A4 A5 A6 " --page-size A
check " " --title ""
echo "completion ok"
