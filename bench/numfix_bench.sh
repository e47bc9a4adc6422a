#!/usr/bin/env bash
# Throughput of numfix on 100 MB of typical data lines, side by side in the
# same run with a plain copy (cat) and a sed one-liner doing the same repair.
# Best of 3 runs each, standard input from /dev/null.
# Bars: numfix at least half the throughput of cat, and at least 10 times sed.
#   usage: numfix_bench.sh BIN_DIR [SIZE_MB]
set -euo pipefail
bin=$(cd "${1:?folder of the numfix binary}" && pwd)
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

# Best wall time of 3 runs of "$@", in seconds. The outputs are removed
# before each run, so that no run waits for the last one's data to reach
# the disk (emptying a file with pages under writeback waits for them).
best_of_3() {
  local best="" start end t
  for _ in 1 2 3; do
    rm -f "$work"/out-*.dat
    start=$(date +%s.%N)
    "$@" < /dev/null
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

run_cat() { cat "$work/in.dat" > "$work/out-cat.dat"; }
run_numfix() { "$bin/numfix" "$work/in.dat" "$work/out-numfix.dat"; }
run_sed() { sed -E "$sed_repair" "$work/in.dat" > "$work/out-sed.dat"; }

cat "$work/in.dat" > /dev/null  # into the page cache
t_cat=$(best_of_3 run_cat)
t_sed=$(best_of_3 run_sed)
mv "$work/out-sed.dat" "$work/sed.dat"
t_numfix=$(best_of_3 run_numfix)

if ! cmp -s "$work/out-numfix.dat" "$work/sed.dat"; then
  echo "numfix and the sed one-liner disagree on this input: the comparison is void" >&2
  cmp "$work/out-numfix.dat" "$work/sed.dat" >&2 || true
  exit 1
fi

awk -v bytes="$bytes" -v c="$t_cat" -v n="$t_numfix" -v s="$t_sed" 'BEGIN {
  mb = bytes / 1048576
  printf "%-8s %8.3f s %9.1f MB/s\n", "cat", c, mb / c
  printf "%-8s %8.3f s %9.1f MB/s\n", "numfix", n, mb / n
  printf "%-8s %8.3f s %9.1f MB/s\n", "sed -E", s, mb / s
  ok = 1
  if (n > 2 * c) { ok = 0; printf "MISS: numfix below half the throughput of cat (%.2f of it)\n", c / n }
  else printf "ok: numfix at %.2f of the throughput of cat (bar 0.5)\n", c / n
  if (s < 10 * n) { ok = 0; printf "MISS: numfix below 10 times sed (%.1f times)\n", s / n }
  else printf "ok: numfix at %.1f times the throughput of sed (bar 10)\n", s / n
  exit !ok
}'
