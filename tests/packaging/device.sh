#!/usr/bin/env bash
# The device script varlmon-device on fixture directories: the command lines it refuses
# (before it changes anything), and, as root, a second device made in one command with
# its settings, directories and links, then made again without overwriting anything.
#   tests/packaging/device.sh SOURCE-DIR
set -euo pipefail
src=$1
script="$src/packaging/files/varlmon-device"
work=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-device.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
check() { # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then :; else echo "FAIL: $what"; fail=1; fi
}
export VARLMON_ETC_DIR="$work/etc" VARLMON_STATE_DIR="$work/state" VARLMON_LIB_DIR="$work/lib"
export VARLMON_SHARE_DIR="$work/share" VARLMON_CACHE_DIR="$work/cache"
mkdir -p "$work/lib/device" "$work/share/vendor" "$work/etc" "$work/state"
cp "$src/packaging/files/dravik.cfg" "$src/packaging/files/plovix.cfg" "$work/lib/device/"
: > "$work/share/index.html"

# Refused command lines: exit code 2, a line that names the fault, nothing made.
long33=$(printf 'n%.0s' $(seq 33))
long74=/dev/$(printf 't%.0s' $(seq 69))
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
  "lab $long74|at most 73"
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

[ $fail -eq 0 ] && echo "varlmon-device: every check passed"
exit $fail
