// Search at every size: a word by its text, a word by its number in random
// order and an item of the secondary index by its text, on synthetic
// dictionaries of 50,000 to 3 million words and on FreeDict English-German
// (464,221 entries), 10,000 queries each; also opening a dictionary and
// looking one word up in it, as a one-shot lookup does. Floor: the same
// queries answered by std::lower_bound over a sorted std::vector<std::string>
// of the same words (or a copy of word n out of it).
//
// The synthetic dictionaries are built by tools/synth/build-synth.sh
// --jsonl BUILD 50k 464k 1M 3M into BUILD/synth/ (with their secondary
// index of plural forms); those missing are skipped. FreeDict is compiled by
// the importers (as `tarvik dict build` does, the pair with its secondary
// index) into the build's bench-data/freedict folder, again when the
// compiler library is newer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "bench/common/FreeDictPair.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kQueries = 10000;

struct Source {
  const char *name, *id;
  bool freedict;
};
const Source kSources[] = {{"synth-50k", "s50k", false},
                           {"synth-464k", "s464", false},
                           {"freedict-464k", "ende", true},
                           {"synth-1M", "s1m", false},
                           {"synth-3M", "s3m", false}};

int quiet(ExtractorContext *, const void *, int32_t) { return 0; }

std::string utf8(const uint16_t *w) {
  static uint8_t buffer[4 * 4096];
  StrUTF16_2UTF8(buffer, w);
  return reinterpret_cast<const char *>(buffer);
}

struct Dict {
  bool ok = false;
  std::string why, folder;
  uint32_t id = 0;
  ExtractorContext ctx{};
  std::vector<std::string> sorted;                // the words, sorted by bytes: the floor
  std::vector<std::string> words;                 // in dictionary order
  std::vector<std::u16string> queries;            // words at random places
  std::vector<std::string> queries8;              // the same in UTF-8
  std::vector<uint32_t> numbers;                  // random word numbers
  std::vector<std::string> items;                 // secondary texts, sorted by bytes
  std::vector<std::u16string> itemQueries;        // items at random places
  std::vector<std::string> itemQueries8;

  explicit Dict(const Source &s) {
    const std::string data = TARVIK_BENCH_DATA;
    if (s.freedict) {
      folder = data + "freedict/";
      if (!trvbench::freeDictPair(folder, TARVIK_DICTC_LIBRARY, why)) return;
    } else {
      folder = std::string(TARVIK_SYNTH_DIR);
      if (!fs::exists(folder + s.id + ".prc")) {
        why = std::string(s.id) + ".prc is missing: run tools/synth/build-synth.sh --jsonl BUILD 50k 464k 1M 3M";
        return;
      }
    }
    id = trvtools::identifier(s.id);
    if (const int rc = ExtractorInit(&ctx, id, quiet, nullptr, folder.c_str()); rc != 0) {
      why = "ExtractorInit: " + std::to_string(rc);
      return;
    }
    const uint16_t *w;
    for (uint32_t i = 0; i < ctx.wordCount; ++i) {
      if (ExtractorDecodeNextWordW(&ctx, 2, &w) != 0) {
        why = "word " + std::to_string(i) + " does not decode";
        return;
      }
      words.push_back(utf8(w));
    }
    sorted = words;
    std::sort(sorted.begin(), sorted.end());
    uint32_t x = 2463534242u;
    auto next = [&] { return x ^= x << 13, x ^= x >> 17, x ^= x << 5; };
    for (size_t k = 0; k < kQueries; ++k) {
      const uint32_t n = next() % ctx.wordCount;
      numbers.push_back(next() % ctx.wordCount);
      queries8.push_back(words[n]);
      ExtractorGetWordByIndexW(&ctx, int32_t(n), 2, &w);
      queries.emplace_back(reinterpret_cast<const char16_t *>(w));
    }
    if (ctx.hasSecondaryIndex) {
      std::vector<std::u16string> all;
      for (uint32_t i = 0; i < ctx.secondaryCount; ++i) {
        if (ExtractorGetNextSI(&ctx) != 0) {
          why = "secondary item " + std::to_string(i) + " does not decode";
          return;
        }
        all.emplace_back(reinterpret_cast<const char16_t *>(ctx.secondaryTextW));
        items.push_back(utf8(ctx.secondaryTextW));
      }
      for (size_t k = 0; k < kQueries; ++k) {
        const uint32_t n = next() % ctx.secondaryCount;
        itemQueries.push_back(all[n]);
        itemQueries8.push_back(items[n]);
      }
      std::sort(items.begin(), items.end());
    }
    ok = true;
  }
  ~Dict() { ExtractorClose(&ctx); }
};

Dict &dict(size_t k) {
  static std::map<size_t, std::unique_ptr<Dict>> all;
  auto &d = all[k];
  if (!d) d = std::make_unique<Dict>(kSources[k]);
  return *d;
}

Dict *ready(benchmark::State &state) {
  Dict &d = dict(size_t(state.range(0)));
  if (d.ok) return &d;
  state.SkipWithError(d.why.c_str());
  return nullptr;
}

const uint16_t *units(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }

void BM_FloorByText(benchmark::State &state) {
  Dict *d = ready(state);
  if (!d) return;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::lower_bound(d->sorted.begin(), d->sorted.end(), d->queries8[i]));
    if (++i == kQueries) i = 0;
  }
}

void BM_ByText(benchmark::State &state) {
  Dict *d = ready(state);
  if (!d) return;
  const uint16_t *w;
  size_t i = 0;
  for (auto _ : state) {
    if (ExtractorGetWordByTextW(&d->ctx, units(d->queries[i]), 2, &w) != 0) {
      state.SkipWithError("search failed");
      break;
    }
    benchmark::DoNotOptimize(w);
    if (++i == kQueries) i = 0;
  }
}

// The first lookups after opening: a fresh context per iteration, one word.
void BM_OpenAndLookUp(benchmark::State &state) {
  Dict *d = ready(state);
  if (!d) return;
  const uint16_t *w;
  size_t i = 0;
  for (auto _ : state) {
    ExtractorContext ctx{};
    if (ExtractorInit(&ctx, d->id, quiet, nullptr, d->folder.c_str()) != 0 ||
        ExtractorGetWordByTextW(&ctx, units(d->queries[i]), 2, &w) != 0) {
      state.SkipWithError("open or search failed");
      ExtractorClose(&ctx);
      break;
    }
    benchmark::DoNotOptimize(w);
    ExtractorClose(&ctx);
    if (++i == kQueries) i = 0;
  }
}

void BM_Open(benchmark::State &state) {
  Dict *d = ready(state);
  if (!d) return;
  for (auto _ : state) {
    ExtractorContext ctx{};
    if (ExtractorInit(&ctx, d->id, quiet, nullptr, d->folder.c_str()) != 0) {
      state.SkipWithError("open failed");
      ExtractorClose(&ctx);
      break;
    }
    ExtractorClose(&ctx);
  }
}

void BM_FloorByNumber(benchmark::State &state) {
  Dict *d = ready(state);
  if (!d) return;
  static char out[4096];
  size_t i = 0;
  for (auto _ : state) {
    const std::string &w = d->words[d->numbers[i]];
    std::memcpy(out, w.c_str(), w.size() + 1);
    benchmark::DoNotOptimize(out);
    if (++i == kQueries) i = 0;
  }
}

// Type 0 (each translation passed by its length) as a host reading words
// does; W type 2 as the merger and the query layer do.
void BM_ByNumber(benchmark::State &state) {
  Dict *d = ready(state);
  if (!d) return;
  const bool wide = state.range(1) == 2;
  size_t i = 0;
  for (auto _ : state) {
    int rc;
    if (wide) {
      const uint16_t *w;
      rc = ExtractorGetWordByIndexW(&d->ctx, int32_t(d->numbers[i]), 2, &w);
      benchmark::DoNotOptimize(w);
    } else {
      const uint8_t *w;
      rc = ExtractorGetWordByIndex(&d->ctx, int32_t(d->numbers[i]), 0, &w);
      benchmark::DoNotOptimize(w);
    }
    if (rc != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    if (++i == kQueries) i = 0;
  }
}

void BM_FloorSecondary(benchmark::State &state) {
  Dict *d = ready(state);
  if (!d) return;
  if (d->items.empty()) return state.SkipWithError("no secondary index");
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::lower_bound(d->items.begin(), d->items.end(), d->itemQueries8[i]));
    if (++i == kQueries) i = 0;
  }
}

void BM_Secondary(benchmark::State &state) {
  Dict *d = ready(state);
  if (!d) return;
  if (d->items.empty()) return state.SkipWithError("no secondary index");
  size_t i = 0;
  for (auto _ : state) {
    if (ExtractorGetSIByText(&d->ctx, units(d->itemQueries[i])) != 0) {
      state.SkipWithError("search failed");
      break;
    }
    if (++i == kQueries) i = 0;
  }
}

// Each benchmark once per dictionary, named after it: ByText/synth-3M.
const bool registered = [] {
  const struct {
    const char *name;
    void (*fn)(benchmark::State &);
    std::vector<int64_t> extra;
  } kAll[] = {{"FloorByText", BM_FloorByText, {}},     {"ByText", BM_ByText, {}},
              {"FloorByNumber", BM_FloorByNumber, {}}, {"ByNumber/type0", BM_ByNumber, {0}},
              {"ByNumberW/type2", BM_ByNumber, {2}},   {"FloorSecondary", BM_FloorSecondary, {}},
              {"Secondary", BM_Secondary, {}},         {"Open", BM_Open, {}},
              {"OpenAndLookUp", BM_OpenAndLookUp, {}}};
  for (const auto &b : kAll)
    for (size_t k = 0; k < std::size(kSources); ++k) {
      std::vector<int64_t> args = {int64_t(k)};
      args.insert(args.end(), b.extra.begin(), b.extra.end());
      benchmark::RegisterBenchmark((std::string(b.name) + "/" + kSources[k].name).c_str(), b.fn)->Args(args);
    }
  return true;
}();

}  // namespace
