#!/usr/bin/env bash
# ThreadSanitizer stage: the parts of the tree that run threads, built with
# clang's -fsanitize=thread in build/tsan (only the targets they need) and
# run under it. Any report (a data race, a lock-order inversion, a call that
# is not async-signal-safe in a handler) or failed test fails the stage.
# scripts/run_tests.sh runs it after the native suites, whose normal build
# compiles the FreeDict pair that the load test reads (without it that test
# skips, saying so).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# One threaded part a line: a test binary under build/tsan/tests and, after
# a colon, the GoogleTest filter of its threaded tests (all when none); then,
# for a part whose tests read data made first, the command that makes it
# (run in build/tsan; its program is built too). The query layer is shared
# by every connection's thread of both servers.
parts=(
  "dictserve/dictserve_test"                  # the DICT server: limits, many clients, its stop on a signal
  "dictserve/dictserve_load_test"             # 64 clients at once on the FreeDict pair
  "query/query_test:*Threads*"                # sessions on many threads sharing one catalogue
  "dictimport/dictimport_test:*Pair*"         # a pair's two inputs read on two threads
  "soundbase/soundbase_test:-*BoundedMemory*" # recordings encoded on every core (memory is the sanitizer's)
  "web/web_test:WebServer.* tests/web/web_make_data tools/tarvik/tarvik test-data/web"  # the web server, 64 clients
  "queryindex/queryindex_test:*ManyThreads*"  # sessions on four threads build and share one list index
)

build=build/tsan
jobs=$(nproc)
start=$SECONDS
targets=(tarvik)
for part in "${parts[@]}"; do
  read -r test setup _ <<<"$part"
  targets+=("$(basename "${test%%:*}")")
  [ -z "$setup" ] || targets+=("$(basename "$setup")")
done
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_TSAN=ON \
  -DTARVIK_JNI=OFF -DTARVIK_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null &&
  cmake --build "$build" -j "$jobs" --target "${targets[@]}" || {
  echo "tsan stage: the build FAILED"
  exit 1
}

# Children the tests start (the tarvik program) report the same way and
# end with status 66, which their test sees.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp
export TARVIK_TEST_TMP=$root/$build/test-tmp
[ -e build/release/test-data/dictserve-freedict/ende.prc ] &&
  export TARVIK_SERVE_DATA=$root/build/release/test-data/dictserve-freedict/
mkdir -p "$TARVIK_TEST_TMP"
failed=()
for part in "${parts[@]}"; do
  read -r test setup <<<"$part"
  binary=${test%%:*} filter=*
  [[ $test == *:* ]] && filter=${test#*:}
  echo "== tsan $binary ($filter) =="
  if [ -n "$setup" ] && ! (cd "$build" && $setup >/dev/null); then
    failed+=("$binary (its data)")
    continue
  fi
  "$build/tests/$binary" --gtest_filter="$filter" --gtest_brief=1 || failed+=("$binary")
done
echo "tsan stage: $((SECONDS - start)) s"
if [ ${#failed[@]} -ne 0 ]; then
  echo "tsan stage FAILED: ${failed[*]}"
  exit 1
fi
