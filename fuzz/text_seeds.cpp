// Text seeds: one or more valid inputs for each routine group of the text
// target, laid out as text_entry.cpp reads them.
#include "fuzz/FuzzSupport.h"

namespace trvfuzz {

namespace {

// An ANSI-to-Unicode table: identity below 0x80, Cyrillic from 0xC0, and two
// bytes that map to two units.
Bytes ansiTable() {
  SeedWriter t;
  for (int b = 0; b < 256; ++b) {
    uint16_t first = uint16_t(b), second = 0;
    if (b >= 0xC0) first = uint16_t(b + 0x350);
    if (b == 0x8C) first = 'O', second = 'E';
    if (b == 0x9C) first = 'o', second = 'e';
    t.u16(first).u16(second);
  }
  return t.done();
}

}  // namespace

std::vector<Bytes> fuzzSeeds() {
  std::vector<Bytes> s;
  s.push_back(SeedWriter().u8(0).bytes(textBytes("h\xc3\xa9llo \xe2\x82\xac \xc0\x80 \xed\xa0\x80")).done());
  s.push_back(SeedWriter().u8(0).bytes(textBytes("cut \xe2\x82")).done());
  s.push_back(SeedWriter().u8(1).bytes(utf16Bytes(u"h\u00e9llo \u20ac \U0001F600 \uffff")).done());
  const char *texts[] = {"\xc6\xe8\xe2\xee\xe9 \xa8\xb8", "caf\xe9 \x8a\x9c\x80", "\xe4\xb8\xad\xe6\x96\x87"};
  for (int lang = 0; lang < 8; ++lang)
    s.push_back(SeedWriter().u8(2).u8(uint8_t(lang)).bytes(textBytes(texts[lang % 3])).done());
  s.push_back(SeedWriter().u8(2).u8(0xFF).u32(0x12345678).bytes(utf16Bytes(u"\u0416\u00e9x")).done());
  for (uint8_t flags : {0, 1, 2, 4}) {
    s.push_back(SeedWriter().u8(3).u8(flags).u16(9).u8('?').bytes(ansiTable())
                    .bytes(textBytes("ab\x8c\xc6\xc7z")).done());
  }
  const char16_t *links[] = {u"<LINK=\"name\" LABEL=\"label\" DIR=\"1\">", u"<LINK=\"na\"me\">",
                             u"<LINK=\"name\" REF=\"x\">", u"<LINK=\"n\" DIR=\"2\" LABEL=\"late\">",
                             u"<LINK=\"unterminated"};
  for (const char16_t *l : links) s.push_back(SeedWriter().u8(4).u8(0).bytes(utf16Bytes(l)).done());
  s.push_back(SeedWriter().u8(5).u16(7).piece(utf16Bytes(u"b\tc")).bytes(utf16Bytes(u"a\tb\tc")).done());
  s.push_back(SeedWriter().u8(5).u16(64).piece(Bytes{}).bytes(utf16Bytes(u"FFFFffff")).done());
  return s;
}

}  // namespace trvfuzz
