#!/usr/bin/env bash
# The manual pages' maker, packaging/helpman.sh, on a help text with the characters
# roff would take as its own: the page, rendered by nroff, shows every line as it is.
#   tests/packaging/helpman.sh SOURCE-DIR
set -euo pipefail
src=$1
command -v nroff >/dev/null || { echo "nroff is not installed"; exit 77; }
help=(
  "Usage: prog [--flag] FILE"
  ".a line that starts with a dot"
  "'a line that starts with a quote"
  'a back\slash and \fB no font change'
  "  --flag       indented, with   several   spaces kept"
)
page=$(printf '%s\n' "${help[@]}" | sh "$src/packaging/helpman.sh" prog 1 1.2 "a program")
shown=$(nroff -man -Tascii -rLL=200n <<<"$page" 2>&1 | col -bx)
fail=0
for line in "${help[@]}"; do
  grep -qF -- "$line" <<<"$shown" || { echo "FAIL: not shown as it is: $line"; fail=1; }
done
grep -q 'prog - a program' <<<"$shown" || { echo "FAIL: no NAME line"; fail=1; }
[ $fail -eq 0 ] || { echo "the page as shown:"; echo "$shown"; exit 1; }
echo "helpman: every line shown as it is"
