#!/usr/bin/env bash
# The walls between the rooms, checked over the sources:
#   - each room includes only the rooms below it (HACKING.md);
#   - Qt only under ui/, PoDoFo only in engine/pdf/;
#   - a *_internal.h header only from its own folder (or a test);
#   - no source file over 800 lines.
# Prints every breach and fails when there is one.
#   check_layers.sh SOURCE_DIR
set -uo pipefail
cd "${1:?source folder}" || exit 2

# Room of a file: its folder as the table below names it.
room_of() {
  case $1 in
    engine/run/*) echo engine/run ;;
    engine/pdf/*) echo engine/pdf ;;
    engine/stamps/*) echo engine/stamps ;;
    engine/ocr/*) echo engine/ocr ;;
    engine/*) echo engine ;;
    *) echo "${1%%/*}" ;;
  esac
}

# The project headers a room may include (path prefixes).
allowed_for() {
  case $1 in
    base) echo "base/" ;;
    imaging) echo "base/ imaging/" ;;
    settings) echo "base/ settings/" ;;
    engine) echo "base/ settings/ engine/errors.h" ;;
    engine/stamps) echo "base/ settings/ engine/errors.h engine/stamps/" ;;
    engine/ocr) echo "base/ imaging/ engine/errors.h engine/ocr/" ;;
    engine/pdf) echo "base/ imaging/ settings/ engine/errors.h engine/stamps/ engine/pdf/ engine/run/page_geometry.h engine/ocr/recognised_text.h" ;;
    engine/run) echo "base/ imaging/ settings/ engine/" ;;
    cli) echo "base/ imaging/ settings/ engine/ cli/" ;;
    ui) echo "base/ imaging/ settings/ engine/ ui/" ;;
    *) echo "" ;;
  esac
}

# Breaches not mended yet, one "file: what" a line; each must still occur.
known=$(cat <<'KNOWN'
KNOWN
)

breaches=()
breach() { breaches+=("$1"); }

mapfile -t sources < <(find base imaging settings engine cli ui tests fuzz bench \
  \( -name '*.cpp' -o -name '*.h' \) -type f 2>/dev/null | sort)

for f in "${sources[@]}"; do
  room=$(room_of "$f")
  lines=$(wc -l < "$f")
  if [ "$lines" -gt 800 ]; then breach "$f: over 800 lines"; fi
  production=1
  case $room in tests | fuzz | bench) production=0 ;; esac
  while IFS= read -r inc; do
    case $inc in
      '<'*)
        header=${inc#<}; header=${header%>}
        if [ $production = 1 ] && [ "$room" != ui ] && [[ $header =~ ^Q[A-Za-z]*(/|$) ]]; then
          breach "$f: Qt ($header) outside ui/"
        fi
        if [ $production = 1 ] && [ "$room" != engine/pdf ] && [[ $header == podofo/* ]]; then
          breach "$f: PoDoFo ($header) outside engine/pdf/"
        fi
        ;;
      '"'*)
        header=${inc#\"}; header=${header%\"}
        if [[ $header == *_internal.h ]] && [ $production = 1 ] &&
           [ "$(dirname "$header")" != "$(dirname "$f")" ]; then
          breach "$f: $header is internal to $(dirname "$header")/"
        fi
        if [ $production = 1 ]; then
          ok=0
          for prefix in $(allowed_for "$room"); do
            if [[ $header == "$prefix"* ]]; then ok=1; break; fi
          done
          if [ $ok = 0 ]; then breach "$f: $header is above or beside $room/"; fi
        fi
        ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$f")
done

status=0
for b in "${breaches[@]}"; do
  if ! grep -qxF -- "$b" <<<"$known"; then echo "layering: $b"; status=1; fi
done
while IFS= read -r k; do
  [ -z "$k" ] && continue
  found=0
  for b in "${breaches[@]}"; do [ "$b" = "$k" ] && found=1 && break; done
  if [ $found = 0 ]; then echo "layering: mended, remove from the known list: $k"; status=1; fi
done <<<"$known"
if [ $status = 0 ]; then
  echo "layering: ${#sources[@]} sources; no breach beyond the $(grep -c . <<<"$known") known"
fi
exit $status
