// The sound reader's hot paths on a base of 100,000 words as the compiler
// packs them by default: lookup by text in base order and in a fixed random
// order, text by number, the sequential walk, and extraction of the first,
// middle and last word against libspeex decoding the same frames alone.
#include <benchmark/benchmark.h>
#include <speex/speex.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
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
constexpr size_t kSamples = 4800;  // every word 0.3 s at 16 kHz: 15 frames

int16_t discard(const int16_t *samples, int16_t bytes, int16_t, int16_t, int32_t, void *) {
  benchmark::DoNotOptimize(samples);
  benchmark::DoNotOptimize(bytes);
  return 0;
}

// The base, built once into a scratch folder that goes with the process.
struct BenchBase {
  std::string dir;
  std::vector<std::string> stored;   // in base order
  std::vector<uint8_t> firstFrames;  // the coded frames of word 0
  std::vector<size_t> shuffled;      // a fixed random order of word numbers
  int wordsPerWave = 0;
  GlobalContext ctx{};

  BenchBase() {
    char tmpl[] = "/tmp/tarvik-sound-bench-XXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
    std::set<std::string> seen;
    std::vector<std::string> texts;
    uint32_t x = 12345;
    while (texts.size() < kWords) {
      x = x * 1103515245 + 12345;
      std::string w(2 + (x >> 16) % 10, 'a');
      for (char &c : w) {
        x = x * 1103515245 + 12345;
        c = char('b' + (x >> 16) % 25);
      }
      if (seen.insert(w).second) texts.push_back(w);
    }
    const std::vector<int16_t> tone = trvtools::makeTone(kSamples, 440, 8000);
    const trvtools::RecordingSource source{[](size_t, size_t &samples, std::string &) {
                                             samples = kSamples;
                                             return true;
                                           },
                                           [&tone](size_t, std::vector<int16_t> &, std::string &) { return &tone; }};
    trvtools::SoundBaseOptions opt;
    opt.wordsPerWave = trvtools::kAutoWordsPerWave;  // as the command-line tools build by default
    std::string error;
    if (!trvtools::writeSoundBase(dir, kId, texts, source, opt, &error)) std::abort();
    std::vector<trvtools::SortedSoundWord> sorted;
    if (!trvtools::sortSoundWords(texts, "engl", sorted, &error)) std::abort();
    for (const auto &s : sorted) stored.push_back(s.stored);
    shuffled.resize(stored.size());
    std::iota(shuffled.begin(), shuffled.end(), size_t{0});
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20261225));
    if (sSoundInit(&ctx, kId, discard, dir.c_str()) != 0) std::abort();
    wordsPerWave = ctx.header[trv::sound::format::head::kWordsPerWave];
    firstFrames = framesOf(0);
  }
  ~BenchBase() {
    sSoundClose(&ctx);
    std::filesystem::remove_all(dir);
  }

  // The coded frames of word n, as the extraction finds them.
  std::vector<uint8_t> framesOf(int n) {
    DatabaseHandle db{};
    ResourceHandle res{};
    const int m = std::max(wordsPerWave, 1);
    if (trvOpenDictionary(&db, kId, dir.c_str()) != 0) std::abort();
    if (trvGetResource(&res, &db, trv::sound::format::kWave, n / m) != 0) std::abort();
    auto le16 = [&res](uint32_t at) { return uint32_t(res.data[at] | res.data[at + 1] << 8); };
    uint32_t o = 0;
    for (int i = 0; i < n % m; ++i) o = le16(o);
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

// The same lookups in a fixed random order: most of them need another of the
// base's word-list pages than the one the context holds. "switches" counts
// the lookups that loaded a page.
void BM_TestWordRandom(benchmark::State &state) {
  BenchBase &b = base();
  size_t i = 0, switches = 0;
  for (auto _ : state) {
    const int32_t before = b.ctx.loadedPage;
    int32_t n = -1;
    sSoundTestWord(&b.ctx, b.stored[b.shuffled[i]].c_str(), &n);
    benchmark::DoNotOptimize(n);
    switches += b.ctx.loadedPage != before;
    if (++i == b.shuffled.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["switches"] = benchmark::Counter(double(switches) / double(state.iterations()));
}
BENCHMARK(BM_TestWordRandom);

// What one page switch costs by itself: loading a 32 KiB word-list page into
// a resource handle and releasing it, as a lookup does on a switch.
void BM_PageReload(benchmark::State &state) {
  BenchBase &b = base();
  int page = 0;
  for (auto _ : state) {
    ResourceHandle res{};
    if (trvGetResource(&res, b.ctx.database, trv::sound::format::kData, trv::sound::format::kFirstPageResource + page))
      state.SkipWithError("no page");
    benchmark::DoNotOptimize(res.data);
    trvCloseResource(&res);
    page ^= 1;
  }
}
BENCHMARK(BM_PageReload);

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

// Extraction of the first, middle and last word: the last one's "WAVE" lies at
// the end of the directory.
void BM_Extract(benchmark::State &state) {
  BenchBase &b = base();
  const int n = int(state.range(0));
  for (auto _ : state) {
    if (sSoundGetWordByNumber(&b.ctx, n) != 0) state.SkipWithError("extraction failed");
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kSamples) * 2);
}
BENCHMARK(BM_Extract)->Arg(0)->Arg(kWords / 2)->Arg(kWords - 1)->Unit(benchmark::kMicrosecond);

// Floor: libspeex alone on word 0's frames (decoder made and destroyed per
// word, as the engine does).
void BM_ExtractSpeexOnly(benchmark::State &state) {
  BenchBase &b = base();
  const std::vector<uint8_t> &frames = b.firstFrames;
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
  state.SetBytesProcessed(state.iterations() * int64_t(kSamples) * 2);
}
BENCHMARK(BM_ExtractSpeexOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
