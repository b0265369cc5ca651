#!/usr/bin/env bash
# The package's tmpfiles rule, run by systemd-tmpfiles --clean on a copy of a device's
# log directory: it deletes the daily logs (both name shapes) that were last written
# long ago, variants of a taken name included, and nothing else, whatever its age; and
# in the device's cgi/ and images/ the hidden copies that killed chart requests left,
# once they are an hour old, and nothing else there.
#   tests/packaging/tmpfiles.sh SOURCE-DIR
set -euo pipefail
src=$1
command -v systemd-tmpfiles >/dev/null || { echo "systemd-tmpfiles is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-tmpfiles.XXXXXX")
trap 'rm -rf "$work"' EXIT
logs="$work/state/dev1/logs"
mkdir -p "$logs" "$work/state/dev2/logs"
sed "s|/var/lib/varlmon/|$work/state/|g" "$src/packaging/debian/varlmon.tmpfiles" > "$work/rule.conf"

# name | how old its last write is | kept (1) or deleted (0)
cases=(
  "05 11999.log|400 days ago|0"   # January to September: a space before the month
  "19121999.log|400 days ago|0"   # October to December
  "31 92026.log|181 days ago|0"
  "01122026.log|179 days ago|1"   # not old enough
  "02122026.log|now|1"
  "varlout.dat|400 days ago|1"    # the statistics log of a terminal long stopped
  "sumout.dat|400 days ago|1"     # the sum file
  "stats.log|400 days ago|1"      # a statistics log that an operator named *.log
  "05 11999.log.1|400 days ago|1"
  "x5 11999.log|400 days ago|1"
  "0511 1999.log|400 days ago|1"
  "05 11999.LOG|400 days ago|1"
  ".05 1999.log|400 days ago|1"
  "histout.dat|400 days ago|1"
  # Variants of a taken daily name: "-", a number from 2 on, ".log".
  "22122026-2.log|400 days ago|0"
  "05 11999-3.log|181 days ago|0"
  "19121999-12.log|400 days ago|0"
  "20122026-2.log|179 days ago|1"
  "23122026-2.log|now|1"
  "22122026-.log|400 days ago|1"
  "22122026-02.log|400 days ago|1"
  "22122026-2x.log|400 days ago|1"
  "22122026--2.log|400 days ago|1"
  "22122026_2.log|400 days ago|1"
  "22122026-2.log.1|400 days ago|1"
  "22122026-2.LOG|400 days ago|1"
  "x2122026-2.log|400 days ago|1"
  "2212 026-2.log|400 days ago|1"
  "notes-2026.log|400 days ago|1"
  "backup-22122026.log|400 days ago|1"
  "terminal.status|400 days ago|1" # the terminal's status file
  ".said-start|400 days ago|1"
)
# the same for the chart's files: directory/name | how old | kept (1) or deleted (0)
charts=(
  "cgi/.histout.dat.Ab3xYz|2 hours ago|0"   # left by a killed request
  "cgi/.histout.dat.Qw12er|10 minutes ago|1" # a request may still be writing it
  "cgi/histout.dat|400 days ago|1"
  "cgi/plovix.cfg|400 days ago|1"
  "images/.plovixout.gif.Zx9cVb|2 hours ago|0"
  "images/.plovixout.gif.Mn8bVc|now|1"
  "images/plovixout.gif|400 days ago|1"
  "images/.keep|400 days ago|1"
)
mkdir -p "$work/state/dev1/cgi" "$work/state/dev1/images"
ln -s /usr/lib/varlmon/cgi/plovix "$work/state/dev1/cgi/plovix"
touch -h -d "400 days ago" "$work/state/dev1/cgi/plovix"
put() { # directory case...: each name made there, last written as its case says
  local dir=$1 c name age
  shift
  for c in "$@"; do
    IFS='|' read -r name age _ <<<"$c"
    touch -d "$age" "$dir/$name"
  done
}
put "$logs" "${cases[@]}"
put "$work/state/dev1" "${charts[@]}"
# Read yesterday: the report's reads move the access time, not the age that counts.
touch -a -d "1 day ago" "$logs/05 11999.log"
touch -d "400 days ago" "$work/state/dev2/logs/19121999.log"

systemd-tmpfiles --clean "$work/rule.conf"

fail=0
expect() { # directory case...: each name there kept or deleted as its case says
  local dir=$1 c name age kept there
  shift
  for c in "$@"; do
    IFS='|' read -r name age kept <<<"$c"
    if [ -e "$dir/$name" ]; then there=1; else there=0; fi
    if [ "$there" != "$kept" ]; then
      echo "FAIL: '$name' (last written $age): expected $([ "$kept" = 1 ] && echo kept || echo deleted)"
      fail=1
    fi
  done
}
expect "$logs" "${cases[@]}"
expect "$work/state/dev1" "${charts[@]}"
[ -L "$work/state/dev1/cgi/plovix" ] || { echo "FAIL: the program's link in cgi/ was deleted"; fail=1; }
[ ! -e "$work/state/dev2/logs/19121999.log" ] || { echo "FAIL: the rule misses a second device"; fail=1; }
[ $fail -eq 0 ] && echo "tmpfiles rule: every case as expected"
exit $fail
