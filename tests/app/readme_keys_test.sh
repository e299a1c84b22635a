#!/usr/bin/env bash
# readme_keys_test.sh WINDOW README: the README's table of the window's keys (the table under
# the header "| keys | do |") names exactly the keys that `WINDOW --help` lists under "Keys in
# the window:", so that neither loses one.
set -euo pipefail
window=$1
readme=$2

# One key to a line, from cells such as "Ctrl+Shift+Z, Ctrl+Y".
Keys() { sed 's/, /\n/g' | sed 's/^ *//; s/ *$//' | grep -v '^$' | sort -u; }

# The key column: a line indented by two, up to the gap before its description.
from_help=$(QT_QPA_PLATFORM=offscreen "$window" --help |
  sed -n '/^Keys in the window:$/,/^$/p' | grep -E '^  [^ ]' | sed -E 's/^  //; s/  .*$//' | Keys)
from_readme=$(awk '$0 == "| keys | do |" { table = 1; next }
                   table && !/^\|/ { exit }
                   table && !/^\|---/ { print }' "$readme" | cut -d'|' -f2 | Keys)

failed=0
[ -n "$from_help" ] || { echo "FAIL: found no key in $window --help" >&2; failed=1; }
[ -n "$from_readme" ] || { echo "FAIL: found no table '| keys | do |' in $readme" >&2; failed=1; }
while read -r key; do
  [ -z "$key" ] || { echo "FAIL: '$key' is in --help but not in the README's table" >&2; failed=1; }
done < <(comm -23 <(echo "$from_help") <(echo "$from_readme"))
while read -r key; do
  [ -z "$key" ] || { echo "FAIL: '$key' is in the README's table but not in --help" >&2; failed=1; }
done < <(comm -13 <(echo "$from_help") <(echo "$from_readme"))
[ $failed -eq 0 ] && echo "the README's table and --help name the same $(wc -l <<<"$from_help") keys"
exit $failed
