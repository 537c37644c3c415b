// Plain byte and UTF-16 string routines and the hexadecimal parser. The byte
// and UTF-16 forms of one operation share a template over the code unit.
#include "tarvik/errors.h"
#include "tarvik/locale.h"

namespace {

// Returns only -1, 0 or 1, comparing units by unsigned value and not by any collation.
template <class Unit>
int compareUnits(const Unit *left, const Unit *right, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    Unit l = left[i], r = right[i];
    if (l != r) return l > r ? 1 : -1;
    // Both units are equal here, so one zero ends both texts.
    if (l == 0) break;
  }
  return 0;
}

// Only the first tab splits: "a", tab, "b", tab, "c" gives "a" and a rest that keeps the second
// tab. first must not be source itself, because its terminator would overwrite the tab before it
// is tested.
template <class Unit>
int splitAtTab(const Unit *source, Unit *first, Unit *rest) {
  if (!source || !first) return kTrvErrNullArg;
  const Unit *p = source;
  for (; *p != 0 && *p != Unit(9); ++p) *first++ = *p;
  *first = 0;
  if (!rest) return 0;
  if (*p == Unit(9))
    for (++p; *p != 0; ++p) *rest++ = *p;
  *rest = 0;
  return 0;
}

}  // namespace

extern "C" {

// The maximum count acts as no limit. Neither text may be null, as both are read unchecked.
int StrCmp(const uint8_t *left, const uint8_t *right) { return compareUnits(left, right, UINT32_MAX); }

int StrSplitByDelimiter(const uint8_t *source, uint8_t *first, uint8_t *rest) {
  return splitAtTab(source, first, rest);
}

uint32_t StrWLen(const uint16_t *text) {
  if (!text) return 0;
  uint32_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

int StrWCopy(uint16_t *destination, const uint16_t *source) {
  if (!destination || !source) return kTrvErrNullArgument;
  // The test follows the store, so the terminator is copied too.
  while ((*destination++ = *source++) != 0) {
  }
  return 0;
}

// size is in bytes, and a text that fills the room is left unterminated.
int StrWNCopy(uint16_t *destination, const uint16_t *source, uint32_t size) {
  if (!destination || !source) return kTrvErrNullArgument;
  uint32_t room = size / 2, i = 0;
  for (; i < room && source[i] != 0; ++i) destination[i] = source[i];
  if (i < room) destination[i] = 0;
  return 0;
}

int StrWCmp(const uint16_t *left, const uint16_t *right) {
  // A null text compares as equal to anything.
  if (!left || !right) return 0;
  return compareUnits(left, right, UINT32_MAX);
}

int StrWNCmp(const uint16_t *left, const uint16_t *right, uint32_t count) {
  if (!left || !right) return 0;
  return compareUnits(left, right, count);
}

// An empty pattern matches at the start of a non-empty text, but an empty text gives null for
// every pattern.
uint16_t *StrWStrStr(const uint16_t *text, const uint16_t *pattern) {
  if (!text || !pattern) return nullptr;
  for (const uint16_t *t = text; *t != 0; ++t) {
    uint32_t k = 0;
    while (pattern[k] != 0 && t[k] == pattern[k]) ++k;
    if (pattern[k] == 0) return const_cast<uint16_t *>(t);
  }
  return nullptr;
}

int StrWSplitByDelimiter(const uint16_t *source, uint16_t *first, uint16_t *rest) {
  return splitAtTab(source, first, rest);
}

// digit is left unwritten when the symbol is not hexadecimal.
int HexWSymbolToDigit(const uint16_t *symbol, uint8_t *digit) {
  if (!symbol || !digit) return kTrvErrNullArgument;
  uint16_t u = *symbol;
  if (u >= '0' && u <= '9') *digit = uint8_t(u - '0');
  else if (u >= 'A' && u <= 'F') *digit = uint8_t(u - 'A' + 10);
  else if (u >= 'a' && u <= 'f') *digit = uint8_t(u - 'a' + 10);
  else return kTrvErrBadHex;
  return 0;
}

// Takes at most eight digits, which just fill 32 bits; an empty text succeeds with 0.
int StrWH2I(const uint16_t *text, uint32_t *value) {
  if (!value) return kTrvErrNullArgument;
  *value = 0;
  if (!text) return kTrvErrNullArgument;
  uint32_t n = 0;
  while (n <= 8 && text[n] != 0) ++n;  // stop counting once past the limit
  if (n > 8) return kTrvErrBadHex;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t digit;
    // On a bad digit, value keeps what came before it: "1Ag" leaves 0x1A.
    if (int rc = HexWSymbolToDigit(text + i, &digit)) return rc;
    *value = *value << 4 | digit;
  }
  return 0;
}

}  // extern "C"
