// Hand-made corrupt dictionaries: every reader ends in a clear code, never in
// a read or write outside its blocks (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <functional>

#include "tarvik/errors.h"
#include "tests/decoder/DictFixture.h"

using namespace dicttest;

namespace {

// Six words in sorted order, each with one coded piece. With quickEvery = 2, QIDX gets entries for
// words 0, 2 and 4, and the three secondary items stay few enough for one damaged byte to matter.
// The offsets used by the cases below rest on these counts, so changing the entries moves them.
Dict base() {
  Dict d;
  d.entries = {{"ant", {{3, "small"}}}, {"bee", {{3, "busy"}}}, {"cat", {{3, "soft"}}},
               {"dog", {{3, "loyal"}}}, {"eel", {{3, "long"}}}, {"fox", {{3, "red"}}}};
  d.quickEvery = 2;
  d.items = {{"one", {0}}, {"two", {1, 2}}, {"three", {3}}};
  return d;
}

// Overwrites four bytes in place and never grows the block, so at + 4 must lie within it. The
// highest byte goes first: 0x3FFF8 is stored as 00 03 FF F8.
void putBe32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Each case does one piece of damage to a dictionary that is otherwise whole, so the code returned
// by the open belongs to that damage alone. Several cases sit just outside a range: node sizes 0
// and 4, or fast codes of 0 and 33 bits. The tree's nodes begin at byte 84, which is why cutting
// it to 84 bytes leaves a header with no nodes.
TEST(DecoderCorrupt, RefusedAtOpen) {
  const uint32_t HEAD = fourcc("HEAD"), TREE = fourcc("TREE"), Tfst = fourcc("Tfst"), QIDX = fourcc("QIDX"),
                 COMP = fourcc("COMP"), SYMB = fourcc("SYMB"), UNIC = fourcc("UNIC"), Iqat = fourcc("Iqat");
  const struct {
    const char *name;
    // Runs on the built resources. The lambdas hold the tags above by reference, so the table must
    // not outlive this test body.
    std::function<void(Dict &)> spoil;
    int code;
  } kCases[] = {
      {"header of 100 bytes", [&](Dict &d) { d.bytes(HEAD).resize(100); }, kTrvErrDictShortResource},
      {"two trees", [&](Dict &d) { d.bytes(HEAD)[43] = 2; }, kTrvErrDictBadHeader},
      {"33-bit link numbers", [&](Dict &d) { d.bytes(HEAD)[40] = 33; }, kTrvErrDictBadHeader},
      {"a tree missing", [&](Dict &d) { d.bytes(HEAD)[43] = 9; }, kTrvErrNoResource},
      {"tree shorter than its header", [&](Dict &d) { d.bytes(TREE, 3).resize(50); }, kTrvErrDictShortResource},
      {"node size 4", [&](Dict &d) { d.bytes(TREE, 3)[13] = 4; }, kTrvErrDictBadTree},
      {"node size 0", [&](Dict &d) { d.bytes(TREE, 3)[13] = 0; }, kTrvErrDictBadTree},
      {"empty node area", [&](Dict &d) { d.bytes(TREE, 3).resize(84); }, kTrvErrDictBadTree},
      {"child past the area", [&](Dict &d) { d.bytes(TREE, 3)[84] = 0x3F, d.bytes(TREE, 3)[85] = 0xFF; },
       kTrvErrDictBadTree},
      {"child back at the root", [&](Dict &d) { d.bytes(TREE, 3)[84] = 0, d.bytes(TREE, 3)[85] = 0; },
       kTrvErrDictBadTree},
      {"node cut by the area's end", [&](Dict &d) { d.bytes(TREE, 0).resize(85); }, kTrvErrDictBadTree},
      {"word tree is a link tree", [&](Dict &d) { d.bytes(TREE, 0)[11] = 0; }, kTrvErrDictBadTree},
      {"secondary tree out of its area", [&](Dict &d) { d.bytes(fourcc("Ittr"))[85] = 0xFF; }, kTrvErrDictBadTree},
      {"fast entry past the records", [&](Dict &d) { d.bytes(Tfst, 0)[2] = 0xFF; }, kTrvErrDictBadFastTable},
      {"fast entry at the record count",
       [&](Dict &d) {
         // The table is 256 entries of 4 bytes, then records of 12 bytes. The loop below changes
         // just the first entry flagged 0x80.
         Bytes &t = d.bytes(Tfst, 0);
         const size_t records = (t.size() - 1024) / 12;
         for (size_t i = 0; i < 256; ++i)
           if (t[4 * i + 1] & 0x80) {  // a complete entry: word 2 is its record
             // Record numbers count from 0, so the record count itself is the smallest bad one:
             // with 15 records, 14 is the last valid number and 15 is stored, low byte first, as
             // 0F 00.
             t[4 * i + 2] = uint8_t(records), t[4 * i + 3] = uint8_t(records >> 8);
             break;
           }
       },
       kTrvErrDictBadFastTable},
      {"fast range past the records", [&](Dict &d) { d.bytes(Tfst, 3)[0] = 0x00, d.bytes(Tfst, 3)[1] = 0x70; },
       kTrvErrDictBadFastTable},
      {"fast symbol past the tree", [&](Dict &d) { d.bytes(Tfst, 0)[1024 + 9] = 0xFF; }, kTrvErrDictBadFastTable},
      {"fast code of 0 bits", [&](Dict &d) { d.bytes(Tfst, 1)[1024 + 11] = 0; }, kTrvErrDictBadFastTable},
      {"fast code of 33 bits", [&](Dict &d) { d.bytes(Tfst, 1)[1024 + 11] = 33; }, kTrvErrDictBadFastTable},
      {"fast table cut", [&](Dict &d) { d.bytes(Tfst, 2).resize(1000); }, kTrvErrDictBadFastTable},
      {"quick count past the resource", [&](Dict &d) { putBe32(d.bytes(QIDX), 0, 1000); }, kTrvErrDictBadQuickIndex},
      {"quick entries out of order", [&](Dict &d) { putBe32(d.bytes(QIDX), 4, 5); }, kTrvErrDictBadQuickIndex},
      {"quick word past the count", [&](Dict &d) { putBe32(d.bytes(QIDX), 4 + 2 * 20, 6); }, kTrvErrDictBadQuickIndex},
      {"no quick index", [&](Dict &d) { d.drop(QIDX); }, kTrvErrNoResource},
      {"secondary count past the resource", [&](Dict &d) { putBe32(d.bytes(Iqat), 0, 50); }, kTrvErrDictBadQuickIndex},
      {"secondary item past the count", [&](Dict &d) { d.bytes(Iqat)[4 + 28] = 9; }, kTrvErrDictBadQuickIndex},
      {"compare table cut", [&](Dict &d) { d.bytes(COMP).resize(600); }, kTrvErrDictBadCompareData},
      {"compare records claimed", [&](Dict &d) { putBe32(d.bytes(COMP), 1024, 3); }, kTrvErrDictBadCompareData},
      {"symbol set cut", [&](Dict &d) { d.bytes(SYMB).resize(100); }, kTrvErrDictShortResource},
      {"code page cut", [&](Dict &d) { d.bytes(UNIC).resize(512); }, kTrvErrDictShortResource},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    // A new dictionary for each case, so damage never carries over to the next.
    Dict d = base();
    d.build();
    c.spoil(d);
    Opened o;
    // The last argument is false because a build at this point would make the resources again from
    // the fields, without the damage.
    EXPECT_EQ(o.open(d, nullptr, nullptr, false), c.code);
  }
}

// Every word with its translation, every word again from the last, then
// every secondary item: the first failure's code.
int readAll(ExtractorContext &ctx) {
  // This pass asks with mode 1, which also delivers the translation, so damage in the article
  // stream shows up here.
  for (int32_t i = 0; i < int32_t(ctx.wordCount); ++i) {
    const uint8_t *w;
    if (const int rc = ExtractorGetWordByIndex(&ctx, i, 1, &w); rc != 0) return rc;
  }
  // Backwards: every step goes through the quick-access index.
  for (int32_t i = int32_t(ctx.wordCount) - 1; i >= 0; --i) {
    // The index is signed so that the loop can end by passing below 0. Mode 0 asks for the word
    // alone; translations were covered by the first pass.
    const uint8_t *w;
    if (const int rc = ExtractorGetWordByIndex(&ctx, i, 0, &w); rc != 0) return rc;
  }
  for (int32_t i = 0; i < int32_t(ctx.secondaryCount); ++i) {
    if (const int rc = ExtractorGetSIByIndex(&ctx, i); rc != 0) return rc;
    int32_t v;
    // Value 0 exists for each item of base(); the second value of "two" is not read.
    if (const int rc = ExtractorGetCurrentSIValue(&ctx, 0, &v); rc != 0) return rc;
  }
  return 0;
}

// Has to return 0 for each piece, so that a failure code seen by the test comes from the reader
// and not from the callback.
int deliverAll(ExtractorContext *, const void *, int32_t) { return 0; }

// Damage that the open does not notice and that must surface as a code from readAll().
TEST(DecoderCorrupt, FailsWhileDecoding) {
  const uint32_t ARRY = fourcc("ARRY"), HWRD = fourcc("HWRD"), QIDX = fourcc("QIDX"), HEAD = fourcc("HEAD");
  const struct {
    const char *name;
    std::function<void(Dict &)> before;  // on the fields
    std::function<void(Dict &)> spoil;   // on the built resources
    // 0 means the whole dictionary must read through. Such cases stand next to a failing one to
    // pin a limit: a word of 1 + 4095 = 4096 characters overflows, while 1 + 4094 = 4095
    // characters and the terminator just fit.
    int code;
  } kCases[] = {
      {"intact", nullptr, nullptr, 0},
      {"translation page cut", nullptr, [&](Dict &d) { d.bytes(ARRY).resize(4); }, kTrvErrNoResource},
      {"word page cut", nullptr, [&](Dict &d) { d.bytes(HWRD).resize(3); }, kTrvErrNoResource},
      {"word page cut mid-word", nullptr, [&](Dict &d) { d.bytes(HWRD).resize(d.wordAddress[1] / 8 + 1); },
       kTrvErrNoResource},
      {"quick translation address past its page", nullptr,
       [&](Dict &d) { putBe32(d.bytes(QIDX), 4 + 20 + 4, 0x3FFF8); }, kTrvErrBadJump},
      {"quick word address on a missing page", nullptr, [&](Dict &d) { putBe32(d.bytes(QIDX), 4 + 20 + 8, 5u << 18); },
       kTrvErrNoResource},
      {"more words than the stream holds", nullptr, [&](Dict &d) { putBe32(d.bytes(HEAD), 4, 40); }, kTrvErrNoResource},
      {"more items than the stream holds", nullptr, [&](Dict &d) { d.bytes(HEAD)[312] = 30; }, kTrvErrNoResource},
      {"kind string names no tree",
       [](Dict &d) {
         // The default trees are numbered 0 to 5, so 14 names none. Such a piece adds to the kind
         // string only and has no text in the article stream.
         d.entries[2].pieces.push_back({14, ""});
       },
       nullptr, kTrvErrDictBadTreeNumber},
      {"piece longer than its buffer", [](Dict &d) { d.entries[3].pieces[0].text = std::string(300, 'p'); }, nullptr,
       kTrvErrDictTextOverflow},
      {"word longer than its buffer", [](Dict &d) { d.entries[5].word = "f" + std::string(5000, 'o'); }, nullptr,
       kTrvErrDictTextOverflow},
      {"kind string longer than its buffer",
       [](Dict &d) {
         // Tree 4 is a literal, which takes no bits from the stream when decoded, so only the kind
         // string grows. Its 20500 entries are past the 20480 that ExtractorTestWordType already
         // refuses.
         d.entries[1].pieces.assign(20500, Piece{4, ""});
       },
       nullptr, kTrvErrDictTextOverflow},
      {"prefix past the previous word", [](Dict &d) { d.entries[1].shared = 7; }, nullptr, kTrvErrDictBadPrefix},
      {"prefix one past the previous word", [](Dict &d) { d.entries[1].shared = 4; }, nullptr, kTrvErrDictBadPrefix},
      {"word as long as its buffer", [](Dict &d) { d.entries[5].word = "f" + std::string(4095, 'o'); }, nullptr,
       kTrvErrDictTextOverflow},
      {"word one shorter than its buffer", [](Dict &d) { d.entries[5].word = "f" + std::string(4094, 'o'); }, nullptr,
       0},
      {"kind string names the tree after the last",
       [](Dict &d) {
         // With trees 0 to 5 present, 6 is the first number out of range.
         d.entries[2].pieces.push_back({6, ""});
       },
       nullptr, kTrvErrDictBadTreeNumber},
      {"prefix of zero", nullptr,
       [](Dict &d) {
         // The prefix tree's first symbol ("\x01\0") made "\0\0".
         Bytes &t = d.bytes(fourcc("TREE"), 1);
         // Stops one byte early because each step reads a pair. All 01 00 pairs in the node area
         // are changed, not just the first. Even a word that shares nothing is stored with prefix
         // byte 1, so 0 is no valid length.
         for (size_t i = 84; i + 1 < t.size(); ++i)
           if (t[i] == 1 && t[i + 1] == 0) t[i] = 0;
       },
       kTrvErrDictBadPrefix},
      {"link to a word longer than a piece",
       [](Dict &d) {
         // Appended after the six default trees, so it gets number 6, which the piece below names.
         d.trees.push_back(linkTree(1));
         // 1 + 255 = 256 characters: fine as a word, but one too many for a piece once the link in
         // word 4 brings it in.
         d.entries[5].word = "f" + std::string(255, 'o');
         d.entries[4].pieces.push_back({6, "", 5});
       },
       nullptr, kTrvErrDictTextOverflow},
      {"link to a word as long as a piece holds",
       [](Dict &d) {
         d.trees.push_back(linkTree(1));
         // 1 + 254 = 255 characters, which with the terminator fill the piece buffer exactly.
         d.entries[5].word = "f" + std::string(254, 'o');
         d.entries[4].pieces.push_back({6, "", 5});
       },
       nullptr, 0},
      {"link past the word count",
       [](Dict &d) {
         d.trees.push_back(linkTree(1));
         // Link numbers are 8 bits wide here, so 99 reaches the reader unchanged and is refused
         // only because there are six words.
         d.entries[4].pieces.push_back({6, "", 99});
       },
       nullptr, kTrvErrIndexRange},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    Dict d = base();
    // Must come before build(), which encodes these fields. A shared length of 4 for "bee", for
    // example, claims one letter more than "ant" before it has.
    if (c.before) c.before(d);
    d.build();
    if (c.spoil) c.spoil(d);
    Opened o;
    // An assertion, because readAll() needs an open context and a refusal here would mean the
    // damage was caught too early for this test.
    ASSERT_EQ(o.open(d, deliverAll, nullptr, false), 0);
    EXPECT_EQ(readAll(o.ctx), c.code);
    // Nesting must be unwound on the failing paths too, including a failure inside a linked word.
    // The unary + passes the field's value instead of a reference to the field.
    EXPECT_EQ(+o.ctx.depth, 0u);
    // Silent walks meet the same data and must end as well.
    o.ctx.secondaryCount = 0;
    // Goes on only while the calls fail and ends at the first success or after 50 tries. The
    // remainder wraps the index: with six words, try 7 asks for word 1. The codes are not
    // compared; the calls just have to return.
    for (int32_t i = 0; i < 50 && ExtractorGetWordByIndex(&o.ctx, i % int32_t(o.ctx.wordCount), 3, nullptr) != 0;) ++i;
  }
}

// A word whose translation links back to itself, in the interleaved layout
// where resolving a word decodes translations too: one level, no loop.
TEST(DecoderCorrupt, SelfLinkEnds) {
  // The lowest and the highest version that the open accepts.
  for (uint32_t version : {610u, 618u}) {
    Dict d = base();
    d.version = version;
    d.trees.push_back(linkTree(1));
    // Word 0 links to itself and to word 1, and word 1 links back to word 0, so there is both a
    // direct and a mutual cycle.
    d.entries[0].pieces = {{6, "", 0}, {6, "", 1}};
    d.entries[1].pieces = {{6, "", 0}};
    Delivery got;
    Opened o;
    ASSERT_EQ(o.open(d, Delivery::callback, &got), 0);
    const uint8_t *w;
    ASSERT_EQ(ExtractorGetWordByIndex(&o.ctx, 0, 1, &w), 0);
    // Each link delivers just the text of its target. Had the targets' own translations been
    // followed, further pieces would appear here.
    EXPECT_EQ(got.pieces(), "ant|bee");
    ASSERT_EQ(ExtractorGetWordByIndex(&o.ctx, 1, 1, &w), 0);
    // Resolving links moves through other words, so this checks that the word asked for is the one
    // returned.
    EXPECT_EQ(str(w), "bee");
  }
}

}  // namespace
