#!/usr/bin/env bash
# Throughput of numfix on 100 MB of typical data lines, side by side in one
# run with a user-space copy of the same file in large blocks (dd bs=1M,
# the limit for a program that changes the bytes) and a sed one-liner doing
# the same repair. numfix and dd take turns, RUNS times each (default 11);
# then sed runs SED_RUNS times (default 3). The median wall time of each
# gives its throughput, and the ratios are reported with the load and the
# fastest runs. Standard input from /dev/null.
# Bars: numfix at least 0.8 of dd bs=1M, and at least 10 times sed.
#
# Why the turns go back to back, and sed apart: on a virtual machine that
# reports free pages to its host, a run that starts a while after the last
# output was removed (after a pause, or after a long sed run) can be several
# times slower, in long streaks (figures in bench/README.md); back to back
# the streaks do not show. PAUSE (seconds, default 0) adds a wait before
# each timed run, to see the effect. Medians move between runs of the
# script: run it several times.
#   usage: numfix_bench.sh BIN_DIR [SIZE_MB]
set -euo pipefail
bin=$(cd "${1:?folder of the numfix binary}" && pwd)
[ -x "$bin/numfix" ] || { echo "no numfix in $bin" >&2; exit 1; }
size_mb=${2:-100}
runs=${RUNS:-11}
sed_runs=${SED_RUNS:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/numfix-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$here/numfix_gen.sh" "$size_mb" "$work/in.dat"
# On disk before the runs: its writeback (due 30 s after it was written)
# would otherwise take a processor and the disk in the middle of them.
sync "$work/in.dat"
bytes=$(stat -c %s "$work/in.dat")
lines=$(wc -l < "$work/in.dat")
echo "input: $bytes bytes, $lines lines"

# The same repair for these lines: CR off, leading blanks, blanks after the
# sign (a "+" wins over a "-" before it), a zero before a leading point and
# after a trailing one, CR back on.
sed_repair='s/\r$//;s/^ +//;s/^- *\+ */+/;s/^- +/-/;s/^\+ +/+/;s/^([-+]?)\./\10./;s/\.$/.0/;s/$/\r/'

# timed NAME COMMAND...: one run; appends "wall user+sys" to $work/NAME.times.
# The outputs are removed before each run, so that no run waits for the
# last one's data to reach the disk (emptying a file with pages under
# writeback waits for them).
timed() {
  local name=$1 times wall cpu
  shift
  rm -f "$work"/out-*.dat
  sleep "${PAUSE:-0}"
  times=$( { TIMEFORMAT='%R %U %S'; time "$@" < /dev/null; } 2>&1 )
  wall=${times%% *}
  cpu=$(awk -v t="$times" 'BEGIN { split(t, f, " "); printf "%.3f", f[2] + f[3] }')
  echo "$wall $cpu" >> "$work/$name.times"
}
# median NAME: "wall cpu" of the run with the median wall time; best NAME:
# the shortest wall time.
median() { sort -n "$work/$1.times" | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'; }
best() { sort -n "$work/$1.times" | awk 'NR == 1 { print $1 }'; }

run_numfix() { "$bin/numfix" "$work/in.dat" "$work/out-numfix.dat"; }
run_sed() { sed -E "$sed_repair" "$work/in.dat" > "$work/out-sed.dat"; }
run_dd() { dd if="$work/in.dat" of="$work/out-dd.dat" bs=1M status=none; }

cat "$work/in.dat" > /dev/null  # into the page cache
run_numfix
mv "$work/out-numfix.dat" "$work/numfix.dat"
run_sed
if ! cmp -s "$work/numfix.dat" "$work/out-sed.dat"; then
  echo "numfix and the sed one-liner disagree on this input: the comparison is void" >&2
  cmp "$work/numfix.dat" "$work/out-sed.dat" >&2 || true
  exit 1
fi
rm -f "$work/numfix.dat"
for _ in $(seq "$runs"); do
  timed dd run_dd
  timed numfix run_numfix
done
for _ in $(seq "$sed_runs"); do
  timed sed run_sed
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; median of $runs runs each of dd and numfix, taking turns, and of $sed_runs of sed"
awk -v bn="$(best numfix)" -v bd="$(best dd)" 'BEGIN {
  printf "fastest runs: dd bs=1M %.3f s, numfix %.3f s (%.2f of dd)\n", bd, bn, bd / bn
}'
awk -v bytes="$bytes" -v tn="$(median numfix)" -v ts="$(median sed)" -v td="$(median dd)" 'BEGIN {
  mb = bytes / 1048576
  split(tn, N, " "); split(ts, S, " "); split(td, D, " ")
  n = N[1]; s = S[1]; d = D[1]
  printf "%-10s %8.3f s wall %9.1f MB/s   (%.3f s cpu)\n", "dd bs=1M", d, mb / d, D[2]
  printf "%-10s %8.3f s wall %9.1f MB/s   (%.3f s cpu)\n", "numfix", n, mb / n, N[2]
  printf "%-10s %8.3f s wall %9.1f MB/s   (%.3f s cpu)\n", "sed -E", s, mb / s, S[2]
  ok = 1
  if (d < 0.8 * n) { ok = 0; printf "MISS: numfix below 0.8 of dd bs=1M (%.2f of it)\n", d / n }
  else printf "ok: numfix at %.2f of the throughput of dd bs=1M (bar 0.8)\n", d / n
  if (s < 10 * n) { ok = 0; printf "MISS: numfix below 10 times sed (%.1f times)\n", s / n }
  else printf "ok: numfix at %.1f times the throughput of sed (bar 10)\n", s / n
  exit !ok
}'
