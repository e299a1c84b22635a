#!/usr/bin/env bash
# readme_options_test.sh BATCH README: the README's table of vellumtrim-batch's options (the
# table under the header "| option | does |") names exactly the options that `BATCH --help`
# lists, with each choice of --encoding and --line-breaks, so that neither loses one.
set -euo pipefail
batch=$1
readme=$2

# An option, and the value after it when that is a choice's name (lower case) rather than a
# placeholder such as TEXT or N.
Keys() { sed -E 's/^(-{1,2}[a-z0-9-]+)( ([a-z0-9][a-z0-9-]*))?.*$/\1 \3/; s/ $//' | sort -u; }

from_help=$("$batch" --help | grep -E '^  -{1,2}[a-z]' | sed 's/^  //' | Keys)
# The first cell of every row of the table, each option of it in its own code span.
from_readme=$(awk '$0 == "| option | does |" { table = 1; next }
                   table && !/^\|/ { exit }
                   table { print }' "$readme" |
  cut -d'|' -f2 | grep -oE '`-[^`]*`' | tr -d '`' | Keys)

failed=0
[ -n "$from_help" ] || { echo "FAIL: found no option in $batch --help" >&2; failed=1; }
[ -n "$from_readme" ] || { echo "FAIL: found no table '| option | does |' in $readme" >&2; failed=1; }
while read -r option; do
  [ -z "$option" ] || { echo "FAIL: '$option' is in --help but not in the README's table" >&2; failed=1; }
done < <(comm -23 <(echo "$from_help") <(echo "$from_readme"))
while read -r option; do
  [ -z "$option" ] || { echo "FAIL: '$option' is in the README's table but not in --help" >&2; failed=1; }
done < <(comm -13 <(echo "$from_help") <(echo "$from_readme"))
[ $failed -eq 0 ] && echo "the README's table and --help name the same $(wc -l <<<"$from_help") options"
exit $failed
