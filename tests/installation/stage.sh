#!/usr/bin/env bash
# stage.sh BUILD STAGE: installs the build tree BUILD with the prefix /usr under the folder
# STAGE (DESTDIR), afresh, so that the tests look at what an install would put on a system
# without putting anything there.
set -euo pipefail
build=$1
stage=$2
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
