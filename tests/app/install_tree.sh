#!/usr/bin/env bash
# Installs the build into a throw-away folder (DESTDIR) and checks that the tree works: programs
# with the guide in one folder, links on the PATH that resolve, desktop entries that name them.
set -euo pipefail
build="$1"
prefix=/usr/local
dest="$(mktemp -d "${TMPDIR:-/tmp}/install.XXXXXX")"
trap 'rm -rf "$dest"' EXIT
fail() { echo "install_tree: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" >/dev/null
root="$dest$prefix"
app="$root/lib/ombrel"
for f in "$app/Ombrel" "$app/Ombrel-User-Guide.pdf" "$root/share/applications/ombrel.desktop" \
         "$root/share/icons/hicolor/256x256/apps/ombrel.png"; do
  [ -f "$f" ] || fail "missing $f"
done
[ -x "$app/Ombrel" ] || fail "Ombrel is not executable"
head -c 5 "$app/Ombrel-User-Guide.pdf" | grep -q '%PDF-' || fail "the guide is not a PDF"

programs=(Ombrel)
[ -f "$app/Tarsel" ] && programs+=(Tarsel)
for p in "${programs[@]}"; do
  link="$root/bin/$p"
  [ -L "$link" ] || fail "$link is not a link"
  [ "$(readlink -f "$link")" = "$(readlink -f "$app/$p")" ] || fail "$link points elsewhere"
  entry="$root/share/applications/$(echo "$p" | tr 'A-Z' 'a-z').desktop"
  [ -f "$entry" ] || fail "missing $entry"
  grep -qx "Exec=$prefix/bin/$p" "$entry" || fail "$entry does not start $prefix/bin/$p"
  if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
done

# Exports find their converter beside the installed program.
if command -v ffmpeg >/dev/null; then
  [ -x "$app/ffmpeg/ffmpeg" ] || fail "no ffmpeg/ffmpeg beside the installed program"
  "$app/ffmpeg/ffmpeg" -hide_banner -version >/dev/null || fail "the installed ffmpeg link does not run"
fi

# The installed program runs from the link on the PATH.
QT_QPA_PLATFORM=offscreen "$root/bin/Ombrel" --selftest >/dev/null || fail "installed Ombrel --selftest failed"
echo "install_tree: ok (${programs[*]})"
