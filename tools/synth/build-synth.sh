#!/bin/bash
# Builds synthetic dictionaries of the given sizes with `tarvik dict build`,
# one at a time (a 3M-word build takes gigabytes), into BUILD/synth/:
# SIZE.tsv (or SIZE.jsonl) and sSIZE.prc, e.g. build/release/synth/s3m.prc.
# A dictionary newer than both programs is kept.
#
#   tools/synth/build-synth.sh [--jsonl] BUILD SIZE...    e.g. build/release 50k 1M 3M
#
# --jsonl: the JSON Lines source, with a secondary index of plural forms.
# Extra options for tarvik dict build go in TARVIK_SYNTH_BUILD_OPTIONS.
set -euo pipefail
format=tsv
flag=()
if [[ "${1:-}" == --jsonl ]]; then
  format=jsonl
  flag=(--jsonl)
  shift
fi
if (($# < 2)); then
  sed -n '2,10s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
build=$1
shift
synth="$build/tools/synth/tarvik-synth"
tarvik="$build/tools/tarvik/tarvik"
for program in "$synth" "$tarvik"; do
  [[ -x "$program" ]] || { echo "build-synth.sh: $program is not built" >&2; exit 1; }
done
out="$build/synth"
mkdir -p "$out"
for size in "$@"; do
  lower=$(tr 'A-Z' 'a-z' <<<"$size")
  id="s${lower:0:3}"
  dict="$out/$id.prc"
  if [[ -f "$dict" && "$dict" -nt "$synth" && "$dict" -nt "$tarvik" ]]; then
    echo "$dict is up to date"
    continue
  fi
  source="$out/$lower.$format"
  "$synth" "${flag[@]}" "$size" -o "$source"
  echo "building $dict from $source"
  /usr/bin/time -f "  peak %M KiB, %e s" "$tarvik" dict build -q -u -l engl --pair-language germ \
    --name "synthetic $size" -i "$id" ${TARVIK_SYNTH_BUILD_OPTIONS:-} "$source" --dir "$out"
  rm -f "$source"
done
