#!/usr/bin/env bash
# Installs the build, stripped, into throw-away folders (DESTDIR) under two prefixes and checks that
# each tree works: programs with the guide in one folder, links on the PATH that resolve, desktop
# entries that start the installed programs through the PATH and validate, AppStream data that
# validates and names the same ids, and programs without debug information.
set -euo pipefail
build="$1"
fail() { echo "install_tree: $*" >&2; exit 1; }
scratch="$(mktemp -d "${TMPDIR:-/tmp}/install.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

check_prefix() {
  local prefix="$1" dest="$scratch/$2"
  DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" --strip >/dev/null
  local root="$dest$prefix"
  local app="$root/lib/ombrel"
  for f in "$app/Ombrel" "$app/Ombrel-User-Guide.pdf"; do
    [ -f "$f" ] || fail "missing $f"
  done
  [ -x "$app/Ombrel" ] || fail "Ombrel is not executable"
  head -c 5 "$app/Ombrel-User-Guide.pdf" | grep -q '%PDF-' || fail "the guide is not a PDF"

  local programs=(Ombrel)
  [ -f "$app/Tarsel" ] && programs+=(Tarsel)
  for p in "${programs[@]}"; do
    local link="$root/bin/$p"
    [ -L "$link" ] || fail "$link is not a link"
    [ "$(readlink -f "$link")" = "$(readlink -f "$app/$p")" ] || fail "$link points elsewhere"
    if readelf -S "$app/$p" | grep -q '\.debug_info'; then fail "$app/$p still has debug information"; fi

    # One id per program: the desktop entry's file name, its icon, the AppStream data and the
    # name the program gives Qt (so Wayland can match the window to its entry).
    local entry id
    entry="$(grep -lx "Exec=$p" "$root"/share/applications/*.desktop)" || fail "no desktop entry runs $p"
    id="$(basename "$entry" .desktop)"
    [[ "$id" =~ ^[a-z]+\.[a-z0-9]+\.[A-Za-z0-9]+$ ]] || fail "$id is not a reverse-DNS id"
    grep -qx "Icon=$id" "$entry" || fail "$entry does not name the icon $id"
    [ -f "$root/share/icons/hicolor/256x256/apps/$id.png" ] || fail "no icon $id.png"
    # The entry's command, looked up on the installed PATH, is the installed program.
    [ "$(PATH="$root/bin" command -v "$p")" = "$root/bin/$p" ] || fail "$p is not on the installed PATH"
    # (QStringLiteral keeps it as UTF-16 in the program file.)
    python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); i = sys.argv[2]
sys.exit(0 if i.encode("utf-16-le") in d or i.encode() in d else 1)' "$app/$p" "$id" \
      || fail "$p does not give Qt its desktop file name $id"
    desktop-file-validate "$entry" | grep . && fail "$entry does not validate cleanly"

    local meta="$root/share/metainfo/$id.metainfo.xml"
    [ -f "$meta" ] || fail "missing $meta"
    grep -q "<id>$id</id>" "$meta" || fail "$meta does not carry the id $id"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" || fail "$meta does not launch $id.desktop"
    appstreamcli validate --no-net --explain "$meta" >"$scratch/as.log" 2>&1 \
      || { cat "$scratch/as.log" >&2; fail "$meta does not validate"; }
  done

  # Exports find their converter beside the installed program.
  if command -v ffmpeg >/dev/null; then
    [ -x "$app/ffmpeg/ffmpeg" ] || fail "no ffmpeg/ffmpeg beside the installed program"
    "$app/ffmpeg/ffmpeg" -hide_banner -version >/dev/null || fail "the installed ffmpeg link does not run"
  fi

  # The installed program runs from the link on the PATH.
  QT_QPA_PLATFORM=offscreen "$root/bin/Ombrel" --selftest >/dev/null || fail "installed Ombrel --selftest failed"
  echo "install_tree: $prefix ok (${programs[*]})"
}

for tool in desktop-file-validate appstreamcli readelf; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done
check_prefix /usr/local system
check_prefix "$HOME/.local" home
