#!/usr/bin/env bash
# The demo as a newcomer runs it, from the built programs: scripts/demo.sh under
# "| tee" in a process group of its own, as a terminal runs a pipeline. Checks that it
# serves the start page, the report and the JSON interface; that a second demo on the
# same port is refused before it starts anything, naming --port; and that Ctrl-C (SIGINT
# to the whole group) stops every process the demo started while its earlier nights
# are still running.
#   tests/demo/run.sh SOURCE-DIR BIN-DIR
set -euo pipefail
src=$1
bin=$2
for tool in lighttpd faketime curl setsid; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-demo.XXXXXX")
group=""
# Every process of the demo: its files' paths are in their command lines or they
# work in its directory.
ours() {
  {
    grep -lzF "$work/demo" /proc/[0-9]*/cmdline 2>/dev/null | cut -d/ -f3
    find /proc/[0-9]*/cwd -maxdepth 0 -lname "$work/demo*" 2>/dev/null | cut -d/ -f3
  } | sort -u | while read -r pid; do
    if [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ]; then continue; fi
    args=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || continue
    echo "$pid $args"
  done
  return 0
}
cleanup() {
  local rc=$?
  [ -n "$group" ] && kill -TERM -- "-$group" 2>/dev/null
  # What a failed run left: stopped by process id.
  for pid in $(ours | cut -d' ' -f1); do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() { echo "FAIL: $*"; [ -f "$work/demo.out" ] && sed 's/^/  | /' "$work/demo.out"; exit 1; }
say() { echo "demo test: $*"; }

. "$src/tests/testutil/ports.sh"
# The demo refuses a port that is taken when it starts; another program may still take
# it before lighttpd binds it: then the demo ends, and the next free port is tried.
up=0
for attempt in 1 2 3; do
  port=$(freeport) || fail "no free port"
  base="http://127.0.0.1:$port"
  # A job started with & ignores SIGINT (no job control in a script): env puts it back,
  # as a terminal's shell would have it.
  env --default-signal=INT setsid bash -c 'bash "$1/scripts/demo.sh" --bin "$2" --port "$3" --dir "$4/demo" 2>&1 | tee "$4/demo.out" >/dev/null' \
    demo "$src" "$bin" "$port" "$work" &
  group=$!
  for _ in $(seq 600); do
    if ! kill -0 "$group" 2>/dev/null; then
      wait "$group" || true
      group=""
      grep -q -- '--port' "$work/demo.out" && continue 2
      fail "the demo ended before it served anything"
    fi
    # The page as the demo's own lighttpd serves it, and the nights under way.
    # (Whole answers before grep: grep -q leaving a pipe early would fail curl under pipefail.)
    if grep -q 'action="cgi-bin/plovix"' <<<"$(curl -s "$base/" 2>/dev/null)" && [ -d "$work/demo/nights" ]; then
      up=1
      break 2
    fi
    sleep 0.1
  done
  break
done
[ $up -eq 1 ] || fail "the demo does not answer on $base/ within a minute"
grep -q 'action="cgi-bin/plovix"' <<<"$(curl -sf "$base/")" || fail "no start page"
answer=$(curl -s "$base/cgi-bin/plovapi?view=devices")
[ "$answer" = '{"devices":[{"name":"default","report":"cgi-bin/plovix"}]}' ] ||
  fail "the JSON interface answers $answer"
answer=$(curl -s "$base/cgi-bin/plovapi?view=settings&device=default")
grep -q '"qtime":5' <<<"$answer" || fail "the JSON interface's settings: $answer"
grep -q 'Content-Type: text/plain' <(curl -s -D - -o /dev/null "$base/cgi-bin/plovapi?view=metrics") ||
  fail "no metrics"
say "start page, JSON interface and metrics on $base/"

# A second demo on the same port: refused at once, the first one goes on.
rc=0
second=$(bash "$src/scripts/demo.sh" --bin "$bin" --port "$port" --dir "$work/second" 2>&1) || rc=$?
[ $rc -ne 0 ] || fail "a second demo on a busy port ran"
grep -q -- '--port' <<<"$second" || fail "the refusal does not name --port: $second"
[ ! -e "$work/second" ] || fail "the refused demo made its directory"
curl -sf -o /dev/null "$base/" || fail "the first demo stopped answering"
# A directory of other files is never made anew.
mkdir -p "$work/other" && echo keep >"$work/other/file"
rc=0
bash "$src/scripts/demo.sh" --bin "$bin" --port "$(freeport)" --dir "$work/other" >/dev/null 2>&1 || rc=$?
[ $rc -ne 0 ] && [ -f "$work/other/file" ] || fail "the demo took a directory of other files"
say "a busy port and a directory of other files are refused"

# Ctrl-C: SIGINT to the whole group (the shell, the demo and tee), while the earlier
# nights run under their fast clock.
[ -n "$(ours)" ] || fail "no process of the demo found"
kill -INT -- "-$group"
rc=0
wait "$group" || rc=$?
group=""
left=""
end=$((SECONDS + 30))
while [ $SECONDS -lt $end ]; do
  left=$(ours)
  [ -z "$left" ] && break
  sleep 0.2
done
[ -z "$left" ] || fail "processes left after Ctrl-C:
$left"
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && fail "something still answers on port $port"
say "Ctrl-C under | tee stopped every process"
