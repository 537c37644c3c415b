#!/usr/bin/env bash
# Sets up the machine, then builds and runs the whole test suite twice: a
# normal build and an AddressSanitizer + UndefinedBehaviorSanitizer build.
# Further stages (cross builds, fuzzing) are scripts named stage-*.sh here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
failed=()
run_suite() {  # run_suite NAME BUILD-DIR cmake-args...
  local name=$1 dir=$2; shift 2
  echo "== $name =="
  { cmake -S . -B "$dir" -G Ninja "$@" &&
    cmake --build "$dir" -j "$jobs" &&
    (cd "$dir" && ctest --output-on-failure -j "$jobs"); } || failed+=("$name")
}

# Every suite and stage runs even when one fails, so one log shows every
# fault; the exit status is non-zero when any failed.
run_suite "normal build" build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_BENCH=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "sanitizer build" build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTARVIK_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

for stage in scripts/stage-*.sh; do
  [ -e "$stage" ] || continue
  name=$(basename "$stage" .sh)
  echo "== $name =="
  bash "$stage" || failed+=("$name")
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all suites and stages passed"
