#!/usr/bin/env bash
# Builds the source and binary packages from debian/ as scripts/package does (dpkg-buildpackage in
# a staged copy of the tree) and checks what a user installs and what Debian's tools say:
# the files under /usr with links in /usr/bin, icons at every size, programs stripped without
# RUNPATH or .comment and built with the hardening flags, their debug information in -dbgsym, md5sums
# and Installed-Size that match the files, the dependencies, the copyright file with every licence
# (the fonts' and what the guide embeds), lintian --pedantic clean on every file built, and a second
# build that gives the same files. Also: scripts/package refuses a tree without the fonts.
set -euo pipefail
build="$1"; source="$2"
fail() { echo "package_deb: $*" >&2; exit 1; }
skip() {
  [ "${OMBREL_ALLOW_SKIPS:-}" = 1 ] || fail "this test needs $1 (scripts/setup installs it)"
  echo "missing from this machine: $1"; exit 0
}
for tool in dpkg-buildpackage dh lintian hardening-check rsvg-convert; do
  command -v "$tool" >/dev/null || skip "$tool"
done
[ -f "$source/qml/fonts/FiraSans-Regular.ttf" ] || skip "the fonts in qml/fonts"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/package.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# Without the fonts scripts/package stops before building and says why.
mkdir -p "$scratch/nofonts/scripts" "$scratch/nofonts/debian" "$scratch/nofonts/qml/fonts"
cp "$source/scripts/package" "$scratch/nofonts/scripts/"
cp "$source/debian/changelog" "$scratch/nofonts/debian/"
if OMBREL_PACKAGE_NO_SETUP=1 OMBREL_PACKAGE_DIR="$scratch/nofonts/out" \
     bash "$scratch/nofonts/scripts/package" >"$scratch/nofonts.log" 2>&1; then
  fail "scripts/package built without the fonts"
fi
grep -q "fonts" "$scratch/nofonts.log" && grep -q "scripts/setup" "$scratch/nofonts.log" \
  || { cat "$scratch/nofonts.log" >&2; fail "scripts/package refused without saying why"; }
[ ! -e "$scratch/nofonts/out" ] || [ -z "$(ls "$scratch/nofonts/out")" ] || fail "scripts/package wrote output without the fonts"

# The build, kept in the build folder so the staged tree can be looked at after a failure.
out="$build/package-test"
export OMBREL_PACKAGE_NO_SETUP=1 OMBREL_PACKAGE_DIR="$out" OMBREL_JOBS="${OMBREL_JOBS:-6}"
bash "$source/scripts/package" >"$scratch/package.log" 2>&1 \
  || { cat "$scratch/package.log" >&2; fail "scripts/package failed"; }
version="$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
deb="$out/ombrel_${version}_$arch.deb"
dbgsym="$out/ombrel-dbgsym_${version}_$arch.deb"
changes="$out/ombrel_${version}_$arch.changes"
built=("$deb" "$dbgsym" "$out/ombrel_$version.dsc" "$out/ombrel_${version%-*}.orig.tar.xz"
       "$out/ombrel_$version.debian.tar.xz" "$changes")
for f in "${built[@]}"; do [ -s "$f" ] || fail "not built: $(basename "$f")"; done

tree="$scratch/tree"
dpkg-deb -x "$deb" "$tree"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$scratch/files"
ids=(com.orvane.Ombrel com.orvane.Tarsel)
wanted=(/usr/lib/ombrel/Ombrel /usr/lib/ombrel/Tarsel /usr/lib/ombrel/Ombrel-User-Guide.pdf
        /usr/lib/ombrel/ffmpeg/ffmpeg /usr/bin/Ombrel /usr/bin/Tarsel
        /usr/share/doc/ombrel/copyright /usr/share/doc/ombrel/changelog.Debian.gz
        /usr/share/man/man1/Ombrel.1.gz /usr/share/man/man1/Tarsel.1.gz)
for id in "${ids[@]}"; do
  wanted+=("/usr/share/icons/hicolor/scalable/apps/$id.svg")
  for size in 16 22 24 32 48 64 128 256; do wanted+=("/usr/share/icons/hicolor/${size}x$size/apps/$id.png"); done
done
for f in "${wanted[@]}"; do grep -qx "$f" "$scratch/files" || fail "the package lacks $f"; done
grep -v '^/usr/' "$scratch/files" | grep -v '^/$' && fail "files outside /usr"

# Icons: each PNG the size its folder names, with an alpha channel, and not empty.
for png in "$tree"/usr/share/icons/hicolor/*/apps/*.png; do
  size="$(basename "$(dirname "$(dirname "$png")")")"
  desc="$(file -b "$png")"
  [[ "$desc" == "PNG image data, ${size/x/ x }, 8-bit/color RGBA"* ]] || fail "$png: $desc"
  [ "$(stat -c %s "$png")" -gt 200 ] || fail "$png looks empty"
done

# The programs: stripped, no .comment, no RUNPATH, hardened; their debug information in -dbgsym.
dpkg-deb -x "$dbgsym" "$scratch/dbgsym"
for p in Ombrel Tarsel; do
  bin="$tree/usr/lib/ombrel/$p"
  [ "$(readlink "$tree/usr/bin/$p")" = "../lib/ombrel/$p" ] || fail "/usr/bin/$p does not lead to the program"
  sections="$(readelf -S -W "$bin")"
  grep -q '\.debug_info' <<<"$sections" && fail "$p is not stripped"
  grep -q '\.comment' <<<"$sections" && fail "$p keeps a .comment section"
  readelf -d "$bin" | grep -Eq 'RUNPATH|RPATH' && fail "$p has a RUNPATH: $(readelf -d "$bin" | grep -E 'RUNPATH|RPATH')"
  # Fortify is judged from the compile lines below: hardening-check sees no guarded call because
  # the compiler proved every call it could guard safe. Control-flow protection cannot be marked
  # on Debian 12, whose C start-up files carry no such mark.
  hardening-check --nofortify --nocfprotection "$bin" >"$scratch/hardening.log" \
    || { cat "$scratch/hardening.log" >&2; fail "hardening-check fails on $p"; }
  id="$(readelf -n "$bin" | awk '/Build ID:/ {print $3}')"
  [ -f "$scratch/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] || fail "no debug information for $p in -dbgsym"
done
compiles="$(grep -E '(^|[ /])c\+\+ .* -c ' "$out/build.log" || true)"
[ -n "$compiles" ] || fail "no compile lines in the build log"
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -O2 -ffile-prefix-map=; do
  missing="$(grep -vc -- "$flag" <<<"$compiles" || true)"
  [ "$missing" -eq 0 ] || fail "$missing compile lines lack $flag"
done
links="$(grep -E ' -o bin/(Ombrel|Tarsel) ' "$out/build.log" || true)"
[ "$(grep -c . <<<"$links")" -eq 2 ] || fail "expected the two programs' link lines"
grep -v -- '-z,now' <<<"$links" | grep -q . && fail "a program is linked without -z,now"

# md5sums list exactly the package's files, with their sums; Installed-Size is their size.
for pkg in "$deb" "$dbgsym"; do
  x="$scratch/x-$(basename "$pkg")"
  dpkg-deb -R "$pkg" "$x"
  (cd "$x" && md5sum -c --quiet DEBIAN/md5sums) || fail "md5sums do not match $(basename "$pkg")"
  (cd "$x" && find . -path ./DEBIAN -prune -o -type f -printf '%P\n' | sort) > "$scratch/regular"
  awk '{print $2}' "$x/DEBIAN/md5sums" | sort > "$scratch/summed"
  diff -u "$scratch/regular" "$scratch/summed" >&2 || fail "md5sums of $(basename "$pkg") list other files"
  grep -Eq '  /|build-package|package-test|obj-' "$x/DEBIAN/md5sums" \
    && fail "md5sums of $(basename "$pkg") name the build folder"
  size="$(dpkg-deb -f "$pkg" Installed-Size)"
  real="$(du -sk --apparent-size --exclude=DEBIAN "$x" | cut -f1)"
  [ "$size" -ge $((real * 9 / 10)) ] && [ "$size" -le $((real * 11 / 10 + 8)) ] \
    || fail "Installed-Size $size KiB of $(basename "$pkg"), the files take $real KiB"
done
# -dbgsym shares the program package's copyright and changelog through a link, as Debian allows
# for a package that depends on exactly that version.
for doc in copyright changelog.Debian.gz; do
  [ -f "$tree/usr/share/doc/ombrel/$doc" ] || fail "the package lacks its $doc"
done
[ "$(readlink "$scratch/dbgsym/usr/share/doc/ombrel-dbgsym")" = ombrel ] || fail "-dbgsym has no documentation link"
[ "$(dpkg-deb -f "$dbgsym" Depends)" = "ombrel (= $version)" ] || fail "-dbgsym depends on $(dpkg-deb -f "$dbgsym" Depends)"

# Dependencies: the libraries' from dpkg-shlibdeps, and what the programs load by themselves.
depends="$(dpkg-deb -f "$deb" Depends)"
for d in libc6 libqt6core6 libqt6quick6 libvlc5 qml6-module-qtquick-controls qml6-module-qtquick-layouts \
         qml6-module-qtquick-window libqt6sql6-sqlite vlc-plugin-base qt6-qpa-plugins ffmpeg; do
  grep -Eq "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d: $depends"
done
for d in qt6-base-dev cmake ninja-build libvlc-dev; do
  grep -Eq "(^|, )$d( |,|$)" <<<"$depends" && fail "Depends names the build-only $d"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "xdg-utils" ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
[ "$(dpkg-deb -f "$deb" Suggests)" = "pdf-viewer" ] || fail "Suggests: $(dpkg-deb -f "$deb" Suggests)"

# The copyright file: machine-readable, every licence it names given in full (or, for a licence
# Debian keeps in common-licenses, by reference), and every font the guide embeds named.
copyright="$tree/usr/share/doc/ombrel/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not machine-readable"
grep -q 'SIL OPEN FONT LICENSE Version 1.1' "$copyright" || fail "the copyright file lacks the OFL's text"
grep -q '/usr/share/common-licenses/Apache-2.0' "$copyright" || fail "the copyright file lacks the Apache licence"
grep -q 'The Font Software may be sold as part of a larger software package' "$copyright" \
  || fail "the copyright file lacks the Bitstream Vera licence's text"
for name in $(grep -E '^License: ' "$copyright" | sed 's/^License: //; s/ and / /g' | tr ' ' '\n' | sort -u); do
  grep -qx "License: $name" "$copyright" || fail "licence $name is named but its text is not given"
done
python3 - "$tree/usr/lib/ombrel/Ombrel-User-Guide.pdf" "$copyright" <<'PY' || fail "the guide embeds a font the copyright file does not name"
import re, sys
pdf, text = open(sys.argv[1], "rb").read(), open(sys.argv[2]).read()
names = {"FiraSans": "Fira Sans", "DejaVuSansMono": "DejaVu Sans Mono"}
for font in set(re.findall(rb"/BaseFont\s*/(?:[A-Z]{6}\+)?([A-Za-z]+)", pdf)):
    family = font.decode().split("-")[0]
    if family not in names or names[family] not in text:
        print("not named in the copyright file:", font.decode(), file=sys.stderr)
        sys.exit(1)
PY

# lintian, pedantic, on everything built: any tag it still shows is a failure. Each override
# carries a comment saying why.
lintian --pedantic -I --fail-on error,warning,info,pedantic "$changes" >"$scratch/lintian.log" 2>&1 \
  || { cat "$scratch/lintian.log" >&2; fail "lintian reports tags"; }
for overrides in "$source"/debian/*lintian-overrides "$source"/debian/source/lintian-overrides; do
  awk -v f="$overrides" '/^#/ {c=1; next} /^[^#[:space:]]/ && !c {print f": no comment for " $0; bad=1} /^[^#]/ {c=c && /^[^#[:space:]]/} END {exit bad}' "$overrides" \
    >&2 || fail "an override without a comment"
done

# Reproducible: a second build of the same tree gives the same packages and sources.
mkdir -p "$scratch/first"
cp "${built[@]}" "$scratch/first/"
bash "$source/scripts/package" >"$scratch/package2.log" 2>&1 \
  || { cat "$scratch/package2.log" >&2; fail "the second scripts/package failed"; }
for f in "${built[@]}"; do
  [ "$(basename "$f")" = "$(basename "$changes")" ] && continue  # names the .buildinfo, which has the build's date
  cmp "$scratch/first/$(basename "$f")" "$f" || fail "$(basename "$f") differs between two builds"
done
echo "package_deb: ok ($(basename "$deb"), $(basename "$dbgsym"))"
