#!/usr/bin/env bash
# Makes the Chinese sample data from CC-CEDICT (fetched by fetch_cedict.sh):
# the dictionary zhen.prc, compiled by `tarvik dict build`, and the syllable
# base cmn.prc: every syllable with its tone that the dictionary's readings
# use (listed by tarvik-pinyin), spoken by espeak-ng's cmn-latn-pinyin voice,
# converted to 16 kHz mono 16-bit PCM by sox and compiled by
# `tarvik sound build`.
#
# usage: make_cedict.sh [-q] TARVIK TARVIK-PINYIN OUTDIR [CEDICT]
#   CEDICT  the data (default: sample/data/cc-cedict/all.js)
#   OUTDIR  receives zhen.prc, cmn.prc and recordings/cmn/ (a WAV file a
#           syllable and the list given to build)
#   -q      no progress, no summaries
# A file newer than what it is made from is kept: the recordings are spoken
# once (about 1,550 of them), the dictionary and the base compiled again only
# when the data or the tools are newer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

quiet=()
if [ "${1:-}" = "-q" ]; then
  quiet=(-q)
  shift
fi
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: make_cedict.sh [-q] TARVIK TARVIK-PINYIN OUTDIR [CEDICT]" >&2
  exit 2
fi
bin=$1 pinyin=$2 out=$3 data=${4:-$here/data/cc-cedict/all.js}
# $TARVIK_RUN, when set, starts the programs (the emulator of a cross build).
tarvik() { ${TARVIK_RUN:-} "$bin" "$@"; }
[ -f "$data" ] || { echo "make_cedict.sh: $data is missing (run scripts/setup.sh)" >&2; exit 1; }
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "make_cedict.sh: $tool is not installed (run scripts/setup.sh)" >&2; exit 1; }
done
mkdir -p "$out"

# fresh FILE SOURCE...: FILE exists and no SOURCE is newer.
fresh() {
  local file=$1 source
  shift
  [ -f "$file" ] || return 1
  for source in "$@"; do [ "$source" -nt "$file" ] && return 1; done
  return 0
}

# The entries left out (characters beyond U+FFFF, which a dictionary cannot
# hold) are named in zhen.log rather than on the terminal.
if ! fresh "$out/zhen.prc" "$data" "$bin"; then
  tarvik dict build "${quiet[@]}" "$data" -o "$out/zhen.prc" 2>"$out/zhen.log" || { cat "$out/zhen.log" >&2; exit 1; }
  [ ${#quiet[@]} -gt 0 ] || echo "the entries left out are named in $out/zhen.log"
fi

rec=$out/recordings/cmn
mkdir -p "$rec"
if ! fresh "$rec/syllables.txt" "$data" "$pinyin"; then
  ${TARVIK_RUN:-} "$pinyin" syllables "$data" >"$rec/syllables.tmp"
  mv "$rec/syllables.tmp" "$rec/syllables.txt"
fi
# Each syllable spoken once, on every core; no dither, so the same syllables
# give the same bytes on every run.
cut -f2 "$rec/syllables.txt" | while read -r spoken; do
  [ -f "$rec/$spoken.wav" ] || echo "$spoken"
done | xargs -r -P "$(nproc)" -I{} sh -c \
  'espeak-ng -v cmn-latn-pinyin -s 150 -w "$1/.$2.raw" -- "$2" && \
   sox -D -V1 "$1/.$2.raw" -r 16000 -c 1 -b 16 -e signed-integer "$1/.$2.tmp.wav" && \
   rm "$1/.$2.raw" && mv "$1/.$2.tmp.wav" "$1/$2.wav"' sh "$rec" {}
awk -F'\t' '{ print $1 "\t" $2 ".wav" }' "$rec/syllables.txt" >"$rec/list.tmp"
if cmp -s "$rec/list.tmp" "$rec/list.txt"; then rm "$rec/list.tmp"; else mv "$rec/list.tmp" "$rec/list.txt"; fi

if ! fresh "$out/cmn.prc" "$rec/list.txt" "$bin" ||
  [ -n "$(find "$rec" -name '*.wav' -newer "$out/cmn.prc" -print -quit)" ]; then
  tarvik sound build "${quiet[@]}" "$rec/list.txt" -o "$out/cmn.prc" \
    --language chin --quality 4 --author "tarvik sample data" --quality-text "espeak-ng, 16 kHz" \
    --marketing-name "Mandarin syllables" --size-name "$(wc -l <"$rec/list.txt") syllables" \
    --quality-name "synthetic speech" --language-name "Chinese" --version-record 0100000000000000 \
    --localised "engl:Mandarin syllables:Chinese" --localised "chin:普通话音节:中文"
fi
