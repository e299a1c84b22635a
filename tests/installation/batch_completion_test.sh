#!/usr/bin/env bash
# batch_completion_test.sh STAGE: the staged bash completion of vellumtrim-batch, driven as
# bash drives it (COMP_WORDS and COMP_CWORD set, then the function that `complete` names):
# once loaded on demand by bash-completion from the staged share folder, once sourced into a
# bare bash.
stage=$1
mode=${2:-}
script=$stage/usr/share/bash-completion/completions/vellumtrim-batch

if [ -z "$mode" ]; then
  status=0
  for mode in loaded sourced; do
    env -i PATH="$PATH" bash --norc --noprofile "$0" "$stage" "$mode" || status=1
  done
  exit $status
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/letters"
touch "$work/list.txt" "$work/list.csv" "$work/other.txt"
cd "$work" || exit 1

case $mode in
  loaded)
    export BASH_COMPLETION_USER_DIR=$work/none XDG_DATA_DIRS=$stage/usr/share
    # shellcheck disable=SC1091
    source /usr/share/bash-completion/bash_completion
    loader=$(complete -p -D | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    "$loader" vellumtrim-batch
    ;;
  sourced)
    # shellcheck disable=SC1090
    source "$script"
    ;;
esac
function=$(complete -p vellumtrim-batch 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
if [ -z "$function" ]; then
  echo "FAIL ($mode): no completion for vellumtrim-batch" >&2
  exit 1
fi
shopt -s extdebug
origin=$(declare -F "$function" | cut -d' ' -f3-)
shopt -u extdebug
if [ "$origin" != "$script" ]; then
  echo "FAIL ($mode): the completion came from '$origin', not the staged $script" >&2
  exit 1
fi

# The candidates for a command line whose last word is the one being completed, sorted, one
# to a line.
Candidates() {
  COMP_WORDS=(vellumtrim-batch "$@")
  COMP_CWORD=$#
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" vellumtrim-batch "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}

failed=0
# name | words, the last one being completed | the candidates, blank-separated
while IFS='|' read -r name words expected; do
  eval "set -- $words"
  actual=$(Candidates "$@" | tr '\n' ' ' | sed 's/ $//')
  if [ "$actual" != "$expected" ]; then
    echo "FAIL ($mode) $name: [$words] gave [$actual], expected [$expected]" >&2
    failed=1
  fi
done <<'CASES'
an option from its start|--ke|--keep --keep-matching
options sharing a start|--semicolon-b|--semicolon-before --semicolon-before-from-25
a text that looks like an option|--keep --ke|
the second number of a two-number operation|--delete-every 2 ''|
an option after a two-number operation|--delete-every 2 1 --ke|--keep --keep-matching
INPUT as a file name|li|list.csv list.txt
OUTPUT as a file name|in.txt -o li|list.csv list.txt
the list to subtract as a file name|in.txt --subtract li|list.csv list.txt
an option after the list to intersect with|--intersect list.txt --ke|--keep --keep-matching
a folder as a file name|let|letters
the encoding's names|--encoding w|windows-1251
the encodings from u|--encoding u|utf-16be utf-16le utf-8
the single-byte encodings of the table|--encoding i|ibm866
a fallback's name|--encoding auto --fallback k|koi8-r
no fallback but a single-byte one|--fallback u|
the line breaks' names|--line-breaks a|as-input
the line breaks that begin with c|--line-breaks c|cr crlf
after --, only file names|-- --ke|
after --, a file name|-- li|list.csv list.txt
CASES

# Every option that the installed program lists in its help is offered.
offered=$(Candidates -)
for option in $("$stage/usr/bin/vellumtrim-batch" --help | grep -oE '^  -{1,2}[a-z0-9-]+'); do
  if ! grep -qxF -- "$option" <<<"$offered"; then
    echo "FAIL ($mode): $option, listed by --help, is not offered" >&2
    failed=1
  fi
done

[ $failed -eq 0 ] && echo "completion ($mode): every case passed"
exit $failed
