#!/usr/bin/env bash
# Cross stage: the whole C/C++ test suite (everything without a JVM) built for
# 32-bit and 64-bit ARM Linux with Debian's cross compilers and run under
# qemu-user. scripts/run_tests.sh runs it after the native suites; alone it
# needs the packages of scripts/setup-cross.list (bash scripts/setup.sh).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

jobs=$(nproc)
start=$SECONDS
failed=()
for target in armhf:arm-linux-gnueabihf arm64:aarch64-linux-gnu; do
  name=${target%%:*} triplet=${target#*:}
  dir=build/cross-$name
  echo "== cross $name ($triplet) =="
  # Release (-O3): the vectoriser's wide loads are where misaligned data shows.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$triplet.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTARVIK_JNI=OFF &&
    cmake --build "$dir" -j "$jobs" &&
    (cd "$dir" && ctest --output-on-failure -j "$jobs") ||
    failed+=("$name")
done
echo "cross stage: $((SECONDS - start)) s"
# Both targets run even when the first fails, so one log shows every fault.
if [ ${#failed[@]} -ne 0 ]; then
  echo "cross stage FAILED on: ${failed[*]}"
  exit 1
fi
