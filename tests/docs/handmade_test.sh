#!/usr/bin/env bash
# A plot file written by hand from docs/file-formats.md alone (handmade.dat:
# every header block -1 to -5, number lines with text behind the number,
# markers, an empty value line, a number with a bare point) converts, and
# the result holds what the guide says a scatter plot file holds.
#   usage: handmade_test.sh RONDELAY PLOTSVG HANDMADE_DAT
set -euo pipefail
rondelay=$1 plotsvg=$2 fixture=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/handmade-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$fixture" "$work/in.dat"
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Two curves of four values, centre -20, two circles 10 apart, a full turn.
"$rondelay" in.dat out.dat 0 -20 2 10 0 360 < /dev/null > console.txt ||
  fail "rondelay ended with $?: $(cat console.txt)"
[ ! -s console.txt ] || fail "rondelay wrote to the console: $(cat console.txt)"
tr -d '\r' < out.dat > out.txt

# The header: blocks 1 to 4 copied (reals in the 23-character form), the
# -5 block dropped, 2 + 36 spokes + 2 circles = 40 curves of 4 + 1 points.
expected_header='-1
Handmade from the guide
Two curves, every header block
-2
2
icon one
icon two
-3
 0.00000000000000E+0000
 3.60000000000000E+0002
 1.00000000000023E-0001
-2.00000000000000E+0001
-4
2
 1.50000000000000E+0000
 2.50000000000000E+0000
Label A
-1.00000000000000E+0000
 5.00000000000000E-0001
Label B
40
5'
[ "$(head -n 22 out.txt)" = "$expected_header" ] || fail "header: $(head -n 22 out.txt)"
! grep -q 'comment block\|anything at all' out.txt || fail "the -5 block was written"

# Curve 1 (10, 20 dB, 30 after two markers, .5) and curve 2 (-15, 7., the
# empty line's 0, 1,5): radii value + 20, at 0, 120, 240 and 360 degrees,
# then the first point again.
expected_curves='y
n
 3.00000000000000E+0001
 1.83697019872103E-0015
-2.00000000000000E+0001
 3.46410161513776E+0001
-2.50000000000000E+0001
-4.33012701892219E+0001
 2.05000000000000E+0001
-3.76578890737811E-0015
 3.00000000000000E+0001
 1.83697019872103E-0015
5
y
n
dotted 170
 5.00000000000000E+0000
 3.06161699786838E-0016
-1.35000000000000E+0001
 2.33826859021798E+0001
-1.00000000000000E+0001
-1.73205080756888E+0001
 2.10000000000000E+0001
-3.85763741731416E-0015
 5.00000000000000E+0000
 3.06161699786838E-0016'
[ "$(sed -n 23,48p out.txt)" = "$expected_curves" ] || fail "curves: $(sed -n 23,48p out.txt)"

# The grid: 36 spokes (396 lines), 2 circles of 731 lines; every line of
# the file ends with CR LF.
[ "$(wc -l < out.txt)" -eq $((22 + 12 + 14 + 396 + 2 * 731)) ] || fail "$(wc -l < out.txt) lines"
[ "$(grep -c $'\r$' out.dat)" -eq "$(wc -l < out.dat)" ] || fail "a line without CR LF"
[ "$(grep -c '^361$' out.txt)" -eq 2 ] || fail "two circles of 361 points"

# Both files draw.
"$plotsvg" in.dat in.svg || fail "plotsvg in.dat ended with $?"
"$plotsvg" out.dat out.svg || fail "plotsvg out.dat ended with $?"
grep -q 'Label B' out.svg || fail "the header's label is not drawn"
echo "handmade plot file: converted and drawn"
