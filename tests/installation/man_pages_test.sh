#!/usr/bin/env bash
# man_pages_test.sh STAGE: every staged man page renders with man --warnings and not one
# warning, and each program's page documents every option its --help lists; the window's page
# has an item for every key line of its --help, under KEYBOARD.
set -euo pipefail
stage=$1
export LC_ALL=C.UTF-8 MANWIDTH=80
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

pages=("$stage"/usr/share/man/man1/*.1.gz)
for page in "${pages[@]}"; do
  if ! warnings=$(man --warnings -l "$page" 2>&1 >/dev/null); then
    fail "man could not render $(basename "$page")"
  fi
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

documented=0
for program in vellumtrim vellumtrim-batch; do
  # A wide page, so that no option is broken across lines.
  rendered=$(MANWIDTH=200 man -l "$stage/usr/share/man/man1/$program.1.gz" 2>/dev/null)
  options=$("$stage/usr/bin/$program" --help | grep -oE '^  -{1,2}[a-z0-9-]+' | tr -d ' ')
  [ -n "$options" ] || fail "found no option in $program --help"
  for option in $options; do
    grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|\$)" <<<"$rendered" ||
      fail "$program(1) does not mention $option"
    documented=$((documented + 1))
  done
done

# The lists of encodings that the build fills in from their table: every encoding that the
# batch command's --help names is an item of its page, and a value of the window's setting.
batch_page=$(MANWIDTH=200 man -l "$stage/usr/share/man/man1/vellumtrim-batch.1.gz" 2>/dev/null)
window_page=$(MANWIDTH=200 man -l "$stage/usr/share/man/man1/vellumtrim.1.gz" 2>/dev/null)
encodings=$("$stage/usr/bin/vellumtrim-batch" --help | sed -nE 's/^  --encoding ([a-z0-9-]+) .*/\1/p')
[ -n "$encodings" ] || fail "found no encoding in vellumtrim-batch --help"
for name in $encodings; do
  grep -qE -- "^ +--encoding $name\$" <<<"$batch_page" || fail "vellumtrim-batch(1) has no item --encoding $name"
  grep -qE -- "(^|[ ,])$name([ ,.]|\$)" <<<"$(sed -n '/^ *Encoding$/,/LineBreaks/p' <<<"$window_page")" ||
    fail "vellumtrim(1) does not name $name as a value of [Text] Encoding"
done

# The fallback's names, filled in likewise: every single-byte name that --help gives --fallback
# is named in both pages, by the option and by the setting.
fallbacks=$("$stage/usr/bin/vellumtrim-batch" --help | sed -n '/^  --fallback NAME/,/^  --[a-z]/p' |
  grep -oE '(windows|koi8|ibm)[a-z0-9-]*')
[ -n "$fallbacks" ] || fail "found no fallback in vellumtrim-batch --help"
for name in $fallbacks; do
  grep -qE -- "(^|[ ,])$name([ ,.]|\$)" <<<"$(sed -n '/^ *--fallback NAME$/,/^ *--stop-at-0$/p' <<<"$batch_page")" ||
    fail "vellumtrim-batch(1) does not name $name as a value of --fallback"
  grep -qE -- "(^|[ ,])$name([ ,.]|\$)" <<<"$(sed -n '/^ *Fallback$/,/^ *\[LineFilter\]$/p' <<<"$window_page")" ||
    fail "vellumtrim(1) does not name $name as a value of [Text] Fallback"
done

# The keys' column of each key line (a line that goes on from the one above starts further in).
keyboard=$(MANWIDTH=200 man -l "$stage/usr/share/man/man1/vellumtrim.1.gz" 2>/dev/null |
  sed -n '/^KEYBOARD$/,/^[A-Z]/p')
keyLines=0
while IFS= read -r label; do
  grep -qxE -- " {7}$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$label")( .*)?" <<<"$keyboard" ||
    fail "vellumtrim(1) has no KEYBOARD item for $label"
  keyLines=$((keyLines + 1))
done < <("$stage/usr/bin/vellumtrim" --help | sed -n '/^Keys in the window:$/,/^[^ ]/p' |
  grep -E '^  [^ ]' | sed -E 's/^  //; s/  .*//')
[ "$keyLines" -gt 0 ] || fail "found no key line in vellumtrim --help"

[ $failed -eq 0 ] && echo "${#pages[@]} man pages render without warnings; $documented options and $keyLines key lines documented"
exit $failed
