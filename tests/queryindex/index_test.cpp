// The query layer's list indexes: every strategy they answer gives the walk's
// answer (words, dictionaries, distances, and whether the limit cut it), on a
// small dictionary checked against a brute-force model too, on samples of
// the FreeDict dictionaries, over a merge, and from sessions on many threads.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/queryindex/QueryFixture.h"
#include "tools/query/CatalogueImpl.h"
#include "tools/query/Query.h"

namespace {

using namespace tarvik::query;
using trvtest::TempDir;

using querytest::build;

// A catalogue of one dictionary whose indexes are built at the first query.
void openIndexed(Catalogue &c, const std::string &file) {
  ASSERT_TRUE(c.add(file).ok());
  ASSERT_TRUE(c.finish().ok());
  c.buildIndexesAtOnce();
}

// An answer as one text, to compare and to show.
std::string shownAnswer(const Status &s, const MatchList &m) {
  std::string t = s.ok() ? "" : "fault " + s.message + "\n";
  for (const Match &x : m.matches) {
    t += x.word + " d" + std::to_string(x.distance) + (x.otherForm ? " other" : "") + " in";
    for (const int d : x.dictionaries) t += " " + std::to_string(d);
    t += "\n";
  }
  return t + (m.truncated ? "(cut)\n" : "");
}

struct Ask {
  Strategy strategy;
  std::optional<int32_t> maxDistance;
};
constexpr Ask kAsks[] = {{Strategy::kLev, {}},       {Strategy::kFuzzy, {}},         {Strategy::kFuzzy, 0},
                         {Strategy::kFuzzy, 1},      {Strategy::kFuzzy, 3},          {Strategy::kFuzzy, 5},
                         {Strategy::kFuzzy, kNoDistanceLimit}, {Strategy::kSuffix, {}}, {Strategy::kSubstring, {}},
                         {Strategy::kWildcard, {}},  {Strategy::kPrefix, {}}};
constexpr size_t kLimits[] = {1, 3, 10, SIZE_MAX};

// The queries of a strategy made from one word of the list: the word and a
// misspelling of it; its end; its middle; wildcard patterns that begin with
// a wildcard.
std::vector<std::string> queriesFrom(Strategy s, const std::string &w) {
  const size_t n = w.size();
  switch (s) {
    case Strategy::kLev:
    case Strategy::kFuzzy: {
      std::string typo = w;
      if (n > 2) std::swap(typo[1], typo[2]);
      if (n > 4) typo.erase(3, 1);
      return {w, typo};
    }
    case Strategy::kSuffix: return {w.substr(n > 3 ? n - 3 : 0), w.substr(n > 1 ? n - 1 : 0)};
    case Strategy::kSubstring: return {w.substr(n / 3, 2), w.substr(n / 4, 4)};
    case Strategy::kPrefix: return {w.substr(0, 1), w.substr(0, n / 2 + 1), w + "a"};
    default:
      return {"*" + w.substr(n > 3 ? n - 3 : 0), "?" + w.substr(1 < n ? 1 : n, 2) + "*", "*" + w.substr(n / 2, 1) + "?*",
              "??" + w.substr(n > 2 ? n - 2 : 0), "*" + w.substr(0, 2) + "*" + w.substr(n > 0 ? n - 1 : 0)};
  }
}

// Asks both sessions (the walk and the index) every query and compares.
void compareAll(Session &walk, Session &indexed, const Scope &scope, const std::vector<std::string> &queries,
                Strategy strategy, std::optional<int32_t> maxDistance, size_t &compared) {
  for (const std::string &q : queries)
    for (const size_t limit : kLimits) {
      MatchOptions o;
      o.limit = limit;
      o.maxDistance = maxDistance;
      MatchList a, b;
      const Status sa = walk.match(scope, strategy, q, o, a);
      const Status sb = indexed.match(scope, strategy, q, o, b);
      ASSERT_EQ(shownAnswer(sa, a), shownAnswer(sb, b))
          << "strategy " << int(strategy) << " query '" << q << "' limit " << limit << " distance "
          << maxDistance.value_or(-9);
      ++compared;
    }
}

void compareStrategies(const Catalogue &c, const Scope &scope, const std::vector<std::string> &words, size_t step) {
  Session walk(c), indexed(c);
  walk.useReferenceOnly(true);
  size_t compared = 0;
  for (const Ask &ask : kAsks) {
    std::vector<std::string> queries;
    for (size_t i = 0; i < words.size(); i += step)
      for (std::string &q : queriesFrom(ask.strategy, words[i])) queries.push_back(std::move(q));
    compareAll(walk, indexed, scope, queries, ask.strategy, ask.maxDistance, compared);
  }
  EXPECT_GT(compared, 0u);
}

// Words over a small alphabet, so that many lie within an edit or two of
// each other: deterministic, distinct, sorted.
std::vector<std::string> smallWords() {
  std::vector<std::string> w;
  uint32_t x = 12345;
  while (w.size() < 400) {
    x = x * 1103515245 + 12345;
    const size_t n = 1 + (x >> 16) % 8;
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      x = x * 1103515245 + 12345;
      s += char('a' + (x >> 16) % 5);
    }
    w.push_back(s);
  }
  w.push_back(std::string(70, 'a'));  // past what an edit distance scores
  w.push_back(std::string(61, 'a') + "b");
  std::sort(w.begin(), w.end());
  w.erase(std::unique(w.begin(), w.end()), w.end());
  return w;
}

// The edit distance the strategies count: insertions, deletions,
// replacements and swaps of neighbours, each letter in at most one edit.
int32_t distance(const std::string &a, const std::string &b) {
  const size_t w = b.size() + 1;
  std::vector<int32_t> d((a.size() + 1) * w);
  for (size_t i = 0; i <= a.size(); ++i)
    for (size_t j = 0; j <= b.size(); ++j) {
      int32_t &v = d[i * w + j];
      if (i == 0 || j == 0) {
        v = int32_t(i + j);
        continue;
      }
      const int32_t cost = a[i - 1] != b[j - 1];
      v = std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1, d[(i - 1) * w + j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) v = std::min(v, d[(i - 2) * w + j - 2] + cost);
    }
  return d.back();
}

// What a strategy answers on a list of plain lower-case words, worked out
// word by word.
std::vector<std::string> model(const std::vector<std::string> &words, Strategy s, const std::string &q,
                               std::optional<int32_t> most) {
  std::vector<std::pair<int32_t, std::string>> hits;  // (distance, word), the list's order kept
  for (const std::string &w : words) {
    switch (s) {
      case Strategy::kLev:
      case Strategy::kFuzzy: {
        const int32_t reach = s == Strategy::kLev ? 1 : most.value_or(2);
        const int32_t d = distance(w, q);
        if (w.size() < 63 && (reach == kNoDistanceLimit || d <= reach)) hits.emplace_back(d, w);
        break;
      }
      case Strategy::kSuffix:
        if (w.ends_with(q)) hits.emplace_back(-1, w);
        break;
      case Strategy::kSubstring:
        if (w.find(q) != std::string::npos) hits.emplace_back(-1, w);
        break;
      case Strategy::kPrefix:
        if (w.starts_with(q)) hits.emplace_back(-1, w);
        break;
      default:
        if (fnmatch(q.c_str(), w.c_str(), 0) == 0) hits.emplace_back(-1, w);
        break;
    }
  }
  std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<std::string> lines;
  for (const auto &[d, w] : hits) lines.push_back(w + " d" + std::to_string(d) + " in 0\n");
  return lines;
}

// The model's answer at a limit, as shownAnswer() writes one.
std::string cutModel(const std::vector<std::string> &lines, size_t limit) {
  std::string t;
  for (size_t i = 0; i < lines.size() && i < limit; ++i) t += lines[i];
  return t + (lines.size() > limit ? "(cut)\n" : "");
}

TEST(QueryIndex, EveryStrategyAnswersAsTheModelAndTheWalk) {
  TempDir dir;
  const std::vector<std::string> words = smallWords();
  Catalogue c;
  ASSERT_NO_FATAL_FAILURE(openIndexed(c, build(dir, "freedict-eng-deu", words)));
  Session indexed(c);
  for (const Ask &ask : kAsks)
    for (size_t i = 0; i < words.size(); i += 13)
      for (const std::string &q : queriesFrom(ask.strategy, words[i])) {
        const std::vector<std::string> expected = model(words, ask.strategy, q, ask.maxDistance);
        for (const size_t limit : kLimits) {
          MatchOptions o;
          o.limit = limit;
          o.maxDistance = ask.maxDistance;
          MatchList m;
          const Status s = indexed.match(Scope::dictionary(0), ask.strategy, q, o, m);
          ASSERT_EQ(cutModel(expected, limit), shownAnswer(s, m))
              << "strategy " << int(ask.strategy) << " query '" << q << "' limit " << limit;
        }
      }
  compareStrategies(c, Scope::dictionary(0), words, 19);
}

// Case, accents, punctuation, expansions (ß), repeated headwords and
// headwords that collate alike: folded as lookups fold them, the same words.
TEST(QueryIndex, FoldedWordsAnswerAsTheWalk) {
  TempDir dir;
  const std::vector<std::string> words = {
      "Hello!",    "hello",       "HELLO",   "hello",      "Hallo",     "hallo-welt", "Straße", "strasse",
      "Strasser",  "Ärger",       "arger",   "Café",       "cafe",      "co-op",      "coop",   "A Doll's House",
      "house",     "House",       "house",   "houses",     "Haus",      "mouse",      "Mäuse",  "Song of the persecuted man",
      "ñandú",     "naïve",       "naive",   "ab",         "ba",        "abc",        "acb",    "x",
      "xy",        std::string(62, 'z'), std::string(63, 'z'), "zz'z", "œuvre", "oeuvre", "Œuvre"};
  Catalogue c;
  ASSERT_TRUE(c.add(build(dir, "freedict-eng-deu", words)).ok());
  ASSERT_TRUE(c.finish().ok());
  c.buildIndexesAtOnce();
  std::vector<std::string> asked = words;
  for (const char *q : {"HELO", "strase", "STRASSE", "ärger", "Cafe", "cOOp", "hous", "ouse", "use", "SE", "e", "!",
                        "'", "ß", "ss", "uvre", "OE", "dolls", "persecuted", "zzz"})
    asked.push_back(q);
  compareStrategies(c, Scope::dictionary(0), asked, 1);
}

// An answer cut to its first `limit` matches, as a limit cuts it.
std::string cut(const MatchList &all, size_t limit) {
  MatchList m;
  m.matches.assign(all.matches.begin(), all.matches.begin() + ptrdiff_t(std::min(limit, all.matches.size())));
  m.truncated = all.matches.size() > limit || all.truncated;
  return shownAnswer({}, m);
}

// Samples of FreeDict's dictionaries (every 200th key): English, German, and
// Japanese with its readings. The walk answers each query once, whole; the
// index at several limits (five edits, which the index leaves to the walk,
// only on the small dictionaries).
TEST(QueryIndex, FreeDictSamplesAnswerAsTheWalk) {
  const std::string source = "/usr/share/dictd/freedict-";
  for (const char *pair : {"eng-deu", "deu-eng", "jpn-eng"}) {
    std::ifstream index(source + pair + ".index");
    if (!index) GTEST_SKIP() << "FreeDict " << pair << " is not installed (package dict-freedict-" << pair << ")";
    std::vector<std::string> keys;
    size_t n = 0;
    for (std::string line; std::getline(index, line);)
      if (n++ % 200 == 0 && !line.starts_with("00-database")) keys.push_back(line.substr(0, line.find('\t')));
    TempDir dir;
    Catalogue c;
    ASSERT_TRUE(c.add(build(dir, std::string("freedict-") + pair, keys)).ok()) << pair;
    ASSERT_TRUE(c.finish().ok());
    c.buildIndexesAtOnce();
    Session walk(c), indexed(c);
    walk.useReferenceOnly(true);
    for (const Ask &ask : kAsks)
      for (size_t i = 0; ask.maxDistance != 5 && i < keys.size(); i += 461)
        for (const std::string &q : queriesFrom(ask.strategy, keys[i])) {
          MatchOptions o;
          o.maxDistance = ask.maxDistance;
          // Ranking every word, the walk keeps the nearest ten.
          const bool every = ask.maxDistance == kNoDistanceLimit;
          o.limit = every ? 10 : SIZE_MAX;
          MatchList all;
          const Status whole = walk.match(Scope::all(), ask.strategy, q, o, all);
          for (const size_t limit : kLimits) {
            if (limit > o.limit) break;
            MatchOptions l = o;
            l.limit = limit;
            MatchList m;
            const Status s = indexed.match(Scope::all(), ask.strategy, q, l, m);
            // A query cut inside a character is refused by both.
            ASSERT_EQ(whole.ok() ? cut(all, limit) : shownAnswer(whole, {}), shownAnswer(s, m))
                << pair << " strategy " << int(ask.strategy) << " query '" << q << "' limit " << limit;
          }
        }
  }
}

// Two dictionaries of one pair, answered as one merged list.
TEST(QueryIndex, MergedDictionariesAnswerAsTheWalk) {
  TempDir a, b;
  const std::vector<std::string> one = {"house", "houses", "mouse", "horse", "hose", "Haus", "shoe", "use"};
  const std::vector<std::string> two = {"house", "House", "louse", "horses", "whose", "shoes", "user", "us"};
  Catalogue c;
  ASSERT_TRUE(c.add(build(a, "freedict-eng-deu", one)).ok());
  ASSERT_TRUE(c.add(build(b, "freedict-eng-deu", two, "enx")).ok());
  ASSERT_TRUE(c.finish().ok());
  ASSERT_EQ(c.groups().size(), 1u);
  c.buildIndexesAtOnce();
  std::vector<std::string> words = one;
  words.insert(words.end(), two.begin(), two.end());
  compareStrategies(c, Scope::group(0), words, 1);
}

// Sessions on several threads share one catalogue's indexes, built once by
// whichever thread asks first.
TEST(QueryIndex, SessionsOnManyThreadsShareTheIndexes) {
  TempDir dir;
  const std::vector<std::string> words = smallWords();
  Catalogue c;
  ASSERT_NO_FATAL_FAILURE(openIndexed(c, build(dir, "freedict-eng-deu", words)));
  std::vector<std::string> expected;
  {
    Session walk(c);
    walk.useReferenceOnly(true);
    for (size_t i = 0; i < words.size(); i += 11) {
      MatchList m;
      expected.push_back(shownAnswer(walk.match(Scope::all(), Strategy::kFuzzy, words[i], {}, m), m));
    }
  }
  std::vector<std::vector<std::string>> got(4);
  std::vector<std::thread> threads;
  for (auto &mine : got)
    threads.emplace_back([&] {
      Session s(c);
      for (size_t i = 0; i < words.size(); i += 11) {
        MatchList m;
        mine.push_back(shownAnswer(s.match(Scope::all(), Strategy::kFuzzy, words[i], {}, m), m));
      }
    });
  for (std::thread &t : threads) t.join();
  for (const auto &mine : got) EXPECT_EQ(expected, mine);
}

// A one-shot host walks its first whole-list query and builds the index at
// the second; a long-lived one builds it at the first.
TEST(QueryIndex, BuiltAtTheSecondQueryUnlessLongLived) {
  TempDir dir;
  const std::string file = build(dir, "freedict-eng-deu", smallWords());
  for (const bool longLived : {false, true}) {
    Catalogue c;
    ASSERT_TRUE(c.add(file).ok());
    ASSERT_TRUE(c.finish().ok());
    if (longLived) c.buildIndexesAtOnce();
    Session s(c);
    MatchList m;
    ASSERT_TRUE(s.match(Scope::all(), Strategy::kExact, "ab", {}, m).ok());
    EXPECT_FALSE(c.impl().indexes.holds(0, false));
    // A prefix walks little of the list: only a long-lived host builds an index for it.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(s.complete(Scope::all(), "ab", 20, m).ok());
    EXPECT_EQ(c.impl().indexes.holds(0, false), longLived);
    ASSERT_TRUE(s.match(Scope::all(), Strategy::kSuffix, "ab", {}, m).ok());
    EXPECT_EQ(c.impl().indexes.holds(0, false), longLived);
    ASSERT_TRUE(s.match(Scope::all(), Strategy::kLev, "ab", {}, m).ok());
    EXPECT_TRUE(c.impl().indexes.holds(0, false));
  }
}

}  // namespace
