// Bit streams and trees: addresses across pages, the fast table against the
// node walk on the same bytes, and codes that end in the following page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tarvik/errors.h"
#include "tests/decoder/DictFixture.h"

using namespace dicttest;

namespace {

struct Position {
  uint32_t page, position;
  uint8_t bits, bitCount;
  bool operator==(const Position &) const = default;
};
Position at(const CompressedData &s) { return {s.page, s.position, s.bits, s.bitCount}; }
// The bit address of the next unread bit: a full byte held in `bits` and
// the same byte unread at `position` are one place.
uint32_t bitAt(const CompressedData &s) {
  return s.bitCount ? (s.page << 18) + ((s.position - 1) << 3) + (8 - s.bitCount) : (s.page << 18) + (s.position << 3);
}

// n distinct sorted words of 1 to 10 letters.
std::vector<std::string> manyWords(size_t n) {
  std::vector<std::string> out;
  uint32_t x = 12345;
  while (out.size() < n) {
    std::string w;
    x = x * 1103515245u + 12345u;
    for (uint32_t len = 1 + (x >> 16) % 10; w.size() < len;) {
      x = x * 1103515245u + 12345u;
      w.push_back(char('a' + (x >> 16) % 26));
    }
    out.push_back(w);
    if (out.size() == n) {
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
    }
  }
  return out;
}

TEST(DecoderStream, AddressesAndReadsAcrossPages) {
  Dict d;
  d.entries = {{"a", {}}};
  d.build();
  Bytes page0(32768, 0);
  page0[32767] = 0xA5;
  d.bytes(fourcc("ARRY")) = page0;
  d.add(fourcc("ARRY"), 1, Bytes{0x3C, 0xFF});
  Opened o;
  ASSERT_EQ(o.open(d, nullptr, nullptr, false), 0);
  CompressedData *s = &o.ctx.articleStream;
  uint32_t v = 0;
  // Page 1, byte 0, from its sixth bit: 0x3C is 00111100.
  ASSERT_EQ(ExtractorGoTo(&o.ctx, s, (1u << 18) + 5), 0);
  EXPECT_EQ(+s->page, 1u);
  ASSERT_EQ(ExtractorGetWord(&o.ctx, s, 3, &v), 0);
  EXPECT_EQ(v, 4u);
  // 12 bits from page 0, byte 32767, bit 2: 100101 then 001111.
  ASSERT_EQ(ExtractorGoTo(&o.ctx, s, (32767u << 3) + 2), 0);
  ASSERT_EQ(ExtractorGetWord(&o.ctx, s, 12, &v), 0);
  EXPECT_EQ(v, 0x94Fu);
  EXPECT_EQ(+s->page, 1u);
  ASSERT_EQ(ExtractorGetWord(&o.ctx, s, 10, &v), 0);
  EXPECT_EQ(v, 0xFFu);
  EXPECT_EQ(ExtractorGetWord(&o.ctx, s, 1, &v), kTrvErrNoResource);  // no page 2
  EXPECT_EQ(ExtractorGoTo(&o.ctx, s, 0xFFFFFFFF), 0);
  EXPECT_EQ(ExtractorGoTo(&o.ctx, s, (1u << 18) + (2u << 3)), 0);  // the end of the last page
  EXPECT_EQ(ExtractorGoTo(&o.ctx, s, (1u << 18) + (2u << 3) + 1), kTrvErrDictBadAddress);
  EXPECT_EQ(ExtractorGoTo(&o.ctx, s, (1u << 18) + (40u << 3)), kTrvErrDictBadAddress);
  EXPECT_EQ(ExtractorGoTo(&o.ctx, s, 2u << 18), kTrvErrNoResource);
}

// A word list long enough for the word stream to pass a page end, decoded
// with and without fast tables: the same words and, after each, the same bit.
TEST(DecoderStream, FastTableAndNodeWalkAgree) {
  const auto words = manyWords(10000);
  for (bool skewed : {false, true}) {
    SCOPED_TRACE(skewed ? "codes of up to 29 bits" : "balanced codes");
    Dict d;
    d.trees[0] = codedTree(charSymbols(kLetters + "\x01"), 2, skewed);
    for (const auto &w : words) d.entries.push_back({w, {{3, "x"}}});
    Dict slow = d;
    slow.fastTables = false;
    Opened fast, walk;
    ASSERT_EQ(fast.open(d), 0);
    ASSERT_EQ(walk.open(slow), 0);
    ASSERT_GT(d.wordStream.bit(), kPageBits);
    bool crossedInsideWord = false;
    for (size_t i = 0; i < words.size(); ++i) {
      const uint8_t *a, *b;
      const uint32_t before = fast.ctx.wordStream.page;
      ASSERT_EQ(ExtractorDecodeNextWord(&fast.ctx, 2, &a), 0) << i;
      ASSERT_EQ(ExtractorDecodeNextWord(&walk.ctx, 2, &b), 0) << i;
      ASSERT_EQ(str(a), words[i]);
      ASSERT_EQ(str(b), words[i]);
      ASSERT_EQ(bitAt(fast.ctx.wordStream), bitAt(walk.ctx.wordStream)) << i;
      if (before == 0 && fast.ctx.wordStream.page == 1 && i + 1 < words.size() && d.wordAddress[i] < kPageBits &&
          d.wordAddress[i + 1] > kPageBits)
        crossedInsideWord = true;
    }
    EXPECT_TRUE(crossedInsideWord);
  }
}

// The last page of a stream may be full: the read-ahead finds no page after
// it, and the codes that end on it still decode.
TEST(DecoderStream, FullLastPage) {
  Dict d;
  d.trees[0] = codedTree(charSymbols(kLetters + "\x01"), 2, true);
  d.entries = {{"ab", {}}, {"abz", {}}, {"zzz", {}}};
  d.quickEvery = 1;
  d.build();
  d.wordStreamStart = kPageBits - d.wordStream.bit();
  Opened o;
  ASSERT_EQ(o.open(d), 0);
  ASSERT_EQ(d.wordStream.bit(), kPageBits);
  ASSERT_EQ(d.bytes(fourcc("HWRD")).size(), 32768u);
  // Word 0 is reached through its quick-access entry: the stream begins with
  // padding.
  for (int32_t i : {1, 2, 0, 2, 1}) {
    const uint8_t *w;
    ASSERT_EQ(ExtractorGetWordByIndex(&o.ctx, i, 0, &w), 0) << i;
    EXPECT_EQ(str(w), d.entries[i].word);
  }
}

TEST(DecoderStream, LiteralAndFreshStreams) {
  Dict d;
  d.entries = {{"ant", {{3, "insect"}}}};
  Opened o;
  ASSERT_EQ(o.open(d), 0);
  CompressedData *s = &o.ctx.articleStream;
  const Position before = at(*s);
  EXPECT_EQ(ExtractorDecodeTree(&o.ctx, &o.ctx.trees[4], s, nullptr, 0, nullptr), 0);
  EXPECT_EQ(at(*s), before);
  ASSERT_EQ(ExtractorDecodeTree(&o.ctx, &o.ctx.trees[4], s, o.ctx.pieceBuffer, 1, nullptr), 0);
  EXPECT_EQ(str(o.ctx.pieceBuffer), "~");
  EXPECT_EQ(at(*s), before);
  // A fresh stream decodes from page 0, bit 0: the prefix code of word 0.
  uint8_t prefix[8] = {};
  ASSERT_EQ(ExtractorDecodeTree(&o.ctx, &o.ctx.trees[1], &o.ctx.wordStream, prefix, 1, &o.ctx.fastTrees[1]), 0);
  EXPECT_EQ(prefix[0], 1);
  EXPECT_EQ(+o.ctx.wordStream.page, 0u);
  ASSERT_EQ(ExtractorDecodeTreeOldAlg(&o.ctx, &o.ctx.trees[0], &o.ctx.wordStream, o.ctx.word, 1), 0);
  EXPECT_EQ(str(o.ctx.word), "ant");
  // The exported decoder bounds the text by the buffer out points into.
  ExtractorPositionReset(&o.ctx);
  ASSERT_EQ(ExtractorDecodeTree(&o.ctx, &o.ctx.trees[1], &o.ctx.wordStream, prefix, 1, nullptr), 0);
  EXPECT_EQ(ExtractorDecodeTree(&o.ctx, &o.ctx.trees[0], &o.ctx.wordStream, o.ctx.word + 4094, 1, nullptr),
            kTrvErrDictTextOverflow);
  EXPECT_EQ(ExtractorDecodeTree(nullptr, &o.ctx.trees[0], s, o.ctx.word, 1, nullptr), kTrvErrNullArg);
}

TEST(DecoderStream, PlausibilityChecksRecord) {
  ExtractorContext ctx{};
  const std::string piece(255, 'p'), longer(256, 'p'), kind(20480, 'k');
  const auto u = [](const std::string &s) { return reinterpret_cast<const uint8_t *>(s.c_str()); };
  EXPECT_EQ(ExtractorTestDecodedBuffer(&ctx, u(piece)), 0);
  EXPECT_EQ(ExtractorTestDecodedBuffer(&ctx, u(longer)), kTrvErrTextTooLong);
  EXPECT_EQ(ExtractorTestWordType(&ctx, u(longer)), 0);
  EXPECT_EQ(ExtractorTestWordType(&ctx, u(kind)), kTrvErrTextTooLong);
  EXPECT_EQ(ExtractorTestWordType(&ctx, nullptr), kTrvErrNullArg);
  ASSERT_EQ(ExtractorGetNumberOfError(&ctx), 3u);
  EXPECT_EQ(ExtractorGetErrorCode(&ctx, 2), kTrvErrNullArg);
  ExtractorClearError(&ctx);
}

}  // namespace
