// The comparisons under compare tables from a file: arbitrary tables whose
// counts agree with their lengths (what a reader that checked the block
// hands on), and the conversion of a byte table of any length into a wide
// one. The first input byte picks the family; each table is a heap block of
// exactly its declared size, so a read past it is a sanitizer report.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tarvik/support.h"

namespace trvfuzz {

namespace {

// A malloc block of exactly n bytes (malloc aligns it for the 32-bit words).
struct Block {
  explicit Block(const Bytes &b) : p(static_cast<uint8_t *>(std::malloc(b.empty() ? 1 : b.size()))), n(b.size()) {
    if (!b.empty()) std::memcpy(p, b.data(), n);
  }
  ~Block() { std::free(p); }
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  uint8_t *p;
  size_t n;
};

bool isOrder(int r) { return r == -1 || r == 0 || r == 1; }

void byteFamily(Input &in) {
  const uint8_t records = in.u8();
  const Bytes leftBytes = in.piece(64), rightBytes = in.piece(64);
  Bytes table = in.bytes(1024);
  table.resize(1024, 0);
  for (int k = 0; k < 4; ++k) table.push_back(uint8_t(k == 0 ? records : 0));  // the count
  const Bytes recs = in.bytes(32 * size_t(records));
  table.insert(table.end(), recs.begin(), recs.end());
  table.resize(TRV_BYTE_CMP_RECORDS_OFFSET + 32 * size_t(records), 0);
  const Block t(table);
  FUZZ_CHECK(trvByteCmpTableFits(t.p, uint32_t(t.n)));

  size_t ll, rl;
  auto left = byteText(leftBytes, ll);
  auto right = byteText(rightBytes, rl);
  const int lr = StrCMP(left.get(), right.get(), t.p);
  FUZZ_CHECK(isOrder(lr));
  FUZZ_CHECK(StrCMP(left.get(), left.get(), t.p) == 0);
  FUZZ_CHECK(StrCMP(right.get(), right.get(), t.p) == 0);

  int32_t lo = -1, ro = -1;
  FUZZ_CHECK(isOrder(StrPartCMP(left.get(), right.get(), t.p, &lo, &ro)));
  FUZZ_CHECK(lo >= 0 && size_t(lo) <= ll && ro >= 0 && size_t(ro) <= rl);
  FUZZ_CHECK(StrPartCMP(left.get(), left.get(), t.p, &lo, &ro) == 0);

  const uint32_t *entries = reinterpret_cast<const uint32_t *>(t.p);
  const CmpByteRecord *recordList = reinterpret_cast<const CmpByteRecord *>(t.p + TRV_BYTE_CMP_RECORDS_OFFSET);
  for (size_t i = 0; i < ll; ++i) {
    FUZZ_CHECK(isOrder(ChrCMP(left[i], right[0], entries)));
    const uint32_t e = entries[left[i]];
    if (e > 255) continue;
    uint32_t length = 0, masses[4];
    GetCmp(left.get() + i, e, &length, recordList, masses);
    FUZZ_CHECK(length >= 1 && length <= 4 && length <= ll - i);
  }
}

// A wide table from the input: header fields, then exactly the entries its
// counts declare (zeros where the input ends).
Bytes wideTable(Input &in, uint16_t maxSimple, uint8_t maxComplex) {
  CmpWideHeader h{};
  h.headerLength = TRV_WIDE_CMP_HEADER_LENGTH;
  const uint8_t mode = in.u8();
  h.lookupMode = mode < 128 ? TRV_WIDE_CMP_DIRECT : mode;
  h.simpleCount = uint16_t(in.u16() % (maxSimple + 1u));
  h.complexCount = uint16_t(in.u8() % (maxComplex + 1u));
  h.endOfKey = in.u16();
  const size_t size = TRV_WIDE_CMP_HEADER_LENGTH + 4 * size_t(h.simpleCount) + 16 * size_t(h.complexCount);
  Bytes table(sizeof h);
  std::memcpy(table.data(), &h, sizeof h);
  const Bytes entries = in.bytes(size - sizeof h);
  table.insert(table.end(), entries.begin(), entries.end());
  table.resize(size, 0);
  return table;
}

void compareWide(const void *table, const Bytes &leftBytes, const Bytes &rightBytes) {
  size_t ll, rl;
  auto left = unitText(leftBytes, ll);
  auto right = unitText(rightBytes, rl);
  FUZZ_CHECK(isOrder(StrWCMP(left.get(), right.get(), table)));
  FUZZ_CHECK(StrWCMP(left.get(), left.get(), table) == 0);
  FUZZ_CHECK(StrWCMP(right.get(), right.get(), table) == 0);
  StrWEffectiveLen(left.get(), table);
  std::unique_ptr<uint16_t[]> simple(new uint16_t[ll + 1]);
  FUZZ_CHECK(StrSimpleW(left.get(), simple.get(), table) == kTrvOk);
  size_t n = 0;
  while (n <= ll && simple[n]) ++n;
  FUZZ_CHECK(n <= ll);
}

void wideFamily(Input &in) {
  const Bytes leftBytes = in.piece(128), rightBytes = in.piece(128);
  const Block t(wideTable(in, 1023, 255));
  FUZZ_CHECK(trvWideCmpTableFits(t.p, uint32_t(t.n)));
  compareWide(t.p, leftBytes, rightBytes);

  const CmpWideHeader *h = reinterpret_cast<const CmpWideHeader *>(t.p);
  const CmpSimpleEntry *simple = reinterpret_cast<const CmpSimpleEntry *>(t.p + TRV_WIDE_CMP_HEADER_LENGTH);
  size_t ll;
  auto left = unitText(leftBytes, ll);
  for (size_t i = 0; i < ll; ++i) GetMass(left[i], simple, h->simpleCount, h->lookupMode, 7);
}

// Two tables folded as a merge folds its dictionaries' tables: the
// destination in three heap blocks the fold may replace, whose header counts
// must still give the blocks' lengths afterwards.
void fold(Input &in) {
  const Bytes leftBytes = in.piece(64), rightBytes = in.piece(64);
  // Folding scans the destination once per source mass, so the tables stay
  // small enough for many runs a second.
  const Bytes dst = wideTable(in, 127, 31);
  const Block src(wideTable(in, 127, 31));
  CmpWideHeader header;
  std::memcpy(&header, dst.data(), sizeof header);
  const size_t simpleBytes = 4 * size_t(header.simpleCount), complexBytes = 16 * size_t(header.complexCount);
  auto *simple = static_cast<CmpSimpleEntry *>(MemPtrNew(uint32_t(simpleBytes)));
  auto *complex = static_cast<CmpComplexEntry *>(MemPtrNew(uint32_t(complexBytes)));
  if (simpleBytes) std::memcpy(simple, dst.data() + sizeof header, simpleBytes);
  if (complexBytes) std::memcpy(complex, dst.data() + sizeof header + simpleBytes, complexBytes);

  const auto *srcHeader = reinterpret_cast<const CmpWideHeader *>(src.p);
  const int rc = CmpAddTable(&header, &simple, &complex, srcHeader,
                             reinterpret_cast<const CmpSimpleEntry *>(src.p + sizeof header),
                             reinterpret_cast<const CmpComplexEntry *>(src.p + sizeof header + 4 * size_t(srcHeader->simpleCount)));
  FUZZ_CHECK(rc == kTrvOk || rc == kTrvErrCannotCombine);
  FUZZ_CHECK(CmpSortSimple(simple, header.simpleCount) == kTrvOk);

  // Reassembled from the blocks by their counts: a block shorter than its
  // count is a sanitizer report here.
  Bytes merged(sizeof header);
  std::memcpy(merged.data(), &header, sizeof header);
  const auto *sp = reinterpret_cast<const uint8_t *>(simple), *cp = reinterpret_cast<const uint8_t *>(complex);
  merged.insert(merged.end(), sp, sp + 4 * size_t(header.simpleCount));
  merged.insert(merged.end(), cp, cp + 16 * size_t(header.complexCount));
  MemPtrFree(simple);
  MemPtrFree(complex);
  const Block m(merged);
  compareWide(m.p, leftBytes, rightBytes);
}

// A byte table of any length (the conversion checks it), then the wide table
// made from it compared with.
void conversion(Input &in) {
  const uint8_t flags = in.u8();
  const Bytes leftBytes = in.piece(64), rightBytes = in.piece(64);
  Bytes ansi = in.bytes(1024);
  ansi.resize(1024, 0);
  const Block a(ansi);
  const Block source(in.rest());
  void *table = reinterpret_cast<void *>(1);
  uint32_t length = 7;
  const int rc = CmpCreateASCII2Unicode(source.p, uint32_t(source.n), &table, &length, flags & 1, a.p);
  if (rc != kTrvOk) {
    FUZZ_CHECK(table == nullptr && length == 0);
    return;
  }
  FUZZ_CHECK(table != nullptr && trvWideCmpTableFits(table, length));
  compareWide(table, leftBytes, rightBytes);  // a block of exactly length bytes
  MemPtrFree(table);
}

}  // namespace

int fuzzOne(const uint8_t *data, size_t size) {
  Input in(data, size);
  switch (in.u8() % 4) {
    case 0: byteFamily(in); break;
    case 1: wideFamily(in); break;
    case 2: conversion(in); break;
    default: fold(in); break;
  }
  return 0;
}

}  // namespace trvfuzz
