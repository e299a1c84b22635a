#!/usr/bin/env bash
# parallel_test.sh BATCH: a command as "Копировать как команду" copies it, run per file with GNU
# parallel as the README shows (its file names made "$1", the line kept as a script, the files
# handed out through --sshlogin, here to this machine), gives every file what the command run
# on that file alone gives.
set -euo pipefail
batch=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The window copies the command with its file and quotes it for a POSIX shell; the texts are
# the terminal's UTF-8 ("Оплачено", "шт" are Windows-1251 in the files).
copied="vellumtrim-batch 'заказы 1.txt' -o 'заказы 1.txt' --keep 'Оплачено' --semicolon-before ' шт' --sort --delete-duplicates"
mkdir files expected
for n in 1 2 3; do
  printf 'Б %s \xf8\xf2 \xce\xef\xeb\xe0\xf7\xe5\xed\xee\r\nА 1 \xf8\xf2 \xce\xef\xeb\xe0\xf7\xe5\xed\xee\r\n\xc0 1 \xf8\xf2 \xce\xef\xeb\xe0\xf7\xe5\xed\xee\r\nнет\r\n' "$n" \
    >"files/file $n.txt"
  cp "files/file $n.txt" "expected/file $n.txt"
done

# What the README says to do: the copied line as a script, its file "$1".
printf '%s\n' "${copied//"'заказы 1.txt'"/'"$1"'}" >edit.sh
grep -q '"$1" -o "$1"' edit.sh || { echo "FAIL: the file names were not replaced" >&2; exit 1; }
export PATH="$(dirname "$batch"):$PATH"
parallel --sshlogin : --jobs 2 --basefile edit.sh sh edit.sh {} ::: files/*.txt

failed=0
for n in 1 2 3; do
  "$batch" "expected/file $n.txt" -o "expected/file $n.txt" --keep 'Оплачено' \
    --semicolon-before ' шт' --sort --delete-duplicates
  if ! cmp -s "files/file $n.txt" "expected/file $n.txt"; then
    echo "FAIL: file $n.txt differs from the command run on it alone" >&2
    failed=1
  fi
done
[ "$(wc -l <"files/file 1.txt")" -eq 3 ] || { echo "FAIL: the lines kept are not 3" >&2; failed=1; }
exit $failed
