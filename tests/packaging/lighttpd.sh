#!/usr/bin/env bash
# The package's lighttpd configuration (50-varlmon.conf and the lighttpd-devices script
# it includes) on fixture directories: which modules it loads beside a server that
# loads some already, which devices it serves, and a server on a free port that has
# Debian's own 10-cgi.conf and 10-dir-listing.conf enabled as well and serves the start page, the JSON
# interface and the metrics of every device (run beside the package's plovapi.cfg),
# each device's report (run in the device's cgi/ with the device's settings), and
# nothing of the settings; it lists a folder outside /varlmon/ but none under it; it
# answers only the host itself and the private networks, unless the snippet's one marked
# line is taken out (addresses given to the server as a trusted proxy's X-Forwarded-For,
# so one test machine stands for every client). The JSON interface runs as the FastCGI
# processes that lighttpd starts; one that ends is started again.
#   tests/packaging/lighttpd.sh SOURCE-DIR [BIN-DIR]
set -euo pipefail
src=$1
bin=${2:-$src/build/bin}
lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)
[ -x "$lighttpd" ] || { echo "lighttpd is not installed"; exit 77; }
command -v curl >/dev/null || { echo "curl is not installed"; exit 77; }
for prog in plovix plovapi genlog; do
  [ -x "$bin/$prog" ] || { echo "no $prog in $bin"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-lighttpd.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
. "$src/tests/testutil/check.sh" # check DESCRIPTION COMMAND...

devices="$src/packaging/files/lighttpd-devices"
export VARLMON_STATE_DIR="$work/state" VARLMON_SHARE_DIR="$work/share"
export VARLMON_LIGHTTPD_DIR="$work/etc" VARLMON_LIB_DIR="$work/lib" VARLMON_RUN_DIR="$work/run"
mkdir -p "$work/etc/conf-enabled" "$work/run" "$work/lib/cgi"
cp -r "$src/web/site" "$work/share"
mkdir -p "$work/share/vendor"
# The JSON interface as the package links it: the shipped settings, with the fixture's
# folder of device folders (state/NAME/plovix.cfg here).
ln -s "$(readlink -f "$bin/plovapi")" "$work/lib/cgi/plovapi"
sed "s|^devices=.*|devices=$work/state/|" "$src/packaging/files/plovapi.cfg" > "$work/plovapi.cfg"
ln -s "$work/plovapi.cfg" "$work/lib/cgi/plovapi.cfg"
for name in default lab-2; do
  d="$work/state/$name"
  mkdir -p "$d/cgi" "$d/images" "$d/logs"
  ln -s "$(readlink -f "$bin/plovix")" "$d/cgi/plovix"
  sed "s|/var/lib/varlmon/$name/|$d/|g; s|/var/lib/varlmon/default/|$d/|g; s|/varlmon/default/|/varlmon/$name/|g" \
    "$src/packaging/files/plovix.cfg" > "$d/plovix.cfg"
  ln -s "$d/plovix.cfg" "$d/cgi/plovix.cfg"
done
"$bin/genlog" --records 60 --interval 120 -o "$work/state/lab-2/logs/varlout.dat"
mkdir -p "$work/state/nocgi" "$work/state/bad.name/cgi" "$work/state/cgi-bin/cgi" "$work/state/vendor/cgi"

# Modules: only those that no active line loads yet.
printf 'server.modules = ( "mod_access", "mod_alias" )\n# "mod_cgi" in a comment\n' > "$work/etc/lighttpd.conf"
out=$(sh "$devices")
check "modules beside a server with mod_access and mod_alias" \
  grep -qx 'server.modules += ( "mod_redirect", "mod_setenv", "mod_cgi", "mod_fastcgi", )' <<<"$out"
printf 'server.modules += ( "mod_cgi" )\n' > "$work/etc/conf-enabled/10-cgi.conf"
printf 'server.modules += ( "mod_fastcgi" )\n' > "$work/etc/conf-enabled/10-fastcgi.conf"
printf 'server.modules += ( "mod_redirect", "mod_setenv" )\n' >> "$work/etc/lighttpd.conf"
out=$(sh "$devices")
check "no module loaded twice" eval '! grep -q server.modules <<<"$out"'
# Devices: those with cgi/ and a plain name that the site does not use itself; the
# shared /varlmon/cgi-bin/plovix is the report of "default".
check "device default" grep -q '"/varlmon/default/cgi-bin/" => "'"$work"'/state/default/cgi/"' <<<"$out"
check "device lab-2" grep -q '"/varlmon/lab-2/images/"  => "'"$work"'/state/lab-2/images/"' <<<"$out"
check "no directory without cgi/" eval '! grep -q nocgi <<<"$out"'
check "no name outside letters, digits, _ and -" eval '! grep -q bad.name <<<"$out"'
check "no device named like the site's cgi-bin" eval '! grep -q "/varlmon/cgi-bin/\" =>" <<<"$out"'
check "no device named like a folder of the page" eval '! grep -q "/varlmon/vendor/" <<<"$out"'
check "shared report is default's" grep -q '"/varlmon/cgi-bin/plovix"  => "'"$work"'/state/default/cgi/plovix"' <<<"$out"
check "one JSON interface" grep -q '"/varlmon/cgi-bin/plovapi" => "'"$work"'/lib/cgi/plovapi"' <<<"$out"

# A server like Debian's: its module list, 10-cgi.conf and the snippet.
cgiconf=/etc/lighttpd/conf-available/10-cgi.conf
[ -r "$cgiconf" ] || cgiconf="$work/10-cgi.conf"
[ -r "$cgiconf" ] || printf 'server.modules += ( "mod_cgi" )\n$HTTP["url"] =~ "^/cgi-bin/" {\n  cgi.assign = ( "" => "" )\n  alias.url += ( "/cgi-bin/" => "/usr/lib/cgi-bin/" )\n}\n' > "$cgiconf"
rm -f "$work/etc/conf-enabled/"*
printf 'server.modules = ( "mod_indexfile", "mod_access", "mod_alias", "mod_redirect" )\n' > "$work/etc/lighttpd.conf"
ln -s "$cgiconf" "$work/etc/conf-enabled/10-cgi.conf"
listconf=/etc/lighttpd/conf-available/10-dir-listing.conf
[ -r "$listconf" ] || { listconf="$work/10-dir-listing.conf"; printf 'dir-listing.encoding = "utf-8"\nserver.dir-listing   = "enable"\n' > "$listconf"; }
ln -s "$listconf" "$work/etc/conf-enabled/10-dir-listing.conf"
sed "s|/usr/lib/varlmon/lighttpd-devices|$devices|" "$src/packaging/files/50-varlmon.conf" > "$work/etc/conf-enabled/50-varlmon.conf"
start() {
  local port=$1
  cat > "$work/lighttpd.conf" <<CONF
include "$work/etc/lighttpd.conf"
server.bind          = "127.0.0.1"
server.port          = $port
server.document-root = "$work/docroot"
server.errorlog      = "$work/run/error.log"
server.pid-file      = "$work/run/lighttpd.pid"
index-file.names     = ( "index.html" )
mimetype.assign      = ( ".html" => "text/html", ".gif" => "image/gif", ".js" => "text/javascript", ".css" => "text/css" )
server.modules      += ( "mod_extforward" )
extforward.forwarder = ( "127.0.0.1" => "trust" )
include "$work/etc/conf-enabled/*.conf"
CONF
  mkdir -p "$work/docroot/listed"
  touch "$work/docroot/listed/shown.txt"
  # A token only this server has: another test's server on the same port cannot pass.
  echo "$$-$port" > "$work/docroot/started.txt"
  "$lighttpd" -tt -f "$work/lighttpd.conf" || return 2
  "$lighttpd" -D -f "$work/lighttpd.conf" &
  pid=$!
  for _ in $(seq 100); do
    [ "$(curl -s "http://127.0.0.1:$port/started.txt")" = "$$-$port" ] && return 0
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; pid=""; return 1; }
    sleep 0.05
  done
  return 1
}
. "$src/tests/testutil/ports.sh"
port=""
for _ in $(seq 10); do
  p=$(freeport) || break
  rc=0; start "$p" || rc=$?
  [ $rc -eq 2 ] && { echo "FAIL: lighttpd refuses the configuration"; cat "$work/run/error.log" 2>/dev/null; exit 1; }
  [ $rc -eq 0 ] && { port=$p; break; }
done
[ -n "$port" ] || { echo "FAIL: lighttpd did not start on a free port"; cat "$work/run/error.log"; exit 1; }
base="http://127.0.0.1:$port"
status() { curl -s -o /dev/null -w '%{http_code}' "$base$1"; }

redirect() { curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "$base$1"; }
check "start page" grep -q 'action="cgi-bin/plovix"' <<<"$(curl -s "$base/varlmon/")"
check "start page script" test "$(status /varlmon/start.js)" = 200
check "/varlmon sends on to /varlmon/" test "$(redirect /varlmon)" = "302 $base/varlmon/"
check "a device's address sends on to the page" test "$(redirect /varlmon/lab-2/)" = "302 $base/varlmon/?device=lab-2"
check "also without the slash" test "$(redirect /varlmon/lab-2)" = "302 $base/varlmon/?device=lab-2"

# The JSON interface, at cgi-bin/plovapi relative to the page: every device, and each
# one's classic report at an address relative to the page where lighttpd runs it.
json=$(curl -s "$base/varlmon/cgi-bin/plovapi?view=devices")
check "devices in the JSON interface" \
  test "$json" = '{"devices":[{"name":"default","report":"default/cgi-bin/plovix"},{"name":"lab-2","report":"lab-2/cgi-bin/plovix"}]}'
json=$(curl -s "$base/varlmon/cgi-bin/plovapi?view=latest&device=lab-2")
check "latest poll of lab-2" grep -q '^{"device":"lab-2","time":[0-9]*,.*"rx":{"bytes":[0-9]' <<<"$json"
check "unknown device: 404" test "$(status '/varlmon/cgi-bin/plovapi?view=latest&device=nocgi')" = 404
check "a log outside the log directory: 400" \
  test "$(status '/varlmon/cgi-bin/plovapi?view=polls&device=lab-2&log=..%2Fcgi%2Fplovix.cfg')" = 400
metrics=$(curl -s "$base/varlmon/cgi-bin/plovapi?view=metrics")
check "metrics of lab-2" grep -q '^varlmon_rx_bytes_total{device="lab-2"} [1-9]' <<<"$metrics"
check "metrics of default (no log yet)" grep -q 'device="default"' <<<"$metrics"
check "JSON interface settings not served" test "$(status /varlmon/cgi-bin/plovapi.cfg)" = 403
# The answers above came from the FastCGI processes: lighttpd's children, the JSON
# interface's program, the socket in the run directory. One that is killed is started
# again and the interface goes on answering.
fcgikids() { pgrep -P "$pid" -f "$work/lib/cgi/plovapi" || true; }
kids=$(fcgikids)
check "FastCGI processes of plovapi under lighttpd" test -n "$kids"
check "their sockets in the run directory" test -S "$work/run/varlmon-plovapi.socket-0"
victim=$(head -1 <<<"$kids")
kill -KILL "$victim"
back=0
for _ in $(seq 200); do
  if [ "$(status '/varlmon/cgi-bin/plovapi?view=devices')" = 200 ] &&
    [ "$(fcgikids | wc -l)" -eq "$(wc -l <<<"$kids")" ] && ! fcgikids | grep -qx "$victim"; then
    back=1
    break
  fi
  sleep 0.05
done
check "a killed FastCGI process is started again" test "$back" = 1
# The forms' own address (before the dashboard points them at the picked device) is
# the report of "default": it reads default's log (there is none yet).
check "report at the page's own form address" \
  grep -q "state/default/logs/varlout.dat" <<<"$(curl -s "$base/varlmon/cgi-bin/plovix?action=rxloaddyn&activelog=on")"

answer=$(curl -s -D "$work/headers" "$base/varlmon/lab-2/cgi-bin/plovix?action=rxloaddyn&activelog=on")
# The report ran in lab-2's cgi/ with lab-2's settings: it read lab-2's statistics log,
# wrote its history there and the chart into lab-2's image directory.
check "report answers with lab-2's log" grep -q "state/lab-2/logs/varlout.dat" <<<"$answer"
check "history file in lab-2's cgi/" test -s "$work/state/lab-2/cgi/histout.dat"
# The shipped settings put the chart into the page (imagemode=inline); the same picture
# is in lab-2's image file, served at lab-2's address.
sed -n 's/.*src="data:image\/gif;base64,\([^"]*\)".*/\1/p' <<<"$answer" | base64 -d >"$work/inline.gif" 2>/dev/null || true
check "chart in the page" test "$(head -c 4 "$work/inline.gif")" = GIF8
curl -s -o "$work/chart.gif" "$base/varlmon/lab-2/images/plovixout.gif"
check "chart image served" test "$(head -c 4 "$work/chart.gif")" = GIF8
check "the page's chart is the image file's" cmp -s "$work/inline.gif" "$work/chart.gif"
check "chart not stored by browsers" grep -qi "^Cache-Control: no-store" <<<"$(curl -s -D - -o /dev/null "$base/varlmon/lab-2/images/plovixout.gif")"
check "report not stored by browsers" grep -qi '^Cache-Control: no-store' "$work/headers"
check "settings link not served" test "$(status /varlmon/lab-2/cgi-bin/plovix.cfg)" = 403
check "history file not served" test "$(status /varlmon/lab-2/cgi-bin/histout.dat)" = 403
check "logs not served" test "$(status /varlmon/lab-2/logs/varlout.dat)" = 404
# Directory listing is on for this server (Debian's 10-dir-listing.conf): a folder
# outside /varlmon/ is listed, none under it.
check "the server lists a folder outside /varlmon/" grep -q shown.txt <<<"$(curl -s "$base/listed/")"
touch "$work/share/vendor/lib.js"
for dir in /varlmon/lab-2/images/ /varlmon/default/images/ /varlmon/vendor/ /varlmon/lab-2/cgi-bin/ /varlmon/cgi-bin/; do
  check "$dir not listed" test "$(status "$dir")" = 403
  check "$dir names none of its files" eval '! grep -Eq "plovixout|lib\.js|plovix\.cfg|histout" <<<"$(curl -s "$base$dir")"'
done
check "unknown device" test "$(status /varlmon/nocgi/cgi-bin/plovix)" = 404
# Debian's /cgi-bin/ is still its own (nothing there: 404, not the report).
check "Debian's /cgi-bin/ untouched" test "$(status /cgi-bin/plovix)" = 404

# The clients the site answers: loopback and the private ranges, IPv4 and IPv6 (an
# IPv4 client on an IPv6 socket too); every other address gets 403 for every address of
# the site, and the server's other paths are not the site's business.
# client address | path | status
clients=(
  "127.0.0.9|/varlmon/start.js|200"
  "::1|/varlmon/start.js|200"
  "10.200.3.4|/varlmon/start.js|200"
  "172.16.0.1|/varlmon/start.js|200"
  "172.31.255.254|/varlmon/start.js|200"
  "192.168.44.5|/varlmon/cgi-bin/plovapi?view=devices|200"
  "fd12:3456::7|/varlmon/start.js|200"
  "fc00::1|/varlmon/start.js|200"
  "::ffff:10.1.2.3|/varlmon/start.js|200"
  "172.32.0.1|/varlmon/start.js|403"
  "172.15.255.255|/varlmon/start.js|403"
  "192.169.0.1|/varlmon/start.js|403"
  "11.0.0.1|/varlmon/start.js|403"
  "203.0.113.5|/varlmon/|403"
  "203.0.113.5|/varlmon|403"
  "203.0.113.5|/varlmon/cgi-bin/plovapi?view=metrics|403"
  "203.0.113.5|/varlmon/lab-2/cgi-bin/plovix?action=rxloaddyn|403"
  "203.0.113.5|/varlmon/lab-2/images/plovixout.gif|403"
  "2001:db8::1|/varlmon/start.js|403"
  "fe80::1|/varlmon/start.js|403"
  "::ffff:8.8.8.8|/varlmon/start.js|403"
  "203.0.113.5|/started.txt|200"
)
from() { # client, path: the status the site gives that client
  curl -s -o /dev/null -w '%{http_code}' -H "X-Forwarded-For: $1" "$base$2"
}
for row in "${clients[@]}"; do
  IFS='|' read -r client path want <<<"$row"
  got=$(from "$client" "$path")
  check "$client $path: $want (got $got)" test "$got" = "$want"
done
# Opened by the one marked line: every address is answered.
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
sed -i 's|^\( *\)\(url.access-deny = ( "" ) # the line that keeps every other address out\)|\1# \2|' \
  "$work/etc/conf-enabled/50-varlmon.conf"
check "the marked line taken out" grep -q '# url.access-deny.*every other address' "$work/etc/conf-enabled/50-varlmon.conf"
port=""
for _ in $(seq 10); do
  p=$((20000 + RANDOM % 40000))
  rc=0; start "$p" || rc=$?
  [ $rc -eq 0 ] && { port=$p; break; }
  [ $rc -eq 2 ] && break
done
if [ -n "$port" ]; then
  base="http://127.0.0.1:$port"
  check "opened: a public address is answered" test "$(from 203.0.113.5 /varlmon/start.js)" = 200
  check "opened: the settings stay hidden" test "$(from 203.0.113.5 /varlmon/lab-2/cgi-bin/plovix.cfg)" = 403
else
  echo "FAIL: lighttpd did not start with the site opened"; fail=1
fi

[ $fail -eq 0 ] && echo "lighttpd configuration: every check passed"
exit $fail
