#!/usr/bin/env bash
# Configures (once) and builds one tree: build/release (default), build/sanitize or build/fuzz.
# Targets named after the flavour are built alone; without them, everything is.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-release}"
targets=("${@:2}")
case "$flavour" in
  release) options=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMTRIM_SANITIZE=ON) ;;
  fuzz) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMTRIM_FUZZ=ON
                 -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14) ;;
  *) echo "usage: $0 [release|sanitize|fuzz] [TARGET ...]" >&2; exit 2 ;;
esac
if [ ! -f "build/$flavour/build.ninja" ]; then
  cmake -S . -B "build/$flavour" -G Ninja -DVELLUMTRIM_WERROR=ON "${options[@]}" >/dev/null
fi
cmake --build "build/$flavour" --parallel "$(nproc)" ${targets[@]+--target "${targets[@]}"}
