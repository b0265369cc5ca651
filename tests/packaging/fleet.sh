#!/usr/bin/env bash
# Package stage, the fleet: 20 devices made with varlmon-device on devsim's pseudo-terminals,
# each polled every 2 s by the installed dravik as the service user; then
#   - view=fleet through the installed lighttpd lists all of them, each terminal up,
#     polling and connected;
#   - the overview in Debian's chromium (tests/web/fleet.test.mjs: opened from /varlmon/,
#     sorted, filtered, a row leading to its dashboard, a phone's width), screenshots in
#     build/screenshots/package/;
#   - Debian's prometheus with the shipped rules scrapes the metrics: a stopped terminal
#     raises the terminal alert of its device and a stopped devsim the device alert of
#     its device, and no other alert fires for either device or for a device left running.
# Called by scripts/test.d/40-package.sh with the package installed and lighttpd serving it:
#   fleet.sh BASE WORK SRC     (BASE: http://127.0.0.1:PORT; WORK: a scratch folder)
# The processes it starts are stopped by their ids when it ends; the devices stay for the
# package stage's own purge.
set -euo pipefail
base=$1 work=$2 src=$3
n=20
api="$base/varlmon/cgi-bin/plovapi"
fail() { echo "package stage: fleet: FAIL: $*" >&2; exit 1; }
say() { echo "package stage: fleet: $*"; }

pids=()
cleanup() {
  local rc=$?
  set +e
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# waitfor SECONDS WHAT COMMAND...: runs COMMAND every second until it succeeds; on the
# limit the function "lastseen" (when set) says what was there.
lastseen() { :; }
waitfor() {
  local secs=$1 what=$2
  shift 2
  local end=$((SECONDS + secs))
  until "$@"; do
    [ $SECONDS -lt $end ] || { lastseen; fail "$what (waited $secs s)"; }
    sleep 1
  done
}

install -d -o varlmon -g varlmon "$work/fleet"
declare -A simpid termpid
for i in $(seq -w 1 $n); do
  name=fleet$i tty="$work/fleet/tty$i"
  devsim --group dialout --mode 0660 --link "$tty" --with-parent \
    >"$work/fleet/devsim$i.out" 2>&1 &
  simpid[$i]=$!
  pids+=($!)
done
for i in $(seq -w 1 $n); do
  waitfor 30 "devsim $i made no pseudo-terminal" test -e "$work/fleet/tty$i"
  varlmon-device "fleet$i" "$work/fleet/tty$i" --qtime 2 >/dev/null
  (cd "/var/lib/varlmon/fleet$i/logs" && exec setpriv --reuid varlmon --regid varlmon --init-groups \
    dravik --stat --quiet --brief --config "/etc/varlmon/fleet$i/dravik.cfg") </dev/null \
    >"$work/fleet/dravik$i.out" 2>&1 &
  termpid[$i]=$!
  pids+=($!)
done

# Every terminal polling, up and connected, with two polls at least (an interval).
allup() {
  curl -sf "$api?view=fleet" >"$work/fleet/answer.json" || return 1
  jq -e --argjson n $n '[.devices[] | select(.name | startswith("fleet"))
      | select(.up and .connected and .terminal.state == "polling" and .rx != null)] | length == $n' \
    "$work/fleet/answer.json" >/dev/null
}
lastseen() { jq -c '[.devices[] | {name, up, connected, state: .terminal.state, time}]' "$work/fleet/answer.json"; }
waitfor 180 "not every terminal polls" allup
say "view=fleet: $n devices polling, every terminal up and its device connected"

# The overview in chromium.
if command -v chromium >/dev/null && command -v node >/dev/null && command -v npm >/dev/null; then
  runner="$work/fleet/web"
  mkdir -p "$runner"
  cp "$src/tests/web/package.json" "$src/tests/web/package-lock.json" "$src/tests/web/chromium.mjs" \
    "$src/tests/web/fleet.test.mjs" "$runner/"
  (cd "$runner" && npm ci --no-audit --no-fund --loglevel=error >"$runner/npm.log" 2>&1) ||
    { cat "$runner/npm.log"; fail "npm ci"; }
  shots="$src/build/screenshots/package"
  mkdir -p "$shots"
  (cd "$runner" && VARLMON_URL="$base/varlmon/" VARLMON_SCREENSHOTS="$shots" CHROMIUM=$(command -v chromium) \
    node --test --test-concurrency=1 fleet.test.mjs) >"$runner/test.out" 2>&1 ||
    { cat "$runner/test.out"; fail "the overview in chromium"; }
  say "chromium: the overview of $n devices opened, sorted, filtered, led to a dashboard; screenshots in $shots"
else
  say "chromium, node or npm is missing: the overview's browser check skipped"
fi

# Prometheus with the shipped rules, scraping every 2 s.
if ! command -v prometheus >/dev/null; then
  say "prometheus is not installed: the alerts' check skipped"
  exit 0
fi
prom="$work/fleet/prom"
mkdir -p "$prom"
cp /usr/share/doc/varlmon/examples/rules.yml "$prom/rules.yml"
hostport=${base#http://}
cat >"$prom/prometheus.yml" <<EOF
global:
  scrape_interval: 2s
  evaluation_interval: 2s
rule_files:
  - rules.yml
scrape_configs:
  - job_name: varlmon
    metrics_path: /varlmon/cgi-bin/plovapi
    params:
      view: [metrics]
    static_configs:
      - targets: ['$hostport']
EOF
promurl=""
for _ in 1 2 3 4 5; do
  p=$((20000 + RANDOM % 40000))
  prometheus --config.file="$prom/prometheus.yml" --storage.tsdb.path="$prom/data" \
    --web.listen-address="127.0.0.1:$p" >"$prom/out.log" 2>&1 &
  ppid=$!
  for _ in $(seq 100); do
    curl -sf "http://127.0.0.1:$p/-/ready" >/dev/null 2>&1 && { promurl="http://127.0.0.1:$p"; break; }
    kill -0 "$ppid" 2>/dev/null || break
    sleep 0.2
  done
  if [ -n "$promurl" ]; then pids+=($ppid); break; fi
  kill "$ppid" 2>/dev/null; wait "$ppid" 2>/dev/null || true
done
[ -n "$promurl" ] || { tail -20 "$prom/out.log"; fail "prometheus did not start"; }

# The alerts that fire, as "alertname device" lines.
firing() {
  curl -sf "$promurl/api/v1/alerts" |
    jq -r '.data.alerts[] | select(.state == "firing") | "\(.labels.alertname) \(.labels.device // "-")"' | sort -u
}
# Scrapes that read every device's terminal up.
scraped() {
  curl -sf "$promurl/api/v1/query" --data-urlencode "query=count(varlmon_terminal_up{device=~\"fleet.*\"} == 1)" |
    jq -e --argjson n $n '.data.result[0].value[1] == ($n | tostring)' >/dev/null
}
lastseen() { tail -5 "$prom/out.log"; }
waitfor 120 "prometheus never saw every terminal up" scraped

# A terminal stopped (fleet01) and a device gone (fleet02's devsim stopped).
stopped=$SECONDS
kill -TERM "${termpid[01]}"
wait "${termpid[01]}" 2>/dev/null || true
kill -TERM "${simpid[02]}"
wait "${simpid[02]}" 2>/dev/null || true
both() {
  firing >"$prom/firing"
  grep -qx 'VarlmonTerminalDown fleet01' "$prom/firing" && grep -qx 'VarlmonDeviceGone fleet02' "$prom/firing"
}
# The rules fire 1 minute after the first scrape that finds the cause; generous for a
# loaded machine.
lastseen() { echo "firing:"; cat "$prom/firing"; }
waitfor 300 "the two alerts did not fire" both
fired=$((SECONDS - stopped))
# Every alert that fired at any time since the start, by Prometheus's own record of them:
# none beside the one of each cause, for these two devices or for those left running.
curl -sf "$promurl/api/v1/query" --data-urlencode \
  'query=count by (alertname, device) (max_over_time(ALERTS{alertstate="firing"}[30m]))' |
  jq -r '.data.result[] | "\(.metric.alertname) \(.metric.device // "-")"' | sort -u >"$prom/firing"
others=$(grep -E ' fleet[0-9]+$' "$prom/firing" | grep -vx 'VarlmonTerminalDown fleet01' |
  grep -vx 'VarlmonDeviceGone fleet02' || true)
[ -z "$others" ] || { cat "$prom/firing"; fail "alerts beside the one of each cause: $others"; }
grep -q '^VarlmonScrapeFailed' "$prom/firing" && fail "the scrape failed"
curl -sf "$api?view=fleet" | jq -e '.devices[] | select(.name == "fleet02")
    | .up and (.connected | not) and .terminal.state == "waiting for the device"' >/dev/null ||
  fail "view=fleet does not show fleet02 waiting for its device"
say "prometheus: a stopped terminal raised VarlmonTerminalDown only, a stopped devsim VarlmonDeviceGone only (both firing ${fired} s after the stops, 2 s scrapes)"
