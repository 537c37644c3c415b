#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehavior-
# Sanitizer) in build/fuzz, makes their seed corpora with the project's own
# writers and runs every target for FUZZ_SECONDS (60 by default) on top of
# them, as many at once as there are cores (FUZZ_JOBS caps it). Any finding
# (crash, sanitizer report, leak, hang, memory blow-up) fails the stage and
# prints its input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
cores=${FUZZ_JOBS:-$(nproc)}
started=$(date +%s)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVIK_SANITIZE=ON -DTARVIK_FUZZ=ON -DTARVIK_TESTS=OFF -DTARVIK_BENCH=OFF -DTARVIK_JNI=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_all

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() {  # run_target NAME FLAGS...: one bounded campaign, log in fuzz-logs/NAME.log
  local name=$1; shift
  local work=$build/fuzz-work/$name findings=$build/fuzz-findings/$name
  mkdir -p "$work" "$findings" "$build/fuzz-logs"
  rm -f "$findings"/*
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$@" \
    "$work" "$build/fuzz-corpus/$name" >"$build/fuzz-logs/$name.log" 2>&1
}

mapfile -t lines <"$build/fuzz-targets.txt"
names=()
for line in "${lines[@]}"; do
  [ -n "$line" ] || continue
  read -r -a words <<<"$line"
  names+=("${words[0]}")
  while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n || true; done
  echo "fuzzing ${words[0]} for ${seconds}s"
  run_target "${words[@]}" &
done
wait || true

failed=0
for name in "${names[@]}"; do
  log=$build/fuzz-logs/$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  shopt -s nullglob
  found=("$build/fuzz-findings/$name"/*)
  shopt -u nullglob
  if [ ${#found[@]} -eq 0 ] && grep -q '^Done [0-9]* runs' "$log"; then
    echo "fuzz $name: ${runs:-?} runs, no finding"
    continue
  fi
  failed=1
  echo "fuzz $name: FINDING after ${runs:-?} runs; log $log"
  tail -n 40 "$log"
  for f in "${found[@]}"; do
    echo "  input: $f"
    echo "  keep it: cp $f fuzz/regressions/$name/"
  done
done
echo "fuzz stage: $(($(date +%s) - started))s"
exit $failed
