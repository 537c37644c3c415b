// The merger on real data: Debian's FreeDict English-German (464,221
// entries that name a headword), compiled by our compiler (a) as one
// dictionary and (b) split into 32 member dictionaries of the same pair,
// entry i of the source going to member i % 32 (round robin over the source,
// which lists the headwords in order, so every member holds an even sample
// of the alphabet). Measured for both: positioning by text while a word is
// typed letter by letter (also the decoder's own search, on the one
// dictionary and on each member in turn), stepping 1,000 headwords through
// merges of 1 to 32 members, a wildcard walk over the whole list, and a
// fuzzy search against the same search run member by member; the 32-member
// merge also with its compare tables in the direct lookup mode.
//
// The compiled dictionaries are kept in the build's bench-data/merge folder
// and compiled again when the compiler library is newer than they are.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/FreeDictEntries.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/fuzzy.h"
#include "tarvik/merge.h"
#include "tools/dictc/DictCompiler.h"
#include "tools/dictd/DictdReader.h"

namespace {

using namespace trvtools;
namespace fs = std::filesystem;

const char kIndex[] = "/usr/share/dictd/freedict-eng-deu.index";
const char kDict[] = "/usr/share/dictd/freedict-eng-deu.dict.dz";
constexpr uint32_t kMembers = 32;
constexpr uint32_t kWholeId = identifier("ende");
constexpr uint32_t kEngl = identifier("engl"), kGerm = identifier("germ");
constexpr size_t kQueries = 200;  // words typed
constexpr size_t kMaxTyped = 12;  // letters typed of each
constexpr int kStepRun = 1000;    // headwords per stepping iteration

std::string memberName(uint32_t k) {
  char name[16];
  std::snprintf(name, sizeof name, "mg%02u", k);
  return name;
}

using trvbench::entryOf;

dictc::DictSource sourceNamed(const std::string &id) {
  dictc::DictSource s;
  s.id = id;
  s.language = "engl";
  s.pairLanguage = "germ";
  s.unicode = true;
  s.fullName = "FreeDict English-German " + id;
  return s;
}

bool compileInto(const std::string &folder, const dictc::DictSource &src, std::string &why) {
  dictc::DictBuild build;
  if (!dictc::compileDictionary(src, dictc::DictOptions{}, build, &why) ||
      !dictc::writeDictionaries(folder, build, &why))
    return false;
  for (const std::string &line : build.summary) std::fprintf(stderr, "  %s: %s\n", src.id.c_str(), line.c_str());
  return true;
}

// Every file there, and none older than the compiler that made it.
bool cachedFresh(const std::string &folder) {
  std::error_code ec;
  const auto compiler = fs::last_write_time(TARVIK_DICTC_LIBRARY, ec);
  if (ec) return false;
  std::vector<std::string> names = {"ende"};
  for (uint32_t k = 0; k < kMembers; ++k) names.push_back(memberName(k));
  for (const std::string &n : names) {
    const auto t = fs::last_write_time(folder + n + ".prc", ec);
    if (ec || t < compiler) return false;
  }
  return true;
}

int quiet(ExtractorContext *, const void *, int32_t) { return 0; }

struct Data {
  bool ok = false;
  std::string why;
  std::string folder = TARVIK_BENCH_DATA;
  std::vector<std::u16string> queries;  // real headwords, typed letter by letter
  ExtractorContext whole{};

  Data() {
    if (!fs::exists(kIndex)) {
      why = "FreeDict English-German is not installed (dict-freedict-eng-deu)";
      return;
    }
    if (!cachedFresh(folder)) {
      dictd::Database db;
      if (!dictd::readDatabase(kIndex, kDict, db, why)) return;
      dictc::DictSource all = sourceNamed("ende");
      std::vector<dictc::DictSource> members;
      for (uint32_t k = 0; k < kMembers; ++k) members.push_back(sourceNamed(memberName(k)));
      size_t i = 0;
      for (const auto &a : db.articles) {
        if (a.headword.empty()) continue;  // seven index lines name no word
        dictc::DictEntry e = entryOf(a);
        members[i++ % kMembers].entries.push_back(e);
        all.entries.push_back(std::move(e));
      }
      db = {};
      fs::create_directories(folder);
      std::fprintf(stderr, "compiling %zu entries, whole and in %u members, into %s ...\n", all.entries.size(),
                   kMembers, folder.c_str());
      if (!compileInto(folder, all, why)) return;
      all = {};
      for (const auto &m : members)
        if (!compileInto(folder, m, why)) return;
    }
    if (int rc = ExtractorInit(&whole, kWholeId, quiet, nullptr, folder.c_str()); rc != 0) {
      why = "ExtractorInit: " + std::to_string(rc);
      return;
    }
    // Queries: headwords at fixed pseudo-random places of the whole list.
    uint32_t x = 2463534242u;
    while (queries.size() < kQueries) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      const uint16_t *w = nullptr;
      if (ExtractorGetWordByIndexW(&whole, int32_t(x % whole.wordCount), 2, &w) != 0) {
        why = "a query word does not decode";
        return;
      }
      std::u16string q(reinterpret_cast<const char16_t *>(w));
      if (q.size() >= 3) queries.push_back(q);
    }
    ok = true;
  }
  ~Data() { ExtractorClose(&whole); }
};

Data &data() {
  static Data d;
  return d;
}

// Merges opened once and kept: key n > 0 is members 0 .. n-1, key 0 the
// whole dictionary as a merge of one; plus kDirect: the merged compare
// tables built in the direct lookup mode (the context's flag, set before the
// last member is added).
constexpr uint32_t kDirect = 0x100;
struct OpenMerge {
  MergeContext ctx{};
  int rc = 0;
  ~OpenMerge() { MergeClose(&ctx); }
};

MergeContext *merge(uint32_t key, benchmark::State &state) {
  static std::map<uint32_t, std::unique_ptr<OpenMerge>> merges;
  auto &slot = merges[key];
  if (!slot) {
    slot = std::make_unique<OpenMerge>();
    const uint32_t members = key & ~kDirect, n = members ? members : 1;
    slot->rc = MergeInit(&slot->ctx, n, quiet, nullptr, data().folder.c_str(), kEngl, kGerm, 1);
    if (key & kDirect) slot->ctx.directTable = 1;
    for (uint32_t k = 0; k < n && slot->rc == 0; ++k)
      slot->rc = MergeAddDictionary(&slot->ctx, members ? identifier(memberName(k)) : kWholeId);
  }
  if (slot->rc != 0) {
    state.SkipWithError(("the merge does not open: " + std::to_string(slot->rc)).c_str());
    return nullptr;
  }
  return &slot->ctx;
}

bool ready(benchmark::State &state) {
  if (data().ok) return true;
  state.SkipWithError(data().why.c_str());
  return false;
}

// ---- Positioning by text while typing
// ----------------------------------------

// Each iteration types one query: every prefix of it, one positioning each.
template <class Position>
void typing(benchmark::State &state, Position position) {
  const auto &queries = data().queries;
  size_t i = 0, prefixes = 0;
  std::u16string prefix;
  for (auto _ : state) {
    const std::u16string &q = queries[i];
    for (size_t len = 1; len <= q.size() && len <= kMaxTyped; ++len) {
      prefix.assign(q, 0, len);
      const uint16_t *w = nullptr;
      if (position(reinterpret_cast<const uint16_t *>(prefix.c_str()), &w) != 0 || !w) {
        state.SkipWithError("positioning by text failed");
        return;
      }
      benchmark::DoNotOptimize(w);
      ++prefixes;
    }
    if (++i == queries.size()) i = 0;
  }
  state.counters["per_prefix"] =
      benchmark::Counter(double(prefixes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TypeDecoder(benchmark::State &state) {
  if (!ready(state)) return;
  ExtractorContext *ctx = &data().whole;
  typing(state, [ctx](const uint16_t *q, const uint16_t **w) { return ExtractorGetWordByTextW(ctx, q, 2, w); });
}
BENCHMARK(BM_TypeDecoder);

// The floor of any merge that positions every member by itself: the
// decoder's own search on each of the 32 members in turn.
void BM_TypeMembers(benchmark::State &state) {
  if (!ready(state)) return;
  static std::vector<ExtractorContext> members(kMembers);
  static int opened = -1;
  if (opened < 0) {
    opened = 0;
    for (uint32_t k = 0; k < kMembers && opened == 0; ++k)
      opened = ExtractorInit(&members[k], identifier(memberName(k)), quiet, nullptr, data().folder.c_str());
  }
  if (opened != 0) {
    state.SkipWithError(("a member does not open: " + std::to_string(opened)).c_str());
    return;
  }
  typing(state, [](const uint16_t *q, const uint16_t **w) {
    for (ExtractorContext &x : members)
      if (const int rc = ExtractorGetWordByTextW(&x, q, 2, w); rc != 0) return rc;
    return 0;
  });
}
BENCHMARK(BM_TypeMembers);

// Arg 0: the whole dictionary as a merge of one; 32: the 32 members; 288
// (32 + kDirect): the same with direct compare tables.
void BM_TypeMerge(benchmark::State &state) {
  if (!ready(state)) return;
  MergeContext *ctx = merge(uint32_t(state.range(0)), state);
  if (!ctx) return;
  typing(state, [ctx](const uint16_t *q, const uint16_t **w) { return MergeGetWordByTextW(ctx, q, w); });
}
BENCHMARK(BM_TypeMerge)->Arg(0)->Arg(kDirect)->Arg(32)->Arg(32 | kDirect)->ArgName("members");

// ---- Stepping 1,000 headwords
// -------------------------------------------------

void BM_DecoderStep(benchmark::State &state) {
  if (!ready(state)) return;
  ExtractorContext *ctx = &data().whole;
  ExtractorPositionReset(ctx);
  const uint16_t *w;
  for (auto _ : state) {
    for (int k = 0; k < kStepRun; ++k) {
      if (uint32_t(ctx->wordIndex + 1) == ctx->wordCount) ExtractorPositionReset(ctx);
      if (ExtractorDecodeNextWordW(ctx, 2, &w) != 0) {
        state.SkipWithError("decode failed");
        return;
      }
      benchmark::DoNotOptimize(w);
    }
  }
}
BENCHMARK(BM_DecoderStep);

// Arg n: members 0 .. n-1 merged; arg 0 the whole dictionary as a merge of
// one; 288 the 32 members with direct compare tables. At the end of the list
// the walk starts again at index 0.
void BM_MergeStep(benchmark::State &state) {
  if (!ready(state)) return;
  MergeContext *ctx = merge(uint32_t(state.range(0)), state);
  if (!ctx) return;
  const uint16_t *w;
  if (MergeGetWordByIndexW(ctx, 0, nullptr, &w) != 0) {
    state.SkipWithError("positioning failed");
    return;
  }
  for (auto _ : state) {
    for (int k = 0; k < kStepRun; ++k) {
      if (MergeGetNextWordW(ctx, &w) != 0 && MergeGetWordByIndexW(ctx, 0, nullptr, &w) != 0) {
        state.SkipWithError("stepping failed");
        return;
      }
      benchmark::DoNotOptimize(w);
    }
  }
  state.counters["headwords"] = double(MergeGetNumberOfWords(ctx));
}
BENCHMARK(BM_MergeStep)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(32 | kDirect)
    ->ArgName("members");

// ---- Wildcard walk over the whole list
// -------------------------------------------

struct Matches {
  int64_t matches = 0, headwords = 0;
};

int countMatch(int32_t, int32_t, const void *word, void *user) {
  auto *m = static_cast<Matches *>(user);
  ++m->headwords;
  if (word) ++m->matches;
  return 0;
}

// Every headword containing "house" (either part, case ignored).
void BM_MergeWildcard(benchmark::State &state) {
  if (!ready(state)) return;
  MergeContext *ctx = merge(uint32_t(state.range(0)), state);
  if (!ctx) return;
  Matches m;
  for (auto _ : state) {
    m = {};
    if (const int rc = MergeSearchTextW(ctx, reinterpret_cast<const uint16_t *>(u"house"), countMatch, &m); rc != 0) {
      state.SkipWithError(("the walk failed: " + std::to_string(rc)).c_str());
      return;
    }
  }
  state.counters["matches"] = double(m.matches);
  state.counters["headwords"] = double(m.headwords);
  state.counters["per_headword"] = benchmark::Counter(double(m.headwords) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MergeWildcard)
    ->Arg(0)
    ->Arg(32)
    ->Arg(32 | kDirect)
    ->ArgName("members")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// ---- Fuzzy search
// ------------------------------------------------------------------

constexpr char16_t kFuzzyPattern[] = u"hause";
constexpr int32_t kFuzzyResults = 20, kFuzzyDistance = 2;

void fuzzyDone(benchmark::State &state, const FuzzySearchContext &f) {
  state.counters["results"] = double(int32_t(f.count));
}

void BM_MergeFuzzy(benchmark::State &state) {
  if (!ready(state)) return;
  MergeContext *ctx = merge(uint32_t(state.range(0)), state);
  if (!ctx) return;
  FuzzySearchContext f{};
  for (auto _ : state) {
    FuzzySearchInitW(&f, reinterpret_cast<const uint16_t *>(kFuzzyPattern), kFuzzyResults, kFuzzyDistance);
    if (const int rc = MergeFuzzySearch(ctx, &f, 0, nullptr, nullptr); rc != 0) {
      state.SkipWithError(("the fuzzy search failed: " + std::to_string(rc)).c_str());
      FuzzySearchClose(&f);
      return;
    }
    fuzzyDone(state, f);
    FuzzySearchClose(&f);
  }
}
BENCHMARK(BM_MergeFuzzy)->Arg(0)->Arg(32)->ArgName("members")->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the decoder's own search over each member in turn (arg 32), or
// over the whole dictionary (arg 0), into one result list.
void BM_MemberFuzzy(benchmark::State &state) {
  if (!ready(state)) return;
  const uint32_t key = uint32_t(state.range(0));
  MergeContext *ctx = merge(key, state);
  if (!ctx) return;
  const uint32_t n = key ? key : 1;
  FuzzySearchContext f{};
  for (auto _ : state) {
    FuzzySearchInitW(&f, reinterpret_cast<const uint16_t *>(kFuzzyPattern), kFuzzyResults, kFuzzyDistance);
    int32_t offset = 0;
    for (uint32_t d = 0; d < n; ++d) {
      ExtractorContext *member = MergeGetDictionary(ctx, d);
      if (const int rc = ExtractorFuzzySearch(member, &f, 0, nullptr, offset, nullptr, nullptr); rc != 0) {
        state.SkipWithError(("the fuzzy search failed: " + std::to_string(rc)).c_str());
        FuzzySearchClose(&f);
        return;
      }
      offset += int32_t(member->wordCount);
    }
    fuzzyDone(state, f);
    FuzzySearchClose(&f);
  }
}
BENCHMARK(BM_MemberFuzzy)->Arg(0)->Arg(32)->ArgName("members")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
