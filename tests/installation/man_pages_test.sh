#!/usr/bin/env bash
# man_pages_test.sh STAGE: every staged man page renders with man --warnings and not one
# warning, and the batch command's page documents every option its --help lists.
set -euo pipefail
stage=$1
export LC_ALL=C.UTF-8 MANWIDTH=80
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

pages=("$stage"/usr/share/man/man1/*.1)
for page in "${pages[@]}"; do
  if ! warnings=$(man --warnings -l "$page" 2>&1 >/dev/null); then
    fail "man could not render $(basename "$page")"
  fi
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# A wide page, so that no option is broken across lines.
rendered=$(MANWIDTH=200 man -l "$stage/usr/share/man/man1/vellumtrim-batch.1" 2>/dev/null)
options=$("$stage/usr/bin/vellumtrim-batch" --help | grep -oE '^  -{1,2}[a-z0-9-]+' | tr -d ' ')
[ -n "$options" ] || fail "found no option in vellumtrim-batch --help"
for option in $options; do
  grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|\$)" <<<"$rendered" ||
    fail "vellumtrim-batch(1) does not mention $option"
done

[ $failed -eq 0 ] && echo "${#pages[@]} man pages render without warnings; $(wc -w <<<"$options") options documented"
exit $failed
