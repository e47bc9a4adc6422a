#!/usr/bin/env bash
# Time of plotsvg on a large scatter plot file: 1000 curves of 4096 values
# (the generator of the rondelay benchmark), converted by rondelay with a
# full turn and 4 circles (some 200 MB, 8.2 million coordinate lines), then
# drawn by plotsvg. Best of 3 runs, wall and CPU time. Then the PNG and the
# SVG taking turns, 3 rounds: the medians of their processor time (user +
# system, /usr/bin/time), its ratio and the PNG's peak memory.
# Bars, per 1000 curves: under one second wall time, an SVG of at most
# 7.5 MB (2000 curves: 2 s and 15 MB); the PNG at most 1.5x the SVG's
# processor time and 150 MB.
# With "noisy" the curves are plotsvg_noisy.awk's (every point a turn of
# the line: the simplification keeps nearly all of them).
#   usage: plotsvg_bench.sh BIN_DIR [CURVES] [POINTS] [smooth|noisy]
set -euo pipefail
bin=$(cd "${1:?folder of the plotsvg and rondelay binaries}" && pwd)
curves=${2:-1000}
points=${3:-4096}
shape=${4:-smooth}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/plotsvg-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

awk_program=$(command -v mawk || command -v awk)
generator=rondelay_gen.awk
if [ "$shape" = noisy ]; then generator=plotsvg_noisy.awk; fi
"$awk_program" -v CURVES="$curves" -v POINTS="$points" -f "$here/$generator" > "$work/in.dat"
"$bin/rondelay" "$work/in.dat" "$work/polar.dat" 0 -40 4 10 0 360 < /dev/null > /dev/null
rm -f "$work/in.dat"
bytes=$(stat -c %s "$work/polar.dat")
lines=$(wc -l < "$work/polar.dat")
echo "scatter file: $curves curves of $points $shape values, $bytes bytes, $lines lines"
cat "$work/polar.dat" > /dev/null  # into the page cache

best_wall="" best_cpu=""
for _ in 1 2 3; do
  rm -f "$work/polar.svg"
  # /usr/bin/time is not everywhere: bash's times after the run gives the CPU.
  start=$(date +%s.%N)
  read -r cpu < <( { "$bin/plotsvg" "$work/polar.dat" "$work/polar.svg" < /dev/null; times; } |
                    awk 'NR == 2 { split($1, u, "m"); split($2, s, "m");
                                   printf "%.3f\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }')
  end=$(date +%s.%N)
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
    best_wall=$wall best_cpu=$cpu
  fi
done
svg_bytes=$(stat -c %s "$work/polar.svg")

# The PNG against the SVG, taking turns: "user system peak_KB" per run.
timed() { /usr/bin/time -f "%U %S %M" -o "$work/time" "$bin/plotsvg" --no-progress "$work/polar.dat" "$1" < /dev/null
          awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$work/time"; }
: > "$work/svg_times"
: > "$work/png_times"
for _ in 1 2 3; do
  timed "$work/turn.svg" >> "$work/svg_times"
  timed "$work/turn.png" >> "$work/png_times"
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
svg_cpu=$(median "$work/svg_times")
png_cpu=$(median "$work/png_times")
png_peak=$(sort -n -k2 "$work/png_times" | tail -1 | awk '{ print $2 }')
awk -v s="$svg_cpu" -v p="$png_cpu" -v m="$png_peak" 'BEGIN {
  printf "SVG %.3f s, PNG %.3f s processor time (medians of 3): PNG/SVG %.2f; PNG peak %.1f MB\n", s, p, p / s, m / 1024
}'

awk -v svgcpu="$svg_cpu" -v png="$png_cpu" -v peak="$png_peak" -v w="$best_wall" -v c="$best_cpu" -v svg="$svg_bytes" -v n="$((curves * points))" -v k="$curves" 'BEGIN {
  printf "plotsvg: %.3f s wall, %.3f s CPU, %.1f million points/s, SVG %.1f MB (%d bytes)\n", w, c, n / w / 1e6, svg / 1e6, svg
  bar_s = k / 1000; bar_mb = 7.5 * k / 1000; miss = 0
  if (png / svgcpu <= 1.5) { printf "ok: PNG within 1.5x the SVG\n" } else { printf "MISS: PNG over 1.5x the SVG\n"; miss = 1 }
  if (peak / 1024 <= 150) { printf "ok: PNG within 150 MB\n" } else { printf "MISS: PNG over 150 MB\n"; miss = 1 }
  if (w < bar_s) { printf "ok: under the bar of %.1f s\n", bar_s } else { printf "MISS: over the bar of %.1f s\n", bar_s; miss = 1 }
  if (svg <= bar_mb * 1e6) { printf "ok: SVG within %.1f MB\n", bar_mb } else { printf "MISS: SVG over %.1f MB\n", bar_mb; miss = 1 }
  exit miss
}'
