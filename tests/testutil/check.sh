# Test helper of the shell tests (sourced): check DESCRIPTION COMMAND... runs the command;
# when it fails, it prints "FAIL: DESCRIPTION" and sets fail=1, and the test goes on, so
# that one run names every failing case.  The test starts with fail=0 and ends with
# exit $fail.
check() {
  local what=$1
  shift
  if "$@"; then :; else echo "FAIL: $what"; fail=1; fi
}
