#!/usr/bin/env bash
# Writes about SIZE_MB megabytes of typical data lines for numfix to OUT:
# short numbers with bare points and leading blanks ("  .5", "-7.",
# "  - .25"), whole numbers, 23-character reals, now and then a text line;
# every line ends with CR LF. The same seed gives the same file.
#   usage: numfix_gen.sh SIZE_MB OUT
set -euo pipefail
size_mb=${1:?size in MB}
out=${2:?output file}
awk -v bytes=$((size_mb * 1048576)) -v seed=1729 'BEGIN {
  srand(seed)
  blanks[0] = ""; blanks[1] = " "; blanks[2] = "  "; blanks[3] = "   "
  total = 0
  while (total < bytes) {
    kind = int(rand() * 10)
    b = blanks[int(rand() * 4)]
    if (kind <= 1)      line = b "." int(rand() * 100000)                  # .5
    else if (kind == 2) line = b "-." int(rand() * 1000)                   # -.25
    else if (kind == 3) line = b int(rand() * 1000) "."                    # 7.
    else if (kind == 4) line = b "- ." int(rand() * 100)                   # - .5
    else if (kind <= 6) line = sprintf("% .14E", (rand() - 0.5) * 1000)    # 23-character real
    else if (kind == 7) line = b int(rand() * 100000)                      # whole number
    else if (kind == 8) line = b sprintf("%.3f", rand() * 100)             # 12.345
    else                line = (rand() < 0.02 ? "  Curve title" : b "+" int(rand() * 100) ".")
    printf "%s\r\n", line
    total += length(line) + 2
  }
}' > "$out"
