#!/usr/bin/env bash
# The manual pages against the programs' own --help: every option that a program's
# --help names is a tagged item of its page's OPTIONS, and every option that a page's
# OPTIONS tags is one the program takes; and each page renders without a warning from
# man (as lintian renders it). The programs are the built ones.
#   tests/packaging/helpman.sh SOURCE-DIR BIN-DIR
set -euo pipefail
src=$1 bin=$2
command -v man >/dev/null || { echo "man is not installed"; exit 77; }
man=$src/packaging/man
fail=0

# The page as a reader sees it, one long line per paragraph (no filling breaks).
render() { MANWIDTH=1000 MAN_KEEP_FORMATTING= man -l -Tascii "$1" 2>/dev/null | col -bx; }
# The lines of one section of a rendered page.
section() { awk -v s="$1" '/^[A-Z][A-Z ]*$/ { on = ($0 == s); next } on'; }
# The long options in a text, one a line, each once.
options() { grep -oE '(^|[^A-Za-z0-9-])--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }

check() { # page, the program's help text
  local page=$1 help=$2 shown opts tags
  shown=$(render "$man/$page")
  opts=$(section OPTIONS <<<"$shown")
  # Tags of .TP items: lines indented by the section's indent only (7 blanks).
  tags=$(grep -E '^       --' <<<"$opts" | options)
  for o in $(options <<<"$help"); do
    grep -qxF -- "$o" <<<"$tags" || { echo "FAIL: $page: $o of --help is no item of OPTIONS"; fail=1; }
  done
  # --help is taken by every program, whether its text names it or not.
  for o in $tags; do
    [ "$o" = --help ] && continue
    options <<<"$help" | grep -qxF -- "$o" || { echo "FAIL: $page: OPTIONS has $o, which --help does not name"; fail=1; }
  done
}

[ -x "$bin/dravik" ] && [ -x "$bin/devsim" ] || { echo "dravik and devsim are not built in $bin"; exit 77; }
check dravik.1 "$("$bin/dravik" --help)"
check devsim.1 "$("$bin/devsim" --help)"
check varlmon-device.8 "$(sh "$src/packaging/files/varlmon-device" --help)"
[ -x "$bin/plovapi" ] && check plovapi.8 "$("$bin/plovapi" --help)"

# Rendered as lintian renders them: no warning, and the page carries every section a
# reader looks for.
for page in "$man"/*.[158]; do
  warn=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null || true)
  [ -z "$warn" ] || { echo "FAIL: $(basename "$page"): $warn"; fail=1; }
  heads=$(render "$page" | grep -E '^[A-Z][A-Z ]*$' || true)
  case $page in
    *.5) want=(NAME DESCRIPTION KEYS FILES EXAMPLES "SEE ALSO") ;;
    *) want=(NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES "SEE ALSO") ;;
  esac
  for h in "${want[@]}"; do
    grep -qxF "$h" <<<"$heads" || { echo "FAIL: $(basename "$page") has no section $h"; fail=1; }
  done
done
[ $fail -eq 0 ] || exit 1
echo "helpman: every option of every --help is in its manual page, and the pages render cleanly"
