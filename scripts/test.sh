#!/usr/bin/env bash
# The whole test run: installs what is missing (as root), checks the C++ sources are
# clang-formatted, builds with g++, checks that every test is labelled unit or system
# (scripts/testlabels.sh) and runs every test, builds again with clang and
# AddressSanitizer + UndefinedBehaviorSanitizer and runs the tests again, then the extra
# stages in scripts/test.d/ (fuzzing, benchmark smoke run, ...), in name order.  Both
# builds treat warnings in the project's code as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
gen=(); command -v ninja >/dev/null && gen=(-G Ninja)

echo "== format"
bash scripts/format.sh --check

echo "== normal build (g++)"
cmake -S . -B build -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON >/dev/null
cmake --build build -j"$jobs"
bash scripts/testlabels.sh build
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

echo "== sanitizer build (clang, ASan + UBSan)"
cmake -S . -B build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON \
  -DWERROR=ON >/dev/null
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
