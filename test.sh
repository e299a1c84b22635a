#!/usr/bin/env bash
# Sets up what is missing, checks the format, builds, and runs every test without a display:
# the fuzz targets for a bounded time each, the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and last the Release build.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-deps.sh
tools/check-format.sh
export QT_QPA_PLATFORM=offscreen
for flavour in fuzz sanitize release; do
  tools/build.sh "$flavour"
  ctest --test-dir "build/$flavour" --output-on-failure --parallel "$(nproc)"
done
