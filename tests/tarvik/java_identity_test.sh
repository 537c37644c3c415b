#!/usr/bin/env bash
# tarvik sound say writes the very bytes the Java binding's writeWord wrote
# for the same word of the same base. The JNI tests leave their bases,
# manifest.txt ("word ID NUMBER FRAMES TEXT" lines) and wav/expect.txt
# ("FILE ID NUMBER" lines) in JNI-WORK.
# usage: java_identity_test.sh TARVIK JNI-WORK WORK-FOLDER
set -euo pipefail
bin=$1 jni=$2 work=$3
# $TARVIK_RUN, when set, starts the program (the emulator of a cross build).
tarvik() { ${TARVIK_RUN:-} "$bin" "$@"; }
rm -rf "$work"
mkdir -p "$work"
failures=0 compared=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# By number: every file the binding wrote.
while read -r file id number; do
  [ -n "$file" ] || continue
  if ! tarvik sound say "$jni/$id.prc" -n "$number" -o "$work/$file"; then
    fail "say $id -n $number"
    continue
  fi
  cmp -s "$jni/wav/$file" "$work/$file" || fail "$id word $number: differs from the binding's $file"
  compared=$((compared + 1))
done <"$jni/wav/expect.txt"

# By text, and through standard output: the same bytes again.
while read -r kind id number frames text; do
  [ "$kind" = word ] || continue
  [ -e "$jni/wav/$id.$number.wav" ] || continue
  tarvik sound say "$jni/$id.prc" "$text" -o - >"$work/by-text.wav" || { fail "say $id '$text'"; continue; }
  cmp -s "$jni/wav/$id.$number.wav" "$work/by-text.wav" || fail "$id '$text': differs from the binding's file"
  compared=$((compared + 1))
done <"$jni/manifest.txt"

[ "$compared" -gt 0 ] || fail "nothing to compare in $jni"
if [ "$failures" -ne 0 ]; then
  echo "$failures of $compared files FAILED"
  exit 1
fi
echo "$compared WAV files identical to the Java binding's"
