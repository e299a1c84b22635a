#!/usr/bin/env bash
# Sets up what is missing, builds the window and the batch command, and starts Vellumtrim,
# optionally on a file. The build shows its progress on the terminal, and nothing at all is
# shown when both programs are up to date.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/ensure-deps.sh"
programs=(vellumtrim vellumtrim-batch)
tree="$here/build/release"
if [ ! -f "$tree/build.ninja" ] ||
   ! ninja -C "$tree" -n "${programs[@]}" 2>/dev/null | grep -qx 'ninja: no work to do.'; then
  echo "Building ${programs[*]} in build/release (the first build takes a few minutes)" >&2
  "$here/tools/build.sh" release "${programs[@]}" >&2
fi
# The program itself answers --help and --version, and says so when there is no display.
exec "$tree/app/vellumtrim" "$@"
