// The merge's fast paths against its plain walk, on every member set: the
// same merge opened twice, the second with its members' fast paths off.
// Positioning by text from a fresh merge must leave both alike, each member
// decoder included; then both take the same random series of positionings
// by text (with and without the exact-match preference) and by index,
// steps, filter changes and translations, and after each the merged
// position must be the same: the code, the word, the current index, the
// number of translations, the group list and the words of its members, and
// what was delivered.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "decoder/FastPath.h"
#include "tarvik/errors.h"
#include "tarvik/merge.h"
#include "tests/decoder/DictFixture.h"
#include "tests/merge/MergeFixture.h"
#include "tests/merge/MergeSets.h"

namespace mergetest {
namespace {

using trvtest::units;

std::string utf8Hex(const std::u16string &w) { return dicttest::unitList(reinterpret_cast<const uint16_t *>(w.c_str())); }

// The merged position: what a host sees of it.
std::string position(MergeContext &m, int rc, const std::u16string &word, bool isNull) {
  std::string s = "rc " + std::to_string(rc) + (isNull ? " null " : " word ") + utf8Hex(word) + " at " +
                  std::to_string(MergeGetCurrentIndex(&m)) + "+" + std::to_string(MergeGetNumberOfTranslation(&m)) +
                  " of " + std::to_string(MergeGetNumberOfWords(&m)) + " groups";
  for (uint32_t d = 0; d < m.dictionaryCount; ++d) s += " " + std::to_string(m.groups[d]);
  for (uint32_t d = 0; d < m.dictionaryCount; ++d)
    if (m.groups[0] & (1u << d))
      s += "\n member " + std::to_string(d) + " " + dicttest::hex(m.currentWords[d]) + " " +
           dicttest::unitList(m.currentWordsW[d]);
  return s;
}

// ... and everything of the members, for merges that took the same road.
std::string whole(MergeContext &m) {
  std::string s;
  for (uint32_t d = 0; d < m.dictionaryCount; ++d)
    s += "\nmember " + std::to_string(d) + ": " + dicttest::contextState(m.dictionaries[d]);
  return s;
}

class MergeFastPaths : public SetTest {
 protected:
  std::vector<std::u16string> queries;

  void SetUp() override {
    SetTest::SetUp();
    if (HasFatalFailure()) return;
    queries = {u"0", u"zzzzzzzz", u"Z", u"A", u"haus", u"Haus", u"BANK", u"\u00e4", u"straße"};
    for (const Head &h : set->model.heads()) {
      queries.push_back(h.word);
      queries.push_back(h.word.substr(0, 1 + h.word.size() / 2));
      queries.push_back(h.word + u"b");
    }
    if (!wide)
      for (std::u16string &q : queries)
        for (char16_t &c : q)
          if (c > 255) c = u'?';
  }

  // A merge of the set's members; plain: their fast paths off.
  std::unique_ptr<MergeContext, void (*)(MergeContext *)> open(bool plain) {
    std::unique_ptr<MergeContext, void (*)(MergeContext *)> m(new MergeContext{}, [](MergeContext *c) {
      MergeClose(c);
      delete c;
    });
    EXPECT_EQ(MergeInit(m.get(), uint32_t(set->members.size()), Recorder::callback, &set->recorder,
                        set->dir.path().c_str(), identifier(set->language), identifier(set->pairLanguage),
                        wide ? 1 : 0),
              kTrvOk);
    for (const Member &member : set->members) EXPECT_EQ(MergeAddDictionary(m.get(), identifier(member.id)), kTrvOk);
    if (plain)
      for (uint32_t d = 0; d < m->dictionaryCount; ++d) trv::decoder::setFastPaths(MergeGetDictionary(m.get(), d), false);
    return m;
  }

  int byText(MergeContext *m, const std::u16string &q, int smart, std::u16string *word, bool *isNull) {
    int rc;
    if (wide) {
      const uint16_t *w = reinterpret_cast<const uint16_t *>(1);
      int32_t count = -1;
      rc = smart == 0   ? MergeGetWordByTextW(m, p16(q), &w)
           : smart == 1 ? MergeGetWordByText_SmartW(m, p16(q), &w, &count)
                        : MergeGetWordByText_SmartW(m, p16(q), &w, nullptr);
      *isNull = !w;
      *word = units(w) + u"#" + trvtest::widen(std::to_string(count));
    } else {
      const std::string b(q.begin(), q.end());
      const uint8_t *w = reinterpret_cast<const uint8_t *>(1);
      rc = smart ? MergeGetWordByText_Smart(m, p8(b), &w) : MergeGetWordByText(m, p8(b), &w);
      *isNull = !w;
      *word = latin(w);
    }
    return rc;
  }

  int64_t taken(MergeContext *m) {
    int64_t sum = 0;
    for (uint32_t d = 0; d < m->dictionaryCount; ++d) sum += trv::decoder::fastSearchesTaken(MergeGetDictionary(m, d));
    return sum;
  }
};

TEST_P(MergeFastPaths, PositionAsThePlainWalk) {
  // From fresh merges: the very same members' states.
  for (size_t k = 0; k < queries.size(); k += std::max<size_t>(1, queries.size() / 25)) {
    auto fast = open(false), plain = open(true);
    std::string after[2];
    for (int side = 0; side < 2; ++side) {
      MergeContext *m = side ? plain.get() : fast.get();
      std::u16string w;
      bool isNull;
      const int rc = byText(m, queries[k], 0, &w, &isNull);
      after[side] = position(*m, rc, w, isNull) + whole(*m);
    }
    ASSERT_EQ(after[0], after[1]) << "query " << testing::PrintToString(queries[k]) << " (the fast merge first)";
  }
  // Then one series of moves on both.
  auto fast = open(false), plain = open(true);
  const int32_t words = MergeGetNumberOfWords(plain.get());
  uint32_t x = 99;
  auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 8) & 0xFFFFFF; };
  std::string history;
  for (int step = 0; step < 400; ++step) {
    const uint32_t kind = next() % 8, arg = next();
    history += std::to_string(kind) + "/" + std::to_string(arg % 1000) + " ";
    std::string after[2];
    for (int side = 0; side < 2; ++side) {
      MergeContext *m = side ? plain.get() : fast.get();
      set->recorder.calls.clear();
      std::u16string w;
      bool isNull = false;
      int rc = 0;
      switch (kind) {
        case 0:
        case 1:
        case 2:
          rc = byText(m, queries[arg % queries.size()], int(kind), &w, &isNull);
          break;
        case 3: {
          uint16_t count = 0;
          rc = wordByIndex(m, wide, int32_t(arg % uint32_t(words + 2)) - 1, &count, &w, &isNull);
          w += u"#" + trvtest::widen(std::to_string(count));
          break;
        }
        case 4:
          rc = nextWord(m, wide, &w, &isNull);
          break;
        case 5: {
          const int32_t filter = int32_t(arg % 2);
          if (wide) rc = MergeSetFilterState(m, &filter);
          break;
        }
        case 6: {
          uint32_t dict = 0;
          rc = MergeGetCurrentTranslation(m, arg % 3, &dict);
          for (const Delivery &c : set->recorder.calls) w += c.text + u"|";
          break;
        }
        default:
          rc = MergeGetWordByIndexW(m, MergeGetCurrentIndex(m), nullptr, nullptr);
          break;
      }
      after[side] = position(*m, rc, w, isNull);
    }
    ASSERT_EQ(after[0], after[1]) << "step " << step << " (the fast merge first)\n" << history;
  }
  if (std::string(GetParam().name) == "fiveUnicode") {
    EXPECT_GT(taken(fast.get()), 0) << "the fast paths took part";
  }
  EXPECT_EQ(taken(plain.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(Sets, MergeFastPaths, ::testing::ValuesIn(kSets, kSets + kSetCount),
                         [](const ::testing::TestParamInfo<SetSpec> &i) { return std::string(i.param.name); });

}  // namespace
}  // namespace mergetest
