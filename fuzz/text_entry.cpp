// The text routines that read untrusted data: UTF-8 and UTF-16 conversions,
// the table conversions, the by-language converters, link markup and the
// string helpers. The first input byte picks the routine group; the rest is
// the data. Every destination is a heap block of exactly the size the
// routine's contract asks for, so one unit more is a sanitizer report.
#include <cstring>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"

namespace trvfuzz {

namespace {

// byLanguage() indexes this with pick % 8, so the count must match that divisor. The order matters
// too: a seed's language byte of 6 means chin.
const uint32_t kLanguages[] = {TRV_CODE('r', 'u', 's', 's'), TRV_CODE('e', 'n', 'g', 'l'),
                               TRV_CODE('f', 'r', 'e', 'n'), TRV_CODE('g', 'e', 'r', 'm'),
                               TRV_CODE('i', 't', 'a', 'l'), TRV_CODE('s', 'p', 'a', 'n'),
                               TRV_CODE('c', 'h', 'i', 'n'), TRV_CODE('j', 'a', 'p', 'a')};

// A block of exactly n elements (at least one, so the pointer is real).
template <class T>
std::unique_ptr<T[]> exact(size_t n) {
  // The elements start uninitialised, so they must be written before a check reads them.
  return std::unique_ptr<T[]>(new T[n ? n : 1]);
}

// Returns room when no zero is found, so a result below room proves the text is terminated inside
// its block.
size_t unitsUpTo(const uint16_t *s, size_t room) {
  size_t n = 0;
  while (n < room && s[n]) ++n;
  return n;
}

void utf8(Input &in) {
  size_t len;
  auto src = byteText(in.rest(), len);
  auto dst = exact<uint16_t>(len + 1);
  // A UTF-8 byte yields at most one unit, so len + 1 units suffice. The returned count includes
  // the terminator.
  const uint16_t units = StrUTF8_2_UTF16(dst.get(), src.get());
  FUZZ_CHECK(units <= len + 1);
  FUZZ_CHECK(unitsUpTo(dst.get(), len + 1) < len + 1);  // terminated, also on failure
  if (units > 0) FUZZ_CHECK(dst[units - 1] == 0);  // an overlong zero may end the text earlier

  auto wide = exact<uint16_t>(len + 1);
  FUZZ_CHECK(StrASCII2UnicodeByLanguage(src.get(), wide.get(), TRV_CODE('c', 'h', 'i', 'n')) == kTrvOk);
}

void utf16(Input &in) {
  size_t len;
  auto src = unitText(in.rest(), len);
  const uint16_t measured = StrUTF16_2UTF8(nullptr, src.get());
  // A unit takes one to three bytes and the terminator one: two units measure between 3 and 7.
  FUZZ_CHECK(measured >= len + 1 && measured <= 3 * len + 1);
  auto dst = exact<uint8_t>(3 * len + 1);
  FUZZ_CHECK(StrUTF16_2UTF8(dst.get(), src.get()) == measured);
  FUZZ_CHECK(dst[measured - 1] == 0);
  // Every unit has a form of its own, so the way back gives the text again.
  auto back = exact<uint16_t>(size_t(measured));
  // The measured byte count is room enough for the way back, again because no byte gives more than
  // one unit.
  FUZZ_CHECK(StrUTF8_2_UTF16(back.get(), dst.get()) == len + 1);
  FUZZ_CHECK(std::memcmp(back.get(), src.get(), 2 * (len + 1)) == 0);

  auto bytes = exact<uint8_t>(3 * len + 1);
  FUZZ_CHECK(StrUnicode2ASCIIByLanguage(src.get(), bytes.get(), TRV_CODE('c', 'h', 'i', 'n')) == kTrvOk);
}

void byLanguage(Input &in) {
  const uint8_t pick = in.u8();
  // Picks 0 to 239 spread evenly over the table, so 9 gives engl. The other sixteen values read a
  // free 32-bit code, which moves the start of the remaining data by four bytes.
  const uint32_t language = pick < 8 * 30 ? kLanguages[pick % 8] : in.u32();
  const Bytes rest = in.rest();
  size_t len;
  auto src = byteText(rest, len);
  auto wide = exact<uint16_t>(len + 1);
  const int rc = StrASCII2UnicodeByLanguage(src.get(), wide.get(), language);
  // An unknown language is the only failure accepted; malformed text in a known language must
  // still convert.
  FUZZ_CHECK(rc == kTrvOk || rc == kTrvErrUnknownLanguage);
  if (rc == kTrvOk) FUZZ_CHECK(unitsUpTo(wide.get(), len + 1) <= len);

  size_t units;
  auto text = unitText(rest, units);
  const bool utf8Out = language == TRV_CODE('c', 'h', 'i', 'n');
  // The chin output is UTF-8 and needs up to three bytes a unit; the other languages get one byte
  // a unit.
  const size_t room = (utf8Out ? 3 : 1) * units + 1;
  auto bytes = exact<uint8_t>(room);
  const int back = StrUnicode2ASCIIByLanguage(text.get(), bytes.get(), language);
  // Both directions must recognise the same set of languages.
  FUZZ_CHECK(back == rc);
  if (back == kTrvOk) FUZZ_CHECK(strnlen(reinterpret_cast<char *>(bytes.get()), room) < room);
}

void tableConversions(Input &in) {
  const uint8_t flags = in.u8();
  uint16_t size = in.u16();
  const uint8_t replacement = in.u8();
  Bytes table = in.bytes(1024);
  // A short input leaves the table incomplete; zeros fill it up to the 1024 bytes copied below.
  table.resize(1024, 0);
  auto tbl = exact<uint8_t>(1024);
  std::memcpy(tbl.get(), table.data(), 1024);
  const Bytes rest = in.rest();

  size_t len;
  auto src = byteText(rest, len);
  uint16_t needed = 0;
  FUZZ_CHECK(StrANSI2Unicode(src.get(), nullptr, &needed, tbl.get()) == kTrvOk);
  // Sizes here are in bytes. Each source byte becomes one or two units, so six bytes need 14 to 26
  // including the terminator.
  FUZZ_CHECK(needed >= 2 * len + 2 && needed <= 4 * len + 2);
  if (flags & 1) size = needed;  // the size a careful caller passes
  if (size > 0) {
    // An odd size rounds up for the allocation but down for the usable room: 9 bytes allocate five
    // units, of which four count.
    auto dst = exact<uint16_t>((size + 1) / 2);
    uint16_t io = size;
    const int rc = StrANSI2Unicode(src.get(), dst.get(), &io, tbl.get());
    const size_t room = size / 2;
    if (size >= needed) {
      FUZZ_CHECK(rc == kTrvOk && io == needed && dst[needed / 2 - 1] == 0);
    } else {
      // Too little room must leave io as passed and still terminate whatever fits. A size of 1
      // holds no whole unit, so there is no terminator to look for.
      FUZZ_CHECK(rc == kTrvErrNoRoom && io == size);
      if (room > 0) FUZZ_CHECK(unitsUpTo(dst.get(), room) < room);
    }
  }

  size_t units;
  auto text = unitText(rest, units);
  // Flag 2 gives one byte per unit plus the terminator; otherwise the room is 0 to 511 and may cut
  // the text.
  const uint32_t bytesRoom = (flags & 2) ? uint32_t(units + 1) : size % 512;
  auto bytes = exact<uint8_t>(bytesRoom);
  const int rc = StrUnicode2ANSI(text.get(), bytes.get(), bytesRoom, replacement, (flags & 4) ? nullptr : tbl.get());
  // This case comes first because a replacement without a table is reported even when the room is
  // zero. With a zero replacement, a null table is accepted.
  if ((flags & 4) && replacement) {
    FUZZ_CHECK(rc == kTrvErrNullArg);
  } else if (bytesRoom == 0) {
    FUZZ_CHECK(rc == kTrvErrNoRoom);
  } else {
    // Unlike the other direction, a text that does not fit is cut and terminated, and the call
    // still succeeds.
    FUZZ_CHECK(rc == kTrvOk && strnlen(reinterpret_cast<char *>(bytes.get()), bytesRoom) < bytesRoom);
  }
}

void links(Input &in) {
  const uint8_t flags = in.u8();
  size_t len;
  auto text = unitText(in.rest(), len);
  auto name = exact<uint16_t>(len + 1);
  auto label = exact<uint16_t>(len + 1);
  int32_t direction = 12345;
  // Each of the three low flag bits drops one output, so null is tried for every combination.
  const int rc = StrGetLinkInfoW(text.get(), (flags & 1) ? nullptr : name.get(), (flags & 2) ? nullptr : label.get(),
                                 (flags & 4) ? nullptr : &direction);
  FUZZ_CHECK(rc == kTrvOk || rc == kTrvErrNotALink || rc == kTrvErrBadLinkAttribute);
  // A bad attribute still leaves terminated name and label texts; only a text that is no link
  // promises nothing about them.
  if (rc != kTrvErrNotALink) {
    if (!(flags & 1)) FUZZ_CHECK(unitsUpTo(name.get(), len + 1) <= len);
    if (!(flags & 2)) FUZZ_CHECK(unitsUpTo(label.get(), len + 1) <= len);
  }
}

void strings(Input &in) {
  const uint16_t size = in.u16() % 512;
  const Bytes pattern = in.piece(16);
  const Bytes rest = in.rest();
  size_t len, units, plen;
  auto bytes = byteText(rest, len);
  auto text = unitText(rest, units);
  auto pat = unitText(pattern, plen);

  // Either half may be as long as the whole text, so each gets full room.
  auto first = exact<uint8_t>(len + 1), second = exact<uint8_t>(len + 1);
  FUZZ_CHECK(StrSplitByDelimiter(bytes.get(), first.get(), second.get()) == kTrvOk);
  auto wfirst = exact<uint16_t>(units + 1), wsecond = exact<uint16_t>(units + 1);
  FUZZ_CHECK(StrWSplitByDelimiter(text.get(), wfirst.get(), wsecond.get()) == kTrvOk);
  FUZZ_CHECK(StrWLen(text.get()) == units);

  // The size counts bytes, so 7 allocates four units.
  auto copy = exact<uint16_t>((size + 1) / 2);
  FUZZ_CHECK(StrWNCopy(copy.get(), text.get(), size) == kTrvOk);
  auto widened = exact<uint16_t>((size + 1) / 2);
  const int rc = StrANSI2UnicodeDefault(bytes.get(), widened.get(), size);
  FUZZ_CHECK(rc == kTrvOk || rc == kTrvErrNonAsciiByte);

  const uint16_t *found = StrWStrStr(text.get(), pat.get());
  // The whole match must lie inside the text, not just its start. An empty pattern may match at
  // any position up to the terminator.
  FUZZ_CHECK(found == nullptr || (found >= text.get() && found + plen <= text.get() + units));
  // Swapping the arguments must negate the result exactly, not merely change its sign.
  FUZZ_CHECK(StrWNCmp(text.get(), pat.get(), size) == -StrWNCmp(pat.get(), text.get(), size));
  uint32_t value;
  const int hex = StrWH2I(text.get(), &value);
  FUZZ_CHECK(hex == kTrvOk || hex == kTrvErrBadHex);
}

}  // namespace

int fuzzOne(const uint8_t *data, size_t size) {
  Input in(data, size);
  // The seeds in text_seeds.cpp store these group numbers in their first byte. Changing the
  // divisor or the order sends existing inputs to other routines.
  switch (in.u8() % 6) {
    case 0: utf8(in); break;
    case 1: utf16(in); break;
    case 2: byLanguage(in); break;
    case 3: tableConversions(in); break;
    case 4: links(in); break;
    default: strings(in); break;
  }
  return 0;
}

}  // namespace trvfuzz
