// Construction of wide compare tables: conversion of a byte compare table, and
// folding one wide table into another so that one collation orders the words
// of several dictionaries. Runs once per dictionary open or merge; the class
// lists are small (at most kClassLimit units), so linear searches do.
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "support/byte_order.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tarvik/support.h"

// Builds a wide compare table from a byte compare table, and merges one wide table into another. A
// table is a header, simple entries that give a unit its mass, and complex entries that give a run
// of up to four units up to four masses; a simple entry can hold the index of a complex entry
// instead of a mass. Conversion fills a single block holding all three parts. A merge works on
// separate arrays that are replaced as they grow: each source class joins or opens a destination
// class, and the complex entries follow, since their masses are translated through the finished
// simple entries.
static_assert(std::endian::native == std::endian::little,
              "wide compare tables are little-endian and read in host order");

namespace {

constexpr uint16_t kClassLimit = 64;  // units of one mass class looked at
constexpr uint32_t kMaxCount = 0xFFFF;

// The table has four bytes per byte value, the unit in the first two: byte 0x41 is read at offset
// 260.
uint16_t ansiUnit(const void *table, uint8_t byte) {
  return trv::le16(static_cast<const uint8_t *>(table) + 4 * byte);
}

// Bits 8 to 23 of a byte-table mass: the wide mass it stands for.
uint16_t wideMass(uint32_t byteMass) { return uint16_t(byteMass >> 8); }

// Frees a MemPtrNew block on every return unless released.
class Block {
 public:
  explicit Block(uint32_t size) : p_(MemPtrNew(size)) {}
  ~Block() { MemPtrFree(p_); }
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  void *get() const { return p_; }
  // Hands the block to the caller; the destructor then finds a null pointer instead of the block.
  void *release() { return std::exchange(p_, nullptr); }

 private:
  void *p_;
};

// The most frequent non-zero destination mass among units (the first on a
// tie), its count and the total of all non-zero masses. slots is the number of
// histogram slots used, slot 0 included.
struct Majority {
  uint16_t mass = 0, count = 0, slots = 0;
  uint32_t total = 0;
};
Majority majorityOf(const CmpWideHeader *header, const CmpSimpleEntry *simple, const uint16_t *units,
                    uint16_t unitCount) {
  // slots goes in as the capacity of both arrays and comes back as the number used.
  uint16_t masses[kClassLimit], counts[kClassLimit], slots = kClassLimit;
  CmpGetMassesByChars(simple, header->simpleCount, units, unitCount, masses, counts, &slots);
  Majority m;
  m.slots = slots;
  // Slot 0 gathers units that are ignorable or absent in the destination, so they have no vote.
  // With masses 5, 5, 7 and one absent unit the result is mass 5, count 2, total 3, slots 3.
  for (uint16_t i = 1; i < slots; ++i) {
    m.total += counts[i];
    if (counts[i] > m.count) {
      m.count = counts[i];
      m.mass = masses[i];
    }
  }
  return m;
}

uint16_t unitsOfMass(const CmpWideHeader *header, const CmpSimpleEntry *simple, uint16_t mass, uint16_t *units) {
  // The capacity going in and the count coming out; units of the class beyond kClassLimit are left
  // out.
  uint16_t n = kClassLimit;
  CmpGetCharsByMass(simple, header->simpleCount, mass, units, &n);
  return n;
}

// Masses play no part: two entries for the same run count as the same even if they order it
// differently.
bool sameUnits(const CmpComplexEntry &a, const CmpComplexEntry &b) {
  uint16_t ua[4], ub[4];
  std::memcpy(ua, a.units, sizeof ua);
  std::memcpy(ub, b.units, sizeof ub);
  return StrWNCmp(ua, ub, 4) == 0;
}

// Replaces *block (count entries of T) by a new block with room for one more
// entry or for extra more; the old block is released once the new one is
// filled.
template <class T>
T *grow(T **block, uint32_t count, uint32_t extra) {
  // On failure *block is untouched and still valid. On success pointers into the old block dangle,
  // so callers must go through *block again.
  T *bigger = static_cast<T *>(MemPtrNew(uint32_t(sizeof(T) * (count + extra))));
  if (!bigger) return nullptr;
  if (count > 0) MemMove(bigger, *block, uint32_t(sizeof(T) * count));
  MemPtrFree(*block);
  *block = bigger;
  return bigger;
}

int convertByteTable(const uint8_t *source, uint32_t sourceLength, void **tableOut, uint32_t *lengthOut,
                     const void *ansi) {
  // Must come before any other read, because the record count and the records' extent are taken
  // from source itself.
  if (!trvByteCmpTableFits(source, sourceLength)) return kTrvErrBadCompareTable;
  const auto *entries = reinterpret_cast<const uint32_t *>(source);
  uint32_t n = entries[TRV_BYTE_CMP_ENTRIES] & 0xFFFF;
  const auto *records = reinterpret_cast<const CmpByteRecord *>(source + TRV_BYTE_CMP_RECORDS_OFFSET);
  uint32_t length = TRV_WIDE_CMP_HEADER_LENGTH + 4 * TRV_BYTE_CMP_ENTRIES + 16 * n;
  Block block(length);
  if (!block.get()) return kTrvErrNoMemory;
  auto *bytes = static_cast<uint8_t *>(block.get());
  // Header fields not set below stay 0. A zero endOfKey means that only the terminator ends a
  // text.
  MemSet(bytes, length, 0);
  auto *header = reinterpret_cast<CmpWideHeader *>(bytes);
  auto *simple = reinterpret_cast<CmpSimpleEntry *>(header + 1);
  auto *complex = reinterpret_cast<CmpComplexEntry *>(simple + TRV_BYTE_CMP_ENTRIES);
  header->headerLength = TRV_WIDE_CMP_HEADER_LENGTH;
  header->lookupMode = TRV_WIDE_CMP_SORTED;
  header->simpleCount = TRV_BYTE_CMP_ENTRIES;
  header->complexCount = uint16_t(n);

  for (uint32_t b = 0; b < TRV_BYTE_CMP_ENTRIES; ++b) {
    // Three cases: 0xFFFFFFFF becomes mass 0 (ignorable), a value up to 255 becomes a flagged
    // record index, and the rest give bits 8 to 23, so 0x00012300 becomes 0x0123. For a unit that
    // starts a complex entry, CmpUpdateIndexes later replaces the index, as sorting moves the
    // records.
    uint32_t e = entries[b];
    simple[b].unit = ansiUnit(ansi, uint8_t(b));
    // A value of 255 is a record index to the byte comparison, so it is one here.
    simple[b].mass = e == 0xFFFFFFFF ? 0 : e <= 255 ? uint16_t(TRV_CMP_COMPLEX_FLAG + e) : wideMass(e);
  }
  for (uint32_t i = 0; i < n; ++i) {
    const CmpByteRecord &r = records[i];
    // A record can become one complex entry only if its low and high bounds agree under the mask,
    // that is, if it describes a single key.
    uint32_t key = r.low & r.mask;
    if (key != (r.high & r.mask)) return kTrvErrCannotCombine;  // a range has no wide form
    for (int k = 0; k < 4; ++k) {
      // The first byte of the run is the key's top byte: 0x63680000 gives bytes 0x63, 0x68, 0, 0
      // for k = 0 to 3.
      complex[i].units[k] = ansiUnit(ansi, uint8_t(key >> (24 - 8 * k)));
      complex[i].masses[k] = r.masses[k] == 0xFFFFFFFF ? 0 : wideMass(r.masses[k]);
    }
  }
  // The indexes are positions in the sorted complex list, so this sort has to precede
  // CmpUpdateIndexes. The simple entries can be sorted afterwards because the update finds units
  // by scanning.
  if (int rc = CmpSortComplex(complex, n)) return rc;
  if (int rc = CmpUpdateIndexes(header, simple, complex)) return rc;
  if (int rc = CmpSortSimple(simple, TRV_BYTE_CMP_ENTRIES)) return rc;
  *tableOut = block.release();
  *lengthOut = length;
  return 0;
}

}  // namespace

extern "C" {

// A wide table is checked and copied unchanged, without using ansiTable; a byte table is converted
// and needs it. On success the caller owns the new block, which is separate from source.
int CmpCreateASCII2Unicode(const void *source, uint32_t sourceLength, void **tableOut, uint32_t *lengthOut,
                           uint8_t isUnicode, const void *ansiTable) {
  if (!source || !tableOut || !lengthOut) return kTrvErrNullArg;
  if (isUnicode) {
    if (!trvWideCmpTableFits(source, sourceLength)) {
      *tableOut = nullptr;
      *lengthOut = 0;
      return kTrvErrBadCompareTable;
    }
    void *copy = MemPtrNew(sourceLength);
    if (!copy) return kTrvErrNoMemory;
    MemMove(copy, source, sourceLength);
    *tableOut = copy;
    *lengthOut = sourceLength;
    return 0;
  }
  if (!ansiTable) return kTrvErrNullArg;
  int rc = convertByteTable(static_cast<const uint8_t *>(source), sourceLength, tableOut, lengthOut, ansiTable);
  // convertByteTable sets the outputs only on success, so they are cleared here for every failure
  // it reports.
  if (rc != 0) {
    *tableOut = nullptr;
    *lengthOut = 0;
  }
  return rc;
}

// Any stable sort gives the order of an exchange sort of neighbours.
int CmpSortSimple(CmpSimpleEntry *entries, uint32_t count) {
  if (!entries) return kTrvErrNullArg;
  // Ascending unit order is what the binary search of lookupMass depends on.
  std::stable_sort(entries, entries + count,
                   [](const CmpSimpleEntry &a, const CmpSimpleEntry &b) { return a.unit < b.unit; });
  return 0;
}

// Descending StrWNCmp order keeps runs with the same first unit next to each other.
// CmpUpdateIndexes and matchComplex both rely on that: they treat such runs as one group.
int CmpSortComplex(CmpComplexEntry *entries, uint32_t count) {
  if (!entries) return kTrvErrNullArg;
  std::stable_sort(entries, entries + count, [](const CmpComplexEntry &a, const CmpComplexEntry &b) {
    uint16_t ua[4], ub[4];
    std::memcpy(ua, a.units, sizeof ua);
    std::memcpy(ub, b.units, sizeof ub);
    return StrWNCmp(ua, ub, 4) > 0;
  });
  return 0;
}

// Points each simple entry whose unit starts a complex run at the first entry of that run's group.
// The index overwrites the unit's own mass, so from then on the unit is ordered through the
// complex entries. The complex list must already be sorted.
int CmpUpdateIndexes(const CmpWideHeader *header, CmpSimpleEntry *simple, const CmpComplexEntry *complex) {
  if (!header || !simple || !complex) return kTrvErrNullArg;
  uint32_t simpleCount = header->simpleCount, complexCount = header->complexCount;
  // An index has 15 bits beside the flag, hence the stop after 0x7FFF.
  for (uint32_t i = 0; i < complexCount && i <= 0x7FFF; ++i) {
    uint16_t u = complex[i].units[0];
    // Only the first entry of a group is recorded. With first units c, c, l, the unit c gets index
    // 0 and l gets index 2.
    if (i > 0 && complex[i - 1].units[0] == u) continue;
    for (uint32_t j = 0; j < simpleCount; ++j)
      if (simple[j].unit == u) simple[j].mass = uint16_t(TRV_CMP_COMPLEX_FLAG + i);
  }
  return 0;
}

// capacity is the room in units going in and the number written coming out. Units come in table
// order, and the scan stops when the room is used up; a null array gives 0.
int CmpGetCharsByMass(const CmpSimpleEntry *entries, uint32_t count, uint16_t mass, uint16_t *units,
                      uint16_t *capacity) {
  if (!capacity) return kTrvErrNullArg;
  uint16_t n = 0;
  for (uint32_t j = 0; entries && units && j < count && n < *capacity; ++j)
    if (entries[j].mass == mass) units[n++] = entries[j].unit;
  *capacity = n;
  return 0;
}

// Builds a histogram of the masses that the given units have in a table. Slot 0 counts units with
// mass 0 or no entry; other masses take slots in order of first appearance. Units with masses 9,
// 4, 9 and one absent unit give masses 0, 9, 4 with counts 1, 2, 1, and capacity returns 3.
int CmpGetMassesByChars(const CmpSimpleEntry *entries, uint32_t count, const uint16_t *units, uint32_t unitCount,
                        uint16_t *masses, uint16_t *counts, uint16_t *capacity) {
  if (!capacity) return kTrvErrNullArg;
  uint16_t used = 0;
  if (*capacity > 0 && masses && counts) {
    masses[0] = counts[0] = 0;
    used = 1;
  }
  for (uint32_t i = 0; used > 0 && units && i < unitCount; ++i) {
    uint16_t mass = 0;
    for (uint32_t j = 0; entries && j < count; ++j)
      if (entries[j].unit == units[i]) {
        mass = entries[j].mass;
        break;
      }
    uint16_t slot = 0;
    if (mass != 0) {
      slot = 1;
      while (slot < used && masses[slot] != mass) ++slot;
      if (slot == used) {
        if (used == *capacity) continue;  // no free slot: not counted
        masses[used] = mass;
        counts[used++] = 0;
      }
    }
    ++counts[slot];
  }
  *capacity = used;
  return 0;
}

// Finds the smallest mass above the given one, or 0 if there is none, so starting from 0 visits
// the classes in order: with masses 0, 3 and 7 the results are 3, 7, 0. 0xFFFF marks "nothing
// found" and is not returned as a mass.
uint16_t CmpGetNextMass(const CmpWideHeader *header, const CmpSimpleEntry *simple, uint16_t mass) {
  if (!header || !simple) return 0;
  uint16_t next = 0xFFFF;
  for (uint32_t j = 0; j < header->simpleCount; ++j)
    if (simple[j].mass > mass && simple[j].mass < next) next = simple[j].mass;
  return next == 0xFFFF ? 0 : next;
}

// Merges the source into the destination, whose existing non-zero masses keep their relative
// order. A failure part way leaves the classes handled so far merged. srcComplex may be null; no
// complex entries are then added.
int CmpAddTable(CmpWideHeader *header, CmpSimpleEntry **simple, CmpComplexEntry **complex,
                const CmpWideHeader *srcHeader, const CmpSimpleEntry *srcSimple, const CmpComplexEntry *srcComplex) {
  if (!header || !simple || !complex || !srcHeader || !srcSimple) return kTrvErrNullArg;
  // The source's classes in ascending mass, each with its units in table
  // order (as CmpGetNextMass and CmpGetCharsByMass give them), from one sort
  // instead of a scan of the table per class: a merge of many dictionaries
  // adds large tables.
  const uint32_t sourceCount = srcHeader->simpleCount;
  // At least one slot, so that an empty source does not ask for a block of zero bytes.
  Block orderBlock(4 * std::max<uint32_t>(sourceCount, 1));
  auto *order = static_cast<uint32_t *>(orderBlock.get());
  if (!order) return kTrvErrNoMemory;
  for (uint32_t j = 0; j < sourceCount; ++j) order[j] = j;
  // Comparing positions on equal masses gives std::sort, which is not stable, the table order
  // within a class.
  std::sort(order, order + sourceCount, [srcSimple](uint32_t a, uint32_t b) {
    const uint16_t ma = srcSimple[a].mass, mb = srcSimple[b].mass;
    return ma != mb ? ma < mb : a < b;
  });
  // Destination mass of the class placed before. A class without a clear counterpart opens
  // directly after it, which carries the source's order over.
  uint16_t last = 0;
  for (uint32_t run = 0; run < sourceCount;) {
    const uint16_t m = srcSimple[order[run]].mass;
    uint32_t end = run;
    while (end < sourceCount && srcSimple[order[end]].mass == m) ++end;
    const uint32_t first = run;
    run = end;
    if (m == 0 || m == 0xFFFF) continue;  // ignorable, and the mass no class can take
    uint16_t units[kClassLimit];
    uint16_t n = 0;
    for (uint32_t k = first; k < end && n < kClassLimit; ++k) units[n++] = srcSimple[order[k]].unit;
    Majority best = majorityOf(header, *simple, units, n);
    // Slot 0 is counted even when empty, so four slots mean three different non-zero masses.
    if (best.slots > 3) return kTrvErrCannotCombine;  // spread over three or more masses
    int rc;
    // Joining takes more than half of the votes: 2 of 3 joins (2 > 1), while 1 of 2 does not (1 >
    // 1 fails). With no votes at all 0 > 0 fails as well, so wholly unknown classes take the other
    // branch.
    if (best.count > best.total / 2) {
      last = best.mass;
      rc = CmpInsertCharsAfterMass(header, simple, *complex, best.mass, units, n, 0);
    } else {
      if (last == 0xFFFF) return kTrvErrCannotCombine;  // no mass left to open
      ++last;
      rc = CmpInsertCharsAfterMass(header, simple, *complex, last, units, n, 1);
    }
    if (rc != 0) return rc;
  }
  return CmpInsertComplexChars(header, *simple, complex, srcHeader, srcSimple, srcComplex);
}

// Gives the units the mass passed in; with open set, classes at or above that mass first move up
// by one to free it. New entries go at the end of a reallocated *simple, so the array is out of
// unit order until CmpSortSimple runs.
int CmpInsertCharsAfterMass(CmpWideHeader *header, CmpSimpleEntry **simple, CmpComplexEntry *complex,
                            uint16_t mass, const uint16_t *units, uint32_t unitCount, uint8_t open) {
  if (!header || !simple || (!units && unitCount > 0)) return kTrvErrNullArg;
  if (unitCount == 0) return 0;
  Block listBlock(2 * unitCount);
  auto *list = static_cast<uint16_t *>(listBlock.get());
  if (!list) return kTrvErrNoMemory;
  CmpSimpleEntry *s = *simple;
  uint32_t listed = 0;
  for (uint32_t i = 0; i < unitCount; ++i) {
    uint32_t count = header->simpleCount, j = 0;
    while (j < count && s[j].unit != units[i]) ++j;
    if (j < count && s[j].mass != 0) continue;  // the destination keeps its mass
    if (j < count) {  // an ignorable entry gives way to the new one
      // Closes the gap: with count 5 and j 2, the 8 bytes of entries 3 and 4 move down by one.
      MemMove(s + j, s + j + 1, uint32_t(4 * (count - j - 1)));
      header->simpleCount = uint16_t(count - 1);
    }
    list[listed++] = units[i];
  }
  if (listed == 0) return 0;
  // Read again, since removals above may have lowered it.
  uint32_t count = header->simpleCount;
  // simpleCount is a 16-bit field, and a larger sum would wrap.
  if (count + listed > kMaxCount) return kTrvErrCannotCombine;
  if (open) {
    // Opening at 6 turns 6 into 7, 7 into 8 and so on. Flagged complex indexes at or above mass
    // move too; a merge rewrites them through CmpUpdateIndexes at its end.
    for (uint32_t j = 0; j < count; ++j)
      if (s[j].mass >= mass) s[j].mass = uint16_t(s[j].mass + 1);
    // Complex masses are on the same scale and must move in step. CmpAddTable opens at mass 1 or
    // higher, so the zeros that end an entry's masses stay put.
    for (uint32_t i = 0; complex && i < header->complexCount; ++i)
      for (int k = 0; k < 4; ++k)
        if (complex[i].masses[k] >= mass) complex[i].masses[k] = uint16_t(complex[i].masses[k] + 1);
  }
  if (!grow(simple, count, listed)) return kTrvErrNoMemory;
  for (uint32_t i = 0; i < listed; ++i) (*simple)[count + i] = CmpSimpleEntry{list[i], mass};
  header->simpleCount = uint16_t(count + listed);
  return 0;
}

// Adds the source runs that the destination lacks; a run it already has keeps its masses. Even
// with nothing to add, the list is sorted and reindexed, because inserting simple entries may have
// disturbed the indexes.
int CmpInsertComplexChars(CmpWideHeader *header, CmpSimpleEntry *simple, CmpComplexEntry **complex,
                          const CmpWideHeader *srcHeader, const CmpSimpleEntry *srcSimple,
                          const CmpComplexEntry *srcComplex) {
  if (!header || !complex || !srcHeader || !srcSimple) return kTrvErrNullArg;
  uint32_t srcCount = srcHeader->complexCount;
  for (uint32_t i = 0; srcComplex && i < srcCount; ++i) {
    const CmpComplexEntry &src = srcComplex[i];
    uint32_t count = header->complexCount;
    bool known = false;
    // count is read afresh for each source entry, so a run repeated in the source is added once.
    for (uint32_t j = 0; j < count && !known; ++j) known = sameUnits((*complex)[j], src);
    if (known) continue;
    if (count + 1 > kMaxCount) return kTrvErrCannotCombine;
    if (!grow(complex, count, 1)) return kTrvErrNoMemory;
    // Taken after grow, which replaces the array.
    CmpComplexEntry &added = (*complex)[count];
    added = src;
    uint16_t masses[4], srcMasses[4];
    std::memcpy(srcMasses, src.masses, sizeof srcMasses);
    // Slots that CmpConvertMasses does not reach keep these values. If the source has no ignorable
    // units, the conversion stops at the first 0 of a short mass list, and the zeros copied here
    // remain as its end.
    std::memcpy(masses, srcMasses, sizeof masses);
    CmpConvertMasses(header, simple, masses, srcHeader, srcSimple, srcMasses);  // a failure keeps the rest
    std::memcpy(added.masses, masses, sizeof masses);
    header->complexCount = uint16_t(count + 1);
  }
  if (header->complexCount == 0) return 0;
  // Added entries were appended, so the order is restored before the indexes are derived from it.
  CmpSortComplex(*complex, header->complexCount);
  if (simple) CmpUpdateIndexes(header, simple, *complex);
  return 0;
}

// Translates four source masses by way of the units that carry them: the result is the mass that
// most of those units have in the destination. On an error, the slots from the failing one onward
// are not written.
int CmpConvertMasses(const CmpWideHeader *header, const CmpSimpleEntry *simple, uint16_t *masses,
                     const CmpWideHeader *srcHeader, const CmpSimpleEntry *srcSimple, const uint16_t *srcMasses) {
  if (!header || !masses || !srcHeader || !srcSimple || !srcMasses) return kTrvErrNullArg;
  for (int k = 0; k < 4; ++k) {
    uint16_t s = srcMasses[k], units[kClassLimit];
    uint16_t n = unitsOfMass(srcHeader, srcSimple, s, units);
    if (n == 0) return kTrvErrCannotCombine;
    masses[k] = majorityOf(header, simple, units, n).mass;
    // The destination gives these units no mass, so the class just below stands in: if s is 8 and
    // the units of mass 7 mostly have mass 20 in the destination, the result is 21.
    if (s != 0 && masses[k] == 0) {
      n = unitsOfMass(srcHeader, srcSimple, uint16_t(s - 1), units);
      if (n == 0) return kTrvErrCannotCombine;
      masses[k] = uint16_t(majorityOf(header, simple, units, n).mass + 1);
    }
  }
  return 0;
}

}  // extern "C"
