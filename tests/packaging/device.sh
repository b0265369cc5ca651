#!/usr/bin/env bash
# The device script varlmon-device on fixture directories: the command lines it refuses
# (before it changes anything), and, as root, a second device made in one command with
# its settings, directories and links, then made again without overwriting anything;
# then the devices listed, changed (each change in the lines the programs read, the
# running terminal restarted) and removed (logs kept, or purged), with every hostile
# command line refused with exit code 2 and nothing changed.
#   tests/packaging/device.sh SOURCE-DIR
set -euo pipefail
src=$1
script="$src/packaging/files/varlmon-device"
work=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-device.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
. "$src/tests/testutil/check.sh" # check DESCRIPTION COMMAND...
export VARLMON_ETC_DIR="$work/etc" VARLMON_STATE_DIR="$work/state" VARLMON_LIB_DIR="$work/lib"
export VARLMON_SHARE_DIR="$work/share" VARLMON_CACHE_DIR="$work/cache"
mkdir -p "$work/lib/device" "$work/share/vendor" "$work/etc" "$work/state"
cp "$src/packaging/files/dravik.cfg" "$src/packaging/files/plovix.cfg" "$work/lib/device/"
: > "$work/share/index.html"

# Refused command lines: exit code 2, a line that names the fault, nothing made.
long33=$(printf 'n%.0s' $(seq 33))
long4096=/dev/serial/by-id/$(printf 't%.0s' $(seq 4078))
long30=$(printf 'p%.0s' $(seq 30))
# arguments (split at spaces; "_" alone stands for an empty one) | what the message says
refused=(
  "|usage"
  "a b c|usage"
  "--qtime|usage"
  "--frobnicate lab|unknown option"
  "_|letters, digits"
  "lab.2|letters, digits"
  "lab/2|letters, digits"
  "../etc|letters, digits"
  "$long33|at most 32"
  "cgi-bin|uses the name"
  "vendor|uses the name"
  "lab /dev/tty\$x|not a device path"
  "lab ttyUSB0|starts with /"
  "lab $long4096|at most 4095"
  "--qtime 0 lab|above 0"
  "--qtime 012 lab|above 0"
  "--qtime=2m lab|above 0"
  "--qtime 1234567890 lab|too large"
  "--bandwidth -5 lab|above 0"
  "--devname wan;WAN01 lab|not a device port"
  "--devname $long30 lab|at most 29"
)
for row in "${refused[@]}"; do
  line=${row%%|*} want=${row#*|}
  read -r -a args <<<"$line"
  for i in "${!args[@]}"; do [ "${args[$i]}" = _ ] && args[$i]=""; done
  rc=0
  msg=$(sh "$script" "${args[@]}" 2>&1) || rc=$?
  check "'$line' refused with 2 (got $rc)" test $rc -eq 2
  check "'$line' says '$want': $msg" grep -q -- "$want" <<<"$msg"
done
check "nothing made by a refused line" test -z "$(find "$work/etc" "$work/state" -mindepth 1)"

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: making a device skipped"
  [ $fail -eq 0 ] || exit 1
  exit 77
fi
export VARLMON_USER=daemon VARLMON_WEB_USER=www-data
getent passwd www-data >/dev/null || VARLMON_WEB_USER=root

# A second device in one command, the options after the name and the device path.
tty=/dev/serial/by-id/usb-Maker_Serial_A1B2-if00-port0
out=$(sh "$script" lab-2 "$tty" --qtime 30 --bandwidth=128000 --devname wan/WAN02 2>&1) ||
  { echo "$out"; echo "FAIL: making lab-2"; exit 1; }
d="$work/etc/lab-2"
# Each line of the settings is the shipped one but for those that name the device.
# file | key=value lines that differ from the shipped file, every other line the same
expect=(
  "dravik.cfg|com1=$tty logpath=/var/lib/varlmon/lab-2/logs/ devname=wan/WAN02 qtime=30"
  "plovix.cfg|logpath=/var/lib/varlmon/lab-2/logs/ outpath=/var/lib/varlmon/lab-2/images/plovixout.gif outvirtpath=/varlmon/lab-2/images/plovixout.gif qtime=30 bandwidth=128000"
)
for row in "${expect[@]}"; do
  f=${row%%|*}
  read -r -a want <<<"${row#*|}"
  check "$f written" test -f "$d/$f"
  changed=$(diff "$src/packaging/files/$f" "$d/$f" | sed -n 's/^> //p' | grep -v '^#' || true)
  check "$f: lines for lab-2: $changed" test "$changed" = "$(printf '%s\n' "${want[@]}")"
  check "$f names lab-2 in its first line" grep -q 'device "lab-2"' <(head -n 1 "$d/$f")
  check "$f: $(stat -c %a "$d/$f")" test "$(stat -c %a "$d/$f")" = 644
done
s="$work/state/lab-2"
check "logs/ the service user's" test "$(stat -c %U "$s/logs")" = daemon
check "cgi/ the web server's" test "$(stat -c %U "$s/cgi")" = "$VARLMON_WEB_USER"
check "images/ the web server's" test "$(stat -c %U "$s/images")" = "$VARLMON_WEB_USER"
check "the ledger's folder the web server's" test "$(stat -c %U "$work/cache/lab-2")" = "$VARLMON_WEB_USER"
check "report link" test "$(readlink "$s/cgi/plovix")" = "$work/lib/plovix"
check "settings link" test "$(readlink "$s/cgi/plovix.cfg")" = "$d/plovix.cfg"
check "says what to run next" grep -q 'systemctl enable --now dravik@lab-2' <<<"$out"

# Made again with other values: the operator's edits stay, the directories are there.
echo "# edited by hand" >> "$d/dravik.cfg"
before=$(cat "$d/dravik.cfg" "$d/plovix.cfg")
rm -r "$s/images"
rc=0
out=$(sh "$script" --qtime 60 lab-2 /dev/ttyUSB3 2>&1) || rc=$?
check "made again: exit 0 (got $rc)" test $rc -eq 0
check "made again: settings untouched" test "$before" = "$(cat "$d/dravik.cfg" "$d/plovix.cfg")"
check "made again: says the settings stay" grep -q 'stays as it is' <<<"$out"
check "made again: images/ back" test -d "$s/images"
rm -r "$work/cache/lab-2"
sh "$script" lab-2 >/dev/null 2>&1
check "made again: the ledger's folder back" test -d "$work/cache/lab-2"

# Without a device path or options: the shipped values.
sh "$script" lab3 >/dev/null
check "lab3 keeps the shipped device path" grep -qx 'com1=/dev/ttyUSB0' "$work/etc/lab3/dravik.cfg"
check "lab3 keeps the shipped interval" grep -qx 'qtime=120' "$work/etc/lab3/plovix.cfg"

# --start where no systemd runs (a container, a chroot): the device is made, the
# script says what is left to do and fails.
if [ ! -d /run/systemd/system ]; then
  rc=0
  out=$(sh "$script" --start lab4 2>&1) || rc=$?
  check "--start without systemd: exit 1 (got $rc)" test $rc -eq 1
  check "--start without systemd: says so" grep -q 'systemd is not running' <<<"$out"
  check "--start without systemd: device made" test -f "$work/etc/lab4/dravik.cfg" -a -d "$work/state/lab4/logs"
fi

# The life of a device, with a systemctl that records what it was asked (dravik@lab-2
# runs, lighttpd runs).
cat >"$work/systemctl" <<'SH'
#!/bin/sh
echo "$*" >>"$SYSTEMCTL_LOG"
case "$*" in
  "-q is-active dravik@lab-2.service" | "-q is-active lighttpd.service") exit 0 ;;
  *is-active*) exit 3 ;;
esac
SH
chmod +x "$work/systemctl"
export VARLMON_SYSTEMCTL="$work/systemctl" SYSTEMCTL_LOG="$work/systemctl.log"
asked() { grep -qx -- "$1" "$SYSTEMCTL_LOG" 2>/dev/null; }
: >"$SYSTEMCTL_LOG"

# --list: every device with its settings and the state its terminal last wrote.
now=$(date +%s)
printf 'state=polling\nsince=%s\nheartbeat=%s\npath=%s\nreason=\n' "$now" "$now" "$tty" \
  >"$s/logs/terminal.status"
printf 'state=port refused\nsince=1\nheartbeat=%s\npath=/dev/ttyUSB0\nreason=no such device\n' \
  "$((now - 300))" >"$work/state/lab3/logs/terminal.status"
list=$(sh "$script" --list)
check "--list heading" test "$(head -n 1 <<<"$list")" = "$(printf 'NAME\tTTY\tQTIME\tBANDWIDTH\tSTATE')"
check "--list lab-2: $list" grep -qx "$(printf 'lab-2\t%s\t30\t128000\tpolling' "$tty")" <<<"$list"
check "--list lab3, terminal down" \
  grep -qx "$(printf 'lab3\t/dev/ttyUSB0\t120\t64000\tdown (last: port refused: no such device)')" <<<"$list"
if [ -d "$work/etc/lab4" ]; then
  check "--list lab4, no status" grep -q "$(printf '^lab4\t.*\tno status yet$')" <<<"$list"
fi

# Refused: exit code 2, a line that names the fault, nothing changed anywhere.
tree() { find "$work/etc" "$work/state" -printf '%p %s %m %T@\n' | sort; cat "$work/etc"/*/*.cfg; }
long4096=/dev/$(printf 't%.0s' $(seq 4092))
# arguments (split at spaces) | what the message says
hostile=(
  "--list extra|usage"
  "--set|usage"
  "--set lab-2|usage"
  "--set nosuch qtime=5|no device nosuch"
  "--set ../etc qtime=5|letters, digits"
  "--set cgi-bin qtime=5|uses the name"
  "--set lab-2 qtime|not KEY=VALUE"
  "--set lab-2 qtime=0|above 0"
  "--set lab-2 qtime=5 qtime=6|given twice"
  "--set lab-2 qtime=5 bandwidth=fast|above 0"
  "--set lab-2 colour=red|unknown key"
  "--set lab-2 port=2|unknown key"
  "--set lab-2 logpath=/etc/|unknown key"
  "--set lab-2 tty=|takes a device path"
  "--set lab-2 tty=ttyUSB0|starts with /"
  "--set lab-2 tty=/dev/tty\$(reboot)|not a device path"
  "--set lab-2 tty=/dev/a|b|not a device path"
  "--set lab-2 tty=$long4096|at most 4095"
  "--set lab-2 devname=wan;WAN01|not a device port"
  "--set lab-2 devname=|takes a device port"
  "--remove|usage"
  "--remove nosuch|no device nosuch"
  "--remove lab-2 lab3|usage"
  "--remove --force lab-2|unknown option"
  "--remove ../state|letters, digits"
  "--remove -rf|usage"
)
before=$(tree)
for row in "${hostile[@]}"; do
  line=${row%|*} want=${row##*|}
  read -r -a args <<<"$line"
  rc=0
  msg=$(sh "$script" "${args[@]}" 2>&1) || rc=$?
  check "'$line' refused with 2 (got $rc)" test $rc -eq 2
  check "'$line' says '$want': $msg" grep -q -- "$want" <<<"$msg"
done
check "refused lines changed nothing" test "$before" = "$(tree)"
check "refused lines asked systemd nothing" test ! -s "$SYSTEMCTL_LOG"

# --set: each key in the line the programs read (the first that holds it), the other
# lines as they were, the running terminal restarted.
byid=/dev/serial/by-id/usb-Maker_Corporation_High_Speed_USB_Serial_Adapter_$(printf 'A%.0s' $(seq 35))-if00-port0
# arguments | file: the key=value lines expected after it
changes=(
  "qtime=45|dravik.cfg:qtime=45 plovix.cfg:qtime=45"
  "bandwidth=256000 devname=wan/WAN03|plovix.cfg:bandwidth=256000 dravik.cfg:devname=wan/WAN03 dravik.cfg:qtime=45"
  "tty=$byid|dravik.cfg:com1=$byid dravik.cfg:port=1"
)
for row in "${changes[@]}"; do
  read -r -a args <<<"${row%%|*}"
  : >"$SYSTEMCTL_LOG"
  rc=0
  out=$(sh "$script" --set lab-2 "${args[@]}" 2>&1) || rc=$?
  check "--set ${args[*]}: exit 0 (got $rc: $out)" test $rc -eq 0
  read -r -a want <<<"${row#*|}"
  for w in "${want[@]}"; do
    f=${w%%:*} kv=${w#*:}
    key=${kv%%=*}=
    check "--set ${args[*]}: $f reads $kv" test "$(grep -m 1 -F -- "$key" "$d/$f")" = "$kv"
  done
  check "--set ${args[*]}: dravik@lab-2 restarted" asked "restart dravik@lab-2.service"
done
check "--set: no file left beside the settings" test -z "$(find "$d" -name '*.new')"
check "--set: 116 characters" test ${#byid} -eq 116
# The shipped comment lines are kept; only the changed keys' lines differ.
changed=$(diff "$src/packaging/files/dravik.cfg" "$d/dravik.cfg" | sed -n 's/^> //p' | grep -v '^#' || true)
check "--set: dravik.cfg differs in its device's lines only: $changed" test "$changed" = \
  "$(printf '%s\n' "com1=$byid" logpath=/var/lib/varlmon/lab-2/logs/ devname=wan/WAN03 qtime=45)"
# A key whose line the operator took out comes back at the end.
sed -i '/^bandwidth=/d' "$d/plovix.cfg"
sh "$script" --set lab-2 bandwidth=96000 >/dev/null
check "--set: a missing line added" test "$(tail -n 1 "$d/plovix.cfg")" = bandwidth=96000
# A terminal that is not running is not started.
: >"$SYSTEMCTL_LOG"
sh "$script" --set lab3 qtime=15 >/dev/null
check "--set lab3: stopped terminal left stopped" eval '! asked "restart dravik@lab3.service"'
check "--set lab3: both files" test "$(grep -h '^qtime=' "$work/etc/lab3/"*.cfg | sort -u)" = qtime=15

# --remove: the terminal stopped and disabled, the settings, cgi/ and images/ gone, the
# logs kept; the web server reloaded, and no longer routes the device.
: >"$SYSTEMCTL_LOG"
echo "poll" >"$work/state/lab3/logs/varlout.dat"
out=$(sh "$script" --remove lab3 2>&1)
check "--remove lab3: says the logs stay: $out" grep -q "logs stay" <<<"$out"
check "--remove lab3: terminal disabled" asked "disable --now dravik@lab3.service"
check "--remove lab3: web server reloaded" asked "reload-or-restart lighttpd.service"
check "--remove lab3: settings gone" test ! -e "$work/etc/lab3"
check "--remove lab3: cgi/ and images/ gone" test ! -e "$work/state/lab3/cgi" -a ! -e "$work/state/lab3/images"
check "--remove lab3: logs kept" test "$(cat "$work/state/lab3/logs/varlout.dat")" = poll
check "--remove lab3: not listed" eval '! sh "$script" --list | grep -q "^lab3"'
check "--remove lab3: not routed" \
  eval '! VARLMON_LIGHTTPD_DIR="$work" sh "$src/packaging/files/lighttpd-devices" | grep -q "/varlmon/lab3"'
sh "$script" --remove lab-2 --purge-logs >/dev/null
check "--remove --purge-logs: lab-2 gone with its logs" test ! -e "$work/state/lab-2" -a ! -e "$d"
check "--remove: lab3's kept logs untouched by another removal" test -f "$work/state/lab3/logs/varlout.dat"

[ $fail -eq 0 ] && echo "varlmon-device: every check passed"
exit $fail
