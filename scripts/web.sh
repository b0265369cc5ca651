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
#                         /cgi-bin/plovapi, and its plovapi.cfg, whose one device
#                         "default" is SITE/devices/default/ (links to the report's
#                         plovix.cfg and, with --dravik-cfg, to the terminal's settings)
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
#   --imagemode M   inline: every page holds the chart it drew (a data: URI), so two
#                   people looking at charts at once each see their own; file (the
#                   default): the page names the one image file, /images/plovixout.gif.
#                   The file is written in both modes.
#   --plovix PATH   the report program (default build/bin/plovix)
#   --plovapi PATH  also serve the JSON interface and the metrics (the dashboard's)
#   --dravik-cfg FILE  the terminal's settings, for the device port the JSON names
#   --user NAME     lighttpd drops to this user after binding (when started as root)
#   --foreground    run lighttpd in the foreground (exec), so a caller can start this
#                   script with & and stop the server by that process id
#   --config-only   write everything, start nothing
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)

port=${VARLMON_WEB_PORT:-8080}
logs="" logname="varlout.dat" qtime=120 bandwidth=64000 imagemode=file
plovix="$src/build/bin/plovix" plovapi="" dravikcfg="" user="" foreground=0 configonly=0 site=""
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    --logname) logname=$2; shift 2 ;;
    --qtime) qtime=$2; shift 2 ;;
    --bandwidth) bandwidth=$2; shift 2 ;;
    --imagemode) imagemode=$2; shift 2 ;;
    --plovix) plovix=$2; shift 2 ;;
    --plovapi) plovapi=$2; shift 2 ;;
    --dravik-cfg) dravikcfg=$2; shift 2 ;;
    --user) user=$2; shift 2 ;;
    --foreground) foreground=1; shift ;;
    --config-only) configonly=1; shift ;;
    -h|--help) usage 0 ;;
    -*) echo "web.sh: unknown option $1" >&2; usage ;;
    *) [ -z "$site" ] || usage; site=$1; shift ;;
  esac
done
[ -n "$site" ] || usage
case "$port" in ''|*[!0-9]*) echo "web.sh: port must be a number: $port" >&2; exit 2 ;; esac
case "$imagemode" in inline|file) ;; *) echo "web.sh: --imagemode is inline or file: $imagemode" >&2; exit 2 ;; esac

lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)
if [ ! -x "$lighttpd" ]; then
  echo "web.sh: lighttpd is not installed (scripts/deps.sh installs it as root)" >&2
  exit 1
fi
if [ ! -x "$plovix" ]; then
  echo "web.sh: no report program at $plovix (build first)" >&2
  exit 1
fi
if [ -n "$plovapi" ] && [ ! -x "$plovapi" ]; then
  echo "web.sh: no JSON interface program at $plovapi (build first)" >&2
  exit 1
fi

mkdir -p "$site"
site=$(cd "$site" && pwd)
[ -n "$logs" ] || logs="$site/logs"
mkdir -p "$site/cgi" "$site/images" "$site/run" "$logs"
logs=$(cd "$logs" && pwd)

# The report puts logpath in front of a file name unchanged, so it ends with "/". Its
# settings hold at most 79 characters; refuse a site whose paths would be cut.
for value in "$logs/" "$site/images/plovixout.gif"; do
  if [ ${#value} -gt 79 ]; then
    echo "web.sh: path longer than the report's 79-character settings: $value" >&2
    exit 1
  fi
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
  awk -v lines="$userlines" '$0 == "@USERLINES@" { if (lines != "") print lines; next } { print }' \
    > "$site/run/lighttpd.conf"
"$lighttpd" -tt -f "$site/run/lighttpd.conf" >/dev/null

[ "$configonly" -eq 1 ] && exit 0
if [ "$foreground" -eq 1 ]; then
  exec "$lighttpd" -D -f "$site/run/lighttpd.conf"
fi
"$lighttpd" -f "$site/run/lighttpd.conf"
echo "web.sh: lighttpd (pid $(cat "$site/run/lighttpd.pid")) serves http://127.0.0.1:$port/"
