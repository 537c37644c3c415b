// The sound reader's hot paths on a base of 100,000 words: lookup by text,
// text by number, the sequential walk, and extraction of a word of three
// seconds against libspeex decoding the same frames alone.
#include <benchmark/benchmark.h>
#include <speex/speex.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "sound/SoundFormat.h"
#include "tarvik/container.h"
#include "tarvik/sound.h"
#include "tools/soundbase/SoundBaseCompiler.h"

namespace {

constexpr uint32_t kId = trvtools::identifier("bnch");
constexpr size_t kWords = 100000;
constexpr int kLongWord = 0;          // "aaaa" sorts first: the three-second recording
constexpr size_t kLongSamples = 48000;  // 3 s at 16 kHz, 150 frames

int16_t discard(const int16_t *samples, int16_t bytes, int16_t, int16_t, int32_t, void *) {
  benchmark::DoNotOptimize(samples);
  benchmark::DoNotOptimize(bytes);
  return 0;
}

// The base, built once into a scratch folder that goes with the process.
struct BenchBase {
  std::string dir;
  std::vector<std::string> stored;  // in base order
  std::vector<uint8_t> longFrames;  // the coded frames of word kLongWord
  GlobalContext ctx{};

  BenchBase() {
    char tmpl[] = "/tmp/tarvik-sound-bench-XXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
    std::set<std::string> seen;
    std::vector<trvtools::SoundWord> words;
    words.push_back({"aaaa", trvtools::makeTone(kLongSamples, 440, 8000)});
    seen.insert("aaaa");
    uint32_t x = 12345;
    while (words.size() < kWords) {
      x = x * 1103515245 + 12345;
      std::string w(2 + (x >> 16) % 10, 'a');
      for (char &c : w) {
        x = x * 1103515245 + 12345;
        c = char('b' + (x >> 16) % 25);
      }
      if (seen.insert(w).second) words.push_back({w, {}});
    }
    trvtools::SoundBaseOptions opt;
    opt.wordsPerWave = 4;
    std::string error;
    if (!trvtools::writeSoundBase(dir, kId, words, opt, &error)) std::abort();
    std::vector<std::string> texts;
    for (const auto &w : words) texts.push_back(w.text);
    std::vector<trvtools::SortedSoundWord> sorted;
    if (!trvtools::sortSoundWords(texts, "engl", sorted, &error)) std::abort();
    for (const auto &s : sorted) stored.push_back(s.stored);
    if (sSoundInit(&ctx, kId, discard, dir.c_str()) != 0) std::abort();
    longFrames = framesOf(kLongWord);
  }
  ~BenchBase() {
    sSoundClose(&ctx);
    std::filesystem::remove_all(dir);
  }

  // The coded frames of word n, as the extraction finds them (entry n % 4 of
  // "WAVE" n / 4).
  std::vector<uint8_t> framesOf(int n) {
    DatabaseHandle db{};
    ResourceHandle res{};
    if (trvOpenDictionary(&db, kId, dir.c_str()) != 0) std::abort();
    if (trvGetResource(&res, &db, trv::sound::format::kWave, n / 4) != 0) std::abort();
    auto le16 = [&res](uint32_t at) { return uint32_t(res.data[at] | res.data[at + 1] << 8); };
    uint32_t o = 0;
    for (int i = 0; i < n % 4; ++i) o = le16(o);
    std::vector<uint8_t> frames(res.data + o + trv::sound::format::kChainLinkSize, res.data + le16(o));
    trvCloseResource(&res);
    trvCloseDictionary(&db);
    return frames;
  }
};

BenchBase &base() {
  static BenchBase b;
  return b;
}

void BM_TestWord(benchmark::State &state) {
  BenchBase &b = base();
  size_t i = 0;
  for (auto _ : state) {
    int32_t n = -1;
    sSoundTestWord(&b.ctx, b.stored[i].c_str(), &n);
    benchmark::DoNotOptimize(n);
    if (++i == b.stored.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TestWord);

// Floor: binary search over the same words held as plain strings.
void BM_TestWordFloor(benchmark::State &state) {
  BenchBase &b = base();
  size_t i = 0;
  for (auto _ : state) {
    auto it = std::lower_bound(b.stored.begin(), b.stored.end(), b.stored[i]);
    benchmark::DoNotOptimize(it);
    if (++i == b.stored.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TestWordFloor);

void BM_GetWordByIndexW(benchmark::State &state) {
  BenchBase &b = base();
  int32_t n = 0;
  uint16_t out[TRV_SOUND_WORD_SIZE];
  for (auto _ : state) {
    sSoundGetWordByIndexW(&b.ctx, n, out);
    benchmark::DoNotOptimize(out);
    if (++n == b.ctx.wordCount) n = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetWordByIndexW);

void BM_NextWord(benchmark::State &state) {
  BenchBase &b = base();
  sSoundGoToNearIndex(&b.ctx, 0);
  for (auto _ : state) {
    if (b.ctx.wordNumber + 1 >= b.ctx.wordCount) sSoundGoToNearIndex(&b.ctx, 0);
    sSoundNextWord(&b.ctx, nullptr);
    benchmark::DoNotOptimize(b.ctx.currentWord);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextWord);

void BM_ExtractThreeSeconds(benchmark::State &state) {
  BenchBase &b = base();
  for (auto _ : state) {
    if (sSoundGetWordByNumber(&b.ctx, kLongWord) != 0) state.SkipWithError("extraction failed");
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kLongSamples) * 2);
}
BENCHMARK(BM_ExtractThreeSeconds)->Unit(benchmark::kMicrosecond);

// Floor: libspeex alone on the same frames (decoder made and destroyed per
// word, as the engine does).
void BM_ExtractThreeSecondsSpeexOnly(benchmark::State &state) {
  BenchBase &b = base();
  const std::vector<uint8_t> &frames = b.longFrames;
  const int frameBytes = trv::sound::format::frameLength(trvtools::SoundBaseOptions{}.quality);
  int16_t pcm[trv::sound::format::kFrameSamples];
  for (auto _ : state) {
    SpeexBits bits;
    speex_bits_init(&bits);
    void *dec = speex_decoder_init(&speex_wb_mode);
    for (size_t at = 0; at + frameBytes <= frames.size(); at += frameBytes) {
      speex_bits_read_from(&bits, reinterpret_cast<const char *>(frames.data() + at), frameBytes);
      speex_decode_int(dec, &bits, pcm);
      benchmark::DoNotOptimize(pcm);
    }
    speex_decoder_destroy(dec);
    speex_bits_destroy(&bits);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kLongSamples) * 2);
}
BENCHMARK(BM_ExtractThreeSecondsSpeexOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
