#!/usr/bin/env bash
# The Debian package: builds it and checks it with lintian (scripts/package.sh), and
# checks the documentation it ships (tests/packaging/docrefs.sh).
#
# Only as root and with VARLMON_PACKAGE_TEST=1 (as .ci/run sets it) does it go on to
# install the package with apt-get and try it as an operator would:
#   - the layout it made: the user varlmon in group dialout, the device "default";
#   - a device "test" made with one varlmon-device command, on a pseudo-terminal of
#     devsim (group dialout, mode 0660) named by a link as long as a by-id name (116
#     characters), polled every 2 s;
#   - the installed dravik (--stat --quiet --brief --config) as the user varlmon polls
#     it, says one start line, keeps its status file and ends on SIGTERM with exit code
#     255; varlmon-device --list shows it, --set changes it;
#   - the installed tmpfiles rule on a scratch root (tests/packaging/tmpfiles.sh);
#   - lighttpd on a free port with a test configuration that includes the package's
#     snippet beside Debian's 10-cgi.conf serves the start page, a chart of "test",
#     and the JSON interface and the metrics with the polls that dravik logged;
#   - 20 devices on devsim: view=fleet, the overview in chromium, and a stopped terminal
#     and a stopped devsim each raising their own alert only in Debian's prometheus with
#     the shipped rules (tests/packaging/fleet.sh);
#   - systemd-analyze verify on dravik@test.service (where systemd-analyze is installed);
# removes the device "default" with varlmon-device, reinstalls the package, removes and
# installs it again (devices kept, the site back, "default" not made again), purges and
# installs it (then "default" is back), then purges it and removes what it made, also
# when a check fails.
# VARLMON_PACKAGE_SKIP_DRAVIK=1 runs the installed dravik the old way (keys from a
# pipe, no options) for a build whose dravik has no command-line options yet.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
out="$src/build-pkg"
bash "$src/scripts/package.sh" "$out"
# The documentation it ships: README, docs/, the manual pages, and every reference to
# them (the unit's Documentation=, SEE ALSO, the links between the pages).
bash "$src/tests/packaging/docrefs.sh" deb "$out"

skip() { echo "package stage: install test skipped: $*"; exit 0; }
[ "${VARLMON_PACKAGE_TEST:-}" = 1 ] || skip "VARLMON_PACKAGE_TEST is not 1"
[ "$(id -u)" -eq 0 ] || skip "not root"
command -v apt-get >/dev/null || skip "no apt-get"
if dpkg-query -W -f='${Status}' varlmon 2>/dev/null | grep -q 'ok installed\|config-files'; then
  skip "varlmon is installed on this machine already (left as it is)"
fi
getent passwd varlmon >/dev/null && skip "a user varlmon exists already (left as it is)"
[ -e /etc/varlmon ] || [ -e /var/lib/varlmon ] && skip "/etc/varlmon or /var/lib/varlmon exists already"

work=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-pkgtest.XXXXXX")
chmod 0755 "$work"
pids=()
hadgroup=0
getent group varlmon >/dev/null && hadgroup=1
cleanup() {
  local rc=$?
  set +e
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  if dpkg-query -W -f='${Status}' varlmon 2>/dev/null | grep -q 'installed\|config-files\|half'; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq varlmon >"$work/purge.log" 2>&1 ||
      { echo "package stage: purge failed:"; cat "$work/purge.log"; rc=1; }
  fi
  getent passwd varlmon >/dev/null && deluser --quiet varlmon >/dev/null 2>&1
  [ $hadgroup -eq 0 ] && getent group varlmon >/dev/null && delgroup --quiet varlmon >/dev/null 2>&1
  rm -rf /etc/varlmon /var/lib/varlmon
  rm -f /etc/lighttpd/conf-enabled/50-varlmon.conf
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "package stage: FAIL: $*" >&2; exit 1; }
say() { echo "package stage: $*"; }

say "installing $(basename "$out"/varlmon_*_*.deb)"
(cd "$out" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./varlmon_*_*.deb) >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt-get install"; }

# What the package made.
id -nG varlmon | tr ' ' '\n' | grep -qx dialout || fail "varlmon is not in group dialout"
for f in /usr/bin/dravik /usr/bin/devsim /usr/lib/varlmon/plovix /usr/lib/varlmon/plovapi \
  /usr/lib/varlmon/cgi/plovapi /usr/lib/varlmon/cgi/plovapi.cfg /etc/varlmon/plovapi.cfg \
  /usr/share/varlmon/index.html /usr/share/doc/varlmon/examples/rules.yml /usr/share/doc/varlmon/README.md /usr/share/man/man8/varlmon-device.8.gz /etc/varlmon/default/dravik.cfg /etc/varlmon/default/plovix.cfg /lib/systemd/system/dravik@.service \
  /etc/lighttpd/conf-available/50-varlmon.conf /usr/lib/tmpfiles.d/varlmon.conf; do
  [ -e "$f" ] || fail "$f is missing"
done
[ "$(stat -c %U /var/lib/varlmon/default/logs)" = varlmon ] || fail "default/logs is not the service user's"
[ "$(readlink /var/lib/varlmon/default/cgi/plovix)" = /usr/lib/varlmon/plovix ] || fail "default/cgi/plovix"
[ "$(readlink /var/lib/varlmon/default/cgi/plovix.cfg)" = /etc/varlmon/default/plovix.cfg ] || fail "default/cgi/plovix.cfg"
if command -v lighty-enable-mod >/dev/null; then
  [ -L /etc/lighttpd/conf-enabled/50-varlmon.conf ] || fail "the lighttpd snippet was not enabled"
fi

# A second device on devsim's pseudo-terminal, polled every 2 s. devsim runs as root and
# gives the pseudo-terminal to group dialout, as udev does a USB adapter; its link is as
# long as an adapter's by-id name.
byid="$work/sim/serial/by-id/usb-Maker_Corporation_USB_Serial_"
byid="$byid$(printf 'A%.0s' $(seq $((116 - ${#byid} - 11))))-if00-port0"
[ ${#byid} -eq 116 ] || fail "the test's by-id path has ${#byid} characters (the work directory is too long)"
mkdir -p "$(dirname "$byid")"
devsim --group dialout --mode 0660 --link "$byid" --with-parent >"$work/devsim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$byid" ] && break; sleep 0.05; done
[ -e "$byid" ] || fail "devsim made no pseudo-terminal"
varlmon-device test "$byid" --qtime 2 >/dev/null
grep -qx "com1=$byid" /etc/varlmon/test/dravik.cfg || fail "varlmon-device did not set com1"
grep -qx "qtime=2" /etc/varlmon/test/dravik.cfg && grep -qx "qtime=2" /etc/varlmon/test/plovix.cfg ||
  fail "varlmon-device did not set qtime"
grep -qx 'outvirtpath=/varlmon/test/images/plovixout.gif' /etc/varlmon/test/plovix.cfg ||
  fail "varlmon-device did not set the device's paths"
log=/var/lib/varlmon/test/logs/varlout.dat

# The installed terminal as the service runs it (the unit's user, directory, options).
if [ "${VARLMON_PACKAGE_SKIP_DRAVIK:-}" = 1 ]; then
  say "dravik: keys from a pipe (VARLMON_PACKAGE_SKIP_DRAVIK=1)"
  install -d -o varlmon -g varlmon "$work/term"
  cp /etc/varlmon/test/dravik.cfg "$work/term/dravik.cfg"
  mkfifo "$work/term/keys"
  exec {keysfd}<>"$work/term/keys"
  (cd "$work/term" && exec setpriv --reuid varlmon --regid varlmon --init-groups dravik) \
    <"$work/term/keys" >"$work/dravik.out" 2>&1 &
  termpid=$!
  printf '\r$stat on\r' >&"$keysfd"
else
  (cd /var/lib/varlmon/test/logs && exec setpriv --reuid varlmon --regid varlmon --init-groups \
    dravik --stat --quiet --brief --config /etc/varlmon/test/dravik.cfg) </dev/null \
    >"$work/dravik.out" 2>"$work/dravik.err" &
  termpid=$!
fi
pids+=($termpid)
polls() { local n; n=$(grep -c 'time=' "$log" 2>/dev/null || true); echo "${n:-0}"; }
for _ in $(seq 300); do
  [ "$(polls)" -ge 3 ] && break
  kill -0 "$termpid" 2>/dev/null || { cat "$work/dravik.out"; fail "dravik ended early"; }
  sleep 0.1
done
[ "$(polls)" -ge 3 ] || { cat "$work/dravik.out"; fail "no polls in $log"; }
[ "$(stat -c %U "$log")" = varlmon ] || fail "the log is not the service user's"
if [ "${VARLMON_PACKAGE_SKIP_DRAVIK:-}" != 1 ]; then
  [ "$(cat "$work/dravik.out")" = "$byid 9600 8N1, qtime 2, log /var/lib/varlmon/test/logs/varlout.dat" ] ||
    { cat "$work/dravik.out"; fail "--brief: not the one start line"; }
  [ ! -s "$work/dravik.err" ] || { cat "$work/dravik.err"; fail "--brief: error lines while polling"; }
  for _ in $(seq 100); do
    grep -q "$(printf 'test\t%s\t2\t64000\tpolling' "$byid")" <<<"$(varlmon-device --list)" && break
    sleep 0.1
  done
  grep -q "$(printf 'test\t%s\t2\t64000\tpolling' "$byid")" <<<"$(varlmon-device --list)" ||
    { varlmon-device --list; fail "varlmon-device --list does not show test polling"; }
  say "dravik --brief: one start line, status polling on a by-id path of ${#byid} characters"
  kill -TERM "$termpid"
  rc=0
  wait "$termpid" || rc=$?
  [ $rc -eq 255 ] || { cat "$work/dravik.out"; fail "dravik ended with $rc on SIGTERM, not 255"; }
  say "dravik: polled, SIGTERM ended it with 255"
fi

# lighttpd as Debian sets it up (its module list, 10-cgi.conf, the enabled snippet) on
# a free port of 127.0.0.1.
lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)
if [ -x "$lighttpd" ]; then
  mkdir -p "$work/web"
  chown www-data:www-data "$work/web"
  start() {
    cat > "$work/lighttpd.conf" <<CONF
server.modules = ( "mod_indexfile", "mod_access", "mod_alias", "mod_redirect" )
server.bind          = "127.0.0.1"
server.port          = $1
server.document-root = "$work/web"
server.errorlog      = "$work/web/error.log"
server.pid-file      = "$work/web/lighttpd.pid"
server.username      = "www-data"
server.groupname     = "www-data"
index-file.names     = ( "index.html" )
include_shell "/usr/share/lighttpd/create-mime.conf.pl"
include "/etc/lighttpd/conf-available/10-cgi.conf"
include "/etc/lighttpd/conf-enabled/50-varlmon.conf"
CONF
    "$lighttpd" -tt -f "$work/lighttpd.conf" >"$work/lighttpd-check.out" 2>&1 || return 2
    # A token only this server has: another server on the same port cannot pass.
    echo "$$-$1" > "$work/web/started.txt"
    "$lighttpd" -D -f "$work/lighttpd.conf" &
    webpid=$!
    for _ in $(seq 100); do
      [ "$(curl -s "http://127.0.0.1:$1/started.txt")" = "$$-$1" ] && return 0
      kill -0 "$webpid" 2>/dev/null || { wait "$webpid" 2>/dev/null || true; return 1; }
      sleep 0.05
    done
    return 1
  }
  port=""
  for _ in $(seq 10); do
    p=$((20000 + RANDOM % 40000))
    rc=0; start "$p" || rc=$?
    [ $rc -eq 2 ] && { cat "$work/lighttpd-check.out"; fail "lighttpd refuses the configuration"; }
    [ $rc -eq 0 ] && { port=$p; pids+=($webpid); break; }
  done
  [ -n "$port" ] || { cat "$work/web/error.log" 2>/dev/null; fail "lighttpd did not start"; }
  base="http://127.0.0.1:$port"
  # Whole answers first: grep -q leaving a pipe early would fail curl under pipefail.
  grep -q 'action="cgi-bin/plovix"' <<<"$(curl -sf "$base/varlmon/")" || fail "no start page at /varlmon/"
  # Every script and style sheet the page names, as the browser asks for them.
  for f in $(grep -o '\(src\|href\)="[^":]*\.\(js\|css\)"' /usr/share/varlmon/index.html | cut -d'"' -f2); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$base/varlmon/$f")" = 200 ] || fail "the page's $f is not served"
  done
  [ "$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "$base/varlmon/test/")" = "302 $base/varlmon/?device=test" ] ||
    fail "/varlmon/test/ does not send on to the page"
  answer=$(curl -sf "$base/varlmon/test/cgi-bin/plovix?action=rxloaddyn&activelog=on&hgrid=on&vgrid=on")
  # The chart in the page (imagemode=inline as shipped), and the same in the image file.
  sed -n 's/.*src="data:image\/gif;base64,\([^"]*\)".*/\1/p' <<<"$answer" | base64 -d >"$work/inline.gif" 2>/dev/null || true
  [ "$(head -c 4 "$work/inline.gif")" = GIF8 ] || { echo "$answer"; fail "no chart in the answer"; }
  curl -sf -o "$work/chart.gif" "$base/varlmon/test/images/plovixout.gif" || fail "no chart image"
  cmp -s "$work/inline.gif" "$work/chart.gif" || fail "the image file is not the page's chart"
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$base/varlmon/test/cgi-bin/plovix.cfg")" = 403 ] ||
    fail "the settings are served"
  # The JSON interface and the metrics, at cgi-bin/plovapi relative to the page: the
  # last poll that dravik logged, for both devices.
  api="$base/varlmon/cgi-bin/plovapi"
  answer=$(curl -s "$api?view=devices")
  [ "$answer" = '{"devices":[{"name":"default","report":"default/cgi-bin/plovix"},{"name":"test","report":"test/cgi-bin/plovix"}]}' ] ||
    { echo "$answer"; fail "the JSON interface does not list both devices"; }
  # (SIGTERM may have cut the last record short: then the one before is the last whole.)
  markers=$(grep -o 'time=[0-9]*' "$log" | tail -n 2 | cut -d= -f2)
  answer=$(curl -s "$api?view=latest&device=test")
  marker=$(sed -n 's/^{"device":"test","time":[0-9]*,"marker":\([0-9]*\),.*"rx":{"bytes":[0-9].*/\1/p' <<<"$answer")
  [ -n "$marker" ] && grep -qx "$marker" <<<"$markers" ||
    { echo "$answer"; echo "last markers in the log:" $markers; fail "the JSON interface does not give the last poll"; }
  metrics=$(curl -s "$api?view=metrics")
  grep -qx 'varlmon_poll_interval_seconds{device="test"} 2' <<<"$metrics" &&
    grep -q '^varlmon_rx_bytes_total{device="test"} [1-9]' <<<"$metrics" &&
    grep -q '^varlmon_poller_current{device="default"} 0' <<<"$metrics" ||
    { echo "$metrics"; fail "the metrics do not show both devices"; }
  if command -v promtool >/dev/null; then
    promtool check metrics <<<"$metrics" >"$work/promtool.out" 2>&1 ||
      { cat "$work/promtool.out"; fail "promtool check metrics"; }
  fi
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$base/varlmon/cgi-bin/plovapi.cfg")" = 403 ] ||
    fail "the JSON interface's settings are served"
  # The dashboard in a browser, where Debian's chromium is installed: the page picks
  # the device named in its address, reads plovapi and points the classic forms at
  # that device's report, every address relative to /varlmon/.
  if command -v chromium >/dev/null; then
    sandbox=(); [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
    timeout 120 chromium --headless "${sandbox[@]}" --disable-gpu --no-first-run \
      --user-data-dir="$work/chromium" --virtual-time-budget=10000 \
      --dump-dom "$base/varlmon/test/" >"$work/dom.html" 2>"$work/chromium.err" ||
      { tail -5 "$work/chromium.err"; fail "chromium could not open the page"; }
    grep -q 'id="dashboard"[^>]*data-ready="true"' "$work/dom.html" ||
      { grep -o '<p[^>]*status[^<]*' "$work/dom.html"; fail "the dashboard did not read plovapi"; }
    grep -q '<option value="test"' "$work/dom.html" || fail "the device picker lacks test"
    grep -q 'action="test/cgi-bin/plovix"' "$work/dom.html" || fail "the forms do not go to the report of test"
    say "chromium: the dashboard of test read plovapi, its forms go to test's report"
  fi
  say "lighttpd: start page at $base/varlmon/, chart, JSON and metrics of test"
  # The fleet: 20 devices on devsim, their overview in chromium, their alerts in Debian's
  # prometheus with the shipped rules (tests/packaging/fleet.sh).
  bash "$src/tests/packaging/fleet.sh" "$base" "$work" "$src"
else
  say "lighttpd is not installed: web check skipped"
fi

# The lifecycle on the installed package: a change in both files; a hostile one refused.
varlmon-device --set test qtime=3 bandwidth=128000 >/dev/null || fail "varlmon-device --set"
grep -qx "qtime=3" /etc/varlmon/test/dravik.cfg && grep -qx "qtime=3" /etc/varlmon/test/plovix.cfg &&
  grep -qx "bandwidth=128000" /etc/varlmon/test/plovix.cfg || fail "--set did not change both files"
rc=0; varlmon-device --set test 'tty=/dev/x;reboot' 2>/dev/null || rc=$?
[ $rc -eq 2 ] || fail "--set took a hostile path (exit $rc)"
varlmon-device --set test qtime=2 >/dev/null
say "varlmon-device: --list, --set on the installed package"

# The installed clean-up rule, on a scratch root.
mkdir -p "$work/rule/packaging/debian"
cp /usr/lib/tmpfiles.d/varlmon.conf "$work/rule/packaging/debian/varlmon.tmpfiles"
bash "$src/tests/packaging/tmpfiles.sh" "$work/rule" >"$work/tmpfiles.out" 2>&1 ||
  { cat "$work/tmpfiles.out"; fail "the installed tmpfiles rule"; }
say "tmpfiles: the installed rule ages the daily logs and their variants and the copies killed chart requests left, nothing else"

if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify dravik@test.service >"$work/verify.out" 2>&1 || { cat "$work/verify.out"; fail "systemd-analyze verify dravik@test.service"; }
  say "systemd-analyze verify dravik@test.service: no complaints"
else
  say "systemd-analyze is not installed: unit check skipped"
fi

for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
pids=()

# The device "default" removed by the operator stays removed: a reinstall does not make
# it again.
varlmon-device --remove default --purge-logs >/dev/null || fail "varlmon-device --remove default"
[ ! -e /etc/varlmon/default ] && [ ! -e /var/lib/varlmon/default ] || fail "--remove left default"
(cd "$out" && DEBIAN_FRONTEND=noninteractive apt-get install --reinstall -y -qq ./varlmon_*_*.deb) >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt-get install --reinstall"; }
[ ! -e /etc/varlmon/default ] || fail "the reinstall made default again"

# Removed and installed again: the devices and their settings stay in between, and the
# site comes back under /varlmon/.
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq varlmon >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "remove"; }
[ ! -e /usr/bin/dravik ] || fail "dravik is left after the removal"
[ ! -L /etc/lighttpd/conf-enabled/50-varlmon.conf ] || fail "the site is still enabled without the package"
grep -qx "qtime=2" /etc/varlmon/test/dravik.cfg || fail "the removal took the settings of test"
(cd "$out" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./varlmon_*_*.deb) >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt-get install after the removal"; }
if command -v lighty-enable-mod >/dev/null; then
  [ -L /etc/lighttpd/conf-enabled/50-varlmon.conf ] || fail "the site did not come back with the package"
fi
grep -qx "qtime=2" /etc/varlmon/test/dravik.cfg || fail "installing again changed the settings of test"
[ -e "$log" ] || fail "installing again lost the log of test"
[ ! -e /var/lib/varlmon/.web-taken-out ] || fail "the removal's mark is left"
[ ! -e /etc/varlmon/default ] || fail "installing again after the removal made default again"
say "removed and installed again: devices kept, site back, default not made again"

# Purged and installed: a new first install, with default.
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq varlmon >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "purge"; }
(cd "$out" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./varlmon_*_*.deb) >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt-get install after the purge"; }
[ -f /etc/varlmon/default/dravik.cfg ] && [ -d /var/lib/varlmon/default/logs ] ||
  fail "the install after a purge did not make default"
say "purged and installed: default made again"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq varlmon >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "purge"; }
for f in /etc/varlmon /var/lib/varlmon /usr/lib/varlmon /usr/bin/dravik /lib/systemd/system/dravik@.service \
  /etc/lighttpd/conf-enabled/50-varlmon.conf /etc/lighttpd/conf-available/50-varlmon.conf; do
  [ ! -e "$f" ] && [ ! -L "$f" ] || fail "$f is left after the purge"
done
say "installed, tried and purged"
