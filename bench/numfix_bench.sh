#!/usr/bin/env bash
# Throughput of numfix on 100 MB of typical data lines, side by side in the
# same run with a plain copy (cat) and a sed one-liner doing the same repair.
# Best of 3 runs each, standard input from /dev/null.
# Bars: numfix at least half the throughput of cat, and at least 10 times sed.
# For context only: dd with 16384-byte blocks, the read and write calls that
# numfix makes (cat copies inside the kernel, with copy_file_range).
#   usage: numfix_bench.sh BIN_DIR [SIZE_MB]
set -euo pipefail
bin=$(cd "${1:?folder of the numfix binary}" && pwd)
[ -x "$bin/numfix" ] || { echo "no numfix in $bin" >&2; exit 1; }
size_mb=${2:-100}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/numfix-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$here/numfix_gen.sh" "$size_mb" "$work/in.dat"
bytes=$(stat -c %s "$work/in.dat")
lines=$(wc -l < "$work/in.dat")
echo "input: $bytes bytes, $lines lines"

# The same repair for these lines: CR off, leading blanks, blanks after the
# sign (a "+" wins over a "-" before it), a zero before a leading point and
# after a trailing one, CR back on.
sed_repair='s/\r$//;s/^ +//;s/^- *\+ */+/;s/^- +/-/;s/^\+ +/+/;s/^([-+]?)\./\10./;s/\.$/.0/;s/$/\r/'

# Best of 3 runs of "$@": "wall user+sys" in seconds, from the run with the
# shortest wall time. The outputs are removed before each run, so that no
# run waits for the last one's data to reach the disk (emptying a file with
# pages under writeback waits for them).
best_of_3() {
  local best="" times wall cpu
  for _ in 1 2 3; do
    rm -f "$work"/out-*.dat
    times=$( { TIMEFORMAT='%R %U %S'; time "$@" < /dev/null; } 2>&1 )
    wall=${times%% *}
    cpu=$(awk -v t="$times" 'BEGIN { split(t, f, " "); printf "%.3f", f[2] + f[3] }')
    if [ -z "$best" ] || awk -v t="$wall" -v b="${best%% *}" 'BEGIN { exit !(t < b) }'; then
      best="$wall $cpu"
    fi
  done
  echo "$best"
}

run_cat() { cat "$work/in.dat" > "$work/out-cat.dat"; }
run_numfix() { "$bin/numfix" "$work/in.dat" "$work/out-numfix.dat"; }
run_sed() { sed -E "$sed_repair" "$work/in.dat" > "$work/out-sed.dat"; }
run_dd() { dd if="$work/in.dat" of="$work/out-dd.dat" bs=16384 status=none; }

cat "$work/in.dat" > /dev/null  # into the page cache
t_cat=$(best_of_3 run_cat)
t_dd=$(best_of_3 run_dd)
t_sed=$(best_of_3 run_sed)
mv "$work/out-sed.dat" "$work/sed.dat"
t_numfix=$(best_of_3 run_numfix)

if ! cmp -s "$work/out-numfix.dat" "$work/sed.dat"; then
  echo "numfix and the sed one-liner disagree on this input: the comparison is void" >&2
  cmp "$work/out-numfix.dat" "$work/sed.dat" >&2 || true
  exit 1
fi

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
awk -v bytes="$bytes" -v tc="$t_cat" -v tn="$t_numfix" -v ts="$t_sed" -v td="$t_dd" 'BEGIN {
  mb = bytes / 1048576
  split(tc, C, " "); split(tn, N, " "); split(ts, S, " "); split(td, D, " ")
  c = C[1]; n = N[1]; s = S[1]
  printf "%-8s %8.3f s wall %9.1f MB/s   (%.3f s cpu)\n", "cat", c, mb / c, C[2]
  printf "%-8s %8.3f s wall %9.1f MB/s   (%.3f s cpu; 16384-byte reads and writes, for context)\n", "dd", D[1], mb / D[1], D[2]
  printf "%-8s %8.3f s wall %9.1f MB/s   (%.3f s cpu)\n", "numfix", n, mb / n, N[2]
  printf "%-8s %8.3f s wall %9.1f MB/s   (%.3f s cpu)\n", "sed -E", s, mb / s, S[2]
  ok = 1
  if (n > 2 * c) { ok = 0; printf "MISS: numfix below half the throughput of cat (%.2f of it)\n", c / n }
  else printf "ok: numfix at %.2f of the throughput of cat (bar 0.5)\n", c / n
  if (s < 10 * n) { ok = 0; printf "MISS: numfix below 10 times sed (%.1f times)\n", s / n }
  else printf "ok: numfix at %.1f times the throughput of sed (bar 10)\n", s / n
  exit !ok
}'
