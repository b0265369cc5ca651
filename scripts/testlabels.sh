#!/usr/bin/env bash
# The label check of the test command: every CTest test of a build carries exactly one of
# the labels "unit" (one process, seconds for the whole set: `ctest -L unit`) and "system"
# (processes, servers, browsers); other labels such as "nosanitize" may stand beside it.
# Fails with the names of the tests that carry neither or both (cmake/tests.cmake says how
# a test gets its label).
#   bash scripts/testlabels.sh <build folder>
set -euo pipefail
build=${1:?usage: testlabels.sh <build folder>}
names() { ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | sort; }
all=$(names)
unit=$(names -L '^unit$')
system=$(names -L '^system$')
[ -n "$all" ] || { echo "no tests registered in $build"; exit 1; }
neither=$(comm -23 <(echo "$all") <(sort -u <(echo "$unit") <(echo "$system")))
both=$(comm -12 <(echo "$unit") <(echo "$system"))
if [ -n "$neither$both" ]; then
  [ -z "$neither" ] || printf 'tests labelled neither unit nor system:\n%s\n' "$(sed 's/^/  /' <<<"$neither")"
  [ -z "$both" ] || printf 'tests labelled both unit and system:\n%s\n' "$(sed 's/^/  /' <<<"$both")"
  exit 1
fi
echo "labels: every test is unit or system"
