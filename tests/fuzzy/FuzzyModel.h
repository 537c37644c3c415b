// The independent model of a fuzzy search: the distance by a plain dynamic
// programme over whole strings, and the result list as "every distinct
// candidate nearer than the limit, stably sorted by distance, cut at the
// capacity". Byte words are modelled as UTF-16 with one unit per byte.
#ifndef TARVIK_TESTS_FUZZY_MODEL_H
#define TARVIK_TESTS_FUZZY_MODEL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tarvik/fuzzy.h"

namespace fuzzytest {

// Optimal string alignment distance (each character in at most one edit).
template <class Text>
int osa(const Text &a, const Text &b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = 0; i <= n; ++i) d[i][0] = int(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = int(j);
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + cost);
    }
  return d[n][m];
}

inline std::u16string widen(const std::string &bytes) {
  std::u16string out;
  for (char c : bytes) out.push_back(char16_t(uint8_t(c)));
  return out;
}

// One offer: the text scored, the text recorded, the tag.
struct Candidate {
  std::u16string scored, display;
  int32_t tag;
  Candidate(std::u16string s, std::u16string d, int32_t t) : scored(std::move(s)), display(std::move(d)), tag(t) {}
  Candidate(const std::string &s, const std::string &d, int32_t t) : Candidate(widen(s), widen(d), t) {}
};

struct Result {
  std::u16string word;
  int32_t distance, tag;
};

inline std::vector<Result> modelResults(const std::vector<Candidate> &offered, const std::u16string &pattern,
                                        int32_t capacity, int32_t maxDistance, bool wide) {
  const int limit = maxDistance == 0 ? TRV_FUZZY_NO_LIMIT : maxDistance;
  std::vector<Result> all;
  std::set<std::tuple<std::u16string, int32_t, int>> seen;
  for (const Candidate &c : offered) {
    if (c.scored.size() + 1 > TRV_FUZZY_MAX_LENGTH || c.display.size() + 1 > TRV_FUZZY_MAX_LENGTH) continue;
    const int d = osa(c.scored, pattern);
    if (d >= limit) continue;
    if (!seen.insert({c.display, wide ? c.tag : 0, d}).second) continue;
    all.push_back({c.display, d, c.tag});
  }
  std::stable_sort(all.begin(), all.end(), [](const Result &a, const Result &b) { return a.distance < b.distance; });
  if (all.size() > size_t(std::max(capacity, 0))) all.resize(size_t(std::max(capacity, 0)));
  return all;
}
inline std::vector<Result> modelResults(const std::vector<Candidate> &offered, const std::string &pattern,
                                        int32_t capacity, int32_t maxDistance, bool wide) {
  return modelResults(offered, widen(pattern), capacity, maxDistance, wide);
}

// The context's result list, as the model writes it.
inline std::vector<Result> resultsOf(const FuzzySearchContext &ctx) {
  std::vector<Result> out;
  for (int32_t k = 0; k < ctx.count; ++k) {
    Result r;
    if (ctx.isWide) {
      const FuzzyResultW &e = ctx.resultsW[k];
      for (int i = 0; i < TRV_FUZZY_WORD_UNITS && e.word[i]; ++i) r.word.push_back(char16_t(e.word[i]));
      r.distance = e.distance;
      r.tag = e.tag;
    } else {
      const FuzzyResult &e = ctx.results[k];
      for (int i = 0; i < TRV_FUZZY_WORD_UNITS && e.word[i]; ++i) r.word.push_back(char16_t(e.word[i]));
      r.distance = e.distance;
      r.tag = e.tag;
    }
    out.push_back(r);
  }
  return out;
}

inline std::string show(const std::u16string &s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? std::string(1, char(c)) : "\\u" + std::to_string(unsigned(c));
  return out;
}

inline void expectResults(const FuzzySearchContext &ctx, const std::vector<Result> &want) {
  const std::vector<Result> got = resultsOf(ctx);
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(show(got[k].word), show(want[k].word)) << "result " << k;
    EXPECT_EQ(got[k].distance, want[k].distance) << "result " << k;
    EXPECT_EQ(got[k].tag, want[k].tag) << "result " << k;
  }
}

// The context's matrix, for the distance functions (any alignment).
inline void *matrixOf(FuzzySearchContext &ctx) {
  return reinterpret_cast<uint8_t *>(&ctx) + offsetof(FuzzySearchContext, matrix);
}
inline const uint16_t *U(const char16_t *s) { return reinterpret_cast<const uint16_t *>(s); }

}  // namespace fuzzytest

#endif
