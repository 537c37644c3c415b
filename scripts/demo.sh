#!/usr/bin/env bash
# Sets up, builds and runs the main job on sample data made here: espeak-ng
# speaks a few dozen words, the tarvik tool compiles them into an English and
# a Chinese sound base, looks words up and writes their pronunciations as WAV
# files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)"
echo "built: $(ls build/release/*.so* | tr '\n' ' ')"

tarvik=$root/build/release/tools/tarvik/tarvik
sample=$root/build/sample
echo
echo "== sample data: espeak-ng recordings compiled into $sample =="
bash sample/make_samples.sh "$tarvik" "$sample"

echo
echo "== the English base =="
"$tarvik" sound info "$sample/engl.prc"

english=(hello water friend music goodbye)
chinese=(nihao xiexie zhongguoren)
echo
echo "== looking words up =="
"$tarvik" sound find "$sample/engl.prc" "${english[@]}"
"$tarvik" sound find "$sample/chin.prc" "${chinese[@]}"

echo
echo "== pronunciations written =="
mkdir -p "$sample/wav"
for word in "${english[@]}"; do
  "$tarvik" sound say "$sample/engl.prc" "$word" -o "$sample/wav/$word.wav"
  echo "  $word: $sample/wav/$word.wav"
done
for word in "${chinese[@]}"; do
  "$tarvik" sound say "$sample/chin.prc" "$word" -o "$sample/wav/$word.wav"
  echo "  $word: $sample/wav/$word.wav"
done
echo
echo "Play one with: aplay $sample/wav/hello.wav  (or: $tarvik sound say $sample/engl.prc hello -o - | aplay)"
