// Collation seeds: byte and wide compare tables of the shapes dictionaries
// carry (letters with masses, an ignorable mark, a two-byte element, an
// expansion), with texts to compare under them.
#include "fuzz/FuzzSupport.h"

namespace trvfuzz {

namespace {

constexpr uint32_t kIgnorable = 0xFFFFFFFF;

// Entries and records of a byte table: a-z weighed in order, '-' ignorable,
// 'c' starting "ch" (record 0, one element after c), 0xE6 expanding to a, e.
SeedWriter &byteTable(SeedWriter &w, bool withCount) {
  for (int b = 0; b < 256; ++b) {
    uint32_t e = 0x100 * uint32_t(b + 1);
    if (b == '-') e = kIgnorable;
    if (b == 'c') e = 0;
    if (b == 0xE6) e = 2;
    w.u32(e);
  }
  if (withCount) w.u32(3);
  const uint32_t a = 0x100 * ('a' + 1), e = 0x100 * ('e' + 1), c = 0x100 * ('c' + 1);
  const uint32_t records[3][8] = {
      {0x63000000, 0x63000000, 0xFF000000, 1, c, 0, 0, 0},            // c alone
      {0x63680000, 0x63680000, 0xFFFF0000, 2, c + 0x80, 0, 0, 0},     // ch after c
      {0xE6000000, 0xE6000000, 0xFF000000, 1, a, e, 0, 0}};           // the a-e ligature
  for (const auto &r : records)
    for (uint32_t v : r) w.u32(v);
  return w;
}

// Simple entries of a wide table (direct: entry u is unit u) and one complex
// entry "ch"; mass 0 makes '-' ignorable.
Bytes wideEntries(uint16_t count) {
  SeedWriter w;
  for (uint16_t u = 0; u < count; ++u) {
    uint16_t mass = uint16_t(u + 1);
    if (u == '-') mass = 0;
    if (u == 'c') mass = 0x8000;
    w.u16(u).u16(mass);
  }
  w.u16('c').u16('h').u16(0).u16(0).u16('c' + 2).u16(0).u16(0).u16(0);
  return w.done();
}

// A wide table as the target reads one: mode, counts, end-of-key '|', entries.
SeedWriter &wideTable(SeedWriter &w, uint8_t mode, uint16_t simple) {
  return w.u8(mode).u16(simple).u8(1).u16('|').bytes(wideEntries(simple));
}

}  // namespace

std::vector<Bytes> fuzzSeeds() {
  std::vector<Bytes> s;
  const Bytes texts[][2] = {{textBytes("chat"), textBytes("cat")},
                            {textBytes("co-op"), textBytes("coop")},
                            {textBytes("\xe6on"), textBytes("aeon")},
                            {textBytes(""), textBytes("---")}};
  for (const auto &t : texts) {
    SeedWriter w;
    w.u8(0).u8(3).piece(t[0]).piece(t[1]);
    s.push_back(byteTable(w, false).done());
  }
  const std::u16string wide[][2] = {{u"chat", u"cat"}, {u"co-op", u"coop"}, {u"ab|cd", u"ab|xy"}};
  for (uint8_t mode : {0, 200}) {
    for (const auto &t : wide) {
      SeedWriter w;
      w.u8(1).piece(utf16Bytes(t[0])).piece(utf16Bytes(t[1]));
      s.push_back(wideTable(w, mode, 128).done());
    }
  }
  {  // a table folded into itself, and into one that lacks half its units
    SeedWriter same, half;
    same.u8(3).piece(utf16Bytes(u"chat")).piece(utf16Bytes(u"cat"));
    wideTable(wideTable(same, 200, 127), 200, 127);
    half.u8(3).piece(utf16Bytes(u"co-op")).piece(utf16Bytes(u"coop"));
    wideTable(wideTable(half, 200, 64), 200, 127);
    s.push_back(same.done());
    s.push_back(half.done());
  }
  Bytes ansi;
  {
    SeedWriter a;
    for (int b = 0; b < 256; ++b) a.u16(uint16_t(b)).u16(0);
    ansi = a.done();
  }
  for (uint8_t flags : {0, 1}) {
    SeedWriter w;
    w.u8(2).u8(flags).piece(utf16Bytes(u"chat")).piece(utf16Bytes(u"cat")).bytes(ansi);
    if (flags) {
      w.u32(20).u32(2).u32(0).u16(128).u16(1).u16(0).u16(0).bytes(wideEntries(128));
    } else {
      byteTable(w, true);
    }
    s.push_back(w.done());
  }
  return s;
}

}  // namespace trvfuzz
