#!/usr/bin/env bash
# The manual pages pass mandoc's lint (package mandoc) with no message at
# all, and groff formats them with every warning on and gives none; each
# page has the sections a reader looks for and names the project's version,
# as the package's changelog does.
#   usage: man_lint_test.sh VERSION CHANGELOG PAGE...
set -euo pipefail
version=$1 changelog=$2
shift 2
status=0
head -n 1 "$changelog" | grep -q "^polarsuite ($version) " ||
  { echo "FAIL: the changelog's first entry is not version $version"; status=1; }
for page in "$@"; do
  name=$(basename "$page")
  messages=$(mandoc -T lint -W all "$page" 2>&1) || true
  [ -z "$messages" ] || { echo "FAIL: mandoc -T lint $name:"; echo "$messages"; status=1; }
  messages=$(groff -man -ww -z "$page" 2>&1) || true
  [ -z "$messages" ] || { echo "FAIL: groff -ww $name:"; echo "$messages"; status=1; }
  grep -q "^\.TH [A-Z]* 1 [0-9-]* \"polarsuite $version\" \"User Commands\"\$" "$page" ||
    { echo "FAIL: $name does not name polarsuite $version in its .TH line"; status=1; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -q "^\.SH \"\?$section\"\?\$" "$page" || { echo "FAIL: $name has no $section section"; status=1; }
  done
done
[ $status -eq 0 ] && echo "$# pages: no lint message"
exit $status
