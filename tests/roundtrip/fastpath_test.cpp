// The decoder's fast paths against its plain paths. Every layout the round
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
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "decoder/FastPath.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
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
    r.log += r.wide ? dicttest::unitList(static_cast<const uint16_t *>(text)) : dicttest::hex(static_cast<const uint8_t *>(text));
  r.log += ";";
  return ++r.calls == r.answerAt ? r.answer : 0;
}

// Everything of the context the operations change, and what the call gave.
std::string state(const ExtractorContext &c, int rc, const void *out, const Recorder &r) {
  std::string s = "rc " + std::to_string(rc) + " out ";
  s += !out                        ? "null"
       : out == c.word             ? "word"
       : out == c.wordW            ? "wordW"
       : out == c.secondaryTextW   ? "secondaryTextW"
                                   : "other";
  return s + "\n" + dicttest::contextState(c) + "\ndelivered " + r.log;
}

struct Rng {
  uint32_t x = 2463534242u;
  uint32_t next() { return x ^= x << 13, x ^= x >> 17, x ^= x << 5; }
  uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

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
        source.secondary.push_back(
            DictSecondaryItem::of("s" + source.entries[(i * 7) % source.entries.size()].word, {source.entries[i].word}));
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

TEST_P(FastPaths, AnswerAsThePlainPaths) {
  Rng rng;
  std::string history;
  for (int step = 0; step < kOperations; ++step) {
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
  EXPECT_GT(trv::decoder::fastSearchesTaken(&fast), 100) << "the fast paths took part";
  EXPECT_EQ(trv::decoder::fastSearchesTaken(&plain), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FastPaths, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<Config> &i) {
                           std::string s = i.param.name;
                           for (char &c : s)
                             if (c == ' ') c = '_';
                           return s;
                         });

}  // namespace
