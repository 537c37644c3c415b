/*
 * Exercises building, sorting, indexing and merging wide comparison tables: a header, simple
 * entries of one unit and one mass, then complex entries of up to four units and four masses. The
 * build tests widen a byte table or copy a wide one into a block held by Built. The fold tests
 * keep header and entry arrays apart in Destination, because CmpAddTable takes the address of each
 * array pointer. Results are copied into Simple and Complex values, so one equality check covers a
 * whole table. Folds append new simple entries at the end, so a merged table is sorted before
 * StrWCMP reads it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tarvik/support.h"
#include "tests/locale/CompareTables.h"

namespace {

using trvtest::ByteTable;
using trvtest::u16;
using trvtest::u8;
using trvtest::WideTable;

// Copy of a simple entry with equality and printing, so whole vectors can go through EXPECT_EQ.
struct Simple {
  uint16_t unit, mass;
  bool operator==(const Simple &) const = default;
};
// The units stop at the first zero while the masses keep all four slots, so a mass stored behind a
// zero is still compared, as in {0x6B, 0x73, 0, 1}.
struct Complex {
  std::u16string units;
  std::vector<uint16_t> masses;  // all four
  bool operator==(const Complex &) const = default;
};
// GoogleTest finds these operators through the argument types and uses them in failure messages.
// Units print as decimal numbers, so 'a' with mass 5 reads {97:5}.
std::ostream &operator<<(std::ostream &o, const Simple &s) { return o << "{" << s.unit << ":" << s.mass << "}"; }
std::ostream &operator<<(std::ostream &o, const Complex &c) {
  o << "{";
  // The cast selects the integer output; C++20 deletes the insertion of a char16_t into a narrow
  // stream.
  for (char16_t u : c.units) o << uint16_t(u) << " ";
  for (uint16_t m : c.masses) o << "|" << m;
  return o << "}";
}

std::vector<Simple> simpleOf(const CmpSimpleEntry *e, uint32_t n) {
  std::vector<Simple> v;
  for (uint32_t i = 0; i < n; ++i) v.push_back({e[i].unit, e[i].mass});
  return v;
}
std::vector<Complex> complexOf(const CmpComplexEntry *e, uint32_t n) {
  std::vector<Complex> v;
  for (uint32_t i = 0; i < n; ++i) {
    Complex c;
    // A character of four units has no zero behind it, so the bound on k has to be tested before
    // the unit is read.
    for (int k = 0; k < 4 && e[i].units[k] != 0; ++k) c.units += char16_t(e[i].units[k]);
    for (int k = 0; k < 4; ++k) c.masses.push_back(e[i].masses[k]);
    v.push_back(c);
  }
  return v;
}

// A merge destination: a header and two MemPtrNew blocks, as a merger holds it.
struct Destination {
  // The header's counts say how much of each array is live, so they must change together with the
  // arrays.
  CmpWideHeader header;
  CmpSimpleEntry *simple;
  CmpComplexEntry *complex;

  explicit Destination(const WideTable &t) : header(t.header()) {
    // A simple entry is two 16-bit values, 4 bytes; a complex entry is eight, 16 bytes.
    simple = static_cast<CmpSimpleEntry *>(MemPtrNew(uint32_t(4 * t.simple.size())));
    complex = static_cast<CmpComplexEntry *>(MemPtrNew(uint32_t(16 * t.complex.size())));
    std::memcpy(simple, t.simple.data(), 4 * t.simple.size());
    // An empty vector may hand out a null pointer, which memcpy must not receive even for a length
    // of zero.
    if (!t.complex.empty()) std::memcpy(complex, t.complex.data(), 16 * t.complex.size());
  }
  // Frees the blocks the pointers name at this moment, which after a fold need not be those the
  // constructor allocated.
  ~Destination() {
    MemPtrFree(simple);
    MemPtrFree(complex);
  }
  // Folds src into this table and returns the library's result code. The source header is a local
  // copy, while the destination's header and both pointers go in by address so the fold can update
  // them.
  int add(const WideTable &src) {
    CmpWideHeader h = src.header();
    return CmpAddTable(&header, &simple, &complex, &h, src.simple.data(), src.complex.data());
  }
  // Reads as many entries as the header counts, so an entry appended without raising the count
  // would be missed by the tests.
  std::vector<Simple> simples() const { return simpleOf(simple, header.simpleCount); }
  std::vector<Complex> complexes() const { return complexOf(complex, header.complexCount); }
};

// Widened tables and their parts, freed on scope exit.
struct Built {
  // Address 1 and length 1 stand for "not written yet". A test that then finds null and 0 knows
  // that the call itself cleared the outputs.
  void *table = reinterpret_cast<void *>(1);
  uint32_t length = 1;
  ~Built() {
    // The starting value was not allocated, so it must not reach MemPtrFree.
    if (table != reinterpret_cast<void *>(1)) MemPtrFree(table);
  }
  // The three accessors walk one block: header, then the simple entries, then the complex ones.
  // They may be used only after a successful build, since they read through table without a check.
  const CmpWideHeader *header() const { return static_cast<const CmpWideHeader *>(table); }
  const CmpSimpleEntry *simple() const { return reinterpret_cast<const CmpSimpleEntry *>(header() + 1); }
  const CmpComplexEntry *complex() const {
    return reinterpret_cast<const CmpComplexEntry *>(simple() + header()->simpleCount);
  }
};

// Builds 256 records of 4 bytes: two 16-bit units, low byte first, the second left 0. With the
// default, byte 0x80 gives 0x20AC, stored as AC 20. Passing 0x100 matches no byte and leaves a
// pure identity table.
std::vector<uint8_t> ansiTable(uint16_t euroByte = 0x80) {
  std::vector<uint8_t> t(1024);
  for (int b = 0; b < 256; ++b) {
    uint16_t u = b == euroByte ? 0x20AC : uint16_t(b);
    t[4 * b] = uint8_t(u);
    t[4 * b + 1] = uint8_t(u >> 8);
  }
  return t;
}

// Byte b weighs (0x100 + b) << 8, which widens to the mass 0x100 + b.
ByteTable plainByteTable() {
  ByteTable t;
  for (uint32_t b = 0; b < 256; ++b) t.entry(uint8_t(b), (0x100 + b) << 8);
  return t;
}

TEST(CompareTableBuild, TableWithoutRecordsWidensToSortedSimpleEntries) {
  ByteTable t = plainByteTable();
  std::vector<uint8_t> ansi = ansiTable();
  Built w;
  ASSERT_EQ(CmpCreateASCII2Unicode(t.data(), t.size(), &w.table, &w.length, 0, ansi.data()), 0);
  // 20 bytes of header plus 256 simple entries of 4 bytes make 1044.
  ASSERT_EQ(w.length, 1044u);
  // Numbers are stored low byte first: the pair 0, 1 at offsets 12 and 13 is 256, the count of
  // simple entries.
  const uint8_t wantHeader[20] = {20, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(w.table, wantHeader, 20), 0);
  std::vector<Simple> want;
  for (uint16_t b = 0; b < 256; ++b)
    if (b != 0x80) want.push_back({b, uint16_t(0x100 + b)});
  want.push_back({0x20AC, 0x180});  // the euro's byte sorts by its unit
  EXPECT_EQ(simpleOf(w.simple(), 256), want);
}

TEST(CompareTableBuild, RecordsBecomeSortedComplexEntries) {
  ByteTable t = plainByteTable();
  // Entry values below 0x100 are record indexes here: c starts at record 0 and x at record 2. For
  // q the index 255 lies far past the three records.
  t.entry('-', ByteTable::kIgnorable).entry('c', 0).entry('x', 2).entry('q', 255);
  t.sequence("c", {0x6300});                             // record 0
  t.sequence("ch", {0x6A00});                            // record 1
  // Widening drops the low 8 bits of an element, so 0x6B00 becomes 0x6B. The -1 becomes 0, and the
  // 0x100 behind it is still carried over as 1.
  t.sequence("x", {0x6B00, 0x7300, 0xFFFFFFFF, 0x100});  // record 2: -1 ends the list
  std::vector<uint8_t> ansi = ansiTable(0x100);  // identity
  Built w;
  ASSERT_EQ(CmpCreateASCII2Unicode(t.data(), t.size(), &w.table, &w.length, 0, ansi.data()), 0);
  // Three complex entries of 16 bytes account for the 48.
  ASSERT_EQ(w.length, 20u + 1024 + 48);
  // The unary plus hands EXPECT_EQ an int value instead of a reference to the header's field.
  EXPECT_EQ(+w.header()->complexCount, 3);
  // Descending by units: x, ch, c; x starts at entry 0, c at entry 1.
  EXPECT_EQ(complexOf(w.complex(), 3), (std::vector<Complex>{{u"x", {0x6B, 0x73, 0, 1}},
                                                              {u"ch", {0x6A, 0, 0, 0}},
                                                              {u"c", {0x63, 0, 0, 0}}}));
  std::vector<Simple> want;
  for (uint16_t b = 0; b < 256; ++b) want.push_back({b, uint16_t(0x100 + b)});
  want['-'].mass = 0;
  // A start unit's mass is the flag 0x8000 plus the index of its first complex entry after
  // sorting. Entry 0 is x; c shares its first unit with ch, which sorts ahead of it, so c points
  // at entry 1.
  want['x'].mass = 0x8000;
  want['c'].mass = 0x8001;
  want['q'].mass = 0x80FF;  // 255 is a record index, as the byte comparison reads it
  EXPECT_EQ(simpleOf(w.simple(), 256), want);

  // The widened table orders as the byte table does.
  t.entry('q', 0x171 << 8);
  // The words mix the pair ch, the expanding x and the ignorable hyphen, also placed between c and
  // h. None contains q, whose widened entry still holds 0x80FF. Each word meets each other in both
  // orders, and itself.
  const char *words[] = {"", "-", "c", "ca", "ch", "cha", "ci", "x", "xa", "ks", "k-s", "kt", "b", "c-h"};
  for (const char *a : words)
    for (const char *b : words) {
      // The words are ASCII, so copying chars into units gives the same units the identity table
      // does.
      std::u16string wa(a, a + std::strlen(a)), wb(b, b + std::strlen(b));
      EXPECT_EQ(StrWCMP(u16(wa), u16(wb), w.table), StrCMP(u8(a), u8(b), t.data())) << a << " / " << b;
    }
}

TEST(CompareTableBuild, RefusesRangesAndShortTables) {
  ByteTable t = plainByteTable();
  // The ends 0x61000000 and 0x62000000 still differ under the mask 0xFF000000, so this record
  // spans more than one key and cannot become a single complex entry.
  t.record(0x61000000, 0x62000000, 0xFF000000, 1, {0x100});
  std::vector<uint8_t> ansi = ansiTable();
  Built w;
  EXPECT_EQ(CmpCreateASCII2Unicode(t.data(), t.size(), &w.table, &w.length, 0, ansi.data()), kTrvErrCannotCombine);
  // Both outputs held 1 before the call, so this shows that a refusal resets them.
  EXPECT_EQ(w.table, nullptr);
  EXPECT_EQ(w.length, 0u);

  // Under its mask the range is a single key.
  ByteTable masked = plainByteTable();
  masked.record(0x61000000, 0x61FF0000, 0xFF000000, 1, {0x100});
  Built ok;
  EXPECT_EQ(CmpCreateASCII2Unicode(masked.data(), masked.size(), &ok.table, &ok.length, 0, ansi.data()), 0);

  // Each length is one byte short: of the last record, of the 4-byte count behind the 1024 bytes
  // of entries (1027), and of the 20-byte wide header (19).
  struct Case {
    const char *name;
    uint32_t length;
    uint8_t isUnicode;
  } const kCases[] = {
      {"byte table missing a record", t.size() - 1, 0},
      {"byte table without its count", 1027, 0},
      {"wide header cut", 19, 1},
  };
  for (const Case &c : kCases) {
    // A fresh Built for each case restores the starting values, so the null check below cannot
    // pass on a leftover from the case before.
    Built bad;
    EXPECT_EQ(CmpCreateASCII2Unicode(t.data(), c.length, &bad.table, &bad.length, c.isUnicode, ansi.data()),
              kTrvErrBadCompareTable)
        << c.name;
    EXPECT_EQ(bad.table, nullptr) << c.name;
  }
}

TEST(CompareTableBuild, CopiesWideTables) {
  WideTable src;
  src.unit('a', 5).unit('b', 6).run(u"ab", {7});
  std::vector<uint8_t> bytes = src.bytes();
  Built w;
  // A wide table is copied as it is, so the ANSI table may be null here; the last check of this
  // test shows that widening a byte table needs one.
  ASSERT_EQ(CmpCreateASCII2Unicode(bytes.data(), uint32_t(bytes.size()), &w.table, &w.length, 1, nullptr), 0);
  // 20 bytes of header, two simple entries and one complex entry come to 20 + 8 + 16 = 44.
  ASSERT_EQ(w.length, bytes.size());
  EXPECT_EQ(std::memcmp(w.table, bytes.data(), bytes.size()), 0);

  Built shortCopy;  // declares a complex entry the block lacks
  EXPECT_EQ(CmpCreateASCII2Unicode(bytes.data(), uint32_t(bytes.size() - 1), &shortCopy.table, &shortCopy.length,
                                   1, nullptr),
            kTrvErrBadCompareTable);

  void *out;
  uint32_t length;
  // A length of 4 is too short for a wide header as well, so these results also show that null
  // arguments are tested before the length.
  EXPECT_EQ(CmpCreateASCII2Unicode(nullptr, 4, &out, &length, 1, nullptr), kTrvErrNullArg);
  EXPECT_EQ(CmpCreateASCII2Unicode(bytes.data(), 4, nullptr, &length, 1, nullptr), kTrvErrNullArg);
  EXPECT_EQ(CmpCreateASCII2Unicode(bytes.data(), 4, &out, nullptr, 1, nullptr), kTrvErrNullArg);
  ByteTable t;
  EXPECT_EQ(CmpCreateASCII2Unicode(t.data(), t.size(), &out, &length, 0, nullptr), kTrvErrNullArg);
}

TEST(CompareTableBuild, SortsAreStable) {
  // The masses number the entries in input order, so equal units that changed places would show
  // up: unit 1 must keep 2 before 4, and unit 3 must keep 1 before 3.
  std::vector<CmpSimpleEntry> s = {{3, 1}, {1, 2}, {3, 3}, {1, 4}, {2, 5}};
  ASSERT_EQ(CmpSortSimple(s.data(), uint32_t(s.size())), 0);
  EXPECT_EQ(simpleOf(s.data(), 5), (std::vector<Simple>{{1, 2}, {1, 4}, {2, 5}, {3, 1}, {3, 3}}));

  WideTable c;
  // Complex entries sort in descending order with an absent unit counting as 0, so a longer
  // character precedes its own prefix: abc, ab, a. The two entries for "a" keep their order, mass
  // 1 before mass 4.
  c.run(u"a", {1}).run(u"ab", {2}).run(u"b", {3}).run(u"a", {4}).run(u"abc", {5});
  ASSERT_EQ(CmpSortComplex(c.complex.data(), 5), 0);
  EXPECT_EQ(complexOf(c.complex.data(), 5), (std::vector<Complex>{{u"b", {3, 0, 0, 0}},
                                                                   {u"abc", {5, 0, 0, 0}},
                                                                   {u"ab", {2, 0, 0, 0}},
                                                                   {u"a", {1, 0, 0, 0}},
                                                                   {u"a", {4, 0, 0, 0}}}));
  // A null array is refused even when the count is 0.
  EXPECT_EQ(CmpSortSimple(nullptr, 0), kTrvErrNullArg);
  EXPECT_EQ(CmpSortComplex(nullptr, 0), kTrvErrNullArg);
}

TEST(CompareTableBuild, MarksComplexStartUnits) {
  WideTable t;
  // Both entries for a must be marked, while c, which starts no complex character, keeps its mass
  // 8.
  t.unit('a', 5).unit('b', 6).unit('a', 7).unit('c', 8);
  t.run(u"bb", {1}).run(u"b", {2}).run(u"ax", {3}).run(u"zz", {4});  // z has no simple entry
  CmpWideHeader h = t.header();
  ASSERT_EQ(CmpUpdateIndexes(&h, t.simple.data(), t.complex.data()), 0);
  // The index is that of the first complex entry with the unit: b has entries 0 and 1 and gets
  // 0x8000, and a gets 0x8002 for "ax" at entry 2. The unmatched "zz" is passed over without an
  // error.
  EXPECT_EQ(simpleOf(t.simple.data(), 4), (std::vector<Simple>{{'a', 0x8002}, {'b', 0x8000}, {'a', 0x8002}, {'c', 8}}));
  EXPECT_EQ(CmpUpdateIndexes(nullptr, t.simple.data(), t.complex.data()), kTrvErrNullArg);
}

TEST(CompareTableBuild, ClassesAndHistograms) {
  // The unit a is listed twice, with masses 5 and 6, so the results depend on which entry a
  // function uses.
  std::vector<CmpSimpleEntry> e = {{'a', 5}, {'b', 6}, {'c', 5}, {'d', 0}, {'e', 5}, {'a', 6}};
  // n goes in as the capacity of units and comes back as the number written.
  uint16_t units[8], n = 8;
  ASSERT_EQ(CmpGetCharsByMass(e.data(), 6, 5, units, &n), 0);
  EXPECT_EQ(std::u16string(units, units + n), u"ace");
  // With room for two, the search for mass 5 stops after a and c; e is left out without an error
  // being checked here.
  n = 2;
  CmpGetCharsByMass(e.data(), 6, 5, units, &n);
  EXPECT_EQ(std::u16string(units, units + n), u"ac");

  // Slot 0 is reserved for mass 0 and uses up capacity. In "abcz" with capacity 2, a opens the
  // slot for mass 5, b's mass 6 finds no room and is not counted, c raises 5 to two, and the
  // missing z adds one to slot 0.
  struct Case {
    const char *name;
    std::u16string units;
    uint16_t capacity;
    std::vector<uint16_t> masses, counts;
  } const kCases[] = {
      {"first appearance order", u"bace", 8, {0, 6, 5}, {0, 1, 3}},
      {"missing and ignorable in slot 0", u"dzab", 8, {0, 5, 6}, {2, 1, 1}},
      {"first entry of a unit decides", u"aa", 8, {0, 5}, {0, 2}},
      {"full: later masses not counted", u"abcz", 2, {0, 5}, {1, 2}},
      {"no units", u"", 8, {0}, {0}},
  };
  for (const Case &c : kCases) {
    // cap is passed as the capacity and returns the number of slots used, so the constant case is
    // copied first.
    uint16_t masses[8], counts[8], cap = c.capacity;
    ASSERT_EQ(CmpGetMassesByChars(e.data(), 6, u16(c.units), uint32_t(c.units.size()), masses, counts, &cap), 0);
    EXPECT_EQ(std::vector<uint16_t>(masses, masses + cap), c.masses) << c.name;
    EXPECT_EQ(std::vector<uint16_t>(counts, counts + cap), c.counts) << c.name;
  }

  WideTable t;
  // The entries are out of mass order on purpose: the mass after 5 is 7, although 9 comes earlier
  // in the table.
  t.unit('a', 5).unit('b', 9).unit('c', 7).unit('d', 0xFFFF);
  CmpWideHeader h = t.header();
  EXPECT_EQ(CmpGetNextMass(&h, t.simple.data(), 0), 5);
  EXPECT_EQ(CmpGetNextMass(&h, t.simple.data(), 5), 7);
  EXPECT_EQ(CmpGetNextMass(&h, t.simple.data(), 7), 9);
  EXPECT_EQ(CmpGetNextMass(&h, t.simple.data(), 9), 0);  // 0xFFFF counts as none
}

// The destination of the folding tests: a 10, b 20, c and d 30, and z starting
// the complex character "zz" (masses 10, 30).
WideTable foldDestination() {
  WideTable d;
  d.unit('a', 10).unit('b', 20).unit('c', 30).unit('d', 30).unit('z', 0x8000);
  d.run(u"zz", {10, 30});
  return d;
}

TEST(CompareTableFold, IntoACopyOfItselfChangesNothing) {
  WideTable d = foldDestination();
  Destination dst(d);
  // The source brings no new unit and no new complex character, so neither masses nor counts may
  // change.
  ASSERT_EQ(dst.add(d), 0);
  EXPECT_EQ(dst.simples(), simpleOf(d.simple.data(), uint32_t(d.simple.size())));
  EXPECT_EQ(dst.complexes(), complexOf(d.complex.data(), uint32_t(d.complex.size())));
}

TEST(CompareTableFold, NewClassOpensAMassAfterThePrecedingClass) {
  Destination dst(foldDestination());
  WideTable src;
  // Only the order of the source's masses matters, not their values. The new e is appended behind
  // z instead of being placed by its unit.
  src.unit('a', 1).unit('e', 2).unit('b', 3);  // e lies between a and b
  ASSERT_EQ(dst.add(src), 0);
  // 11 opened after a's 10: every mass from 11 up moved by one, complex masses
  // included; z was re-marked after the move.
  EXPECT_EQ(dst.simples(), (std::vector<Simple>{{'a', 10}, {'b', 21}, {'c', 31}, {'d', 31}, {'z', 0x8000}, {'e', 11}}));
  EXPECT_EQ(dst.complexes(), (std::vector<Complex>{{u"zz", {10, 31, 0, 0}}}));
}

TEST(CompareTableFold, SplitClassWithoutMajorityOpensButInsertsNothing) {
  Destination dst(foldDestination());
  WideTable src;
  // In the destination a weighs 10 and b 20, so neither mass holds more than half of the class.
  // Opening 2 for q then raises the plain masses by one, 10 to 11, 20 to 21 and 30 to 31, also
  // inside "zz".
  src.unit('a', 1).unit('b', 1).unit('q', 2);
  ASSERT_EQ(dst.add(src), 0);
  // {a, b} took mass 1 without moving anything; q then opened 2 after it.
  EXPECT_EQ(dst.simples(), (std::vector<Simple>{{'a', 11}, {'b', 21}, {'c', 31}, {'d', 31}, {'z', 0x8000}, {'q', 2}}));
  EXPECT_EQ(dst.complexes(), (std::vector<Complex>{{u"zz", {11, 31, 0, 0}}}));
}

TEST(CompareTableFold, MajorityClassJoinsItsDestinationMass) {
  Destination dst(foldDestination());
  WideTable src;
  // The unknown n has no vote but joins the mass 30 that c and d agree on. The outvoted a stays at
  // 10.
  src.unit('c', 4).unit('d', 4).unit('a', 4).unit('n', 4);  // two of three known units weigh 30
  ASSERT_EQ(dst.add(src), 0);
  EXPECT_EQ(dst.simples(), (std::vector<Simple>{{'a', 10}, {'b', 20}, {'c', 30}, {'d', 30}, {'z', 0x8000}, {'n', 30}}));
}

TEST(CompareTableFold, ClassOverThreeDestinationMassesFails) {
  Destination dst(foldDestination());
  WideTable src;
  // The class spreads over the masses 10, 20 and 30, one unit each.
  src.unit('a', 1).unit('b', 1).unit('c', 1);
  EXPECT_EQ(dst.add(src), kTrvErrCannotCombine);
  // The refused fold must leave all five simple entries as they were.
  EXPECT_EQ(dst.simples(), simpleOf(foldDestination().simple.data(), 5));
}

TEST(CompareTableFold, ComplexCharacters) {
  Destination dst(foldDestination());
  WideTable src;
  // The indexes in 0x8000 and 0x8001 refer to the source's own complex entries, so they cannot be
  // copied as they stand; the starts are marked again against the destination's list.
  src.unit('a', 1).unit('b', 2).unit('z', 0x8000).unit('y', 0x8001);
  src.run(u"zz", {1, 1}).run(u"yb", {1, 2});
  ASSERT_EQ(dst.add(src), 0);
  // zz keeps the destination's masses; yb is carried over with a -> 10 and
  // b -> 20, its third mass 0 ending the list (the source has no mass-0 unit).
  EXPECT_EQ(dst.complexes(), (std::vector<Complex>{{u"zz", {10, 30, 0, 0}}, {u"yb", {10, 20, 0, 0}}}));
  // y opened a mass after z's mark, then both starts were marked again.
  EXPECT_EQ(dst.simples(),
            (std::vector<Simple>{{'a', 10}, {'b', 20}, {'c', 30}, {'d', 30}, {'z', 0x8000}, {'y', 0x8001}}));
}

TEST(CompareTableFold, ConvertMasses) {
  WideTable d;
  // Shared units link the two tables: source mass 1 is {a}, which weighs 10 here, and source mass
  // 3 is {b, c}, which weighs 20. The units n and m are unknown here.
  d.unit('a', 10).unit('b', 20).unit('c', 20).unit('i', 0);
  WideTable s;
  s.unit('a', 1).unit('b', 3).unit('c', 3).unit('n', 2).unit('m', 5).unit('i', 0);
  CmpWideHeader dh = d.header(), sh = s.header();
  // Mass 2 belongs to the unknown n; the class before it, 1, converts to 10, so the result is 11.
  // Mass 5 belongs to the unknown m and fails although mass 3 has units, so a class two below does
  // not count as preceding.
  struct Case {
    const char *name;
    std::vector<uint16_t> source;
    int want;
    std::vector<uint16_t> out;
  } const kCases[] = {
      {"all convert", {1, 3, 0, 0}, 0, {10, 20, 0, 0}},
      {"unknown class: the preceding class's mass + 1", {2, 1, 0, 0}, 0, {11, 10, 0, 0}},
      {"no source units of the mass", {7, 1, 0, 0}, kTrvErrCannotCombine, {7, 1, 0, 0}},
      {"no preceding class either", {5, 1, 0, 0}, kTrvErrCannotCombine, {0, 1, 0, 0}},
  };
  for (const Case &c : kCases) {
    uint16_t out[4];
    // The output starts as a copy of the source, which makes slots left alone by a failing
    // conversion visible: mass 7 stays, while a failing 5 has been set to 0.
    std::copy(c.source.begin(), c.source.end(), out);
    EXPECT_EQ(CmpConvertMasses(&dh, d.simple.data(), out, &sh, s.simple.data(), c.source.data()), c.want) << c.name;
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4), c.out) << c.name;
  }
}

TEST(CompareTableFold, InsertCharsReplacesIgnorableEntries) {
  WideTable d;
  // m is present with mass 0, which the insertion treats like a missing unit.
  d.unit('a', 10).unit('m', 0).unit('b', 20).run(u"ab", {10, 20});
  Destination dst(d);
  const uint16_t units[] = {'m', 'a', 'n'};
  // The final 1 asks for mass 15 to be opened: b moves from 20 to 21, also inside "ab", and a at
  // 10 stays. The old entry of m goes, and m and n are appended with 15.
  ASSERT_EQ(CmpInsertCharsAfterMass(&dst.header, &dst.simple, dst.complex, 15, units, 3, 1), 0);
  EXPECT_EQ(dst.simples(), (std::vector<Simple>{{'a', 10}, {'b', 21}, {'m', 15}, {'n', 15}}));
  EXPECT_EQ(dst.complexes(), (std::vector<Complex>{{u"ab", {10, 21, 0, 0}}}));

  // Every unit already weighed: nothing opened despite the flag.
  ASSERT_EQ(CmpInsertCharsAfterMass(&dst.header, &dst.simple, dst.complex, 5, units, 2, 1), 0);
  // The list was cut to m and a. Opening mass 5 would have raised a to 11, so the unchanged values
  // prove that no shift took place.
  EXPECT_EQ(dst.simples(), (std::vector<Simple>{{'a', 10}, {'b', 21}, {'m', 15}, {'n', 15}}));
}

TEST(CompareTableFold, MergedTableOrdersBothDictionaries) {
  // Two converted byte tables: the second knows the letter e-acute (sorted
  // with e) that the first lacks.
  std::vector<uint8_t> ansi = ansiTable();
  ByteTable first, second;
  for (uint32_t b = 0; b < 256; ++b) {
    first.entry(uint8_t(b), (0x100 + b) << 8);
    second.entry(uint8_t(b), (0x100 + b) << 8);
  }
  // In the first table this letter has mass 0, so the fold sees it as ignorable and can give it
  // the mass e has, 0x165.
  first.entry(0xE9, ByteTable::kIgnorable);
  second.entry(0xE9, (0x100 + 'e') << 8);
  Built a, b;
  ASSERT_EQ(CmpCreateASCII2Unicode(first.data(), first.size(), &a.table, &a.length, 0, ansi.data()), 0);
  ASSERT_EQ(CmpCreateASCII2Unicode(second.data(), second.size(), &b.table, &b.length, 0, ansi.data()), 0);
  WideTable d;
  // Neither byte table has records, so the 256 simple entries are the whole of the first table.
  d.simple.assign(a.simple(), a.simple() + 256);
  Destination dst(d);
  ASSERT_EQ(CmpAddTable(&dst.header, &dst.simple, &dst.complex, b.header(), b.simple(), b.complex()), 0);
  // The fold appends the letter's new entry at the end, while a sorted table is searched by
  // halving, so the order by unit has to be restored first.
  ASSERT_EQ(CmpSortSimple(dst.simple, dst.header.simpleCount), 0);
  WideTable merged;
  merged.simple = std::vector<CmpSimpleEntry>(dst.simple, dst.simple + dst.header.simpleCount);
  std::vector<uint8_t> bytes = merged.bytes();
  // The accented letter and e both weigh 0x165, which makes the words equal; f weighs 0x166 and
  // sorts after them.
  EXPECT_EQ(StrWCMP(u16(u"caf\x00E9"), u16(u"cafe"), bytes.data()), 0);
  EXPECT_EQ(StrWCMP(u16(u"caf\x00E9"), u16(u"caff"), bytes.data()), -1);
  EXPECT_EQ(StrWCMP(u16(u"b"), u16(u"a"), bytes.data()), 1);
}

// The simple entries' count is 16 bits: a fold that would pass 65535 is
// refused and leaves the table as it was; one that reaches it is made.
TEST(CompareTableFold, InsertCharsStopsAtTheCountsLimit) {
  CmpWideHeader h{};
  h.headerLength = 20;
  // 65534 entries leave room for one more: two would make 65536, which a 16-bit count stores as 0.
  constexpr uint32_t kFull = 0xFFFE;
  auto *simple = static_cast<CmpSimpleEntry *>(MemPtrNew(4 * kFull));
  ASSERT_NE(simple, nullptr);
  // The units run from 1 to 0xFFFE, one entry each.
  for (uint32_t i = 0; i < kFull; ++i) simple[i] = CmpSimpleEntry{uint16_t(i + 1), 1};
  h.simpleCount = uint16_t(kFull);
  const uint16_t units[] = {0xFFFF, 0};  // the two units the table lacks
  // The complex array may be null because the header counts no complex entries.
  EXPECT_EQ(CmpInsertCharsAfterMass(&h, &simple, nullptr, 1, units, 2, 0), kTrvErrCannotCombine);
  EXPECT_EQ(h.simpleCount, kFull);
  EXPECT_EQ(CmpInsertCharsAfterMass(&h, &simple, nullptr, 1, units, 1, 0), 0);
  EXPECT_EQ(h.simpleCount, 0xFFFF);
  // The new entry lands directly behind the old ones, read through simple, which the call was free
  // to point at another block.
  EXPECT_EQ(simple[kFull].unit, 0xFFFF);
  MemPtrFree(simple);
}

}  // namespace
