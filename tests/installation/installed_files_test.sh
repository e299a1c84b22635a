#!/usr/bin/env bash
# installed_files_test.sh STAGE LIST: the staged install holds exactly the files named in
# LIST, and the installed programs run from where they were put.
set -euo pipefail
stage=$1
list=$2

if ! diff -u --label expected --label installed <(sort "$list") \
    <(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort); then
  echo "FAIL: the staged install does not hold exactly the expected files" >&2
  exit 1
fi

version=$("$stage/usr/bin/vellumtrim-batch" --version)
case $version in
  "vellumtrim-batch "[0-9]*) ;;
  *) echo "FAIL: installed vellumtrim-batch --version printed '$version'" >&2; exit 1 ;;
esac
[ -x "$stage/usr/bin/vellumtrim" ] || { echo "FAIL: usr/bin/vellumtrim is not executable" >&2; exit 1; }
echo "staged install: $(wc -l <"$list") files as expected; $version"
