#!/usr/bin/env bash
# The manual pages pass mandoc's lint (package mandoc) with no message at
# all, and groff formats them with every warning on and gives none; each
# page has the sections a reader looks for.
#   usage: man_lint_test.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
  name=$(basename "$page")
  messages=$(mandoc -T lint -W all "$page" 2>&1) || true
  [ -z "$messages" ] || { echo "FAIL: mandoc -T lint $name:"; echo "$messages"; status=1; }
  messages=$(groff -man -ww -z "$page" 2>&1) || true
  [ -z "$messages" ] || { echo "FAIL: groff -ww $name:"; echo "$messages"; status=1; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -q "^\.SH \"\?$section\"\?\$" "$page" || { echo "FAIL: $name has no $section section"; status=1; }
  done
done
[ $status -eq 0 ] && echo "$# pages: no lint message"
exit $status
