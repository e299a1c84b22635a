#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Vellumtrim, optionally on a file.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/ensure-deps.sh"
"$here/tools/build.sh" >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "vellumtrim: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
  exit 1
fi
exec "$here/build/release/app/vellumtrim" "$@"
