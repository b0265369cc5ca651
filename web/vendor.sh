#!/usr/bin/env bash
# Copies the chart library the start page draws with (uPlot, pinned by package.json and
# package-lock.json beside this script) from npm into site/vendor/, with its licence
# and a VERSION note that holds the version and the files' SHA-256 sums. The site
# never loads it from the network.
#
#   web/vendor.sh           install the locked version and copy it into site/vendor/
#   web/vendor.sh --check   install it and fail unless site/vendor/ holds exactly it
#
# To move to a new version: change the version in package.json, run
# `npm install --package-lock-only` in web/, then web/vendor.sh, and commit all three.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "vendor.sh: unknown argument $1" >&2; exit 2 ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-vendor.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$here/package.json" "$here/package-lock.json" "$work/"
(cd "$work" && npm ci --no-audit --no-fund --loglevel=error >"$work/npm.log" 2>&1) || {
  cat "$work/npm.log" >&2
  echo "vendor.sh: npm ci failed" >&2
  exit 1
}
pkg="$work/node_modules/uplot"
version=$(node -p 'require(process.argv[1]).version' "$pkg/package.json")
mkdir -p "$work/vendor"
cp "$pkg/dist/uPlot.iife.min.js" "$pkg/dist/uPlot.min.css" "$work/vendor/"
cp "$pkg/LICENSE" "$work/vendor/LICENSE"
{
  echo "uPlot $version from npm (package uplot), pinned by web/package-lock.json;"
  echo "copied here by web/vendor.sh. SHA-256 of the files:"
  (cd "$work/vendor" && sha256sum uPlot.iife.min.js uPlot.min.css LICENSE)
} >"$work/vendor/VERSION"

dest="$here/site/vendor"
if [ $check -eq 1 ]; then
  if ! diff -r "$work/vendor" "$dest" >&2; then
    echo "vendor.sh: site/vendor/ is not uPlot $version as locked; run web/vendor.sh" >&2
    exit 1
  fi
  exit 0
fi
rm -rf "$dest"
cp -r "$work/vendor" "$dest"
echo "vendor.sh: uPlot $version in $dest"
