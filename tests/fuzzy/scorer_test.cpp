// The fuzzy scorer and its result list against an independent model: the
// distance by a plain dynamic programme of its own, the list as "every
// distinct candidate nearer than the limit, stably sorted by distance, cut at
// the capacity".
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tarvik/errors.h"
#include "tarvik/fuzzy.h"
#include "tests/fuzzy/FuzzyModel.h"

namespace {

using fuzzytest::Candidate;
using fuzzytest::expectResults;
using fuzzytest::matrixOf;
using fuzzytest::modelResults;
using fuzzytest::osa;
using fuzzytest::U;

struct Search {
  FuzzySearchContext ctx{};
  ~Search() { FuzzySearchClose(&ctx); }
};

const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.c_str()); }
const uint16_t *units(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }

TEST(FuzzyScorer, DistanceIsTheOptimalStringAlignment) {
  struct Case {
    const char *word, *pattern;
    int32_t want;
  };
  const Case kCases[] = {
      {"abcd", "abcd", 0}, {"abdc", "abcd", 1},      {"abcde", "abcd", 1},
      {"", "abcd", 4},     {"ca", "abc", 3},  // a transposed pair is not edited again (OSA, not Damerau)
      {"xyz", "", 3},      {"kitten", "sitting", 3}, {"ba", "ab", 1},
  };
  Search s;
  ASSERT_EQ(FuzzySearchInit(&s.ctx, bytes("x"), 1, 0), 0);
  for (const Case &c : kCases) {
    const std::string w = c.word, p = c.pattern;
    EXPECT_EQ(FuzzySearchSimple(bytes(w), bytes(p), int32_t(w.size() + 1), int32_t(p.size() + 1), matrixOf(s.ctx)),
              c.want)
        << c.word << " / " << c.pattern;
    const std::u16string ww(w.begin(), w.end()), pw(p.begin(), p.end());
    EXPECT_EQ(FuzzySearchSimpleW(units(ww), units(pw), int32_t(ww.size() + 1), int32_t(pw.size() + 1), matrixOf(s.ctx)),
              c.want)
        << c.word << " / " << c.pattern;
  }
  // Random pairs over a small alphabet, up to the longest lengths the matrix holds.
  std::mt19937 rng(7);
  for (int k = 0; k < 3000; ++k) {
    std::string w, p;
    const int wn = int(rng() % 63), pn = int(rng() % 63);
    for (int i = 0; i < wn; ++i) w.push_back(char('a' + rng() % 4));
    for (int i = 0; i < pn; ++i) p.push_back(char('a' + rng() % 4));
    ASSERT_EQ(FuzzySearchSimple(bytes(w), bytes(p), wn + 1, pn + 1, matrixOf(s.ctx)), osa(w, p)) << w << " / " << p;
  }
  // Lengths the 64 x 64 matrix cannot hold are refused, not computed.
  const std::string longer(70, 'a');
  EXPECT_EQ(FuzzySearchSimple(bytes(longer), bytes("a"), 65, 2, matrixOf(s.ctx)), -1);
  EXPECT_EQ(FuzzySearchSimple(bytes("a"), bytes("a"), 0, 2, matrixOf(s.ctx)), -1);
}

TEST(FuzzyScorer, InitialisationAndPatternLimit) {
  Search s;
  const std::string p62(62, 'p'), p63(63, 'p');
  ASSERT_EQ(FuzzySearchInit(&s.ctx, bytes(p62), 4, 0), 0);
  EXPECT_EQ(+s.ctx.patternLength, 63);
  EXPECT_EQ(+s.ctx.maxDistance, TRV_FUZZY_NO_LIMIT);
  EXPECT_EQ(+s.ctx.minDistance, 0);
  EXPECT_EQ(+s.ctx.isWide, 0);
  EXPECT_EQ(+s.ctx.patternSet[uint8_t('p')], 1);
  EXPECT_EQ(+s.ctx.patternSet[uint8_t('q')], 0);
  int32_t corner;
  std::memcpy(&corner, &reinterpret_cast<const uint8_t *>(&s.ctx)[offsetof(FuzzySearchContext, matrix) + 4 * 63], 4);
  EXPECT_EQ(corner, 63);
  FuzzySearchClose(&s.ctx);

  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "UTF-16" : "bytes");
    const std::u16string w63(63, u'p');
    std::memset(&s.ctx, 0x5A, sizeof s.ctx);
    const int rc = wide ? FuzzySearchInitW(&s.ctx, units(w63), 4, 3) : FuzzySearchInit(&s.ctx, bytes(p63), 4, 3);
    EXPECT_EQ(rc, kTrvErrPatternTooLong);
    const FuzzySearchContext zero{};
    EXPECT_EQ(std::memcmp(&s.ctx, &zero, sizeof zero), 0) << "the context is cleared";
  }
  ASSERT_EQ(FuzzySearchInitW(&s.ctx, U(u"ab"), 2, 0), 0);
  EXPECT_EQ(+s.ctx.isWide, 1);
  EXPECT_EQ(+s.ctx.patternLength, 3);
  EXPECT_EQ(FuzzySearchInit(nullptr, bytes("a"), 1, 0), kTrvErrNullArg);
}

// Capacity 1: the first of two candidates at distance 1 stays, the limit falls
// to 1 and every later candidate of distance 1 is turned away.
TEST(FuzzyScorer, FullListLowersTheLimit) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "UTF-16" : "bytes");
    Search s;
    auto offer = [&](const std::string &w, int32_t tag) {
      if (wide) {
        const std::u16string u(w.begin(), w.end());
        FuzzySearchCandidateW(&s.ctx, units(u), int32_t(u.size() + 1), nullptr, 0, tag);
      } else {
        FuzzySearchCandidate(&s.ctx, bytes(w), int32_t(w.size() + 1), tag);
      }
    };
    ASSERT_EQ(wide ? FuzzySearchInitW(&s.ctx, U(u"abcd"), 1, 0) : FuzzySearchInit(&s.ctx, bytes("abcd"), 1, 0), 0);
    offer("abdc", 1);
    offer("abcde", 2);
    EXPECT_EQ(+s.ctx.count, 1);
    EXPECT_EQ(+s.ctx.maxDistance, 1);
    offer("abce", 3);  // distance 1 again: rejected by the lowered limit
    offer("abcd", 4);  // distance 0: replaces the kept result
    ASSERT_EQ(+s.ctx.count, 1);
    if (wide) {
      EXPECT_EQ(fuzzytest::resultsOf(s.ctx)[0].word, u"abcd");
      EXPECT_EQ(+s.ctx.resultsW[0].tag, 4);
    } else {
      EXPECT_STREQ(reinterpret_cast<const char *>(s.ctx.results[0].word), "abcd");
      EXPECT_EQ(+s.ctx.results[0].tag, 4);
      EXPECT_EQ(+s.ctx.results[0].distance, 0);
    }
  }
}

TEST(FuzzyScorer, DuplicatesLongCandidatesAndDisplayWords) {
  Search s;
  ASSERT_EQ(FuzzySearchInit(&s.ctx, bytes("house"), 8, 0), 0);
  FuzzySearchCandidate(&s.ctx, bytes("hose"), 5, 1);
  FuzzySearchCandidate(&s.ctx, bytes("hose"), 5, 2);  // the same word from elsewhere: one result
  const std::string c62(62, 'h'), c63(63, 'h');
  FuzzySearchCandidate(&s.ctx, bytes(c62), 63, 3);
  FuzzySearchCandidate(&s.ctx, bytes(c63), 64, 4);  // 63 characters: never scored
  ASSERT_EQ(+s.ctx.count, 2);
  EXPECT_EQ(+s.ctx.results[0].tag, 1);
  EXPECT_EQ(+s.ctx.results[1].tag, 3);
  FuzzySearchClose(&s.ctx);

  ASSERT_EQ(FuzzySearchInitW(&s.ctx, U(u"house"), 8, 0), 0);
  FuzzySearchCandidateW(&s.ctx, U(u"hose"), 5, U(u"hose\tlong form"), 15, 1);
  FuzzySearchCandidateW(&s.ctx, U(u"hose"), 5, U(u"hose\tlong form"), 15, 1);  // same tag: a duplicate
  FuzzySearchCandidateW(&s.ctx, U(u"hose"), 5, U(u"hose\tlong form"), 15, 2);  // another tag: kept
  const std::u16string d63(63, u'h');
  FuzzySearchCandidateW(&s.ctx, U(u"house"), 6, units(d63), 64, 3);  // display too long: never scored
  ASSERT_EQ(+s.ctx.count, 2);
  EXPECT_EQ(fuzzytest::resultsOf(s.ctx)[0].word, u"hose\tlong form");
  EXPECT_EQ(+s.ctx.resultsW[1].tag, 2);
}

// Random candidates with repeats and a small capacity against the model.
TEST(FuzzyScorer, ResultListMatchesTheModel) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    const bool wide = round % 2;
    const int32_t capacity = int32_t(1 + rng() % 12), maxDistance = int32_t(rng() % 6);
    std::string pattern;
    for (int i = 0, n = int(rng() % 8); i < n; ++i) pattern.push_back(char('a' + rng() % 5));
    std::vector<Candidate> offered;
    for (int k = 0; k < 300; ++k) {
      std::string w;
      for (int i = 0, n = int(rng() % 10); i < n; ++i) w.push_back(char('a' + rng() % 5));
      offered.push_back({w, w, int32_t(rng() % 3)});
    }
    Search s;
    const std::u16string pw(pattern.begin(), pattern.end());
    ASSERT_EQ(wide ? FuzzySearchInitW(&s.ctx, units(pw), capacity, maxDistance)
                   : FuzzySearchInit(&s.ctx, bytes(pattern), capacity, maxDistance),
              0);
    for (const Candidate &c : offered) {
      if (wide) {
        FuzzySearchCandidateW(&s.ctx, units(c.scored), int32_t(c.scored.size() + 1), nullptr, 0, c.tag);
      } else {
        const std::string b(c.scored.begin(), c.scored.end());  // the model widened the bytes
        FuzzySearchCandidate(&s.ctx, bytes(b), int32_t(b.size() + 1), c.tag);
      }
    }
    SCOPED_TRACE("round " + std::to_string(round) + " pattern " + pattern);
    expectResults(s.ctx, modelResults(offered, pattern, capacity, maxDistance, wide));
  }
}

}  // namespace
