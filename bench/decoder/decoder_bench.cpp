// The decoder's hot paths on a real dictionary: Debian's FreeDict
// English-German (464,221 entries that name a headword) compiled by our compiler. Per word: the
// sequential walk, a word by number in random order, a translation decoded
// and delivered; floors on the same words and texts: a plain array of
// strings, and zlib inflating each article deflated on its own.
//
// The compiled dictionary is kept in the build's bench-data folder; set
// TARVIK_BENCH_DENSITY (words per quick-access entry) or TARVIK_BENCH_LENGTHS
// to compile and measure other options.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/FreeDictEntries.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tools/dictc/DictCompiler.h"
#include "tools/dictd/DictdReader.h"

namespace {

using namespace trvtools;

const char kIndex[] = "/usr/share/dictd/freedict-eng-deu.index";
const char kDict[] = "/usr/share/dictd/freedict-eng-deu.dict.dz";
constexpr uint32_t kId = identifier("ende");

using trvbench::entryOf;

uint32_t densityOption() {
  const char *s = std::getenv("TARVIK_BENCH_DENSITY");
  return s ? uint32_t(std::strtoul(s, nullptr, 10)) : 0;
}

// TARVIK_BENCH_LENGTHS: none, all or a bit count N (lengths stored above N
// bits); unset: the compiler's default.
std::string lengthsOption(dictc::DictOptions &opt) {
  const char *s = std::getenv("TARVIK_BENCH_LENGTHS");
  if (!s) return "";
  const std::string v = s;
  if (v == "none") {
    opt.lengths = dictc::LengthMode::kNone;
  } else if (v == "all") {
    opt.lengths = dictc::LengthMode::kAll;
  } else {
    opt.lengths = dictc::LengthMode::kAbove;
    opt.lengthAbove = uint32_t(std::strtoul(s, nullptr, 10));
  }
  return "-lengths-" + v;
}

int copyPiece(ExtractorContext *ctx, const void *text, int32_t code) {
  if (code >= 0 && text) {
    auto *sink = static_cast<std::string *>(ctx->callbackData);
    sink->append(static_cast<const char *>(text));
  }
  return 0;
}

struct Bench {
  bool ok = false;
  std::string why;
  std::vector<std::string> words;     // in dictionary order
  std::vector<std::string> articles;  // the delivered text of each word, joined
  std::vector<Bytes> deflated;        // each article deflated alone
  std::vector<uint32_t> order;        // a fixed random order of word numbers
  std::string folder;
  std::string sink;
  ExtractorContext ctx{};

  Bench() {
    if (!std::filesystem::exists(kIndex)) {
      why = "FreeDict English-German is not installed (dict-freedict-eng-deu)";
      return;
    }
    dictd::Database db;
    if (!dictd::readDatabase(kIndex, kDict, db, why)) return;
    const uint32_t density = densityOption();
    dictc::DictOptions opt;
    if (density) opt.quickDensity = density;
    const std::string lengths = lengthsOption(opt);
    folder = std::string(TARVIK_BENCH_DATA) + "density-" + std::to_string(density) + lengths + "/";
    dictc::DictSource src;
    src.id = "ende";
    src.language = "engl";
    src.pairLanguage = "germ";
    src.unicode = true;
    src.fullName = "FreeDict English-German";
    for (const auto &a : db.articles)
      if (!a.headword.empty()) src.entries.push_back(entryOf(a));  // seven index lines name no word
    db = {};
    // A cached dictionary older than this program may come from another compiler.
    std::error_code ec;
    const auto self = std::filesystem::last_write_time("/proc/self/exe", ec);
    const auto cached = std::filesystem::last_write_time(folder + "ende.prc", ec);
    if (ec || cached < self) {
      dictc::DictBuild build;
      std::fprintf(stderr, "compiling %zu entries into %s ...\n", src.entries.size(), folder.c_str());
      std::filesystem::create_directories(folder);
      if (!dictc::compileDictionary(src, opt, build, &why) || !dictc::writeDictionaries(folder, build, &why)) return;
      for (const std::string &line : build.summary) std::fprintf(stderr, "  %s\n", line.c_str());
    }
    src = {};
    sink.reserve(1 << 16);
    if (int rc = ExtractorInit(&ctx, kId, copyPiece, &sink, folder.c_str()); rc != 0) {
      why = "ExtractorInit: " + std::to_string(rc);
      return;
    }
    // The floors hold what the decoder gives back, so both sides do the same work.
    const uint8_t *w;
    for (uint32_t i = 0; i < ctx.wordCount; ++i) {
      sink.clear();
      if (ExtractorGetWordByIndex(&ctx, int32_t(i), 1, &w) != 0) {
        why = "word " + std::to_string(i) + " does not decode";
        return;
      }
      words.emplace_back(reinterpret_cast<const char *>(w));
      articles.push_back(sink);
    }
    for (const std::string &a : articles) {
      uLongf n = compressBound(uLong(a.size()));
      Bytes out(n);
      compress2(out.data(), &n, reinterpret_cast<const Bytef *>(a.data()), uLong(a.size()), 9);
      out.resize(n);
      deflated.push_back(std::move(out));
    }
    uint32_t x = 2463534242u;
    for (uint32_t i = 0; i < ctx.wordCount; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      order.push_back(x % ctx.wordCount);
    }
    ok = true;
  }
  ~Bench() { ExtractorClose(&ctx); }
};

Bench &bench() {
  static Bench b;
  return b;
}

bool ready(benchmark::State &state) {
  if (bench().ok) return true;
  state.SkipWithError(bench().why.c_str());
  return false;
}

// ---- Sequential walk ---------------------------------------------------------

void BM_PlainArrayWalk(benchmark::State &state) {
  if (!ready(state)) return;
  const auto &words = bench().words;
  static char out[4096];
  size_t i = 0;
  for (auto _ : state) {
    const std::string &w = words[i];
    std::memcpy(out, w.c_str(), w.size() + 1);
    benchmark::DoNotOptimize(out);
    if (++i == words.size()) i = 0;
  }
}
BENCHMARK(BM_PlainArrayWalk);

void BM_DecoderWalk(benchmark::State &state) {
  if (!ready(state)) return;
  ExtractorContext *ctx = &bench().ctx;
  ExtractorPositionReset(ctx);
  const uint8_t *w;
  for (auto _ : state) {
    if (uint32_t(ctx->wordIndex + 1) == ctx->wordCount) ExtractorPositionReset(ctx);
    if (ExtractorDecodeNextWord(ctx, int32_t(state.range(0)), &w) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_DecoderWalk)->Arg(0)->Arg(2)->ArgName("type");

// ---- A word by number, random order ------------------------------------------

void BM_PlainArrayByNumber(benchmark::State &state) {
  if (!ready(state)) return;
  const auto &words = bench().words;
  const auto &order = bench().order;
  static char out[4096];
  size_t i = 0;
  for (auto _ : state) {
    const std::string &w = words[order[i]];
    std::memcpy(out, w.c_str(), w.size() + 1);
    benchmark::DoNotOptimize(out);
    if (++i == order.size()) i = 0;
  }
}
BENCHMARK(BM_PlainArrayByNumber);

void BM_DecoderByNumber(benchmark::State &state) {
  if (!ready(state)) return;
  ExtractorContext *ctx = &bench().ctx;
  const auto &order = bench().order;
  const uint8_t *w;
  size_t i = 0;
  for (auto _ : state) {
    if (ExtractorGetWordByIndex(ctx, int32_t(order[i]), 0, &w) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(w);
    if (++i == order.size()) i = 0;
  }
}
BENCHMARK(BM_DecoderByNumber);

// ---- A translation, random order ------------------------------------------------

void BM_ZlibTranslation(benchmark::State &state) {
  if (!ready(state)) return;
  const auto &deflated = bench().deflated;
  const auto &articles = bench().articles;
  const auto &order = bench().order;
  std::vector<uint8_t> out(1 << 20);
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    const uint32_t n = order[i];
    uLongf len = uLongf(out.size());
    uncompress(out.data(), &len, deflated[n].data(), uLong(deflated[n].size()));
    benchmark::DoNotOptimize(out.data());
    bytes += articles[n].size();
    if (++i == order.size()) i = 0;
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ZlibTranslation);

// Every translation in list order: the decoding and delivery alone, no jump.
void BM_DecoderTranslationWalk(benchmark::State &state) {
  if (!ready(state)) return;
  Bench &b = bench();
  ExtractorPositionReset(&b.ctx);
  const uint8_t *w;
  size_t bytes = 0;
  for (auto _ : state) {
    if (uint32_t(b.ctx.wordIndex + 1) == b.ctx.wordCount) ExtractorPositionReset(&b.ctx);
    b.sink.clear();
    if (ExtractorDecodeNextWord(&b.ctx, 1, &w) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    bytes += b.sink.size();
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_DecoderTranslationWalk);

void BM_DecoderTranslation(benchmark::State &state) {
  if (!ready(state)) return;
  Bench &b = bench();
  const auto &order = b.order;
  const uint8_t *w;
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    b.sink.clear();
    const uint32_t n = order[i];
    if (ExtractorGetWordByIndex(&b.ctx, int32_t(n), 1, &w) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    bytes += b.sink.size();
    if (++i == order.size()) i = 0;
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_DecoderTranslation);

}  // namespace
