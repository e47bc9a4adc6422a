#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` (as `make package`) into a temporary
# folder; its control data complete (dpkg-deb --info); unpacked with
# dpkg-deb -x, each program runs --version and each page renders with
# man -l from there; lintian finds no error and no warning (its notes,
# and its remark on running as root, are printed only).
#   usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/package-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > cpack.log 2>&1) ||
  fail "cpack: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$work/out/polarsuite_${version}_$arch.deb
[ -f "$deb" ] || fail "no $deb: $(ls "$work/out")"

# The control data.
info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = polarsuite ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
field Maintainer | grep -q '^The rondelay and numfix authors <.*@.*>$' || fail "Maintainer: $(field Maintainer)"
field Depends | grep -q 'libc6 (>= ' || fail "Depends (from dpkg-shlibdeps): $(field Depends)"
field Depends | grep -q 'libstdc++6 (>= ' || fail "Depends: $(field Depends)"
# plotsvg's PNG pictures: cairo, and the font of their texts; no librsvg.
field Depends | grep -q 'libcairo2 (>= ' || fail "Depends (cairo for plotsvg): $(field Depends)"
field Depends | grep -q 'fonts-dejavu-core' || fail "Depends (the PNG's font): $(field Depends)"
! field Depends | grep -q 'librsvg' || fail "Depends (librsvg is not needed): $(field Depends)"
[ "$(field Description | head -n 1)" = "polar plots from plot files: rondelay, numfix and plotsvg" ] ||
  fail "summary: $(field Description | head -n 1)"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no long description: $info"
for f in Section Priority Installed-Size; do [ -n "$(field $f)" ] || fail "no $f"; done

# The contents, unpacked.
dpkg-deb -x "$deb" "$work/root"
for program in rondelay numfix plotsvg; do
  "$work/root/usr/bin/$program" --version | grep -qx "$program $version" || fail "$program --version"
  text=$(MANWIDTH=80 man -l "$work/root/usr/share/man/man1/$program.1.gz" 2>&1) || fail "man -l $program.1.gz"
  grep -q "^SYNOPSIS" <<< "$text" || fail "$program.1.gz renders no SYNOPSIS"
done
for doc in README.md docs/file-formats.md docs/behaviour.md docs/design.md docs/batches.md docs/antenna_polar.png \
           docs/antenna_polar_alt.png copyright changelog.gz examples/antenna.dat; do
  [ -f "$work/root/usr/share/doc/polarsuite/$doc" ] || fail "no /usr/share/doc/polarsuite/$doc"
done
file "$work/root/usr/bin/rondelay" | grep -q ', stripped' || fail "the programs are not stripped"

# Lintian, when it is installed (package lintian): errors and warnings fail.
if command -v lintian > /dev/null; then
  findings=$(lintian --tag-display-limit 0 "$deb" 2>&1) || true
  [ -z "$findings" ] || echo "$findings"
  ! grep -q '^[EW]: ' <<< "$findings" || fail "lintian reports errors or warnings"
else
  echo "lintian is not installed: skipped (make deps installs it)"
fi
echo "package $(basename "$deb"): control data, contents and lint checked"
