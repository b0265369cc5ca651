#!/bin/sh
# Writes a manual page from a program's own help text, so that the page says what the
# program says (the package builds dravik.1, devsim.1 and varlmon-device.8 with it).
#
#   PROGRAM --help | helpman.sh NAME SECTION VERSION "what it is" > NAME.SECTION
#
# The help text goes into the page as it is (no filling, no hyphenation); a line that
# starts with "." or "'" and every backslash are escaped for roff.
set -eu
[ $# -eq 4 ] || { echo "usage: helpman.sh NAME SECTION VERSION SUMMARY" >&2; exit 2; }
name=$1 section=$2 version=$3 summary=$4
cat <<MAN
.TH $(echo "$name" | tr '[:lower:]' '[:upper:]') $section "" "varlmon $version" "varlmon"
.SH NAME
$name \\- $summary
.SH DESCRIPTION
.nf
.nh
.ad l
MAN
sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
cat <<MAN
.fi
.SH SEE ALSO
The README of the package: /usr/share/doc/varlmon/README.md.gz
MAN
