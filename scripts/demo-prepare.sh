#!/usr/bin/env bash
# Lets dravik and devsim run through a few nights under an accelerated clock
# (libfaketime), so that the log directory holds daily logs and a sum file with one
# record a day, all written by the real programs.
#
#   scripts/demo-prepare.sh [options] LOGDIR
#
# Night k of N runs the terminal's clock from some minutes before midnight of the day
# N-k+1 days before today (or before --until) to a little after it: dravik polls
# devsim, renames its statistics log to that day's daily log at 00:00:10 and appends
# the day's last poll record to the sum file. The device's counters start each night
# where a whole day of traffic would have brought them, so the summary has a day's load
# between records.
#
# Options:
#   --nights N      nights to run (default 4)
#   --speed X       clock speed-up (default 20)
#   --qtime S       dravik's poll interval in seconds of the fast clock (default 10)
#   --before S      seconds of the fast clock before midnight (default 300)
#   --after S       seconds of the fast clock after the rollover (default 60)
#   --logname NAME  the statistics log's name (default varlout.dat)
#   --until DAY     the day (yyyy-mm-dd) into which the last night runs (default today)
#   --bin DIR       where dravik and devsim are (default build/bin)
#   --work DIR      working directory of the runs (default a temporary one, removed)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)

nights=4 speed=20 qtime=10 before=300 after=60 logname=varlout.dat
bin="$src/build/bin" work="" logdir="" today=$(date +%F)
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --nights) nights=$2; shift 2 ;;
    --speed) speed=$2; shift 2 ;;
    --qtime) qtime=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --after) after=$2; shift 2 ;;
    --logname) logname=$2; shift 2 ;;
    --until) today=$(date -u -d "$2" +%F); shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    -h|--help) usage 0 ;;
    -*) echo "demo-prepare: unknown option $1" >&2; usage ;;
    *) [ -z "$logdir" ] || usage; logdir=$1; shift ;;
  esac
done
[ -n "$logdir" ] || usage
for prog in dravik devsim; do
  [ -x "$bin/$prog" ] || { echo "demo-prepare: $bin/$prog is not built" >&2; exit 1; }
done
# libfaketime is preloaded directly rather than through the faketime command, which
# would stand between us and the program: the process ids we keep are the programs'.
fakelib='/usr/$LIB/faketime/libfaketimeMT.so.1'
compgen -G '/usr/lib*/faketime/libfaketimeMT.so.1' >/dev/null ||
  compgen -G '/usr/lib/*/faketime/libfaketimeMT.so.1' >/dev/null || {
  echo "demo-prepare: libfaketime is missing (package faketime; scripts/deps.sh installs it as root)" >&2
  exit 1
}
# Runs a command in place of the calling (sub)shell on the fast clock, which starts at
# $1 (UTC) when the command starts.
fastclock() {
  local start=$1
  shift
  TZ=UTC LD_PRELOAD=$fakelib FAKETIME="@$start x$speed" exec "$@"
}
mkdir -p "$logdir"
logdir=$(cd "$logdir" && pwd)
removework=0
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-nights.XXXXXX")
  removework=1
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Processes of the night that is running, stopped by id when we leave early.
simpid="" termpid="" keysfd=""
stopnight() {
  [ -n "$keysfd" ] && { eval "exec $keysfd>&-"; keysfd=""; }
  for pid in $termpid $simpid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  termpid="" simpid=""
}
finish() {
  local rc=$?
  stopnight
  [ $removework -eq 1 ] && [ $rc -eq 0 ] && rm -rf "$work"
  [ $rc -ne 0 ] && echo "demo-prepare: failed; the runs' files are in $work" >&2
  exit $rc
}
trap finish EXIT
trap 'exit 130' INT TERM

# dravik's clock counts the local time as UTC, one hour less in US summer time (from
# 02:00 on the first Sunday in April to 02:00 on the last Sunday in October). The runs
# use TZ=UTC, so the faked local time is the clock plus that hour in summer.
summerday() { # yyyy-mm-dd: is 23:00 of that day in summer time?
  local y=${1:0:4} d first last
  for d in 01 02 03 04 05 06 07; do
    [ "$(date -u -d "$y-04-$d" +%u)" = 7 ] && { first="$y-04-$d"; break; }
  done
  for d in 25 26 27 28 29 30 31; do
    [ "$(date -u -d "$y-10-$d" +%u)" = 7 ] && last="$y-10-$d"
  done
  [[ ! "$1" < "$first" && "$1" < "$last" ]]
}
# The terminal's daily log name of a day: "%s%2d%s.log" from day, month, year.
dailyname() { printf '%s%2d%s.log' "$(date -u -d "$1" +%d)" "$((10#$(date -u -d "$1" +%m)))" \
  "$(date -u -d "$1" +%Y)"; }

# Counters at the start of each night: a day of traffic at a load that changes from day
# to day (percent of 64000 bit/s, which moves 691200000 bytes a day).
rxload=(38 44 31 52 47 35 41) txload=(21 17 26 19 24 15 22)
rxstart=0 txstart=0
realsecs() { awk -v s="$1" -v x="$speed" 'BEGIN { printf "%.3f", s / x }'; }

for ((k = nights; k >= 1; k--)); do
  day=$(date -u -d "$today -$k day" +%F)
  name=$(dailyname "$day")
  if [ -e "$logdir/$name" ]; then
    echo "demo-prepare: $logdir/$name exists already; use an empty log directory" >&2
    exit 1
  fi
  begin=$(( $(date -u -d "$day +1 day" +%s) - before ))
  summerday "$day" && begin=$((begin + 3600))
  start=$(date -u -d "@$begin" '+%F %T')
  night="$work/night-$day"
  mkdir -p "$night"
  rm -f "$night/tty" "$night/keys"
  cat > "$night/dravik.cfg" <<EOF
port=1
com1=$night/tty
logpath=$logdir/
logname=$logname
sumname=sumout.dat
devname=wan/WAN01
qtime=$qtime
EOF
  sumsize=$(stat -c %s "$logdir/sumout.dat" 2>/dev/null || echo 0)

  level=$(awk -v r="${rxload[k % 7]}" -v t="${txload[k % 7]}" 'BEGIN { printf "%.2f,%.2f", r / 100, t / 100 }')
  (fastclock "$start" "$bin/devsim" --link "$night/tty" --rx "$rxstart" --tx "$txstart" \
    --level "$level" --flat --with-parent) >"$night/devsim.out" 2>&1 &
  simpid=$!
  for _ in $(seq 100); do [ -e "$night/tty" ] && break; sleep 0.05; done
  [ -e "$night/tty" ] || { echo "demo-prepare: devsim made no pseudo-terminal" >&2; exit 1; }

  mkfifo "$night/keys"
  exec {keysfd}<>"$night/keys"
  (cd "$night" && fastclock "$start" "$bin/dravik") <"$night/keys" >"$night/dravik.out" 2>&1 &
  termpid=$!
  printf '\r$stat on\r' >&"$keysfd"

  # Wait for the rollover: the daily log appears and the sum file grows.
  limit=$(( (before + 120) / speed + 30 ))
  for ((t = 0; t < limit * 10; t++)); do
    [ -e "$logdir/$name" ] && [ "$(stat -c %s "$logdir/sumout.dat" 2>/dev/null || echo 0)" -gt "$sumsize" ] && break
    kill -0 "$termpid" 2>/dev/null || { echo "demo-prepare: dravik ended early:" >&2; cat "$night/dravik.out" >&2; exit 1; }
    sleep 0.1
  done
  [ -e "$logdir/$name" ] || { echo "demo-prepare: no rollover on $day" >&2; exit 1; }
  sleep "$(realsecs "$after")"

  # ESC ends dravik the normal way (log-off command, log closed).
  printf '\033' >&"$keysfd"
  for _ in $(seq 100); do kill -0 "$termpid" 2>/dev/null || break; sleep 0.1; done
  stopnight
  echo "demo-prepare: night to $(date -u -d "$day +1 day" +%F): daily log '$name', sum file $(stat -c %s "$logdir/sumout.dat") bytes"

  rxstart=$(( rxstart + rxload[k % 7] * 6912000 ))
  txstart=$(( txstart + txload[k % 7] * 6912000 ))
done
