#!/usr/bin/env bash
# Installs the Debian packages of a list that are missing.
#
#   scripts/deps.sh [LIST]
#
# LIST is a file of package names (one a line, "#" starts a comment) or the name of one
# beside this script: "demo" is scripts/debian-packages-demo.txt (what scripts/demo.sh
# needs: the build of the three programs, lighttpd, libfaketime). Without LIST it is
# scripts/debian-packages.txt, everything the build, the tests, the package, the demo
# and the benchmarks need (the test command's list).
# Run as root it uses apt-get; otherwise it only names what is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=${1:-$here/debian-packages.txt}
if [ ! -f "$list" ] && [ -f "$here/debian-packages-$list.txt" ]; then
  list="$here/debian-packages-$list.txt"
fi
[ -f "$list" ] || { echo "deps: no package list $list" >&2; exit 2; }
missing=()
while read -r pkg; do
  pkg=${pkg%%#*}; pkg=$(echo "$pkg" | tr -d '[:space:]')
  [ -n "$pkg" ] || continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done < "$list"
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "deps: missing Debian packages (install them as root): ${missing[*]}" >&2
fi
