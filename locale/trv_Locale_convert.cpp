// Conversions between the dictionaries' byte encodings, UTF-8 and UTF-16.
#include <cstring>

#include "support/byte_order.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"

namespace {

// One entry of an ANSI-to-Unicode table: two little-endian units.
struct AnsiEntry {
  // Zero means the byte maps to first alone; otherwise both units are written, first before
  // second.
  uint16_t first, second;
};
// Entry b lies at offset 4 * b, so table must hold all 256 entries: byte 0xFF reads offsets 1020
// to 1023.
AnsiEntry ansiEntry(const void *table, uint8_t byte) {
  const uint8_t *p = static_cast<const uint8_t *>(table) + 4 * byte;
  return {trv::le16(p), trv::le16(p + 2)};
}

// The six letters code page 1252 places in 0x80..0x9F that the Latin
// converters know.
struct CodePoint {
  uint8_t byte;
  uint16_t unit;
};
constexpr CodePoint kLatinExtras[] = {{0x8A, 0x0160}, {0x8C, 0x0152}, {0x8E, 0x017D},
                                      {0x9A, 0x0161}, {0x9C, 0x0153}, {0x9E, 0x017E}};
// The question mark has the same value as a byte and as a unit, so one constant serves both
// directions.
constexpr uint16_t kUnknown = 0x3F;

// Bytes 0xC0..0xFF map in one run onto 0x0410..0x044F: 0xC0 + 0x350 = 0x0410. The two letters
// outside that run need their own lines.
uint16_t russianToUnit(uint8_t b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return uint16_t(b + 0x350);
  if (b == 0xA8) return 0x0401;
  if (b == 0xB8) return 0x0451;
  return kUnknown;
}
uint8_t russianFromUnit(uint16_t u) {
  if (u <= 0x7F) return uint8_t(u);
  if (u >= 0x0410 && u <= 0x044F) return uint8_t(u - 0x350);
  if (u == 0x0401) return 0xA8;
  if (u == 0x0451) return 0xB8;
  return kUnknown;
}
uint16_t latinToUnit(uint8_t b) {
  if (b < 0x80 || b >= 0xA0) return b;
  for (const CodePoint &c : kLatinExtras)
    if (c.byte == b) return c.unit;
  return kUnknown;
}
// Inverse of latinToUnit: units up to 0x7F and 0xA0..0xFF keep their value, 0x0160 is found in the
// table as 0x8A, and the rest become a question mark.
uint8_t latinFromUnit(uint16_t u) {
  if (u <= 0x7F || (u >= 0xA0 && u <= 0xFF)) return uint8_t(u);
  for (const CodePoint &c : kLatinExtras)
    if (c.unit == u) return c.byte;
  return kUnknown;
}

enum class Script { Unknown, Russian, Latin, Chinese };

// The language code's bytes as they lie in memory, lowest address first.
Script scriptOf(uint32_t language) {
  char code[4];
  // The copied code has no terminator, hence comparisons of exactly four bytes.
  std::memcpy(code, &language, 4);
  auto is = [&](const char *name) { return std::memcmp(code, name, 4) == 0; };
  if (is("russ")) return Script::Russian;
  if (is("engl") || is("fren") || is("germ") || is("ital") || is("span")) return Script::Latin;
  if (is("chin")) return Script::Chinese;
  return Script::Unknown;
}

// The terminator fails this test too, which keeps the UTF-8 decoder from stepping past the end of
// a cut sequence.
bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Both directions of the by-language conversion: a unit-for-unit code page,
// or UTF-8 for Chinese (whose failure is not reported).
template <class From, class To, class Utf8>
int byLanguage(const From *source, To *destination, uint32_t language, To (*russian)(From), To (*latin)(From),
               Utf8 utf8) {
  if (!source || !destination) return kTrvErrNullArg;
  Script script = scriptOf(language);
  // Tested before any write, so an unknown language leaves destination untouched.
  if (script == Script::Unknown) return kTrvErrUnknownLanguage;
  if (script == Script::Chinese) {
    utf8(destination, source);
    return 0;
  }
  To (*map)(From) = script == Script::Russian ? russian : latin;
  // Each map gives one unit for one unit and never turns a nonzero one into zero, so destination
  // needs exactly the source's length plus a terminator.
  for (; *source != 0; ++source) *destination++ = map(*source);
  *destination = 0;
  return 0;
}

}  // namespace

extern "C" {

// size counts bytes, not units. A byte of 0x80 or more is still copied with its value; the error
// is only remembered, and the rest of the text is converted before it is returned.
int StrANSI2UnicodeDefault(const uint8_t *source, uint16_t *destination, uint32_t size) {
  if (!source || !destination) return kTrvErrNullArgument;
  uint32_t room = size / 2, i = 0;
  int rc = 0;
  for (; i < room && source[i] != 0; ++i) {
    if (source[i] >= 0x80) rc = kTrvErrNonAsciiByte;
    destination[i] = source[i];
  }
  // A text that fills the room gets no terminator: with size 6, "abc" takes all three units.
  if (i < room) destination[i] = 0;
  return rc;
}

// A *size of 0 asks for the byte count needed, and destination may then be null. Otherwise *size
// gives the room in bytes and, on success, receives the bytes written, terminator included.
int StrANSI2Unicode(const uint8_t *source, uint16_t *destination, uint16_t *size, const void *table) {
  if (!table || !source || !size || (!destination && *size != 0)) return kTrvErrNullArg;
  if (*size == 0) {
    // Starts with the terminator's two bytes: one single and one pair need 2 + 2 + 4 = 8.
    uint32_t need = 2;
    for (const uint8_t *p = source; *p != 0; ++p) need += ansiEntry(table, *p).second != 0 ? 4 : 2;
    *size = uint16_t(need);
    return 0;
  }
  uint32_t room = *size / 2, out = 0;
  if (room == 0) return kTrvErrNoRoom;  // not even the terminator fits
  for (const uint8_t *p = source; *p != 0; ++p) {
    AnsiEntry e = ansiEntry(table, *p);
    uint32_t units = e.second != 0 ? 2 : 1;
    // Reserves the terminator and never splits a pair: with room 4 and out 2, a pair needs 5
    // units, so the text ends at index 2 and *size keeps its old value.
    if (out + units + 1 > room) {
      destination[out] = 0;
      return kTrvErrNoRoom;
    }
    destination[out++] = e.first;
    if (e.second != 0) destination[out++] = e.second;
  }
  destination[out] = 0;
  *size = uint16_t(2 * (out + 1));
  return 0;
}

int StrUnicode2ANSI(const uint16_t *source, uint8_t *destination, uint32_t size, uint8_t replacement,
                    const void *table) {
  if ((!table && replacement != 0) || !destination || !source) return kTrvErrNullArg;
  if (size == 0) return kTrvErrNoRoom;
  uint32_t out = 0;
  // The last byte is kept for the terminator, so size 3 takes two characters. Text beyond that is
  // dropped and the result is still 0.
  for (const uint16_t *p = source; *p != 0 && size - out >= 2; ++p) {
    if (!table) {
      // Without a table only the low byte survives: 0x0416 becomes 0x16.
      destination[out++] = uint8_t(*p);
      continue;
    }
    // The lowest matching byte wins, and only first units are compared.
    int found = -1;
    for (int b = 0; b < 256 && found < 0; ++b)
      if (ansiEntry(table, uint8_t(b)).first == *p) found = b;
    // With replacement 0 an unmatched unit is left out and uses no room.
    if (found >= 0) destination[out++] = uint8_t(found);
    else if (replacement != 0) destination[out++] = replacement;
  }
  destination[out] = 0;
  return 0;
}

// Returns the units written including the terminator, so an empty text gives 1 and 0 is left to
// mean failure.
uint16_t StrUTF8_2_UTF16(uint16_t *destination, const uint8_t *source) {
  if (!destination || !source) return 0;
  uint32_t out = 0;
  const uint8_t *p = source;
  while (*p != 0) {
    uint8_t b = *p;
    uint16_t unit;
    if (b < 0x80) {
      unit = b;
      p += 1;
    } else if (b >= 0xC0 && b <= 0xDF) {
      if (!isContinuation(p[1])) break;
      // For example, D0 96 gives 0x10 << 6 | 0x16 = 0x0416.
      unit = uint16_t((b & 0x1F) << 6 | (p[1] & 0x3F));
      p += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (!isContinuation(p[1]) || !isContinuation(p[2])) break;  // p[2] read only after p[1] passed
      unit = uint16_t((b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
      p += 3;
    } else {
      // A stray continuation byte or a lead of 0xF0 and above stops the conversion.
      break;
    }
    destination[out++] = unit;
  }
  // Even after a failure, destination holds the units decoded so far, terminated.
  destination[out] = 0;
  return *p == 0 ? uint16_t(out + 1) : 0;
}

// A null destination only counts, so a first call can size the buffer for a second; the count
// includes the terminator.
uint16_t StrUTF16_2UTF8(uint8_t *destination, const uint16_t *source) {
  if (!source) return 0;
  uint32_t out = 0;
  auto put = [&](uint32_t byte) {
    if (destination) destination[out] = uint8_t(byte);
    ++out;
  };
  for (const uint16_t *p = source; *p != 0; ++p) {
    uint16_t u = *p;
    if (u <= 0x7F) {
      put(u);
    } else if (u <= 0x7FF) {
      put(0xC0 + ((u >> 6) & 0x1F));
      put(0x80 + (u & 0x3F));
    } else {
      put(0xE0 + (u >> 12));
      put(0x80 + ((u >> 6) & 0x3F));
      put(0x80 + (u & 0x3F));
    }
  }
  put(0);
  return uint16_t(out);
}

int StrASCII2UnicodeByLanguage(const uint8_t *source, uint16_t *destination, uint32_t language) {
  return byLanguage(source, destination, language, russianToUnit, latinToUnit, StrUTF8_2_UTF16);
}

int StrUnicode2ASCIIByLanguage(const uint16_t *source, uint8_t *destination, uint32_t language) {
  return byLanguage(source, destination, language, russianFromUnit, latinFromUnit, StrUTF16_2UTF8);
}

}  // extern "C"
