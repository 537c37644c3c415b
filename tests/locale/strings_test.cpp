/*
 * Checks the basic string calls in their 16-bit and byte forms: comparing, measuring, copying,
 * searching, splitting at a tab and reading hexadecimal numbers. Most tests run a table of cases
 * and then try null arguments, whose outcome differs from call to call: an error code, a length or
 * comparison of 0, or a null pointer. Outputs are given a starting value where it matters whether
 * the call wrote to them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvik/errors.h"
#include "tarvik/locale.h"

namespace {

// The pointer belongs to the string. For a temporary, as in w(u"a"), it is valid only until the
// end of the full expression, so it must not be stored.
const uint16_t *w(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }
const uint8_t *b(const char *s) { return reinterpret_cast<const uint8_t *>(s); }
std::u16string ws(const uint16_t *p) { return reinterpret_cast<const char16_t *>(p); }
std::string bs(const uint8_t *p) { return reinterpret_cast<const char *>(p); }

// The results are exactly -1, 0 or 1, not just a sign. A prefix sorts first because its terminator
// is lower than any other unit. The bounded form stops after count units, so "abc" and "abd" are
// equal for a count of 2, and it stops at a terminator even if the count is larger.
TEST(Strings, PlainComparesAreUnsignedAndSigned) {
  struct Case {
    const char *name;
    std::u16string left, right;
    uint32_t count;  // for StrWNCmp
    int want, wantN;
  } const kCases[] = {
      {"equal", u"abc", u"abc", 3, 0, 0},
      {"last unit differs", u"abc", u"abd", 2, -1, 0},
      {"last unit differs, full count", u"abd", u"abc", 3, 1, 1},
      {"prefix sorts first", u"ab", u"abc", 3, -1, -1},
      {"count 0", u"a", u"b", 0, -1, 0},
      {"unsigned units", u"\xFFFF", u"a", 1, 1, 1},
      {"empty", u"", u"", 5, 0, 0},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(StrWCmp(w(c.left), w(c.right)), c.want) << c.name;
    EXPECT_EQ(StrWNCmp(w(c.left), w(c.right), c.count), c.wantN) << c.name;
  }
  // A null argument compares as equal, so 0 alone does not prove that there were two equal
  // strings.
  EXPECT_EQ(StrWCmp(nullptr, w(u"a")), 0);
  EXPECT_EQ(StrWNCmp(w(u"a"), nullptr, 3), 0);
  // As unsigned bytes 0xE9 is 233 and 'z' is 122; a signed comparison would turn the result round.
  EXPECT_EQ(StrCmp(b("\xE9"), b("z")), 1);
  EXPECT_EQ(StrCmp(b("ab"), b("abc")), -1);
  EXPECT_EQ(StrCmp(b("abc"), b("abc")), 0);
}

TEST(Strings, LengthCopyAndBoundedCopy) {
  EXPECT_EQ(StrWLen(w(u"abc")), 3u);
  EXPECT_EQ(StrWLen(nullptr), 0u);
  uint16_t buf[8];
  EXPECT_EQ(StrWCopy(buf, w(u"xyz")), 0);
  EXPECT_EQ(ws(buf), u"xyz");
  EXPECT_EQ(StrWCopy(nullptr, w(u"a")), kTrvErrNullArgument);
  EXPECT_EQ(StrWCopy(buf, nullptr), kTrvErrNullArgument);

  // The size is in bytes and rounds down to whole units, 7 / 2 = 3. The terminator is written only
  // if a unit is left for it, so a copy that fills the room comes back without one and must not be
  // read as a string.
  struct Case {
    const char *name;
    std::u16string source;
    uint32_t size;
    std::vector<uint16_t> want;  // the first size / 2 + 1 units after the copy
  } const kCases[] = {
      {"size 7 holds three units, no terminator", u"abc", 7, {'a', 'b', 'c', 0x7777}},
      {"longer source cut", u"abcdef", 6, {'a', 'b', 'c', 0x7777}},
      {"room for the terminator", u"ab", 7, {'a', 'b', 0, 0x7777}},
      {"size 1 has no room", u"ab", 1, {0x7777}},
  };
  for (const Case &c : kCases) {
    std::vector<uint16_t> out(8, 0x7777);
    EXPECT_EQ(StrWNCopy(out.data(), w(c.source), c.size), 0) << c.name;
    out.resize(c.want.size());
    EXPECT_EQ(out, c.want) << c.name;
  }
  EXPECT_EQ(StrWNCopy(nullptr, w(u"a"), 4), kTrvErrNullArgument);
  EXPECT_EQ(StrWNCopy(buf, nullptr, 4), kTrvErrNullArgument);
}

// The result points into the text itself. For "abd" that is index 3, since the match begun at
// index 0 breaks at 'c'. An empty pattern matches at the start, except in an empty text, which
// gives null.
TEST(Strings, FindsPattern) {
  std::u16string text = u"abcabd";
  EXPECT_EQ(StrWStrStr(w(text), w(u"abd")), w(text) + 3);
  EXPECT_EQ(StrWStrStr(w(text), w(u"")), w(text));
  EXPECT_EQ(StrWStrStr(w(text), w(u"abdx")), nullptr);
  EXPECT_EQ(StrWStrStr(w(u""), w(u"")), nullptr);
  EXPECT_EQ(StrWStrStr(nullptr, w(u"a")), nullptr);
  EXPECT_EQ(StrWStrStr(w(text), nullptr), nullptr);
}

TEST(Strings, SplitAtFirstTab) {
  struct Case {
    const char *name;
    const char *source, *first, *rest;
  } const kCases[] = {
      {"three words", "one\ttwo\tthree", "one", "two\tthree"},
      {"no tab", "whole", "whole", ""},
      {"leading tab", "\tx", "", "x"},
      {"empty", "", "", ""},
  };
  for (const Case &c : kCases) {
    // The '#' shows that a source without a tab empties the rest and does not leave the old
    // content.
    uint8_t first[32], rest[32] = {'#', 0};
    EXPECT_EQ(StrSplitByDelimiter(b(c.source), first, rest), 0) << c.name;
    EXPECT_EQ(bs(first), c.first) << c.name;
    EXPECT_EQ(bs(rest), c.rest) << c.name;

    // Copying char by char widens correctly because the cases hold ASCII only.
    std::u16string source(c.source, c.source + std::string(c.source).size());
    uint16_t wfirst[32], wrest[32];
    EXPECT_EQ(StrWSplitByDelimiter(w(source), wfirst, wrest), 0) << c.name;
    EXPECT_EQ(ws(wfirst), std::u16string(c.first, c.first + std::string(c.first).size())) << c.name;
    EXPECT_EQ(ws(wrest), std::u16string(c.rest, c.rest + std::string(c.rest).size())) << c.name;
  }
  uint8_t first[8];
  // The rest may be left out; the source and the first part may not.
  EXPECT_EQ(StrSplitByDelimiter(b("a\tb"), first, nullptr), 0);
  EXPECT_EQ(bs(first), "a");
  EXPECT_EQ(StrSplitByDelimiter(nullptr, first, nullptr), kTrvErrNullArg);
  EXPECT_EQ(StrSplitByDelimiter(b("a"), nullptr, first), kTrvErrNullArg);
  EXPECT_EQ(StrWSplitByDelimiter(nullptr, nullptr, nullptr), kTrvErrNullArg);
}

// At most eight digits are accepted, in either case and with no prefix or space. On a bad digit
// the value read so far is stored along with the error: "12g" leaves 0x12, and "0x1" leaves the 0
// before the x.
TEST(Strings, Hexadecimal) {
  struct Case {
    const char *name;
    std::u16string text;
    int want;
    uint32_t value;
  } const kCases[] = {
      {"eight f", u"ffffffff", 0, 0xFFFFFFFF},
      {"mixed case", u"aB09", 0, 0xAB09},
      {"empty", u"", 0, 0},
      {"nine digits", u"123456789", kTrvErrBadHex, 0},
      {"stops at g", u"12g", kTrvErrBadHex, 0x12},
      {"no prefix", u"0x1", kTrvErrBadHex, 0},
      {"no space", u" 1", kTrvErrBadHex, 0},
  };
  for (const Case &c : kCases) {
    // The start value shows that the result is written even when the text is refused.
    uint32_t value = 0xDEAD;
    EXPECT_EQ(StrWH2I(w(c.text), &value), c.want) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  uint32_t value = 7;
  EXPECT_EQ(StrWH2I(nullptr, &value), kTrvErrNullArgument);
  EXPECT_EQ(value, 0u);

  // Here a failure leaves the output alone, unlike StrWH2I, which stores a value even for null
  // text.
  uint8_t digit = 99;
  uint16_t g = 'G', f = 'f';
  EXPECT_EQ(HexWSymbolToDigit(&g, &digit), kTrvErrBadHex);
  EXPECT_EQ(digit, 99);
  EXPECT_EQ(HexWSymbolToDigit(&f, &digit), 0);
  EXPECT_EQ(digit, 15);
  EXPECT_EQ(HexWSymbolToDigit(nullptr, &digit), kTrvErrNullArgument);
  EXPECT_EQ(HexWSymbolToDigit(&f, nullptr), kTrvErrNullArgument);
}

}  // namespace
