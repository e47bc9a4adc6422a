#!/usr/bin/env bash
# Throughput of numfix on 100 MB of typical data lines, side by side in one
# run with a user-space copy of the same file in large blocks (dd bs=1M,
# the limit for a program that changes the bytes), on the CR LF input and
# on its LF-only copy, one run at a time and two runs at once (the two
# outputs apart); and a sed one-liner doing the same repair. numfix and dd
# take turns, RUNS times each (default 11) for each input, then in pairs
# PAIR_RUNS times (default 7); sed runs SED_RUNS times (default 3) at the
# end. The median wall time of each gives its throughput; processor time
# is user + system of all its processes. Standard input from /dev/null.
# Bars: numfix at least 0.75 of dd bs=1M on each input, two numfix runs at
# once at least 0.8 of two dd runs at once, numfix's processor time at most
# 1.4 times dd's, and numfix at least 10 times sed.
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
pair_runs=${PAIR_RUNS:-7}
sed_runs=${SED_RUNS:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/numfix-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$here/numfix_gen.sh" "$size_mb" "$work/in.dat"
tr -d '\r' < "$work/in.dat" > "$work/lf.dat"
# On disk before the runs: their writeback (due 30 s after they were
# written) would otherwise take a processor and the disk in the middle of them.
sync "$work/in.dat" "$work/lf.dat"
echo "input: $(stat -c %s "$work/in.dat") bytes, $(wc -l < "$work/in.dat") lines, CR LF;" \
  "LF-only copy $(stat -c %s "$work/lf.dat") bytes"

# The same repair for these lines: CR off, leading blanks, blanks after the
# sign (a "+" wins over a "-" before it), a zero before a leading point and
# after a trailing one, CR back on.
sed_repair='s/\r$//;s/^ +//;s/^- *\+ */+/;s/^- +/-/;s/^\+ +/+/;s/^([-+]?)\./\10./;s/\.$/.0/;s/$/\r/'

# timed NAME COMMAND...: one run; appends "wall user+sys" (all processes) to
# $work/NAME.times. The outputs are removed before each run, so that no run
# waits for the last one's data to reach the disk (emptying a file with
# pages under writeback waits for them).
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
# median NAME: "wall cpu" of the run with the median wall time.
median() { sort -n "$work/$1.times" | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'; }

# INPUT names in.dat (CR LF) or lf.dat; TAG keeps two outputs apart.
run_numfix() { "$bin/numfix" "$work/$1" "$work/out-numfix$2.dat"; }
run_dd() { dd if="$work/$1" of="$work/out-dd$2.dat" bs=1M status=none; }
run_sed() { sed -E "$sed_repair" "$work/in.dat" > "$work/out-sed.dat"; }
pair_numfix() { run_numfix "$1" a & run_numfix "$1" b; wait; }
pair_dd() { run_dd "$1" a & run_dd "$1" b; wait; }

cat "$work/in.dat" "$work/lf.dat" > /dev/null  # into the page cache
run_numfix in.dat ""
mv "$work/out-numfix.dat" "$work/numfix.dat"
run_sed
if ! cmp -s "$work/numfix.dat" "$work/out-sed.dat"; then
  echo "numfix and the sed one-liner disagree on this input: the comparison is void" >&2
  cmp "$work/numfix.dat" "$work/out-sed.dat" >&2 || true
  exit 1
fi
run_numfix lf.dat ""
if ! cmp -s "$work/numfix.dat" "$work/out-numfix.dat"; then
  echo "numfix gives another output for the LF-only copy: the comparison is void" >&2
  exit 1
fi
rm -f "$work/numfix.dat"
for input in in.dat lf.dat; do
  for _ in $(seq "$runs"); do
    timed "dd-$input" run_dd "$input" ""
    timed "numfix-$input" run_numfix "$input" ""
  done
done
for _ in $(seq "$pair_runs"); do
  timed dd-pair pair_dd in.dat
  timed numfix-pair pair_numfix in.dat
done
for _ in $(seq "$sed_runs"); do
  timed sed run_sed
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; median of $runs runs each of dd and numfix" \
  "and of $pair_runs pairs, taking turns, and of $sed_runs of sed"
awk -v bytes="$(stat -c %s "$work/in.dat")" -v lf_bytes="$(stat -c %s "$work/lf.dat")" \
    -v n="$(median numfix-in.dat)" -v d="$(median dd-in.dat)" \
    -v nl="$(median numfix-lf.dat)" -v dl="$(median dd-lf.dat)" \
    -v np="$(median numfix-pair)" -v dp="$(median dd-pair)" -v s="$(median sed)" 'BEGIN {
  split(n, N, " "); split(d, D, " "); split(nl, NL, " "); split(dl, DL, " ")
  split(np, NP, " "); split(dp, DP, " "); split(s, S, " ")
  mb = bytes / 1048576; lmb = lf_bytes / 1048576
  printf "%-22s %7.3f s wall %8.1f MB/s   (%.3f s cpu)\n", "dd bs=1M, CR LF", D[1], mb / D[1], D[2]
  printf "%-22s %7.3f s wall %8.1f MB/s   (%.3f s cpu)\n", "numfix, CR LF", N[1], mb / N[1], N[2]
  printf "%-22s %7.3f s wall %8.1f MB/s   (%.3f s cpu)\n", "dd bs=1M, LF", DL[1], lmb / DL[1], DL[2]
  printf "%-22s %7.3f s wall %8.1f MB/s   (%.3f s cpu)\n", "numfix, LF", NL[1], lmb / NL[1], NL[2]
  printf "%-22s %7.3f s wall %8.1f MB/s   (%.3f s cpu)\n", "two dd bs=1M at once", DP[1], 2 * mb / DP[1], DP[2]
  printf "%-22s %7.3f s wall %8.1f MB/s   (%.3f s cpu)\n", "two numfix at once", NP[1], 2 * mb / NP[1], NP[2]
  printf "%-22s %7.3f s wall %8.1f MB/s   (%.3f s cpu)\n", "sed -E", S[1], mb / S[1], S[2]
  ok = 1
  bar("numfix / dd bs=1M, CR LF", D[1] / N[1], 0.75, 1)
  bar("numfix / dd bs=1M, LF", DL[1] / NL[1], 0.75, 1)
  bar("two numfix / two dd at once", DP[1] / NP[1], 0.8, 1)
  bar("numfix cpu / dd cpu, CR LF", N[2] / D[2], 1.4, 0)
  bar("numfix cpu / dd cpu, LF", NL[2] / DL[2], 1.4, 0)
  bar("numfix / sed", S[1] / N[1], 10, 1)
  printf "numfix per byte, LF against CR LF: %.2f of the time\n", (NL[1] / lf_bytes) / (N[1] / bytes)
  exit !ok
}
# at_least: the ratio must reach the bar, else stay under it.
function bar(name, ratio, limit, at_least) {
  if (at_least ? ratio >= limit : ratio <= limit) {
    printf "ok:   %-30s %5.2f (bar %s %s)\n", name, ratio, at_least ? "at least" : "at most", limit
  } else {
    ok = 0
    printf "MISS: %-30s %5.2f (bar %s %s)\n", name, ratio, at_least ? "at least" : "at most", limit
  }
}'
