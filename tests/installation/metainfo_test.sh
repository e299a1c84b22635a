#!/usr/bin/env bash
# metainfo_test.sh STAGE: the staged AppStream metadata passes appstreamcli's validation with
# no issue, and points to the installed desktop entry and programs.
set -euo pipefail
stage=$1
share=$stage/usr/share
files=("$share"/metainfo/*.metainfo.xml)
[ ${#files[@]} -eq 1 ] || { echo "FAIL: expected one metainfo file, found ${#files[@]}" >&2; exit 1; }
metainfo=${files[0]}
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# --strict makes warnings and infos fail too; pedantic hints are only shown.
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate refused the metadata"

id=$(basename "$metainfo" .metainfo.xml)
grep -qF "<id>$id</id>" "$metainfo" || fail "the file is not named after its id"
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -f "$share/applications/$launchable" ] || fail "launchable '$launchable' is not an installed desktop entry"
while read -r binary; do
  [ -x "$stage/usr/bin/$binary" ] || fail "provided binary '$binary' is not installed"
done < <(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")

[ $failed -eq 0 ] && echo "metainfo $id: valid"
exit $failed
