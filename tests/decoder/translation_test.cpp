// Translations: the callback protocol, stopping and aborting delivery, the
// jump field, numbered and word links, piece affixes and meta references.
#include <gtest/gtest.h>

#include "tarvik/errors.h"
#include "tests/decoder/DictFixture.h"

using namespace dicttest;

namespace {

// Trees 6.. : Roman, decimal, letter, same-dictionary, pair links, an
// unknown link type, and a coded tree with affixes.
enum : uint8_t { kText = 3, kLiteral = 4, kHeadword = 5, kRoman = 6, kDecimal, kLetter, kSame, kPair, kOdd, kAffixed };

// Pushes the link trees in the order of the enum above, so that kRoman names link type 4 and
// kAffixed the coded tree; reordering one list alone makes pieces name the wrong tree. Beta is
// given a length field, and its four pieces cover the headword, the literal, the affixes and the
// unknown link type.
Dict linked(uint32_t version = 618) {
  Dict d;
  d.version = version;
  for (uint8_t t : {4, 5, 6, 1, 2, 9}) d.trees.push_back(linkTree(t));
  Tree affixed = codedTree(charSymbols(kLetters));
  affixed.prefix = "[";
  affixed.suffix = "]";
  d.trees.push_back(affixed);
  d.entries = {{"alpha", {{kText, "first"}, {kText, "second"}, {kText, "third"}}},
               {"beta", {{kHeadword, ""}, {kLiteral, ""}, {kAffixed, "note"}, {kOdd, ""}}},
               {"gamma", {{kText, "g"}}},
               {"delta", {{kText, "d"}}}};
  d.entries[1].lengthField = true;
  return d;
}

// Starts from a null word, so a test can tell a failed call by the returned pointer as well as by
// rc.
const uint8_t *next(ExtractorContext &ctx, int32_t type, int *rc) {
  const uint8_t *w = nullptr;
  *rc = ExtractorDecodeNextWord(&ctx, type, &w);
  return w;
}

TEST(DecoderTranslation, CallbackProtocol) {
  Dict d = linked();
  Delivery got;
  Opened o;
  ASSERT_EQ(o.open(d, Delivery::callback, &got), 0);
  int rc;
  EXPECT_EQ(str(next(o.ctx, 1, &rc)), "alpha");
  ASSERT_EQ(rc, 0);
  // The word comes first under code -2, then each piece under the number of its tree, and an empty
  // text under -1 closes the delivery.
  const std::vector<std::pair<int, std::string>> want = {
      {-2, "alpha"}, {kText, "first"}, {kText, "second"}, {kText, "third"}, {-1, ""}};
  EXPECT_EQ(got.calls, want);
  EXPECT_EQ(+o.ctx.depth, 0u);
  got.calls.clear();
  EXPECT_EQ(str(next(o.ctx, 1, &rc)), "beta");
  // The trailing bar shows that the unknown link type still makes a call, with empty text. The
  // brackets come from the affixes of the piece's tree.
  EXPECT_EQ(got.pieces(), "beta|~|[note]|");
  EXPECT_EQ(+o.ctx.articleIndex, 1);

  // The UTF-16 operation hands UTF-16 to the callback.
  Delivery wide;
  Opened w;
  ASSERT_EQ(w.open(d, Delivery::callbackW, &wide), 0);
  const uint16_t *text;
  ASSERT_EQ(ExtractorDecodeNextWordW(&w.ctx, 1, &text), 0);
  EXPECT_EQ(wide.calls, want);
}

// Delivering alpha takes five calls: 0 is the start, 1 to 3 are the pieces and 4 is the end. The
// callback answers call stopAt with the code in with, so stopAt + 1 calls are expected: nothing
// follows a stop or an abort, not even the end call.
TEST(DecoderTranslation, StopAndAbort) {
  const struct {
    const char *name;
    uint32_t threshold;
    int stopAt, with;
    int code;
    size_t calls;
  } kCases[] = {
      {"stop at start", 0, 0, kTrvErrStopDelivery, 0, 1},
      {"stop at start, jump field", 2, 0, kTrvErrStopDelivery, 0, 1},
      {"stop at the second piece", 0, 2, kTrvErrStopDelivery, 0, 3},
      {"stop at the end", 0, 4, kTrvErrStopDelivery, 0, 5},
      {"abort at start", 0, 0, 0x777, 0x777, 1},
      {"abort at a piece", 0, 1, 0x778, 0x778, 2},
      {"abort at the end", 2, 4, 0x779, 0x779, 5},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    Dict d = linked();
    // A threshold of 2 is below alpha's three pieces, so its translation carries a jump field; 0
    // turns the field off.
    d.threshold = c.threshold;
    Delivery got;
    got.stopAt = c.stopAt;
    got.with = c.with;
    Opened o;
    ASSERT_EQ(o.open(d, Delivery::callback, &got), 0);
    int rc;
    const uint8_t *w = next(o.ctx, 1, &rc);
    EXPECT_EQ(rc, c.code);
    EXPECT_EQ(got.calls.size(), c.calls);
    EXPECT_EQ(+o.ctx.depth, 0u);
    // A stop counts as success and keeps the word current. Another code comes back unchanged, with
    // no word and both indexes at -1 until the restore call brings the word index back.
    if (c.code == 0) {
      EXPECT_EQ(str(w), "alpha");
      EXPECT_EQ(+o.ctx.wordIndex, 0);
    } else {
      EXPECT_EQ(w, nullptr);
      EXPECT_EQ(+o.ctx.wordIndex, -1);
      EXPECT_EQ(+o.ctx.articleIndex, -1);
      ASSERT_EQ(ExtractorRestoreAfterBreakTranslation(&o.ctx), 0);
      EXPECT_EQ(+o.ctx.wordIndex, 0);
    }
    // The word again, and the next, with their translations.
    got.stopAt = -1;
    const uint8_t *b;
    ASSERT_EQ(ExtractorGetWordByIndex(&o.ctx, 0, 1, &b), 0);
    EXPECT_EQ(str(b), "alpha");
    got.calls.clear();
    ASSERT_EQ(ExtractorGetWordByIndex(&o.ctx, 1, 1, &b), 0);
    EXPECT_EQ(str(b), "beta");
    EXPECT_EQ(got.pieces(), "beta|~|[note]|");
  }
}

// Silent decoding skips a long kind string's body through the jump field;
// the word after it proves the stream landed on its record.
TEST(DecoderTranslation, JumpFieldSkips) {
  // Before version 615 words and translations share one stream, so a wrong jump shows in the next
  // word; 618 keeps them apart, and there the text delivered for gamma shows it.
  for (uint32_t version : {610u, 618u}) {
    Dict d = linked(version);
    // Alpha with three pieces and beta with four reach the threshold; gamma with one stays below
    // it and has no jump field.
    d.threshold = 3;
    d.jumpBits = 12;
    Delivery got;
    Opened o;
    ASSERT_EQ(o.open(d, Delivery::callback, &got), 0);
    ExtractorSetSpeedUp(&o.ctx, 0);
    int rc;
    EXPECT_EQ(str(next(o.ctx, 0, &rc)), "alpha");
    EXPECT_EQ(str(next(o.ctx, 3, &rc)), "beta");
    EXPECT_EQ(str(next(o.ctx, 1, &rc)), "gamma");
    // Types 0 and 3 made no calls, or the texts of alpha and beta would stand before g.
    EXPECT_EQ(got.pieces(), "g");
  }
}

TEST(DecoderTranslation, NumberedLinks) {
  Dict d = linked();
  std::vector<Piece> pieces;
  // A decimal after a new Roman number starts at 1 again and a letter after a new decimal at a,
  // while the Roman count runs on from III to IV.
  for (uint8_t t : {kRoman, kRoman, kRoman, kDecimal, kLetter, kRoman, kDecimal, kLetter}) pieces.push_back({t, ""});
  // With these, 27 letters follow the last decimal: a to z use up 26, and the last one gives an
  // empty text, hence the bar that ends the expected string.
  for (int i = 0; i < 26; ++i) pieces.push_back({kLetter, ""});
  d.entries[0].pieces = pieces;
  Delivery got;
  Opened o;
  ASSERT_EQ(o.open(d, Delivery::callback, &got), 0);
  int rc;
  next(o.ctx, 1, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(got.pieces(), "I|II|III|1|a|IV|1|a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|z|");
  // Counters restart with every delivered translation.
  got.calls.clear();
  ASSERT_EQ(ExtractorGetWordByIndex(&o.ctx, 0, 1, nullptr), kTrvErrNullArg);
  const uint8_t *w;
  ExtractorSetSpeedUp(&o.ctx, 0);
  ASSERT_EQ(ExtractorGetWordByIndex(&o.ctx, 0, 1, &w), 0);
  // A Roman count carried over from the first delivery would begin with V.
  EXPECT_EQ(got.pieces().substr(0, 12), "I|II|III|1|a");
}

// What a link to another word must leave unchanged. The stream values are compared together
// because position alone does not give the next unread bit: bitCount bits of the byte before it
// may still be waiting.
struct State {
  int32_t wordIndex, articleIndex;
  std::string word;
  uint32_t wordPage, wordPosition, wordBits;
  bool operator==(const State &) const = default;
};

// Takes a snapshot of the context at each callback, then lets Delivery record the call.
struct Watch : Delivery {
  std::vector<State> states;
  static int callback(ExtractorContext *ctx, const void *text, int32_t code) {
    // callbackData holds a Delivery pointer turned into void, so it must go back to Delivery first
    // and only then down to Watch. The open call below passes the matching pointer.
    auto *w = static_cast<Watch *>(static_cast<Delivery *>(ctx->callbackData));
    w->states.push_back({ctx->wordIndex, ctx->articleIndex, str(ctx->word), ctx->wordStream.page,
                         ctx->wordStream.position, ctx->wordStream.bitCount});
    return Delivery::callback(ctx, text, code);
  }
};

TEST(DecoderTranslation, SameDictionaryLinkKeepsThePosition) {
  for (uint32_t version : {610u, 618u}) {
    SCOPED_TRACE(version);
    Dict d = linked(version);
    // The links lead forward to delta, back to alpha and to gamma itself while it is being
    // translated.
    d.entries[2].pieces = {{kText, "see"}, {kSame, "", 3}, {kSame, "", 0}, {kSame, "", 2}, {kText, "end"}};
    Watch watch;
    Opened o;
    ASSERT_EQ(o.open(d, Watch::callback, static_cast<Delivery *>(&watch)), 0);
    const uint8_t *w;
    ASSERT_EQ(ExtractorGetWordByIndex(&o.ctx, 2, 1, &w), 0);
    EXPECT_EQ(str(w), "gamma");
    EXPECT_EQ(watch.pieces(), "see|delta|alpha|gamma|end");
    ASSERT_EQ(watch.states.size(), 7u);
    // Call 1 delivers plain text before a link is resolved, so its snapshot is the reference for
    // calls 2 to 5; the start and end calls are not compared.
    for (size_t i = 2; i < watch.states.size() - 1; ++i) EXPECT_EQ(watch.states[i], watch.states[1]) << i;
    EXPECT_EQ(+o.ctx.wordIndex, 2);
    EXPECT_EQ(+o.ctx.articleIndex, 2);
    ASSERT_EQ(ExtractorDecodeNextWord(&o.ctx, 1, &w), 0);
    EXPECT_EQ(str(w), "delta");

    // Silent decoding reads the number and resolves nothing.
    ASSERT_EQ(ExtractorGetWordByIndex(&o.ctx, 2, 3, &w), 0);
    ASSERT_EQ(ExtractorDecodeNextWord(&o.ctx, 3, &w), 0);
    EXPECT_EQ(str(w), "delta");
  }
}

TEST(DecoderTranslation, LinkFailures) {
  Dict d = linked();
  // The dictionary has four words, so number 200 names none. The pair link in beta fails because
  // no pair is set.
  d.entries[0].pieces = {{kSame, "", 200}};
  d.entries[1].pieces = {{kPair, "", 0}};
  Delivery got;
  Opened o;
  ASSERT_EQ(o.open(d, Delivery::callback, &got), 0);
  int rc;
  EXPECT_EQ(next(o.ctx, 1, &rc), nullptr);
  EXPECT_EQ(rc, kTrvErrIndexRange);
  // The link failed inside a translation, yet the nesting count must return to 0, or later calls
  // would run into the depth limit.
  EXPECT_EQ(+o.ctx.depth, 0u);
  const uint8_t *w;
  EXPECT_EQ(ExtractorGetWordByIndex(&o.ctx, 1, 1, &w), kTrvErrNoPair);
  EXPECT_EQ(w, nullptr);
  // Nested deeper than two translations.
  o.ctx.depth = 2;
  EXPECT_EQ(ExtractorGetWordByIndex(&o.ctx, 3, 1, &w), kTrvErrNestingDepth);
  EXPECT_EQ(+o.ctx.depth, 2u);
}

// The link is resolved through the pair's identifier, and both dictionaries are written to the
// directory given to the init call. Links 1 and 0 are word numbers in the second dictionary, nein
// and ja, while the current word stays delta.
TEST(DecoderTranslation, PairLink) {
  trvtest::TempDir dir;
  Dict a = linked(), b;
  a.pairId = identifier("tdc2");
  a.entries[3].pieces = {{kPair, "", 1}, {kPair, "", 0}};
  b.id = identifier("tdc2");
  b.entries = {{"ja", {{3, "yes"}}}, {"nein", {{3, "no"}}}};
  a.build();
  b.build();
  a.write(dir);
  b.write(dir);
  Delivery got;
  ExtractorContext ctx{};
  ASSERT_EQ(ExtractorInit(&ctx, a.id, Delivery::callback, &got, dir.path().c_str()), 0);
  ASSERT_EQ(ExtractorInitTranslations(&ctx), 0);
  const uint8_t *w;
  ASSERT_EQ(ExtractorGetWordByIndex(&ctx, 3, 1, &w), 0);
  EXPECT_EQ(got.pieces(), "nein|ja");
  EXPECT_EQ(str(w), "delta");
  ExtractorClose(&ctx);
}

// Plain text, a closing tag, another prefix and a tag without an ID are not errors: they return 0
// and a reference of 0. Digits that are not hexadecimal do fail, and also leave both results 0.
TEST(DecoderTranslation, MetaReferences) {
  const struct {
    std::u16string text;
    uint32_t type;
    uint16_t number;
    int code;
  } kCases[] = {
      {u"<img ID=\"IMG-00A1\">", 0x494D472D, 0xA1, 0},
      {u"<img src=x ID=IMG-1234/>", 0x494D472D, 0x1234, 0},
      {u"</img ID=\"IMG-00A1\">", 0, 0, 0},
      {u"img ID=\"IMG-00A1\"", 0, 0, 0},
      {u"<img ID=\"SND-00A1\">", 0, 0, 0},
      {u"<img>", 0, 0, 0},
      {u"<img ID=\"IMG-0G01\">", 0, 0, kTrvErrBadHex},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    // No case expects 7, so a 0 afterwards must have been written by the call.
    uint32_t type = 7;
    uint16_t number = 7;
    EXPECT_EQ(ExtractorGetMetaResourceInfo(reinterpret_cast<const uint16_t *>(c.text.c_str()), &type, &number), c.code);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(number, c.number);
  }
  uint32_t type;
  EXPECT_EQ(ExtractorGetMetaResourceInfo(nullptr, &type, nullptr), kTrvErrNullArgument);
}

}  // namespace
