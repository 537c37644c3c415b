#!/usr/bin/env bash
# Makes the sample sound bases from nothing but this folder's word lists: each
# word is spoken by espeak-ng, converted to 16 kHz mono 16-bit PCM by sox and
# the recordings are compiled by `tarvik sound build`.
#
# usage: make_samples.sh [-n COUNT] TARVIK OUTDIR
#   TARVIK  the built tarvik program
#   OUTDIR  receives engl.prc (English), chin.prc (Chinese syllables) and
#           recordings/<language>/ (the WAV files and the list given to build)
#   -n      use only the first COUNT words of each list (quick test samples)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

count=0
if [ "${1:-}" = "-n" ]; then
  count=$2
  shift 2
fi
if [ $# -ne 2 ]; then
  echo "usage: make_samples.sh [-n COUNT] TARVIK OUTDIR" >&2
  exit 2
fi
bin=$1
# $TARVIK_RUN, when set, starts the program (the emulator of a cross build).
tarvik() { ${TARVIK_RUN:-} "$bin" "$@"; }
out=$2
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "make_samples.sh: $tool is not installed (run scripts/setup.sh)" >&2; exit 1; }
done
mkdir -p "$out"

# record LIST VOICE DIR: speaks every word of LIST into DIR/<word>.wav and
# writes DIR/list.txt (word TAB file) for the compiler.
record() {
  local list=$1 voice=$2 dir=$3 n=0 word spoken raw
  rm -rf "$dir"
  mkdir -p "$dir"
  raw=$(mktemp "$dir/.raw.XXXXXX")
  : >"$dir/list.txt"
  while IFS=$'\t' read -r word spoken || [ -n "$word" ]; do
    [[ -z "$word" || "$word" == \#* ]] && continue
    if [ "$count" -gt 0 ] && [ "$n" -ge "$count" ]; then break; fi
    n=$((n + 1))
    espeak-ng -v "$voice" -s 150 -w "$raw" -- "${spoken:-$word}"
    # No dither: the same words give the same bytes on every run.
    sox -D "$raw" -r 16000 -c 1 -b 16 -e signed-integer "$dir/$word.wav"
    printf '%s\t%s.wav\n' "$word" "$word" >>"$dir/list.txt"
  done <"$list"
  rm -f "$raw"
}

record "$here/english.txt" en-us "$out/recordings/engl"
tarvik sound build "$out/recordings/engl/list.txt" -o "$out/engl.prc" \
  --language engl --quality 4 --author "tarvik sample data" --quality-text "espeak-ng, 16 kHz" \
  --marketing-name "English sample" --size-name "$(wc -l <"$out/recordings/engl/list.txt") words" \
  --quality-name "synthetic speech" --language-name "English" --version-record 0100000000000000 \
  --localised "engl:English sample:English" --localised "germ:Englisches Beispiel:Englisch"

record "$here/chinese.txt" cmn-latn-pinyin "$out/recordings/chin"
tarvik sound build "$out/recordings/chin/list.txt" -o "$out/chin.prc" \
  --language chin --quality 4 --author "tarvik sample data" --quality-text "espeak-ng, 16 kHz" \
  --marketing-name "Chinese sample" --size-name "$(wc -l <"$out/recordings/chin/list.txt") syllables" \
  --quality-name "synthetic speech" --language-name "Chinese" --version-record 0100000000000000 \
  --localised "engl:Chinese sample:Chinese" --localised "chin:中文样例:中文"
