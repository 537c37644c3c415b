#!/usr/bin/env bash
# Sets up, builds and runs the main job on sample data made here: espeak-ng
# speaks a few dozen words, the tarvik tool compiles them into an English and
# a Chinese sound base, looks words up and writes their pronunciations as WAV
# files; then it compiles Debian's FreeDict English-German and German-English
# dictionaries into a linked pair and translates words: exactly, by wildcard,
# by misspelling, and across two English-German dictionaries merged; and
# Chinese from CC-CEDICT, looked up by characters and pinyin and spoken
# syllable by syllable.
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

echo
echo "== dictionaries: FreeDict English-German and German-English as a linked pair =="
freedict=/usr/share/dictd
dict=$sample/dict
mkdir -p "$dict"
sources=("$freedict/freedict-eng-deu.index" "$freedict/freedict-deu-eng.index")
for f in "${sources[@]}"; do
  [ -f "$f" ] || { echo "demo.sh: $f is missing (scripts/setup.sh installs dict-freedict-eng-deu and -deu-eng)" >&2; exit 1; }
done
# Compiled again only when a source (or the tool) is newer than the result.
stale=0
for out in "$dict/ende.prc" "$dict/deen.prc"; do
  [ -f "$out" ] || stale=1
  for f in "${sources[@]}" "$tarvik"; do [ -f "$out" ] && [ "$f" -nt "$out" ] && stale=1; done
done
if [ $stale = 1 ]; then
  "$tarvik" dict build "${sources[@]}" --dir "$dict" --word-list
else
  echo "up to date: $dict/ende.prc and $dict/deen.prc"
fi

echo
echo "== looking words up exactly (\"hello\" also finds \"Hello!\") =="
"$tarvik" dict lookup "$dict/ende.prc" hello house
"$tarvik" dict lookup "$dict/deen.prc" Haus
echo "== by wildcard =="
"$tarvik" dict match --count 8 "$dict/ende.prc" 'hou?e*'
"$tarvik" dict match --count 8 "$dict/deen.prc" '*brot'
echo "== by misspelling (distance, word) =="
"$tarvik" dict fuzzy --count 5 "$dict/ende.prc" freind
"$tarvik" dict fuzzy --count 5 "$dict/deen.prc" Strase

# A merge takes dictionaries of one language pair: the pair's two directions
# are opposite pairs (a folder of both is answered pair by pair), so
# English-German is merged with a second English-German dictionary, a small
# phrase book compiled here from a table.
echo
echo "== two English-German dictionaries merged: FreeDict and a phrase book =="
phrases=$dict/phrases.tsv
cat > "$phrases" <<'TABLE'
hello	Guten Tag! (formal), Hallo! (informal)
thank you	danke, danke schön
good morning	Guten Morgen!
goodbye	Auf Wiedersehen!, Tschüss! (informal)
house	das Haus; "Wo ist das Haus?" – Where is the house?
water	das Wasser; "ein Glas Wasser, bitte" – a glass of water, please
friend	der Freund, die Freundin
TABLE
if [ ! -f "$dict/engp.prc" ] || [ "$phrases" -nt "$dict/engp.prc" ] || [ "$tarvik" -nt "$dict/engp.prc" ]; then
  "$tarvik" dict build -q -u "$phrases" -o "$dict/engp.prc" --language engl --pair-language germ \
    --name "Phrase book (demo)"
fi
"$tarvik" dict lookup -d "$dict/ende.prc" -d "$dict/engp.prc" hello water
"$tarvik" dict match -d "$dict/ende.prc" -d "$dict/engp.prc" --count 8 'good*'
"$tarvik" dict fuzzy -d "$dict/ende.prc" -d "$dict/engp.prc" --count 5 frend
echo
echo "== the whole folder: each language pair merged, the pairs in turn =="
"$tarvik" dict match -d "$dict" -s exact hello Hallo

# Chinese: CC-CEDICT (fetched by scripts/setup.sh) as a dictionary, and every
# syllable its pinyin uses spoken by espeak-ng into a syllable base.
echo
echo "== Chinese: CC-CEDICT and a base of its syllables, in $sample/cedict =="
zh=$sample/cedict
bash sample/make_cedict.sh "$tarvik" "$root/build/release/tools/pinyin/tarvik-pinyin" "$zh"
echo "== looking 你好 up by its characters, and by pinyin without tones, with tone numbers and with tone marks =="
"$tarvik" dict lookup "$zh/zhen.prc" 你好
"$tarvik" dict lookup --json "$zh/zhen.prc" nihao "ni3 hao3" "nǐ hǎo"
echo "== a traditional form, and a word of two readings =="
"$tarvik" dict lookup "$zh/zhen.prc" 臺灣 长
echo "== its syllables, and its pronunciation =="
"$tarvik" sound find --dict "$zh/zhen.prc" "$zh/cmn.prc" 你好 "zhong1 guo2" "xī'ān"
for word in 你好 中国; do
  "$tarvik" sound say --dict "$zh/zhen.prc" "$zh/cmn.prc" "$word" -o "$sample/wav/$word.wav"
  echo "  $word: $sample/wav/$word.wav"
done

echo
echo "Try: $tarvik dict lookup $dict/ende.prc WORD...   (or --json; words on standard input work too)"

# The web page: every dictionary of the folders (the FreeDict pair, the
# phrase book merged with English-German, CC-CEDICT) and the sound bases (the
# sample bases, the Chinese syllables), served on a free loopback port just
# long enough for headless chromium to photograph it.
echo
echo "== the web page: $dict, $zh and the sample sound bases =="
shot=$sample/web-house.png
exec 3< <(exec "$tarvik" web --port 0 "$dict" "$sample" "$zh")
web_pid=$!
read -r serving <&3
echo "$serving"
url=${serving##* on }
node "$root/tests/web/browser/screenshot.mjs" "${url}?q=house" "$shot"
kill "$web_pid"
wait "$web_pid" || true
exec 3<&-
echo "screenshot of ${url}?q=house: $shot"
echo "Serve the page yourself: $tarvik web $dict $sample $zh   (then open http://127.0.0.1:8080/)"
