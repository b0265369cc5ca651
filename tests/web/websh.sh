#!/usr/bin/env bash
# scripts/web.sh as people run it: a server that starts (with a logs folder it makes,
# charts in the page by default, no directory listed, the JSON interface as FastCGI
# processes that lighttpd started) and every way it refuses to start,
# each with exactly one line on standard error that says why, nothing on standard output
# and a non-zero exit code. Servers run on free ports of 127.0.0.1 and are stopped by
# their process ids.
#   tests/web/websh.sh SOURCE-DIR BUILD-DIR
set -euo pipefail
src=$(cd "${1:?source dir}" && pwd)
build=$(cd "${2:?build dir}" && pwd)
websh="$src/scripts/web.sh"
lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)
[ -x "$lighttpd" ] || { echo "lighttpd is not installed"; exit 77; }
command -v curl >/dev/null || { echo "curl is not installed"; exit 77; }
for prog in plovix plovapi genlog; do
  [ -x "$build/bin/$prog" ] || { echo "no $prog in $build/bin"; exit 1; }
done
. "$src/tests/testutil/ports.sh" # freeport, listens PID PORT

work=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-websh.XXXXXX")
holder=""
# A web.sh that should have refused but started lighttpd in the background leaves its
# pid file in its site: that server is stopped by its pid.
stopstrays() {
  local f
  for f in "$work"/*/run/lighttpd.pid; do
    [ -f "$f" ] || continue
    kill "$(cat "$f")" 2>/dev/null || true
    rm -f "$f"
  done
}
cleanup() {
  [ -n "$holder" ] && { kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; }
  stopstrays
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
. "$src/tests/testutil/check.sh" # check DESCRIPTION COMMAND...

# The server that starts: web.sh in the foreground (it becomes lighttpd), its logs
# folder not there yet, the default image mode.
port=""
for _ in 1 2 3 4 5; do
  p=$(freeport)
  bash "$websh" --foreground --port "$p" --logs "$work/served/logs" --qtime 120 \
    --plovix "$build/bin/plovix" --plovapi "$build/bin/plovapi" "$work/served/site" \
    >"$work/served.out" 2>"$work/served.err" &
  holder=$!
  for _ in $(seq 300); do
    listens "$holder" "$p" && { port=$p; break; }
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] && break
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  holder=""
done
[ -n "$port" ] || { echo "FAIL: web.sh did not start lighttpd"; cat "$work/served.err"; exit 1; }
base="http://127.0.0.1:$port"
status() { curl -s -o /dev/null -w '%{http_code}' "$base$1"; }
check "the missing logs folder is made" test -d "$work/served/logs"
"$build/bin/genlog" --records 30 --interval 120 -o "$work/served/logs/varlout.dat"
page=$(curl -s "$base/cgi-bin/plovix?action=rxloaddyn&activelog=on")
check "the chart is in the page by default" grep -q 'src="data:image/gif;base64,' <<<"$page"
check "the page names no image file" eval '! grep -q "src=\"/images/plovixout.gif\"" <<<"$page"'
check "the image file is written as well" test "$(head -c 4 "$work/served/site/images/plovixout.gif")" = GIF8
mkdir -p "$work/served/site/images/old"
check "the image directory is not listed" test "$(status /images/)" = 403
check "a folder in it is not listed" test "$(status /images/old/)" = 403
check "the CGI directory is not listed" test "$(status /cgi-bin/)" = 403
check "the start page is served" test "$(status /)" = 200
check "the JSON interface answers" test "$(curl -s "$base/cgi-bin/plovapi?view=devices")" = \
  '{"devices":[{"name":"default","report":"cgi-bin/plovix"}]}'
check "from FastCGI processes of lighttpd" test -n "$(pgrep -P "$holder" -f "$work/served/site/cgi/plovapi")"
check "its settings are not served" test "$(status /cgi-bin/plovapi.cfg)" = 403

# Stand-ins for lighttpd: one that refuses every configuration, one whose start fails as
# when another program binds the port between web.sh's look and lighttpd's bind.
mkdir -p "$work/fake"
printf '#!/bin/sh\necho "2026-12-25 10:00:00: (configfile.c.1) unknown module: mod_nothing" >&2\nexit 255\n' \
  >"$work/fake/refuses"
printf '#!/bin/sh\n[ "$1" = -tt ] && exit 0\necho "2026-12-25 10:00:00: (network.c.537) can'"'"'t bind to socket: 127.0.0.1:1: Address already in use" >&2\nexit 255\n' \
  >"$work/fake/cannotbind"
chmod +x "$work/fake/refuses" "$work/fake/cannotbind"
# A source tree as a checkout has it, before anything is built.
mkdir -p "$work/tree/scripts" "$work/tree/web"
cp "$websh" "$work/tree/scripts/"
cp "$src/web/lighttpd.conf.in" "$work/tree/web/"
# A configured build directory in which one program is not built yet.
mkdir -p "$work/half/bin"
touch "$work/half/CMakeCache.txt"
long="$work/$(printf 'x%.0s' $(seq 80))"

# name | exit code | the one line on standard error (a pattern, whole line) | command
rows=(
  "port held by a running server|1|web.sh: port $port of 127.0.0.1 is taken: pid $holder \(lighttpd\) listens there; pick another with --port|bash $websh --port $port --plovix $build/bin/plovix $work/r1"
  "the same in the foreground|1|web.sh: port $port of 127.0.0.1 is taken: pid $holder \(lighttpd\) listens there; pick another with --port|bash $websh --foreground --port $port --plovix $build/bin/plovix $work/r2"
  "port taken as lighttpd binds|1|web.sh: port [0-9]+ of 127.0.0.1 is taken: another program listens there; pick another with --port|env VARLMON_LIGHTTPD=$work/fake/cannotbind bash $websh --port $(freeport) --plovix $build/bin/plovix $work/r3"
  "no build in the source tree|1|web.sh: plovix is not built: no program $work/tree/build/bin/plovix; build it with: cmake -S $work/tree -B $work/tree/build -G Ninja && cmake --build $work/tree/build --target plovix|bash $work/tree/scripts/web.sh --port $(freeport) $work/r4"
  "JSON interface not built yet|1|web.sh: plovapi is not built: no program $work/half/bin/plovapi; build it with: cmake --build $work/half --target plovapi|bash $websh --port $(freeport) --plovix $build/bin/plovix --plovapi $work/half/bin/plovapi $work/r5"
  "no lighttpd|1|web.sh: lighttpd is not installed: no program $work/none/lighttpd; install it with: sudo apt-get install lighttpd \(or sudo scripts/deps.sh\)|env VARLMON_LIGHTTPD=$work/none/lighttpd bash $websh --port $(freeport) --plovix $build/bin/plovix $work/r6"
  "lighttpd refuses the configuration|1|web.sh: lighttpd refuses $work/r7/run/lighttpd.conf: \(configfile.c.1\) unknown module: mod_nothing|env VARLMON_LIGHTTPD=$work/fake/refuses bash $websh --port $(freeport) --plovix $build/bin/plovix $work/r7"
  "no such user|1|web.sh: no user nosuchuser-varlmon on this machine \(--user\)|bash $websh --port $(freeport) --user nosuchuser-varlmon --plovix $build/bin/plovix $work/r8"
  "terminal settings missing|1|web.sh: cannot read the terminal's settings $work/none.cfg \(--dravik-cfg\)|bash $websh --port $(freeport) --dravik-cfg $work/none.cfg --plovix $build/bin/plovix $work/r9"
  "site path too long for the report's settings|1|web.sh: path longer than the report's 79-character settings: $long/images/plovixout.gif|bash $websh --port $(freeport) --logs $work/r10logs --plovix $build/bin/plovix $long"
  "port not a number|2|web.sh: --port is a number from 1 to 65535: 80x \(scripts/web.sh --help tells more\)|bash $websh --port 80x $work/r11"
  "port 0|2|web.sh: --port is a number from 1 to 65535: 0 \(scripts/web.sh --help tells more\)|bash $websh --port 0 $work/r12"
  "port past 65535|2|web.sh: --port is a number from 1 to 65535: 65536 \(scripts/web.sh --help tells more\)|bash $websh --port 65536 $work/r13"
  "option without its value|2|web.sh: option --port needs a value \(scripts/web.sh --help tells more\)|bash $websh $work/r14 --port"
  "unknown option|2|web.sh: unknown option --bogus \(scripts/web.sh --help tells more\)|bash $websh --bogus $work/r15"
  "no site|2|web.sh: no SITE directory given \(scripts/web.sh --help tells more\)|bash $websh --port 8080"
  "two sites|2|web.sh: one SITE only: $work/a and $work/b \(scripts/web.sh --help tells more\)|bash $websh $work/a $work/b"
  "image mode unknown|2|web.sh: --imagemode is inline or file: both \(scripts/web.sh --help tells more\)|bash $websh --imagemode both $work/r18"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name code line cmd <<<"$row"
  rc=0
  # The commands hold no blanks inside a word: split on blanks.
  # shellcheck disable=SC2086
  $cmd >"$work/out" 2>"$work/err" </dev/null || rc=$?
  err=$(cat "$work/err")
  check "$name: exit code $code (got $rc)" test "$rc" = "$code"
  check "$name: one line on standard error (got: $err)" test "$(wc -l <"$work/err")" = 1
  check "$name: says why (got: $err)" grep -Eqx -- "$line" "$work/err"
  check "$name: nothing on standard output" test ! -s "$work/out"
  stopstrays
done
check "the refused starts left the running server alone" test "$(status /)" = 200

kill "$holder"
wait "$holder" 2>/dev/null || true
holder=""
[ $fail -eq 0 ] && echo "web.sh: every check passed"
exit $fail
