#!/usr/bin/env bash
# The shipped Prometheus files and a real metrics answer, through Debian's promtool:
#   promtool.sh SRC BIN
# checks monitoring/prometheus.yml, runs the rule tests of monitoring/rules.test.yml, and
# checks what the built plovapi answers to view=metrics for a site of three devices
# (a day of polls, a log with a counter wrap and restarts, an empty log).
set -euo pipefail
src=$1 bin=$2
command -v promtool >/dev/null || { echo "promtool is missing (apt package prometheus)" >&2; exit 1; }
work=$(mktemp -d /tmp/varlmon-promtool-XXXXXX)
trap 'rm -rf "$work"' EXIT

cp "$src/monitoring/prometheus.yml" "$src/monitoring/rules.yml" "$src/monitoring/rules.test.yml" "$work/"
(cd "$work" && promtool check config prometheus.yml && promtool test rules rules.test.yml)

mkdir -p "$work/site/devs/day" "$work/site/devs/wrap" "$work/site/devs/empty" "$work/logs/day" \
    "$work/logs/wrap" "$work/logs/empty"
"$bin/genlog" --days 1 --seed 3 -o "$work/logs/day/varlout.dat"
"$bin/genlog" --days 1 --seed 4 --wrap --restarts 2 -o "$work/logs/wrap/varlout.dat"
: > "$work/logs/empty/varlout.dat"
for d in day wrap empty; do
    printf 'logpath=%s/\nqtime=120\nbandwidth=64000\n' "$work/logs/$d" > "$work/site/devs/$d/plovix.cfg"
done
printf 'devices=devs\n' > "$work/site/plovapi.cfg"
(cd "$work/site" && QUERY_STRING='view=metrics' "$bin/plovapi") > "$work/answer"
# The CGI headers end with the first empty line; the rest is the exposition text.
sed '1,/^$/d' "$work/answer" > "$work/metrics"
grep -q '^varlmon_rx_bytes_total{device="wrap"} ' "$work/metrics"
grep -q '^varlmon_poller_current{device="empty"} 0$' "$work/metrics"
# No terminal wrote a status file here: the terminal is down, its device not connected.
grep -q '^varlmon_terminal_up{device="day"} 0$' "$work/metrics"
grep -q '^varlmon_terminal_state{device="day",state="polling"} 0$' "$work/metrics"
promtool check metrics < "$work/metrics"
echo "promtool: config, rules and metrics good"
