#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

packages=(cmake g++ ninja-build qt6-base-dev libgtest-dev fonts-liberation2 fonts-liberation clang-14
          libclang-rt-14-dev clang-format-14
          # Regular expressions of the filters, found by pkg-config.
          libpcre2-dev pkg-config
          # The language's order of the sorts, which text/ asks ICU for itself.
          libicu-dev
          # Qt's own Russian translation, which the window loads (and its tests check).
          qt6-translations-l10n
          # The tests of the installed files and of the .deb: their validators, the man page
          # renderer, the package tools (dpkg-shlibdeps needs file), Debian's package checker and
          # bash's completion.
          desktop-file-utils appstream man-db dpkg-dev file lintian bash-completion
          # The README's way of running a copied command over many files, which a test follows.
          parallel
          "$@")
# One query for all of them: this runs before every start of the window.
declare -A status=()
while read -r name state; do
  status[$name]=$state
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
  [ "${status[$package]:-}" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >&2
