#!/usr/bin/env bash
# Times rondelay end to end on a large plot file (1000 curves of 4096 dB
# values, a full turn) beside an awk script doing the same arithmetic on the
# same file, and prints data points per second for both (best of three runs,
# wall clock; CPU seconds beside). Not a test: it reports the figures and
# whether the bars are met (1.5 million points/s, 1.5 times the awk script).
#   bash bench/rondelay_bench.sh build-bench/bin
set -euo pipefail

bin_dir=${1:-build-bench/bin}
here=$(cd "$(dirname "$0")" && pwd)
rondelay=$(cd "$bin_dir" && pwd)/rondelay
curves=${CURVES:-1000}
points=${POINTS:-4096}
runs=${RUNS:-3}
awk_program=$(command -v mawk || command -v awk)

[ -x "$rondelay" ] || { echo "rondelay not found in $bin_dir" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/rondelay-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$awk_program" -v CURVES="$curves" -v POINTS="$points" -f "$here/rondelay_gen.awk" > "$work/in.dat"
data_points=$((curves * points))
echo "input: $curves curves of $points values ($(wc -c < "$work/in.dat") bytes), $data_points data points"

# best_of NAME COMMAND...: runs the command $runs times, output to $work/out.dat
# (removed before each run); prints "wall cpu" of the fastest run.
best_of() {
  local best_wall="" best_cpu="" t wall user sys
  for _ in $(seq "$runs"); do
    rm -f "$work/out.dat"
    t=$( { TIMEFORMAT='%R %U %S'; time "$@" > "$work/stdout" < /dev/null; } 2>&1 )
    read -r wall user sys <<< "$t"
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall=$wall
      best_cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')
    fi
  done
  echo "$best_wall $best_cpu"
}

read -r r_wall r_cpu <<< "$(best_of "$rondelay" "$work/in.dat" "$work/out.dat" 0 -40 4 10 0 360)"
out_bytes=$(wc -c < "$work/out.dat")
run_awk() {
  "$awk_program" -v MIN=-40 -v CIRCLES=4 -v A0=0 -v A1=360 -f "$here/rondelay_polar.awk" "$1" > "$work/out.dat"
}
read -r a_wall a_cpu <<< "$(best_of run_awk "$work/in.dat")"

awk -v n="$data_points" -v rw="$r_wall" -v rc="$r_cpu" -v aw="$a_wall" -v ac="$a_cpu" \
    -v bytes="$out_bytes" -v awkname="$(basename "$awk_program")" 'BEGIN {
  r = n / rw; a = n / aw
  printf "rondelay: %6.2f s wall, %6.2f s CPU, %5.2f M points/s (%d bytes written)\n", rw, rc, r / 1e6, bytes
  printf "%-8s: %6.2f s wall, %6.2f s CPU, %5.2f M points/s\n", awkname, aw, ac, a / 1e6
  printf "ratio:    %.2f times the awk script\n", r / a
  printf "bar 1.5 M points/s:     %s\n", (r >= 1.5e6 ? "met" : "NOT met")
  printf "bar 1.5 x awk:          %s\n", (r >= 1.5 * a ? "met" : "NOT met")
}'
