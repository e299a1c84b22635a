#!/usr/bin/env bash
# metainfo_test.sh STAGE: the staged AppStream metadata passes appstreamcli's validation with
# no issue, alone and within the installed tree, and names installed programs.
set -euo pipefail
stage=$1
share=$stage/usr/share
files=("$share"/metainfo/*.metainfo.xml)
[ ${#files[@]} -eq 1 ] || { echo "FAIL: expected one metainfo file, found ${#files[@]}" >&2; exit 1; }
metainfo=${files[0]}
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# --strict makes warnings and infos fail too; pedantic hints are only shown. The tree's
# validation also finds the desktop entry that the metadata launches.
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate refused the metadata"
if ! report=$(appstreamcli validate-tree --no-net --strict "$stage/usr" 2>&1); then
  fail "appstreamcli validate-tree refused the installed tree: $report"
fi

id=$(basename "$metainfo" .metainfo.xml)
grep -qF "<id>$id</id>" "$metainfo" || fail "the file is not named after its id"
while read -r binary; do
  [ -x "$stage/usr/bin/$binary" ] || fail "provided binary '$binary' is not installed"
done < <(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")

[ $failed -eq 0 ] && echo "metainfo $id: valid"
exit $failed
