/*
 * Checks the byte and wide comparison functions on small hand-written tables whose order can be
 * worked out on paper. makeByteTable and makeWideTable build the alphabets that several tests
 * share, and each test makes its own copy, so tests do not affect one another. Tables of cases
 * pair texts with the expected -1, 0 or 1, and the main ordering tests also swap the texts and
 * expect the negated result. The functions that read a single element are called directly too, and
 * entries that name missing records are tried on blocks of exactly the table's size.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tests/locale/CompareTables.h"

namespace {

using trvtest::ByteTable;
using trvtest::u16;
using trvtest::u8;
using trvtest::WideTable;

// ---- Byte family -------------------------------------------------------------

uint32_t byteMass(char c) { return uint32_t(0x1000 + 16 * uint8_t(c)); }

// Letters sort caselessly with gaps between them; '-' and '\'' are ignorable;
// "ch" sorts as one letter after h; x expands to k, s; q starts only "qu", so
// a q before anything else matches no record.
ByteTable makeByteTable() {
  ByteTable t;
  // Both cases of a letter get one mass, and neighbours lie 16 apart: a is 0x1610, b is 0x1620.
  // The gap leaves room for "ch".
  for (char c = 'a'; c <= 'z'; ++c) t.entry(uint8_t(c), byteMass(c)).entry(uint8_t(c - 'a' + 'A'), byteMass(c));
  t.entry('-', ByteTable::kIgnorable).entry('\'', ByteTable::kIgnorable);
  // The order of these calls fixes the record numbers that the start entries below use, so a new
  // record belongs at the end.
  t.sequence("c", {byteMass('c')});                   // record 0
  // h is 0x1680 and i is 0x1690, so 0x1688 falls between them.
  t.sequence("ch", {byteMass('h') + 8});              // record 1
  t.sequence("qu", {byteMass('q'), byteMass('u')});   // record 2
  t.sequence("x", {byteMass('k'), byteMass('s')});    // record 3
  // Replaces the plain masses set by the loop, so it has to come after it. The records spell a
  // small c, so 'C' matches none of them and takes the mass of record 0, which is that of c; this
  // keeps "AbC" equal to "abc".
  t.entry('c', 0).entry('C', 0).entry('q', 2).entry('x', 3);
  return t;
}

TEST(ByteCollation, OrdersTextsAsTheTableSays) {
  ByteTable t = makeByteTable();
  struct Case {
    const char *name, *left, *right;
    int want;
  } const kCases[] = {
      {"equal", "abc", "abc", 0},
      {"ignorable inside", "a-b", "ab", 0},
      {"ignorable trailing", "ab--", "ab", 0},
      {"case folds", "AbC", "abc", 0},
      {"prefix sorts first", "ab", "abc", -1},
      {"empty before a letter", "", "a", -1},
      {"empty equals ignorables", "", "-'-", 0},
      {"expansion equals its parts", "x", "ks", 0},
      {"expansion after its first part", "x", "k", 1},
      {"expansion against a longer text", "xa", "ksb", -1},
      {"two-byte element after h", "ch", "ci", 1},
      {"two-byte element before i", "cha", "i", -1},
      {"c alone", "ca", "cb", -1},
      {"unmatched byte takes the first record's mass", "qa", "ca", 0},
      {"q with its record", "qu", "qu", 0},
      {"unsigned masses", "z", "a", 1},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(StrCMP(u8(c.left), u8(c.right), t.data()), c.want) << c.name;
    // Negating works only because the results are exactly -1, 0 and 1, not just any negative or
    // positive number.
    EXPECT_EQ(StrCMP(u8(c.right), u8(c.left), t.data()), -c.want) << c.name << " (swapped)";
  }
}

TEST(ByteCollation, NullTableComparesUnsignedBytes) {
  // 0xE9 is 233 and 'z' is 122; read as signed char the first would be negative and sort before
  // it.
  EXPECT_EQ(StrCMP(u8("\xE9"), u8("z"), nullptr), 1);
  EXPECT_EQ(StrCMP(u8("ab"), u8("abc"), nullptr), -1);
  EXPECT_EQ(StrCMP(u8("a-b"), u8("a-b"), nullptr), 0);
}

// Unlike the full comparison, an ignorable byte on one side counts as a difference here, and the
// result is 1 whichever side has it. There is therefore no swapped check. The offsets can differ
// for equal texts: "x" agrees over 1 byte with the 2 bytes of "ks".
TEST(ByteCollation, PartialCompareReportsAgreeingBytes) {
  ByteTable t = makeByteTable();
  struct Case {
    const char *name, *left, *right;
    int want;
    int32_t leftOffset, rightOffset;
  } const kCases[] = {
      {"ignorable on the left only", "a-b", "ab", 1, 1, 1},
      {"ignorable on the right only", "ab", "a-b", 1, 1, 1},
      {"left ends at the ignorable", "a", "a-", -1, 1, 1},
      {"ignorables on both sides", "a-b", "a-b", 0, 3, 3},
      {"mass difference", "abd", "abc", 1, 2, 2},
      {"equal", "ab", "AB", 0, 2, 2},
      {"expansion against its parts", "x", "ks", 0, 1, 2},
      {"empty", "", "a", -1, 0, 0},
      {"two-byte element", "cha", "chb", -1, 2, 2},
  };
  for (const Case &c : kCases) {
    // -9 is no possible offset, so an output left unwritten shows up.
    int32_t lo = -9, ro = -9;
    EXPECT_EQ(StrPartCMP(u8(c.left), u8(c.right), t.data(), &lo, &ro), c.want) << c.name;
    EXPECT_EQ(lo, c.leftOffset) << c.name;
    EXPECT_EQ(ro, c.rightOffset) << c.name;
  }
}

TEST(ByteCollation, ReadsElementsWithinTableAndText) {
  ByteTable t = makeByteTable();
  // A byte inside the range adds its distance from the start to the mass. For 0xC2 the distance is
  // 0x02000000, shifted right by 8 bits for the length of one byte, which makes 0x20000 and a mass
  // of 0x25000.
  t.record(0xC0000000, 0xC2000000, 0xFF000000, 1, {0x5000});  // record 4: a range of three bytes
  t.record(0xD0000000, 0xD0000000, 0xFF000000, 4, {0x6000, 7});  // record 5: claims four bytes
  t.record(0xD1000000, 0xD1000000, 0xFF000000, 0, {0x6100, 7});  // record 6: claims none
  // Taken after the last record is added, since adding one may move the table's words.
  const auto *records =
      reinterpret_cast<const CmpByteRecord *>(static_cast<const uint8_t *>(t.data()) + TRV_BYTE_CMP_RECORDS_OFFSET);
  struct Case {
    const char *name;
    std::string text;
    uint32_t first, wantLength;
    std::vector<uint32_t> wantMasses;
  } const kCases[] = {
      {"single byte record", "ca", 0, 1, {byteMass('c'), 0, 0, 0}},
      {"two-byte record", "chx", 0, 2, {byteMass('h') + 8, 0, 0, 0}},
      {"expansion", "x", 3, 1, {byteMass('k'), byteMass('s'), 0, 0}},
      {"no match: first record's mass", "qa", 2, 1, {byteMass('c'), 0, 0, 0}},
      {"range start", "\xC0", 4, 1, {0x5000, 0, 0, 0}},
      {"range, key shifted by the length", "\xC2", 4, 1, {0x5000 + (0x02000000u >> 8), 0, 0, 0}},
      {"length stops at the terminator", "\xD0", 5, 1, {0x6000, 7, 0, 0}},
      {"length 0 still advances", "\xD1z", 6, 1, {0x6100, 7, 0, 0}},
      {"start record past the count", "a", 200, 1, {byteMass('c'), 0, 0, 0}},
  };
  for (const Case &c : kCases) {
    // The length and all four masses start with junk, so the test also shows that unused mass
    // slots are set to 0.
    uint32_t length = 99, masses[4] = {9, 9, 9, 9};
    GetCmp(u8(c.text), c.first, &length, records, masses);
    EXPECT_EQ(length, c.wantLength) << c.name;
    EXPECT_EQ(std::vector<uint32_t>(masses, masses + 4), c.wantMasses) << c.name;
  }
}

TEST(ByteCollation, CorruptStartEntriesStayInsideTheTable) {
  // Exactly sized heap copies: a read past the records is caught by ASan.
  ByteTable t;
  t.sequence("a", {0x500});
  t.entry('a', 0).entry('b', 1).entry('c', 255);  // 'b' and 'c' name records that do not exist
  // size() is in bytes and the copy is in words, hence the division by 4.
  std::vector<uint32_t> exact(static_cast<const uint32_t *>(t.data()),
                              static_cast<const uint32_t *>(t.data()) + t.size() / 4);
  EXPECT_EQ(StrCMP(u8("b"), u8("a"), exact.data()), 0);  // both take record 0's mass
  // Each of the four letters yields 0x500, so this also shows that the walk moves on by one byte
  // after a start entry that names no record.
  EXPECT_EQ(StrCMP(u8("cb"), u8("aa"), exact.data()), 0);

  ByteTable empty;
  empty.entry('a', 0);  // a start record in a table without records
  std::vector<uint32_t> none(static_cast<const uint32_t *>(empty.data()),
                             static_cast<const uint32_t *>(empty.data()) + empty.size() / 4);
  EXPECT_EQ(StrCMP(u8("a"), u8("\x01"), none.data()), -1);  // mass 0 against 0x101
}

TEST(ByteCollation, ChrCmpComparesEntries) {
  ByteTable t = makeByteTable();
  const auto *entries = static_cast<const uint32_t *>(t.data());
  // ChrCMP has one byte on each side and nothing to move on to, so an ignorable byte is ranked by
  // its entry instead of being skipped.
  EXPECT_EQ(ChrCMP('-', 'z', entries), 1);  // ignorable sorts after all
  EXPECT_EQ(ChrCMP('A', 'a', entries), 0);
  EXPECT_EQ(ChrCMP('a', 'b', entries), -1);
  EXPECT_EQ(ChrCMP('b', 'a', nullptr), 1);
  EXPECT_EQ(ChrCMP('a', 'a', nullptr), 0);
}

// ---- Wide family -------------------------------------------------------------

uint16_t wideMass(char16_t c) { return uint16_t(10 + 4 * (c - u'a')); }

// Letters caseless with gaps; '-' has mass 0 and ' ' no entry (both
// ignorable); "ch" sorts after h; ß expands to s, s; q starts only "qu";
// TAB ends a key.
WideTable makeWideTable() {
  WideTable t;
  // Masses step by 4 from a = 10, giving h = 38 and i = 42, so "ch" with h + 1 = 39 fits between
  // them.
  for (char16_t c = u'a'; c <= u'z'; ++c) t.unit(c, wideMass(c)).unit(char16_t(c - u'a' + u'A'), wideMass(c));
  // TAB needs a mass other than 0, or the walk could skip it as an ignorable unit. The 0 of ß is
  // only a placeholder until its run is tied to it.
  t.unit(u'-', 0).unit(u'\t', 1).unit(u'ß', 0);
  t.run(u"c", {wideMass(u'c')}).run(u"ch", {uint16_t(wideMass(u'h') + 1)});
  t.run(u"ß", {wideMass(u's'), wideMass(u's')});
  t.run(u"qu", {wideMass(u'q'), wideMass(u'u')});
  t.endOfKey = u'\t';
  // finish() has to follow the last unit and run; before it, c, q and ß still hold the plain
  // values given above.
  return t.finish();
}

struct WideCase {
  const char *name;
  std::u16string left, right;
  int want;
};
// ß gives 82, 82, just as "ss" does. An unmatched q gives 0xFFFF, far above the 110 of z. The
// literal with \x4E00 is split in two because b is a hex digit and would otherwise be read as part
// of the escape.
const WideCase kWideCases[] = {
    {"equal", u"abc", u"abc", 0},
    {"ignorable by mass 0", u"a-b", u"ab", 0},
    {"ignorable without an entry", u"a b", u"ab", 0},
    {"ignorable trailing", u"ab- ", u"ab", 0},
    {"case folds", u"AbC", u"abc", 0},
    {"prefix sorts first", u"ab", u"abc", -1},
    {"empty before a letter", u"", u"a", -1},
    {"empty equals ignorables", u"", u"- -", 0},
    {"expansion equals its parts", u"ß", u"ss", 0},
    {"expansion after its first part", u"ß", u"s", 1},
    {"expansion inside a word", u"straße", u"strasse", 0},
    {"two-unit element after h", u"ch", u"ci", 1},
    {"two-unit element before i", u"cha", u"i", -1},
    {"single-unit run", u"ca", u"cb", -1},
    {"unmatched complex start sorts last", u"qa", u"zz", 1},
    {"unmatched complex start, then the next unit", u"qa", u"qb", -1},
    {"end-of-key ends both", u"ab\tzz", u"ab\tq", 0},
    {"end-of-key ends one", u"ab\tzz", u"ab", 0},
    {"unknown unit is ignorable", u"a\x4E00" u"b", u"ab", 0},
    {"unsigned masses", u"z", u"a", 1},
};

TEST(WideCollation, OrdersTextsAsTheTableSaysInBothLookupModes) {
  WideTable sorted = makeWideTable();
  // Both layouts come from one table, so a case that fails in a single mode points to the lookup
  // and not to the data.
  std::vector<uint8_t> tables[] = {sorted.bytes(), sorted.direct().bytes()};
  for (const std::vector<uint8_t> &t : tables)
    for (const WideCase &c : kWideCases) {
      const char *mode = &t == &tables[0] ? " (sorted)" : " (direct)";
      EXPECT_EQ(StrWCMP(u16(c.left), u16(c.right), t.data()), c.want) << c.name << mode;
      EXPECT_EQ(StrWCMP(u16(c.right), u16(c.left), t.data()), -c.want) << c.name << mode << " swapped";
    }
}

TEST(WideCollation, NullTableComparesUnsignedUnits) {
  EXPECT_EQ(StrWCMP(u16(u"\xFFFF"), u16(u"a"), nullptr), 1);
  EXPECT_EQ(StrWCMP(u16(u"a"), u16(u"ab"), nullptr), -1);
  EXPECT_EQ(StrWCMP(u16(u"a-b"), u16(u"a-b"), nullptr), 0);
}

TEST(WideCollation, IgnorableEndOfKeyIsSkippedInsideAText) {
  // With a mass of 0 the end-of-key unit ends a text only where the walk
  // stops on it, not where it is skipped with the ignorables before it.
  WideTable t = makeWideTable();
  // Changed after finish(), so the rest of the table stays as the other tests use it.
  for (CmpSimpleEntry &e : t.simple)
    if (e.unit == u'\t') e.mass = 0;
  std::vector<uint8_t> bytes = t.bytes();
  // After b the left text stands on the TAB and ends there, while the right one still has z.
  EXPECT_EQ(StrWCMP(u16(u"ab\tz"), u16(u"abz"), bytes.data()), -1);
  // Here the walk stands on '-' and skips it and the TAB in one go, so z is compared with z.
  EXPECT_EQ(StrWCMP(u16(u"ab-\tz"), u16(u"abz"), bytes.data()), 0);
  EXPECT_EQ(StrWCMP(u16(u"a-\tz"), u16(u"a-\ty"), bytes.data()), 1);  // equal up to the skipped unit
}

TEST(WideCollation, DirectModeIgnoresUnitsPastTheCount) {
  WideTable t = makeWideTable().direct();
  // A direct table is indexed by the unit itself, so it reaches up to its highest unit: ß is 0xDF,
  // which makes 224 entries.
  ASSERT_EQ(t.simple.size(), size_t(u'ß' + 1));
  std::vector<uint8_t> bytes = t.bytes();
  EXPECT_EQ(StrWCMP(u16(u"a\x0100z"), u16(u"az"), bytes.data()), 0);
  // 0x100 lies past the 224 entries, so the caller's default of 77 comes back. In the comparison
  // above such a unit counts as ignorable.
  EXPECT_EQ(GetMass(0x100, t.simple.data(), uint32_t(t.simple.size()), TRV_WIDE_CMP_DIRECT, 77), 77);
  EXPECT_EQ(GetMass(u'b', t.simple.data(), uint32_t(t.simple.size()), TRV_WIDE_CMP_DIRECT, 77), wideMass(u'b'));
}

TEST(WideCollation, GetMassBinarySearch) {
  // The gaps leave room for absent units below, between and above the entries: 1, 6 and 13.
  std::vector<CmpSimpleEntry> e = {{2, 20}, {5, 50}, {7, 70}, {9, 90}, {12, 120}};
  struct Case {
    uint16_t unit, want;
  } const kCases[] = {{2, 20}, {5, 50}, {7, 70}, {9, 90}, {12, 120}, {1, 3}, {6, 3}, {13, 3}};
  // Searching every length from 1 to 5 covers odd and even counts and the single entry. With n = 2
  // only 2 and 5 are present, so looking up 7 must give the default 3.
  for (uint32_t n = 1; n <= e.size(); ++n)
    for (const Case &c : kCases) {
      bool present = false;
      for (uint32_t i = 0; i < n; ++i) present |= e[i].unit == c.unit;
      EXPECT_EQ(GetMass(c.unit, e.data(), n, 1, 3), present ? c.want : 3) << c.unit << " of " << n;
    }
  // A search that starts from count - 1 would wrap around on a count of 0, so the empty table must
  // give the default before any entry is read.
  EXPECT_EQ(GetMass(2, e.data(), 0, 1, 3), 3);
  EXPECT_EQ(GetMass(2, e.data(), 0, TRV_WIDE_CMP_DIRECT, 3), 3);
}

TEST(WideCollation, GetComplexTakesTheLongestRun) {
  WideTable t;
  // The two entries for "ab" differ only in mass, 2 and 22, which shows which of them was taken:
  // the first, unless the scan starts behind it.
  t.run(u"abcd", {4}).run(u"abc", {3}).run(u"ab", {2}).run(u"ab", {22}).run(u"a", {1, 11});
  t.run(u"", {});  // ends the run of a: this exported form has no count
  // Kept in this order: entries with one first unit stand together.
  struct Case {
    const char *name;
    std::u16string text;
    uint32_t first;
    uint16_t wantLength;
    std::vector<uint16_t> wantMasses;
  } const kCases[] = {
      {"all four", u"abcdz", 0, 4, {4, 0, 0, 0}},
      {"three", u"abcz", 0, 3, {3, 0, 0, 0}},
      {"first of equal length", u"abz", 0, 2, {2, 0, 0, 0}},
      {"one unit, two masses", u"az", 0, 1, {1, 11, 0, 0}},
      {"text ends early", u"a", 0, 1, {1, 11, 0, 0}},
      {"starting past the longer runs", u"abcd", 3, 2, {22, 0, 0, 0}},
      {"no entry of this unit", u"b", 0, 1, {0xFFFF, 0, 0, 0}},
  };
  for (const Case &c : kCases) {
    // The junk value 9 shows that all four slots are written, also when no entry matches; that
    // case still returns length 1, so a caller moves on.
    uint16_t masses[4] = {9, 9, 9, 9};
    EXPECT_EQ(GetComplex(u16(c.text), c.first, masses, t.complex.data()), c.wantLength) << c.name;
    EXPECT_EQ(std::vector<uint16_t>(masses, masses + 4), c.wantMasses) << c.name;
  }
  // Out of sorted order the longest run still wins.
  WideTable ascending;
  // "ab" fits first, so a scan that stopped at the first match would return 2 instead of 3.
  ascending.run(u"ab", {2}).run(u"abc", {3}).run(u"", {});
  uint16_t masses[4];
  EXPECT_EQ(GetComplex(u16(u"abcz"), 0, masses, ascending.complex.data()), 3);
  EXPECT_EQ(masses[0], 3);
}

TEST(WideCollation, CorruptComplexIndexStaysInsideTheTable) {
  WideTable t;
  // The table has one complex entry, so index 40 lies far past the end. Such a unit is treated as
  // an unmatched start.
  t.unit(u'a', 5).unit(u'b', TRV_CMP_COMPLEX_FLAG | 40);  // names a complex entry that is not there
  t.run(u"a", {6});
  std::vector<uint8_t> bytes = t.bytes();  // exactly sized: ASan catches a read past it
  EXPECT_EQ(StrWCMP(u16(u"b"), u16(u"a"), bytes.data()), 1);  // 0xFFFF
  // Each b still moves on by one unit and counts 1.
  EXPECT_EQ(StrWEffectiveLen(u16(u"bb"), bytes.data()), 2u);
}

TEST(WideCollation, EffectiveLengthAndSimplifiedCopy) {
  std::vector<uint8_t> t = makeWideTable().bytes();
  struct Case {
    const char *name;
    std::u16string text, simple;
    uint32_t length;
  } const kCases[] = {
      {"ignorables count nothing", u"a-b c", u"abc", 3},
      {"expansion counts its masses", u"ß", u"ß", 2},
      {"two-unit run counts its units", u"cha", u"cha", 3},
      {"end-of-key ends the text", u"ab\tcd", u"ab", 2},
      {"only ignorables", u"- -", u"", 0},
      {"unmatched start", u"qa", u"qa", 2},
  };
  // The length counts units plus extra masses, while the copy keeps the units themselves: ß counts
  // 2 but is copied as one ß. In "cha" the run counts 2 + 1 - 1 = 2 and the a adds 1.
  for (const Case &c : kCases) {
    EXPECT_EQ(StrWEffectiveLen(u16(c.text), t.data()), c.length) << c.name;
    // The copy only drops units, so the text's size plus a terminator is enough. The filler is not
    // 0, so a missing terminator would show.
    std::vector<uint16_t> out(c.text.size() + 1, 0x7777);
    EXPECT_EQ(StrSimpleW(u16(c.text), out.data(), t.data()), 0) << c.name;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(out.data())), c.simple) << c.name;
  }
  // Without a table no unit is ignorable, so '-' counts as well.
  EXPECT_EQ(StrWEffectiveLen(u16(u"a-b"), nullptr), 3u);
  uint16_t out[4] = {7, 7, 7, 7};
  StrSimpleW(u16(u"ab"), out, nullptr);
  // Without a table the copy is an empty text, not a plain copy of the input.
  EXPECT_EQ(out[0], 0);
  // These two calls have only to return when the text or the output is null; no result is checked.
  StrSimpleW(nullptr, out, t.data());
  StrSimpleW(u16(u"ab"), nullptr, t.data());
}

}  // namespace
