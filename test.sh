#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test without a display.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-deps.sh
tools/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build/release --output-on-failure --parallel "$(nproc)"
