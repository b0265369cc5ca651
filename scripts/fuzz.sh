#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, then runs every target at once for a bounded
# time, each starting from its committed seed corpus fuzz/corpus/<name>/ (which also
# replays every regression case kept there).
#
#   scripts/fuzz.sh                 20 s a target (what the test run does)
#   scripts/fuzz.sh --long          600 s a target
#   scripts/fuzz.sh --time N [name...]   N seconds, only the named targets
#
# Any finding (crash, sanitizer report, leak, hang, out-of-memory, broken property) fails
# the run.  The input that caused it is copied into fuzz/corpus/<name>/ as a regression
# case named regress-<kind>-<hash>; commit it together with the fix.  New inputs that the
# fuzzer finds stay in build-fuzz/corpus/<name>/ and are reused by the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD   # the targets change their working directory: hand them absolute paths
secs=20
only=()
while [ $# -gt 0 ]; do
  case $1 in
    --long) secs=600 ;;
    --time) secs=$2; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) only+=("$1") ;;
  esac
  shift
done

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is not installed (scripts/deps.sh installs it as root)" >&2
  exit 1
fi
gen=(); command -v ninja >/dev/null && gen=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B build-fuzz "${gen[@]}" -DFUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what this tree builds is run: drop target programs left from an older tree.
rm -f build-fuzz/fuzz/fuzz_*
cmake --build build-fuzz -j"$(nproc)"

targets=()
for exe in build-fuzz/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=${exe##*/fuzz_}
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  targets+=("$name")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets built" >&2
  exit 1
fi

echo "fuzz: ${#targets[@]} targets, ${secs} s each: ${targets[*]}"
declare -A pids
for name in "${targets[@]}"; do
  work=build-fuzz/corpus/$name art=build-fuzz/artifacts/$name log=build-fuzz/logs/$name.log
  mkdir -p "$work" "$art" build-fuzz/logs fuzz/corpus/"$name"
  rm -f "$art"/*
  opts=(-max_total_time="$secs" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1
        -artifact_prefix="$root/$art/")
  [ -f fuzz/"$name".dict ] && opts+=(-dict="$root"/fuzz/"$name".dict)
  if [ -f fuzz/"$name".options ]; then
    read -r -a extra < fuzz/"$name".options
    opts+=("${extra[@]}")
  fi
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    build-fuzz/fuzz/fuzz_"$name" "${opts[@]}" "$root/$work" "$root"/fuzz/corpus/"$name" >"$log" 2>&1 &
  pids[$name]=$!
done

failed=0
summary=build-fuzz/fuzz-summary.txt
printf '%-12s %8s %12s %8s  %s\n' target seconds executions corpus result > "$summary"
for name in "${targets[@]}"; do
  log=build-fuzz/logs/$name.log art=build-fuzz/artifacts/$name
  rc=0
  wait "${pids[$name]}" || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  units=$(ls build-fuzz/corpus/"$name" | wc -l)
  result=held
  if [ "$rc" -ne 0 ]; then
    failed=1
    result="FINDING (exit $rc)"
    for found in "$art"/*; do
      [ -e "$found" ] || continue
      base=${found##*/}
      kind=${base%%-*}
      hash=${base#*-}
      cp "$found" fuzz/corpus/"$name"/regress-"$kind"-"$hash"
      echo "fuzz: $name: $kind input kept as fuzz/corpus/$name/regress-$kind-$hash"
    done
    echo "---- fuzz: $name failed, end of build-fuzz/logs/$name.log:"
    grep -v '^#[0-9]' "$log" | tail -60
    echo "----"
  fi
  printf '%-12s %8s %12s %8s  %s\n' "$name" "$secs" "${execs:-?}" "$units" "$result" >> "$summary"
done
cat "$summary"
if [ "$failed" -ne 0 ]; then
  echo "fuzz: FAILED (regression inputs kept in fuzz/corpus/; logs in build-fuzz/logs/)" >&2
  exit 1
fi
echo "fuzz: all targets held"
