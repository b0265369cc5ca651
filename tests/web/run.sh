#!/usr/bin/env bash
# Browser test: real logs from dravik and devsim (a few nights under an accelerated
# clock), the real report CGI behind lighttpd on a free port of 127.0.0.1, Debian's
# chromium driven by playwright-core, once in each image mode (file, inline).
# Screenshots of every answer go to BUILD/screenshots/MODE.
#
#   tests/web/run.sh SRC BUILD
set -euo pipefail
src=$(cd "${1:?source dir}" && pwd)
build=$(cd "${2:?build dir}" && pwd)

for tool in lighttpd chromium faketime node npm; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || {
    echo "browser test: $tool is missing (scripts/deps.sh installs the Debian packages)" >&2
    exit 1
  }
done
for prog in plovix dravik devsim; do
  [ -x "$build/bin/$prog" ] || { echo "browser test: $build/bin/$prog is not built" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-web.XXXXXX")
server=""
npmpid=""
cleanup() {
  local rc=$?
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  [ -n "$npmpid" ] && kill "$npmpid" 2>/dev/null && wait "$npmpid" 2>/dev/null
  if [ $rc -ne 0 ]; then
    echo "browser test failed; its files stay in $work" >&2
    [ -f "$work/site/run/error.log" ] && tail -20 "$work/site/run/error.log" >&2
  else
    rm -rf "$work"
  fi
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# playwright-core, pinned by the lock file, beside a copy of the test.
runner="$build/web-test"
mkdir -p "$runner"
cp "$src/tests/web/package.json" "$src/tests/web/package-lock.json" \
  "$src/tests/web/chromium.mjs" "$src/tests/web/browser.test.mjs" "$runner/"
(cd "$runner" && npm ci --no-audit --no-fund --loglevel=error >"$work/npm.log" 2>&1) &
npmpid=$!

# Two nights of polls, written by the real terminal and device simulator: a poll every
# 2 s of a clock 20 times fast for the last 680 s before each midnight, so each daily log
# holds some 340 records and its load chart is wider than the smallest width. At that
# speed the terminal's 10 s rollover window lasts half a second of real time. The nights
# are in September, in the terminal's summer time, and the daily logs' names hold a
# space ('04 92026.log').
bash "$src/scripts/demo-prepare.sh" --bin "$build/bin" --nights 2 --speed 20 --qtime 1 \
  --before 680 --after 40 --until 2026-09-05 --work "$work/prep" "$work/logs"

# A free port of 127.0.0.1; should another test take it first, lighttpd cannot bind
# and ends, and we try the next one.
. "$src/tests/testutil/ports.sh"
# Starts lighttpd for the report in image mode $1; sets server and port.
startserver() {
  server=""
  for attempt in 1 2 3; do
    port=$(freeport)
    bash "$src/scripts/web.sh" --foreground --port "$port" --logs "$work/logs" --qtime 1 \
      --imagemode "$1" --plovix "$build/bin/plovix" "$work/site" &
    server=$!
    for _ in $(seq 300); do
      listens "$server" "$port" && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
  done
  echo "browser test: lighttpd did not start" >&2
  exit 1
}

if ! wait "$npmpid"; then
  npmpid=""
  cat "$work/npm.log" >&2
  echo "browser test: npm ci failed" >&2
  exit 1
fi
npmpid=""

# The same requests in both image modes: file (the page names the image file) and
# inline (each page holds its own chart).
rm -rf "$build/screenshots"
for mode in file inline; do
  startserver "$mode"
  echo "browser test: image mode $mode"
  (cd "$runner" &&
    VARLMON_URL="http://127.0.0.1:$port/" VARLMON_CGIDIR="$work/site/cgi" \
    VARLMON_LOGS="$work/logs" VARLMON_SCREENSHOTS="$build/screenshots/$mode" \
    VARLMON_IMAGEMODE="$mode" CHROMIUM=$(command -v chromium) \
      node --test --test-concurrency=1 browser.test.mjs)
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=""
done
