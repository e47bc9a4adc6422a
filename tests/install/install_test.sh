#!/usr/bin/env bash
# The build folder's bin/, and an installation into a DESTDIR with the commands of `make install` and
# `make uninstall`: every file in its place, the installed programs and
# pages work from there, and the uninstallation leaves no file and no folder
# of the package behind. The component polarsuite is installed, whose list
# is install_manifest_polarsuite.txt, so that a `make install` list in the
# build folder is never replaced by the test's.
#   usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
dest=$(mktemp -d "${TMPDIR:-/tmp}/install-test-XXXXXX")
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The build folder's bin/ holds the three programs and nothing else.
[ "$(ls "$build/bin" | tr '\n' ' ')" = "numfix plotsvg rondelay " ] || fail "bin/ holds: $(ls "$build/bin")"

DESTDIR="$dest" cmake --install "$build" --prefix /usr/local --component polarsuite > /dev/null
root=$dest/usr/local
expected='bin/numfix
bin/plotsvg
bin/rondelay
share/doc/polarsuite/README.md
share/doc/polarsuite/changelog.gz
share/doc/polarsuite/copyright
share/doc/polarsuite/docs/antenna_polar.png
share/doc/polarsuite/docs/antenna_polar_alt.png
share/doc/polarsuite/docs/batches.md
share/doc/polarsuite/docs/behaviour.md
share/doc/polarsuite/docs/design.md
share/doc/polarsuite/docs/file-formats.md
share/doc/polarsuite/examples/antenna.dat
share/man/man1/numfix.1.gz
share/man/man1/plotsvg.1.gz
share/man/man1/rondelay.1.gz'
installed=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$expected" ] || fail "installed files:"$'\n'"$installed"
[ "$(find "$dest" -type f | wc -l)" -eq 16 ] || fail "files outside $root"

# The installed programs run, and each page renders from where it lies.
"$root/bin/rondelay" --version | grep -qx 'rondelay 1.0.0' || fail "installed rondelay --version"
for program in numfix plotsvg; do
  "$root/bin/$program" --version > /dev/null || fail "installed $program --version"
done
for page in rondelay numfix plotsvg; do
  text=$(MANWIDTH=80 man -l "$root/share/man/man1/$page.1.gz" 2>&1) || fail "man -l $page.1.gz"
  grep -q "^NAME" <<< "$text" || fail "$page.1.gz renders no NAME: $text"
  grep -q "^EXIT STATUS" <<< "$text" || fail "$page.1.gz renders no EXIT STATUS"
done
cmp -s "$root/share/doc/polarsuite/examples/antenna.dat" "$(dirname "$0")/../../examples/antenna.dat" ||
  fail "examples/antenna.dat differs"

DESTDIR="$dest" cmake -DMANIFEST="$build/install_manifest_polarsuite.txt" -P "$build/uninstall.cmake" > /dev/null
left=$(find "$dest" -mindepth 1)
[ -z "$left" ] || fail "left behind in the DESTDIR:"$'\n'"$left"
[ ! -e "$build/install_manifest_polarsuite.txt" ] || fail "the list is left"
echo "installed 15 files into a DESTDIR and removed them and their folders"

# Without a DESTDIR the folders that other software shares stay; the
# package's own folder goes. (A prefix in a temporary folder stands for it.)
prefix=$dest/prefix
mkdir -p "$prefix/bin"
touch "$prefix/bin/other-program"
cmake --install "$build" --prefix "$prefix" --component polarsuite > /dev/null
cmake -DMANIFEST="$build/install_manifest_polarsuite.txt" -P "$build/uninstall.cmake" > /dev/null
left=$(cd "$prefix" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./bin ./bin/other-program ./share ./share/doc ./share/man ./share/man/man1 " ] ||
  fail "without DESTDIR, left: $left"
echo "and without DESTDIR only the package's own folder"
