#!/usr/bin/env bash
# The whole test run: installs what is missing (as root), builds, runs every test in a
# normal build and again in an AddressSanitizer + UndefinedBehaviorSanitizer build, then
# the extra stages in scripts/test.d/ (fuzzing, benchmark smoke run, ...), in name order.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
gen=(); command -v ninja >/dev/null && gen=(-G Ninja)

echo "== normal build"
cmake -S . -B build "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
bash scripts/testlabels.sh build
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

echo "== sanitizer build (ASan + UBSan)"
cmake -S . -B build-asan "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
# Tests labelled "nosanitize" (browser, load) run in the normal build only.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 900 -LE nosanitize

for stage in scripts/test.d/*.sh; do
  [ -e "$stage" ] || continue
  echo "== $(basename "$stage")"
  bash "$stage"
done
echo "== all tests passed"
