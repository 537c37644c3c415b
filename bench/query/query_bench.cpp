// The query layer's whole-list strategies, answered from a list's index and
// by the walk it replaces, on FreeDict English-German (compiled once into
// the build's bench-data folder, as the server benchmark compiles it) and on
// the 3M-word synthetic dictionary (tools/synth/build-synth.sh BUILD 3M; the
// rows skip without it). Queries are made from plain lower-case headwords of
// five letters or more, spread over the list:
//   lev        the word with one letter replaced
//   fuzzy      the word with two edits (replaced, inserted, deleted, swapped)
//   suffix     its last four letters; `*bcde`: "*" and its last five
//   substring  four letters from its middle
//   complete   its first four letters, the next 20 headwords
// One query per iteration. The index rows report its memory against the
// dictionary file and the time its first query took to build it; the
// recall rows count the misspelt words whose word is among the answers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/dictimport/DictImport.h"
#include "tools/query/CatalogueImpl.h"
#include "tools/query/Query.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvik::query;

const std::string kSource = "/usr/share/dictd/freedict";

struct Dict {
  std::string why;  // empty when it opened
  std::string file;
  std::unique_ptr<Catalogue> catalogue;
  std::unique_ptr<Session> walk, indexed;
  std::vector<std::string> words;  // plain lower-case headwords, five letters or more
  double buildMs = 0;
  size_t indexBytes = 0;
};

std::string pathOf(const std::string &name) {
  if (name == "ende") {
    const std::string data = std::string(TARVIK_BENCH_DATA) + "serve/";
    if (!fs::exists(data + "ende.prc")) {
      if (!fs::exists(kSource + "-eng-deu.index")) return "";
      std::fprintf(stderr, "compiling the FreeDict pair into %s (about a minute) ...\n", data.c_str());
      fs::create_directories(data);
      trvtools::dictimport::ImportReport report;
      trvtools::dictc::DictOptions options;
      options.wordList = true;
      std::string why;
      if (!trvtools::dictimport::buildFromInputs(kSource + "-eng-deu.index", kSource + "-deu-eng.index", data, {},
                                                 options, report, &why))
        return "";
    }
    return data + "ende.prc";
  }
  const std::string synth = std::string(TARVIK_BENCH_BUILD) + "synth/s3m.prc";
  return fs::exists(synth) ? synth : "";
}

Dict &dict(const std::string &name) {
  static std::map<std::string, Dict> dicts;
  auto [at, added] = dicts.try_emplace(name);
  Dict &d = at->second;
  if (!added) return d;
  d.file = pathOf(name);
  if (d.file.empty()) {
    d.why = name == "ende" ? "FreeDict English-German is not installed (dict-freedict-eng-deu)"
                           : "no synthetic dictionary: run tools/synth/build-synth.sh BUILD 3M";
    return d;
  }
  d.catalogue = std::make_unique<Catalogue>();
  if (Status s = d.catalogue->add(d.file); !s.ok() || !(s = d.catalogue->finish()).ok()) {
    d.why = s.message;
    return d;
  }
  d.catalogue->buildIndexesAtOnce();
  d.walk = std::make_unique<Session>(*d.catalogue);
  d.walk->useReferenceOnly(true);
  d.indexed = std::make_unique<Session>(*d.catalogue);
  // Words spread over the list.
  const int32_t total = d.catalogue->dictionaries()[0].wordCount;
  std::vector<ListedWord> listed;
  for (int32_t n = 0; n < total && d.words.size() < 2000; n += std::max(1, total / 4000)) {
    if (!d.walk->list(Scope::dictionary(0), std::nullopt, n, 1, listed).ok() || listed.empty()) break;
    const std::string &w = listed[0].word;
    if (w.size() >= 5 && w.size() <= 20 && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
      d.words.push_back(w);
  }
  // The first indexed query builds the indexes.
  const auto t0 = std::chrono::steady_clock::now();
  MatchList m;
  d.indexed->match(Scope::all(), Strategy::kSuffix, "zzz", {}, m);
  d.buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  d.indexBytes = d.catalogue->impl().indexes.bytes();
  return d;
}

// Two edits of word, of the kinds k and k / 4 (replace, insert, delete, swap), at spread places.
std::string misspelt(std::string w, unsigned k, size_t seed) {
  for (const unsigned kind : {k % 4, (k / 4) % 4}) {
    const size_t at = 1 + (seed = seed * 2654435761u + 12345) % (w.size() - 2);
    const char letter = char('a' + seed / 7 % 26);
    switch (kind) {
      case 0: w[at] = w[at] == letter ? char('a' + (letter - 'a' + 1) % 26) : letter; break;
      case 1: w.insert(w.begin() + ptrdiff_t(at), letter); break;
      case 2: w.erase(at, 1); break;
      default: std::swap(w[at], w[at + 1 < w.size() ? at + 1 : at - 1]); break;
    }
  }
  return w;
}

enum class Kind { kLev, kFuzzy, kSuffix, kLeadingWildcard, kSubstring, kComplete };

struct Question {
  Strategy strategy;
  std::string text;
  size_t limit;
};

Question question(Kind kind, const std::string &w, size_t i) {
  const size_t n = w.size();
  switch (kind) {
    case Kind::kLev: {
      std::string q = w;
      q[n / 2] = q[n / 2] == 'e' ? 'a' : 'e';
      return {Strategy::kLev, q, 1000};
    }
    case Kind::kFuzzy: return {Strategy::kFuzzy, misspelt(w, unsigned(i), i), 1000};
    case Kind::kSuffix: return {Strategy::kSuffix, w.substr(n - 4), 1000};
    case Kind::kLeadingWildcard: return {Strategy::kWildcard, "*" + w.substr(n - 5), 1000};
    case Kind::kSubstring: return {Strategy::kSubstring, w.substr(n / 2 - 2, 4), 1000};
    case Kind::kComplete: return {Strategy::kPrefix, w.substr(0, 4), 20};
  }
  return {};
}

void query(benchmark::State &state, const std::string &name, Kind kind, bool indexed) {
  Dict &d = dict(name);
  if (!d.why.empty()) {
    state.SkipWithError(d.why.c_str());
    return;
  }
  Session &s = indexed ? *d.indexed : *d.walk;
  size_t i = 0, answers = 0;
  for (auto _ : state) {
    const Question q = question(kind, d.words[i % d.words.size()], i);
    ++i;
    MatchList m;
    if (kind == Kind::kComplete) {
      s.complete(Scope::all(), q.text, q.limit, m);
    } else {
      MatchOptions o;
      o.limit = q.limit;
      s.match(Scope::all(), q.strategy, q.text, o, m);
    }
    answers += m.matches.size();
    benchmark::DoNotOptimize(m);
  }
  state.counters["answers"] = double(answers) / double(std::max<size_t>(i, 1));
  if (indexed) {
    state.counters["index_MB"] = double(d.indexBytes) / 1e6;
    state.counters["pct_of_file"] = 100.0 * double(d.indexBytes) / double(fs::file_size(d.file));
    state.counters["build_ms"] = d.buildMs;
  }
}

// Words of five letters or more with two typing errors: how often the word
// is among the nearest `limit` (the server's --max-results is 1000).
void recall(benchmark::State &state, const std::string &name, size_t limit) {
  Dict &d = dict(name);
  if (!d.why.empty()) {
    state.SkipWithError(d.why.c_str());
    return;
  }
  size_t found = 0, asked = 0;
  for (auto _ : state) {
    found = asked = 0;
    for (size_t i = 0; i < d.words.size() && asked < 1000; ++i) {
      const std::string &w = d.words[i];
      MatchOptions o;
      o.limit = limit;
      MatchList m;
      d.indexed->match(Scope::all(), Strategy::kFuzzy, misspelt(w, unsigned(i), i), o, m);
      ++asked;
      for (const Match &x : m.matches)
        if (x.word == w) {
          ++found;
          break;
        }
    }
  }
  state.counters["words"] = double(asked);
  state.counters["found_pct"] = asked ? 100.0 * double(found) / double(asked) : 0;
}

int registerAll() {
  const struct {
    const char *name;
    Kind kind;
  } kinds[] = {{"lev", Kind::kLev},         {"fuzzy", Kind::kFuzzy},         {"suffix", Kind::kSuffix},
               {"*bcde", Kind::kLeadingWildcard}, {"substring", Kind::kSubstring}, {"complete20", Kind::kComplete}};
  for (const char *name : {"ende", "s3m"})
    for (const auto &k : kinds)
      for (const bool indexed : {true, false}) {
        // A walk of the whole list takes 50 ms and more: a few queries are enough.
        const bool slow = !indexed && k.kind != Kind::kComplete;
        benchmark::RegisterBenchmark(
            (std::string("BM_Query/") + name + "/" + k.name + (indexed ? "/index" : "/walk")).c_str(), query, name,
            k.kind, indexed)
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(slow ? 20 : 2000);
      }
  for (const char *name : {"ende", "s3m"})
    for (const size_t limit : {size_t(1000), size_t(100), size_t(20)})
      benchmark::RegisterBenchmark((std::string("BM_TwoEditRecall/") + name + "/limit:" + std::to_string(limit)).c_str(),
                                   recall, name, limit)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
  return 0;
}
const int kRegistered = registerAll();

}  // namespace
