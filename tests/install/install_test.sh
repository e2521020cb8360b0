#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR
# cmake --install into a temporary prefix, check the layout, validate the
# desktop entry and the AppStream file, then run the installed tessaly-cli
# from a read-only copy of the prefix: PageSize.txt must go to the XDG
# config folder.
set -euo pipefail
build=$1 src=$2
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

id=com.qorva.Tessaly
expect=(
  bin/tessaly-cli
  lib/tessaly/libtessaly_pdf.so
  lib/tessaly/libtessaly_stamps.so
  lib/tessaly/libtessaly_icc.so
  lib/tessaly/libtessaly_formats.so
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/tessaly.1.gz
  share/man/man1/tessaly-cli.1.gz
  share/doc/tessaly/copyright
  share/doc/tessaly/changelog.gz
  share/bash-completion/completions/tessaly-cli
  share/tessaly/PageSize.txt.example
)
if [ -x "$build/bin/tessaly" ]; then
  expect+=(bin/tessaly)
  for s in 16 24 32 48 64 128 256; do expect+=(share/icons/hicolor/${s}x${s}/apps/$id.png); done
fi
for f in "${expect[@]}"; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
for s in 16 256; do
  png=$prefix/share/icons/hicolor/${s}x${s}/apps/$id.png
  if [ -f "$png" ]; then
    file "$png" | grep -q "PNG image data, $s x $s" || fail "$png is not a ${s}x${s} PNG"
  fi
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
else
  echo "note: desktop-file-validate not installed"
fi
# A menu in any language but Chinese shows English names, as the window
# speaks English there; Chinese menus get their own.
desktop=$prefix/share/applications/$id.desktop
for key in Name GenericName Comment Keywords; do
  plain=$(sed -n "s/^$key=//p" "$desktop")
  [ -n "$plain" ] || fail "desktop entry: no $key"
  LC_ALL=C grep -q '[^ -~]' <<<"$plain" && fail "desktop entry: $key is not English: $plain"
  for lang in zh_CN zh; do
    grep -q "^$key\[$lang\]=" "$desktop" || fail "desktop entry: no $key[$lang]"
  done
done
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1 ||
    { cat "$work/as.log"; fail "metainfo"; }
else
  echo "note: appstreamcli not installed"
fi
if command -v man >/dev/null; then
  for page in "$prefix"/share/man/man1/*.1.gz; do
    # The pages quote the window's Chinese texts: read them as a UTF-8
    # terminal shows them, whatever locale the tests run in.
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" >/dev/null 2>"$work/man.log" || fail "man $page"
    [ -s "$work/man.log" ] && { cat "$work/man.log"; fail "man warnings in $page"; }
  done
fi

version=$("$prefix/bin/tessaly-cli" --version)
echo "$version" | grep -q "$(sed -n 's/^project(Tessaly VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")" ||
  fail "--version printed '$version'"

# A read-only installed copy, run by a user who cannot write it.
ro=$work/ro
cp -a "$prefix" "$ro"
chmod -R a-w "$ro"
config=$work/config
out=$work/out
mkdir -p "$config" "$out"
runas=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$config" "$out"
  chmod 755 "$work"
  runas=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
env -i PATH=/usr/bin:/bin HOME=/nonexistent XDG_CONFIG_HOME="$config" TMPDIR="$out" \
  "${runas[@]}" "$ro/bin/tessaly-cli" --page-size A4 --header "Installed header" -o "$out/samples.pdf" \
  "$src"/samples/*.png "$src"/samples/*.tif "$src"/samples/*.gif >/dev/null ||
  fail "conversion from the installed copy"
qpdf --check "$out/samples.pdf" >/dev/null || fail "qpdf --check"
# TIFF and GIF are read by the decoders' module the installed copy loads:
# its pages are those of the build's copy.
env -i PATH=/usr/bin:/bin HOME=/nonexistent XDG_CONFIG_HOME="$work/config-build" TMPDIR="$out" \
  "$build/bin/tessaly-cli" --page-size A4 -o "$out/built.pdf" \
  "$src"/samples/*.png "$src"/samples/*.tif "$src"/samples/*.gif >/dev/null ||
  fail "conversion from the build"
pages() { pdfinfo "$1" | sed -n 's/^Pages: *//p'; }
[ "$(pages "$out/samples.pdf")" = "$(pages "$out/built.pdf")" ] ||
  fail "the installed copy makes $(pages "$out/samples.pdf") pages, the build $(pages "$out/built.pdf")"
# The header is drawn by the stamp module the installed copy loads.
pdftotext "$out/samples.pdf" - | grep -q "Installed header" || fail "no header from the installed copy"
[ -f "$config/tessaly/PageSize.txt" ] || fail "PageSize.txt not written to the XDG config folder"
[ ! -e "$ro/bin/PageSize.txt" ] || fail "PageSize.txt written beside the installed program"
# An installed copy its user can write (root's /usr/bin): it still keeps
# PageSize.txt in the configuration folder only, reads no PageSize.txt left
# beside it, and a usage error writes none anywhere.
rw=$work/rw
cp -a "$prefix" "$rw"
printf 'Beside,b,beside,10,10\n' >"$work/beside.txt"
config2=$work/config2
env -i PATH=/usr/bin:/bin HOME=/nonexistent XDG_CONFIG_HOME="$config2" TMPDIR="$out" \
  "$rw/bin/tessaly-cli" --page-size nonesuch -o "$out/x.pdf" "$src"/samples/*.png >/dev/null 2>&1 &&
  fail "an unknown page size was accepted"
[ ! -e "$config2/tessaly/PageSize.txt" ] || fail "a usage error wrote PageSize.txt"
env -i PATH=/usr/bin:/bin HOME=/nonexistent XDG_CONFIG_HOME="$config2" TMPDIR="$out" \
  "$rw/bin/tessaly-cli" --page-size A4 -y -o "$out/rw.pdf" "$src"/samples/*.png >/dev/null ||
  fail "conversion from the writable installed copy"
[ -f "$config2/tessaly/PageSize.txt" ] || fail "PageSize.txt not written to the XDG config folder (writable copy)"
[ ! -e "$rw/bin/PageSize.txt" ] || fail "PageSize.txt written beside the writable installed program"
cp "$work/beside.txt" "$rw/bin/PageSize.txt"
listed=$(env -i PATH=/usr/bin:/bin HOME=/nonexistent XDG_CONFIG_HOME="$config2" \
  "$rw/bin/tessaly-cli" --list-page-sizes)
case $listed in *Beside*) fail "read the PageSize.txt beside the installed program" ;; esac
cmp -s "$work/beside.txt" "$rw/bin/PageSize.txt" || fail "PageSize.txt beside the installed program changed"
if [ -x "$rw/bin/tessaly" ]; then
  # The window, ended as a session ends it (SIGTERM), saves only there too.
  rm -f "$rw/bin/PageSize.txt" "$config2/tessaly/PageSize.txt"
  env -i PATH=/usr/bin:/bin HOME=/nonexistent XDG_CONFIG_HOME="$config2" TMPDIR="$out" \
    QT_QPA_PLATFORM=offscreen "$rw/bin/tessaly" >/dev/null 2>&1 &
  pid=$!
  # Told to go once it catches SIGTERM (its handler is in place), however
  # slowly the machine starts it; a minute at most for each step. Until it
  # has started the window, $pid is a copy of this shell, whose own SIGTERM
  # handler must not count: the signal would end it before it started the
  # window at all.
  window=$(readlink -f "$rw/bin/tessaly")
  ready=
  for _ in $(seq 600); do
    if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$window" ]; then
      caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null || true)
      [ -n "$caught" ] && (( (0x$caught >> 14) & 1 )) && ready=1 && break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$ready" ]; then
    kill -s KILL "$pid" 2>/dev/null || true
    fail "the window did not start or never caught SIGTERM"
  fi
  kill -s TERM "$pid" 2>/dev/null || true
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -s KILL "$pid"; fail "the window did not end on SIGTERM"; fi
  status=0
  wait "$pid" || status=$?
  [ "$status" = 143 ] || fail "the window ended with status $status on SIGTERM, not 143"
  [ -f "$config2/tessaly/PageSize.txt" ] || fail "the window did not save PageSize.txt in the XDG config folder"
  [ ! -e "$rw/bin/PageSize.txt" ] || fail "the window wrote PageSize.txt beside the installed program"
fi
echo "install layout ok: ${#expect[@]} files"
