// Search by text, words by number in UTF-16 and the quick-access points, on
// dictionaries of the project's compiler in every version and both text
// modes, against a brute-force model: the source words sorted by the file's
// own collation, and the first of them not before a text found by scanning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "tarvik/collation.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tests/decoder/DictFixture.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/dictc/DictCompiler.h"

namespace {

using trvtest::units;
using trvtest::widen;

using namespace trvtools::dictc;
using trvtools::identifier;

const uint16_t *p16(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }

// Words that sort differently by bytes and by letters, equal words, and
// runs that share more than the 8 characters a quick-access text keeps, so
// that a sample point's text is a prefix of the words before it too.
std::vector<std::string> latinWords() {
  std::vector<std::string> w = {"Bank", "bank",  "bänk", "Ärger", "ärgern", "arg", "daß", "dass", "Dass",   "café",
                                "cafe", "Zebra", "zoo",  "a",     "ab",     "abc", "abc", "abc",  "straße", "strasse"};
  for (const char *stem : {"strassenbahn", "haltestellen"})
    for (const char *tail : {"", "a", "b", "bahn", "c", "haltestelle", "x", "zug", "zug", "zz"})
      w.push_back(std::string(stem) + tail);
  for (int i = 0; i < 40; ++i) w.push_back("wort" + std::to_string(i * 7919 % 1000));
  return w;
}

std::vector<std::string> wideWords() {
  std::vector<std::string> w = {"東京", "東京都", "京都",  "日本",  "日本語", "本",
                                "ほん", "Ärger",  "арбуз", "Арбуз", "ёж"};
  for (const char *tail : {"", "一", "二", "三", "三", "四", "五", "六"})
    w.push_back(std::string("東京都千代田区丸の内") + tail);
  for (int i = 0; i < 40; ++i) w.push_back("語" + std::to_string(i * 7919 % 500));
  return w;
}

struct Config {
  const char *name;
  uint32_t version;
  bool wide;
  bool fast;
  uint32_t density;
};

const Config kConfigs[] = {
    {"610 byte", 610, false, true, 3}, {"612 byte walk", 612, false, false, 5}, {"614 wide", 614, true, true, 2},
    {"611 wide", 611, true, true, 5},  {"613 byte", 613, false, true, 2},       {"615 byte", 615, false, true, 4},
    {"616 byte", 616, false, true, 1}, {"617 wide walk", 617, true, false, 3},  {"618 byte", 618, false, false, 7},
    {"618 wide", 618, true, true, 4},
};

// The translation start of each delivery: the word it is for.
struct Starts {
  std::vector<std::u16string> words, pieces;
};

int recordStart(ExtractorContext *ctx, const void *text, int32_t code) {
  auto &s = *static_cast<Starts *>(ctx->callbackData);
  if (code == TRV_TRANSLATION_START) s.words.push_back(units(static_cast<const uint16_t *>(text)));
  if (code == 3) s.pieces.push_back(units(static_cast<const uint16_t *>(text)));
  return 0;
}

class Search : public ::testing::TestWithParam<Config> {
 protected:
  trvtest::TempDir dir;
  DictSource source;
  ExtractorContext ctx{};
  Starts starts;
  std::vector<std::u16string> words;         // the model list
  std::vector<std::u16string> translations;  // the piece of each word of the model

  void SetUp() override {
    const Config &c = GetParam();
    source.id = "srch";
    source.language = c.wide ? "japa" : "germ";
    source.unicode = c.wide;
    const std::vector<std::string> list = c.wide ? wideWords() : latinWords();
    for (size_t i = 0; i < list.size(); ++i)
      source.entries.push_back({list[i], {{3, "t" + std::to_string(i)}}, {}, ""});
    DictOptions o;
    o.version = c.version;
    o.fastTables = c.fast;
    o.quickDensity = c.density;
    DictBuild build;
    std::string error;
    ASSERT_TRUE(compileDictionary(source, o, build, &error)) << error;
    ASSERT_TRUE(writeDictionaries(dir.path(), build, &error)) << error;
    ASSERT_EQ(ExtractorInit(&ctx, identifier("srch"), recordStart, &starts, dir.path().c_str()), kTrvOk);
    // The model: by the file's collation, equal words by their units, then
    // in source order.
    std::vector<size_t> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::u16string> w;
    for (const std::string &s : list) w.push_back(widen(s));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const int r = int16_t(StrWCMP(p16(w[a]), p16(w[b]), ctx.compareTable));
      return r != 0 ? r < 0 : w[a] < w[b];
    });
    for (size_t k : order) {
      words.push_back(w[k]);
      translations.push_back(u"t" + widen(std::to_string(k)));
    }
    ASSERT_EQ(+ctx.wordCount, words.size());
  }
  void TearDown() override {
    EXPECT_EQ(ExtractorGetNumberOfError(&ctx), 0u);
    ExtractorClose(&ctx);
  }

  // The first word not before t (the last word when all are).
  size_t firstNotBefore(const std::u16string &t) const {
    if (t.empty()) return 0;
    for (size_t i = 0; i < words.size(); ++i)
      if (int16_t(StrWCMP(p16(words[i]), p16(t), ctx.compareTable)) >= 0) return i;
    return words.size() - 1;
  }

  // Texts to look up: every word, its prefixes, texts just after it, its
  // case and accent variants, and texts before and beyond all words.
  std::vector<std::u16string> probes() const {
    std::vector<std::u16string> out = {u"", u"0", u"zzzzzzzzzzzz", u"\u9FA5\u9FA5", u"Z", u"\u00C4"};
    for (const std::u16string &w : words) {
      out.push_back(w);
      for (size_t n = 1; n < w.size(); ++n) out.push_back(w.substr(0, n));
      out.push_back(w + u"a");
      out.push_back(w + u"zz");
      std::u16string up = w, down = w, plain = w;
      for (char16_t &c : up) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c == u'ä' ? u'Ä' : c;
      for (char16_t &c : down) c = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c == u'Ä' ? u'ä' : c;
      for (char16_t &c : plain) c = c == u'ä' || c == u'Ä' ? u'a' : c == u'é' ? u'e' : c == u'ß' ? u's' : c;
      out.insert(out.end(), {up, down, plain});
      std::u16string after = w;
      ++after.back();
      out.push_back(after);
    }
    return out;
  }

  // The byte form of a text in code page 0 (single-byte dictionaries).
  std::string bytesOf(const std::u16string &t) const {
    std::vector<uint8_t> b(t.size() + 1);
    EXPECT_EQ(StrUnicode2ANSI(p16(t), b.data(), uint32_t(b.size()), '?', ctx.codePages[0].data), kTrvOk);
    return reinterpret_cast<const char *>(b.data());
  }
};

TEST_P(Search, FindsTheFirstWordNotBeforeAnyText) {
  const std::vector<std::u16string> texts = probes();
  int32_t step = 0;
  for (const std::u16string &t : texts) {
    // From wherever the last search or a distant word left the decoder.
    if (++step % 7 == 0) {
      const uint16_t *w;
      ASSERT_EQ(ExtractorGetWordByIndexW(&ctx, int32_t(step % words.size()), 0, &w), kTrvOk);
    }
    const size_t want = firstNotBefore(t);
    const uint16_t *w = nullptr;
    ASSERT_EQ(ExtractorGetWordByTextW(&ctx, p16(t), step % 2 ? 0 : 2, &w), kTrvOk);
    ASSERT_EQ(+ctx.wordIndex, int32_t(want)) << "text " << testing::PrintToString(t);
    ASSERT_EQ(units(w), words[want]);
    ASSERT_EQ(w, ctx.wordW);
  }
}

TEST_P(Search, FindsByByteTextUnderTheByteTable) {
  const uint8_t *w = nullptr;
  if (GetParam().wide) {
    EXPECT_EQ(ExtractorGetWordByText(&ctx, reinterpret_cast<const uint8_t *>("abc"), 0, &w), kTrvErrUnicodeDict);
    EXPECT_EQ(w, nullptr);
    return;
  }
  // The byte model: the stored words under the "COMP" 0 byte table, which
  // must order them as the list stands.
  const void *table = ctx.compareData[0].data;
  std::vector<std::string> list;
  for (const std::u16string &u : words) list.push_back(bytesOf(u));
  auto cmp = [&](const std::string &a, const std::string &b) {
    return int16_t(
        StrCMP(reinterpret_cast<const uint8_t *>(a.c_str()), reinterpret_cast<const uint8_t *>(b.c_str()), table));
  };
  for (size_t i = 1; i < list.size(); ++i) ASSERT_LE(cmp(list[i - 1], list[i]), 0) << list[i];
  for (const std::u16string &u : probes()) {
    const std::string t = bytesOf(u);
    size_t want = list.size() - 1;
    if (t.empty()) want = 0;
    for (size_t i = 0; i < list.size() && !t.empty(); ++i)
      if (cmp(list[i], t) >= 0) {
        want = i;
        break;
      }
    ASSERT_EQ(ExtractorGetWordByText(&ctx, reinterpret_cast<const uint8_t *>(t.c_str()), 0, &w), kTrvOk) << t;
    ASSERT_EQ(+ctx.wordIndex, int32_t(want)) << "text " << t;
    ASSERT_EQ(reinterpret_cast<const char *>(w), list[want]);
  }
  EXPECT_EQ(ExtractorGetWordByText(&ctx, nullptr, 0, &w), kTrvErrNullArgument);
  EXPECT_EQ(w, nullptr);
}

TEST_P(Search, ReachesEveryWordByNumberInUtf16) {
  const std::vector<int32_t> numbers = trvtest::visitingOrder(words.size());
  for (int type : {0, 2, 3, 4}) {
    for (int32_t n : numbers) {
      const uint16_t *w = nullptr;
      ASSERT_EQ(ExtractorGetWordByIndexW(&ctx, n, type, &w), kTrvOk) << n;
      ASSERT_EQ(+ctx.wordIndex, n);
      ASSERT_EQ(units(w), words[size_t(n)]) << "word " << n << " type " << type;
    }
  }
  // With its translation, after a distant move.
  starts = {};
  const uint16_t *w = nullptr;
  ASSERT_EQ(ExtractorGetWordByIndexW(&ctx, 7, 1, &w), kTrvOk);
  ASSERT_EQ(starts.words, std::vector<std::u16string>{words[7]});
  ASSERT_EQ(starts.pieces, std::vector<std::u16string>{translations[7]});
  EXPECT_EQ(ExtractorGetWordByIndexW(&ctx, int32_t(words.size()), 0, &w), kTrvErrIndexRange);
  EXPECT_EQ(w, nullptr);
}

TEST_P(Search, JumpsToEveryQuickAccessPoint) {
  const int32_t count = int32_t(ctx.quickIndexCount & 0xFFFF);
  ASSERT_GT(count, 1);
  for (int type : {0, 1, 2, 3}) {
    for (int32_t k = -1; k < count; ++k) {
      SCOPED_TRACE(testing::Message() << "entry " << k << " type " << type);
      int32_t number = 0;
      if (k >= 0) {
        ASSERT_EQ(ExtractorQAGetItemIndex(&ctx, k, &number), kTrvOk);
      }
      ASSERT_EQ(ExtractorJumpByQAIndex(&ctx, k, type), kTrvOk);
      EXPECT_EQ(+ctx.wordIndex, number - 1);
      if (k < 0) {
        EXPECT_TRUE(ctx.word[0] == 0 && ctx.wordW[0] == 0);
      }
      // The entry's text is the start of its word.
      uint16_t text[9];
      if (k >= 0) {
        ASSERT_EQ(ExtractorQAGetItemTextW(&ctx, k, text, sizeof text), kTrvOk);
        EXPECT_EQ(units(text), words[size_t(number)].substr(0, 8));
      }
      // Whatever the jump did to the translation stream, the next word
      // comes with its own translation.
      starts = {};
      const uint16_t *w = nullptr;
      ASSERT_EQ(ExtractorDecodeNextWordW(&ctx, 1, &w), kTrvOk);
      ASSERT_EQ(units(w), words[size_t(number)]);
      ASSERT_EQ(starts.pieces, std::vector<std::u16string>{translations[size_t(number)]});
      if (size_t(number) + 1 == words.size()) continue;
      ASSERT_EQ(ExtractorDecodeNextWordW(&ctx, type == 1 ? 0 : type, &w), kTrvOk);
      ASSERT_EQ(units(w), words[size_t(number) + 1]);
    }
  }
  int32_t number;
  EXPECT_EQ(ExtractorQAGetItemIndex(&ctx, count, &number), kTrvErrIndexRange);
  EXPECT_EQ(ExtractorJumpByQAIndex(&ctx, count, 0), kTrvErrIndexRange);
  // A room of one byte holds not even the terminator: nothing is written.
  uint16_t tiny[2] = {0x5555, 0x5555};
  EXPECT_EQ(ExtractorQAGetItemTextW(&ctx, 0, tiny, 1), kTrvErrNoRoom);
  EXPECT_EQ(tiny[0], 0x5555);
  // The byte texts of a single-byte dictionary; none in a Unicode one.
  uint8_t bytes[12];
  memset(bytes, 0x55, sizeof bytes);
  if (GetParam().wide) {
    EXPECT_EQ(ExtractorQAGetItemText(&ctx, 1, bytes, sizeof bytes), kTrvErrUnicodeDict);
    EXPECT_EQ(bytes[0], 0x55);
  } else {
    ASSERT_EQ(ExtractorQAGetItemIndex(&ctx, 1, &number), kTrvOk);
    ASSERT_EQ(ExtractorQAGetItemText(&ctx, 1, bytes, sizeof bytes), kTrvOk);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes)), bytesOf(words[size_t(number)]).substr(0, 8));
    ASSERT_EQ(ExtractorQAGetItemText(&ctx, 1, bytes, 3), kTrvOk);  // cut as StrNCopy cuts
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), strnlen(reinterpret_cast<const char *>(bytes), 3)),
              bytesOf(words[size_t(number)]).substr(0, 3));
  }
}

TEST_P(Search, GoesToTheNearestPointByNumberAndByText) {
  const int32_t count = int32_t(ctx.quickIndexCount & 0xFFFF);
  std::vector<int32_t> numbers(static_cast<size_t>(count));
  std::vector<std::u16string> texts(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    uint16_t text[9];
    ASSERT_EQ(ExtractorQAGetItemIndex(&ctx, k, &numbers[size_t(k)]), kTrvOk);
    ASSERT_EQ(ExtractorQAGetItemTextW(&ctx, k, text, sizeof text), kTrvOk);
    texts[size_t(k)] = units(text);
  }
  for (int32_t a = 0; a < int32_t(words.size()); ++a) {
    ASSERT_EQ(ExtractorQAGoToNearest(&ctx, nullptr, a, 0), kTrvOk);
    const auto after = std::upper_bound(numbers.begin(), numbers.end(), a);
    const int32_t want = after == numbers.begin() ? 0 : *(after - 1);
    ASSERT_EQ(+ctx.wordIndex + 1, want) << a;
  }
  // By text: the point reached is not after the text, and the one after it
  // is not before the text.
  for (const std::u16string &t : probes()) {
    ASSERT_EQ(ExtractorQAGoToNearest(&ctx, p16(t), 0, 2), kTrvOk);
    const auto at = std::find(numbers.begin(), numbers.end(), ctx.wordIndex + 1);
    const size_t k = size_t(at - numbers.begin());
    auto cmp = [&](size_t e) { return int16_t(StrWCMP(p16(texts[e]), p16(t), ctx.compareTable)); };
    if (ctx.wordIndex == -1 && cmp(0) > 0) continue;  // before the first point
    ASSERT_NE(at, numbers.end()) << testing::PrintToString(t);
    EXPECT_LE(cmp(k), 0) << testing::PrintToString(t);
    if (k + 1 < texts.size()) {
      EXPECT_GE(cmp(k + 1), 0) << testing::PrintToString(t);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, Search, ::testing::ValuesIn(kConfigs), [](const testing::TestParamInfo<Config> &i) {
  std::string n = i.param.name;
  std::replace(n.begin(), n.end(), ' ', '_');
  return n;
});

// Corrupt and out-of-range inputs on a hand-made dictionary.
TEST(SearchCorrupt, AddressPastItsPageIsAJumpFailure) {
  using namespace dicttest;
  for (uint32_t version : {614u, 618u}) {
    SCOPED_TRACE(version);
    Dict d;
    d.version = version;
    d.quickEvery = 2;
    for (const char *w : {"ant", "bee", "cat", "dog", "eel", "fox"}) d.entries.push_back({w, {{3, "x"}}, false});
    d.build();
    // Entry 1's translation address: the last byte of a full page, past the
    // end of the short page 0.
    Bytes &q = d.bytes(fourcc("QIDX"));
    const uint32_t bad = (32767u << 3) | 1;
    const size_t at = 4 + (version >= 615 ? 20 : 16) + 4;
    for (int i = 0; i < 4; ++i) q[at + size_t(i)] = uint8_t(bad >> (24 - 8 * i));
    Opened o;
    ASSERT_EQ(o.open(d, nullptr, nullptr, false), kTrvOk);
    EXPECT_EQ(ExtractorJumpByQAIndex(&o.ctx, 1, 1), kTrvErrBadJump);
    EXPECT_EQ(ExtractorJumpByQAIndex(&o.ctx, 1, 0), kTrvErrBadJump);  // tested though not positioned
    EXPECT_EQ(ExtractorGetErrorCode(&o.ctx, 0), kTrvErrBadJump);
    const uint16_t *w;
    EXPECT_EQ(ExtractorGetWordByTextW(&o.ctx, p16(u"cow"), 0, &w), kTrvErrBadJump);
    EXPECT_EQ(w, nullptr);
    // The other points still work.
    EXPECT_EQ(ExtractorGetWordByTextW(&o.ctx, p16(u"fly"), 0, &w), kTrvOk);
    EXPECT_EQ(units(w), u"fox");
    // A filter state on a dictionary without a secondary index.
    const int32_t on = 1;
    ASSERT_EQ(ExtractorSetFilterState(&o.ctx, &on), kTrvOk);
    EXPECT_EQ(ExtractorJumpByQAIndex(&o.ctx, 0, 0), kTrvErrNoSecondaryIndex);
    EXPECT_EQ(ExtractorQAGoToNearest(&o.ctx, nullptr, 0, 0), kTrvErrNoSecondaryIndex);
    int32_t n;
    EXPECT_EQ(ExtractorQAGetItemIndex(&o.ctx, 0, &n), kTrvErrNoSecondaryIndex);
    EXPECT_EQ(ExtractorGetWordByTextW(&o.ctx, p16(u"cow"), 0, &w), kTrvErrNoSecondaryIndex);
  }
}

}  // namespace
