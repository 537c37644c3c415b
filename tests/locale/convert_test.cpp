/*
 * Checks the conversions between byte strings and 16-bit units, through a table, by language code
 * and as UTF-8, and then the parser for link markup. Most tests run a list of cases through one
 * function and compare both its result and its output. Output buffers are filled with 0x7777 or
 * 0x77 beforehand, so the expected units can also show where writing stopped. The functions differ
 * in what they return: some give an error code, while the two UTF-8 conversions give a length that
 * includes the terminator, or 0 for failure.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tests/locale/CompareTables.h"

namespace {

using trvtest::u16;
using trvtest::u8;

// Reads up to the first zero unit, so it suits terminated output only.
std::u16string ws(const uint16_t *p) { return reinterpret_cast<const char16_t *>(p); }
// Takes a fixed number of units, zeros included, so a case can also check what lies behind the
// terminator.
std::vector<uint16_t> units(const uint16_t *p, size_t n) { return std::vector<uint16_t>(p, p + n); }

// An ANSI-to-Unicode table: identity, except 0x80 is the euro sign, 0xE6
// gives the two units a, e, and 0xC1 repeats 'A' (so the reverse search must
// take the first byte).
std::vector<uint8_t> makeAnsiTable() {
  // Each byte owns 4 bytes: two units, low byte first, where a second unit of 0 means there is
  // just one.
  std::vector<uint8_t> t(1024, 0);
  auto set = [&](int b, uint16_t first, uint16_t second) {
    t[4 * b] = uint8_t(first);
    t[4 * b + 1] = uint8_t(first >> 8);
    t[4 * b + 2] = uint8_t(second);
    t[4 * b + 3] = uint8_t(second >> 8);
  };
  // The identity has to be laid down first, since the three special bytes then overwrite their
  // entries.
  for (int b = 0; b < 256; ++b) set(b, uint16_t(b), 0);
  set(0x80, 0x20AC, 0);
  set(0xE6, 'a', 'e');
  set(0xC1, 'A', 0);
  return t;
}

TEST(Convert, DefaultWidening) {
  // The size is a byte count, halved and rounded down to units: 5 gives two units, and 3 gives
  // one, so the high byte in "b\xE9" is not reached and the result is 0. A high byte within the
  // room is still written in full, along with the terminator, although the call reports it.
  struct Case {
    const char *name;
    std::string source;
    uint32_t size;
    int want;
    std::vector<uint16_t> out;  // the first units after the call
  } const kCases[] = {
      {"ascii", "abc", 8, 0, {'a', 'b', 'c', 0}},
      {"high byte widened, reported", "a\xE9", 8, kTrvErrNonAsciiByte, {'a', 0xE9, 0, 0x7777}},
      {"room used up: no terminator", "abc", 4, 0, {'a', 'b', 0x7777}},
      {"odd size rounds down", "abc", 5, 0, {'a', 'b', 0x7777}},
      {"bytes past the room not looked at", "b\xE9", 3, 0, {'b', 0x7777}},
  };
  for (const Case &c : kCases) {
    std::vector<uint16_t> out(8, 0x7777);
    EXPECT_EQ(StrANSI2UnicodeDefault(u8(c.source), out.data(), c.size), c.want) << c.name;
    EXPECT_EQ(units(out.data(), c.out.size()), c.out) << c.name;
  }
  uint16_t out[2];
  // Null is reported as kTrvErrNullArgument here, whereas StrANSI2Unicode returns kTrvErrNullArg.
  EXPECT_EQ(StrANSI2UnicodeDefault(nullptr, out, 4), kTrvErrNullArgument);
  EXPECT_EQ(StrANSI2UnicodeDefault(u8("a"), nullptr, 4), kTrvErrNullArgument);
}

TEST(Convert, TableWidening) {
  std::vector<uint8_t> table = makeAnsiTable();
  // A size of 0 together with a null output asks for the number of bytes needed.
  uint16_t size = 0;
  EXPECT_EQ(StrANSI2Unicode(u8("a\xE6"), nullptr, &size, table.data()), 0);
  EXPECT_EQ(size, 8);  // 2 + 4 + terminator

  // The size goes in as room in bytes and comes back as bytes used, terminator included. For
  // "a\xE6" with 6 bytes, a takes 2, and the pair a, e would need 4 plus 2 for the terminator, so
  // the pair is dropped whole. On kTrvErrNoRoom the size returns as it was passed, here 6, not the
  // 4 bytes written.
  struct Case {
    const char *name;
    std::string source;
    uint16_t size;
    int want;
    uint16_t wantSize;
    std::vector<uint16_t> out;
  } const kCases[] = {
      {"fits exactly", "a\xE6", 8, 0, 8, {'a', 'a', 'e', 0, 0x7777}},
      {"euro", "\x80", 16, 0, 4, {0x20AC, 0, 0x7777}},
      {"two units do not fit: none written", "a\xE6", 6, kTrvErrNoRoom, 6, {'a', 0, 0x7777}},
      {"only the terminator fits", "a", 2, kTrvErrNoRoom, 2, {0, 0x7777}},
      {"not even the terminator", "a", 1, kTrvErrNoRoom, 1, {0x7777}},
      {"empty", "", 2, 0, 2, {0, 0x7777}},
  };
  for (const Case &c : kCases) {
    std::vector<uint16_t> out(8, 0x7777);
    // The call writes to the size, so each case works on a copy.
    uint16_t sz = c.size;
    EXPECT_EQ(StrANSI2Unicode(u8(c.source), out.data(), &sz, table.data()), c.want) << c.name;
    EXPECT_EQ(sz, c.wantSize) << c.name;
    EXPECT_EQ(units(out.data(), c.out.size()), c.out) << c.name;
  }
  uint16_t out[4], four = 4;
  EXPECT_EQ(StrANSI2Unicode(u8("a"), out, &four, nullptr), kTrvErrNullArg);
  EXPECT_EQ(StrANSI2Unicode(nullptr, out, &four, table.data()), kTrvErrNullArg);
  EXPECT_EQ(StrANSI2Unicode(u8("a"), out, nullptr, table.data()), kTrvErrNullArg);
  // A null output is accepted for measuring with size 0, but not with a room of 4.
  EXPECT_EQ(StrANSI2Unicode(u8("a"), nullptr, &four, table.data()), kTrvErrNullArg);
}

TEST(Convert, TableNarrowing) {
  std::vector<uint8_t> table = makeAnsiTable();
  // The size counts the terminator, and cutting the text to fit is not an error: 3 bytes hold
  // "ab". A replacement of 0 drops units the table lacks. Without a table the high byte is cut
  // off, so 0x0141 becomes 0x41, 'A'. In the table both 0x41 and 0xC1 give 'A', and the lower byte
  // wins.
  struct Case {
    const char *name;
    std::u16string source;
    uint32_t size;
    uint8_t replacement;
    bool withTable;
    std::string want;
  } const kCases[] = {
      {"euro through the table", u"\x20AC", 8, 0, true, "\x80"},
      {"first matching byte", u"A", 8, 0, true, "A"},
      {"missing unit replaced", u"\x0416", 8, '?', true, "?"},
      {"missing unit dropped", u"a\x0416" u"b", 8, 0, true, "ab"},
      {"no table: low 8 bits", u"\x0141", 8, 0, false, "A"},
      {"cut to the room", u"abc", 3, 0, true, "ab"},
      {"room for the terminator only", u"abc", 1, 0, true, ""},
  };
  for (const Case &c : kCases) {
    std::vector<uint8_t> out(8, 0x77);
    EXPECT_EQ(StrUnicode2ANSI(u16(c.source), out.data(), c.size, c.replacement, c.withTable ? table.data() : nullptr),
              0)
        << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(out.data())), c.want) << c.name;
  }
  uint8_t out[4] = {0x77};
  // Size 0 leaves no place even for the terminator, so this is an error and the buffer stays
  // untouched.
  EXPECT_EQ(StrUnicode2ANSI(u16(u"a"), out, 0, 0, table.data()), kTrvErrNoRoom);
  EXPECT_EQ(out[0], 0x77);
  // A replacement character needs a table to tell which units are missing, so the combination with
  // a null table is refused.
  EXPECT_EQ(StrUnicode2ANSI(u16(u"a"), out, 4, '?', nullptr), kTrvErrNullArg);
  EXPECT_EQ(StrUnicode2ANSI(u16(u"a"), nullptr, 4, 0, table.data()), kTrvErrNullArg);
  EXPECT_EQ(StrUnicode2ANSI(nullptr, out, 4, 0, table.data()), kTrvErrNullArg);
}

TEST(Convert, Utf8ToUtf16) {
  // The result counts units with the terminator, or is 0 for a malformed sequence; even then the
  // units decoded so far are kept and terminated. The bytes E2 82 AC give 0x2000 + 0x80 + 0x2C =
  // 0x20AC. The overlong C0 80 decodes to a zero unit, so the count of 2 is what tells it from the
  // empty string, which gives 1.
  struct Case {
    const char *name;
    std::string source;
    uint16_t want;
    std::vector<uint16_t> out;  // including the terminator
  } const kCases[] = {
      {"three bytes", "\xE2\x82\xAC", 2, {0x20AC, 0}},
      {"mixed", "a\xC3\xA9z", 4, {'a', 0xE9, 'z', 0}},
      {"the last two-byte and the first three-byte lead", "\xDF\xBF\xE0\xA0\x80", 3, {0x7FF, 0x800, 0}},
      {"four-byte form refused", "\xF0\x9F\x98\x80", 0, {0}},
      {"lone lead before the end", "\xC3", 0, {0}},
      {"bad sequence keeps what came before", "ab\xE2\x82", 0, {'a', 'b', 0}},
      {"stray continuation byte", "a\x80", 0, {'a', 0}},
      {"bad second byte", "\xC3z", 0, {0}},
      {"overlong zero decoded", "\xC0\x80", 2, {0, 0}},
      {"encoded surrogate kept", "\xED\xA0\x80", 2, {0xD800, 0}},
      {"empty", "", 1, {0}},
  };
  for (const Case &c : kCases) {
    // One byte yields at most one unit, so the source length plus a terminator is enough room.
    std::vector<uint16_t> out(c.source.size() + 1, 0x7777);
    EXPECT_EQ(StrUTF8_2_UTF16(out.data(), u8(c.source)), c.want) << c.name;
    EXPECT_EQ(units(out.data(), c.out.size()), c.out) << c.name;
  }
  uint16_t out[2];
  // Null arguments return 0, the same value as malformed input.
  EXPECT_EQ(StrUTF8_2_UTF16(nullptr, u8("a")), 0);
  EXPECT_EQ(StrUTF8_2_UTF16(out, nullptr), 0);
}

TEST(Convert, Utf16ToUtf8) {
  // With a null output the bytes are counted without being written: 2 + 3 for the two characters
  // and 1 for the terminator.
  EXPECT_EQ(StrUTF16_2UTF8(nullptr, u16(u"\x00E9\x20AC")), 6);  // measures
  struct Case {
    const char *name;
    std::u16string source;
    std::string want;
  } const kCases[] = {
      {"ascii", u"az", "az"},
      {"two and three bytes", u"\x00E9\x20AC", "\xC3\xA9\xE2\x82\xAC"},
      {"edges", u"\x007F\x0080\x07FF\x0800\xFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {"surrogates one by one", u"\xD83D\xDE00", "\xED\xA0\xBD\xED\xB8\x80"},
  };
  for (const Case &c : kCases) {
    // A unit takes at most 3 bytes. Surrogates are encoded singly, 3 bytes each, so a pair takes
    // 6.
    std::vector<uint8_t> out(3 * c.source.size() + 1, 0x77);
    EXPECT_EQ(StrUTF16_2UTF8(out.data(), u16(c.source)), c.want.size() + 1) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(out.data())), c.want) << c.name;
  }
  EXPECT_EQ(StrUTF16_2UTF8(nullptr, nullptr), 0);
}

TEST(Convert, ByLanguage) {
  // Languages are chosen by four-character codes.
  const uint32_t russ = TRV_CODE('r', 'u', 's', 's'), fren = TRV_CODE('f', 'r', 'e', 'n'),
                 chin = TRV_CODE('c', 'h', 'i', 'n');
  // For Russian, 0x0410 to 0x044F sit at a fixed distance of 0x350 from their bytes, so 0x0416
  // becomes 0xC6 and 0x044F becomes 0xFF; 0x0401 and 0x0451 fall outside that run and map to 0xA8
  // and 0xB8. A character the language lacks turns into "?", which is why the way back can differ
  // from the text.
  struct Case {
    const char *name;
    uint32_t language;
    std::u16string text;
    std::string bytes;
    std::u16string back;  // the text as the bytes widen again
  } const kCases[] = {
      {"russian letters", russ, u"A\x0416\x0401\x0451\x0410\x044F", "A\xC6\xA8\xB8\xC0\xFF",
       u"A\x0416\x0401\x0451\x0410\x044F"},
      {"russian lacks e acute", russ, u"\x00E9", "?", u"?"},
      {"latin keeps e acute", fren, u"\x00E9\x00A0", "\xE9\xA0", u"\x00E9\x00A0"},
      {"latin lacks cyrillic", fren, u"\x0416", "?", u"?"},
      {"latin extras", fren, u"\x0160\x0152\x017D\x0161\x0153\x017E", "\x8A\x8C\x8E\x9A\x9C\x9E",
       u"\x0160\x0152\x017D\x0161\x0153\x017E"},
      {"latin control range", fren, u"\x0085", "?", u"?"},
      {"chinese is utf-8", chin, u"\x4E2D", "\xE4\xB8\xAD", u"\x4E2D"},
  };
  for (const Case &c : kCases) {
    // Three bytes per unit cover the UTF-8 case; the single-byte languages need one.
    std::vector<uint8_t> bytes(3 * c.text.size() + 1, 0x77);
    EXPECT_EQ(StrUnicode2ASCIIByLanguage(u16(c.text), bytes.data(), c.language), 0) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data())), c.bytes) << c.name;
    std::vector<uint16_t> back(c.bytes.size() + 1, 0x7777);
    // Widens the bytes just produced, so the two directions are checked against each other as well
    // as against the expected text.
    EXPECT_EQ(StrASCII2UnicodeByLanguage(bytes.data(), back.data(), c.language), 0) << c.name;
    EXPECT_EQ(ws(back.data()), c.back) << c.name;
  }
  // Bytes without a letter of their own.
  uint16_t out[4];
  StrASCII2UnicodeByLanguage(u8("\x80\xA9"), out, russ);
  EXPECT_EQ(ws(out), u"??");
  // In the Latin set some bytes from 0x80 to 0x9F carry letters, such as 0x8A; 0x81 and 0x9F do
  // not and widen to "?".
  StrASCII2UnicodeByLanguage(u8("\x81\x9F"), out, TRV_CODE('s', 'p', 'a', 'n'));
  EXPECT_EQ(ws(out), u"??");
  uint8_t bytes[4];
  EXPECT_EQ(StrUnicode2ASCIIByLanguage(u16(u"a"), bytes, TRV_CODE('j', 'a', 'p', 'a')), kTrvErrUnknownLanguage);
  // Codes are case-sensitive: the upper-case form is refused, while the lower-case one is accepted
  // below.
  EXPECT_EQ(StrASCII2UnicodeByLanguage(u8("a"), out, TRV_CODE('E', 'N', 'G', 'L')), kTrvErrUnknownLanguage);
  EXPECT_EQ(StrUnicode2ASCIIByLanguage(nullptr, bytes, russ), kTrvErrNullArg);
  EXPECT_EQ(StrASCII2UnicodeByLanguage(u8("a"), nullptr, russ), kTrvErrNullArg);
  for (uint32_t lang : {TRV_CODE('e', 'n', 'g', 'l'), TRV_CODE('g', 'e', 'r', 'm'), TRV_CODE('i', 't', 'a', 'l')})
    EXPECT_EQ(StrUnicode2ASCIIByLanguage(u16(u"a"), bytes, lang), 0) << lang;
}

TEST(Link, ParsesMarkup) {
  // A quote followed by a letter stays part of the name, as in a"b, while one followed by a space
  // or > ends it. DIR takes one character minus '0': "12" gives 1, and at the end of the text the
  // terminator gives 0 - 0x30. After an unknown attribute the name is kept, the label is empty and
  // the direction is 0, although an error is returned.
  struct Case {
    const char *name;
    std::u16string text;
    int want;
    std::u16string name_, label;
    int32_t direction;
  } const kCases[] = {
      {"name, label and direction", u"<LINK=\"word\" LABEL=\"shown\" DIR=\"1\">", 0, u"word", u"shown", 1},
      {"name only", u"<LINK=\"word\">", 0, u"word", u"", 0},
      {"quote inside the name", u"<LINK=\"a\"b\" LABEL=\"x\">", 0, u"a\"b", u"x", 0},
      {"unknown attribute", u"<LINK=\"w\" REF=\"x\">", kTrvErrBadLinkAttribute, u"w", u"", 0},
      {"nothing after DIR is read", u"<LINK=\"w\" DIR=\"2\" LABEL=\"x\">", 0, u"w", u"", 2},
      {"one digit of DIR", u"<LINK=\"w\" DIR=\"12\">", 0, u"w", u"", 1},
      {"ends inside the name", u"<LINK=\"abc", 0, u"abc", u"", 0},
      {"ends inside the label", u"<LINK=\"w\" LABEL=\"ab", 0, u"w", u"ab", 0},
      {"DIR at the end", u"<LINK=\"w\" DIR=\"", 0, u"w", u"", -0x30},
      {"label twice, the last wins", u"<LINK=\"w\" LABEL=\"long\" LABEL=\"s\">", 0, u"w", u"s", 0},
  };
  for (const Case &c : kCases) {
    // The text's own length is enough, because the opening <LINK=" is not copied and its 7 units
    // leave room for a terminator.
    std::vector<uint16_t> name(c.text.size(), 0x7777), label(c.text.size(), 0x7777);
    // No case expects 99, so the check below also proves that the direction was written.
    int32_t direction = 99;
    EXPECT_EQ(StrGetLinkInfoW(u16(c.text), name.data(), label.data(), &direction), c.want) << c.name;
    EXPECT_EQ(ws(name.data()), c.name_) << c.name;
    EXPECT_EQ(ws(label.data()), c.label) << c.name;
    EXPECT_EQ(direction, c.direction) << c.name;
    // Each output may be null; the result code must not depend on that.
    EXPECT_EQ(StrGetLinkInfoW(u16(c.text), nullptr, nullptr, nullptr), c.want) << c.name;
  }
  uint16_t name[4] = {0x7777}, label[4] = {0x7777};
  int32_t direction = 99;
  EXPECT_EQ(StrGetLinkInfoW(u16(u"<LINX=\"w\">"), name, label, &direction), kTrvErrNotALink);
  // The opening has to include the quote. Without it the text is not a link, and name, label and
  // direction keep their old values.
  EXPECT_EQ(StrGetLinkInfoW(u16(u"<LINK="), name, label, &direction), kTrvErrNotALink);
  EXPECT_EQ(name[0], 0x7777);
  EXPECT_EQ(label[0], 0x7777);
  EXPECT_EQ(direction, 99);
}

TEST(Link, NeverWritesPastTheTextLength) {
  // Outputs sized to the text exactly (heap, so ASan sees any overrun), over
  // texts assembled from the markup's own pieces.
  const std::u16string pieces[] = {u"<LINK=\"", u"\"", u" ", u">", u"LABEL=\"", u"DIR=\"", u"\" ", u"x", u"\"\""};
  // The fixed seed makes a failing round repeatable with the same standard library; the round
  // number is printed on failure.
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    // Each text starts with the full opening, so kTrvErrNotALink cannot occur and the check below
    // admits just the two other results.
    std::u16string text = pieces[0];
    int n = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int k = 0; k < n; ++k) text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
    // No slack is added for a terminator, so a single unit too many lands outside the heap block.
    std::vector<uint16_t> name(text.size()), label(text.size());
    int32_t direction;
    int rc = StrGetLinkInfoW(u16(text), name.data(), label.data(), &direction);
    ASSERT_TRUE(rc == 0 || rc == kTrvErrBadLinkAttribute) << i;
  }
}

}  // namespace
