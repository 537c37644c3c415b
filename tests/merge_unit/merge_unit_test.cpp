// The merger on small dictionaries compiled at test time: the dictionary set
// and its errors, the index cache, the merged list against a model built
// from each member read alone, translations, filters and language tests,
// and the wildcard matchers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tarvik/collation.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tarvik/merge.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/dictc/DictCompiler.h"

namespace {

using namespace trvtools::dictc;
using trvtest::units;
using trvtest::widen;
using trvtools::identifier;

// Returns a zero-terminated view into the string's own buffer, so it is valid no longer than the
// string. A temporary lasts until the end of the full expression, which is enough for p16(many +
// u"c") inside a call, but such a pointer must not be stored.
const uint16_t *p16(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }
const uint8_t *p8(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.c_str()); }
// Null becomes the empty string, so a missing word and an empty one compare equal here; wordAt()
// therefore reports null separately.
std::string bytes(const uint8_t *s) { return s ? std::string(reinterpret_cast<const char *>(s)) : std::string(); }

// Recipe for one member dictionary. The defaults give a byte dictionary with the pair russ/engl;
// version and density go unchanged to the compiler options, and tests vary the density so that
// members are not indexed alike.
struct Dict {
  Dict(std::string i, std::vector<std::string> w, bool u = false, std::string l = "russ", std::string p = "engl",
       uint32_t v = 618, uint32_t q = 3)
      : id(std::move(i)),
        words(std::move(w)),
        unicode(u),
        language(std::move(l)),
        pairLanguage(std::move(p)),
        version(v),
        density(q) {}
  std::string id;
  std::vector<std::string> words;
  bool unicode;
  std::string language, pairLanguage;
  uint32_t version;
  uint32_t density;
  std::vector<DictSecondaryItem> secondary;
  std::vector<DictInfo> infos;
};

// Every delivery of the merge's callback: (dictionary, code, text).
struct Seen {
  // Must agree with the unit size of the delivered text, since callback() casts by it. merge()
  // sets it from the mode, and a test may set it again before asking for a translation.
  bool wide = false;
  std::vector<std::pair<uint32_t, std::u16string>> pieces;
  // The context passed in belongs to the member being read, so its dictId tells which dictionary a
  // piece came from. Negative codes and null texts are not recorded; returning 0 lets the delivery
  // go on.
  static int callback(ExtractorContext *ctx, const void *text, int32_t code) {
    auto *s = static_cast<Seen *>(ctx->callbackData);
    if (code >= 0 && text) {
      std::u16string t;
      if (s->wide) {
        t = units(static_cast<const uint16_t *>(text));
      } else {
        // Widens byte by byte without a code page: 0xE4 becomes U+00E4 whatever the dictionary's
        // language. Comparisons with readable text therefore hold for ASCII words.
        for (const uint8_t *p = static_cast<const uint8_t *>(text); *p; ++p) t.push_back(char16_t(*p));
      }
      s->pieces.push_back({ctx->dictId, t});
    }
    return 0;
  }
};

// Fixture with a fresh directory and a zeroed merge context per test. Dictionaries are compiled
// into the directory, then opened from it by identifier.
class Merge : public ::testing::Test {
 protected:
  trvtest::TempDir dir;
  MergeContext ctx{};
  Seen seen;
  // Tells TearDown() that the context needs closing. merge() sets it, and a test that calls
  // MergeInit on ctx itself has to set it too.
  bool open = false;

  // A failing ASSERT leaves this function alone, not the calling test; the caller goes on and then
  // fails at opening the dictionary.
  void compile(const Dict &d) {
    DictSource s;
    s.id = d.id;
    s.language = d.language;
    s.pairLanguage = d.pairLanguage;
    s.unicode = d.unicode;
    if (!d.unicode) {
      // A byte dictionary has one code page for each side: its own by language, windows-1251 for
      // russ, windows-1253 for gree and windows-1252 otherwise, and windows-1252 for the pair
      // side. Words must be representable in the page chosen here.
      const char *own = d.language == "russ" ? "windows-1251" : d.language == "gree" ? "windows-1253" : "windows-1252";
      s.codePages = {own, "windows-1252"};
    }
    // The body of each entry is its dictionary's id and headword, such as "t3:cat", so a delivered
    // translation shows at once which member and which word it was read from.
    for (const std::string &w : d.words) s.entries.push_back({w, {{3, d.id + ":" + w}}, {}, ""});
    s.secondary = d.secondary;
    s.infos = d.infos;
    DictOptions o;
    o.version = d.version;
    o.quickDensity = d.density;
    DictBuild build;
    std::string error;
    ASSERT_TRUE(compileDictionary(s, o, build, &error)) << error;
    ASSERT_TRUE(writeDictionaries(dir.path(), build, &error)) << error;
  }

  // Compiles and merges the dictionaries; the result of the last add.
  int merge(const std::vector<Dict> &dicts, bool wide, const char *lang = "russ", const char *pair = "engl") {
    // All dictionaries are on disk before the first is added. The order of the list becomes the
    // order of adding, which fixes the member indexes and so the bits in the masks and the order
    // among equal words.
    for (const Dict &d : dicts) compile(d);
    seen.wide = wide;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns int.
    // The announced count equals the list's size, so the set is complete after the last successful
    // add.
    EXPECT_EQ(MergeInit(&ctx, uint32_t(dicts.size()), Seen::callback, &seen, dir.path().c_str(), identifier(lang),
                        identifier(pair), wide ? 1 : 0),
              kTrvOk);
    // Set before the adds, so the context is closed even when one of them fails.
    open = true;
    int rc = kTrvOk;
    for (const Dict &d : dicts)
      if ((rc = MergeAddDictionary(&ctx, identifier(d.id))) != kTrvOk) break;
    return rc;
  }
  // Runs before the fixture's members are destroyed, so the merge is closed while dir still
  // exists.
  void TearDown() override {
    if (open) {
      EXPECT_EQ(MergeClose(&ctx), kTrvOk);
    }
  }
};

// ---- Dictionary set ---------------------------------------------------------

TEST_F(Merge, InitBoundsAndClose) {
  MergeContext c;
  // Filled with a pattern first, so that the comparison below proves that a refused MergeInit
  // clears the whole context and does not merely leave it alone.
  std::memset(&c, 0x5A, sizeof c);
  EXPECT_EQ(MergeInit(&c, 33, nullptr, nullptr, "/", 0, 0, 0), kTrvErrTooManyDictionaries);
  const MergeContext zero{};
  EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
  ASSERT_EQ(MergeInit(&c, 32, nullptr, nullptr, "/", 0, 0, 1), kTrvOk);
  // Unary plus makes a temporary value, so EXPECT_EQ binds its reference to that and not to the
  // field itself.
  EXPECT_EQ(+c.cacheCapacity, 1000u);
  // An index of -1 means that no word has been read yet.
  EXPECT_EQ(MergeGetCurrentIndex(&c), -1);
  EXPECT_EQ(MergeClose(&c), kTrvOk);
  EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
  EXPECT_EQ(MergeClose(nullptr), kTrvOk);
}

// The set has two places. Refused dictionaries must not use one up, so the four calls before "ra"
// leave the count at 0 and both later members still fit.
TEST_F(Merge, AddingChecksLanguagesModesAndCount) {
  compile({"ra", {"дом", "кот", "мир"}});
  compile({"rs", {"кот", "лес"}, false, "russ", "russ"});
  compile({"en", {"cat"}, false, "engl", "russ"});
  compile({"wu", {"кот"}, true});
  ASSERT_EQ(MergeInit(&ctx, 2, Seen::callback, &seen, dir.path().c_str(), identifier("russ"), identifier("engl"), 0),
            kTrvOk);
  open = true;
  const uint16_t *w = nullptr;
  // Reading is refused until the announced number of dictionaries has been added.
  EXPECT_EQ(MergeGetNextWord(&ctx, reinterpret_cast<const uint8_t **>(&w)), kTrvErrMergeNotReady);
  EXPECT_EQ(MergeAddDictionary(&ctx, identifier("en")), kTrvErrLanguageMismatch);
  EXPECT_EQ(MergeAddDictionary(&ctx, identifier("wu")), kTrvErrUnicodeDict);
  EXPECT_EQ(MergeAddDictionary(&ctx, identifier("none")), kTrvErrCannotOpen);
  // This identifier is accepted without adding anything: the call succeeds, yet the count below is
  // still 0.
  EXPECT_EQ(MergeAddDictionary(&ctx, 0xFFFFFFFFu), kTrvOk);
  EXPECT_EQ(+ctx.addedCount, 0);
  EXPECT_EQ(MergeGetDictionary(&ctx, 0), nullptr);
  ASSERT_EQ(MergeAddDictionary(&ctx, identifier("ra")), kTrvOk);
  ASSERT_NE(MergeGetDictionary(&ctx, 0), nullptr);
  // A single-language dictionary of the merge's language is welcome.
  ASSERT_EQ(MergeAddDictionary(&ctx, identifier("rs")), kTrvOk);
  // With both places taken the full set is what gets reported, even for a dictionary that is
  // already a member.
  EXPECT_EQ(MergeAddDictionary(&ctx, identifier("ra")), kTrvErrMergeFull);
  EXPECT_EQ(MergeGetCurrentIndex(&ctx), -1);
  EXPECT_EQ(MergeGetNumberOfTranslation(&ctx), 1u);
  // The sum of the members' words, 3 + 2, not the number of different ones: "кот" is in both and
  // counts twice. Merged indexes run over this sum.
  EXPECT_EQ(MergeGetNumberOfWords(&ctx), 5);
  EXPECT_NE(MergeGetUnicodeTable(&ctx, 0), nullptr);
  EXPECT_NE(MergeGetUnicodeTable(&ctx, 1), nullptr);
  // The sort table is dictionary 0's own, compared by address: the merge hands out that member's
  // data and not a copy, so it is usable no longer than the member is open.
  const void *table = ctx.dictionaries[0].compareData[0].data;
  EXPECT_EQ(MergeGetSortTable(&ctx), table);
  uint32_t v = 0;
  EXPECT_EQ(MergeGetDictID(&ctx, 1, &v), kTrvOk);
  EXPECT_EQ(v, identifier("rs"));
  EXPECT_EQ(MergeGetPairLanguage(&ctx, 1, &v), kTrvOk);
  EXPECT_EQ(v, identifier("russ"));
  // Members are 0 and 1, so 2 is the first index out of range. How that is reported depends on the
  // function: an error code here, null for the name and -1 for the number of additional entries.
  EXPECT_EQ(MergeGetDictID(&ctx, 2, &v), kTrvErrDictionaryIndex);
  EXPECT_EQ(MergeGetDictID(&ctx, 0, nullptr), kTrvErrNullArg);
  EXPECT_EQ(MergeGetDictID(nullptr, 0, &v), kTrvErrNullContext);
  EXPECT_EQ(MergeGetDictionaryName(&ctx, 2), nullptr);
  EXPECT_EQ(MergeGetNumberOfAdditionalEntries(&ctx, 2), -1);

  ResourceHandle res;
  // The pattern shows that a failed lookup zeroes the caller's handle, so no stale contents can be
  // taken for a resource.
  std::memset(&res, 0x33, sizeof res);
  EXPECT_EQ(MergeGetResourceByDictID(&ctx, identifier("zzzz"), &res, 0, 1), kTrvErrIdMismatch);
  const ResourceHandle zero{};
  EXPECT_EQ(std::memcmp(&res, &zero, sizeof res), 0);

  // The merged error list: dictionary 0's errors first.
  for (int k = 0; k < 2; ++k) ExtractorSaveErrorCode(&ctx.dictionaries[0], 0x500 + k);
  for (int k = 0; k < 3; ++k) ExtractorSaveErrorCode(&ctx.dictionaries[1], 0x600 + k);
  // Two errors of dictionary 0 and three of dictionary 1 are numbered 0 to 4. Number 3 is past the
  // first two, so it is error 3 - 2 = 1 of dictionary 1, code 0x601; number 5 is out of range.
  EXPECT_EQ(MergeGetNumberOfError(&ctx), 5);
  uint16_t code = 0;
  // Starts at 9, which is no member's index, so a value left unwritten would be noticed.
  uint32_t id = 0, index = 9;
  EXPECT_EQ(MergeGetErrorCode(&ctx, 3, &code, &id, &index), kTrvOk);
  EXPECT_EQ(code, 0x601);
  EXPECT_EQ(id, identifier("rs"));
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(MergeGetErrorCode(&ctx, 5, &code, nullptr, nullptr), kTrvErrErrorNumber);
  EXPECT_EQ(MergeGetErrorCode(&ctx, 0, nullptr, nullptr, nullptr), kTrvErrNullArgument);
  EXPECT_EQ(MergeClearError(&ctx), kTrvOk);
  EXPECT_EQ(MergeGetNumberOfError(&ctx), 0);
}

// A russ/russ dictionary may join a russ/engl merge, as "rs" did above, but at least one member
// must have exactly the requested pair. Here both are russ/russ, and the failing add returns the
// error through merge().
TEST_F(Merge, NoMemberOfExactlyThePairFailsTheFinalisation) {
  EXPECT_EQ(merge({{"ra", {"дом"}, false, "russ", "russ"}, {"rb", {"кот"}, false, "russ", "russ"}}, false),
            kTrvErrNoPairMatch);
}

// The second sort table may be absent; the merge must still order the words and join equal ones by
// the first.
TEST_F(Merge, UnicodeMergeWithoutSecondTableInDictionaryZero) {
  ASSERT_EQ(merge({{"wa", {"кот", "дом"}, true}, {"wb", {"кот", "лес"}, true}}, true), kTrvOk);
  EXPECT_EQ(MergeGetSecondSortTable(&ctx), nullptr);
  EXPECT_NE(MergeGetSortTable(&ctx), nullptr);
  EXPECT_EQ(MergeGetNumberOfWords(&ctx), 4);
  const uint16_t *w = nullptr;
  uint16_t count = 0;
  // The layout is дом at 0, кот at 1 and 2, лес at 3: a word takes as many indexes as it has
  // members.
  EXPECT_EQ(MergeGetWordByIndexW(&ctx, 0, &count, &w), kTrvOk);
  EXPECT_EQ(units(w), u"дом");
  EXPECT_EQ(MergeGetWordByIndexW(&ctx, 1, &count, &w), kTrvOk);
  EXPECT_EQ(units(w), u"кот");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(MergeGetWordByIndexW(&ctx, 2, &count, &w), kTrvOk);
  // Index 2 is the second member's кот. The call succeeds but gives no word, because the text
  // belongs to the group's first index; the count still describes the group.
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(count, 2);
  // Operations of the other mode would collate with a table of another layout.
  const uint8_t *b = nullptr;
  EXPECT_EQ(MergeGetWordByIndex(&ctx, 0, nullptr, &b), kTrvErrUnicodeDict);
}

// ---- The merged list against a model ----------------------------------------

std::vector<std::string> generated(uint32_t seed, size_t count) {
  std::vector<std::string> out;
  // Pseudo-random but the same in each run. Unsigned arithmetic wraps by definition, so the
  // sequence does not depend on the platform.
  uint32_t x = seed * 2654435761u + 1;
  while (out.size() < count) {
    std::string w;
    // One to six letters, from other bits of x than the letters below use.
    const size_t len = 1 + (x >> 7) % 6;
    for (size_t i = 0; i < len; ++i) {
      x = x * 1103515245u + 12345u;
      // Seven letters, a to g. So small an alphabet makes words shared between lists of different
      // seeds likely, which the merge needs to have something to join.
      w.push_back(char('a' + (x >> 16) % 7));
    }
    // Keeps the words within one list distinct. x has already moved on when a duplicate is
    // dropped, so the loop goes on with a new word. The count must stay below the number of words
    // possible.
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  }
  return out;
}

// One distinct word of the expected list. It covers as many merged indexes as its mask has bits:
// with mask 0b101 and first 10 it holds 10 and 11, and the next head starts at 12.
struct Head {
  std::u16string word;
  // Bit d is set when member d has the word, as in the merge's own groups[0].
  uint32_t mask = 0;
  int32_t first = 0;  // merged index
};

// The parameter is the mode: false merges bytes, true Unicode. The model uses the merge's tables
// but none of its stepping, so an error in the stepping cannot hide in both.
class MergedList : public Merge, public ::testing::WithParamInterface<bool> {
 protected:
  std::vector<Head> heads;

  // Reads every member alone and merges the lists by the merge's tables.
  void buildModel() {
    const bool wide = GetParam();
    // Both forms of the word are kept because the mode decides which one is compared.
    struct Item {
      std::u16string w;
      std::string b;
      uint32_t d;
    };
    std::vector<Item> all;
    for (uint32_t d = 0; d < ctx.dictionaryCount; ++d) {
      // A separate context for each member, so building the model does not move the merge's own
      // readers.
      ExtractorContext x{};
      ASSERT_EQ(ExtractorInit(&x, ctx.dictionaries[d].dictId, nullptr, nullptr, dir.path().c_str()), kTrvOk);
      for (uint32_t i = 0; i < x.wordCount; ++i) {
        const uint16_t *w;
        ASSERT_EQ(ExtractorGetWordByIndexW(&x, int32_t(i), TRV_DECODE_WORD, &w), kTrvOk);
        all.push_back({units(w), bytes(x.word), d});
      }
      ExtractorClose(&x);
    }
    // The full order has two steps: the first sort table, then for words it holds equal the second
    // table, or the plain byte order in a byte merge. "Haus" and "haus" are equal in the first
    // step and must be told apart by the second. Results are read as signed 16-bit values.
    auto cmp = [&](const Item &a, const Item &b) {
      if (wide) {
        const int c = int16_t(StrWCMP(p16(a.w), p16(b.w), ctx.sortTable));
        return c != 0 ? c : int(int16_t(StrWCMP(p16(a.w), p16(b.w), ctx.secondSortTable)));
      }
      const int c = int16_t(StrCMP(p8(a.b), p8(b.b), ctx.sortTable));
      return c != 0 ? c : int(int16_t(StrCmp(p8(a.b), p8(b.b))));
    };
    std::stable_sort(all.begin(), all.end(), [&](const Item &a, const Item &b) {
      const int c = cmp(a, b);
      // Equal words stand in member order, which makes the n-th index of a group belong to its
      // n-th member.
      return c != 0 ? c < 0 : a.d < b.d;
    });
    int32_t index = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      // Words join a head only when both steps find them equal. The test for i == 0 comes first
      // because there is no item before it; it also guarantees that heads.back() below exists.
      if (i == 0 || cmp(all[i - 1], all[i]) != 0) heads.push_back({all[i].w, 0, index});
      heads.back().mask |= 1u << all[i].d;
      // Counts items, not heads, so each further member of a word pushes the next head's first
      // index up by one.
      ++index;
    }
  }

  // Hides the mode from expectAt(). The null flag is needed because an index inside a group
  // succeeds without a word.
  std::u16string wordAt(int32_t index, uint16_t *count, int *rc, bool *null) {
    if (GetParam()) {
      const uint16_t *w = nullptr;
      *rc = MergeGetWordByIndexW(&ctx, index, count, &w);
      *null = !w;
      return units(w);
    }
    const uint8_t *b = nullptr;
    *rc = MergeGetWordByIndex(&ctx, index, count, &b);
    *null = !b;
    return *null ? std::u16string() : widen(bytes(b));
  }

  void expectAt(int32_t index) {
    // Finds the head that covers the index: the first head starting after it, then one back. With
    // heads at 0, 1 and 3, index 2 leads to 3 and back to the head at 1. The index must not be
    // negative, or the step back would leave the list.
    auto h =
        std::upper_bound(heads.begin(), heads.end(), index, [](int32_t i, const Head &x) { return i < x.first; }) - 1;
    uint16_t count = 0;
    int rc;
    bool null;
    const std::u16string w = wordAt(index, &count, &rc, &null);
    ASSERT_EQ(rc, kTrvOk) << index;
    EXPECT_EQ(count, __builtin_popcount(h->mask)) << index;
    // The word is given at the first index of its group and null at the others.
    EXPECT_EQ(null, index != h->first) << index;
    if (!null) {
      EXPECT_EQ(w, h->word) << index;
    }
    // The position moves to the start of the group, whichever of its indexes was asked for.
    EXPECT_EQ(MergeGetCurrentIndex(&ctx), h->first) << index;
    EXPECT_EQ(+ctx.groups[0], h->mask) << index;
  }
};

TEST_P(MergedList, EveryIndexBothWaysAndEveryText) {
  const bool wide = GetParam();
  // Latin words: the byte code pages agree on them. Cases that collate
  // alike but differ in letters, and one long run to pass the cache's
  // thresholds (Delta 75, Covering 150 for three members).
  std::vector<std::string> a = generated(1, 150), b = generated(2, 120), c = generated(3, 90);
  // The added words contain letters outside a to g, so none repeats a generated one. "haus" gets
  // members 0 and 2 (mask 0b101) and "cat" members 0 and 1 (0b011), while "Haus", "HAUS" and "Cat"
  // stay heads of their own.
  a.insert(a.end(), {"Haus", "haus", "cat"});
  b.insert(b.end(), {"HAUS", "cat"});
  c.insert(c.end(), {"haus", "Cat"});
  // Versions and densities differ between the members, and "mb" is Unicode when the merge is, so
  // the Unicode run joins byte and Unicode dictionaries.
  ASSERT_EQ(merge({{"ma", a, false, "germ", "engl", 610, 3},
                   {"mb", b, wide, "germ", "engl", 615, 5},
                   {"mc", c, false, "germ", "engl", 618, 2}},
                  wide, "germ"),
            kTrvOk);
  buildModel();
  // The lists hold 153, 122 and 92 words, 367 in all. The last head's start plus its member count
  // must come to the merge's own total.
  ASSERT_EQ(heads.back().first + __builtin_popcount(heads.back().mask), MergeGetNumberOfWords(&ctx));

  // Stepping from the start gives every headword in order, then the end.
  for (size_t h = 0; h < heads.size(); ++h) {
    // The first step starts before the list, at index -1, and gives head 0. Each step passes over
    // a whole group, so the index moves from one head's first to the next.
    int rc;
    std::u16string w;
    if (wide) {
      const uint16_t *x = nullptr;
      rc = MergeGetNextWordW(&ctx, &x);
      w = units(x);
    } else {
      const uint8_t *x = nullptr;
      rc = MergeGetNextWord(&ctx, &x);
      w = widen(bytes(x));
    }
    ASSERT_EQ(rc, kTrvOk) << h;
    ASSERT_EQ(w, heads[h].word) << h;
    ASSERT_EQ(MergeGetCurrentIndex(&ctx), heads[h].first);
  }
  if (wide) {
    const uint16_t *x = nullptr;
    EXPECT_EQ(MergeGetNextWordW(&ctx, &x), kTrvErrIndexRange);
    EXPECT_EQ(x, nullptr);
  }

  const int32_t words = MergeGetNumberOfWords(&ctx);
  for (int32_t i = 0; i < words; ++i) expectAt(i);
  // Backwards, each target lies at or before the current position, so reading on from where the
  // list stands is not enough to reach it.
  for (int32_t i = words - 1; i >= 0; --i) expectAt(i);
  // Multiplying by a large odd constant scatters the targets over the list, the same ones in each
  // run; the unsigned product wraps before the remainder brings it into range.
  for (int32_t k = 0; k < 200; ++k) expectAt(int32_t((uint32_t(k) * 2654435761u) % uint32_t(words)));
  EXPECT_GT(+ctx.cacheUsed,
            0u);  // the jumps stepped through consistent positions
  MergeCacheClear(&ctx);
  // The same kind of jumps starting with an empty cache, so the answers must not depend on what
  // was stored before.
  for (int32_t k = 0; k < 60; ++k) expectAt(int32_t((uint32_t(k) * 40503u + 7) % uint32_t(words)));
  uint16_t count;
  int rc;
  bool null;
  wordAt(words, &count, &rc, &null);
  EXPECT_EQ(rc, kTrvErrIndexRange);
  wordAt(-1, &count, &rc, &null);
  EXPECT_EQ(rc, kTrvErrIndexRange);

  int32_t last = -5;
  if (wide) {
    // The number counts headwords from the end, not indexes: 1 is the last head and 3 the third
    // from the end. Asking for more than there are gives 0, the start of the list.
    EXPECT_EQ(MergeGetLastIndexWithoutEnd(&ctx, 1, &last), kTrvOk);
    EXPECT_EQ(last, heads.back().first);
    EXPECT_EQ(MergeGetLastIndexWithoutEnd(&ctx, 3, &last), kTrvOk);
    EXPECT_EQ(last, heads[heads.size() - 3].first);
    EXPECT_EQ(MergeGetLastIndexWithoutEnd(&ctx, words + 1, &last), kTrvOk);
    EXPECT_EQ(last, 0);
  }

  // Positioning by text: the first headword not below the query.
  auto textPosition = [&](const std::u16string &q) -> size_t {
    // An empty query stands for the start of the list.
    if (q.empty()) return 0;
    for (size_t h = 0; h < heads.size(); ++h) {
      // Compares by the first table alone, so "HAUs" lands on the first of the heads that differ
      // from it in case, although no member has that spelling.
      const int c = wide ? int16_t(StrWCMP(p16(heads[h].word), p16(q), ctx.sortTable))
                         : int16_t(StrCMP(p8(std::string(heads[h].word.begin(), heads[h].word.end())),
                                          p8(std::string(q.begin(), q.end())), ctx.sortTable));
      if (c >= 0) return h;
    }
    // A query above all words, such as "zzzzzz", gives the last head and not an error.
    return heads.size() - 1;
  };
  std::vector<std::u16string> queries = {u"", u"zzzzzz", u"a", u"HAUs", u"ca", u"cat"};
  // Every third head is asked for as it stands and with an "a" added, which gives exact hits as
  // well as queries that may fall between two words.
  for (size_t h = 0; h < heads.size(); h += 3) {
    queries.push_back(heads[h].word);
    queries.push_back(heads[h].word + u"a");
  }
  for (const std::u16string &q : queries) {
    const size_t h = textPosition(q);
    std::u16string got;
    if (wide) {
      const uint16_t *x = nullptr;
      ASSERT_EQ(MergeGetWordByTextW(&ctx, p16(q), &x), kTrvOk);
      got = units(x);
    } else {
      const std::string qb(q.begin(), q.end());
      const uint8_t *x = nullptr;
      ASSERT_EQ(MergeGetWordByText(&ctx, p8(qb), &x), kTrvOk);
      got = widen(bytes(x));
    }
    EXPECT_EQ(got, heads[h].word);
    EXPECT_EQ(MergeGetCurrentIndex(&ctx), heads[h].first);
    // Stepping on from a text position stays exact.
    expectAt(std::min(heads[h].first + 7, MergeGetNumberOfWords(&ctx) - 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, MergedList, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Unicode" : "Byte"; });

// ---- Cache ------------------------------------------------------------------

TEST(MergeCacheThresholds, DeltaAndCovering) {
  // Delta is 25 for each member up to three, then 200 from four on; Covering is 50 for each member
  // throughout. Nothing but the member count is set in the context, so both depend on it alone.
  const uint32_t delta[] = {25, 50, 75, 200, 200, 200};
  for (uint32_t n = 1; n <= 6; ++n) {
    MergeContext c{};
    c.dictionaryCount = uint16_t(n);
    EXPECT_EQ(MergeCacheDelta(&c), delta[n - 1]);
    EXPECT_EQ(MergeCacheCovering(&c), 50 * n);
  }
  EXPECT_EQ(MergeCacheDelta(nullptr), 0u);
}

TEST_F(Merge, CacheLookupSaveRestoreAndLimits) {
  std::vector<std::string> a = generated(5, 200), b = generated(6, 200);
  ASSERT_EQ(merge({{"ca", a, false, "germ", "engl", 618, 4}, {"cb", b, false, "germ", "engl", 612, 3}}, false, "germ"),
            kTrvOk);
  // Lookup: entries at 30 and 90, Delta 50, Covering 100.
  ctx.cacheEntries[0].mergedIndex = 30;
  ctx.cacheEntries[1].mergedIndex = 90;
  ctx.cacheUsed = 2;
  // Entry 1 is 30 below 120: used, result 0. For 160 it is 70 below, over Delta but within
  // Covering: used, result 1. For 200 it is 110 below, so no entry is offered. 85 takes entry 0,
  // since 90 lies beyond the target. 50 gets no entry, although entry 0 is 20 below it.
  struct Case {
    int32_t target, result, entry;
  } cases[] = {{120, 0, 1}, {160, 1, 1}, {200, 1, -1}, {50, 0, -1}, {85, 1, 0}};
  for (const Case &k : cases) {
    int32_t entry = 7;
    EXPECT_EQ(MergeCacheTestForIndex(&ctx, k.target, &entry), k.result) << k.target;
    EXPECT_EQ(entry, k.entry) << k.target;
  }
  // Two entries are in use, so number 2 is the first that cannot be restored.
  EXPECT_EQ(MergeCacheGotoForIndex(&ctx, 2), kTrvErrCacheEntry);
  // The two entries were given an index but no saved position, so they have to go before the list
  // is moved again.
  MergeCacheClear(&ctx);
  // In an empty cache an index as low as 50 is not worth an entry.
  EXPECT_EQ(MergeCacheTestAndAdd(&ctx, 50), 0);
  EXPECT_EQ(+ctx.cacheUsed, 0u);

  // Save a position, move far away, restore it and step on.
  const uint8_t *w = nullptr;
  ASSERT_EQ(MergeGetWordByIndex(&ctx, 250, nullptr, &w), kTrvOk);
  // The jump to 250 may have stored entries of its own. Clearing makes the position saved next
  // entry 0, the one restored below.
  MergeCacheClear(&ctx);
  // May be below 250, because the position is the first index of the word's group.
  int32_t at = MergeGetCurrentIndex(&ctx);
  const std::string word = bytes(ctx.resultWord);
  ASSERT_EQ(MergeCacheSaveCurrent(&ctx), 0);
  const uint8_t *next = nullptr;
  // Steps on once to learn which word follows; the same step after the restore must give it again.
  // Index and word alone could be right while the members' readers stand elsewhere.
  ASSERT_EQ(MergeGetNextWord(&ctx, &next), kTrvOk);
  const std::string nextWord = bytes(next);
  ASSERT_EQ(MergeGetWordByIndex(&ctx, 3, nullptr, &w), kTrvOk);
  ASSERT_EQ(MergeCacheGotoForIndex(&ctx, 0), kTrvOk);
  EXPECT_EQ(MergeGetCurrentIndex(&ctx), at);
  EXPECT_EQ(bytes(ctx.resultWord), word);
  ASSERT_EQ(MergeGetNextWord(&ctx, &next), kTrvOk);
  EXPECT_EQ(bytes(next), nextWord);

  // A full cache drops its last entry and puts the new one first.
  for (int k = 0; k < 1000; ++k) {
    // Just the index is changed by hand, which is enough to tell the entries apart. The cache
    // already holds the position saved above, so the thousandth save pushes that one out and
    // leaves index 0 in the last place.
    ctx.currentIndex = k;
    ASSERT_EQ(MergeCacheSaveCurrent(&ctx), 0);
  }
  EXPECT_EQ(+ctx.cacheUsed, 1000u);
  EXPECT_EQ(+ctx.cacheEntries[999].mergedIndex, 0);
  ctx.currentIndex = 5000;
  ASSERT_EQ(MergeCacheSaveCurrent(&ctx), 0);
  EXPECT_EQ(+ctx.cacheUsed, 1000u);
  EXPECT_EQ(+ctx.cacheEntries[0].mergedIndex, 5000);
  // Saving 5000 moved all entries one place down and dropped index 0, so index 1 is now last.
  EXPECT_EQ(+ctx.cacheEntries[999].mergedIndex, 1);
  EXPECT_EQ(MergeCacheGotoForIndex(&ctx, 1000), kTrvErrCacheEntry);

  // Words beyond 20 bytes per dictionary together are not cached.
  std::memset(ctx.currentWords[0], 'x', 40);
  ctx.currentWords[0][40] = 0;
  EXPECT_EQ(MergeCacheSaveCurrent(&ctx), 1);
  MergeCacheClear(&ctx);
  EXPECT_EQ(+ctx.cacheUsed, 0u);
}

// ---- Translations -----------------------------------------------------------

TEST_F(Merge, TranslationsBelongToTheirMembers) {
  // Each word but "eel" has two members: ant 0-1 (t0, t2), bee 2-3 (t0, t1), cat 4-5 (t1, t3), dog
  // 6-7 (t1, t2), eel 8 (t3).
  ASSERT_EQ(
      merge({{"t0", {"ant", "bee"}}, {"t1", {"bee", "cat", "dog"}}, {"t2", {"ant", "dog"}}, {"t3", {"cat", "eel"}}},
            false, "russ"),
      kTrvOk);
  seen.wide = false;
  const uint8_t *w = nullptr;
  ASSERT_EQ(MergeGetWordByText(&ctx, p8(std::string("cat")), &w), kTrvOk);
  ASSERT_EQ(bytes(w), "cat");
  ASSERT_EQ(MergeGetNumberOfTranslation(&ctx), 2u);
  const int32_t catIndex = MergeGetCurrentIndex(&ctx);
  // Translations are numbered within the current word, in member order, and skip the dictionaries
  // that lack it: for "cat" 0 is t1 and 1 is t3. A number out of range gives the identifier 0.
  EXPECT_EQ(MergeGetDictIDByTranslationIndex(&ctx, 0), identifier("t1"));
  EXPECT_EQ(MergeGetDictIDByTranslationIndex(&ctx, 1), identifier("t3"));
  EXPECT_EQ(MergeGetDictIDByTranslationIndex(&ctx, 2), 0u);
  uint32_t index = 9;
  ASSERT_EQ(MergeGetCurrentTranslation(&ctx, 1, &index), kTrvOk);
  // The member's index in the merge, not the number of the translation: translation 1 of "cat"
  // comes from member 3.
  EXPECT_EQ(index, 3u);
  ASSERT_FALSE(seen.pieces.empty());
  EXPECT_EQ(seen.pieces.back().first, identifier("t3"));
  EXPECT_EQ(seen.pieces.back().second, u"t3:cat");
  EXPECT_EQ(MergeGetCurrentTranslation(&ctx, 2, &index), kTrvErrTranslationRange);
  uint32_t id = 0;
  // Tells which member stands behind a merged index. "cat" starts at 4, so 5 is its second member,
  // t3; past the end the identifier is set to 0.
  EXPECT_EQ(MergeTestWord(&ctx, catIndex + 1, &id), kTrvOk);
  EXPECT_EQ(id, identifier("t3"));
  EXPECT_EQ(MergeTestWord(&ctx, MergeGetNumberOfWords(&ctx), &id), kTrvErrIndexRange);
  EXPECT_EQ(id, 0u);

  // A frozen headword keeps its translations after the list moved on, and
  // the list steps on from where it stood.
  MergeState *state = nullptr;
  ASSERT_EQ(MergeGetWordByText(&ctx, p8(std::string("bee")), &w), kTrvOk);
  ASSERT_EQ(MergeGetCurrentState(&ctx, &state), kTrvOk);
  ASSERT_EQ(MergeGetNextWord(&ctx, &w), kTrvOk);
  ASSERT_EQ(bytes(w), "cat");
  // The current word is "cat" by now, yet the state still leads to translation 1 of "bee", which
  // is member 1. Reading it moves that member's reader, so the next step, to "dog", shows that the
  // list's place was kept.
  ASSERT_EQ(MergeGetTranslation(&ctx, state, 1, &index), kTrvOk);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(seen.pieces.back().second, u"t1:bee");
  EXPECT_EQ(MergeGetTranslation(&ctx, nullptr, 0, &index), kTrvErrNullState);
  ASSERT_EQ(MergeGetNextWord(&ctx, &w), kTrvOk);
  EXPECT_EQ(bytes(w), "dog");
  ASSERT_EQ(MergeGetCurrentTranslation(&ctx, 1, &index), kTrvOk);
  EXPECT_EQ(seen.pieces.back().second, u"t2:dog");
  // The caller owns the state and has to free it; null is accepted.
  MergeFreeState(state);
  MergeFreeState(nullptr);
}

TEST_F(Merge, AdditionalEntriesKeepTheCurrentWord) {
  Dict d{"ai", {"ant", "bee"}};
  d.infos.push_back({"About", {{3, "all about it"}}});
  ASSERT_EQ(merge({d, {"aj", {"cat"}}}, true, "russ"), kTrvOk);
  const uint16_t *w = nullptr;
  ASSERT_EQ(MergeGetWordByIndexW(&ctx, 1, nullptr, &w), kTrvOk);
  // Copied into a string, since the reader's buffer is what the calls below might overwrite.
  const std::u16string before = units(ctx.dictionaries[0].wordW);
  EXPECT_EQ(MergeGetNumberOfAdditionalEntries(&ctx, 0), 1);
  EXPECT_EQ(MergeGetNumberOfAdditionalEntries(&ctx, 2), -1);
  ASSERT_EQ(MergeGetAdditionalWordW(&ctx, 0, 0, &w), kTrvOk);
  EXPECT_EQ(units(w), u"About");
  EXPECT_EQ(units(ctx.dictionaries[0].wordW), before);
  EXPECT_EQ(MergeGetAdditionalWordW(&ctx, 2, 0, &w), kTrvErrDictionaryIndex);
  // w pointed to "About" before the failed call, so null shows that the output is cleared on
  // error.
  EXPECT_EQ(w, nullptr);
  seen.wide = true;
  ASSERT_EQ(MergeGetAdditionalEntryW(&ctx, 0, 0), kTrvOk);
  ASSERT_FALSE(seen.pieces.empty());
  EXPECT_EQ(MergeGetAdditionalEntryW(&ctx, 5, 0), kTrvErrDictionaryIndex);
  EXPECT_EQ(MergeGetAdditionalEntryW(nullptr, 0, 0), kTrvErrNullContext);
}

// ---- Filters and language tests --------------------------------------------

TEST_F(Merge, FiltersRecountAndEmptyTheCache) {
  Dict j0{"j0", {"日本", "東京", "京都"}, true, "japa", "engl"};
  // Each item leads from a kana reading to a headword of the same dictionary. The filter decides
  // whether the merge runs over the headwords or over these items.
  j0.secondary = {DictSecondaryItem::of("にほん", {"日本"}), DictSecondaryItem::of("とうきょう", {"東京"}),
                  DictSecondaryItem::of("きょうと", {"京都"})};
  Dict j1{"j1", {"日本語", "本"}, true, "japa", "engl"};
  j1.secondary = {DictSecondaryItem::of("ほん", {"本"}), DictSecondaryItem::of("にほんご", {"日本語"})};
  ASSERT_EQ(merge({j0, j1}, true, "japa"), kTrvOk);
  EXPECT_EQ(MergeGetNumberOfWords(&ctx), 5);
  int32_t state = -1;
  EXPECT_EQ(MergeGetFilterState(&ctx, &state), kTrvOk);
  EXPECT_EQ(state, 0);
  // Used as a marker: it stays when the filter leaves the list as it is and goes when the list
  // changes. Cached positions belong to one list and would be wrong in the other.
  ctx.cacheUsed = 1;
  int32_t changed = -1;
  // Kana keep the headword list: nothing changes.
  ASSERT_EQ(MergeDoFilter(&ctx, p16(u"にほ"), &changed), kTrvOk);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(+ctx.cacheUsed, 1u);
  ASSERT_EQ(MergeDoFilter(&ctx, p16(u"日"), &changed), kTrvOk);
  EXPECT_EQ(changed, 1);
  // Again 3 + 2, because each word here has one item; the filter state and the items read below
  // are what prove the change of list.
  EXPECT_EQ(MergeGetNumberOfWords(&ctx), 5);
  EXPECT_EQ(+ctx.cacheUsed, 0u);
  EXPECT_EQ(MergeGetFilterState(&ctx, &state), kTrvOk);
  EXPECT_EQ(state, 1);
  uint8_t type = 9;
  EXPECT_EQ(MergeGetLanguageTypeByFilter(&ctx, &type), kTrvOk);
  EXPECT_EQ(type, 0);
  // The secondary items of both members as one list.
  std::vector<std::u16string> items;
  // After the change the position is before the first item, so stepping until the first error
  // reads the whole list.
  const uint16_t *w = nullptr;
  while (MergeGetNextWordW(&ctx, &w) == kTrvOk) items.push_back(units(w));
  EXPECT_EQ(items.size(), 5u);
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), [&](const std::u16string &a, const std::u16string &b) {
    return int16_t(StrWCMP(p16(a), p16(b), ctx.sortTable)) < 0;
  }));
  ASSERT_EQ(MergeGetWordByTextW(&ctx, p16(u"とう"), &w), kTrvOk);
  EXPECT_EQ(units(w), u"とうきょう");
  uint32_t index = 9;
  seen.wide = true;
  ASSERT_EQ(MergeGetCurrentTranslation(&ctx, 0, &index), kTrvOk);
  // The translation of a secondary item is the entry of the headword it leads to, here 東京 in j0.
  EXPECT_EQ(seen.pieces.back().second, u"j0:東京");
  const int32_t zero = 0;
  ASSERT_EQ(MergeSetFilterState(&ctx, &zero), kTrvOk);
  EXPECT_EQ(MergeGetFilterState(&ctx, &state), kTrvOk);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(MergeSetFilterState(&ctx, nullptr), kTrvErrNullArgument);
  EXPECT_EQ(MergeDoFilter(&ctx, p16(u"日"), nullptr), kTrvErrNullArgument);
  EXPECT_EQ(MergeGetFilterState(nullptr, &state), kTrvErrNullContext);

  // Romanised Japanese counts without the bitmap, except L, Q and X.
  EXPECT_EQ(MergeTestStringForLanguageW(&ctx, p16(u"kanta"), 0), 5);
  EXPECT_EQ(MergeTestStringForLanguageW(&ctx, p16(u"lqX"), 0), 0);
  // The two kanji count and the x does not.
  EXPECT_EQ(MergeTestStringForLanguageW(&ctx, p16(u"日本x"), 0), 2);
  EXPECT_EQ(MergeTestStringForLanguageW(&ctx, nullptr, 0), -1);
}

// Secondary lists through the cache: a restored item must be read again
// from where it began, with its value range, so that its translation is
// still the right one.
TEST_F(Merge, SecondaryListsRestoredFromTheCache) {
  const char *kana[] = {"あ", "い", "う", "え", "お", "か", "き", "く"};
  std::vector<Dict> dicts;
  for (uint32_t d = 0; d < 2; ++d) {
    // Built without words; headwords and items are added in pairs below. The densities 3 and 2
    // make the two members differ.
    Dict j("s" + std::to_string(d), {}, true, "japa", "engl", 618, d ? 2 : 3);
    std::vector<std::string> keys;
    uint32_t x = 17 + d;
    while (keys.size() < 110) {
      std::string k;
      const uint32_t len = 1 + (x >> 5) % 4;
      for (uint32_t i = 0; i < len; ++i) {
        x = x * 1103515245u + 12345u;
        k += kana[(x >> 16) % 8];
      }
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      // One headword of its own for each item, such as "字0_12", so a translation read from a
      // neighbouring item cannot pass as the right one. The word goes in first because the item
      // refers to it through back().
      j.words.push_back("字" + std::to_string(d) + "_" + std::to_string(i));
      j.secondary.push_back(DictSecondaryItem::of(keys[i], {j.words.back()}));
    }
    dicts.push_back(j);
  }
  ASSERT_EQ(merge(dicts, true, "japa"), kTrvOk);
  const int32_t one = 1;
  ASSERT_EQ(MergeSetFilterState(&ctx, &one), kTrvOk);
  // Two members with 110 items each. Keys may occur in both, but the count is of items, not of
  // different texts.
  ASSERT_EQ(MergeGetNumberOfWords(&ctx), 220);
  // The model: every member's items read alone, merged by the merge's order.
  struct Item {
    std::u16string text;
    uint32_t d;
    std::u16string word;
  };
  std::vector<Item> all;
  for (uint32_t d = 0; d < 2; ++d) {
    ExtractorContext x{};
    ASSERT_EQ(ExtractorInit(&x, identifier(dicts[d].id), nullptr, nullptr, dir.path().c_str()), kTrvOk);
    for (uint32_t i = 0; i < x.secondaryCount; ++i) {
      ASSERT_EQ(ExtractorGetSIByIndex(&x, int32_t(i)), kTrvOk);
      int32_t value = -1;
      ASSERT_EQ(ExtractorGetCurrentSIValue(&x, 0, &value), kTrvOk);
      // Copied before the headword is read through the same context. An item's value is the index
      // of its headword in that dictionary, which is how the expected word is found.
      const std::u16string text = units(x.secondaryTextW);
      const uint16_t *w = nullptr;
      ASSERT_EQ(ExtractorGetWordByIndexW(&x, value, TRV_DECODE_WORD_ONLY, &w), kTrvOk);
      all.push_back({text, d, units(w)});
    }
    ExtractorClose(&x);
  }
  // The merge's order: first table, second table, then member. The last step makes place i in the
  // model the same item as merged index i, even inside a group.
  std::stable_sort(all.begin(), all.end(), [&](const Item &a, const Item &b) {
    const int c = int16_t(StrWCMP(p16(a.text), p16(b.text), ctx.sortTable));
    if (c != 0) return c < 0;
    const int e = int16_t(StrWCMP(p16(a.text), p16(b.text), ctx.secondSortTable));
    return e != 0 ? e < 0 : a.d < b.d;
  });
  seen.wide = true;
  auto check = [&](int32_t i) {
    uint16_t count = 0;
    const uint16_t *w = nullptr;
    ASSERT_EQ(MergeGetWordByIndexW(&ctx, i, &count, &w), kTrvOk) << i;
    const int32_t first = MergeGetCurrentIndex(&ctx);
    ASSERT_LE(first, i);
    EXPECT_EQ(units(ctx.resultWordW), all[i].text) << i;
    uint32_t index = 9;
    // The distance from the group's start is the number of the translation: if a key starts at 12
    // and has both members, index 13 asks for translation 1, that of the second member.
    ASSERT_EQ(MergeGetCurrentTranslation(&ctx, uint32_t(i - first), &index), kTrvOk) << i;
    EXPECT_EQ(index, all[i].d) << i;
    ASSERT_FALSE(seen.pieces.empty());
    EXPECT_EQ(seen.pieces.back().second, widen(dicts[all[i].d].id + ":") + all[i].word) << i;
  };
  // The jump to 150 leaves positions in the cache and the return to 0 moves the readers away, so
  // 160 has an entry to start from.
  check(150);
  check(0);
  int32_t entry = -1;
  MergeCacheTestForIndex(&ctx, 160, &entry);
  EXPECT_GE(entry, 0);  // the next one is restored
  // Far jumps in both directions, so that positions are left and come back to; the loops after it
  // go through the list in short steps, up and then down.
  for (int32_t i : {160, 3, 170, 210, 1, 200, 90, 219, 95}) check(i);
  for (int32_t i = 0; i < 220; i += 7) check(i);
  for (int32_t i = 219; i >= 0; i -= 5) check(i);
}

TEST_F(Merge, LanguageTestsOfAByteMerge) {
  ASSERT_EQ(merge({{"lr", {"абв", "где"}}}, false, "russ"), kTrvOk);
  // The blank and the digits count along with the three letters, which makes 6.
  EXPECT_EQ(MergeTestStringForLanguageW(&ctx, p16(u"абв 12"), 0), 6);
  EXPECT_EQ(MergeTestStringForLanguageW(&ctx, p16(u"abc"), 0), 0);
  // Bytes: by the symbol table of the side.
  const uint8_t *symbols = MergeGetThisSymbolTable(&ctx);
  ASSERT_NE(symbols, nullptr);
  std::string text;
  // The bytes 0xC0 to 0xC3 are the first four capital letters in windows-1251.
  for (int b = 0xC0; b < 0xC4; ++b) text.push_back(char(b));
  int32_t expect = 0;
  // Counted from the table itself: a byte belongs to the language when its entry is not zero.
  for (unsigned char ch : text) expect += symbols[ch] != 0;
  EXPECT_EQ(MergeTestStringForLanguage(&ctx, p8(text), 0), expect);
  EXPECT_EQ(MergeTestStringForLanguage(&ctx, p8(text), 1),
            -1);  // no pair dictionaries
  uint8_t type = 9;
  EXPECT_EQ(MergeGetLanguageTypeByFilter(&ctx, &type), kTrvOk);
  // The call succeeds but leaves the caller's value alone, unlike in the filtered Japanese merge
  // above, where it was set to 0. Callers should give the variable a value first.
  EXPECT_EQ(type, 9);
}

TEST_F(Merge, GreekRange) {
  ASSERT_EQ(merge({{"gr", {"αβγ"}, true, "gree", "engl"}}, true, "gree"), kTrvOk);
  // U+0374 is counted and the character just below it is not, which fixes the lower edge of the
  // range.
  EXPECT_EQ(MergeTestStringForLanguageW(&ctx, p16(u"\u0374"), 0), 1);
  EXPECT_EQ(MergeTestStringForLanguageW(&ctx, p16(u"\u0373"), 0), 0);
}

// ---- Wildcards
// ---------------------------------------------------------------

TEST(MergeWildcard, Matchers) {
  // A star stands for any run, even an empty one, and a question mark for exactly one character.
  // "*ab" on "aab" needs a retry: with an empty run the b meets an a, so the star has to take the
  // first a.
  struct Case {
    const char16_t *pattern, *text;
    int exact, caseless;
  } cases[] = {
      {u"abc", u"abc", 1, 1}, {u"a*c", u"abbbc", 1, 1}, {u"a?c", u"abc", 1, 1},  {u"a?c", u"ac", 0, 0},
      {u"*?", u"", 0, 0},     {u"*?", u"x", 1, 1},      {u"*b*", u"abc", 1, 1},  {u"*", u"", 1, 1},
      {u"ABC", u"abc", 0, 1}, {u"ДОМ", u"дом", 0, 1},   {u"Σ*", u"σοφία", 0, 1}, {u"a*b*c", u"aXbYbZ", 0, 0},
      {u"*ab", u"aab", 1, 1}, {u"a**b", u"ab", 1, 1},   {u"", u"a", 0, 0},
  };
  for (const Case &k : cases) {
    const std::u16string p(k.pattern), t(k.text);
    // Narrowing spoils letters outside ASCII, which does no harm in a message. The byte matcher
    // gets this string as its pattern, which is why it runs for ASCII cases alone.
    const std::string label(p.begin(), p.end());
    EXPECT_EQ(MergeCompareStringsW(nullptr, p16(p), p16(t)), k.exact) << label;
    EXPECT_EQ(MergeCompareStringsCaselessW(nullptr, p16(p), p16(t)), k.caseless) << label;
    const bool ascii = std::all_of(p.begin(), p.end(), [](char16_t c) { return c < 128; }) &&
                       std::all_of(t.begin(), t.end(), [](char16_t c) { return c < 128; });
    if (ascii) {
      EXPECT_EQ(MergeCompareStrings(nullptr, p8(label), p8(std::string(t.begin(), t.end()))), k.exact) << label;
    }
  }
  // More stars than the matcher remembers still match.
  std::u16string many, text;
  // Each of the 40 stars has to take one "b". The second pattern wants a final "c" that the text
  // lacks, so the matcher must also give up with 0.
  for (int i = 0; i < 40; ++i) many += u"*a", text += u"ba";
  EXPECT_EQ(MergeCompareStringsW(nullptr, p16(many), p16(text)), 1);
  EXPECT_EQ(MergeCompareStringsW(nullptr, p16(many + u"c"), p16(text)), 0);
}

// Records a search. The callback runs for each headword visited and gets a null word when it does
// not match, so calls counts the visits and matches the hits. With stopAt at -1 the walk is never
// stopped, since calls starts from 1.
struct Walk {
  std::vector<std::pair<int32_t, std::u16string>> matches;
  int calls = 0, stopAt = -1;
  static int callback(int32_t, int32_t index, const void *word, void *user) {
    auto *w = static_cast<Walk *>(user);
    if (word) w->matches.push_back({index, units(static_cast<const uint16_t *>(word))});
    // A value other than 0 ends the walk and becomes the result of the search.
    return ++w->calls == w->stopAt ? 77 : 0;
  }
};

TEST_F(Merge, WildcardWalk) {
  ASSERT_EQ(
      merge({{"wa", {"Haus", "maus", "baum"}, true}, {"wb", {"haus", "laus", "zaun", "hausen"}, true}}, true, "russ"),
      kTrvOk);
  Walk all;
  ASSERT_EQ(MergeSearchTextW(&ctx, p16(u"AUS"), Walk::callback, &all), kTrvOk);
  EXPECT_EQ(all.calls, 7);  // every headword once
  // Without quotes the text may stand anywhere in the word and case is ignored: Haus, haus,
  // hausen, laus and maus. That leaves baum and zaun out of the seven.
  EXPECT_EQ(all.matches.size(), 5u);
  Walk anchored;
  // A leading quote ties the pattern to the start of the word; one at each end, as below, asks for
  // the whole word, which drops hausen.
  ASSERT_EQ(MergeSearchTextW(&ctx, p16(u"\"ha*"), Walk::callback, &anchored), kTrvOk);
  EXPECT_EQ(anchored.matches.size(), 3u);  // Haus, haus, hausen
  Walk whole;
  ASSERT_EQ(MergeSearchTextW(&ctx, p16(u"\"haus\""), Walk::callback, &whole), kTrvOk);
  EXPECT_EQ(whole.matches.size(), 2u);
  Walk one;
  ASSERT_EQ(MergeSearchTextW(&ctx, p16(u"*?en"), Walk::callback, &one), kTrvOk);
  ASSERT_EQ(one.matches.size(), 1u);
  EXPECT_EQ(one.matches[0].second, u"hausen");
  Walk stop;
  stop.stopAt = 2;
  EXPECT_EQ(MergeSearchTextW(&ctx, p16(u"aus"), Walk::callback, &stop), 77);
  // The walk ends at the second headword visited, whether or not it matched.
  EXPECT_EQ(stop.calls, 2);
}

}  // namespace
