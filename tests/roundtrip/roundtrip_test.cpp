// Dictionaries compiled by the project's compiler and read back by the
// decoder, against a model made from the source alone: the word list sorted
// as the file's own compare table orders it (equal words in source order),
// every translation as the pieces the callback must receive, the secondary
// index, the headword index, meta items and the pair links. Every version,
// both text modes, with and without fast tables, stored lengths and jump
// fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "tarvik/collation.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tests/roundtrip/RoundTripSource.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/dictc/DictCompiler.h"

namespace {

using trvtest::units;
using trvtest::widen;

using namespace trvtools::dictc;
using trvtools::Bytes;
using trvtools::identifier;
using namespace trvtest::roundtrip;

// One piece the callback must receive: its tree number and UTF-16 text.
struct Piece {
  // The number of the piece's style, or TRV_TRANSLATION_START or TRV_TRANSLATION_END for the two
  // calls around the pieces.
  int32_t code;
  std::u16string text;
  bool operator==(const Piece &o) const { return code == o.code && text == o.text; }
};

// Makes the text of a failure message. Units from 128 up print as '?', so "Ärger" shows as
// "?rger", and two lists that print alike may still differ under operator==.
std::string describe(const std::vector<Piece> &pieces) {
  std::string out;
  for (const Piece &p : pieces) {
    out += std::to_string(p.code) + ":";
    for (char16_t c : p.text) out += c < 128 ? char(c) : '?';
    out += " | ";
  }
  return out;
}

// The delivery a translation of entry e must make (start, pieces, end).
std::vector<Piece> expectedPieces(const DictEntry &e, const std::u16string &word) {
  std::vector<Piece> out{{TRV_TRANSLATION_START, word}};
  // The numberings nest: a Roman number restarts the decimals and letters below it, and a decimal
  // restarts the letters. Source entry 0 has a Roman piece, a decimal, two letters and, since 0 %
  // 7 is 0, a closing Roman piece, which gives I, 1, a, b, II.
  unsigned romanN = 0, decimalN = 0, letterN = 0;
  for (const DictPiece &p : e.pieces) {
    std::u16string text;
    switch (p.style) {
      case kText:
        text = widen(p.text);
        break;
      case kExample:
        text = u"(" + widen(p.text) + u")";
        break;
      case kSame:
      case kPair:
        text = widen(p.text);
        break;
      case kHead:
        // The source leaves this piece empty; the decoder must fill in the word of the entry being
        // translated.
        text = word;
        break;
      case kRoman:
        ++romanN, decimalN = 0, letterN = 0;
        text = widen(roman(romanN));
        break;
      case kDecimal:
        ++decimalN, letterN = 0;
        text = widen(std::to_string(decimalN));
        break;
      case kLetter:
        // Letters run from a to z. From the 27th on the counter stays at 26 and the text stays
        // empty, but the piece itself is still expected.
        if (letterN <= 25) text = std::u16string(1, char16_t(u'a' + letterN++));
        break;
      case kLiteral:
        text = u"; ";
        break;
    }
    out.push_back({int32_t(p.style), text});
  }
  // The closing call is expected with an empty text. The recorder turns a null text into an empty
  // one, so the comparison accepts either.
  out.push_back({TRV_TRANSLATION_END, u""});
  return out;
}

// Collects what the decoder delivers and decides what the callback answers. The context reaches it
// through callbackData, so it has to stay at one address while the context is open; tests reset it
// by assignment.
struct Recorder {
  std::vector<Piece> pieces;
  // Must agree with the call that triggers the delivery: true for the functions ending in W, false
  // for the byte ones. The callback gets an untyped pointer, and a wrong flag would read the text
  // in the wrong unit size.
  bool wide = true;
  bool keepText = true;  // off for texts in a code page, which only the counts check
  // The default of -1 never matches, because the count is at least 1 when it is compared.
  int answerAt = -1;  // call number (from 1) answered with `answer`
  int answer = 0;
};

int record(ExtractorContext *ctx, const void *text, int32_t code) {
  Recorder &r = *static_cast<Recorder *>(ctx->callbackData);
  std::u16string t;
  if (text && r.keepText && r.wide) t = units(static_cast<const uint16_t *>(text));
  if (text && r.keepText && !r.wide) t = widen(static_cast<const char *>(text));
  r.pieces.push_back({code, t});
  // The count is taken after the piece is stored, so the start call is number 1 and the first
  // piece number 2. Clearing the pieces starts the count again.
  return int(r.pieces.size()) == r.answerAt ? r.answer : 0;
}

// The model's word list: source entries sorted by the decoder's collation of
// their UTF-16 texts, equal texts by their bytes, then in source order.
std::vector<size_t> modelOrder(const DictSource &s, const ExtractorContext &ctx) {
  // Sorts entry numbers instead of entries, so a word's place in the list leads back to its
  // pieces. The context must be open already, as its compare table decides the order.
  std::vector<size_t> order(s.entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::vector<std::u16string> w;
  for (const DictEntry &e : s.entries) w.push_back(widen(e.word));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int c = StrWCMP(reinterpret_cast<const uint16_t *>(w[a].c_str()),
                          reinterpret_cast<const uint16_t *>(w[b].c_str()), ctx.compareTable);
    // The table may call different texts equal; then the texts themselves decide. The two "abc"
    // entries, 20 and 21 of the Latin source, tie in both comparisons, and the stable sort keeps
    // 20 first.
    if (c != 0) return c < 0;
    return w[a] < w[b];
  });
  return order;
}

// Compiles, writes and opens one dictionary per layout, and keeps the model of its word list
// beside it. The tests compare what the open context gives with `words` and, through `order`, with
// the pieces of the source entries.
class RoundTrip : public ::testing::TestWithParam<Config> {
 protected:
  trvtest::TempDir dir;
  DictSource source;
  ExtractorContext ctx{};
  Recorder rec;
  std::vector<size_t> order;  // model: word number -> source entry
  std::vector<std::u16string> words;

  void SetUp() override {
    const Config &c = GetParam();
    // Built without pair links, since no second dictionary is compiled here to resolve them.
    source = sourceOf("rtrp", c.wide, false);
    DictOptions o = optionsOf(c);
    DictBuild build;
    std::string error;
    ASSERT_TRUE(compileDictionary(source, o, build, &error)) << error;
    ASSERT_TRUE(writeDictionaries(dir.path(), build, &error)) << error;
    ASSERT_EQ(ExtractorInit(&ctx, identifier("rtrp"), record, &rec, dir.path().c_str()), kTrvOk);
    // The unary plus makes a value of the field. The assertion macros take their operands by
    // reference, and so bind to that value and not to the context's own field.
    ASSERT_EQ(+ctx.wordCount, source.entries.size());
    ASSERT_EQ(+ctx.version, c.version);
    // Comes after the opening because the model is sorted with the compare table the context has
    // loaded.
    order = modelOrder(source, ctx);
    for (size_t k : order) words.push_back(widen(source.entries[k].word));
  }
  void TearDown() override {
    // Holds for the tests that provoke failures too: a number out of range or a delivery aborted
    // by the callback must leave nothing in the error list. It has to be read before the context
    // is closed.
    EXPECT_EQ(ExtractorGetNumberOfError(&ctx), 0u);
    ExtractorClose(&ctx);
  }

  std::u16string wordAt(int32_t n) {
    const uint16_t *w = nullptr;
    const int rc = ExtractorDecodeNextWordW(&ctx, 2, &w);
    EXPECT_EQ(rc, kTrvOk) << "word " << n;
    return units(w);
  }
};

TEST_P(RoundTrip, WalksTheListInOrder) {
  // The second pass starts from the end of the list, so it also shows that the reset leads back to
  // word 0. The passes differ in the type they ask for, 0 and then 3.
  for (int pass = 0; pass < 2; ++pass) {
    ExtractorPositionReset(&ctx);
    for (size_t n = 0; n < words.size(); ++n) {
      const uint16_t *w = nullptr;
      ASSERT_EQ(ExtractorDecodeNextWordW(&ctx, pass == 0 ? 0 : 3, &w), kTrvOk) << n;
      ASSERT_EQ(units(w), words[n]) << "word " << n;
      ASSERT_EQ(+ctx.wordIndex, int32_t(n));
    }
  }
}

TEST_P(RoundTrip, ReachesEveryWordByNumberInAnyOrder) {
  const std::vector<int32_t> numbers = trvtest::visitingOrder(words.size());
  // Type 1 is missing here because it also delivers the translation, which has a test of its own.
  for (int type : {0, 2, 3, 4}) {
    for (int32_t n : numbers) {
      const uint8_t *w = nullptr;
      ASSERT_EQ(ExtractorGetWordByIndex(&ctx, n, type, &w), kTrvOk) << n;
      ASSERT_EQ(+ctx.wordIndex, n);
      // The byte text is the stored form: UTF-8, or the code page.
      if (GetParam().wide) {
        ASSERT_EQ(widen(reinterpret_cast<const char *>(w)), words[size_t(n)]) << "word " << n << " type " << type;
      } else {
        uint16_t wide[256];
        // Counted in bytes: 512 for the 256 units. It is passed by address, so each call gets a
        // freshly set one.
        uint16_t room = sizeof wide;
        ASSERT_EQ(StrANSI2Unicode(w, wide, &room, ctx.codePages[0].data), kTrvOk);
        ASSERT_EQ(units(wide), words[size_t(n)]) << "word " << n << " type " << type;
      }
    }
  }
  // Starts as a non-null pointer, so that the check for null below proves the failed call cleared
  // it.
  const uint8_t *w = reinterpret_cast<const uint8_t *>("x");
  EXPECT_EQ(ExtractorGetWordByIndex(&ctx, int32_t(words.size()), 0, &w), kTrvErrIndexRange);
  EXPECT_EQ(w, nullptr);
}

TEST_P(RoundTrip, DeliversEveryTranslationPieceByPiece) {
  // In order, then by number from the end, in UTF-16 and (Unicode) UTF-8.
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 2 && !GetParam().wide) break;
    rec.wide = pass == 0;
    // Texts are dropped only in pass 1 of a byte dictionary, where they arrive in the code page
    // and widen() could not be compared with the UTF-8 source. Pass 0 gets UTF-16, and pass 2 runs
    // for Unicode dictionaries alone.
    rec.keepText = pass != 1 || GetParam().wide;
    ExtractorPositionReset(&ctx);
    for (size_t i = 0; i < words.size(); ++i) {
      // Pass 1 goes backwards: i = 0 asks for the last word and the last i for word 0, so each
      // translation is reached by number and not by a step from the word before.
      const size_t n = pass == 1 ? words.size() - 1 - i : i;
      // The recorder only appends, so the pieces of the previous word have to go first.
      rec.pieces.clear();
      if (pass == 0) {
        const uint16_t *w = nullptr;
        ASSERT_EQ(ExtractorDecodeNextWordW(&ctx, 1, &w), kTrvOk) << n;
        ASSERT_EQ(units(w), words[n]);
      } else {
        const uint8_t *w = nullptr;
        ASSERT_EQ(ExtractorGetWordByIndex(&ctx, int32_t(n), 1, &w), kTrvOk) << n;
        if (pass == 1) {  // stored bytes: their texts are checked for UTF-8 in the next pass
          ASSERT_EQ(rec.pieces.size(), expectedPieces(source.entries[order[n]], words[n]).size()) << n;
          continue;
        }
      }
      const std::vector<Piece> want = expectedPieces(source.entries[order[n]], words[n]);
      ASSERT_EQ(rec.pieces, want) << "word " << n << "\n got  " << describe(rec.pieces) << "\n want " << describe(want);
      // A finished delivery must leave the nesting depth at zero.
      ASSERT_EQ(+ctx.depth, 0u);
    }
  }
}

TEST_P(RoundTrip, CallbackStopsAndAbortsDelivery) {
  // Needs a neighbour on both sides: n - 1 is the index expected after an abort, and word n + 1
  // shows that the list goes on.
  const size_t n = 5;
  const std::vector<Piece> all = expectedPieces(source.entries[order[n]], words[n]);
  struct Case {
    const char *name;
    int at, answer;
    int wantRc;
    size_t wantCalls;
  };
  // Two kinds of answer are told apart. kTrvErrStopDelivery ends the delivery early, yet the call
  // succeeds and hands out its word; another nonzero code, here 0x7777, is returned as it is.
  // Either way the answering call is the last one, so wantCalls equals `at`. The end call counts
  // too, which makes all.size() its number.
  const Case kCases[] = {
      {"stop at start", 1, kTrvErrStopDelivery, kTrvOk, 1},
      {"stop at second piece", 3, kTrvErrStopDelivery, kTrvOk, 3},
      {"stop at end", int(all.size()), kTrvErrStopDelivery, kTrvOk, all.size()},
      {"abort at start", 1, 0x7777, 0x7777, 1},
      {"abort at a piece", 4, 0x7777, 0x7777, 4},
      {"abort at end", int(all.size()), 0x7777, 0x7777, all.size()},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    rec = Recorder{};
    rec.answerAt = c.at;
    rec.answer = c.answer;
    ExtractorPositionReset(&ctx);
    const uint16_t *w = nullptr;
    // Steps of type 0 deliver nothing, so the recorder's count is still zero when the translated
    // step begins. Five of them leave the list on word 4.
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(ExtractorDecodeNextWordW(&ctx, 0, &w), kTrvOk);
    EXPECT_EQ(ExtractorDecodeNextWordW(&ctx, 1, &w), c.wantRc);
    ASSERT_EQ(rec.pieces.size(), c.wantCalls);
    for (size_t i = 0; i < rec.pieces.size(); ++i) EXPECT_EQ(rec.pieces[i], all[i]) << i;
    EXPECT_EQ(+ctx.depth, 0u);
    // An aborted step hands out no word and leaves the index on the word before.
    // ExtractorRestoreAfterBreakTranslation then moves it on to word n, so that the next step
    // gives n + 1.
    if (c.wantRc != kTrvOk) {
      EXPECT_EQ(w, nullptr);
      EXPECT_EQ(+ctx.wordIndex, int32_t(n) - 1);
      ASSERT_EQ(ExtractorRestoreAfterBreakTranslation(&ctx), kTrvOk);
    } else {
      EXPECT_EQ(units(w), words[n]);
    }
    // Either way the list goes on at the next word.
    EXPECT_EQ(+ctx.wordIndex, int32_t(n));
    // Also clears the prepared answer; otherwise the next translation would be broken off as well.
    rec = Recorder{};
    ASSERT_EQ(ExtractorDecodeNextWordW(&ctx, 1, &w), kTrvOk);
    EXPECT_EQ(units(w), words[n + 1]);
    EXPECT_EQ(rec.pieces, expectedPieces(source.entries[order[n + 1]], words[n + 1]));
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, RoundTrip, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<Config> &i) {
                           // Test names in googletest may hold only letters, digits and
                           // underscores, so "610 byte" becomes "610_byte".
                           std::string s = i.param.name;
                           for (char &c : s)
                             if (c == ' ') c = '_';
                           return s;
                         });

// Two dictionaries naming each other: pair links give the other's words, and
// switching puts the other in the caller's context and back.
TEST(RoundTripPair, LinksAndSwitchesBothWays) {
  trvtest::TempDir dir;
  DictSource first = sourceOf("frst", false, true), second = sourceOf("scnd", false, true);
  second.language = "engl";
  second.pairLanguage = "germ";
  // The second's words are the first's with an "x" before them; each side's
  // pair links name the other's words, its own links its own.
  for (DictEntry &e : second.entries) {
    // No Latin word begins with "x", so the two lists share no word and a link resolved in the
    // wrong dictionary shows. For entry 0, the first's own link reads "bank" and its pair link
    // "xbänk"; the second's read "xbank" and "bänk".
    e.word = "x" + e.word;
    for (DictPiece &p : e.pieces)
      if (p.style == kSame) p.text = "x" + p.text;
  }
  for (DictEntry &e : first.entries)
    for (DictPiece &p : e.pieces)
      if (p.style == kPair) p.text = "x" + p.text;
  DictBuild build;
  std::string error;
  ASSERT_TRUE(compilePair(first, second, DictOptions{}, build, &error)) << error;
  ASSERT_TRUE(writeDictionaries(dir.path(), build, &error)) << error;

  Recorder rec;
  ExtractorContext ctx{};
  ASSERT_EQ(ExtractorInit(&ctx, identifier("frst"), record, &rec, dir.path().c_str()), kTrvOk);
  EXPECT_EQ(+ctx.pairDictId, identifier("scnd"));
  ASSERT_EQ(ExtractorInitTranslations(&ctx), kTrvOk);
  // Kept to compare after the second call, which must find the pair already open and leave it in
  // place.
  ExtractorContext *pair = ctx.pair;
  ASSERT_NE(pair, nullptr);
  ASSERT_EQ(ExtractorInitTranslations(&ctx), kTrvOk);
  EXPECT_TRUE(ctx.pair == pair) << "opened once";
  EXPECT_TRUE(pair->pair == &ctx);

  // Checks whichever dictionary ctx holds at the moment, so `s` must be the source of that one.
  // The order is worked out anew on each call, with the compare table then in the context.
  auto check = [&](const DictSource &s, const char *which) {
    SCOPED_TRACE(which);
    const std::vector<size_t> order = modelOrder(s, ctx);
    ExtractorPositionReset(&ctx);
    for (size_t n = 0; n < order.size(); ++n) {
      rec.pieces.clear();
      const uint16_t *w = nullptr;
      ASSERT_EQ(ExtractorDecodeNextWordW(&ctx, 1, &w), kTrvOk) << n;
      const DictEntry &e = s.entries[order[n]];
      ASSERT_EQ(units(w), widen(e.word));
      ASSERT_EQ(rec.pieces, expectedPieces(e, widen(e.word))) << describe(rec.pieces);
    }
  };
  check(first, "first");
  ASSERT_EQ(ExtractorSwitchDictionaries(&ctx), kTrvOk);
  EXPECT_EQ(+ctx.dictId, identifier("scnd"));
  // The switch must keep the caller's recorder in ctx, or the deliveries checked next would not
  // arrive in rec.
  EXPECT_TRUE(ctx.callbackData == &rec);
  check(second, "second");
  ASSERT_EQ(ExtractorSwitchDictionaries(&ctx), kTrvOk);
  EXPECT_EQ(+ctx.dictId, identifier("frst"));
  check(first, "first again");
  ExtractorClose(&ctx);
}

// The indexes beside the word list: secondary items in their order with their
// words, headword numbers of equal words, a meta item over several data
// resources, the version record.
TEST(RoundTripIndexes, SecondaryHeadwordsAndMetaItems) {
  trvtest::TempDir dir;
  DictSource s = sourceOf("indx", true, false);
  s.secondary = {DictSecondaryItem::of("とうきょう", {"東京", "東京都"}),
                 DictSecondaryItem::of("にほん", {"日本", "日本語", "本"}), DictSecondaryItem::of("ほん", {"本"}),
                 DictSecondaryItem::of("きょうと", {"京都"})};
  // The words exist in the list: wideWords() makes its numbered words by the same formula for i
  // below 60. For i = 1, 7919 % 500 is 419, and "ご1" leads to "語419".
  for (int i = 0; i < 40; ++i)
    s.secondary.push_back(DictSecondaryItem::of("ご" + std::to_string(i), {"語" + std::to_string(i * 7919 % 500)}));
  Bytes big(150000);
  // Neighbouring bytes differ by 16 or 17, so a byte lost or doubled where the parts are joined
  // shifts the rest and shows in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 131 >> 3);
  s.meta = {{"IMG-", Bytes(10, 7)}, {"IMG-", big}, {"IMG-", Bytes{1, 2, 3}}};
  // One byte longer than the eight that ExtractorGetDictionaryVersion is expected to fill in
  // below.
  s.vers = Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1};
  s.phon = Bytes{'p', 'h', 0, 1, 2};
  s.secondTableLanguage = "germ";
  DictOptions o;
  o.headwordIndex = true;
  DictBuild build;
  std::string error;
  ASSERT_TRUE(compileDictionary(s, o, build, &error)) << error;
  ASSERT_TRUE(writeDictionaries(dir.path(), build, &error)) << error;
  Recorder rec;
  ExtractorContext ctx{};
  ASSERT_EQ(ExtractorInit(&ctx, identifier("indx"), record, &rec, dir.path().c_str()), kTrvOk);
  const std::vector<size_t> order = modelOrder(s, ctx);
  std::vector<std::u16string> words;
  for (size_t k : order) words.push_back(widen(s.entries[k].word));

  // Secondary items sorted by the table; each value is one of its words.
  std::vector<size_t> items(s.secondary.size());
  std::iota(items.begin(), items.end(), 0);
  std::stable_sort(items.begin(), items.end(), [&](size_t a, size_t b) {
    const std::u16string x = widen(s.secondary[a].text), y = widen(s.secondary[b].text);
    const int c = StrWCMP(reinterpret_cast<const uint16_t *>(x.c_str()), reinterpret_cast<const uint16_t *>(y.c_str()),
                          ctx.compareTable);
    return c != 0 ? c < 0 : x < y;
  });
  ASSERT_EQ(+ctx.secondaryCount, items.size());
  // Checks the item the context stands on, however it got there, so the walk, the access by number
  // and the search by text share it. An ASSERT that fails in here leaves only the lambda; the
  // loops around it go on.
  auto checkItem = [&](int32_t i) {
    const DictSecondaryItem &item = s.secondary[items[size_t(i)]];
    int32_t index = -1, count = -1;
    const uint16_t *text = nullptr;
    ASSERT_EQ(ExtractorGetCurrentSI(&ctx, &index, &text, &count), kTrvOk);
    EXPECT_EQ(index, i);
    EXPECT_EQ(units(text), widen(item.text));
    ASSERT_EQ(size_t(count), item.words.size());
    std::vector<std::u16string> got, want;
    for (int32_t v = 0; v < count; ++v) {
      int32_t word = -1;
      // The range is checked before the number is used as an index into the model's words.
      ASSERT_EQ(ExtractorGetCurrentSIValue(&ctx, v, &word), kTrvOk);
      ASSERT_GE(word, 0);
      ASSERT_LT(size_t(word), words.size());
      got.push_back(words[size_t(word)]);
    }
    for (const std::string &w : item.words) want.push_back(widen(w));
    // Both sides are sorted because the test does not ask for the words of an item in their source
    // order, only for the same words.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "item " << i;
    int32_t wrong = 0;
    EXPECT_EQ(ExtractorGetCurrentSIValue(&ctx, count, &wrong), kTrvErrIndexRange);
  };
  for (int32_t i = 0; i < int32_t(items.size()); ++i) {
    ASSERT_EQ(ExtractorGetNextSI(&ctx), kTrvOk);
    checkItem(i);
  }
  // From the last item down in steps of three: 43, 40 and so on to 1 of the 44 items. Each is
  // reached by its number and then by its text.
  for (int32_t i = int32_t(items.size()) - 1; i >= 0; i -= 3) {
    ASSERT_EQ(ExtractorGetSIByIndex(&ctx, i), kTrvOk);
    checkItem(i);
    const std::u16string t = widen(s.secondary[items[size_t(i)]].text);
    ASSERT_EQ(ExtractorGetSIByText(&ctx, reinterpret_cast<const uint16_t *>(t.c_str())), kTrvOk);
    checkItem(i);
  }
  EXPECT_EQ(ExtractorGetSIByIndex(&ctx, int32_t(items.size())), kTrvErrIndexRange);

  // Headword numbers: equal under the table, one number; the next differs by one.
  int32_t previous = -1;
  for (size_t n = 0; n < words.size(); ++n) {
    // Neither a valid number nor the -1 set on failure, so a call that writes nothing is noticed.
    int32_t h = -5;
    ASSERT_EQ(ExtractorGetHeadwordIndex(&ctx, int32_t(n), &h), kTrvOk);
    const bool same = n > 0 && StrWCMP(reinterpret_cast<const uint16_t *>(words[n - 1].c_str()),
                                       reinterpret_cast<const uint16_t *>(words[n].c_str()), ctx.compareTable) == 0;
    EXPECT_EQ(h, same ? previous : previous + 1) << n;
    previous = h;
  }
  int32_t h = 0;
  EXPECT_EQ(ExtractorGetHeadwordIndex(&ctx, int32_t(words.size()), &h), kTrvErrIndexRange);
  EXPECT_EQ(h, -1);

  for (uint32_t n = 1; n <= 3; ++n) {
    ResourceHandle item{};
    ASSERT_EQ(ExtractorGetResource(&ctx, &item, TRV_TYPE('I', 'M', 'G', '-'), n), kTrvOk) << n;
    EXPECT_EQ(Bytes(item.data, item.data + item.length), s.meta[n - 1].bytes) << n;
    // Released only after the comparison, which reads the bytes through the handle.
    ExtractorReleaseResource(&item);
  }
  ResourceHandle none{};
  // Items are numbered from 1, so both 4, past the third, and 0 must find nothing.
  EXPECT_EQ(ExtractorGetResource(&ctx, &none, TRV_TYPE('I', 'M', 'G', '-'), 4), kTrvErrNoResource);
  EXPECT_EQ(ExtractorGetResource(&ctx, &none, TRV_TYPE('I', 'M', 'G', '-'), 0), kTrvErrNoResource);
  uint8_t version[8];
  ASSERT_EQ(ExtractorGetDictionaryVersion(&ctx, version), kTrvOk);
  EXPECT_EQ(Bytes(version, version + 8), Bytes(s.vers->begin(), s.vers->begin() + 8));
  // "PHON" as given, and the second wide compare table loaded and usable.
  EXPECT_EQ(Bytes(ctx.phonetics.data, ctx.phonetics.data + ctx.phonetics.length), *s.phon);
  ASSERT_NE(ctx.compareData[1].block, nullptr);
  EXPECT_TRUE(trvWideCmpTableFits(ctx.compareData[1].data, ctx.compareData[1].length));
  EXPECT_EQ(ExtractorGetNumberOfError(&ctx), 0u);
  ExtractorClose(&ctx);
}

}  // namespace

// The longest piece the format holds, 255 bytes, delivered whole with the
// longest prefix and suffix texts around it.
TEST(RoundTripPieces, LongestPieceWithBothAffixes) {
  trvtest::TempDir dir;
  DictSource s;
  s.id = "long";
  s.language = "germ";
  s.pairLanguage = "engl";
  // The piece expected below is 31 + 255 + 31 = 317 characters long, more than the stored 255, so
  // the decoder must have room for the affixes as well.
  const std::string prefix(31, '<'), suffix(31, '>'), body(255, 'q');
  s.styles = {DictStyle::coded(kText, prefix, suffix)};
  DictEntry e;
  e.word = "wort";
  e.pieces = {{kText, body}};
  s.entries = {e};
  DictBuild build;
  std::string error;
  ASSERT_TRUE(compileDictionary(s, DictOptions{}, build, &error)) << error;
  ASSERT_TRUE(writeDictionaries(dir.path(), build, &error)) << error;
  // Each turn opens a new context, so the byte and the UTF-16 delivery both start at the only
  // word.
  for (bool wide : {false, true}) {
    Recorder rec;
    rec.wide = wide;
    ExtractorContext ctx{};
    ASSERT_EQ(ExtractorInit(&ctx, identifier("long"), record, &rec, dir.path().c_str()), kTrvOk);
    int rc;
    if (wide) {
      const uint16_t *w;
      rc = ExtractorDecodeNextWordW(&ctx, 1, &w);
    } else {
      const uint8_t *w;
      rc = ExtractorDecodeNextWord(&ctx, 1, &w);
    }
    EXPECT_EQ(rc, kTrvOk);
    ASSERT_EQ(rec.pieces.size(), 3u);
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(rec.pieces[1], (Piece{int32_t(kText), widen(prefix + body + suffix)}));
    ExtractorClose(&ctx);
  }
}
