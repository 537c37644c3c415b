// The decoder's fast paths against its plain paths, and the dense sample
// points they start from read back from the file. Every layout the round
// trip compiles (each version, byte and Unicode text, with and without fast
// tables, stored lengths and jump fields), with dense sample points every
// two words and, from version 618, a secondary index, is opened twice, the
// second context with its fast paths off. Both take the same long series of
// random operations: words by number and by text of every type and form,
// sequential steps, quick-access jumps, secondary items by number and by
// text, filter and speed-up changes, translations whose delivery is broken
// off or aborted, failed calls. After each operation the whole state a host
// or the merger can see must be the same: the code, the text handed out,
// the counters, every stream's position, the secondary position, the error
// list and the pieces delivered.
#include "decoder/FastPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tests/decoder/DictFixture.h"
#include "tests/roundtrip/RoundTripSource.h"
#include "tests/testsupport/TestSupport.h"

namespace {

using namespace trvtest::roundtrip;
using trvtest::units;
using trvtools::identifier;

constexpr int kOperations = 3000;
constexpr int kAbort = 0x7777;

// Records the delivery (UTF-16 pieces in the W operations, bytes in the
// others); answers call `answerAt` (from 1) with `answer`.
struct Recorder {
  std::string log;
  bool wide = false;
  int calls = 0, answerAt = -1, answer = 0;
};

int record(ExtractorContext *ctx, const void *text, int32_t code) {
  Recorder &r = *static_cast<Recorder *>(ctx->callbackData);
  r.log += std::to_string(code) + ":";
  if (text)
    r.log += r.wide ? dicttest::unitList(static_cast<const uint16_t *>(text))
                    : dicttest::hex(static_cast<const uint8_t *>(text));
  r.log += ";";
  return ++r.calls == r.answerAt ? r.answer : 0;
}

// Everything of the context the operations change, and what the call gave.
std::string state(const ExtractorContext &c, int rc, const void *out, const Recorder &r) {
  std::string s = "rc " + std::to_string(rc) + " out ";
  s += !out                      ? "null"
       : out == c.word           ? "word"
       : out == c.wordW          ? "wordW"
       : out == c.secondaryTextW ? "secondaryTextW"
                                 : "other";
  return s + "\n" + dicttest::contextState(c) + "\ndelivered " + r.log;
}

struct Rng {
  uint32_t x = 2463534242u;
  uint32_t next() { return x ^= x << 13, x ^= x >> 17, x ^= x << 5; }
  uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

// The resources of a database image as its directory lists them, and the
// image made again of them (readers interpret nothing of the header).
struct Image {
  struct Resource {
    uint32_t type;
    uint16_t number;
    trvtools::Bytes bytes;
  };
  std::vector<Resource> resources;

  static Image of(const trvtools::Bytes &file) {
    Image out;
    const auto be = [&](size_t at, int n) {
      uint32_t v = 0;
      for (int k = 0; k < n; ++k) v = v << 8 | file.at(at + size_t(k));
      return v;
    };
    const uint32_t count = be(76, 2);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = 78 + 10 * size_t(i);
      const uint32_t offset = be(at + 6, 4), end = i + 1 < count ? be(at + 16, 4) : uint32_t(file.size());
      out.resources.push_back({be(at, 4), uint16_t(be(at + 4, 2)), {file.begin() + offset, file.begin() + end}});
    }
    return out;
  }
  Resource *find(uint32_t type, uint16_t number) {
    for (Resource &r : resources)
      if (r.type == type && r.number == number) return &r;
    return nullptr;
  }
  trvtools::Bytes build() const {
    trvtools::ResourceDbWriter w("fast");
    for (const Resource &r : resources) w.add(r.type, r.number, r.bytes);
    return w.build();
  }
};

uint32_t be32(const trvtools::Bytes &b, size_t at) {
  return uint32_t(b.at(at)) << 24 | uint32_t(b.at(at + 1)) << 16 | uint32_t(b.at(at + 2)) << 8 | b.at(at + 3);
}

// The bit address of a stream's next unread bit.
uint32_t addressOf(const CompressedData &s) {
  if (s.bitCount) return (s.page << 18) + ((s.position - 1) << 3) + (8u - s.bitCount);
  return s.current.block ? (s.page << 18) + (s.position << 3) : 0;
}

class FastPaths : public ::testing::TestWithParam<Config> {
 protected:
  trvtest::TempDir dir;
  ExtractorContext fast{}, plain{};
  Recorder fastRec, plainRec;
  std::vector<std::string> texts;  // byte texts: words as stored, their prefixes, others
  std::vector<std::u16string> textsW;

  void SetUp() override {
    const Config &c = GetParam();
    DictSource source = sourceOf("fast", c.wide, false);
    if (c.version >= 618) {
      for (size_t i = 0; i < source.entries.size(); i += 2)
        source.secondary.push_back(DictSecondaryItem::of("s" + source.entries[(i * 7) % source.entries.size()].word,
                                                         {source.entries[i].word}));
      source.secondary.push_back(DictSecondaryItem::of("s" + source.entries[0].word, {source.entries[1].word}));
    }
    DictOptions o = optionsOf(c);
    o.denseDensity = 2;
    DictBuild build;
    std::string error;
    ASSERT_TRUE(compileDictionary(source, o, build, &error)) << error;
    ASSERT_TRUE(writeDictionaries(dir.path(), build, &error)) << error;
    // Texts to look up: every word and secondary item, their prefixes and
    // longer forms, and texts before, between and after them.
    ExtractorContext reader{};
    ASSERT_EQ(ExtractorInit(&reader, identifier("fast"), nullptr, nullptr, dir.path().c_str()), kTrvOk);
    collectTexts(reader);
    ExtractorClose(&reader);
    for (auto [ctx, rec] : {std::pair{&fast, &fastRec}, std::pair{&plain, &plainRec}})
      ASSERT_EQ(ExtractorInit(ctx, identifier("fast"), record, rec, dir.path().c_str()), kTrvOk);
    trv::decoder::setFastPaths(&plain, false);
    ASSERT_TRUE(trv::decoder::hasDensePoints(&fast, false));
    ASSERT_EQ(trv::decoder::hasDensePoints(&fast, true), c.version >= 618);
  }
  void collectTexts(ExtractorContext &plain) {
    for (int32_t n = 0; n < int32_t(plain.wordCount); ++n) {
      const uint8_t *w;
      const uint16_t *ww;
      ASSERT_EQ(ExtractorGetWordByIndex(&plain, n, 2, &w), kTrvOk);
      const std::string b(reinterpret_cast<const char *>(w));
      ASSERT_EQ(ExtractorGetWordByIndexW(&plain, n, 2, &ww), kTrvOk);
      const std::u16string u = units(ww);
      for (size_t k = 1; k <= b.size(); k += 2) texts.push_back(b.substr(0, k));
      texts.push_back(b + "zz");
      for (size_t k = 1; k <= u.size(); k += 2) textsW.push_back(u.substr(0, k));
      textsW.push_back(u + u"zz");
    }
    for (int32_t n = 0; plain.hasSecondaryIndex && n < int32_t(plain.secondaryCount); ++n) {
      ASSERT_EQ(ExtractorGetSIByIndex(&plain, n), kTrvOk);
      const std::u16string u = units(plain.secondaryTextW);
      textsW.push_back(u);
      textsW.push_back(u.substr(0, 2));
    }
    for (const char *t : {"", "a", "A", "Z", "zzzz", "0", "~", "wort5", "strasse"}) {
      texts.push_back(t);
      textsW.push_back(trvtest::widen(t));
    }
  }
  void TearDown() override {
    ExtractorClose(&fast);
    ExtractorClose(&plain);
  }
  void compareSeries(int operations);
};

// One operation on a context; returns its code and sets out to what it handed out.
struct Operation {
  int kind, number, type, answerAt, answer;
  size_t text;
  std::string name() const {
    return "op " + std::to_string(kind) + " n " + std::to_string(number) + " type " + std::to_string(type) + " text " +
           std::to_string(text) + " answer " + std::to_string(answerAt) + "/" + std::to_string(answer);
  }
};

// The same random series on both contexts, compared after every operation.
void FastPaths::compareSeries(int operations) {
  Rng rng;
  std::string history;
  for (int step = 0; step < operations; ++step) {
    const int32_t words = int32_t(plain.wordCount), items = int32_t(plain.secondaryCount);
    const int32_t span = plain.filterState ? items : words;
    Operation op{int(rng.below(16)), int(rng.below(uint32_t(span) + 4)) - 2, int(rng.below(6)), 0, 0, 0};
    op.text = rng.below(uint32_t(op.kind == 2 ? texts.size() : textsW.size()));
    if (rng.below(8) == 0) {  // a delivery broken off or aborted at some call
      op.answerAt = 1 + int(rng.below(6));
      op.answer = rng.below(2) ? kTrvErrStopDelivery : kAbort;
    }
    history += op.name() + "\n";
    std::string after[2];
    for (int side = 0; side < 2; ++side) {
      ExtractorContext *ctx = side ? &plain : &fast;
      Recorder &rec = side ? plainRec : fastRec;
      rec = Recorder{};
      rec.wide = op.kind == 1 || op.kind == 3 || op.kind == 5 || op.kind == 14 || op.kind == 15;
      rec.answerAt = op.answerAt;
      rec.answer = op.answer;
      const void *out = nullptr;
      int rc = 0;
      const uint8_t *w = nullptr;
      const uint16_t *ww = nullptr;
      const uint16_t *tw = reinterpret_cast<const uint16_t *>(textsW[op.text % textsW.size()].c_str());
      switch (op.kind) {
        case 0:
          rc = ExtractorGetWordByIndex(ctx, op.number, op.type, &w), out = w;
          break;
        case 1:
        case 14:
          rc = ExtractorGetWordByIndexW(ctx, op.number, op.type, &ww), out = ww;
          break;
        case 2:
          rc = ExtractorGetWordByText(ctx, reinterpret_cast<const uint8_t *>(texts[op.text].c_str()), op.type, &w),
          out = w;
          break;
        case 3:
        case 15:
          rc = ExtractorGetWordByTextW(ctx, tw, op.type, &ww), out = ww;
          break;
        case 4:
          rc = ExtractorDecodeNextWord(ctx, op.type, &w), out = w;
          break;
        case 5:
          rc = ExtractorDecodeNextWordW(ctx, op.type, &ww), out = ww;
          break;
        case 6:
          rc = ExtractorJumpByQAIndex(ctx, op.number % 40 - 1, op.type);
          break;
        case 7:
          rc = ExtractorQAGoToNearest(ctx, op.type % 2 ? tw : nullptr, op.number, op.type);
          break;
        case 8:
          rc = ExtractorGetSIByIndex(ctx, op.number);
          break;
        case 9:
          rc = ExtractorGetSIByText(ctx, tw);
          break;
        case 10: {
          int32_t value = -1;
          rc = op.type % 2 ? ExtractorGetNextSI(ctx) : ExtractorGetCurrentSIValue(ctx, op.number % 3, &value);
          rec.log += "value " + std::to_string(value);
          break;
        }
        case 11: {
          const int32_t filter = op.type % 2;
          rc = ExtractorSetFilterState(ctx, &filter);
          break;
        }
        case 12:
          rc = ExtractorSetSpeedUp(ctx, op.type % 2);
          break;
        default:
          rc = ExtractorRestoreAfterBreakTranslation(ctx);
          break;
      }
      after[side] = state(*ctx, rc, out, rec);
    }
    ASSERT_EQ(after[0], after[1]) << "after operation " << step << ": " << op.name() << "\n(the fast side first)\n"
                                  << history.substr(history.size() > 4000 ? history.size() - 4000 : 0);
  }
}

TEST_P(FastPaths, AnswerAsThePlainPaths) {
  ASSERT_NO_FATAL_FAILURE(compareSeries(kOperations));
  EXPECT_GT(trv::decoder::fastSearchesTaken(&fast), 100) << "the fast paths took part";
  EXPECT_EQ(trv::decoder::fastSearchesTaken(&plain), 0);
}

// The dense points as written, read from the file's bytes by the test's
// own parser and checked against what the plain walk decodes: each point
// names the records its word begins at, keys its word's first bytes, has a
// key that sorts after the word before it, and the starts tie the points to
// the quick-access entries.
TEST_P(FastPaths, DensePointsAreWhatTheWordsSay) {
  const std::string file = trvtest::readFile(dir.path() + "fast.prc");
  Image image = Image::of(trvtools::Bytes(file.begin(), file.end()));
  const bool split = plain.version >= 615;
  for (bool secondary : {false, true}) {
    if (secondary && !plain.hasSecondaryIndex) continue;
    SCOPED_TRACE(secondary ? "secondary index" : "word list");
    const uint32_t type = secondary ? trvtools::fourcc("Isub") : trvtools::fourcc("Qsub");
    const Image::Resource *head = image.find(type, 0);
    ASSERT_NE(head, nullptr);
    const uint32_t entries = be32(head->bytes, 4), perPage = be32(head->bytes, 8), size = be32(head->bytes, 12);
    const uint32_t quick = be32(head->bytes, 20);
    EXPECT_EQ(be32(head->bytes, 0), 1u);
    EXPECT_EQ(size, secondary || split ? 20u : 16u);
    // What the plain walk sees: each entry's text, where its record begins,
    // and (secondary) its first value.
    std::vector<std::string> texts;
    std::vector<uint32_t> first, second;
    ExtractorPositionReset(&plain);
    const uint32_t count = secondary ? plain.secondaryCount : plain.wordCount;
    for (uint32_t n = 0; n < count; ++n) {
      if (secondary) {
        const uint32_t at = addressOf(plain.secondaryTextStream);
        ASSERT_EQ(ExtractorGetNextSI(&plain), kTrvOk);
        texts.emplace_back(reinterpret_cast<const char *>(plain.secondaryText));
        first.push_back(uint32_t(plain.firstValue));
        second.push_back(at);
      } else {
        const uint8_t *w;
        ASSERT_EQ(ExtractorDecodeNextWord(&plain, TRV_DECODE_SKIP, &w), kTrvOk);
        texts.emplace_back(reinterpret_cast<const char *>(w));
        first.push_back(uint32_t(plain.articleStream.start));  // a value: the field is packed
        second.push_back(uint32_t(plain.wordStream.start));
      }
    }
    std::vector<uint32_t> numbers;
    for (uint32_t i = 0; i < entries; ++i) {
      const Image::Resource *page = image.find(type, uint16_t(1 + i / perPage));
      ASSERT_NE(page, nullptr) << i;
      const size_t at = (i % perPage) * size;
      const uint32_t n = be32(page->bytes, at);
      ASSERT_LT(n, count);
      ASSERT_TRUE(numbers.empty() || n > numbers.back()) << i;
      numbers.push_back(n);
      EXPECT_EQ(be32(page->bytes, at + 4), first[n]) << "point " << i << " at " << n;
      if (size == 20) {
        EXPECT_EQ(be32(page->bytes, at + 8), second[n]) << "point " << i << " at " << n;
      }
      std::string key(page->bytes.begin() + long(at + size - 8), page->bytes.begin() + long(at + size));
      key.resize(std::strlen(key.c_str()));
      const std::string &t = texts[n];
      size_t cut = std::min<size_t>(t.size(), 8);
      if (secondary || plain.isUnicode)
        while (cut > 0 && cut < t.size() && (uint8_t(t[cut]) & 0xC0) == 0x80) --cut;
      EXPECT_EQ(key, t.substr(0, cut)) << "point " << i;
      if (n == 0) continue;
      const auto *k8 = reinterpret_cast<const uint8_t *>(key.c_str());
      const auto *p8 = reinterpret_cast<const uint8_t *>(texts[n - 1].c_str());
      if (secondary || plain.isUnicode) {
        const std::u16string k = trvtest::widen(key), prev = trvtest::widen(texts[n - 1]);
        EXPECT_GT(int16_t(StrWCMP(reinterpret_cast<const uint16_t *>(k.c_str()),
                                  reinterpret_cast<const uint16_t *>(prev.c_str()), plain.compareTable)),
                  0)
            << "point " << i;
      } else {
        EXPECT_GT(int16_t(StrCMP(k8, p8, plain.compareData[0].data)), 0) << "point " << i;
      }
    }
    // Start j: the first point after quick-access entry j - 1.
    const int32_t filter = secondary ? 1 : 0;
    ASSERT_EQ(ExtractorSetFilterState(&plain, &filter), kTrvOk);
    for (uint32_t j = 0; j <= quick; ++j) {
      int64_t after = -1;
      if (j > 0) {
        int32_t number;
        ASSERT_EQ(ExtractorQAGetItemIndex(&plain, int32_t(j - 1), &number), kTrvOk);
        after = number;
      }
      const uint32_t want = uint32_t(std::upper_bound(numbers.begin(), numbers.end(), after,
                                                      [](int64_t a, uint32_t n) { return a < int64_t(n); }) -
                                     numbers.begin());
      EXPECT_EQ(be32(head->bytes, 24 + 4 * size_t(j)), want) << "start " << j;
    }
    const int32_t none = 0;
    ExtractorSetFilterState(&plain, &none);
  }
}

// A dense index that does not fit what it claims is passed over: the
// searches take the plain paths and answer as they do.
TEST_P(FastPaths, DamagedDensePointsArePassedOver) {
  const uint32_t qsub = trvtools::fourcc("Qsub"), isub = trvtools::fourcc("Isub");
  const struct {
    const char *name;
    uint32_t type;
    void (*damage)(Image &, uint32_t type);
  } kDamages[] = {
      {"a page one byte short", qsub, [](Image &m, uint32_t t) { m.find(t, 1)->bytes.pop_back(); }},
      {"another entry size", qsub, [](Image &m, uint32_t t) { m.find(t, 0)->bytes[15] ^= 4; }},
      {"starts out of order", qsub,
       [](Image &m, uint32_t t) {
         auto &h = m.find(t, 0)->bytes;
         std::swap_ranges(h.begin() + 28, h.begin() + 32, h.begin() + 32);
         h[31] = 0xFF;
       }},
      {"another quick-access count", qsub, [](Image &m, uint32_t t) { m.find(t, 0)->bytes[23] ^= 1; }},
      {"no header", qsub, [](Image &m, uint32_t t) { m.find(t, 0)->type = trvtools::fourcc("Xsub"); }},
      {"a secondary page missing", isub, [](Image &m, uint32_t t) { m.find(t, 1)->type = trvtools::fourcc("Xsub"); }},
  };
  const std::string file = trvtest::readFile(dir.path() + "fast.prc");
  const trvtools::Bytes original(file.begin(), file.end());
  for (const auto &d : kDamages) {
    SCOPED_TRACE(d.name);
    Image image = Image::of(original);
    if (!image.find(d.type, 0)) continue;  // no secondary index in this layout
    d.damage(image, d.type);
    dir.write("fast.prc", image.build());
    for (ExtractorContext *ctx : {&fast, &plain}) ExtractorClose(ctx);
    for (auto [ctx, rec] : {std::pair{&fast, &fastRec}, std::pair{&plain, &plainRec}})
      ASSERT_EQ(ExtractorInit(ctx, identifier("fast"), record, rec, dir.path().c_str()), kTrvOk);
    trv::decoder::setFastPaths(&plain, false);
    EXPECT_FALSE(trv::decoder::hasDensePoints(&fast, d.type == isub));
    ASSERT_NO_FATAL_FAILURE(compareSeries(300));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FastPaths, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<Config> &i) {
                           std::string s = i.param.name;
                           for (char &c : s)
                             if (c == ' ') c = '_';
                           return s;
                         });

}  // namespace
