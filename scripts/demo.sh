#!/usr/bin/env bash
# The whole system on this machine, in one command:
#
#   scripts/demo.sh [--port N] [--bin DIR] [--dir DIR]
#
# --port: lighttpd's port on 127.0.0.1 (default 8080, or $VARLMON_WEB_PORT);
# --bin: take plovix, plovapi, dravik and devsim from DIR instead of building them;
# --dir: the demo's files in DIR instead of demo/ (made anew: an earlier demo's
#        directory, or one that is empty or missing).
#
# Installs the Debian packages the demo needs that are missing (as root; the list is
# scripts/debian-packages-demo.txt), builds the four programs in build-demo/ (without
# the tests), makes demo/ anew and starts, each by process id:
#   - devsim, the simulated device, on a pseudo-terminal (demo/term/tty);
#   - dravik without a terminal in statistics mode against it, polling every 5 s
#     (demo/term/dravik.cfg; its statistics log is demo/logs/varlout.dat);
#   - lighttpd on 127.0.0.1 serving the start page, the report (each page with its
#     chart inline) and the JSON interface of the live dashboard (demo/site);
#   - a few nights of dravik and devsim under an accelerated clock (libfaketime) that
#     write daily logs and the sum file into demo/logs for the summary chart; they poll
#     at the same interval as the live terminal, the one the report's plovix.cfg names.
# A port that another program holds is refused before anything starts. Ctrl-C stops
# all of them, also when the output goes through a pipe (| tee); demo/ stays for a
# look until the next run.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"

port=${VARLMON_WEB_PORT:-8080}
qtime=5
bin=""
demo="$src/demo" owndir=0
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=$2; shift 2
      case "$port" in ''|*[!0-9]*) echo "demo: --port takes a number: $port" >&2; exit 2 ;; esac ;;
    --bin) bin=$(cd "$2" && pwd); shift 2 ;;
    --dir) demo=$(realpath -m -- "$2"); owndir=1; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
done

say() { printf 'demo: %s\n' "$*"; }

# The demo's directory is made anew: never one of --dir that holds anything but an
# earlier demo.
if [ $owndir -eq 1 ] && [ -d "$demo" ] && [ -n "$(ls -A "$demo")" ] && [ ! -e "$demo/.varlmon-demo" ]; then
  say "$demo holds other files; name another directory with --dir DIR"
  exit 1
fi

# Someone else's server on the port would answer in place of ours: refuse it now.
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  say "port $port on 127.0.0.1 is in use by another program; choose a free one with --port N"
  exit 1
fi

bash scripts/deps.sh demo
if [ -z "$bin" ]; then
  say "building"
  gen=(); command -v ninja >/dev/null && gen=(-G Ninja)
  cmake -S . -B build-demo "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-demo -j"$(nproc)" --target plovix plovapi dravik devsim >/dev/null
  bin="$src/build-demo/bin"
fi
for prog in plovix plovapi dravik devsim; do
  [ -x "$bin/$prog" ] || { say "$bin/$prog is missing"; exit 1; }
done

rm -rf "$demo"
mkdir -p "$demo/logs" "$demo/term" "$demo/site"
: > "$demo/.varlmon-demo"

simpid="" termpid="" webpid="" nightspid="" keysfd=""
stopall() {
  local rc=$1
  trap - INT TERM EXIT
  # Ctrl-C under "| tee" ends tee as well: from here on a write to the closed pipe must
  # neither kill this script (SIGPIPE) nor stop it (set -e) before everything is stopped.
  trap '' PIPE
  set +e
  echo 2>/dev/null
  say "stopping" 2>/dev/null
  if [ -n "$termpid" ] && kill -0 "$termpid" 2>/dev/null; then
    # ESC ends dravik the normal way: log-off command, port and log closed.
    printf '\033' >&"$keysfd" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$termpid" 2>/dev/null || break; sleep 0.1; done
  fi
  [ -n "$keysfd" ] && eval "exec $keysfd>&-"
  for pid in $nightspid $termpid $webpid $simpid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  say "stopped; the files stay in $demo" 2>/dev/null
  exit "$rc"
}
trap 'stopall 0' INT TERM
trap 'stopall $?' EXIT
# Each program runs in a session of its own (setsid keeps the process id), so Ctrl-C
# reaches only this script, which stops them in order.

# The device on a pseudo-terminal, at its own pace on the real clock.
setsid "$bin/devsim" --link "$demo/term/tty" --level 0.6,0.35 --with-parent >"$demo/term/devsim.out" 2>&1 &
simpid=$!
for _ in $(seq 100); do [ -e "$demo/term/tty" ] && break; sleep 0.05; done
[ -e "$demo/term/tty" ] || { say "devsim made no pseudo-terminal:"; cat "$demo/term/devsim.out"; exit 1; }

# The terminal without a terminal: its keys come from a pipe that stays open, Enter
# brings up the device's prompt and "$stat on" starts the polls.
cat > "$demo/term/dravik.cfg" <<EOF
port=1
com1=$demo/term/tty
logpath=$demo/logs/
logname=varlout.dat
sumname=sumout.dat
devname=wan/WAN01
qtime=$qtime
EOF
mkfifo "$demo/term/keys"
exec {keysfd}<>"$demo/term/keys"
(cd "$demo/term" && exec setsid "$bin/dravik") <"$demo/term/keys" >"$demo/term/dravik.out" 2>&1 &
termpid=$!
printf '\r$stat on\r' >&"$keysfd"

# Inline charts: each page holds its own chart, however many people look at once.
setsid bash scripts/web.sh --foreground --port "$port" --logs "$demo/logs" --qtime "$qtime" \
  --imagemode inline --plovix "$bin/plovix" --plovapi "$bin/plovapi" \
  --dravik-cfg "$demo/term/dravik.cfg" "$demo/site" &
webpid=$!
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$webpid" 2>/dev/null || { say "lighttpd did not start (port $port in use? choose another with --port N)"; exit 1; }
  sleep 0.1
done

# Earlier nights, fast, beside the live terminal: their statistics log has a name of
# its own, the daily logs and the sum file are shared.
setsid bash scripts/demo-prepare.sh --bin "$bin" --nights 4 --speed 30 --qtime "$qtime" --logname nights.dat \
  --work "$demo/nights" "$demo/logs" >"$demo/nights.out" 2>&1 &
nightspid=$!

cat <<EOF

  Start page:  http://127.0.0.1:$port/
  JSON:        http://127.0.0.1:$port/cgi-bin/plovapi?view=latest
  Metrics:     http://127.0.0.1:$port/cgi-bin/plovapi?view=metrics

  The terminal polls the simulated device every $qtime s; the Rx and Tx load charts of
  the active log show columns after about half a minute. Four earlier nights are being
  run under a fast clock for the summary chart and the daily logs (about a minute).
  Files: $demo/logs (logs), $demo/site/cgi (plovix.cfg, histout.dat).
  Press Ctrl-C to stop.

EOF

nightsdone=0
while :; do
  for pid in $simpid $termpid $webpid; do
    kill -0 "$pid" 2>/dev/null && continue
    say "a process ended unexpectedly (pid $pid); see $demo/term/*.out and $demo/site/run/error.log"
    stopall 1
  done
  if [ $nightsdone -eq 0 ] && ! kill -0 "$nightspid" 2>/dev/null; then
    nightsdone=1
    if wait "$nightspid"; then
      say "the earlier nights are done: daily logs $(cd "$demo/logs" && ls -- *.log | sed "s/.*/'&'/" | tr '\n' ' ')"
    else
      say "the earlier nights failed; see $demo/nights.out"
    fi
    nightspid=""
  fi
  sleep 1
done
