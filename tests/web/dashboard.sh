#!/usr/bin/env bash
# Browser test of the dashboard: two nights of logs written by dravik and devsim under
# an accelerated clock, then a live dravik polling devsim on the real clock into the
# same log directory, the JSON interface plovapi and each device's report behind
# lighttpd on a free port of 127.0.0.1, the site under the sub-path /varlmon/, and
# Debian's chromium driven by playwright-core. Screenshots of every
# view go to BUILD/screenshots (dashboard-*.png), and the overview of the three devices
# (fleet.test.mjs, fleet-*.png).
#
#   tests/web/dashboard.sh SRC BUILD
set -euo pipefail
src=$(cd "${1:?source dir}" && pwd)
build=$(cd "${2:?build dir}" && pwd)

for tool in lighttpd chromium faketime node npm; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || {
    echo "dashboard test: $tool is missing (scripts/deps.sh installs the Debian packages)" >&2
    exit 1
  }
done
for prog in plovix plovapi dravik devsim genlog; do
  [ -x "$build/bin/$prog" ] || { echo "dashboard test: $build/bin/$prog is not built" >&2; exit 1; }
done
lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)

work=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-dash.XXXXXX")
server="" npmpid="" simpid="" termpid="" keysfd="" wrapsim="" wrapterm="" wrapfd=""
stop() { # stops a process we started, by its id
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  local rc=$?
  [ -n "$keysfd" ] && eval "exec $keysfd>&-"
  [ -n "$wrapfd" ] && eval "exec $wrapfd>&-"
  stop "$server"
  stop "$wrapterm"
  stop "$wrapsim"
  stop "$termpid"
  stop "$simpid"
  stop "$npmpid"
  if [ $rc -ne 0 ]; then
    echo "dashboard test failed; its files stay in $work" >&2
    [ -f "$work/site/run/error.log" ] && tail -20 "$work/site/run/error.log" >&2
  else
    rm -rf "$work"
  fi
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# playwright-core, pinned by the lock file, beside a copy of the test; meanwhile the
# chart library is checked against its lock file.
runner="$build/web-dashboard-test"
mkdir -p "$runner"
cp "$src/tests/web/package.json" "$src/tests/web/package-lock.json" \
  "$src/tests/web/chromium.mjs" "$src/tests/web/dashboard.test.mjs" "$src/tests/web/fleet.test.mjs" \
  "$runner/"
(cd "$runner" && npm ci --no-audit --no-fund --loglevel=error >"$work/npm.log" 2>&1) &
npmpid=$!
bash "$src/web/vendor.sh" --check

# The live terminal rolls its log over at midnight; a run that crossed it would find
# today's log new and short. And the prepared active log ends 50 s after today's
# midnight, so in the first minutes of a day the break before the live poller is shorter
# than the ten minutes the gap test looks for. Within minutes before midnight or in the
# first eleven after it, start at 00:11 instead.
now=$(date +%s)
tomidnight=$(( $(date -d 'tomorrow 00:00' +%s) - now ))
sincemidnight=$(( now - $(date -d 'today 00:00' +%s) ))
if [ "$tomidnight" -lt 420 ] || [ "$sincemidnight" -lt 660 ]; then
  [ "$tomidnight" -lt 420 ] && startat=$(( now + tomidnight + 660 )) || startat=$(( now - sincemidnight + 660 ))
  echo "dashboard test: waiting until 00:11 to start" >&2
  while [ "$(date +%s)" -lt "$startat" ]; do sleep 5; done
fi

# Two nights up to today's midnight: daily logs of the two days before today and a sum
# file; the active log began at today's rollover and holds some 40 s of polls.
qtime=5
bash "$src/scripts/demo-prepare.sh" --bin "$build/bin" --nights 2 --speed 20 --qtime "$qtime" \
  --before 600 --after 40 --work "$work/prep" "$work/logs"

# The live poller on the real clock, in the host's zone as installed: its first poll
# follows the prepared ones after a break of hours (a gap), then one every qtime.
live="$work/live"
mkdir -p "$live"
cat >"$live/dravik.cfg" <<EOF
port=1
com1=$live/tty
logpath=$work/logs/
logname=varlout.dat
sumname=sumout.dat
devname=wan/WAN01
qtime=$qtime
EOF
"$build/bin/devsim" --link "$live/tty" --rx 3000000000 --tx 1000000000 --level 0.45,0.2 \
  --with-parent >"$live/devsim.out" 2>&1 &
simpid=$!
for _ in $(seq 100); do [ -e "$live/tty" ] && break; sleep 0.05; done
[ -e "$live/tty" ] || { echo "dashboard test: devsim made no pseudo-terminal" >&2; exit 1; }
mkfifo "$live/keys"
exec {keysfd}<>"$live/keys"
(cd "$live" && exec "$build/bin/dravik") <"$live/keys" >"$live/dravik.out" 2>&1 &
termpid=$!
printf '\r$stat on\r' >&"$keysfd"

# A fourth device, "years", polled once an hour: bench/genlog's traffic cut into a daily
# log for each of the last 360 days and today's active log, and the sum file of those
# days and the 20 before them, whose daily logs are gone.
python3 "$src/tests/web/yearlogs.py" "$build/bin/genlog" "$work/yearlogs" 360 20 3601

# A third device, "wrap", whose device gave 4294967295 in both counters at its third
# poll: a rise no channel carries, which the dashboard leaves out and names. Its own
# dravik polls devsim every second until six records are whole, then both end.
wrap="$work/wrap"
mkdir -p "$wrap" "$work/wraplogs"
sed -e "s|^com1=.*|com1=$wrap/tty|" -e "s|^logpath=.*|logpath=$work/wraplogs/|" \
  -e "s|^qtime=.*|qtime=1|" "$live/dravik.cfg" >"$wrap/dravik.cfg"
"$build/bin/devsim" --link "$wrap/tty" --wrap-at 3 --with-parent >"$wrap/devsim.out" 2>&1 &
wrapsim=$!
for _ in $(seq 100); do [ -e "$wrap/tty" ] && break; sleep 0.05; done
mkfifo "$wrap/keys"
exec {wrapfd}<>"$wrap/keys"
(cd "$wrap" && exec "$build/bin/dravik") <"$wrap/keys" >"$wrap/dravik.out" 2>&1 &
wrapterm=$!
printf '\r$stat on\r' >&"$wrapfd"
for _ in $(seq 600); do
  [ "$(grep -c 'Bytes transmitted' "$work/wraplogs/varlout.dat" 2>/dev/null)" -ge 6 ] && break
  sleep 0.1
done
stop "$wrapterm"
stop "$wrapsim"
eval "exec $wrapfd>&-"
wrapterm="" wrapsim="" wrapfd=""
[ "$(grep -c 'Bytes transmitted' "$work/wraplogs/varlout.dat" 2>/dev/null)" -ge 6 ] || {
  echo "dashboard test: the wrap device's terminal wrote no six records" >&2
  exit 1
}

# The site, served under the sub-path /varlmon/ only, so that an absolute address on
# the page finds nothing, with the addresses the package gives it: the JSON interface
# for four devices, "default" with those logs, "spare" whose terminal has written
# nothing yet, "wrap" and "years", each device's classic report in its own CGI folder,
# which is also the interface's folder of that device, and the day ledgers in a cache
# folder.
#   /varlmon/                     the start page (web/site)
#   /varlmon/cgi-bin/plovapi      the JSON interface; its devices= is the CGI folder
#   /varlmon/NAME/cgi-bin/plovix  device NAME's report, run in its folder
#   /varlmon/images/NAME.gif      device NAME's chart image
site="$work/site"
cgi="$site/cgi"
mkdir -p "$cgi/default" "$cgi/spare" "$cgi/wrap" "$cgi/years" "$work/sparelogs" "$work/cache"
. "$src/tests/testutil/ports.sh"
for attempt in 1 2 3; do
  port=$(freeport)
  bash "$src/scripts/web.sh" --config-only --port "$port" --logs "$work/logs" --qtime "$qtime" \
    --plovix "$build/bin/plovix" "$site"
  for dev in default spare wrap years; do
    logs="$work/logs/" every=$qtime
    [ "$dev" = spare ] && logs="$work/sparelogs/"
    [ "$dev" = wrap ] && logs="$work/wraplogs/"
    [ "$dev" = years ] && logs="$work/yearlogs/" every=3600
    sed -e "s|^logpath=.*|logpath=$logs|" -e "s|^outpath=.*|outpath=$site/images/$dev.gif|" \
      -e "s|^outvirtpath=.*|outvirtpath=/varlmon/images/$dev.gif|" -e "s|^qtime=.*|qtime=$every|" \
      "$cgi/plovix.cfg" >"$cgi/$dev/plovix.cfg"
    ln -sfn "$(readlink -f "$build/bin/plovix")" "$cgi/$dev/plovix"
  done
  cp "$live/dravik.cfg" "$cgi/default/dravik.cfg"
  ln -sfn "$(readlink -f "$build/bin/plovapi")" "$cgi/plovapi"
  printf 'devices=%s/\nreporturl=@DEVICE@/cgi-bin/plovix\ncachedir=%s/\n' "$cgi" "$work/cache" \
    >"$cgi/plovapi.cfg"
  cat >"$site/run/dashboard.conf" <<EOF
include "$site/run/lighttpd.conf"
alias.url += (
  "/varlmon/default/cgi-bin/" => "$cgi/default/",
  "/varlmon/spare/cgi-bin/"   => "$cgi/spare/",
  "/varlmon/wrap/cgi-bin/"    => "$cgi/wrap/",
  "/varlmon/years/cgi-bin/"   => "$cgi/years/",
  "/varlmon/cgi-bin/"         => "$cgi/",
  "/varlmon/images/"          => "$site/images/",
  "/varlmon/"                 => "$src/web/site/",
)
\$HTTP["url"] !~ "^/varlmon/" {
  url.access-deny = ( "" )
}
else \$HTTP["url"] =~ "^/varlmon/(cgi-bin/plovapi|[a-z]+/cgi-bin/plovix)\$" {
  cgi.assign = ( "" => "" )
  setenv.add-response-header = ( "Cache-Control" => "no-store" )
}
else \$HTTP["url"] =~ "^/varlmon/([a-z]+/)?cgi-bin/" {
  url.access-deny = ( "" )
}
else \$HTTP["url"] =~ "^/varlmon/images/" {
  setenv.add-response-header = ( "Cache-Control" => "no-store" )
}
EOF
  "$lighttpd" -D -f "$site/run/dashboard.conf" &
  server=$!
  for _ in $(seq 300); do
    listens "$server" "$port" && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break 2
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  stop "$server"
  server=""
done
[ -n "$server" ] || { echo "dashboard test: lighttpd did not start" >&2; exit 1; }

if ! wait "$npmpid"; then
  npmpid=""
  cat "$work/npm.log" >&2
  echo "dashboard test: npm ci failed" >&2
  exit 1
fi
npmpid=""

mkdir -p "$build/screenshots"
rm -f "$build/screenshots"/dashboard-*.png "$build/screenshots"/fleet-*.png
cd "$runner"
VARLMON_URL="http://127.0.0.1:$port/varlmon/" VARLMON_SCREENSHOTS="$build/screenshots" VARLMON_POLLER="$termpid" \
CHROMIUM=$(command -v chromium) \
  node --test --test-concurrency=1 dashboard.test.mjs fleet.test.mjs
