#!/usr/bin/env bash
# debian_package_test.sh BUILD VERSION LIST: cpack makes vellumtrim_VERSION_ARCH.deb from the
# build tree BUILD; unpacked with dpkg-deb -x into a temporary folder it holds exactly the files
# of LIST, its Depends, computed by dpkg-shlibdeps, name the Qt 6 libraries and the package of Qt's translations, and Debian's own
# package checker, lintian, finds no error and no warning in it. Installs nothing.
set -euo pipefail
build=$1
version=$2
list=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
fi
package=$work/out/vellumtrim_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$package" ]; then
  echo "FAIL: no $(basename "$package"); cpack made: $(cd "$work/out" && ls ./*.deb 2>/dev/null)" >&2
  exit 1
fi

dpkg-deb -x "$package" "$work/root"
diff -u --label expected --label packaged <(sort "$list") \
  <(cd "$work/root" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
  fail "the package does not hold exactly the expected files"

depends=$(dpkg-deb -f "$package" Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 qt6-translations-l10n; do
  grep -qE "(^|, )$library( \(|,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# lintian says that root should not run it, on standard error; its findings go to standard output.
if ! findings=$(lintian --fail-on error,warning "$package" 2>/dev/null); then
  fail "lintian: ${findings:-it failed without a finding}"
fi

[ $failed -eq 0 ] && echo "$(basename "$package"): files as expected; Depends: $depends"
exit $failed
