// The word list: sequential decoding, words by number through the
// quick-access index in every stream layout, the decode types, the length
// flag, and the position counters.
#include <gtest/gtest.h>

#include <algorithm>

#include "tarvik/errors.h"
#include "tests/decoder/DictFixture.h"

using namespace dicttest;

namespace {

// Twelve words with translations; some carry a length field, one repeats
// its predecessor (an empty suffix).
Dict twelve(uint32_t version = 618, bool unicode = false) {
  Dict d;
  d.version = version;
  d.unicode = unicode;
  const char *words[] = {"ant",  "antelope", "antler",   "bank",   "bank", "bark",
                         "barn", "cat",      "category", "cattle", "dog",  "dogma"};
  for (size_t i = 0; i < std::size(words); ++i) {
    Entry e{words[i], {{3, std::string("t") + char('a' + i)}, {4, ""}, {3, "end"}}, i % 3 == 1};
    d.entries.push_back(e);
  }
  return d;
}

std::string wordAt(ExtractorContext &ctx, int32_t i, int32_t type = 0, int *rc = nullptr) {
  const uint8_t *w = nullptr;
  const int code = ExtractorGetWordByIndex(&ctx, i, type, &w);
  if (rc) *rc = code;
  return str(w);
}

TEST(DecoderWords, SequentialThenByNumberInEveryLayout) {
  const struct {
    uint32_t version;
    bool unicode, fast;
  } kLayouts[] = {{610, false, true},  {614, false, false}, {615, false, true},
                  {618, false, false}, {618, true, true},   {612, true, false}};
  for (const auto &l : kLayouts) {
    SCOPED_TRACE(testing::Message() << "version " << l.version << (l.unicode ? " unicode" : "")
                                    << (l.fast ? " fast" : " walk"));
    Dict d = twelve(l.version, l.unicode);
    d.fastTables = l.fast;
    Opened o;
    ASSERT_EQ(o.open(d), 0);
    for (size_t i = 0; i < d.entries.size(); ++i) {
      const uint8_t *w;
      ASSERT_EQ(ExtractorDecodeNextWord(&o.ctx, 0, &w), 0);
      EXPECT_EQ(str(w), d.entries[i].word);
      EXPECT_EQ(+o.ctx.wordIndex, int32_t(i));
    }
    // Backwards, distant and repeated requests all land on their word.
    for (int32_t i : {5, 11, 0, 4, 3, 3, 9, 8, 1, 10, 2, 7, 6}) {
      for (int32_t type : {0, 3, 2, 4}) {
        int rc;
        EXPECT_EQ(wordAt(o.ctx, i, type, &rc), d.entries[i].word) << i << " type " << type;
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(+o.ctx.wordIndex, i);
      }
    }
    int rc;
    EXPECT_EQ(wordAt(o.ctx, 12, 0, &rc), "(null)");
    EXPECT_EQ(rc, kTrvErrIndexRange);
    EXPECT_EQ(wordAt(o.ctx, -1, 0, &rc), "(null)");
    EXPECT_EQ(rc, kTrvErrIndexRange);
  }
}

// Every type leaves the streams so that a later translation is decoded
// right, from either layout, reached by number or by stepping: a translation
// stream left behind the words is found again.
TEST(DecoderWords, DecodeTypesKeepTheStreamsInStep) {
  for (bool byNumber : {true, false}) {
    for (uint32_t version : {610u, 618u}) {
      for (int32_t speedUp : {0, 1}) {
        for (int32_t type : {0, 1, 2, 3, 4}) {
          SCOPED_TRACE(testing::Message() << (byNumber ? "by number" : "stepping") << " version " << version
                                          << " speedUp " << speedUp << " type " << type);
          Dict d = twelve(version);
          Delivery got;
          Opened o;
          ASSERT_EQ(o.open(d, Delivery::callback, &got), 0);
          ExtractorSetSpeedUp(&o.ctx, speedUp);
          for (int32_t i = 0; i < 12; ++i) {
            got.calls.clear();
            const bool translate = byNumber ? i % 2 == 1 : i % 3 == 2;
            const int32_t t = translate ? 1 : type;
            if (byNumber) {
              EXPECT_EQ(wordAt(o.ctx, i, t), d.entries[i].word) << i;
            } else {
              const uint8_t *w = nullptr;
              ASSERT_EQ(ExtractorDecodeNextWord(&o.ctx, t, &w), 0) << i;
              EXPECT_EQ(str(w), d.entries[i].word) << i;
            }
            if (translate) {
              EXPECT_EQ(got.pieces(), std::string("t") + char('a' + i) + "|~|end") << i;
            } else {
              EXPECT_EQ(got.calls.size(), type == 1 ? 5u : 0u) << i;
            }
          }
        }
      }
    }
  }
}

TEST(DecoderWords, CountersByType) {
  const struct {
    uint32_t version;
    int32_t type;
    int32_t articleIndex;  // after words 0 and 1 (word 1 has a length field)
  } kCases[] = {{618, 0, -1}, {618, 1, 1}, {618, 2, -1}, {618, 3, 1},
                {618, 4, -1}, {610, 0, 1}, {610, 2, 1},  {610, 4, 1}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.version << " type " << c.type);
    Dict d = twelve(c.version);
    Opened o;
    ASSERT_EQ(o.open(d), 0);
    const uint8_t *w;
    ASSERT_EQ(ExtractorDecodeNextWord(&o.ctx, c.type, &w), 0);
    ASSERT_EQ(ExtractorDecodeNextWord(&o.ctx, c.type, &w), 0);
    EXPECT_EQ(+o.ctx.wordIndex, 1);
    EXPECT_EQ(+o.ctx.articleIndex, c.articleIndex);
    if (c.version >= 615 && (c.type == 2 || c.type == 4)) {
      EXPECT_EQ(+o.ctx.articleStream.page, 0xFFFFFFFFu);  // never touched
    }
  }
}

TEST(DecoderWords, EmptySuffixAndLengthFlag) {
  Dict d = twelve();
  Opened o;
  ASSERT_EQ(o.open(d), 0);
  // Word 4 repeats word 3: its suffix is empty and it has no length flag
  // though 4 % 3 == 1.
  d.entries[4].lengthField = false;
  Opened o2;
  ASSERT_EQ(o2.open(d), 0);
  const uint8_t *w;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(ExtractorDecodeNextWord(&o2.ctx, 0, &w), 0);
  EXPECT_EQ(str(w), "bank");
  ASSERT_EQ(ExtractorDecodeNextWord(&o2.ctx, 0, &w), 0);
  EXPECT_EQ(str(w), "bark");
  // The flag byte never shows in the word.
  EXPECT_EQ(wordAt(o.ctx, 1), "antelope");
  EXPECT_EQ(wordAt(o.ctx, 7), "cat");
}

TEST(DecoderWords, CurrentWordAndReset) {
  Dict d = twelve();
  Delivery got;
  Opened o;
  ASSERT_EQ(o.open(d, Delivery::callback, &got), 0);
  EXPECT_EQ(wordAt(o.ctx, 6), "barn");
  const CompressedData before = o.ctx.wordStream;
  EXPECT_EQ(wordAt(o.ctx, 6, 0), "barn");
  EXPECT_EQ(+o.ctx.wordStream.position, +before.position);
  EXPECT_EQ(+o.ctx.wordStream.bitCount, +before.bitCount);
  // The current word again with its translation.
  ExtractorSetSpeedUp(&o.ctx, 0);
  EXPECT_EQ(wordAt(o.ctx, 6, 1), "barn");
  EXPECT_EQ(got.pieces(), "tg|~|end");
  ExtractorPositionReset(&o.ctx);
  EXPECT_EQ(+o.ctx.wordIndex, -1);
  const uint8_t *w;
  ASSERT_EQ(ExtractorDecodeNextWord(&o.ctx, 0, &w), 0);
  EXPECT_EQ(str(w), "ant");

  uint32_t n = 0;
  ASSERT_EQ(ExtractorGetNumberOfWords(&o.ctx, &n), 0);
  EXPECT_EQ(n, 12u);
  o.ctx.filterState = 1;
  ASSERT_EQ(ExtractorGetNumberOfWords(&o.ctx, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(ExtractorGetNumberOfWords(nullptr, &n), kTrvErrNullArgument);
}

// With the first quick-access entry past the target, decoding starts at bit
// address 0 of both streams.
TEST(DecoderWords, BeforeTheFirstQuickEntry) {
  Dict d = twelve();
  d.build();
  Bytes &q = d.bytes(fourcc("QIDX"));
  q.erase(q.begin() + 4, q.begin() + 24);
  q[3] -= 1;
  Opened o;
  ASSERT_EQ(o.open(d, nullptr, nullptr, false), 0);
  EXPECT_EQ(wordAt(o.ctx, 9), "cattle");
  EXPECT_EQ(wordAt(o.ctx, 2), "antler");
  EXPECT_EQ(wordAt(o.ctx, 0), "ant");
}

TEST(DecoderWords, WideWords) {
  for (bool unicode : {false, true}) {
    Dict d = twelve(618, unicode);
    Opened o;
    ASSERT_EQ(o.open(d), 0);
    const uint16_t *w;
    ASSERT_EQ(ExtractorDecodeNextWordW(&o.ctx, 3, &w), 0);
    ASSERT_EQ(ExtractorDecodeNextWordW(&o.ctx, 1, &w), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(w)), u"antelope");
  }
}

TEST(DecoderWords, TestJump) {
  Dict d = twelve();
  Opened o;
  ASSERT_EQ(o.open(d), 0);
  const uint32_t end = uint32_t(d.bytes(fourcc("ARRY")).size()) << 3;
  EXPECT_EQ(ExtractorTestJump(&o.ctx, end, 0), 0);
  EXPECT_EQ(ExtractorTestJump(&o.ctx, end + 1, 0), kTrvErrBadJump);
  EXPECT_EQ(ExtractorTestJump(&o.ctx, 0, 1u << 18), kTrvErrNoResource);
  EXPECT_EQ(ExtractorGetNumberOfError(&o.ctx), 1u);
}

}  // namespace
