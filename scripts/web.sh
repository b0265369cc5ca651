#!/usr/bin/env bash
# Serves the report with lighttpd on this machine.
#
#   scripts/web.sh [options] SITE
#
# SITE is a directory of its own (made if missing). The script lays it out, writes the
# report's settings and the web server's configuration from web/lighttpd.conf.in, and
# starts lighttpd on 127.0.0.1:
#
#   SITE/cgi/plovix       link to the built report program (the CGI)
#   SITE/cgi/plovix.cfg   the report's settings; histout.dat goes here too
#   SITE/cgi/plovapi      with --plovapi: link to the JSON interface, served as
#                         /cgi-bin/plovapi by FastCGI processes that lighttpd starts
#                         (socket SITE/run/plovapi.socket), and its plovapi.cfg, whose
#                         one device "default" is SITE/devices/default/ (links to the
#                         report's plovix.cfg and, with --dravik-cfg, to the terminal's
#                         settings)
#   SITE/images/          the chart image (outpath), served as /images/plovixout.gif
#   SITE/logs/            the terminal's logs, unless --logs names another directory
#   SITE/run/             lighttpd.conf, pid file, error and access logs
#
# Options:
#   --port N        port on 127.0.0.1 (default 8080, or $VARLMON_WEB_PORT)
#   --logs DIR      directory of dravik's statistics log, daily logs and sum file
#   --logname NAME  statistics log name in that directory (default varlout.dat)
#   --qtime N       poll interval in seconds, the same as dravik's qtime (default 120)
#   --bandwidth N   channel bandwidth in bit/s (default 64000)
#   --imagemode M   inline (the default): every page holds the chart it drew (a data:
#                   URI), so two people looking at charts at once each see their own;
#                   file: the page names the one image file, /images/plovixout.gif, which
#                   the next chart request may replace before the browser fetches it.
#                   The file is written in both modes.
#   --plovix PATH   the report program (default build/bin/plovix)
#   --plovapi PATH  also serve the JSON interface and the metrics (the dashboard's)
#   --dravik-cfg FILE  the terminal's settings, for the device port the JSON names
#   --user NAME     lighttpd drops to this user after binding (when started as root)
#   --foreground    run lighttpd in the foreground (exec), so a caller can start this
#                   script with & and stop the server by that process id
#   --config-only   write everything, start nothing
#
# When it cannot start it says why in one line on standard error and exits non-zero: 2
# for a bad command line, 1 for the rest (a program that is missing, with the command
# that builds or installs it; a port of 127.0.0.1 that another program listens on; a
# configuration that lighttpd refuses). VARLMON_LIGHTTPD names the web server program
# (default: lighttpd on the PATH, else /usr/sbin/lighttpd).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)

port=${VARLMON_WEB_PORT:-8080}
logs="" logname="varlout.dat" qtime=120 bandwidth=64000 imagemode=inline
plovix="$src/build/bin/plovix" plovapi="" dravikcfg="" user="" foreground=0 configonly=0 site=""
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0; }
die() { echo "web.sh: $*" >&2; exit 1; }
badline() { echo "web.sh: $* (scripts/web.sh --help tells more)" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --port | --logs | --logname | --qtime | --bandwidth | --imagemode | --plovix | --plovapi | \
      --dravik-cfg | --user)
      [ $# -ge 2 ] || badline "option $1 needs a value"
      case "$1" in
        --port) port=$2 ;;
        --logs) logs=$2 ;;
        --logname) logname=$2 ;;
        --qtime) qtime=$2 ;;
        --bandwidth) bandwidth=$2 ;;
        --imagemode) imagemode=$2 ;;
        --plovix) plovix=$2 ;;
        --plovapi) plovapi=$2 ;;
        --dravik-cfg) dravikcfg=$2 ;;
        --user) user=$2 ;;
      esac
      shift 2 ;;
    --foreground) foreground=1; shift ;;
    --config-only) configonly=1; shift ;;
    -h|--help) usage ;;
    -*) badline "unknown option $1" ;;
    *) [ -z "$site" ] || badline "one SITE only: $site and $1"; site=$1; shift ;;
  esac
done
[ -n "$site" ] || badline "no SITE directory given"
case "$port" in
  '' | *[!0-9]*) badline "--port is a number from 1 to 65535: $port" ;;
esac
if [ ${#port} -gt 5 ] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  badline "--port is a number from 1 to 65535: $port"
fi
case "$imagemode" in inline | file) ;; *) badline "--imagemode is inline or file: $imagemode" ;; esac

# A program that is not there: which one, and the command that builds it. A path inside
# a configured build directory (BUILD/bin/NAME beside BUILD/CMakeCache.txt) is built
# there; any other path is built in this source tree's build/.
needbuilt() { # PATH NAME
  [ -x "$1" ] && return 0
  local build
  build=$(dirname "$(dirname "$1")")
  if [ "$(basename "$(dirname "$1")")" = bin ] && [ -f "$build/CMakeCache.txt" ]; then
    die "$2 is not built: no program $1; build it with: cmake --build $build --target $2"
  fi
  die "$2 is not built: no program $1; build it with:" \
    "cmake -S $src -B $src/build -G Ninja && cmake --build $src/build --target $2"
}
lighttpd=${VARLMON_LIGHTTPD:-$(command -v lighttpd || echo /usr/sbin/lighttpd)}
[ -x "$lighttpd" ] || die "lighttpd is not installed: no program $lighttpd; install it with:" \
  "sudo apt-get install lighttpd (or sudo scripts/deps.sh)"
needbuilt "$plovix" plovix
[ -z "$plovapi" ] || needbuilt "$plovapi" plovapi
if [ -n "$user" ] && ! id -u "$user" >/dev/null 2>&1; then
  die "no user $user on this machine (--user)"
fi
if [ -n "$dravikcfg" ] && [ ! -r "$dravikcfg" ]; then
  die "cannot read the terminal's settings $dravikcfg (--dravik-cfg)"
fi

mkdir -p "$site"
site=$(cd "$site" && pwd)
[ -n "$logs" ] || logs="$site/logs"
mkdir -p "$site/cgi" "$site/images" "$site/run" "$logs"
logs=$(cd "$logs" && pwd)

# The report puts logpath in front of a file name unchanged, so it ends with "/". Its
# settings hold at most 79 characters; refuse a site whose paths would be cut.
for value in "$logs/" "$site/images/plovixout.gif"; do
  [ ${#value} -le 79 ] || die "path longer than the report's 79-character settings: $value"
done

ln -sfn "$(readlink -f "$plovix")" "$site/cgi/plovix"
cat > "$site/cgi/plovix.cfg" <<EOF
logpath=$logs/
logname=$logname
sumname=sumout.dat
outpath=$site/images/plovixout.gif
outvirtpath=/images/plovixout.gif
qtime=$qtime
bandwidth=$bandwidth
imagemode=$imagemode
EOF

if [ -n "$plovapi" ]; then
  dev="$site/devices/default"
  mkdir -p "$dev"
  ln -sfn "$(readlink -f "$plovapi")" "$site/cgi/plovapi"
  ln -sfn "$site/cgi/plovix.cfg" "$dev/plovix.cfg"
  if [ -n "$dravikcfg" ]; then
    ln -sfn "$(readlink -f "$dravikcfg")" "$dev/dravik.cfg"
  else
    rm -f "$dev/dravik.cfg"
  fi
  # Relative to the CGI directory, so that a long SITE still fits the settings reader.
  printf 'devices=../devices/\nreporturl=cgi-bin/plovix\n' > "$site/cgi/plovapi.cfg"
fi

userlines=""
if [ -n "$user" ]; then
  group=$(id -gn "$user")
  userlines="server.username = \"$user\"
server.groupname = \"$group\""
  # The CGI writes histout.dat in its directory and the chart image
  # (each through a copy beside it) in the image directory; lighttpd opens its
  # logs after it has become that user.
  chown "$user:$group" "$site/cgi" "$site/images" "$site/run"
fi
# Fill in the template; "|" cannot occur in the paths we made above.
sed -e "s|@BIND@|127.0.0.1|g" -e "s|@PORT@|$port|g" \
    -e "s|@DOCROOT@|$src/web/site|g" -e "s|@CGIDIR@|$site/cgi|g" \
    -e "s|@IMAGEDIR@|$site/images|g" -e "s|@RUNDIR@|$site/run|g" \
    "$src/web/lighttpd.conf.in" |
  awk -v lines="$userlines" -v api="${plovapi:+1}" '
    $0 == "@USERLINES@" { if (lines != "") print lines; next }
    $1 == "#" && $2 == "@PLOVAPI@" { skip = !skip && api != 1; next }
    !skip { print }' \
    > "$site/run/lighttpd.conf"
# lighttpd's last line of complaint, e.g. "(network.c.537) can't bind to socket: ...".
lastword() { sed -n 's/^[0-9: -]*//; /./h; ${x;p}' "$1"; }
if ! "$lighttpd" -tt -f "$site/run/lighttpd.conf" >/dev/null 2>"$site/run/check.err"; then
  die "lighttpd refuses $site/run/lighttpd.conf: $(lastword "$site/run/check.err")"
fi
rm -f "$site/run/check.err"

[ "$configonly" -eq 1 ] && exit 0

# Who listens on 127.0.0.1:PORT already (itself, any IPv4 address, or any IPv6 address,
# which takes IPv4 as well): "pid PID (NAME)", "another program" when its process cannot
# be seen; nothing when the port is free.
listener() {
  local hex inode
  hex=$(printf '%04X' "$1")
  inode=$(awk -v a="0100007F:$hex" -v b="00000000:$hex"     -v c="00000000000000000000000000000000:$hex" -v d="0000000000000000FFFF00000100007F:$hex"     '$4 == "0A" && ($2 == a || $2 == b || $2 == c || $2 == d) { print $10; exit }'     /proc/net/tcp /proc/net/tcp6 2>/dev/null)
  [ -n "$inode" ] || return 0
  local fd pid
  fd=$(find /proc/[0-9]*/fd -maxdepth 1 -lname "socket:\[$inode\]" -print -quit 2>/dev/null)
  if [ -n "$fd" ]; then
    pid=${fd#/proc/}
    pid=${pid%%/*}
    echo "pid $pid ($(cat "/proc/$pid/comm" 2>/dev/null))"
  else
    echo "another program"
  fi
}
holder=$(listener "$port")
[ -z "$holder" ] || die "port $port of 127.0.0.1 is taken: $holder listens there; pick another with --port"

if [ "$foreground" -eq 1 ]; then
  exec "$lighttpd" -D -f "$site/run/lighttpd.conf"
fi
if ! "$lighttpd" -f "$site/run/lighttpd.conf" 2>"$site/run/start.err"; then
  if grep -q "Address already in use" "$site/run/start.err"; then
    die "port $port of 127.0.0.1 is taken: another program listens there; pick another with --port"
  fi
  die "lighttpd did not start: $(lastword "$site/run/start.err")"
fi
rm -f "$site/run/start.err"
echo "web.sh: lighttpd (pid $(cat "$site/run/lighttpd.pid")) serves http://127.0.0.1:$port/"
