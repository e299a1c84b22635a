#!/usr/bin/env bash
# Configures (once) and builds one tree: build/release (default) or build/sanitize.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-release}"
case "$flavour" in
  release) options=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMTRIM_SANITIZE=ON) ;;
  *) echo "usage: $0 [release|sanitize]" >&2; exit 2 ;;
esac
if [ ! -f "build/$flavour/build.ninja" ]; then
  cmake -S . -B "build/$flavour" -G Ninja -DVELLUMTRIM_WERROR=ON "${options[@]}" >/dev/null
fi
cmake --build "build/$flavour" --parallel "$(nproc)"
