#!/usr/bin/env bash
# Builds the Debian package from this build (as scripts/package does, without rebuilding) and checks
# what a user installs: the programs under /usr with links in /usr/bin, stripped, desktop entries
# whose Exec lines name installed programs, the AppStream data, the copyright file with the fonts'
# licences, dependencies on the libraries and on the parts loaded at run time, and no lintian error.
set -euo pipefail
build="$1"; source="$2"
fail() { echo "package_deb: $*" >&2; exit 1; }
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null; then
    [ "${OMBREL_ALLOW_SKIPS:-}" = 1 ] || fail "this test needs $tool (scripts/setup installs it)"
    echo "missing from this machine: $tool"; exit 0
  fi
done
out="$(mktemp -d "${TMPDIR:-/tmp}/package.XXXXXX")"
trap 'rm -rf "$out"' EXIT
(cd "$out" && cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1) \
  || { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$out"/ombrel_*_*.deb)"
[[ "$(basename "$deb")" =~ ^ombrel_[0-9]+\.[0-9]+\.[0-9]+_[a-z0-9]+\.deb$ ]] || fail "unexpected name $(basename "$deb")"

tree="$out/tree"
dpkg-deb -x "$deb" "$tree"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$out/files"
for f in /usr/lib/ombrel/Ombrel /usr/lib/ombrel/Tarsel /usr/lib/ombrel/Ombrel-User-Guide.pdf \
         /usr/bin/Ombrel /usr/bin/Tarsel /usr/share/doc/ombrel/copyright /usr/share/doc/ombrel/changelog.gz \
         /usr/share/man/man1/Ombrel.1.gz /usr/share/man/man1/Tarsel.1.gz; do
  grep -qx "$f" "$out/files" || fail "the package lacks $f"
done
grep -v '^/usr/' "$out/files" | grep -v '^/$' && fail "files outside /usr"
for p in Ombrel Tarsel; do
  [ "$(readlink "$tree/usr/bin/$p")" = "../lib/ombrel/$p" ] || fail "/usr/bin/$p does not lead to the program"
  readelf -S "$tree/usr/lib/ombrel/$p" | grep -q '\.debug_info' && fail "$p is not stripped"
done

# Each desktop entry starts a program the package puts on the PATH, and its AppStream data names it.
entries=("$tree"/usr/share/applications/*.desktop)
[ "${#entries[@]}" -eq 2 ] || fail "expected two desktop entries, found ${#entries[@]}"
for entry in "${entries[@]}"; do
  id="$(basename "$entry" .desktop)"
  exec_line="$(grep '^Exec=' "$entry")"
  program="${exec_line#Exec=}"; program="${program%% *}"
  grep -qx "/usr/bin/$program" "$out/files" || fail "$id runs $program, which the package does not install"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$tree/usr/share/metainfo/$id.metainfo.xml" \
    || fail "no AppStream data for $id"
done

# Dependencies: from the programs' libraries, and what they load by themselves.
depends="$(dpkg-deb -f "$deb" Depends)"
for d in libc6 libqt6core6 libqt6quick6 libvlc5 qml6-module-qtquick-controls qml6-module-qtquick-layouts \
         libqt6sql6-sqlite vlc-plugin-base qt6-qpa-plugins ffmpeg; do
  grep -Eq "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d: $depends"
done
for d in qt6-base-dev cmake ninja-build libvlc-dev; do
  grep -Eq "(^|, )$d( |,|$)" <<<"$depends" && fail "Depends names the build-only $d"
done

copyright="$tree/usr/share/doc/ombrel/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not machine-readable"
grep -q '^License: OFL-1.1' "$copyright" || fail "the copyright file lacks Fira Sans' licence"
grep -q '^License: Apache-2.0' "$copyright" || fail "the copyright file lacks the icon font's licence"
if [ -f "$source/qml/fonts/FiraSans-LICENSE_FONT" ]; then
  grep -q 'SIL Open Font License' "$copyright" || fail "the copyright file lacks the OFL's text"
fi

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$out/lintian.log" 2>&1 || { cat "$out/lintian.log" >&2; fail "lintian reports errors"; }
fi
echo "package_deb: ok ($(basename "$deb"))"
