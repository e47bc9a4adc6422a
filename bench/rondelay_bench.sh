#!/usr/bin/env bash
# Times rondelay end to end on a large plot file (1000 curves of 4096 dB
# values, a full turn) side by side with the limit of its job, dd bs=1M
# copying the same output bytes, and with an awk script doing the same
# arithmetic on the same file, in one run: rondelay and dd take turns, RUNS
# times each (default 5), then the awk script runs RUNS times; the median
# wall time of each gives points per
# second and the ratios. Not a test: it reports the figures, the load, and
# whether the bars are met (rondelay's output rate at least 0.35 of dd's,
# 8 times the awk script; 0.30 and 6 times with OUTPUT_TYPE=1; its
# processor time at most 1.1 times its wall time: one thread).
# OUTPUT_TYPE=1 converts power ratios (the same pattern) with output type 1,
# the logarithmic path, and the awk script takes the same logarithms.
#   bash bench/rondelay_bench.sh build-bench/bin
set -euo pipefail

bin_dir=${1:-build-bench/bin}
here=$(cd "$(dirname "$0")" && pwd)
rondelay=$(cd "$bin_dir" && pwd)/rondelay
curves=${CURVES:-1000}
points=${POINTS:-4096}
runs=${RUNS:-5}
output_type=${OUTPUT_TYPE:-0}
case $output_type in 0) power=0 ;; 1) power=1 ;; *) echo "OUTPUT_TYPE is 0 or 1" >&2; exit 1 ;; esac
awk_program=$(command -v mawk || command -v awk)

[ -x "$rondelay" ] || { echo "rondelay not found in $bin_dir" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/rondelay-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$awk_program" -v CURVES="$curves" -v POINTS="$points" -v POWER="$power" -f "$here/rondelay_gen.awk" > "$work/in.dat"
data_points=$((curves * points))
echo "output type $output_type; input: $curves curves of $points values ($(wc -c < "$work/in.dat") bytes), $data_points data points"

# timed NAME COMMAND...: one run, output to $work/out.dat (removed first);
# appends "wall cpu" to $work/NAME.times.
timed() {
  local name=$1 t wall user sys
  shift
  rm -f "$work/out.dat"
  t=$( { TIMEFORMAT='%R %U %S'; time "$@" > "$work/stdout" < /dev/null; } 2>&1 )
  read -r wall user sys <<< "$t"
  echo "$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')" >> "$work/$name.times"
}
# median NAME: "wall cpu" of the run with the median wall time.
median() { sort -n "$work/$1.times" | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'; }

run_awk() {
  "$awk_program" -v MIN=-40 -v CIRCLES=4 -v A0=0 -v A1=360 -v TYPE="$output_type" -f "$here/rondelay_polar.awk" "$1" > "$work/out.dat"
}
# dd copies rondelay's output (made once, before the turns) to out.dat.
"$rondelay" "$work/in.dat" "$work/ref.dat" "$output_type" -40 4 10 0 360 > /dev/null < /dev/null
out_bytes=$(wc -c < "$work/ref.dat")
run_dd() { dd if="$work/ref.dat" of="$work/out.dat" bs=1M status=none; }
# rondelay and dd take turns back to back; the awk runs come after them,
# so that no timed writer follows an awk run: on a virtual machine that
# reports free pages to its host, a writer that starts seconds after the
# last output was removed gets its pages back slowly, whichever program it
# is (as numfix_bench.sh explains).
for _ in $(seq "$runs"); do
  timed rondelay "$rondelay" "$work/in.dat" "$work/out.dat" "$output_type" -40 4 10 0 360
  timed dd run_dd
done
for _ in $(seq "$runs"); do
  timed awk run_awk "$work/in.dat"
done
read -r r_wall r_cpu <<< "$(median rondelay)"
read -r d_wall d_cpu <<< "$(median dd)"
read -r a_wall a_cpu <<< "$(median awk)"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; median of $runs runs each; rondelay and dd taking turns"
awk -v n="$data_points" -v rw="$r_wall" -v rc="$r_cpu" -v aw="$a_wall" -v ac="$a_cpu" \
    -v dw="$d_wall" -v dc="$d_cpu" \
    -v bar="$( [ "$output_type" = 1 ] && echo 6 || echo 8 )" \
    -v ddbar="$( [ "$output_type" = 1 ] && echo 0.30 || echo 0.35 )" \
    -v bytes="$out_bytes" -v awkname="$(basename "$awk_program")" 'BEGIN {
  r = n / rw; a = n / aw
  printf "rondelay: %6.3f s wall, %6.3f s CPU, %5.2f M points/s (%d bytes written)\n", rw, rc, r / 1e6, bytes
  printf "dd bs=1M: %6.3f s wall, %6.3f s CPU, copying the same bytes\n", dw, dc
  printf "%-8s: %6.3f s wall, %6.3f s CPU, %5.2f M points/s\n", awkname, aw, ac, a / 1e6
  printf "ratio:    %.2f of dd'"'"'s output rate, %.2f times the awk script, CPU %.2f of wall\n", dw / rw, r / a, rc / rw
  printf "bar %s of dd:          %s\n", ddbar, (dw / rw >= ddbar ? "met" : "NOT met")
  printf "bar %s x awk:            %s\n", bar, (r >= bar * a ? "met" : "NOT met")
  printf "bar CPU at most 1.1 x wall: %s\n", (rc <= 1.1 * rw ? "met" : "NOT met")
}'
