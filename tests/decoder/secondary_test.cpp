// The secondary index (items by number and by text, their values) and the
// headword index.
#include <gtest/gtest.h>

#include "tarvik/errors.h"
#include "tests/decoder/DictFixture.h"

using namespace dicttest;

namespace {

// Reads a seven-item secondary index by number, by text and step by step, then the headword index,
// comparing each result with the fields the dictionary was built from. A lookup first selects an
// item in the context; current() then fetches that item's number, text and values, so it has to
// follow a successful lookup. The items are in sorted order, which the text search relies on, and
// "beta" has no values so that the empty case is covered too.
Dict indexed() {
  Dict d;
  d.entries = {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}};
  d.items = {{"alpha", {0, 2}}, {"alphabet", {1}}, {"beta", {}}, {"delta", {3, 0, 1}},
             {"gamma", {2}},    {"omega", {3, 3}}, {"zeta", {1}}};
  d.headwords = {0, 0, 2, 3};
  return d;
}

struct Current {
  int32_t index, count;
  std::string text;
  std::vector<int32_t> values;
};

Current current(ExtractorContext &ctx) {
  // Zeroed, with text null, so that both loops are skipped if the call fails.
  Current c{};
  const uint16_t *text = nullptr;
  EXPECT_EQ(ExtractorGetCurrentSI(&ctx, &c.index, &text, &c.count), 0);
  // Keeps the low byte of each 16-bit unit, which is enough for the plain ASCII items used here.
  for (const uint16_t *u = text; u && *u; ++u) c.text.push_back(char(*u));
  for (int32_t j = 0; j < c.count; ++j) {
    int32_t v = -1;
    EXPECT_EQ(ExtractorGetCurrentSIValue(&ctx, j, &v), 0);
    c.values.push_back(v);
  }
  int32_t v;
  // The count itself is the first index refused: 1 for "alphabet", and 0 for "beta", which has no
  // values.
  EXPECT_EQ(ExtractorGetCurrentSIValue(&ctx, c.count, &v), kTrvErrIndexRange);
  return c;
}

TEST(DecoderSecondary, ItemsByIndex) {
  Dict d = indexed();
  Opened o;
  ASSERT_EQ(o.open(d), 0);
  int32_t index;
  // Nothing has been selected yet. The index exists, so the code is a range error and not
  // kTrvErrNoSecondaryIndex.
  EXPECT_EQ(ExtractorGetCurrentSI(&o.ctx, &index, nullptr, nullptr), kTrvErrIndexRange);
  // The order mixes steps forward, jumps back and the same item twice. Quick entries stand at
  // items 0, 2, 4 and 6, so 3, 1 and 5 lie between two entries.
  for (int32_t i : {3, 4, 0, 6, 1, 5, 2, 2, 0}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(ExtractorGetSIByIndex(&o.ctx, i), 0);
    const Current c = current(o.ctx);
    EXPECT_EQ(c.index, i);
    EXPECT_EQ(c.text, d.items[i].text);
    EXPECT_EQ(c.values, std::vector<int32_t>(d.items[i].values.begin(), d.items[i].values.end()));
  }
  EXPECT_EQ(ExtractorGetSIByIndex(&o.ctx, 7), kTrvErrIndexRange);
  EXPECT_EQ(ExtractorGetSIByIndex(&o.ctx, -1), kTrvErrIndexRange);
  int32_t count;
  ASSERT_EQ(ExtractorGetSICount(&o.ctx, 3, &count), 0);
  EXPECT_EQ(count, 3);
  // Stepping on from item 0 reaches every item in order.
  ASSERT_EQ(ExtractorGetSIByIndex(&o.ctx, 0), 0);
  // Starts at 1 because item 0 is already selected; six steps end on the last item without going
  // past it.
  for (int32_t i = 1; i < 7; ++i) {
    ASSERT_EQ(ExtractorGetNextSI(&o.ctx), 0);
    EXPECT_EQ(current(o.ctx).text, d.items[i].text);
  }
}

TEST(DecoderSecondary, ItemsByText) {
  Dict d = indexed();
  Opened o;
  ASSERT_EQ(o.open(d), 0);
  // The search gives the first item not sorted before the text: "b" leads to "beta" and "epsilon"
  // to "gamma". A text after every item, such as "zz", gives the last one, and an empty text the
  // first.
  const struct {
    std::string text;
    int32_t index;
  } kCases[] = {{"delta", 3},   {"alphabet", 1}, {"alpha", 0}, {"", 0},  {"b", 2},
                {"epsilon", 4}, {"zeta", 6},     {"zz", 6},    {"a", 0}, {"gamma", 4}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.text);
    // Named so that the characters outlive the call that takes a pointer to them.
    const std::u16string t = u16(c.text);
    ASSERT_EQ(ExtractorGetSIByText(&o.ctx, reinterpret_cast<const uint16_t *>(t.c_str())), 0);
    const Current got = current(o.ctx);
    EXPECT_EQ(got.index, c.index);
    EXPECT_EQ(got.values.size(), d.items[c.index].values.size());
  }
  EXPECT_EQ(ExtractorGetSIByText(&o.ctx, nullptr), kTrvErrNullArg);
}

TEST(DecoderSecondary, FilterWalkAndMissingIndex) {
  Dict d = indexed();
  Opened o;
  ASSERT_EQ(o.open(d), 0);
  // With the filter on, type 0 walks the secondary items instead of the words, starting from
  // "alpha".
  o.ctx.filterState = 1;
  const uint16_t *w;
  for (const Item &item : d.items) {
    ASSERT_EQ(ExtractorDecodeNextWordW(&o.ctx, 0, &w), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(w)), u16(item.text));
  }
  // Type 1 still decodes the main list.
  ASSERT_EQ(ExtractorDecodeNextWordW(&o.ctx, 1, &w), 0);
  // The first word, although seven items were read before it: the two lists keep separate
  // positions.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(w)), u"a");

  Dict plain;
  plain.entries = {{"a", {}}};
  Opened p;
  ASSERT_EQ(p.open(plain), 0);
  int32_t v;
  EXPECT_EQ(ExtractorGetNextSI(&p.ctx), kTrvErrNoSecondaryIndex);
  EXPECT_EQ(ExtractorGetSIByIndex(&p.ctx, 0), kTrvErrNoSecondaryIndex);
  EXPECT_EQ(ExtractorGetSIByText(&p.ctx, reinterpret_cast<const uint16_t *>(u"a")), kTrvErrNoSecondaryIndex);
  // Null outputs still give the missing-index code here.
  EXPECT_EQ(ExtractorGetCurrentSI(&p.ctx, nullptr, nullptr, nullptr), kTrvErrNoSecondaryIndex);
  EXPECT_EQ(ExtractorGetCurrentSIValue(&p.ctx, 0, &v), kTrvErrNoSecondaryIndex);
  EXPECT_EQ(ExtractorGetSICount(&p.ctx, 0, &v), kTrvErrNoSecondaryIndex);
  EXPECT_EQ(ExtractorGetHeadwordIndex(&p.ctx, 0, &v), kTrvErrNoHeadwordIndex);
  EXPECT_EQ(ExtractorGetNextSI(nullptr), kTrvErrNullArg);
}

TEST(DecoderSecondary, HeadwordIndex) {
  Dict d = indexed();
  Opened o;
  ASSERT_EQ(o.open(d), 0);
  for (int32_t i : {3, 0, 2, 1}) {
    // -5 appears nowhere in the data, so a call that wrote nothing could not pass for the stored
    // 0.
    int32_t v = -5;
    ASSERT_EQ(ExtractorGetHeadwordIndex(&o.ctx, i, &v), 0);
    EXPECT_EQ(v, int32_t(d.headwords[i]));
  }
  // 4 is the number of headwords and so the first index out of range. The output is set to -1 even
  // on failure, and v starts at 0 to show it.
  for (int32_t i : {4, -1}) {
    int32_t v = 0;
    EXPECT_EQ(ExtractorGetHeadwordIndex(&o.ctx, i, &v), kTrvErrIndexRange);
    EXPECT_EQ(v, -1);
  }
  EXPECT_EQ(ExtractorGetHeadwordIndex(&o.ctx, 0, nullptr), kTrvErrNullArg);
}

}  // namespace
