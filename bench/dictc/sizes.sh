#!/usr/bin/env bash
# Size and build time of FreeDict dictionaries: ours (tarvik dict build with
# the packed word list) beside dictd (.index + .dict.dz, as Debian ships
# them, and built again by dictfmt + dictzip from the same text), StarDict
# (.idx + .dict.dz, written by bench/common's exporter and dictzip) and xz -9
# of the plain article text, the floor. Prints one markdown row a dictionary.
#   bench/dictc/sizes.sh BUILD-DIR [NAME ...]   (names like eng-deu; default: the table's five)
set -euo pipefail
build=$(cd "$1" && pwd)
shift
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(eng-deu deu-eng jpn-eng eng-rus ara-eng)
tarvik="$build/tools/tarvik/tarvik"
export_stardict="$build/bench/common/freedict-to-stardict"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mb() { awk -v b="$1" 'BEGIN { printf "%.2f MB", b / 1e6 }'; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f s", b - a }'; }
now() { date +%s.%N; }

echo "| dictionary | ours | dictd | StarDict | xz -9 of the text | build: ours | build: dictfmt + dictzip |"
echo "|---|---|---|---|---|---|---|"
for name in "${names[@]}"; do
  base=/usr/share/dictd/freedict-$name
  dir="$scratch/$name"
  mkdir -p "$dir"
  start=$(now)
  "$tarvik" dict build "$base.index" --word-list -q --dir "$dir/ours"
  ours_time=$(seconds "$start" "$(now)")
  ours=$(cat "$dir"/ours/*.prc | wc -c)
  dictd=$(($(stat -c %s "$base.index") + $(stat -c %s "$base.dict.dz")))
  zcat "$base.dict.dz" >"$dir/text.dict"
  floor=$(xz -9 -T1 -c "$dir/text.dict" | wc -c)
  "$export_stardict" "$base.index" "$dir/text.dict" "$dir/stardict" "$name" >/dev/null
  dictzip "$dir/stardict/$name.dict"
  stardict=$(($(stat -c %s "$dir/stardict/$name.idx") + $(stat -c %s "$dir/stardict/$name.dict.dz")))
  dictunformat "$base.index" <"$dir/text.dict" >"$dir/text.c5"
  start=$(now)
  dictfmt --quiet --utf8 --allchars -s "$name" --headword-separator "%%%" -c5 "$dir/dictd" <"$dir/text.c5" >/dev/null
  dictzip "$dir/dictd.dict"
  dictd_time=$(seconds "$start" "$(now)")
  echo "| $name | $(mb "$ours") | $(mb "$dictd") | $(mb "$stardict") | $(mb "$floor") | $ours_time | $dictd_time |"
  rm -rf "$dir"
done
