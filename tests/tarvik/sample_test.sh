#!/usr/bin/env bash
# The sample pipeline on the first four words of each list: espeak-ng and sox
# make the recordings, tarvik builds the bases, and every command reads them.
# usage: sample_test.sh TARVIK SAMPLE-FOLDER WORK-FOLDER
set -euo pipefail
bin=$1 sample=$2 work=$3
# $TARVIK_RUN, when set, starts the program (the emulator of a cross build).
tarvik() { ${TARVIK_RUN:-} "$bin" "$@"; }
rm -rf "$work"
mkdir -p "$(dirname "$work")"  # the first test of a fresh build makes the shared folder
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
expect() {  # expect NAME WANT GOT
  [ "$2" == "$3" ] || fail "$1: got [$3], want [$2]"
}

bash "$sample/make_samples.sh" -n 4 "$bin" "$work" >"$work.log" 2>&1 || { cat "$work.log"; fail "make_samples.sh"; exit 1; }

info=$(tarvik sound info "$work/engl.prc")
grep -qx 'words:              4' <<<"$info" || fail "info: word count: $info"
grep -qx 'localised names:    2' <<<"$info" || fail "info: localised names: $info"
grep -qx '  germ  "Englisches Beispiel"  "Englisch"' <<<"$info" || fail "info: German names: $info"
grep -qx '  chin  "中文样例"  "中文"' <<<"$(tarvik sound info "$work/chin.prc")" || fail "info: Chinese names"

expect "list engl" "$(printf '0\tgoodbye\n1\thello\n2\tno\n3\tyes')" "$(tarvik sound list "$work/engl.prc")"
expect "list chin" "$(printf '0\thao\n1\tni\n2\tshi\n3\two')" "$(tarvik sound list "$work/chin.prc")"
expect "find" "$(printf 'Hello!\t1\nyes\t3')" "$(tarvik sound find "$work/engl.prc" Hello! yes)"
expect "find syllables" "$(printf 'nihao\t1+0\tni+hao\nwoshi\t3+2\two+shi')" \
  "$(tarvik sound find "$work/chin.prc" nihao woshi)"
status=0
tarvik sound find "$work/engl.prc" thanks >/dev/null 2>&1 || status=$?
expect "find unknown: status" 1 "$status"

tarvik sound say "$work/engl.prc" hello -o "$work/hello.wav" || fail "say hello"
expect "say: rate" 16000 "$(soxi -r "$work/hello.wav")"
expect "say: channels" 1 "$(soxi -c "$work/hello.wav")"
expect "say: bits" 16 "$(soxi -b "$work/hello.wav")"
samples=$(soxi -s "$work/hello.wav")
[ "$samples" -gt 3200 ] || fail "say: hello has $samples samples"
# Speech, not silence: the decoded recording keeps its loudness.
peak=$(sox "$work/hello.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
awk -v p="$peak" 'BEGIN { exit !(p > 0.1) }' || fail "say: hello peaks at $peak"

for s in ni hao; do tarvik sound say "$work/chin.prc" "$s" -o "$work/$s.wav"; done
tarvik sound say "$work/chin.prc" nihao -o "$work/nihao.wav"
expect "say nihao: size" $(($(stat -c %s "$work/ni.wav") + $(stat -c %s "$work/hao.wav") - 44)) \
  "$(stat -c %s "$work/nihao.wav")"

if [ "$failures" -ne 0 ]; then
  echo "$failures sample checks FAILED"
  exit 1
fi
echo "sample pipeline: all checks passed"
