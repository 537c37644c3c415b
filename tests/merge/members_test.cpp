// The merge as a set of members: opening and its refusals, the getters and
// pass-throughs, the index cache, the merged fuzzy search against the
// dictionary-level search on every member, information texts, filters and
// the language tests.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tarvik/errors.h"
#include "tarvik/fuzzy.h"
#include "tarvik/merge.h"
#include "tests/merge/MergeFixture.h"
#include "tests/merge/MergeSets.h"

namespace mergetest {
namespace {

using trvtest::units;
using trvtest::widen;
using namespace trvtools::dictc;

// An identifier that MergeAddDictionary answers with kTrvOk without adding anything: the slot
// stays free and addedCount does not move.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Reads the context byte by byte, padding included, so it holds only when the whole structure was
// cleared and not just its fields. Access through uint8_t is the form in which C++ allows any
// object's bytes to be read.
bool allZero(const MergeContext &c) {
  const auto *p = reinterpret_cast<const uint8_t *>(&c);
  for (size_t i = 0; i < sizeof c; ++i)
    if (p[i]) return false;
  return true;
}

// The order is fixed: the files must be compiled before they can be opened, and the model is built
// last. A helper that returns a value cannot use the ASSERT macros, which need a void function, so
// a failed step is recorded as a test failure and the set is returned all the same.
std::unique_ptr<MergeSet> ready(std::vector<Member> members, bool unicode, std::string language = "germ",
                                std::string pair = "engl") {
  auto set = std::make_unique<MergeSet>(std::move(members), unicode, std::move(language), std::move(pair));
  std::string error;
  EXPECT_TRUE(set->compile(&error)) << error;
  EXPECT_EQ(set->open(), kTrvOk);
  EXPECT_TRUE(set->buildModel(&error)) << error;
  return set;
}

// A member with headwords only: no pair dictionary, second table, information texts, packed word
// list or secondary index unless the caller sets them afterwards. The default version 618 is also
// the highest one the merge reports as supported.
Member simple(std::string id, bool unicode, std::vector<std::string> words, std::string language = "germ",
              std::string pair = "engl", uint32_t version = 618) {
  Member m;
  m.id = std::move(id);
  m.unicode = unicode;
  m.words = std::move(words);
  m.language = std::move(language);
  m.pairLanguage = std::move(pair);
  m.version = version;
  return m;
}

// ---- Opening ----------------------------------------------------------------

TEST(MergeOpen, CountsAboveThirtyTwoAreRefusedAndTheContextLeftClear) {
  MergeContext c;
  // Starts from garbage, so a refusal that returned early without clearing the context would show
  // in the check below.
  std::memset(&c, 0xA5, sizeof c);
  // 33 is the first count above the limit. Both callbacks may be null here because no dictionary
  // is opened.
  EXPECT_EQ(MergeInit(&c, 33, nullptr, nullptr, "/tmp/", identifier("germ"), identifier("engl"), 1),
            kTrvErrTooManyDictionaries);
  EXPECT_TRUE(allZero(c));
  // The refused context is used again as it is, with the largest count that is accepted.
  ASSERT_EQ(MergeInit(&c, 32, nullptr, nullptr, "/tmp/", identifier("germ"), identifier("engl"), 1), kTrvOk);
  // The unary plus hands the macro a value instead of a reference to the field; on array fields it
  // gives a plain pointer. The same form is used for context fields throughout these tests.
  EXPECT_EQ(+c.dictionaryCount, 32u);
  EXPECT_EQ(+c.addedCount, 0u);
  EXPECT_EQ(MergeGetCurrentIndex(&c), -1);
  EXPECT_EQ(+c.cacheCapacity, 1000u);
  EXPECT_EQ(+c.cacheUsed, 0u);
  // Not ready: the merged list waits for its dictionaries.
  const uint16_t *w = nullptr;
  EXPECT_EQ(MergeGetNextWordW(&c, &w), kTrvErrMergeNotReady);
  // Closing must also work on a merge that was set up but never received a dictionary, and it
  // leaves the context as clear as the refusal did.
  EXPECT_EQ(MergeClose(&c), kTrvOk);
  EXPECT_TRUE(allZero(c));
  EXPECT_EQ(MergeClose(nullptr), kTrvOk);
}

// Delta is 25 per dictionary up to three and 200 from four on, while Covering is 50 per dictionary
// throughout. At four both are 200, so every entry within Covering is already within Delta; at
// five they part again, 200 against 250.
TEST(MergeOpen, CacheThresholdsFollowTheDictionaryCount) {
  const struct {
    uint32_t n, delta, covering;
  } cases[] = {{1, 25, 50}, {2, 50, 100}, {3, 75, 150}, {4, 200, 200}, {5, 200, 250}, {32, 200, 1600}};
  for (const auto &k : cases) {
    MergeContext c{};
    ASSERT_EQ(MergeInit(&c, k.n, nullptr, nullptr, "/tmp/", identifier("germ"), identifier("engl"), 0), kTrvOk);
    EXPECT_EQ(MergeCacheDelta(&c), k.delta) << k.n;
    EXPECT_EQ(MergeCacheCovering(&c), k.covering) << k.n;
    MergeClose(&c);
  }
  // Without a context the thresholds are 0 rather than an error code, since the return value is
  // the number itself.
  EXPECT_EQ(MergeCacheDelta(nullptr), 0u);
  EXPECT_EQ(MergeCacheCovering(nullptr), 0u);
}

// Dictionaries that a merge accepts or refuses, added one after another.
TEST(MergeOpen, MembersAreCheckedAndAFailedSlotTakesTheNextAttempt) {
  trvtest::TempDir dir;
  std::string error;
  const std::vector<Member> files = {
      simple("ge1", false, {"haus", "baum"}),
      simple("ge2", true, {"haus", "wort"}),
      simple("ru1", false, {"dom"}, "russ"),
      simple("gg1", false, {"haus", "zelt"}, "germ", "germ"),
      simple("ge3", false, {"ecke"}, "germ", "engl", 612),
  };
  {
    // Used only to compile. It is never opened, so members of different languages, text modes and
    // versions can stand in one set that would not open as a merge.
    MergeSet compiler(files, false);
    ASSERT_TRUE(compiler.compile(&error)) << error;
    for (const Member &m : files) {
      const std::string name = m.id + ".prc";
      // The files move to a directory that lives as long as the test, because the compiling set
      // ends with this block. On POSIX systems rename fails across file systems, so both
      // directories must be on the same one.
      ASSERT_TRUE(std::rename((compiler.dir.path() + name).c_str(), (dir.path() + name).c_str()) == 0);
    }
  }
  // One call of MergeAddDictionary and the code it must return. The calls run in the order listed,
  // and each depends on the slots the earlier ones filled.
  struct Add {
    uint32_t id;
    int want;
  };
  const struct {
    const char *name;
    bool unicode;
    const char *language, *pair;
    std::vector<Add> adds;
    // Also the count given to MergeInit, with 0 taken as 1. It is compared with addedCount only
    // where words is not negative; the case with gg1 alone has 1 here although its single addition
    // is refused.
    uint16_t added;
    // The merged count is the sum over the members, with a shared headword counted once for each
    // member: ge1 (haus, baum) and gg1 (haus, zelt) give 4, not 3.
    int32_t words;  // after the last add, when it made the merge ready
  } cases[] = {
      {"a Unicode member of a byte merge",
       false,
       "germ",
       "engl",
       {{identifier("ge2"), kTrvErrUnicodeDict}, {identifier("ge1"), kTrvOk}},
       1,
       2},
      {"wrong language, missing file, no identifier, single-language member",
       false,
       "germ",
       "engl",
       {{identifier("ru1"), kTrvErrLanguageMismatch},
        {identifier("nope"), kTrvErrCannotOpen},
        {kNone, kTrvOk},
        {identifier("ge1"), kTrvOk},
        {identifier("gg1"), kTrvOk},
        {identifier("ge3"), kTrvErrMergeFull}},
       2,
       4},
      {"no member of exactly the pair", false, "germ", "engl", {{identifier("gg1"), kTrvErrNoPairMatch}}, 1, -1},
      {"both text modes in a Unicode merge",
       true,
       "germ",
       "engl",
       {{identifier("ge2"), kTrvOk}, {identifier("ge3"), kTrvOk}, {identifier("ge1"), kTrvOk}},
       3,
       5},
      {"another pair language", false, "germ", "russ", {{identifier("ge1"), kTrvErrLanguageMismatch}}, 0, -1},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    MergeContext c{};
    // MergeInit needs at least one slot to try, even where no addition is expected to succeed.
    const uint32_t n = k.added == 0 ? 1 : k.added;
    ASSERT_EQ(
        MergeInit(&c, n, nullptr, nullptr, dir.path().c_str(), identifier(k.language), identifier(k.pair), k.unicode),
        kTrvOk);
    // The second case shows the use of slots. Of its two, none is taken by the wrong language, the
    // missing file or kNone; ge1 and gg1 fill them, and only then does ge3 find the merge full.
    for (size_t i = 0; i < k.adds.size(); ++i) EXPECT_EQ(MergeAddDictionary(&c, k.adds[i].id), k.adds[i].want) << i;
    if (k.words >= 0) {
      EXPECT_EQ(+c.addedCount, k.added);
      EXPECT_EQ(MergeGetNumberOfWords(&c), k.words);
      // A merge that has just become ready stands on no headword yet, but already reports one
      // translation.
      EXPECT_EQ(MergeGetCurrentIndex(&c), -1);
      EXPECT_EQ(MergeGetNumberOfTranslation(&c), 1u);
      // The ready merge works.
      const uint16_t *w = nullptr;
      // Both pointers start null and only the one for the merge's text mode is passed on, so
      // either being set proves that a word was delivered.
      const uint8_t *b = nullptr;
      EXPECT_EQ(k.unicode ? MergeGetWordByIndexW(&c, 0, nullptr, &w) : MergeGetWordByIndex(&c, 0, nullptr, &b), kTrvOk);
      EXPECT_TRUE(w || b);
    }
    // Closing is checked for refused and half-filled merges too, since each of them must leave a
    // clear context.
    EXPECT_EQ(MergeClose(&c), kTrvOk);
    EXPECT_TRUE(allZero(c));
  }
  // A member counted by the merge of the single-language case: -1 adds nothing.
  MergeContext c{};
  // Two slots are asked for, so that kNone is shown to fill none of them while the merge is still
  // waiting.
  ASSERT_EQ(MergeInit(&c, 2, nullptr, nullptr, dir.path().c_str(), identifier("germ"), identifier("engl"), 0), kTrvOk);
  EXPECT_EQ(MergeAddDictionary(&c, kNone), kTrvOk);
  EXPECT_EQ(+c.addedCount, 0u);
  EXPECT_EQ(MergeAddDictionary(nullptr, identifier("ge1")), kTrvErrNullContext);
  MergeClose(&c);
}

// ---- Getters and pass-throughs --------------------------------------------

TEST(MergeGetters, MembersTheirNamesLanguagesAndTables) {
  auto set = ready(kSets[1].make(), false);  // two byte members, the first with a pair
  MergeContext *ctx = &set->ctx;
  // The member count, and so also the first index outside the merge, which the refusals below use.
  const uint32_t n = 2;
  EXPECT_EQ(MergeGetMergeBuild(), 111u);
  EXPECT_EQ(MergeGetInterfaceVersion(), 104u);
  EXPECT_EQ(MergeGetMinimalDictionaryVersion(), 610u);
  EXPECT_EQ(MergeGetMaximalDictionaryVersion(), 618u);
  for (uint32_t d = 0; d < n; ++d) {
    const Member &m = set->members[d];
    ExtractorContext *member = MergeGetDictionary(ctx, d);
    ASSERT_NE(member, nullptr);
    // The member's context carries the identifier of its file name, so the index given to
    // MergeGetDictionary follows the order in which the set lists its members.
    EXPECT_EQ(+member->dictId, identifier(m.id));
    EXPECT_EQ(bytes(MergeGetDictionaryFullName(ctx, d)), "Merge member " + m.id);
    EXPECT_EQ(bytes(MergeGetDictionaryName(ctx, d)), m.id);
    uint32_t v = 0;
    EXPECT_EQ(MergeGetThisLanguage(ctx, d, &v), kTrvOk);
    EXPECT_EQ(v, identifier("germ"));
    EXPECT_EQ(MergeGetPairLanguage(ctx, d, &v), kTrvOk);
    EXPECT_EQ(v, identifier("engl"));
    EXPECT_EQ(MergeGetDictID(ctx, d, &v), kTrvOk);
    EXPECT_EQ(v, identifier(m.id));
    // A member compiled without a pair still gets kTrvOk, with 0 as the pair's identifier. A
    // compiled pair is named after its member with an r appended.
    EXPECT_EQ(MergeGetPairDictID(ctx, d, &v), kTrvOk);
    EXPECT_EQ(v, m.pair ? identifier(m.id + "r") : 0u);
  }
  uint32_t v = 0;
  // Past the last member the getters that return a pointer answer null, while those that fill an
  // argument return kTrvErrDictionaryIndex.
  EXPECT_EQ(MergeGetDictionary(ctx, n), nullptr);
  EXPECT_EQ(MergeGetDictionaryFullName(ctx, n), nullptr);
  EXPECT_EQ(MergeGetThisLanguage(ctx, n, &v), kTrvErrDictionaryIndex);
  EXPECT_EQ(MergeGetDictID(ctx, 0, nullptr), kTrvErrNullArg);
  // Only refused calls use this buffer, so its content is never read.
  uint8_t version[8];
  EXPECT_EQ(MergeGetDictionaryVersion(ctx, n, version), kTrvErrDictionaryIndex);
  EXPECT_EQ(MergeGetDictionaryVersion(nullptr, 0, version), kTrvErrNullContext);
  uint16_t name[64];
  uint32_t found = 0;
  EXPECT_EQ(MergeGetUnicodeString(ctx, n, identifier("engl"), 0, name, 64, &found), kTrvErrDictionaryIndex);
  // A member index beyond the merge places nothing.
  const std::vector<uint32_t> groups(+ctx->groups, +ctx->groups + n);
  // The copy in groups was taken before these two calls. The index n is just past the members and
  // 1000 is far beyond the 32 a merge can hold; neither may touch the group numbers of the real
  // members.
  MergeInsertDictionary(ctx, n);
  MergeInsertDictionary(ctx, 1000);
  EXPECT_EQ(std::vector<uint32_t>(+ctx->groups, +ctx->groups + n), groups);
  EXPECT_EQ(MergeGetDictID(nullptr, 0, &v), kTrvErrNullContext);
  // Getters without an error code fall back to a neutral value when there is no context: 0 words,
  // index -1, no table.
  EXPECT_EQ(MergeGetNumberOfWords(nullptr), 0);
  EXPECT_EQ(MergeGetCurrentIndex(nullptr), -1);
  EXPECT_EQ(MergeGetSortTable(nullptr), nullptr);

  // Byte mode: the sort table is dictionary 0's byte table; the symbol
  // tables are the members' (and the pairs') symbol sets together.
  EXPECT_EQ(MergeGetSortTable(ctx), +MergeGetDictionary(ctx, 0)->compareData[0].data);
  EXPECT_EQ(MergeGetCMPTable(ctx), MergeGetSortTable(ctx));
  const uint8_t *mine = MergeGetThisSymbolTable(ctx);
  const uint8_t *pairs = MergeGetPairSymbolTable(ctx);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(pairs, nullptr);
  // Only member 0 has a pair in this set, so the merged pair table must agree with this one alone.
  const ExtractorContext *pair = MergeGetDictionary(ctx, 0)->pair;
  ASSERT_NE(pair, nullptr);
  // Each of the 256 byte values is compared as zero or not zero only. The merged tables need not
  // repeat the members' exact values, just the same membership.
  for (int b = 0; b < 256; ++b) {
    const bool any = MergeGetDictionary(ctx, 0)->symbols.table[b] || MergeGetDictionary(ctx, 1)->symbols.table[b];
    EXPECT_EQ(mine[b] != 0, any) << b;
    EXPECT_EQ(pairs[b] != 0, pair->symbols.table[b] != 0) << b;
  }
  // Both members have exactly the merge's pair: the last one's code pages.
  EXPECT_EQ(MergeGetUnicodeTable(ctx, 0), +MergeGetDictionary(ctx, 1)->codePages[0].data);
  EXPECT_EQ(MergeGetUnicodeTable(ctx, 1), +MergeGetDictionary(ctx, 1)->codePages[1].data);
  // There are two code page tables, numbers 0 and 1; any other number gives null, as 2 does here.
  EXPECT_EQ(MergeGetUnicodeTable(ctx, 2), nullptr);

  // Resources by identifier; the merged error list is empty.
  ResourceHandle res;
  // The handle is filled with a pattern first, so that the refused call below must clear data and
  // length itself.
  std::memset(&res, 0x5A, sizeof res);
  const uint32_t image = trvtools::fourcc("IMG-");
  EXPECT_EQ(MergeGetResourceByDictID(ctx, identifier("zzzz"), &res, image, 1), kTrvErrIdMismatch);
  EXPECT_EQ(+res.data, nullptr);
  EXPECT_EQ(+res.length, 0u);
  // The identifier is a valid one here, so the refusal comes from the missing handle alone.
  EXPECT_EQ(MergeGetResourceByDictID(ctx, identifier("tbb"), nullptr, image, 1), kTrvErrNullArg);
  // Only the second member has the item: by identifier and by index.
  ASSERT_EQ(MergeGetResourceByDictID(ctx, identifier("tbb"), &res, image, 1), kTrvOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(+res.data), +res.length), "picture of tbb");
  EXPECT_EQ(MergeReleaseResource(&res), kTrvOk);
  // 0x10001 cut to 16 bits is 1, so this finds the same item as the call above. Its text has 14
  // characters.
  ASSERT_EQ(MergeGetResource(ctx, 1, &res, image, 0x10001),
            kTrvOk);  // the number is taken as 16 bits
  EXPECT_EQ(+res.length, 14u);
  EXPECT_EQ(MergeReleaseResource(&res), kTrvOk);
  // Member 0 lacks the item. Which error it gives is left open; it only must not succeed.
  EXPECT_NE(MergeGetResource(ctx, 0, &res, image, 1), kTrvOk);
  EXPECT_EQ(MergeGetResource(ctx, n, &res, image, 1), kTrvErrDictionaryIndex);
  EXPECT_EQ(MergeGetResource(ctx, 0, nullptr, image, 1), kTrvErrNullArg);
  // Speed-up on every member (kept from version 615 on); the last result.
  EXPECT_EQ(MergeSetSpeedUp(ctx, 1), 1);
  for (uint32_t d = 0; d < n; ++d) {
    EXPECT_EQ(+MergeGetDictionary(ctx, d)->speedUp, set->members[d].version >= 615 ? 1 : 0) << d;
  }
  EXPECT_EQ(MergeSetSpeedUp(ctx, 0), 0);
  // None of the refused calls above has left an entry in a member's error list, so the sum is
  // still 0.
  EXPECT_EQ(MergeGetNumberOfError(ctx), 0u);
  uint16_t code = 0;
  // In an empty list even number 0 is out of range.
  EXPECT_EQ(MergeGetErrorCode(ctx, 0, &code, nullptr, nullptr), kTrvErrErrorNumber);
  // With both a missing code pointer and a number out of range, the missing pointer is what gets
  // reported.
  EXPECT_EQ(MergeGetErrorCode(ctx, 0, nullptr, nullptr, nullptr), kTrvErrNullArgument);
  EXPECT_EQ(MergeClearError(ctx), kTrvOk);
  EXPECT_EQ(MergeClearError(nullptr), kTrvErrNullArgument);
}

// The merge takes its second sort table from member 0 alone. A table that only a later member has
// is not offered, and the getter then answers null.
TEST(MergeGetters, ASecondTableOnlyWhenTheFirstMemberHasOne) {
  for (bool firstHasOne : {false, true}) {
    std::vector<Member> members = {simple("st0", true, {"haus", "baum"}), simple("st1", true, {"Haus", "zelt"})};
    // Exactly one member gets the table: member 1 in the first round, member 0 in the second.
    members[firstHasOne ? 0 : 1].secondTableLanguage = "engl";
    // Opened by hand instead of through ready, because no word is looked up and the model would go
    // unused.
    auto set = std::make_unique<MergeSet>(members, true);
    std::string error;
    ASSERT_TRUE(set->compile(&error)) << error;
    ASSERT_EQ(set->open(), kTrvOk);
    EXPECT_NE(MergeGetSortTable(&set->ctx), nullptr);
    // Checks the member's own context first, so that the result of the merged getter can be traced
    // to what the file really contained.
    EXPECT_EQ(MergeGetDictionary(&set->ctx, 0)->compareTable2 != nullptr, firstHasOne);
    EXPECT_EQ(MergeGetSecondSortTable(&set->ctx) != nullptr, firstHasOne);
  }
}

// Errors of every member in one list: dictionary 0's first.
TEST(MergeGetters, TheMergedErrorListRunsThroughTheMembersInOrder) {
  auto set =
      ready({simple("er0", false, {"haus"}), simple("er1", false, {"baum"}), simple("er2", false, {"zelt"})}, false);
  MergeContext *ctx = &set->ctx;
  // All five codes differ, so a wrong position in the merged list cannot go unnoticed.
  const int first[] = {0x431, 0x432}, second[] = {0x433, 0x434, 0x435};
  for (int code : first) ExtractorSaveErrorCode(MergeGetDictionary(ctx, 0), code);
  // Member 1 gets no error, and the numbering has to pass over it: number 1 is the last of member
  // 0 and number 2 already the first of member 2.
  for (int code : second) ExtractorSaveErrorCode(MergeGetDictionary(ctx, 2), code);
  ASSERT_EQ(MergeGetNumberOfError(ctx), 5u);
  const struct {
    uint32_t number;
    uint16_t code;
    uint32_t dict;
  } cases[] = {{0, 0x431, 0}, {1, 0x432, 0}, {2, 0x433, 2}, {3, 0x434, 2}, {4, 0x435, 2}};
  for (const auto &k : cases) {
    uint16_t code = 0;
    // 99 is no member index, so an output left unwritten would fail the comparison.
    uint32_t id = 0, index = 99;
    ASSERT_EQ(MergeGetErrorCode(ctx, k.number, &code, &id, &index), kTrvOk) << k.number;
    EXPECT_EQ(code, k.code) << k.number;
    EXPECT_EQ(id, identifier(set->members[k.dict].id)) << k.number;
    EXPECT_EQ(index, k.dict) << k.number;
  }
  uint16_t code = 0;
  EXPECT_EQ(MergeGetErrorCode(ctx, 3, &code, nullptr, nullptr),
            kTrvOk);  // the identifier and index are optional
  EXPECT_EQ(code, 0x434);
  // Five errors have the numbers 0 to 4, so 5 is the first one refused.
  EXPECT_EQ(MergeGetErrorCode(ctx, 5, &code, nullptr, nullptr), kTrvErrErrorNumber);
  EXPECT_EQ(MergeGetErrorCode(nullptr, 0, &code, nullptr, nullptr), kTrvErrNullArgument);
  // One call empties the lists of all members, not just the first one's.
  EXPECT_EQ(MergeClearError(ctx), kTrvOk);
  EXPECT_EQ(MergeGetNumberOfError(ctx), 0u);
  EXPECT_EQ(MergeGetNumberOfError(nullptr), 0u);
}

// ---- Index cache ------------------------------------------------------------

// Both modes: the Unicode merge also keeps the UTF-16 words of a position.
class MergeCache : public ::testing::TestWithParam<bool> {
 protected:
  std::unique_ptr<MergeSet> set;
  // Points into set and is valid only while set holds the same merge.
  MergeContext *ctx = nullptr;
  bool wide = false;
  void SetUp() override {
    wide = GetParam();
    set = ready(cacheMembers(wide), wide);
    ctx = &set->ctx;
    // Enough words that the offsets tried below, most of them multiples of Delta 50 and Covering
    // 100, fall inside the list.
    ASSERT_GT(set->model.wordCount(), 300);
  }
  const std::vector<Head> &heads() const { return set->model.heads(); }
  // A copy of the merged indices in list order, most recently used first. The tests compare it
  // before and after a call, since saving and restoring rearrange the entries in place.
  std::vector<int32_t> entries() const {
    std::vector<int32_t> out;
    for (uint32_t k = 0; k < ctx->cacheUsed; ++k) out.push_back(+ctx->cacheEntries[k].mergedIndex);
    return out;
  }
  // The lookup as the thresholds define it, over the entries as they stand.
  std::pair<int, int32_t> lookup(int32_t t) const {
    const int32_t delta = int32_t(MergeCacheDelta(ctx)), covering = int32_t(MergeCacheCovering(ctx));
    // Near the start no entry is needed: the answer is 0 as for a hit, but with entry -1. With
    // Delta 50 this covers every index up to and including 50.
    if (t - delta <= 0) return {0, -1};
    const auto list = entries();
    int32_t candidate = -1;
    for (size_t k = 0; k < list.size(); ++k) {
      const int32_t m = list[k];
      // The first entry in list order that lies within Delta wins, even if a later one is nearer.
      // Both ends count.
      if (t - delta <= m && m <= t) return {0, int32_t(k)};
      // Between Delta and Covering the highest index wins instead. With thresholds 50 and 100,
      // entries 100 and 70 and t = 160, no entry lies in 110 to 160, both lie in 60 to 160, and
      // the result is 1 with the entry of 100.
      if (t - covering <= m && m <= t && (candidate < 0 || m > list[candidate])) candidate = int32_t(k);
    }
    return {1, candidate};
  }
  // Byte words are widened one byte to one unit and not decoded, so comparing them stays a
  // comparison of bytes. Going through unsigned char keeps a byte such as 0xE4 at 0x00E4 instead
  // of sign-extending it to 0xFFE4.
  std::u16string word(size_t head) const {
    if (wide) return heads()[head].word;
    std::u16string out;
    for (unsigned char c : heads()[head].bytes) out.push_back(c);
    return out;
  }
  int byIndex(int32_t t, uint16_t *count, std::u16string *out, bool *isNull) {
    return wordByIndex(ctx, wide, t, count, out, isNull);
  }
  int next(std::u16string *out) { return nextWord(ctx, wide, out, nullptr); }
  // Positions by a headword's start index, because other indices inside the headword deliver no
  // word. A fatal failure here leaves only this function, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void at(size_t head) {
    uint16_t count;
    std::u16string w;
    bool isNull;
    ASSERT_EQ(byIndex(heads()[head].start, &count, &w, &isNull), kTrvOk);
    ASSERT_EQ(w, word(head));
  }
  size_t headFrom(int32_t index) const { return set->model.headAt(index); }
  // Checks the index, the number of members that hold the headword, and the result word in the
  // buffer of the merge's own text mode.
  void expectPositioned(size_t head) {
    EXPECT_EQ(MergeGetCurrentIndex(ctx), heads()[head].start);
    EXPECT_EQ(MergeGetNumberOfTranslation(ctx), heads()[head].members.size());
    if (wide) {
      EXPECT_EQ(units(ctx->resultWordW), heads()[head].word);
    } else {
      EXPECT_EQ(bytes(ctx->resultWord), heads()[head].bytes);
    }
  }
};

TEST_P(MergeCache, LookupFindsTheEntryWithinDeltaElseTheHighestWithinCovering) {
  // 50 and 100 are the thresholds of a merge of two dictionaries.
  EXPECT_EQ(MergeCacheDelta(ctx), 50u);
  EXPECT_EQ(MergeCacheCovering(ctx), 100u);
  // Entries at two headwords about 60 apart, saved with nothing else kept.
  const size_t low = headFrom(30), high = headFrom(heads()[low].start + 60);
  const int32_t a = heads()[low].start, b = heads()[high].start;
  ASSERT_NO_FATAL_FAILURE(at(high));
  // Going to the high headword may have saved positions of its own. They are dropped, but the
  // position itself stays and can be saved next.
  MergeCacheClear(ctx);
  EXPECT_EQ(MergeCacheSaveCurrent(ctx), 0);
  ASSERT_NO_FATAL_FAILURE(at(low));  // near the start: no entry made on the way
  EXPECT_EQ(MergeCacheSaveCurrent(ctx), 0);
  // The position saved last stands first, so the lower index is entry 0 and the higher one entry
  // 1.
  ASSERT_EQ(entries(), (std::vector<int32_t>{a, b}));
  // The limits are inclusive. From b, 50 above is still a hit and 51 only a candidate; 100 above
  // is still a candidate and 101 finds nothing. At b - 1 the entry at b lies ahead and cannot
  // serve, so the one at a is offered. At 50 and 10 the target is too near the start for an entry.
  const struct {
    int32_t t;
    int result;
    int32_t entry;
  } cases[] = {{b + 30, 0, 1},   {b, 0, 1},      {b + 50, 0, 1}, {b + 51, 1, 1}, {b + 70, 1, 1}, {b + 100, 1, 1},
               {b + 101, 1, -1}, {a + 40, 0, 0}, {b - 1, 1, 0},  {50, 0, -1},    {10, 0, -1}};
  for (const auto &k : cases) {
    // 77 is no entry number that could come out, so an answer that was not written would show.
    int32_t entry = 77;
    EXPECT_EQ(MergeCacheTestForIndex(ctx, k.t, &entry), k.result) << k.t;
    EXPECT_EQ(entry, k.entry) << k.t;
  }
  // Saving a position near the start is refused by the test-and-add form.
  const auto before = entries();
  // Index 20 lies within Delta of the start, so the call reports 0 and the list stays unchanged.
  EXPECT_EQ(MergeCacheTestAndAdd(ctx, 20), 0);
  EXPECT_EQ(entries(), before);
  // Entries run from 0 to cacheUsed - 1, so the count itself is the first number refused.
  EXPECT_EQ(MergeCacheGotoForIndex(ctx, int32_t(ctx->cacheUsed)), kTrvErrCacheEntry);
}

// The entries form a list ordered by use. A save puts the new position in front, a restore moves
// its entry there, and a save into a full cache drops the entry at the back.
TEST_P(MergeCache, AFullCacheDropsTheLeastRecentlyUsedAndRestoresExactly) {
  // Save at scattered headwords until all 1000 entries hold positions.
  uint32_t x = 5;
  int saved = 0;
  while (ctx->cacheUsed < 1000) {
    // A fixed seed makes every run visit the same headwords. The low bits of such a generator
    // repeat in short cycles, so the lowest eight are shifted away.
    x = x * 1103515245u + 12345u;
    ASSERT_NO_FATAL_FAILURE(at((x >> 8) % heads().size()));
    const int rc = MergeCacheSaveCurrent(ctx);
    // 0 means saved and 1 that the position cannot be cached, which happens at the overlong
    // headword; 2 would mean that there is no cache.
    ASSERT_TRUE(rc == 0 || rc == 1);
    saved += rc == 0;
    // Ends the loop with a failure if saves keep reporting success while the cache does not fill.
    ASSERT_LT(saved, 5000);
  }
  // One more: the new position first, the last entry dropped.
  ASSERT_NO_FATAL_FAILURE(at(heads().size() / 2));
  // Positioning may itself have saved; take the list as it stands now.
  const auto now = entries();
  ASSERT_EQ(now.size(), 1000u);
  ASSERT_EQ(MergeCacheSaveCurrent(ctx), 0);
  // The expected list needs no search for an entry with the same index: the save puts its position
  // in front whether or not the positioning just before has already saved it.
  auto want = now;
  want.pop_back();
  want.insert(want.begin(), heads()[heads().size() / 2].start);
  EXPECT_EQ(entries(), want);

  // Lookups over the whole list agree with the thresholds.
  for (int32_t t = 0; t < set->model.wordCount() + 120; ++t) {
    // The targets run 120 past the word count, further than Covering reaches, so the last ones
    // must find neither a hit nor a candidate.
    int32_t entry = 77;
    const auto expected = lookup(t);
    ASSERT_EQ(MergeCacheTestForIndex(ctx, t, &entry), expected.first) << t;
    ASSERT_EQ(entry, expected.second) << t;
  }

  // Restoring entry k moves it to the front and puts the list at its index;
  // stepping goes on from there.
  for (int32_t k : {0, 1, 17, 500, 999}) {
    // Read afresh in each round, because the restore and the step of the round before may have
    // changed the order.
    auto list = entries();
    const int32_t m = list[k];
    ASSERT_EQ(MergeCacheGotoForIndex(ctx, k), kTrvOk) << k;
    list.erase(list.begin() + k);
    list.insert(list.begin(), m);
    EXPECT_EQ(entries(), list) << k;
    const size_t h = headFrom(m);
    expectPositioned(h);
    std::u16string w;
    // The last headword has no successor to step to.
    if (h + 1 < heads().size()) {
      ASSERT_EQ(next(&w), kTrvOk);
      EXPECT_EQ(w, word(h + 1)) << "after restoring entry " << k;
    }
  }
  // Entry 1000 is one past the last of a full cache; a negative number is refused with the same
  // code.
  EXPECT_EQ(MergeCacheGotoForIndex(ctx, 1000), kTrvErrCacheEntry);
  EXPECT_EQ(MergeCacheGotoForIndex(ctx, -1), kTrvErrCacheEntry);

  // Hits and misses around Delta and Covering below an entry: the position
  // reached is right whichever way it was found.
  const int32_t m = entries()[0];
  // Only the value of m is kept, since each of these calls may itself save a position or reorder
  // the list.
  for (int32_t t : {m, m + 1, m + 49, m + 50, m + 51, m + 99, m + 100, m + 101, m + 250}) {
    if (t >= set->model.wordCount()) continue;
    const size_t h = headFrom(t);
    uint16_t count = 0;
    std::u16string w;
    bool isNull;
    ASSERT_EQ(byIndex(t, &count, &w, &isNull), kTrvOk) << t;
    EXPECT_EQ(count, heads()[h].members.size());
    EXPECT_EQ(MergeGetCurrentIndex(ctx), heads()[h].start) << t;
    // An index inside a headword positions at that headword's start and gives the member count,
    // but the word itself is delivered only at the start index.
    EXPECT_EQ(isNull, t != heads()[h].start) << t;
    EXPECT_EQ(w, t == heads()[h].start ? word(h) : u"") << t;
  }
  MergeCacheClear(ctx);
  EXPECT_EQ(+ctx->cacheUsed, 0u);
}

// A position is saved together with its words, for which an entry has limited room. A headword
// above it makes the save answer 1 and leaves the list as it was.
TEST_P(MergeCache, WordsBeyondTheBudgetMakeAPositionUncacheable) {
  size_t longHead = heads().size();
  for (size_t h = 0; h < heads().size(); ++h)
    if (word(h).size() > 40) longHead = h;
  // If the member words ever lose their overlong headword, the test fails here instead of passing
  // without having tested anything.
  ASSERT_LT(longHead, heads().size());
  ASSERT_NO_FATAL_FAILURE(at(longHead));
  const auto before = entries();
  EXPECT_EQ(MergeCacheSaveCurrent(ctx), 1);
  EXPECT_EQ(entries(), before);
  // Its neighbours go on working through the cache.
  for (size_t h : {longHead - 1, longHead, longHead - 2}) {
    ASSERT_NO_FATAL_FAILURE(at(h));
    expectPositioned(h);
  }
}

// Without its cache a merge still positions right; saving says there is none.
TEST_P(MergeCache, WithoutACachePositionsAreTheSame) {
  // Closes only the cache. The merge stays ready, and its capacity of 0 shows that no entry can be
  // held.
  MergeCacheClose(ctx);
  EXPECT_EQ(+ctx->cacheCapacity, 0u);
  // 2 tells a missing cache apart from a position that cannot be cached, which gives 1.
  EXPECT_EQ(MergeCacheSaveCurrent(ctx), 2);
  // Goes from the last word towards the start in steps of 13, so targets at and inside headwords
  // both come up.
  for (int32_t t = set->model.wordCount() - 1; t >= 0; t -= 13) {
    uint16_t count;
    std::u16string w;
    bool isNull;
    ASSERT_EQ(byIndex(t, &count, &w, &isNull), kTrvOk) << t;
    EXPECT_EQ(MergeGetCurrentIndex(ctx), heads()[headFrom(t)].start) << t;
  }
  // The cache can be set up again under a running merge. The position reached by the loop is still
  // current and can be saved at once.
  ASSERT_EQ(MergeCacheInit(ctx), kTrvOk);
  EXPECT_EQ(+ctx->cacheCapacity, 1000u);
  EXPECT_EQ(MergeCacheSaveCurrent(ctx), 0);
}

// Runs every MergeCache test twice, as a byte merge and as a Unicode merge, with the mode at the
// end of the test's name.
INSTANTIATE_TEST_SUITE_P(Modes, MergeCache, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "Unicode" : "bytes"); });

// ---- Fuzzy search -----------------------------------------------------------

struct Progress {
  // One pair for each call: the data value, which is the member's number, and the merged index of
  // the word reached.
  std::vector<std::pair<intptr_t, int32_t>> calls;
  // The number of the member in which to stop. -1 matches none, so a search then runs to its end.
  intptr_t stopIn = -1;
  // Static, so that it can be passed as a plain function pointer; the recording object comes back
  // through user. The member number travels inside the data pointer, which is never dereferenced.
  static int callback(void *data, int32_t index, int32_t reserved, void *user) {
    auto &p = *static_cast<Progress *>(user);
    EXPECT_EQ(reserved, 0);
    p.calls.push_back({reinterpret_cast<intptr_t>(data), index});
    // 0 lets the search go on. Any other answer stops it, and 55 is a value that is easy to
    // recognise when it comes back as the search's result.
    return reinterpret_cast<intptr_t>(data) == p.stopIn ? 55 : 0;
  }
};

TEST(MergeFuzzy, EqualsTheDictionarySearchOnEveryMember) {
  for (size_t which : {size_t(1), size_t(3), size_t(5)}) {
    const SetSpec &spec = kSets[which];
    SCOPED_TRACE(spec.name);
    auto set = ready(spec.make(), spec.unicode);
    MergeContext *ctx = &set->ctx;
    for (const char *pattern : {"abcd", "haus", "ehh", "b"}) {
      SCOPED_TRACE(pattern);
      // Two separate contexts with the same settings, because a search collects its results in the
      // context it is given.
      FuzzySearchContext want{}, got{};
      const std::u16string wide = widen(pattern);
      if (spec.unicode) {
        ASSERT_EQ(FuzzySearchInitW(&want, p16(wide), 12, 3), kTrvOk);
        ASSERT_EQ(FuzzySearchInitW(&got, p16(wide), 12, 3), kTrvOk);
      } else {
        ASSERT_EQ(FuzzySearchInit(&want, p8(pattern), 12, 3), kTrvOk);
        ASSERT_EQ(FuzzySearchInit(&got, p8(pattern), 12, 3), kTrvOk);
      }
      // The reference: the dictionary-level search on each member's own
      // context.
      Progress wantProgress, gotProgress;
      // Member d's words start after those of the members before it. If member 0 has 30 words,
      // member 1 is searched with offset 30 and its first word is reported as 30.
      int32_t offset = 0;
      for (size_t d = 0; d < set->members.size(); ++d) {
        // Opened again from the same file, so the reference search moves nothing inside the
        // merge's own members.
        ExtractorContext c{};
        ASSERT_EQ(ExtractorInit(&c, identifier(set->members[d].id), nullptr, nullptr, set->dir.path().c_str()), kTrvOk);
        // The same result context goes through all members in turn, so later members compete with
        // the results already collected, as they do in the merged search.
        ASSERT_EQ(ExtractorFuzzySearch(&c, &want, 0, reinterpret_cast<void *>(intptr_t(d)), offset, Progress::callback,
                                       &wantProgress),
                  kTrvOk);
        uint32_t words = 0;
        ExtractorGetNumberOfWords(&c, &words);
        offset += int32_t(words);
        ExtractorClose(&c);
      }
      ASSERT_EQ(MergeFuzzySearch(ctx, &got, 0, Progress::callback, &gotProgress), kTrvOk);
      // Only the merged search sets this flag, so it is no part of the comparison with the
      // reference.
      EXPECT_EQ(+got.mergeFlag, 1u);
      ASSERT_EQ(+got.count, +want.count);
      // Results are compared place by place: the order and the tag must agree as well, not only
      // the set of words found.
      for (int32_t i = 0; i < want.count; ++i) {
        if (spec.unicode) {
          EXPECT_EQ(units(got.resultsW[i].word), units(want.resultsW[i].word)) << i;
          EXPECT_EQ(+got.resultsW[i].distance, +want.resultsW[i].distance) << i;
          EXPECT_EQ(+got.resultsW[i].tag, +want.resultsW[i].tag) << i;
        } else {
          EXPECT_EQ(bytes(got.results[i].word), bytes(want.results[i].word)) << i;
          EXPECT_EQ(+got.results[i].distance, +want.results[i].distance) << i;
          EXPECT_EQ(+got.results[i].tag, +want.results[i].tag) << i;
        }
      }
      // Member numbers and running indices must match call for call, which also proves that the
      // merged search adds up the same offsets.
      EXPECT_EQ(gotProgress.calls, wantProgress.calls);
      // The list stands at the first headword not below a space.
      const size_t h = spec.unicode ? set->model.textPosition(u" ") : set->model.textPositionBytes(" ");
      // A merged search does move the list, so a caller must not count on the position it had
      // before.
      EXPECT_EQ(MergeGetCurrentIndex(ctx), set->model.heads()[h].start);
      FuzzySearchClose(&want);
      FuzzySearchClose(&got);
    }
    // Never initialised, which is enough here because both calls are refused over a null argument.
    FuzzySearchContext f{};
    EXPECT_EQ(MergeFuzzySearch(nullptr, &f, 0, nullptr, nullptr), kTrvErrNullContext);
    EXPECT_EQ(MergeFuzzySearch(ctx, nullptr, 0, nullptr, nullptr), kTrvErrNullArg);
  }
}

// Members with packed word lists are searched through them; a required
// list that one member lacks is that member's failure.
TEST(MergeFuzzy, PackedWordListsAndTheirRequirement) {
  for (bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "Unicode" : "bytes");
    // In the Unicode round pk1 is still a byte member, so the search has to work across both text
    // modes.
    std::vector<Member> members = {simple("pk0", unicode, generatedWords(41, 30)),
                                   simple("pk1", false, generatedWords(42, 30)),
                                   simple("pk2", unicode, generatedWords(43, 30))};
    // The last member stays without a packed list. It is the one that must be walked word by word,
    // and the one that fails when a list is required.
    members[0].wordList = members[1].wordList = true;
    auto set = ready(members, unicode);
    FuzzySearchContext want{}, got{};
    if (unicode) {
      ASSERT_EQ(FuzzySearchInitW(&want, p16(u"abcd"), 10, 3), kTrvOk);
      ASSERT_EQ(FuzzySearchInitW(&got, p16(u"abcd"), 10, 3), kTrvOk);
    } else {
      ASSERT_EQ(FuzzySearchInit(&want, p8("abcd"), 10, 3), kTrvOk);
      ASSERT_EQ(FuzzySearchInit(&got, p8("abcd"), 10, 3), kTrvOk);
    }
    int32_t offset = 0;
    for (size_t d = 0; d < members.size(); ++d) {
      ExtractorContext c{};
      ASSERT_EQ(ExtractorInit(&c, identifier(members[d].id), nullptr, nullptr, set->dir.path().c_str()), kTrvOk);
      // Confirms that the compiled files really differ in this point; otherwise the comparison
      // below would say nothing about packed lists.
      EXPECT_EQ(+c.hasPackedWordList != 0, members[d].wordList);
      ASSERT_EQ(ExtractorFuzzySearch(&c, &want, 0, reinterpret_cast<void *>(intptr_t(d)), offset, nullptr, nullptr),
                kTrvOk);
      uint32_t words = 0;
      ExtractorGetNumberOfWords(&c, &words);
      offset += int32_t(words);
      ExtractorClose(&c);
    }
    ASSERT_EQ(MergeFuzzySearch(&set->ctx, &got, 0, nullptr, nullptr), kTrvOk);
    ASSERT_EQ(+got.count, +want.count);
    for (int32_t i = 0; i < want.count; ++i) {
      if (unicode) {
        EXPECT_EQ(units(got.resultsW[i].word), units(want.resultsW[i].word)) << i;
        EXPECT_EQ(+got.resultsW[i].tag, +want.resultsW[i].tag) << i;
      } else {
        EXPECT_EQ(bytes(got.results[i].word), bytes(want.results[i].word)) << i;
        EXPECT_EQ(+got.results[i].tag, +want.results[i].tag) << i;
      }
    }
    // A fresh context, so that the required search does not start with the results of the one
    // before.
    FuzzySearchContext required{};
    ASSERT_EQ(
        unicode ? FuzzySearchInitW(&required, p16(u"abcd"), 10, 3) : FuzzySearchInit(&required, p8("abcd"), 10, 3),
        kTrvOk);
    // The third argument 1 demands a packed list from every member. That pk0 and pk1 have one does
    // not help: the lack in pk2 decides the result.
    EXPECT_EQ(MergeFuzzySearch(&set->ctx, &required, 1, nullptr, nullptr), kTrvErrNoPackedList);
    FuzzySearchClose(&want);
    FuzzySearchClose(&got);
    FuzzySearchClose(&required);
  }
}

TEST(MergeFuzzy, AProgressAnswerStopsTheSearchInsideItsDictionary) {
  auto set = ready(kSets[3].make(),
                   true);  // five members, UTF-16: progress after every word
  FuzzySearchContext f{};
  ASSERT_EQ(FuzzySearchInitW(&f, p16(u"abc"), 8, 3), kTrvOk);
  Progress p;
  // Stops in the second member, so the search must first have passed through the whole of member
  // 0.
  p.stopIn = 1;
  // The callback's answer comes back unchanged as the result of the search.
  EXPECT_EQ(MergeFuzzySearch(&set->ctx, &f, 0, Progress::callback, &p), 55);
  ASSERT_FALSE(p.calls.empty());
  EXPECT_EQ(p.calls.back().first, 1);
  size_t inSecond = 0;
  for (const auto &c : p.calls) inSecond += c.first == 1;
  // The first nonzero answer must end the search at once, so exactly one call carries the second
  // member's number.
  EXPECT_EQ(inSecond, 1u);
  // A stop flag set before the search: nothing walked, no merge flag.
  FuzzySearchContext stopped{};
  ASSERT_EQ(FuzzySearchInitW(&stopped, p16(u"abc"), 8, 3), kTrvOk);
  stopped.stop = 1;
  Progress none;
  // A stop asked for beforehand is not an error: the call succeeds with no results, no progress
  // and the flag still 0.
  EXPECT_EQ(MergeFuzzySearch(&set->ctx, &stopped, 0, Progress::callback, &none), kTrvOk);
  EXPECT_EQ(+stopped.mergeFlag, 0u);
  EXPECT_EQ(+stopped.count, 0);
  EXPECT_TRUE(none.calls.empty());
  FuzzySearchClose(&stopped);
  uint32_t first = 0;
  ExtractorGetNumberOfWords(MergeGetDictionary(&set->ctx, 0), &first);
  // Member 0 has the merged indices 0 to first - 1, so the single call from the second member
  // carries the index first.
  EXPECT_EQ(p.calls.back().second, int32_t(first));
  FuzzySearchClose(&f);
}

// ---- Information texts ------------------------------------------------------

TEST(MergeInfo, EachMembersTextsAndNamesComeFromThatMember) {
  for (bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "Unicode" : "bytes");
    std::vector<Member> members = {simple("in0", false, {"haus", "baum"}), simple("in1", unicode, {"haus", "zelt"}),
                                   simple("in2", false, {"ecke"})};
    // Two texts for in0, one of them in two pieces with different styles, one for in1 and none for
    // in2, so the counts 2, 1 and 0 all occur.
    members[0].infos = {{"Preface", {{1, "first words"}}}, {"Usage", {{1, "how to"}, {2, "read"}}}};
    members[1].infos = {{"About", {{1, "member one"}}}};
    auto set = ready(members, unicode);
    MergeContext *ctx = &set->ctx;
    Recorder &rec = set->recorder;
    // A current word in every member, to see it kept.
    if (unicode) {
      const uint16_t *w;
      ASSERT_EQ(MergeGetWordByIndexW(ctx, 1, nullptr, &w), kTrvOk);
    } else {
      const uint8_t *w;
      ASSERT_EQ(MergeGetWordByIndex(ctx, 1, nullptr, &w), kTrvOk);
    }
    const int32_t at = MergeGetCurrentIndex(ctx);
    for (uint32_t d = 0; d < members.size(); ++d) {
      EXPECT_EQ(MergeGetNumberOfAdditionalEntries(ctx, d), int32_t(members[d].infos.size()));
      ExtractorContext *member = MergeGetDictionary(ctx, d);
      // Copied into strings, because the member's word buffers are reused in place and a kept
      // pointer would always compare equal to itself.
      const std::u16string wordBefore = units(member->wordW);
      const std::string bytesBefore = bytes(member->word);
      for (uint32_t k = 0; k < members[d].infos.size(); ++k) {
        const DictInfo &info = members[d].infos[k];
        // The recorder keeps the output of all calls. This mark separates the pieces of the next
        // call from the earlier ones.
        const size_t from = rec.calls.size();
        ASSERT_EQ(unicode ? MergeGetAdditionalEntryW(ctx, d, k) : MergeGetAdditionalEntry(ctx, d, k), kTrvOk);
        const auto pieces = rec.pieces(from);
        ASSERT_EQ(pieces.size(), info.pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
          EXPECT_EQ(pieces[i].dictId, identifier(members[d].id));
          EXPECT_EQ(pieces[i].code, int32_t(info.pieces[i].style));
          EXPECT_EQ(pieces[i].text, widen(info.pieces[i].text));
        }
        if (unicode) {
          const uint16_t *name = nullptr;
          ASSERT_EQ(MergeGetAdditionalWordW(ctx, d, k, &name), kTrvOk);
          EXPECT_EQ(units(name), widen(info.name));
        } else {
          const uint8_t *name = nullptr;
          ASSERT_EQ(MergeGetAdditionalWord(ctx, d, k, &name), kTrvOk);
          EXPECT_EQ(bytes(name), info.name);
        }
        // Reading a text and its name must give the member back its current word, in both text
        // modes; otherwise the merge would stand on one headword and the member on another.
        EXPECT_EQ(units(member->wordW), wordBefore);
        EXPECT_EQ(bytes(member->word), bytesBefore);
      }
      // The first index past the member's texts, which for in2 is already 0. Only failure is
      // required, not a particular code.
      const uint32_t past = uint32_t(members[d].infos.size());
      EXPECT_NE(unicode ? MergeGetAdditionalEntryW(ctx, d, past) : MergeGetAdditionalEntry(ctx, d, past), kTrvOk);
    }
    EXPECT_EQ(MergeGetNumberOfAdditionalEntries(ctx, 3), -1);
    EXPECT_EQ(MergeGetNumberOfAdditionalEntries(nullptr, 0), -1);
    EXPECT_EQ(MergeGetAdditionalEntryW(ctx, 3, 0), kTrvErrDictionaryIndex);
    EXPECT_EQ(MergeGetAdditionalEntryW(nullptr, 0, 0), kTrvErrNullContext);
    // A non-null value that is never dereferenced. The refused call has to replace it with null.
    const uint16_t *name = reinterpret_cast<const uint16_t *>(1);
    EXPECT_EQ(MergeGetAdditionalWordW(ctx, 3, 0, &name), kTrvErrDictionaryIndex);
    EXPECT_EQ(name, nullptr);
    // The list is where it was.
    EXPECT_EQ(MergeGetCurrentIndex(ctx), at);
    const size_t h = set->model.headAt(at);
    // The index alone could be right while the members have moved, so one step forward shows that
    // the list really goes on from the old place.
    if (h + 1 < set->model.heads().size()) {
      if (unicode) {
        const uint16_t *w;
        ASSERT_EQ(MergeGetNextWordW(ctx, &w), kTrvOk);
        EXPECT_EQ(units(w), set->model.heads()[h + 1].word);
      } else {
        const uint8_t *w;
        ASSERT_EQ(MergeGetNextWord(ctx, &w), kTrvOk);
        EXPECT_EQ(bytes(w), set->model.heads()[h + 1].bytes);
      }
    }
  }
}

// ---- Filters ----------------------------------------------------------------

std::vector<Member> japanese() {
  Member a = simple("ja0", true, {"東京", "京都", "日本", "本", "大阪"}, "japa");
  // Each item is a reading with the headwords it stands for. Two readings occur in both members
  // and become merged items with two translations.
  a.secondary = {DictSecondaryItem::of("とうきょう", {"東京"}), DictSecondaryItem::of("きょうと", {"京都"}),
                 DictSecondaryItem::of("にほん", {"日本"}), DictSecondaryItem::of("ほん", {"本"}),
                 DictSecondaryItem::of("おおさか", {"大阪"})};
  Member b = simple("ja1", true, {"日本語", "東", "本", "京都"}, "japa", "engl", 618);
  b.secondary = {DictSecondaryItem::of("にほんご", {"日本語"}), DictSecondaryItem::of("ひがし", {"東"}),
                 DictSecondaryItem::of("ほん", {"本"}), DictSecondaryItem::of("きょうと", {"京都"})};
  a.density = b.density = 2;
  return {a, b};
}

// The same with a single-byte romanised member, whose code pages give the
// merge its ANSI-to-Unicode tables.
std::vector<Member> japaneseWithCodePages() {
  auto members = japanese();
  members.push_back(simple("ja2", false, {"tokyo", "kyoto"}, "japa"));
  return members;
}

// A merge of Unicode members alone is a merge of exactly its pair: members
// without code pages must not make it fail.
TEST(MergeOpen, UnicodeMembersAloneMakeAReadyMerge) {
  auto set = std::make_unique<MergeSet>(japanese(), true, "japa");
  std::string error;
  ASSERT_TRUE(set->compile(&error)) << error;
  EXPECT_EQ(set->open(), kTrvOk);
  // Five headwords and four. The two that both members share are counted in each.
  EXPECT_EQ(MergeGetNumberOfWords(&set->ctx), 9);
}

TEST(MergeFilter, ASecondaryListStandsInForTheHeadwordsAndTheMergeIsRecounted) {
  auto set = ready(japanese(), true, "japa");
  MergeContext *ctx = &set->ctx;
  // Taken while the model still describes the headword lists; the model is rebuilt for the
  // secondary lists further down.
  const int32_t headwords = set->model.wordCount();
  const uint32_t items = uint32_t(set->members[0].secondary.size() + set->members[1].secondary.size());
  // Something in the cache first, so that its emptying shows.
  const uint16_t *w = nullptr;
  ASSERT_EQ(MergeGetWordByIndexW(ctx, 3, nullptr, &w), kTrvOk);
  ASSERT_EQ(MergeCacheSaveCurrent(ctx), 0);
  int32_t changed = -1;
  // A Han character turns a Japanese merge to its secondary lists, and changed reports that the
  // lists were switched.
  ASSERT_EQ(MergeDoFilter(ctx, p16(u"東"), &changed), kTrvOk);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(MergeGetNumberOfWords(ctx), int32_t(items));
  // Saved positions belong to the old lists and mean nothing in the new ones, so a switch has to
  // empty the cache.
  EXPECT_EQ(+ctx->cacheUsed, 0u);
  int32_t state = -1;
  ASSERT_EQ(MergeGetFilterState(ctx, &state), kTrvOk);
  EXPECT_EQ(state, 1);
  uint8_t type = 9;
  ASSERT_EQ(MergeGetLanguageTypeByFilter(ctx, &type), kTrvOk);
  EXPECT_EQ(type, 0);
  // The same text again changes nothing.
  ASSERT_EQ(MergeDoFilter(ctx, p16(u"京"), &changed), kTrvOk);
  EXPECT_EQ(changed, 0);

  // The merged secondary lists against their model, by index and by text.
  {
    std::string error;
    MergeSet &s = *set;
    // The second argument 1 builds the model from the secondary items instead of the headwords.
    ASSERT_TRUE(s.buildModel(&error, 1)) << error;
  }
  const Model &m = set->model;
  ASSERT_EQ(m.wordCount(), int32_t(items));
  // A host types into the new list first (the positioning right after a
  // change is a case of its own below).
  ASSERT_EQ(MergeGetWordByTextW(ctx, p16(u""), &w), kTrvOk);
  EXPECT_EQ(units(w), m.heads()[0].word);
  // Runs downwards, so every target lies before the position reached last.
  for (int32_t i = int32_t(items) - 1; i >= 0; --i) {
    const Head &h = m.heads()[m.headAt(i)];
    uint16_t count = 0;
    // Not null on purpose: for an index inside an item the call must overwrite it, as no word is
    // delivered there.
    w = reinterpret_cast<const uint16_t *>(1);
    ASSERT_EQ(MergeGetWordByIndexW(ctx, i, &count, &w), kTrvOk) << i;
    EXPECT_EQ(count, h.members.size()) << i;
    EXPECT_EQ(units(w), i == h.start ? h.word : u"") << i;
  }
  for (const Head &h : m.heads()) {
    ASSERT_EQ(MergeGetWordByTextW(ctx, p16(h.word), &w), kTrvOk);
    EXPECT_EQ(units(w), h.word);
    EXPECT_EQ(MergeGetCurrentIndex(ctx), h.start);
    // Its translations come from the members that hold the item.
    for (uint32_t j = 0; j < h.members.size(); ++j) {
      const size_t from = set->recorder.calls.size();
      uint32_t d = 9;
      ASSERT_EQ(MergeGetCurrentTranslation(ctx, j, &d), kTrvOk);
      EXPECT_EQ(d, h.members[j]);
      const auto pieces = set->recorder.pieces(from);
      ASSERT_FALSE(pieces.empty());
      EXPECT_EQ(pieces[0].dictId, identifier(set->members[d].id));
    }
  }
  // A frozen item delivers its headword's translation after other moves.
  {
    // The snapshot keeps the item while the list moves on. Translations can then be fetched from
    // it at any time, and fetching them must not move the list back.
    const Head &frozen = m.heads()[m.headAt(1)];
    ASSERT_EQ(MergeGetWordByIndexW(ctx, frozen.start, nullptr, &w), kTrvOk);
    MergeState *snapshot = nullptr;
    ASSERT_EQ(MergeGetCurrentState(ctx, &snapshot), kTrvOk);
    const Head &other = m.heads().back();
    ASSERT_EQ(MergeGetWordByIndexW(ctx, other.start, nullptr, &w), kTrvOk);
    for (uint32_t j = 0; j < frozen.members.size(); ++j) {
      const size_t from = set->recorder.calls.size();
      uint32_t d = 9;
      ASSERT_EQ(MergeGetTranslation(ctx, snapshot, j, &d), kTrvOk) << j;
      EXPECT_EQ(d, frozen.members[j]);
      const auto pieces = set->recorder.pieces(from);
      ASSERT_FALSE(pieces.empty());
      EXPECT_EQ(pieces[0].dictId, identifier(set->members[d].id));
    }
    // The snapshot is handed over to the caller and has to be freed with this call.
    MergeFreeState(snapshot);
    EXPECT_EQ(MergeGetCurrentIndex(ctx), other.start);
    // From the last item but one a step must reach the last, which shows that the members can
    // still be stepped after the snapshot was used.
    ASSERT_EQ(MergeGetWordByIndexW(ctx, m.heads()[m.heads().size() - 2].start, nullptr, &w), kTrvOk);
    ASSERT_EQ(MergeGetNextWordW(ctx, &w), kTrvOk);
    EXPECT_EQ(units(w), other.word);
  }
  // Kana brings the headword lists back.
  ASSERT_EQ(MergeDoFilter(ctx, p16(u"か"), &changed), kTrvOk);
  EXPECT_EQ(changed, 1);
  // The count is back at the value noted before the first switch.
  EXPECT_EQ(MergeGetNumberOfWords(ctx), headwords);
  // Set by hand: one member each way, the last one's state reported.
  const int32_t one = 1, zero = 0;
  ASSERT_EQ(MergeSetFilterState(ctx, &one), kTrvOk);
  EXPECT_EQ(MergeGetNumberOfWords(ctx), int32_t(items));
  // Sets one member behind the merge's back. The merge keeps no state of its own here and reports
  // the last member's, first 0 and then, with the members the other way round, 1.
  ASSERT_EQ(ExtractorSetFilterState(MergeGetDictionary(ctx, 1), &zero), kTrvOk);
  ASSERT_EQ(MergeGetFilterState(ctx, &state), kTrvOk);
  EXPECT_EQ(state, 0);
  ASSERT_EQ(ExtractorSetFilterState(MergeGetDictionary(ctx, 0), &zero), kTrvOk);
  ASSERT_EQ(ExtractorSetFilterState(MergeGetDictionary(ctx, 1), &one), kTrvOk);
  ASSERT_EQ(MergeGetFilterState(ctx, &state), kTrvOk);
  EXPECT_EQ(state, 1);
  // Setting the state through the merge brings members that differ back to the same list.
  ASSERT_EQ(MergeSetFilterState(ctx, &zero), kTrvOk);
  EXPECT_EQ(MergeGetNumberOfWords(ctx), headwords);
  for (uint32_t d = 0; d < 2; ++d) EXPECT_EQ(+MergeGetDictionary(ctx, d)->filterState, 0) << d;

  EXPECT_EQ(MergeGetFilterState(nullptr, &state), kTrvErrNullContext);
  EXPECT_EQ(MergeGetFilterState(ctx, nullptr), kTrvErrNullArgument);
  EXPECT_EQ(MergeSetFilterState(ctx, nullptr), kTrvErrNullArgument);
  EXPECT_EQ(MergeSetFilterState(nullptr, &zero), kTrvErrNullContext);
  EXPECT_EQ(MergeGetLanguageTypeByFilter(nullptr, &type), kTrvErrNullContext);
}

// A filter change swaps every member's list under the merged position; the
// next positioning must not walk on from words of the old lists.
TEST(MergeFilter, PositioningRightAfterAChangeUsesTheNewLists) {
  auto set = ready(japanese(), true, "japa");
  MergeContext *ctx = &set->ctx;
  const uint16_t *w = nullptr;
  // Leaves the merge standing in the headword lists, so that there is an old position to go wrong
  // from.
  ASSERT_EQ(MergeGetWordByIndexW(ctx, 3, nullptr, &w), kTrvOk);
  int32_t changed = 0;
  ASSERT_EQ(MergeDoFilter(ctx, p16(u"東"), &changed), kTrvOk);
  ASSERT_EQ(changed, 1);
  std::string error;
  ASSERT_TRUE(set->buildModel(&error, 1)) << error;
  const Model &m = set->model;
  // 8 is the last of the nine items and 4 lies before it, so the first target is far from the
  // start and the second needs a way back.
  for (int32_t i : {8, 4}) {
    const Head &h = m.heads()[m.headAt(i)];
    uint16_t count = 0;
    ASSERT_EQ(MergeGetWordByIndexW(ctx, i, &count, &w), kTrvOk) << i;
    EXPECT_EQ(count, h.members.size()) << i;
    EXPECT_EQ(units(w), i == h.start ? h.word : u"") << i;
    EXPECT_EQ(MergeGetCurrentIndex(ctx), h.start) << i;
  }
}

// Secondary lists long enough for jumps and the cache: positions inside them
// are saved and restored like headword positions.
TEST(MergeFilter, LongSecondaryListsPositionAndCacheLikeHeadwords) {
  std::vector<Member> members;
  for (uint32_t d = 0; d < 2; ++d) {
    // Different seeds give the two members different words, and the same seeds give the same lists
    // on every run.
    Member m = simple("jl" + std::to_string(d), true, generatedWords(60 + d, 70, "日本東京大阪人山川木"), "japa");
    const auto readings = generatedWords(70 + d, 70, "あいうえおかきくけこさしすせそ");
    // Reading i leads to headword i, so there must be at least as many headwords as readings.
    for (size_t i = 0; i < readings.size(); ++i)
      m.secondary.push_back(DictSecondaryItem::of(readings[i], {m.words[i]}));
    m.density = 3;
    members.push_back(m);
  }
  auto set = ready(members, true, "japa");
  MergeContext *ctx = &set->ctx;
  int32_t changed = 0;
  ASSERT_EQ(MergeDoFilter(ctx, p16(u"山"), &changed), kTrvOk);
  ASSERT_EQ(changed, 1);
  std::string error;
  ASSERT_TRUE(set->buildModel(&error, 1)) << error;
  const Model &m = set->model;
  ASSERT_EQ(MergeGetNumberOfWords(ctx), m.wordCount());
  const uint16_t *w = nullptr;
  ASSERT_EQ(MergeGetWordByTextW(ctx, p16(u""), &w), kTrvOk);
  // The ASSERT inside leaves only the lambda, which is why each call is wrapped in
  // ASSERT_NO_FATAL_FAILURE.
  auto expectAt = [&](int32_t i) {
    const Head &h = m.heads()[m.headAt(i)];
    uint16_t count = 0;
    w = reinterpret_cast<const uint16_t *>(1);
    ASSERT_EQ(MergeGetWordByIndexW(ctx, i, &count, &w), kTrvOk) << i;
    EXPECT_EQ(count, h.members.size()) << i;
    EXPECT_EQ(units(w), i == h.start ? h.word : u"") << i;
    EXPECT_EQ(MergeGetCurrentIndex(ctx), h.start) << i;
  };
  // The same indices are visited downwards, upwards and then scattered, so each is approached from
  // both sides and from a distance.
  for (int32_t i = m.wordCount() - 1; i >= 0; --i) ASSERT_NO_FATAL_FAILURE(expectAt(i));
  for (int32_t i = 0; i < m.wordCount(); ++i) ASSERT_NO_FATAL_FAILURE(expectAt(i));
  uint32_t x = 3;
  for (int k = 0; k < 200; ++k) {
    x = x * 1103515245u + 12345u;
    ASSERT_NO_FATAL_FAILURE(expectAt(int32_t((x >> 8) % uint32_t(m.wordCount()))));
  }
  for (const Head &h : m.heads()) {
    ASSERT_EQ(MergeGetWordByTextW(ctx, p16(h.word), &w), kTrvOk);
    EXPECT_EQ(units(w), h.word);
    EXPECT_EQ(MergeGetCurrentIndex(ctx), h.start);
  }
  // Every saved position restores exactly, and the list goes on from it.
  ASSERT_GT(+ctx->cacheUsed, 3u);
  // Restoring entry k moves it to the front and shifts only the entries before it, so the higher
  // numbers still to come keep their places. Its index must be read first, since afterwards
  // another entry stands at k.
  for (uint32_t k = 0; k < ctx->cacheUsed; k += 3) {
    const int32_t saved = +ctx->cacheEntries[k].mergedIndex;
    ASSERT_EQ(MergeCacheGotoForIndex(ctx, int32_t(k)), kTrvOk) << k;
    const size_t h = m.headAt(saved);
    EXPECT_EQ(MergeGetCurrentIndex(ctx), m.heads()[h].start) << k;
    EXPECT_EQ(units(ctx->resultWordW), m.heads()[h].word) << k;
    // Stepping on proves that every member was put back to its place, not only the merged word and
    // index.
    if (h + 1 < m.heads().size()) {
      ASSERT_EQ(MergeGetNextWordW(ctx, &w), kTrvOk);
      EXPECT_EQ(units(w), m.heads()[h + 1].word) << "after entry " << k;
    }
  }
}

// A Japanese member without a secondary index is switched too; its empty
// list must not stop the others'.
TEST(MergeFilter, AMemberWithoutSecondaryIndexAddsNothingToTheFilteredList) {
  auto members = japanese();
  // Placed in the middle, so that a member with a secondary list still follows the one without.
  members.insert(members.begin() + 1, simple("ja3", true, {"日本", "山"}, "japa"));
  auto set = ready(members, true, "japa");
  MergeContext *ctx = &set->ctx;
  int32_t changed = 0;
  ASSERT_EQ(MergeDoFilter(ctx, p16(u"東"), &changed), kTrvOk);
  std::string error;
  ASSERT_TRUE(set->buildModel(&error, 1)) << error;
  const Model &m = set->model;
  ASSERT_EQ(MergeGetNumberOfWords(ctx), m.wordCount());
  const uint16_t *w = nullptr;
  // Starts at the last index, which can only be reached if the empty list has not ended the merge
  // early.
  for (int32_t i = m.wordCount() - 1; i >= 0; --i) {
    const Head &h = m.heads()[m.headAt(i)];
    uint16_t count = 0;
    ASSERT_EQ(MergeGetWordByIndexW(ctx, i, &count, &w), kTrvOk) << i;
    EXPECT_EQ(count, h.members.size()) << i;
    EXPECT_EQ(units(w), i == h.start ? h.word : u"") << i;
  }
  for (const Head &h : m.heads()) {
    ASSERT_EQ(MergeGetWordByTextW(ctx, p16(h.word), &w), kTrvOk);
    EXPECT_EQ(units(w), h.word);
  }
}

TEST(MergeFilter, InputTypeByLanguageAndState) {
  // Three headwords but only two secondary items, so the word count alone tells which list is in
  // use.
  Member chinese = simple("zh0", true, {"中国", "北京", "人"}, "chin");
  chinese.secondary = {DictSecondaryItem::of("zhongguo", {"中国"}), DictSecondaryItem::of("beijing", {"北京"})};
  auto chin = ready({chinese}, true, "chin");
  auto germ = ready({simple("gt0", true, {"haus"})}, true);
  const struct {
    MergeSet *set;
    int32_t state;
    uint8_t want;  // 99: unchanged
  } cases[] = {{chin.get(), 0, 0}, {chin.get(), 1, 5}, {germ.get(), 0, 99}, {germ.get(), 1, 99}};
  for (const auto &k : cases) {
    // The two sets are shared between the cases, and each case leaves its state behind for what
    // follows.
    ASSERT_EQ(MergeSetFilterState(&k.set->ctx, &k.state), kTrvOk);
    // 99 stands both for the start value and for the expected one in the German cases, where the
    // call succeeds without writing a type.
    uint8_t type = 99;
    ASSERT_EQ(MergeGetLanguageTypeByFilter(&k.set->ctx, &type), kTrvOk);
    EXPECT_EQ(type, k.want) << k.set->language << " state " << k.state;
  }
  // Typing picks the list: a Latin letter the table knows gives the secondary
  // index of a Chinese dictionary, a Han character the headwords.
  int32_t changed = 0, state = -1;
  const int32_t zero = 0;
  // The last Chinese case left the state at 1. It goes back to 0, so that the typed letter has
  // something to switch.
  ASSERT_EQ(MergeSetFilterState(&chin->ctx, &zero), kTrvOk);
  ASSERT_EQ(MergeDoFilter(&chin->ctx, p16(u"b"), &changed), kTrvOk);
  ASSERT_EQ(MergeGetFilterState(&chin->ctx, &state), kTrvOk);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(changed, 1);
  // Two secondary items instead of three headwords.
  EXPECT_EQ(MergeGetNumberOfWords(&chin->ctx), 2);
  // A German merge is never switched.
  ASSERT_EQ(MergeSetFilterState(&germ->ctx, &zero), kTrvOk);
  // changed still holds 1 from the Chinese merge, so the 0 below must have been written by this
  // call.
  ASSERT_EQ(MergeDoFilter(&germ->ctx, p16(u"東"), &changed), kTrvOk);
  EXPECT_EQ(changed, 0);
}

// ---- Language tests ---------------------------------------------------------

TEST(MergeLanguage, CharactersOfEachSideAreCounted) {
  // Byte members in a Unicode merge: the text tested is UTF-16 although the words are stored as
  // bytes.
  auto russian = ready({simple("ru0", false, {"дом", "кот"}, "russ")}, true, "russ");
  auto greek = ready({simple("gr0", false, {"οικος"}, "gree")}, true, "gree");
  auto japaneseSet = ready(japaneseWithCodePages(), true, "japa");
  // Spaces and digits count along with letters: three Cyrillic letters, a space and two digits
  // give 6, and the Tokyo text gives 7. Latin letters give 0 in the Russian merge, and of the pair
  // with U+0452 only the first character counts.
  const struct {
    MergeSet *set;
    std::u16string text;
    int32_t side, want;
  } cases[] = {
      {russian.get(), u"абв 12", 0, 6},  {russian.get(), u"abc", 0, 0},       {russian.get(), u"", 0, 0},
      {russian.get(), u"ё\u0452", 0, 1}, {greek.get(), u"\u0374", 0, 1},      {greek.get(), u"\u0373", 0, 0},
      {greek.get(), u"\u03F3@", 0, 2},   {japaneseSet.get(), u"kanji", 0, 5}, {japaneseSet.get(), u"Tokyo 7", 0, 7},
  };
  for (const auto &k : cases) {
    EXPECT_EQ(MergeTestStringForLanguageW(&k.set->ctx, p16(k.text), k.side), k.want)
        << k.set->language << " " << testing::PrintToString(k.text);
  }
  // L, Q and X count in a Japanese merge only when the symbols have them:
  // the members' own symbol bitmaps decide.
  auto bit = [&](char16_t u) {
    // Only the two Unicode members are asked. The byte member was added for its code pages.
    for (uint32_t d = 0; d < 2; ++d) {
      const uint8_t *bitmap = MergeGetDictionary(&japaneseSet->ctx, d)->symbols.bitmap;
      // One bit for each UTF-16 unit, lowest bit first: Q is 0x51, or 81, and so stands in byte 10
      // at bit 1.
      if (bitmap[u / 8] >> (u % 8) & 1) return true;
    }
    return false;
  };
  int32_t lqx = 0;
  for (char16_t u : std::u16string(u"lQx")) lqx += bit(u);
  // The expected number comes from the members' own data and may be anything from 0 to 3, so the
  // test holds whichever of the three letters the symbols contain.
  EXPECT_EQ(MergeTestStringForLanguageW(&japaneseSet->ctx, p16(u"lQx"), 0), lqx);
  int32_t kanji = 0;
  for (char16_t u : std::u16string(u"東京人")) kanji += bit(u);
  EXPECT_EQ(MergeTestStringForLanguageW(&japaneseSet->ctx, p16(u"東京人"), 0), kanji);
  // No pair dictionary: the pair side has no bitmap.
  EXPECT_EQ(MergeTestStringForLanguageW(&japaneseSet->ctx, p16(u"abc"), 1), -1);
  // -1 means that no count could be made. It differs from 0, which says that the text was tested
  // and no character matched.
  EXPECT_EQ(MergeTestStringForLanguageW(nullptr, p16(u"abc"), 0), -1);
  EXPECT_EQ(MergeTestStringForLanguageW(&russian->ctx, nullptr, 0), -1);
}

TEST(MergeLanguage, ByteMergesCountByTheirSymbolTables) {
  auto set = ready(kSets[1].make(), false);  // the first member has a pair
  MergeContext *ctx = &set->ctx;
  const std::string text = "abc hz@Q9";
  for (int32_t side : {0, 1}) {
    int32_t want = 0;
    // unsigned char keeps bytes above 127 from becoming negative table indices.
    for (unsigned char b : text) {
      bool any = false;
      if (side == 0) {
        // For the merge's own side a byte counts once as soon as one of the two members has it,
        // however many do.
        for (uint32_t d = 0; d < 2; ++d) any = any || MergeGetDictionary(ctx, d)->symbols.table[b];
      } else {
        // The pair side rests on member 0's pair alone, as the second member has none.
        any = MergeGetDictionary(ctx, 0)->pair->symbols.table[b];
      }
      want += any;
    }
    EXPECT_EQ(MergeTestStringForLanguage(ctx, p8(text), side), want) << side;
  }
  // A missing text and a missing context both give -1, the same answer as in a Unicode merge.
  EXPECT_EQ(MergeTestStringForLanguage(ctx, nullptr, 0), -1);
  EXPECT_EQ(MergeTestStringForLanguage(nullptr, p8(text), 0), -1);
}

}  // namespace
}  // namespace mergetest
