// The merged word list against the model, on every member set: each merged
// index both ways, stepping across groups, positioning by text with and
// without the exact-match preference, the last index before the end,
// translations from their own dictionaries (also of a frozen state), and
// wildcard walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvik/collation.h"
#include "tarvik/errors.h"
#include "tarvik/merge.h"
#include "tests/decoder/DictFixture.h"
#include "tests/merge/MergeFixture.h"
#include "tests/merge/MergeSets.h"

namespace mergetest {
namespace {

using trvtest::units;

// Units above 255 become '?', so the result can lose information. Callers compare it with a plain
// copy of the text and skip the text when the two differ.
std::string narrow(const std::u16string &s) {
  std::string out;
  for (char16_t c : s) out.push_back(char(c < 256 ? c : '?'));
  return out;
}

// Fixture for the tests that run on each member set. The helpers hide whether the merge works in
// 16-bit units or in bytes: both kinds of word come back as UTF-16, so one expectation serves both
// modes.
class MergedList : public SetTest {
 protected:

  const Model &model() const { return set->model; }
  const std::vector<Head> &heads() const { return set->model.heads(); }

  // Positions by index in the merge's mode; the word as UTF-16 (bytes as
  // Latin-1).
  int byIndex(int32_t i, uint16_t *count, std::u16string *word, bool *isNull) {
    return wordByIndex(ctx, wide, i, count, word, isNull);
  }
  int next(std::u16string *word, bool *isNull) { return nextWord(ctx, wide, word, isNull); }
  int byText(const std::u16string &q, std::u16string *word) {
    int rc;
    if (wide) {
      const uint16_t *w = nullptr;
      rc = MergeGetWordByTextW(ctx, p16(q), &w);
      *word = units(w);
    } else {
      // The out pointer and the narrowed query live in this branch, so the found word is turned
      // into UTF-16 here, before either goes out of scope.
      const uint8_t *w = nullptr;
      const std::string b = narrow(q);
      rc = MergeGetWordByText(ctx, p8(b), &w);
      *word = latin(w);
    }
    return rc;
  }

  // The merged index i must stand in group 0 as the model says.
  void expectAt(int32_t i) {
    // A headword takes one merged index for each member that has it, from start upwards. With
    // start 10 and three members, indexes 10, 11 and 12 belong to the same head: asking for 11
    // must report a count of 3, a current index of 10 and a null word, while asking for 10 also
    // returns the word.
    const Head &h = heads()[model().headAt(i)];
    uint16_t count = 0;
    std::u16string w;
    bool isNull = false;
    ASSERT_EQ(byIndex(i, &count, &w, &isNull), kTrvOk) << "index " << i;
    EXPECT_EQ(count, h.members.size()) << "index " << i;
    EXPECT_EQ(MergeGetCurrentIndex(ctx), h.start) << "index " << i;
    EXPECT_EQ(MergeGetNumberOfTranslation(ctx), h.members.size()) << "index " << i;
    if (i == h.start) {
      EXPECT_FALSE(isNull) << "index " << i;
      EXPECT_EQ(w, h.word) << "index " << i;
    } else {
      EXPECT_TRUE(isNull) << "index " << i << " inside its group";
    }
  }

  // Texts to look up: every headword, its prefixes and case variants, texts
  // just after it, and texts before and beyond all words.
  std::vector<std::u16string> probes() const {
    // The texts with a TAB and the mixed-case ones probe how the first part, the second part and
    // letter case weigh in the order, even where a set has no such words.
    std::vector<std::u16string> out = {u"",           u"0",           u"zzzzzzzz", u"Z",    u"A",
                                       u"haus",       u"HAus",        u"Bank\tx",  u"BANK", u"bank\triver",
                                       u"Bank\tseat", u"bank\tmoney", u"bank\tzzz"};
    // This character does not fit a byte, so it is a probe for Unicode merges only.
    if (wide) out.push_back(u"\u9FA5\u9FA5");
    for (const Head &h : heads()) {
      const std::u16string &w = h.word;
      out.push_back(w);
      // Proper prefixes only, since the whole word is already in: "haus" adds "h", "ha" and "hau".
      for (size_t n = 1; n < w.size(); ++n) out.push_back(w.substr(0, n));
      out.push_back(w + u"a");
      std::u16string up = w, down = w;
      // Only ASCII letters change case here; an umlaut stays as it is in both variants.
      for (char16_t &c : up) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
      for (char16_t &c : down) c = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
      out.insert(out.end(), {up, down});
      std::u16string after = w;
      // Raising the last unit gives a near neighbour that is usually not in the list: "haus"
      // becomes "haut". The check for an empty word is needed because back() has no meaning on
      // one.
      if (!after.empty()) ++after.back();
      out.push_back(after);
    }
    return out;
  }
};

TEST_P(MergedList, EveryIndexAscendingDescendingAndScattered) {
  const int32_t n = model().wordCount();
  // The assertions inside expectAt return only from expectAt. The wrapper makes a fatal failure
  // there end the test too, instead of repeating it for each later index.
  for (int32_t i = 0; i < n; ++i) ASSERT_NO_FATAL_FAILURE(expectAt(i));
  for (int32_t i = n - 1; i >= 0; --i) ASSERT_NO_FATAL_FAILURE(expectAt(i));
  uint32_t x = 17;
  for (int k = 0; k < 300; ++k) {
    // A fixed seed makes the jumps the same on each run. The shift drops the low bits, which
    // repeat quickly in a generator of this kind. The first value is 1579902326, shifted 6171493,
    // so a list of 100 indexes would be entered at 93.
    x = x * 1103515245u + 12345u;
    ASSERT_NO_FATAL_FAILURE(expectAt(int32_t((x >> 8) % uint32_t(n))));
  }
  // Out of range: nothing found, the code says so.
  for (int32_t bad : {-1, n, n + 5}) {
    uint16_t count = 0;
    std::u16string w;
    bool isNull = false;
    // n is the first index past the end, and -1 is what an unpositioned merge reports as its
    // current index; neither may be accepted as a target.
    EXPECT_EQ(byIndex(bad, &count, &w, &isNull), kTrvErrIndexRange) << bad;
    EXPECT_TRUE(isNull) << bad;
  }
}

TEST_P(MergedList, StepsThroughEveryHeadwordAndStopsAtTheEnd) {
  // From the unpositioned merge: the first step gives the smallest headword.
  EXPECT_EQ(MergeGetCurrentIndex(ctx), -1);
  std::u16string w;
  bool isNull = false;
  // A step moves by whole groups, not by single indexes: after a headword at 10 with three
  // members, the current index must be 13.
  for (size_t h = 0; h < heads().size(); ++h) {
    ASSERT_EQ(next(&w, &isNull), kTrvOk) << "headword " << h;
    ASSERT_FALSE(isNull);
    ASSERT_EQ(w, heads()[h].word) << "headword " << h;
    ASSERT_EQ(MergeGetCurrentIndex(ctx), heads()[h].start);
    ASSERT_EQ(MergeGetNumberOfTranslation(ctx), heads()[h].members.size());
  }
  // The step past the last headword must fail and also give a null word, so a caller can't mistake
  // the old word for a new one.
  EXPECT_EQ(next(&w, &isNull), kTrvErrIndexRange);
  EXPECT_TRUE(isNull);
  // From positions reached by index, backwards through the list.
  for (size_t h = heads().size() - 1; h-- > 0;) {
    uint16_t count;
    // h runs from the last but one headword down to the first, so h + 1 exists in each round. Each
    // round places the merge anew, which shows that a step depends on the position reached by
    // index and not on earlier steps.
    ASSERT_EQ(byIndex(heads()[h].start, &count, &w, &isNull), kTrvOk);
    ASSERT_EQ(next(&w, &isNull), kTrvOk) << "after headword " << h;
    ASSERT_EQ(w, heads()[h + 1].word) << "after headword " << h;
    ASSERT_EQ(MergeGetCurrentIndex(ctx), heads()[h + 1].start);
  }
}

// Checks the search against the model's own search, then takes one step to see that all members
// were left in a state from which the list continues correctly.
TEST_P(MergedList, PositionsAtTheFirstHeadwordNotBelowAText) {
  int step = 0;
  for (const std::u16string &q : probes()) {
    // In byte mode a query with a unit above 255 can't be passed on unchanged, so it is left out.
    if (!wide && narrow(q) != std::string(q.begin(), q.end())) continue;
    // From wherever the last move or a distant index left the merge.
    if (++step % 5 == 0) {
      uint16_t count;
      std::u16string w;
      bool isNull;
      // Each fifth probe first jumps elsewhere, so the search does not start only from where the
      // previous probe ended. In a list of 40 indexes, step 5 goes to 35 and step 10 to 70 % 40 =
      // 30.
      ASSERT_EQ(byIndex(int32_t(step * 7 % model().wordCount()), &count, &w, &isNull), kTrvOk);
    }
    // want is an index into heads() and is used below without a bounds check. The model must
    // therefore name an existing headword even for a text beyond all words, and the merge must
    // answer kTrvOk for it.
    const size_t want = wide ? model().textPosition(q) : model().textPositionBytes(narrow(q));
    std::u16string w;
    ASSERT_EQ(byText(q, &w), kTrvOk) << testing::PrintToString(q);
    ASSERT_EQ(w, heads()[want].word) << "query " << testing::PrintToString(q);
    ASSERT_EQ(MergeGetCurrentIndex(ctx), heads()[want].start) << testing::PrintToString(q);
    // The list goes on from there.
    bool isNull;
    // At the last headword there is nothing to step to, so the step is checked only before it.
    if (want + 1 < heads().size()) {
      ASSERT_EQ(next(&w, &isNull), kTrvOk);
      ASSERT_EQ(w, heads()[want + 1].word) << "after query " << testing::PrintToString(q);
    }
  }
  if (wide) {
    const uint16_t *w = nullptr;
    EXPECT_EQ(MergeGetWordByTextW(ctx, nullptr, &w), kTrvErrNullArgument);
    EXPECT_EQ(w, nullptr);
  } else {
    const uint8_t *w = nullptr;
    EXPECT_EQ(MergeGetWordByText(ctx, nullptr, &w), kTrvErrNullArgument);
    EXPECT_EQ(w, nullptr);
  }
}

// Where the exact-match preference ends and what it counts.
struct Smart {
  // An index into the model's heads, not a merged index; the merged one is that head's start.
  size_t head;
  int32_t count;  // -1: not given
};

// Works in two passes from the plain search position p0. The first passes over headwords whose
// first part is equal to the query's under the tables but spelled differently; the second runs
// through those whose first part is spelled the same. If the second finds none, the answer is p0
// with the steps of the first pass: for "BANK" on "bank" followed by "banner", with case ignored
// by the tables, that is p0 and 1.
Smart smartModel(const Model &m, const std::u16string &q, bool withCount) {
  const auto &hs = m.heads();
  auto equalTables = [&](const std::u16string &a, const std::u16string &b) {
    // The result is read as a signed 16-bit value, as in the other comparisons here. When the
    // merge has a second table, both must call the texts equal.
    return int16_t(StrWCMP(p16(a), p16(b), m.table())) == 0 &&
           (!m.second() || int16_t(StrWCMP(p16(a), p16(b), m.second())) == 0);
  };
  const size_t p0 = m.textPosition(q);
  size_t h = p0;
  const std::u16string Q = firstPart(q);
  std::u16string A = firstPart(hs[h].word);
  int32_t s = 0;
  // The loop ends at the first exact spelling, at the first headword no longer equal, or at the
  // last headword, so leaving it does not yet mean a match. The next loop tests for that.
  while (equalTables(Q, A) && Q != A && h + 1 < hs.size()) {
    A = firstPart(hs[++h].word);
    ++s;
  }
  int32_t k = 0;
  size_t r = h;
  // A headword equal to the whole query wins at once with count 1, however many were passed before
  // it. Without a count, the first headword sharing the first part is enough. Otherwise the last
  // one sharing it is taken: if p0 is "bank\tmoney", followed by "bank\triver", "bank\tseat" and
  // "banner", the query "bank\tabc" gives "bank\tseat" and 3.
  while (Q == A) {
    if (q == hs[h].word) return {h, withCount ? 1 : -1};
    if (!withCount) return {h, -1};
    r = h;
    // Leaves before k is raised, so a run that reaches the end of the list counts one less than it
    // has: three headwords there give 2. The merge is held to this same count.
    if (h + 1 >= hs.size()) break;
    A = firstPart(hs[++h].word);
    ++k;
  }
  return k == 0 ? Smart{p0, s} : Smart{r, k};
}

// Byte mode compares whole words, not first parts, uses one table and gives no count.
Smart smartBytesModel(const Model &m, const std::string &q) {
  const auto &hs = m.heads();
  const size_t p0 = m.textPositionBytes(q);
  size_t h = p0;
  while (int16_t(StrCMP(p8(hs[h].bytes), p8(q), m.table())) == 0 && hs[h].bytes != q && h + 1 < hs.size()) ++h;
  // The loop also stops at the end of the equal run or of the list, so the spelling is tested once
  // more; without an exact form the plain position stands.
  return {hs[h].bytes == q ? h : p0, -1};
}

TEST_P(MergedList, PrefersTheExactFormAmongCollationEqualHeadwords) {
  for (const std::u16string &q : probes()) {
    if (wide) {
      // Both ways are run because a null count pointer can change the position as well: the search
      // then stops at the first headword with the query's first part.
      for (bool withCount : {true, false}) {
        const Smart want = smartModel(model(), q, withCount);
        const uint16_t *w = nullptr;
        // The model never yields -7, so a count the call did not write would show as a mismatch.
        int32_t count = -7;
        ASSERT_EQ(MergeGetWordByText_SmartW(ctx, p16(q), &w, withCount ? &count : nullptr), kTrvOk);
        ASSERT_EQ(units(w), heads()[want.head].word) << testing::PrintToString(q) << " count " << withCount;
        ASSERT_EQ(MergeGetCurrentIndex(ctx), heads()[want.head].start) << testing::PrintToString(q);
        if (withCount) {
          EXPECT_EQ(count, want.count) << testing::PrintToString(q);
        }
      }
    } else {
      const std::string b = narrow(q);
      if (b != std::string(q.begin(), q.end())) continue;
      const Smart want = smartBytesModel(model(), b);
      const uint8_t *w = nullptr;
      ASSERT_EQ(MergeGetWordByText_Smart(ctx, p8(b), &w), kTrvOk);
      ASSERT_EQ(latin(w), heads()[want.head].word) << b;
      ASSERT_EQ(MergeGetCurrentIndex(ctx), heads()[want.head].start) << b;
    }
  }
}

TEST_P(MergedList, LastIndexWithoutEnd) {
  if (!wide) GTEST_SKIP() << "a Unicode-mode operation";
  const int32_t n = model().wordCount();
  // Literally: walk back c headwords from the end.
  auto want = [&](int32_t c) {
    // The count is compared with the number of indexes, not of headwords; a larger count gives the
    // start of the list.
    if (n < c) return 0;
    int32_t s = 0;
    // Each step takes off the whole group that holds index n - s - 1. With groups of 1, 3 and 2
    // indexes, n is 6: a count of 1 gives 4 and a count of 2 gives 1. A count of 3 gives 1 as
    // well, because s is then 5 and the condition s < n - 1 ends the loop.
    for (int32_t k = 0; k < c && s < n - 1; ++k) s += int32_t(heads()[model().headAt(n - s - 1)].members.size());
    return n - s;
  };
  // The counts include the number of headwords, the number of indexes and values just and far
  // above it, so both the walk and the early return of 0 are reached.
  for (int32_t c : {1, 2, 3, 7, int32_t(heads().size()), n, n + 1, n + 50}) {
    int32_t out = -5;
    ASSERT_EQ(MergeGetLastIndexWithoutEnd(ctx, c, &out), kTrvOk) << c;
    EXPECT_EQ(out, want(c)) << "count " << c;
  }
}

// For each translation of a headword, the dictionary is asked for in several ways: by translation
// index, by delivery and by merged index. All must name the member the model lists at that place.
TEST_P(MergedList, EveryTranslationComesFromItsOwnDictionary) {
  Recorder &rec = set->recorder;
  for (size_t hi = 0; hi < heads().size(); ++hi) {
    const Head &h = heads()[hi];
    uint16_t count;
    std::u16string w;
    bool isNull;
    ASSERT_EQ(byIndex(h.start, &count, &w, &isNull), kTrvOk);
    for (uint32_t j = 0; j < h.members.size(); ++j) {
      const Member &m = set->members[h.members[j]];
      const uint32_t id = identifier(m.id);
      EXPECT_EQ(MergeGetDictIDByTranslationIndex(ctx, j), id);
      // The recorder keeps adding calls through the whole test, so the size before the delivery
      // marks where this one begins.
      const size_t from = rec.calls.size();
      uint32_t dictIndex = 99;
      ASSERT_EQ(MergeGetCurrentTranslation(ctx, j, &dictIndex), kTrvOk) << "headword " << hi << " translation " << j;
      // Two different numbers identify a member: its place in the merge, returned here, and its
      // dictionary id, carried by the delivered piece.
      EXPECT_EQ(dictIndex, h.members[j]);
      const auto pieces = rec.pieces(from);
      ASSERT_EQ(pieces.size(), 1u) << "headword " << hi;
      EXPECT_EQ(pieces[0].dictId, id);
      // The piece names the member and its own word (which the merge shows
      // for the lowest member only).
      EXPECT_EQ(pieces[0].text.substr(0, m.id.size() + 1), trvtest::widen(m.id + ":")) << "headword " << hi;
      EXPECT_EQ(firstPart(pieces[0].text.substr(m.id.size() + 1)).size() > 0, true);
      uint32_t testId = 0;
      // start + j is the merged index of the j-th member of the group. The call looks at that
      // index without moving the current one, which the last check of this loop holds it to.
      ASSERT_EQ(MergeTestWord(ctx, h.start + int32_t(j), &testId), kTrvOk);
      EXPECT_EQ(testId, id) << "headword " << hi << " member " << j;
      EXPECT_EQ(MergeGetCurrentIndex(ctx), h.start);
    }
    const uint32_t past = uint32_t(h.members.size());
    // One past the last translation: the id lookup has no code to return and answers 0, while the
    // delivery reports the range error.
    EXPECT_EQ(MergeGetDictIDByTranslationIndex(ctx, past), 0u);
    EXPECT_EQ(MergeGetCurrentTranslation(ctx, past, nullptr), kTrvErrTranslationRange);
    // Delivery leaves the list where it stood.
    ASSERT_EQ(next(&w, &isNull), hi + 1 < heads().size() ? kTrvOk : kTrvErrIndexRange);
    if (hi + 1 < heads().size()) {
      ASSERT_EQ(w, heads()[hi + 1].word);
    }
  }
  uint32_t testId = 5;
  EXPECT_EQ(MergeTestWord(ctx, model().wordCount(), &testId), kTrvErrIndexRange);
  // testId was set to 5 above, so 0 proves that the failing call cleared it.
  EXPECT_EQ(testId, 0u);
  EXPECT_EQ(MergeTestWord(ctx, -1, &testId), kTrvErrIndexRange);
  EXPECT_EQ(MergeGetDictIDByTranslationIndex(nullptr, 0), 0u);
  EXPECT_EQ(MergeGetCurrentTranslation(nullptr, 0, nullptr), kTrvErrNullContext);

  // The callback's own code ends a delivery and is the result; the list
  // stays where it stood.
  const Head &last = heads().back();
  uint16_t count;
  std::u16string w;
  bool isNull;
  ASSERT_EQ(byIndex(last.start, &count, &w, &isNull), kTrvOk);
  // The earlier deliveries are still recorded, so the stop is set at their present number to hit
  // the very next call. It is switched off again before the second delivery, which must then
  // arrive complete.
  rec.stopAfter = int(rec.calls.size());
  rec.stopWith = 777;
  EXPECT_EQ(MergeGetCurrentTranslation(ctx, 0, nullptr), 777);
  rec.stopAfter = -1;
  EXPECT_EQ(MergeGetCurrentIndex(ctx), last.start);
  const size_t from = rec.calls.size();
  ASSERT_EQ(MergeGetCurrentTranslation(ctx, 0, nullptr), kTrvOk);
  EXPECT_EQ(rec.pieces(from).size(), 1u);
}

// A frozen state must keep its own position: translations are fetched through it while the list
// stands at another headword, and the list must not move because of that.
TEST_P(MergedList, FrozenStatesDeliverTheirHeadwordAfterOtherMoves) {
  Recorder &rec = set->recorder;
  const size_t count = heads().size();
  std::vector<size_t> frozen;
  // Takes about a dozen headwords spread over the list: with 100 the stride is 8, giving 0, 8 and
  // so on up to 96. The lower limit of 1 matters for fewer than 12, where a stride of 0 would
  // never end the loop.
  for (size_t h = 0; h < count; h += std::max<size_t>(1, count / 12)) frozen.push_back(h);
  for (size_t hi : frozen) {
    const Head &h = heads()[hi];
    uint16_t c;
    std::u16string w;
    bool isNull;
    ASSERT_EQ(byIndex(h.start, &c, &w, &isNull), kTrvOk);
    MergeState *state = nullptr;
    ASSERT_EQ(MergeGetCurrentState(ctx, &state), kTrvOk);
    ASSERT_NE(state, nullptr);
    // The unary plus hands the check a copy of the value instead of a reference to the field
    // inside the state.
    EXPECT_EQ(+state->currentIndex, h.start);
    // Elsewhere in the list, by index and by text.
    const size_t other = (hi * 7 + 3) % count;
    // The other place is derived from hi to scatter the moves: with 100 headwords, state 8 is read
    // while the list stands at 59.
    ASSERT_EQ(byIndex(heads()[other].start, &c, &w, &isNull), kTrvOk);
    for (uint32_t j = 0; j < h.members.size(); ++j) {
      const Member &m = set->members[h.members[j]];
      const size_t from = rec.calls.size();
      uint32_t dictIndex = 99;
      ASSERT_EQ(MergeGetTranslation(ctx, state, j, &dictIndex), kTrvOk) << "frozen " << hi << " translation " << j;
      EXPECT_EQ(dictIndex, h.members[j]);
      const auto pieces = rec.pieces(from);
      ASSERT_EQ(pieces.size(), 1u);
      EXPECT_EQ(pieces[0].dictId, identifier(m.id));
      EXPECT_EQ(pieces[0].text.substr(0, m.id.size() + 1), trvtest::widen(m.id + ":"));
      // The delivered word is the frozen headword (equal under the merge).
      bool startSeen = false;
      for (size_t k = from; k < rec.calls.size(); ++k)
        if (rec.calls[k].code == TRV_TRANSLATION_START) {
          startSeen = true;
          // Members may spell a shared headword differently, so the delivered word is compared
          // with the merge's own ordering, where 0 means equal, and not letter by letter.
          EXPECT_EQ(model().full(rec.calls[k].text, narrow(rec.calls[k].text), h.word, h.bytes), 0)
              << "frozen " << hi << " delivered " << testing::PrintToString(rec.calls[k].text);
        }
      // Without a start call the loop above would check nothing and the test would pass unnoticed.
      EXPECT_TRUE(startSeen);
    }
    EXPECT_EQ(MergeGetTranslation(ctx, state, uint32_t(h.members.size()), nullptr), kTrvErrTranslationRange);
    // The list continues where it stood.
    EXPECT_EQ(MergeGetCurrentIndex(ctx), heads()[other].start);
    if (other + 1 < count) {
      ASSERT_EQ(next(&w, &isNull), kTrvOk);
      EXPECT_EQ(w, heads()[other + 1].word) << "frozen " << hi << ", list at " << other;
    }
    MergeFreeState(state);
  }
  EXPECT_EQ(MergeGetTranslation(ctx, nullptr, 0, nullptr), kTrvErrNullState);
  EXPECT_EQ(MergeGetTranslation(nullptr, nullptr, 0, nullptr), kTrvErrNullContext);
  // The pointer starts as a non-null dummy, so the null found afterwards must have been written by
  // the failing call.
  MergeState *state = reinterpret_cast<MergeState *>(1);
  EXPECT_EQ(MergeGetCurrentState(nullptr, &state), kTrvErrNullContext);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(MergeGetCurrentState(ctx, nullptr), kTrvErrNullArg);
  MergeFreeState(nullptr);
}

// Wildcards: the pattern prepared as the walk prepares it, then matched with
// the real meaning of "*" and "?" (not the matcher's scan).
std::u16string preparePattern(std::u16string p) {
  // A quote at either end ties the pattern to that end of the word and is removed; an end without
  // one gets a star. So ab becomes *ab*, "a becomes a* and h" becomes *h. A single quote alone is
  // used up by the first test, and the emptied pattern then becomes *.
  if (!p.empty() && p.back() == u'"') {
    p.pop_back();
  } else {
    p.push_back(u'*');
  }
  if (!p.empty() && p.front() == u'"') {
    p.erase(0, 1);
  } else {
    p.insert(p.begin(), u'*');
  }
  std::u16string out;
  // Runs of stars shrink to one: the pattern * first grows to *** and ends as * again.
  for (char16_t c : p)
    if (!(c == u'*' && !out.empty() && out.back() == u'*')) out.push_back(c);
  return out;
}

// Fills a table in which m[i][j] says whether the first i pattern characters match the first j
// text characters. It tries all splits, so it needs no backtracking and can serve as the reference
// for the merge's matchers.
bool wildMatch(const std::u16string &p, const std::u16string &t, const std::function<bool(char16_t, char16_t)> &eq) {
  std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(t.size() + 1, 0));
  m[0][0] = 1;
  for (size_t i = 1; i <= p.size(); ++i) {
    for (size_t j = 0; j <= t.size(); ++j) {
      if (p[i - 1] == u'*') {
        // A star either stands for nothing, which is the row above, or takes one more character,
        // which is the cell to the left; that cell is ready because j ascends. For a*c on abcbc,
        // the star's row holds from j = 1 to 5, so the row of c holds at 3 and 5, and 5 is the
        // whole text.
        m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
      } else if (j > 0) {
        // Column 0 stays 0 for an ordinary character or a question mark, since both need a
        // character to match.
        m[i][j] = m[i - 1][j - 1] && (p[i - 1] == u'?' || eq(p[i - 1], t[j - 1]));
      }
    }
  }
  return m[p.size()][t.size()];
}

struct WalkCall {
  int32_t dictionary, index;
  std::u16string word;
  bool matched;
};
// Collects what a wildcard walk reports. The test passes its address as the user pointer, and wide
// tells the callback whether the word points to 16-bit units or to bytes.
struct Walk {
  bool wide;
  std::vector<WalkCall> calls;
  int stopAfter = -1;
  static int callback(int32_t d, int32_t i, const void *word, void *user) {
    auto &w = *static_cast<Walk *>(user);
    WalkCall c{d, i, {}, word != nullptr};
    if (word) c.word = w.wide ? units(static_cast<const uint16_t *>(word)) : latin(static_cast<const uint8_t *>(word));
    w.calls.push_back(c);
    // With stopAfter 4, the fifth call answers 4242 and the others 0; a negative value never stops
    // the walk.
    return w.stopAfter >= 0 && int(w.calls.size()) == w.stopAfter + 1 ? 4242 : 0;
  }
};

TEST_P(MergedList, WildcardWalksReportEveryHeadwordAndStopWhenAsked) {
  const void *table = model().table();
  // Characters match when they are the same, when they are a capital and its small letter 0x20
  // apart in the Latin, Cyrillic or Greek range, or when the merge's sort table gives them the
  // same weight. The pairs are tried in both directions.
  auto caseless = [&](char16_t a, char16_t b) {
    if (a == b) return true;
    auto partners = [](char16_t x, char16_t y, char16_t lo, char16_t hi) {
      return x >= lo && x <= hi && y == x + 0x20;
    };
    if (partners(a, b, u'A', u'Z') || partners(b, a, u'A', u'Z') || partners(a, b, 0x410, 0x42F) ||
        partners(b, a, 0x410, 0x42F) || partners(a, b, 0x391, 0x3A9) || partners(b, a, 0x391, 0x3A9))
      return true;
    const auto *header = static_cast<const CmpWideHeader *>(table);
    const auto *entries = reinterpret_cast<const CmpSimpleEntry *>(static_cast<const uint8_t *>(table) + 20);
    const uint16_t ma = GetMass(a, entries, header->simpleCount, header->lookupMode, 0);
    const uint16_t mb = GetMass(b, entries, header->simpleCount, header->lookupMode, 0);
    // A weight of 0 does not count as a match; otherwise two unrelated characters that both have 0
    // would be taken as equal.
    return ma != 0 && ma == mb;
  };
  auto exact = [](char16_t a, char16_t b) { return a == b; };
  const std::vector<std::u16string> patterns = {
      u"ab",  u"a?c",   u"*", u"b*d",   u"?",     u"\"a",      u"h\"",   u"\"ab\"",   u"\"a*\"",   u"*?h",
      u"zzz", u"a*?b?", u"A", u"\"?\"", u"e*e*e", u"\"haus\"", u"money", u"\"seat\"", u"\"bank\"", u"ÄPF"};
  for (const std::u16string &pattern : patterns) {
    SCOPED_TRACE(testing::PrintToString(pattern));
    const std::u16string prepared = preparePattern(pattern);
    Walk walk{wide, {}};
    if (wide) {
      ASSERT_EQ(MergeSearchTextW(ctx, p16(pattern), Walk::callback, &walk), kTrvOk);
    } else {
      const std::string b = narrow(pattern);
      ASSERT_EQ(MergeSearchText(ctx, p8(b), Walk::callback, &walk), kTrvOk);
    }
    // The walk reports headwords that do not match too, with a null word, so call h always belongs
    // to headword h.
    ASSERT_EQ(walk.calls.size(), heads().size());
    for (size_t h = 0; h < heads().size(); ++h) {
      const Head &head = heads()[h];
      const WalkCall &c = walk.calls[h];
      EXPECT_EQ(c.index, head.start);
      bool want;
      // In Unicode mode each part around the TAB is matched by itself and letter case is ignored;
      // in byte mode the word is matched as a whole and by exact codes.
      if (wide) {
        const std::u16string first = firstPart(head.word);
        const size_t tab = head.word.find(u'\t');
        const std::u16string second = tab == std::u16string::npos ? u"" : head.word.substr(tab + 1);
        want = wildMatch(prepared, first, caseless) || (!second.empty() && wildMatch(prepared, second, caseless));
      } else {
        want = wildMatch(prepared, head.word, exact);
      }
      ASSERT_EQ(c.matched, want) << "headword " << testing::PrintToString(head.word);
      if (want) {
        EXPECT_EQ(c.word, head.word);
        // A match names the first member of the headword's group; a headword that does not match
        // is reported with 0 in this place.
        EXPECT_EQ(c.dictionary, int32_t(head.members[0]));
      } else {
        EXPECT_EQ(c.dictionary, 0);
      }
    }
  }
  // A callback that answers non-zero ends the walk with its code.
  Walk walk{wide, {}, 4};
  const int rc = wide ? MergeSearchTextW(ctx, p16(u"*"), Walk::callback, &walk)
                      : MergeSearchText(ctx, p8("*"), Walk::callback, &walk);
  // The code comes from the fifth call, so this expects at least five headwords in the set.
  EXPECT_EQ(rc, 4242);
  EXPECT_EQ(walk.calls.size(), std::min<size_t>(5, heads().size()));
}

// The matchers themselves on texts that need backtracking, stars next to
// question marks and case partners of three scripts.
TEST(MergeMatch, WildcardMatchersAgreeWithTheMeaningOfTheirPatterns) {
  MergeSet set(kSets[2].make(),
               true);  // a Unicode merge: its sort table serves the caseless matcher
  std::string error;
  // The order matters: the dictionaries must be compiled before the merge can open them, and the
  // sort table is taken from the opened merge.
  ASSERT_TRUE(set.compile(&error)) << error;
  ASSERT_EQ(set.open(), kTrvOk);
  const void *table = MergeGetSortTable(&set.ctx);
  ASSERT_NE(table, nullptr);
  const auto *header = static_cast<const CmpWideHeader *>(table);
  const auto *entries = reinterpret_cast<const CmpSimpleEntry *>(static_cast<const uint8_t *>(table) + 20);
  auto caseless = [&](char16_t a, char16_t b) {
    auto partners = [](char16_t x, char16_t y, char16_t lo, char16_t hi) {
      return x >= lo && x <= hi && y == x + 0x20;
    };
    if (a == b || partners(a, b, u'A', u'Z') || partners(b, a, u'A', u'Z') || partners(a, b, 0x410, 0x42F) ||
        partners(b, a, 0x410, 0x42F) || partners(a, b, 0x391, 0x3A9) || partners(b, a, 0x391, 0x3A9))
      return true;
    const uint16_t ma = GetMass(a, entries, header->simpleCount, header->lookupMode, 0);
    return ma != 0 && ma == GetMass(b, entries, header->simpleCount, header->lookupMode, 0);
  };
  auto exact = [](char16_t a, char16_t b) { return a == b; };
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"a*c", u"abc"},
      {u"a*c", u"abcbc"},
      {u"a*c", u"abcb"},
      {u"*ab", u"aab"},
      {u"*ab", u"abab"},
      {u"a*?", u"a"},
      {u"a*?", u"ab"},
      {u"*?b", u"b"},
      {u"*?b", u"ab"},
      {u"*??", u"a"},
      {u"a?c", u"ac"},
      {u"a?c", u"abc"},
      {u"*", u""},
      {u"", u""},
      {u"", u"a"},
      {u"a**b", u"ab"},
      {u"*a*b*c*", u"xaybzc"},
      {u"*a*b*c*", u"cba"},
      {u"?", u""},
      {u"ab", u"AB"},
      {u"абв", u"АБВ"},
      {u"ΑΒΓ", u"αβγ"},
      {u"Äpfel", u"äpfel"},
      {u"*s*s*s", u"sassas"},
      {u"a*a*a", u"aa"},
      {u"*x?y*", u"axzya"},
      {u"*x?y*", u"axya"},
      {u"\"a\"", u"a"},
      {u"ab*", u"ab"},
      {u"*ab*", u"xaxbx"},
  };
  // The patterns go in as they stand, without the preparation a walk gives them. Quotes are thus
  // ordinary characters, and "a" in quotes does not match a.
  for (const auto &[pattern, text] : cases) {
    SCOPED_TRACE(testing::PrintToString(pattern) + " on " + testing::PrintToString(text));
    EXPECT_EQ(MergeCompareStringsW(&set.ctx, p16(pattern), p16(text)), wildMatch(pattern, text, exact) ? 1 : 0);
    EXPECT_EQ(MergeCompareStringsCaselessW(&set.ctx, p16(pattern), p16(text)),
              wildMatch(pattern, text, caseless) ? 1 : 0);
    const std::string bp = narrow(pattern), bt = narrow(text);
    // The byte matcher gets a pair only if both texts fit into bytes: the pair with Äpfel does,
    // the Cyrillic and Greek ones do not.
    if (bp == std::string(pattern.begin(), pattern.end()) && bt == std::string(text.begin(), text.end())) {
      EXPECT_EQ(MergeCompareStrings(&set.ctx, p8(bp), p8(bt)), wildMatch(pattern, text, exact) ? 1 : 0);
    }
  }
}

// Words with a second part after a TAB, which the compiler does not make:
// hand-made Unicode dictionaries, their words in the order of their own
// compare table. The exact-match preference then counts the headwords that
// share the query's first part, and the wildcard walk matches either part.
class TabWords : public ::testing::Test {
 protected:
  std::unique_ptr<MergeSet> set;
  // Each dictionary is written twice. Its words must stand in the order of its own compare table,
  // but that table can only be read from a finished dictionary, so a first version in list order
  // supplies it and a sorted one replaces it.
  void SetUp() override {
    const std::vector<std::vector<std::string>> lists = {
        {"bank", "bank\triver", "bank\tseat", "banner", "band", "bar\tpub", "barn"},
        {"bank\tmoney", "bank\triver", "bark", "bank", "bar", "bar\tcounter"}};
    std::vector<Member> members;
    for (size_t d = 0; d < lists.size(); ++d) {
      Member m;
      m.id = "tab" + std::to_string(d);
      members.push_back(m);
    }
    set = std::make_unique<MergeSet>(members, true, "engl", "germ");
    for (size_t d = 0; d < lists.size(); ++d) {
      dicttest::Dict dict;
      dict.unicode = true;
      dict.id = identifier(members[d].id);
      dict.quickEvery = 2;
      dict.trees[0] = dicttest::codedTree(dicttest::charSymbols(dicttest::kLetters + "\t\x01"));
      std::vector<std::string> words = lists[d];
      auto make = [&] {
        // The function runs twice on the same object; without clearing, the second version would
        // hold each word twice.
        dict.entries.clear();
        for (const std::string &w : words) dict.entries.push_back({w, {{3, d == 0 ? "first" : "second"}}});
        dict.build();
        dict.write(set->dir);
      };
      make();
      // Sorted by the dictionary's own table, then written again.
      ExtractorContext c{};
      ASSERT_EQ(ExtractorInit(&c, dict.id, nullptr, nullptr, set->dir.path().c_str()), kTrvOk);
      std::sort(words.begin(), words.end(), [&](const std::string &a, const std::string &b) {
        const std::u16string wa = trvtest::widen(a), wb = trvtest::widen(b);
        const int r = int16_t(StrWCMP(p16(wa), p16(wb), c.compareTable));
        // Words the table calls equal are ordered by their code units, so the sort has a definite
        // result for them.
        return r != 0 ? r < 0 : wa < wb;
      });
      // The table belongs to this opened dictionary, so it is closed only after the sort, and
      // before the file is written anew.
      ExtractorClose(&c);
      make();
    }
    // Opening comes after both dictionaries are in place in their final order; the model is built
    // last.
    ASSERT_EQ(set->open(), kTrvOk);
    std::string error;
    ASSERT_TRUE(set->buildModel(&error)) << error;
  }
};

TEST_F(TabWords, ExactMatchPreferenceCountsHeadwordsOfTheSameFirstPart) {
  MergeContext *ctx = &set->ctx;
  const auto &heads = set->model.heads();
  std::vector<std::u16string> queries = {u"bank\tzzz", u"bank\triver", u"bank",     u"BANK",   u"bank\t",
                                         u"bar\tx",    u"bar",         u"BAR\tpub", u"barn\tx"};
  for (const Head &h : heads) queries.push_back(h.word);
  bool counted = false;
  for (const std::u16string &q : queries) {
    const Smart want = smartModel(set->model, q, true);
    // Notes whether some query expects more than 1. If the word lists were changed so that none
    // did, the check at the end would fail instead of the test losing its point.
    counted = counted || want.count > 1;
    const uint16_t *w = nullptr;
    int32_t count = -7;
    ASSERT_EQ(MergeGetWordByText_SmartW(ctx, p16(q), &w, &count), kTrvOk) << testing::PrintToString(q);
    EXPECT_EQ(units(w), heads[want.head].word) << testing::PrintToString(q);
    EXPECT_EQ(MergeGetCurrentIndex(ctx), heads[want.head].start) << testing::PrintToString(q);
    EXPECT_EQ(count, want.count) << testing::PrintToString(q);
  }
  EXPECT_TRUE(counted) << "no query shared its first part with several headwords";
}

TEST_F(TabWords, WildcardsMatchEitherPart) {
  MergeContext *ctx = &set->ctx;
  const auto &heads = set->model.heads();
  // The words here hold only ASCII letters and a TAB, so the ASCII case pairs are enough and the
  // sort table is not needed.
  auto caseless = [](char16_t a, char16_t b) {
    return a == b || (a >= u'A' && a <= u'Z' && b == a + 0x20) || (b >= u'A' && b <= u'Z' && a == b + 0x20);
  };
  // The patterns aim at different parts: river and "seat" occur only after a TAB, "bank" only
  // before one. The anchored "ba?" matches the first part bar but not bank, and "co* reaches
  // counter in the second part.
  for (const std::u16string pattern : {u"river", u"\"seat\"", u"\"bank\"", u"\"ba?\"", u"pu", u"\"co*", u"r"}) {
    SCOPED_TRACE(testing::PrintToString(pattern));
    const std::u16string prepared = preparePattern(pattern);
    Walk walk{true, {}};
    ASSERT_EQ(MergeSearchTextW(ctx, p16(pattern), Walk::callback, &walk), kTrvOk);
    ASSERT_EQ(walk.calls.size(), heads.size());
    for (size_t h = 0; h < heads.size(); ++h) {
      const std::u16string &word = heads[h].word;
      const size_t tab = word.find(u'\t');
      // Without a TAB, find gives npos and the first part is then the whole word.
      const std::u16string first = word.substr(0, tab), second = tab == word.npos ? u"" : word.substr(tab + 1);
      const bool want =
          wildMatch(prepared, first, caseless) || (!second.empty() && wildMatch(prepared, second, caseless));
      EXPECT_EQ(walk.calls[h].matched, want) << testing::PrintToString(word);
    }
  }
}

// Runs each MergedList test once for each entry of kSets and names it after the set, so the set
// names must be unique and valid as parts of a test name.
INSTANTIATE_TEST_SUITE_P(Sets, MergedList, ::testing::ValuesIn(kSets, kSets + kSetCount),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mergetest
