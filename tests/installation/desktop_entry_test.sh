#!/usr/bin/env bash
# desktop_entry_test.sh STAGE: the staged desktop entry passes desktop-file-validate without a
# word, opens files with the installed program, and names an installed icon.
set -euo pipefail
stage=$1
share=$stage/usr/share
entries=("$share"/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] || { echo "FAIL: expected one desktop entry, found ${#entries[@]}" >&2; exit 1; }
entry=${entries[0]}
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refused the entry"
[ -z "$report" ] || fail "desktop-file-validate: $report"

# "--": a file whose name looks like an option ("--help") is opened all the same.
for line in 'Exec=vellumtrim -- %f' 'MimeType=text/plain;' 'Categories=Utility;TextTools;'; do
  grep -qxF "$line" "$entry" || fail "no line '$line'"
done
for key in 'Name' 'Name\[ru\]' 'Comment' 'Comment\[ru\]'; do
  grep -q "^$key=." "$entry" || fail "no $key"
done

program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$stage/usr/bin/$program" ] || fail "Exec names '$program', which is not installed in bin"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon names '$icon', which is not installed"
[ "$(basename "$entry" .desktop)" = "$icon" ] || fail "the icon is not named after the entry"

[ $failed -eq 0 ] && echo "desktop entry $(basename "$entry"): valid"
exit $failed
