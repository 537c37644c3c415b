/*
 * Asks an open dictionary for a query through the engine's calls and gathers the headwords it
 * leads to. One path walks the words equal to the query and then the equal secondary items, whose
 * values are word indexes; the other lets the filter choose the list and takes just the selected
 * entry. Both move the selection and filter state of the caller's context, so queries on one
 * context must run in turn.
 */
#include "tests/cedict/CedictTestSupport.h"

#include <gtest/gtest.h>

#include "tarvik/collation.h"
#include "tarvik/errors.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/pinyin/Pinyin.h"

namespace cedicttest {

namespace {

// The pointer is good only while the string lives unchanged, so callers keep the widened query in
// a local.
const uint16_t *p16(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }

bool equal(ExtractorContext *ctx, const uint16_t *a, const std::u16string &b) {
  return int16_t(StrWCMP(a, p16(b), ctx->compareTable)) == 0;
}

std::string wordAt(ExtractorContext *ctx, int32_t n) {
  const uint16_t *w = nullptr;
  EXPECT_EQ(ExtractorGetWordByIndexW(ctx, n, TRV_DECODE_SILENT, &w), kTrvOk) << n;
  return trvtools::pinyin::utf8(trvtest::units(w));
}

void setState(ExtractorContext *ctx, int32_t state) { ASSERT_EQ(ExtractorSetFilterState(ctx, &state), kTrvOk); }

// The words of the current secondary item.
void addValues(ExtractorContext *ctx, std::set<std::string> &out) {
  int32_t count = 0;
  ASSERT_EQ(ExtractorGetCurrentSI(ctx, nullptr, nullptr, &count), kTrvOk);
  for (int32_t k = 0; k < count; ++k) {
    int32_t w = -1;
    ASSERT_EQ(ExtractorGetCurrentSIValue(ctx, k, &w), kTrvOk);
    out.insert(wordAt(ctx, w));
  }
}

}  // namespace

std::set<std::string> found(ExtractorContext *ctx, const std::string &query, Items items) {
  std::set<std::string> out;
  setState(ctx, 0);
  const std::u16string q = trvtest::widen(query);
  const uint16_t *w = nullptr;
  EXPECT_EQ(ExtractorGetWordByTextW(ctx, p16(q), TRV_DECODE_WORD_ONLY, &w), kTrvOk) << query;
  // A lookup may select a word that merely lies near the query, hence the comparison before a word
  // counts. The walk goes on because several headwords can be equal under the collation.
  for (int32_t i = ctx->wordIndex; w != nullptr && i < int32_t(ctx->wordCount) && equal(ctx, w, q); ++i) {
    out.insert(trvtools::pinyin::utf8(trvtest::units(w)));
    if (i + 1 < int32_t(ctx->wordCount)) {
      EXPECT_EQ(ExtractorDecodeNextWordW(ctx, TRV_DECODE_WORD_ONLY, &w), kTrvOk);
    }
  }
  EXPECT_EQ(ExtractorGetSIByText(ctx, p16(q)), kTrvOk) << query;
  for (;;) {
    const uint16_t *item = nullptr;
    int32_t index = -1;
    EXPECT_EQ(ExtractorGetCurrentSI(ctx, &index, &item, nullptr), kTrvOk);
    if (item == nullptr || !equal(ctx, item, q)) break;
    addValues(ctx, out);
    if (items == Items::kFirst || index + 1 >= int32_t(ctx->secondaryCount)) break;
    EXPECT_EQ(ExtractorGetNextSI(ctx), kTrvOk);
  }
  return out;
}

std::set<std::string> filtered(ExtractorContext *ctx, const std::string &query) {
  std::set<std::string> out;
  const std::u16string q = trvtest::widen(query);
  EXPECT_EQ(ExtractorDoFilter(ctx, p16(q), nullptr), kTrvOk);
  // Read before the state is reset below: nonzero means the filter chose the secondary list, so
  // the selection stands for its values and is no headword itself.
  const bool secondary = ctx->filterState != 0;
  const uint16_t *w = nullptr;
  EXPECT_EQ(ExtractorGetWordByTextW(ctx, p16(q), TRV_DECODE_WORD_ONLY, &w), kTrvOk) << query;
  if (w != nullptr && equal(ctx, w, q)) {
    if (secondary)
      addValues(ctx, out);
    else
      out.insert(trvtools::pinyin::utf8(trvtest::units(w)));
  }
  setState(ctx, 0);
  return out;
}

}  // namespace cedicttest
