#!/usr/bin/env bash
# The README's pictures, drawn afresh from examples/antenna.dat:
#   antenna_polar.png      converted with 0 -40 4 10 0 360
#   antenna_polar_alt.png  the same with /alt (0 degrees up, clockwise)
# each 800 px wide, the two curves named as the file's subtitle names them.
# `make pictures` draws them into docs/; tests/plotsvg compares the
# committed ones with a fresh drawing.
#   usage: draw_pictures.sh RONDELAY PLOTSVG OUT_DIR
set -euo pipefail
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
rondelay=$(absolute "${1:?the rondelay program}")
plotsvg=$(absolute "${2:?the plotsvg program}")
out=$(cd "${3:?the folder of the pictures}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pictures-XXXXXX")
trap 'rm -rf "$work"' EXIT

cp "$here/../examples/antenna.dat" "$work/antenna.dat"
for kind in polar polar_alt; do
  alt=()
  if [ "$kind" = polar_alt ]; then alt=(/alt); fi
  (cd "$work" && "$rondelay" antenna.dat "antenna_$kind.dat" 0 -40 4 10 0 360 "${alt[@]}" < /dev/null > /dev/null)
  "$plotsvg" --width=800 --names=E-plane,H-plane "$work/antenna_$kind.dat" "$out/antenna_$kind.png"
done
