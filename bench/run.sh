#!/usr/bin/env bash
# Times every operation of vellumtrim-batch next to the standard tool a user would pick for
# the same job, on a big file, and prints one table with our peak memory beside each row.
#
#   bench/run.sh [FILE]
#
# Without FILE it makes (once) a deterministic corpus of CORPUS_MIB mebibytes in bench/out.
# The rows ending in -utf8 run on the corpus converted to UTF-8 (made once in bench/out), with
# --encoding utf-8, against sed in a UTF-8 locale, which counts characters as we do (GNU cut
# -c counts bytes), and beside our own run of the operation on the Windows-1251 corpus.
# The rows ending in -auto set a run that judges the encoding (--encoding auto, which reads a
# regular file once more before the run) against the same run with the encoding named; the
# rows with -utf16 run on the corpus converted to UTF-16LE (made once in bench/out) against the
# same run on the UTF-8 corpus.
# The rows many-files-1m and many-files-1k edit many small files in place, cut from the
# corpus into a folder of their own in bench/out (removed afterwards): --in-place --jobs 2 over
# 1,000 files of 1 MiB against a shell loop of single runs, and over 100,000 files of 1 KiB,
# whose time a file is printed. The rows small-files-4k and small-files-1m edit 2,000 files of
# 4 KiB and 1,000 of 1 MiB in place, N at once, against xargs -P N -n 50 sed -i, N the number of
# cores (of CORES when given).
# Environment: CORPUS_MIB (1024), RUNS (5, per command), WARMUP (1), ONLY (a regular
# expression over operation names, to run a few), BUILD_DIR (build/release), CORES (a list of
# cores for taskset, "0,1" to see a machine of two: every command of every row, ours and the
# tool's, runs on those alone; our thread counts follow).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
out="$here/out"
mkdir -p "$out"
runs="${RUNS:-5}"
warmup="${WARMUP:-1}"
only="${ONLY:-.}"

# Tools: hyperfine for the timing, GNU time for the peak memory, mawk as the fastest awk.
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
[ -x /usr/bin/time ] || missing+=(time)
command -v mawk >/dev/null || missing+=(mawk)
command -v rg >/dev/null || missing+=(ripgrep)
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
fi

"$root/tools/ensure-deps.sh"
build="${BUILD_DIR:-$root/build/release}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMTRIM_WERROR=ON >/dev/null
fi
cmake --build "$build" --target vellumtrim-batch >/dev/null
batch="$build/batch/vellumtrim-batch"

if [ $# -ge 1 ]; then
  input="$(realpath "$1")"
else
  input="$out/corpus-${CORPUS_MIB:-1024}.txt"
  if [ ! -f "$input" ]; then
    echo "Making $input ..." >&2
    python3 "$here/make_corpus.py" "$input.part" "${CORPUS_MIB:-1024}"
    mv "$input.part" "$input"
  fi
fi
size=$(stat -L -c %s "$input")

# The standard tools run in the C locale: in a UTF-8 locale grep takes Windows-1251 bytes
# for binary data and stops printing.
export LC_ALL=C
# Markers in Windows-1251, handed over in the environment: hyperfine takes only UTF-8
# command lines. Our command takes them as they are (--bytes).
export GOODS=$'\xf2\xee\xe2\xe0\xf0\xe0'  # "товара"
export PIECES=$' \xf8\xf2'                   # " шт"
export PIECES8=' шт'                         # the same in UTF-8
export GOODS4=$'\xf2\xee\xe2\xe0\xf0'         # "товар"
export GOODS8='товар'                        # the same in UTF-8
export DATED='[0-9]{4}-[0-9]{2}-[0-9]{2} (ERROR|WARN)'
export MAIL='[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}'

input8="$out/$(basename "$input" .txt)-utf8.txt"
if [[ "delete-first-utf8 delete-last-utf8 delete-at-utf8 semicolon-before-from-25-utf8 any-case-keep-utf8 any-case-keep-rg-utf8 upper-utf8 sort-utf8 delete-first-utf8-auto copy-utf16 delete-first-utf16 delete-first-utf16-auto" =~ $only ]] &&
  [ ! -f "$input8" ]; then
  echo "Making $input8 ..." >&2
  iconv -f cp1251 -t utf-8 "$input" >"$input8.part"
  mv "$input8.part" "$input8"
fi

input16="$out/$(basename "$input" .txt)-utf16le.txt"
if [[ "copy-utf16 delete-first-utf16 delete-first-utf16-auto" =~ $only ]] && [ ! -f "$input16" ]; then
  echo "Making $input16 ..." >&2
  iconv -f cp1251 -t utf-16le "$input" >"$input16.part"
  mv "$input16.part" "$input16"
fi

# Every timed command, and the run that measures our peak, on the cores CORES names.
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")
# The list --subtract takes away: every 10th line of the corpus, made once.
everyTenth="$out/$(basename "$input" .txt)-every-10th.txt"
if [[ "subtract intersect" =~ $only ]] && [ ! -f "$everyTenth" ]; then
  mawk 'NR % 10 == 0' "$input" >"$everyTenth.part"
  mv "$everyTenth.part" "$everyTenth"
fi
# GNU sort in Russian's order, to set against --sort: the locale made once on this machine.
if [[ "sort-utf8" =~ $only ]] && ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  if ! dpkg -s locales >/dev/null 2>&1; then
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq locales >&2
  fi
  "${sudo_cmd[@]}" sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'ru_RU.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >&2
fi

ours="$out/ours.out"
theirs="$out/tool.out"
inPlace="$out/in-place.txt"
byRename="$out/by-rename.txt"
q() { printf '%q' "$1"; }
# name @ our arguments (shell words) @ the tool's label @ the tool's command. A save flushes
# its file to disk, so the copy is also set against cat followed by sync, the durable floor;
# "-o -" writes into a pipe, set against cat into the same pipe.
jobs=(
  "copy@@cat@cat $(q "$input") > $(q "$theirs")"
  "copy-durable@@cat+sync@cat $(q "$input") > $(q "$theirs") && sync $(q "$theirs")"
  "copy-to-pipe@-o - | cat >/dev/null@cat-to-pipe@cat $(q "$input") | cat >/dev/null"
  "keep@--keep From:@grep -F@grep -F From: $(q "$input") > $(q "$theirs")"
  "delete-containing@--delete-containing From:@grep -vF@grep -vF From: $(q "$input") > $(q "$theirs")"
  # grep's status is 1 when no line matches, as none may in the corpus.
  "keep-matching@--keep-matching \"\$DATED\"@grep -E@grep -E \"\$DATED\" $(q "$input") > $(q "$theirs") || [ \$? -eq 1 ]"
  # Any case in Windows-1251, which no grep folds: set against our own keep that minds case.
  "any-case-keep@--ignore-case --keep \"\$GOODS4\"@ours, case@$(q "$batch") $(q "$input") -o $(q "$theirs") --bytes --keep \"\$GOODS4\""
  "delete-every@--delete-every 2 1@mawk@mawk 'NR%2' $(q "$input") > $(q "$theirs")"
  "prepend@--prepend '#'@mawk@mawk '{print \"#\" \$0}' $(q "$input") > $(q "$theirs")"
  "append@--append ';'@sed@sed 's/\$/;/' $(q "$input") > $(q "$theirs")"
  "delete-first@--delete-first 2@cut@cut -b3- $(q "$input") > $(q "$theirs")"
  "delete-last@--delete-last 2@sed@sed 's/..\$//' $(q "$input") > $(q "$theirs")"
  "delete-at@--delete-at 2 2@cut@cut -b1,4- $(q "$input") > $(q "$theirs")"
  "semicolon-after@--semicolon-after \"\$GOODS\"@sed@sed \"s/\$GOODS./\$GOODS;/\" $(q "$input") > $(q "$theirs")"
  "semicolon-before@--semicolon-before \"\$PIECES\"@sed@sed \"s/\$PIECES/;\$PIECES/\" $(q "$input") > $(q "$theirs")"
  "replace@--replace \"\$PIECES\" ' pcs'@sed@sed \"s/\$PIECES/ pcs/g\" $(q "$input") > $(q "$theirs")"
  "replace-matching@--replace-matching \"([0-9]+)\$PIECES\" '\$1 pcs'@sed -E@sed -E \"s/([0-9]+)\$PIECES/\\1 pcs/g\" $(q "$input") > $(q "$theirs")"
  "extract-matching@--extract-matching \"\$MAIL\"@grep -oE@grep -oE \"\$MAIL\" $(q "$input") > $(q "$theirs") || [ \$? -eq 1 ]"
  "trim@--trim@sed@sed -E 's/^[[:blank:]]+//; s/[[:blank:]]+(\r?)\$/\1/' $(q "$input") > $(q "$theirs")"
  "semicolon-before-from-25@--semicolon-before-from-25 \"\$PIECES\"@mawk@mawk -v m=\"\$PIECES\" '{ r = substr(\$0, 25); p = index(r, m); if (p) print substr(\$0, 1, 24) substr(r, 1, p - 1) \";\" substr(r, p); else print substr(\$0, 1, 24) \";\" r }' $(q "$input") > $(q "$theirs")"
  # The operations that need the whole list, against GNU sort with its own threads and mawk.
  "sort-bytes@--sort-bytes@sort@sort -s $(q "$input") > $(q "$theirs")"
  "delete-duplicates@--delete-duplicates@mawk@mawk '!seen[\$0]++' $(q "$input") > $(q "$theirs")"
  "subtract@--subtract $(q "$everyTenth")@mawk@mawk 'NR==FNR{a[\$0];next} !(\$0 in a)' $(q "$everyTenth") $(q "$input") > $(q "$theirs")"
  "intersect@--intersect $(q "$everyTenth")@mawk@mawk 'NR==FNR{a[\$0];next} \$0 in a' $(q "$everyTenth") $(q "$input") > $(q "$theirs")"
  # The list beyond memory: --subtract within 128 MiB, its FILE's keys and the lines sorted
  # through temporary files, set against our own --subtract held in memory.
  "subtract-128m@--memory 128M --subtract $(q "$everyTenth")@ours, in memory@$(q "$batch") $(q "$input") -o $(q "$theirs") --bytes --subtract $(q "$everyTenth")"
  # Beyond memory: the sort within 128 MiB, through temporary files, set against our own sort
  # held in memory.
  "sort-bytes-128m@--memory 128M --sort-bytes@ours, in memory@$(q "$batch") $(q "$input") -o $(q "$theirs") --bytes --sort-bytes"
  # A copy of the file over itself: ours in place (the file has a second name, so it is
  # written over, after its backup), set against our own save of the same file by rename.
  "in-place@@rename@$(q "$batch") $(q "$byRename") -o $(q "$byRename") --bytes"
  # The same operations on the text in UTF-8, counting characters; the tool is sed in a UTF-8
  # locale. The arguments are given in UTF-8 and, for our run on the Windows-1251 corpus, as
  # its bytes after a "|".
  # Judging the whole file, and UTF-16: each against our own run named, or on UTF-8. The
  # arguments are ours, then the other run's, after a "|"; the files are the rows' own.
  "delete-first-auto@--encoding auto --delete-first 2|--encoding windows-1251 --delete-first 2@named@1251 1251"
  "delete-first-utf8-auto@--encoding auto --delete-first 2|--encoding utf-8 --delete-first 2@named@utf8 utf8"
  "copy-utf16@--encoding utf-16le|--encoding utf-8@utf-8@utf16 utf8"
  "delete-first-utf16@--encoding utf-16le --delete-first 2|--encoding utf-8 --delete-first 2@utf-8@utf16 utf8"
  "delete-first-utf16-auto@--encoding auto --delete-first 2|--encoding utf-8 --delete-first 2@utf-8@utf16 utf8"
  "delete-first-utf8@--delete-first 2|--delete-first 2@sed@LC_ALL=C.UTF-8 sed -E 's/^.{0,2}//' $(q "$input8") > $(q "$theirs")"
  "delete-last-utf8@--delete-last 2|--delete-last 2@sed@LC_ALL=C.UTF-8 sed 's/..\$//' $(q "$input8") > $(q "$theirs")"
  "delete-at-utf8@--delete-at 2 2|--delete-at 2 2@sed@LC_ALL=C.UTF-8 sed -E 's/^(.).{0,2}/\1/' $(q "$input8") > $(q "$theirs")"
  "upper-utf8@--upper|--upper@sed@LC_ALL=C.UTF-8 sed 's/.*/\\U&/' $(q "$input8") > $(q "$theirs")"
  "any-case-keep-utf8@--ignore-case --keep \"\$GOODS8\"|--ignore-case --keep \"\$GOODS4\"@grep -iF@LC_ALL=C.UTF-8 grep -iF \"\$GOODS8\" $(q "$input8") > $(q "$theirs")"
  "any-case-keep-rg-utf8@--ignore-case --keep \"\$GOODS8\"|--ignore-case --keep \"\$GOODS4\"@rg -i -F@LC_ALL=C.UTF-8 rg -i -F \"\$GOODS8\" $(q "$input8") > $(q "$theirs")"
  "sort-utf8@--sort|--sort@sort ru_RU@LC_ALL=ru_RU.UTF-8 sort -s $(q "$input8") > $(q "$theirs")"
  "semicolon-before-from-25-utf8@--semicolon-before-from-25 \"\$PIECES8\"|--semicolon-before-from-25 \"\$PIECES\"@sed@LC_ALL=C.UTF-8 sed -E '/^.{24}/!{s/\$/;/;b};h;s/^.{24}//;t a;:a;s/'\"\$PIECES8\"'/;&/;t j;s/^/;/;:j;x;s/^(.{24}).*/\1/;G;s/\n//' $(q "$input8") > $(q "$theirs")"
)

if [[ "in-place" =~ $only ]]; then
  rm -f "$inPlace" "$inPlace.link" "$byRename"
  cp "$input" "$inPlace" && ln "$inPlace" "$inPlace.link"
  cp "$input" "$byRename"
fi
cat "$input" >/dev/null  # into the page cache
results="$out/results.tsv"
: >"$results"
# The filters must give the tool's lines, in its order: their outputs, left by the last timed
# runs, are compared up to the line breaks (ours ends every line in CR LF, the tool keeps the
# corpus's, which holds no lone CR).
checkedAgainstTheTool="keep delete-containing keep-matching any-case-keep-utf8 any-case-keep-rg-utf8 replace replace-matching extract-matching trim upper-utf8"
outputCheck() {
  [[ " $checkedAgainstTheTool " == *" $name "* ]] || return 0
  if cmp -s <(tr -d '\r' <"$ours") <(tr -d '\r' <"$theirs"); then
    echo same
  else
    echo "== $name: our output differs from $tool's" >&2
    echo DIFFERS
  fi
}
# Our peak memory in a run of its own, beside the row's timings and the check of its output.
record() {
  local peak check
  check=$(outputCheck)
  peak=$(eval "${pin[*]} /usr/bin/time -f %M $1" 2>&1 >/dev/null | tail -1)
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$tool" "$peak" "$out/$name.json" "$check" >>"$results"
}
for job in "${jobs[@]}"; do
  IFS='@' read -r name arguments tool command <<<"$job"
  [[ "$name" =~ $only ]] || continue
  echo "== $name" >&2
  if [[ "$name" == *-auto || "$name" == *-utf16 ]]; then
    corpus() { case "$1" in utf8) q "$input8" ;; utf16) q "$input16" ;; *) q "$input" ;; esac; }
    read -r ourFile otherFile <<<"$command"
    ourCommand="$(q "$batch") $(corpus "$ourFile") -o $(q "$ours") ${arguments%%|*}"
    otherCommand="$(q "$batch") $(corpus "$otherFile") -o $(q "$theirs") ${arguments#*|}"
    "${pin[@]}" hyperfine --style basic --warmup "$warmup" --runs "$runs" --export-json "$out/$name.json" \
      -n ours "$ourCommand" -n "$tool" "$otherCommand" >&2
    record "$ourCommand"
    continue
  fi
  if [[ "$name" == *-utf8 ]]; then
    ourCommand="$(q "$batch") $(q "$input8") -o $(q "$ours") --encoding utf-8 ${arguments%%|*}"
    # Its own output: ours is compared with the tool's afterwards.
    bytesCommand="$(q "$batch") $(q "$input") -o $(q "$out/ours-1251.out") --bytes ${arguments#*|}"
    "${pin[@]}" hyperfine --style basic --warmup "$warmup" --runs "$runs" --export-json "$out/$name.json" \
      -n ours "$ourCommand" -n ours-1251 "$bytesCommand" -n "$tool" "$command" >&2
    record "$ourCommand"
    continue
  fi
  if [[ "$name" == in-place ]]; then
    ourCommand="$(q "$batch") $(q "$inPlace") -o $(q "$inPlace") --bytes"
  elif [[ "$arguments" == "-o -"* ]]; then
    ourCommand="$(q "$batch") $(q "$input") --bytes $arguments"
  else
    ourCommand="$(q "$batch") $(q "$input") -o $(q "$ours") --bytes $arguments"
  fi
  "${pin[@]}" hyperfine --style basic --warmup "$warmup" --runs "$runs" --export-json "$out/$name.json" \
    -n ours "$ourCommand" -n "$tool" "$command" >&2
  record "$ourCommand"
done

# Many files edited in place: each run starts from fresh copies of the files (hyperfine's
# --prepare, not timed), as every run changes them.
many="$out/many-files"
manyResults="$out/many-results.tsv"
: >"$manyResults"
for row in "many-files-1m 1048576 1000" "many-files-1k 1024 100000"; do
  read -r name bytes count <<<"$row"
  [[ "$name" =~ $only ]] || continue
  echo "== $name" >&2
  rm -rf "$many"
  mkdir -p "$many/template" "$many/files"
  head -c $((bytes * count)) "$input" | split -b "$bytes" -a 6 -d - "$many/template/f"
  prepare="rm -rf $(q "$many/files") && cp -r $(q "$many/template") $(q "$many/files")"
  # Short names, run from their folder: 100,000 of them must fit on one command line.
  ourRun="$(q "$batch") --in-place --jobs 2 --bytes --keep From: -- f*"
  ourCommand="cd $(q "$many/files") && $ourRun"
  tools=()
  if [ "$count" -le 1000 ]; then
    loop="cd $(q "$many/files") && for f in f*; do $(q "$batch") \"\$f\" -o \"\$f\" --bytes --keep From: || exit 1; done"
    tools=(-n shell-loop "$loop")
  fi
  "${pin[@]}" hyperfine --style basic --warmup 0 --runs "$runs" --prepare "$prepare" \
    --export-json "$out/$name.json" -n ours "$ourCommand" "${tools[@]}" >&2
  eval "$prepare"
  peak=$(cd "$many/files" && eval "${pin[*]} /usr/bin/time -f %M $ourRun" 2>&1 >/dev/null | tail -1)
  printf '%s\t%s\t%s\t%s\n' "$name" "$count" "$peak" "$out/$name.json" >>"$manyResults"
  rm -rf "$many"
done

# Small files in place against batched sed -i, both with as many at once as there are cores
# (CORES, or every core): 2,000 files of 4 KiB and 1,000 of 1 MiB. Each run starts from fresh
# copies, flushed to disk first, so that our flush of the run's own texts waits for no other.
small="$out/small-files"
smallResults="$out/small-results.tsv"
: >"$smallResults"
cores=$("${pin[@]}" nproc)
for row in "small-files-4k 4096 2000" "small-files-1m 1048576 1000"; do
  read -r name bytes count <<<"$row"
  [[ "$name" =~ $only ]] || continue
  echo "== $name" >&2
  rm -rf "$small"
  mkdir -p "$small/template" "$small/files"
  head -c $((bytes * count)) "$input" | split -b "$bytes" -a 6 -d - "$small/template/f"
  prepare="rm -rf $(q "$small/files") && cp -r $(q "$small/template") $(q "$small/files") && sync"
  ourRun="$(q "$batch") --in-place --jobs $cores --bytes --keep From: -- f*"
  sedRun="printf '%s\\n' f* | xargs -P $cores -n 50 sed -i '/From:/!d'"
  "${pin[@]}" hyperfine --style basic --warmup 0 --runs "$runs" --prepare "$prepare" \
    --export-json "$out/$name.json" -n ours "cd $(q "$small/files") && $ourRun" \
    -n sed "cd $(q "$small/files") && $sedRun" >&2
  printf '%s\t%s\t%s\t%s\n' "$name" "$count" "$cores" "$out/$name.json" >>"$smallResults"
  rm -rf "$small"
done

python3 - "$smallResults" <<'PYTHON'
import json, statistics, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
if rows:
    print("Small files in place (--keep From:) against xargs -n 50 sed -i, N at once, median wall time, seconds.")
    print("| row | files | N | ours | sed | ours / sed |")
    print("|---|---:|---:|---:|---:|---:|")
for name, count, cores, path in rows:
    results = {r["command"]: r for r in json.load(open(path))["results"]}
    ours = statistics.median(results["ours"]["times"])
    sed = statistics.median(results["sed"]["times"])
    print(f"| {name} | {count} | {cores} | {ours:.2f} | {sed:.2f} | {ours / sed:.2f} |")
PYTHON

python3 - "$manyResults" <<'PYTHON'
import json, statistics, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
if rows:
    print("Many files in place (--in-place --jobs 2 --keep From:), median wall time, seconds.")
    print("| row | files | ours | ms a file | shell loop | ours / loop | our peak MiB |")
    print("|---|---:|---:|---:|---:|---:|---:|")
for name, count, peak, path in rows:
    results = {r["command"]: r for r in json.load(open(path))["results"]}
    ours = statistics.median(results["ours"]["times"])
    loop = statistics.median(results["shell-loop"]["times"]) if "shell-loop" in results else None
    print(f"| {name} | {count} | {ours:.2f} | {ours * 1000 / int(count):.3f} "
          + (f"| {loop:.2f} | {ours / loop:.2f} " if loop else "| | ")
          + f"| {int(peak) / 1024:.0f} |")
PYTHON

[ -s "$results" ] || exit 0
python3 - "$results" "$size" <<'PYTHON'
import json, statistics, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
size = int(sys.argv[2])
table = {}
for name, tool, peak, path, check in rows:
    results = {r["command"]: r for r in json.load(open(path))["results"]}
    ours, theirs = results["ours"], results[tool]
    table[name] = (statistics.median(ours["times"]), statistics.median(theirs["times"]), tool,
                   int(peak) / 1024, ours["user"] + ours["system"],
                   theirs["user"] + theirs["system"], check)
copy = table["copy"][1] if "copy" in table else None
# The UTF-8 rows against our own time for the same operation on the Windows-1251 text.
in_1251 = {}
for name, tool, peak, path, check in rows:
    results = {r["command"]: r for r in json.load(open(path))["results"]}
    if "ours-1251" in results:
        in_1251[name] = statistics.median(results["ours-1251"]["times"])
print(f"File: {size / 2**20:.0f} MiB. Median wall time and mean CPU time (user + system), seconds.")
print("| operation | ours | tool | tool's | ours / tool | ours / cat | ours CPU | tool's CPU | our peak MiB "
      "| ours in Windows-1251 | UTF-8 / Windows-1251 | lines as the tool's |")
print("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---|")
for name, (ours, theirs, tool, peak, our_cpu, their_cpu, check) in table.items():
    versus_copy = f"{ours / copy:.2f}" if copy else "-"
    print(f"| {name} | {ours:.2f} | {tool} | {theirs:.2f} | {ours / theirs:.2f} | {versus_copy} "
          f"| {our_cpu:.2f} | {their_cpu:.2f} | {peak:.0f} "
          + (f"| {in_1251[name]:.2f} | {ours / in_1251[name]:.2f} " if name in in_1251 else "| | ")
          + f"| {check} |")
PYTHON
