// Text at the layer's edges: UTF-8 in and out, the engine's UTF-16 units
// inside. The engine's own conversions handle no surrogate pairs, so the
// layer converts itself: a character beyond U+FFFF becomes its two
// surrogates going in and one character again coming out.
#ifndef TARVIK_TOOLS_QUERY_TEXT_H
#define TARVIK_TOOLS_QUERY_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::query {

// Strict UTF-8 (no overlong forms, no encoded surrogates, nothing above
// U+10FFFF) as UTF-16 units. False, out holding the units before the fault,
// for text that is not UTF-8.
bool toUnits(std::string_view utf8, std::u16string &out);

// UTF-16 units as UTF-8: a surrogate pair as one character, a lone
// surrogate as U+FFFD.
std::string toUtf8(std::u16string_view units);
// Zero-terminated units (null: "").
std::string toUtf8(const uint16_t *units);

// Zero-terminated units as a string (null: empty); assignUnits reuses out's room.
std::u16string unitsOf(const uint16_t *units);
void assignUnits(std::u16string &out, const uint16_t *units);

inline const uint16_t *raw(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }

// True for units that separate the words of a headword (spaces of any width, tabs, line ends).
bool isSpace(char16_t unit);

}  // namespace tarvik::query

#endif
