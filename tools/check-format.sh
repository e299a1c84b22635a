#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ file is not as clang-format-14 would write it.
# Run tools/check-format.sh --fix to format them in place before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format-14 -i "${sources[@]}"
else
  clang-format-14 --dry-run --Werror "${sources[@]}"
fi
