#!/usr/bin/env bash
# Builds the Debian package varlmon with the Debian tools and checks it with lintian.
#
#   scripts/package.sh [OUTDIR]
#
# The source tree (the files git knows, committed or not) is copied to a temporary
# directory, packaging/debian/ becomes its debian/, and dpkg-buildpackage builds the
# binary package there (debhelper, CMake). The .deb, .buildinfo and .changes land in
# OUTDIR (default build-pkg/); lintian's report is OUTDIR/lintian.txt, and any error
# it reports fails the script.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$src/build-pkg}

for tool in dpkg-buildpackage dh lintian fakeroot; do
  command -v "$tool" >/dev/null || {
    echo "package: $tool is missing (scripts/deps.sh installs the Debian tools as root)" >&2
    exit 1
  }
done

version=$(dpkg-parsechangelog -l "$src/packaging/debian/changelog" -S Version)
work=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree="$work/varlmon-$version"
mkdir -p "$tree"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - -cf -) | tar -xf - -C "$tree"
else
  tar -C "$src" --exclude='./build*' --exclude=./demo -cf - . | tar -xf - -C "$tree"
fi
rm -rf "$tree/debian"
cp -r "$tree/packaging/debian" "$tree/debian"

echo "package: building varlmon $version"
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=${VARLMON_PACKAGE_JOBS:-$(nproc)}" \
  dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) || {
  tail -n 60 "$work/build.log" >&2
  echo "package: dpkg-buildpackage failed" >&2
  exit 1
}
mkdir -p "$out"
rm -f "$out"/varlmon_*.deb "$out"/varlmon-dbgsym_*.deb "$out"/varlmon_*.buildinfo "$out"/varlmon_*.changes
cp "$work"/varlmon_*.deb "$work"/varlmon_*.buildinfo "$work"/varlmon_*.changes "$out"/
cp "$work"/varlmon-dbgsym_*.deb "$out"/ 2>/dev/null || true
cp "$work/build.log" "$out/build.log"
deb=$(ls "$out"/varlmon_"$version"_*.deb)
echo "package: $deb"

# lintian: errors fail the build, warnings and the rest are shown.
if ! lintian --fail-on error --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>&1; then
  cat "$out/lintian.txt" >&2
  echo "package: lintian reports errors" >&2
  exit 1
fi
if [ -s "$out/lintian.txt" ]; then
  echo "package: lintian (no errors):"
  sed 's/^/  /' "$out/lintian.txt"
else
  echo "package: lintian reports nothing"
fi
