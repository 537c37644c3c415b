// Texts folded by a dictionary's collation, so that every strategy compares
// them as lookups do. The compare table gives each character its masses
// (case, accents and, in imported dictionaries, punctuation folded away;
// ignorable units have none); a folded text is the sequence of those masses,
// with the characters' boundaries kept for wildcards.
//
// Two levels. The collation keys are exactly what the engine's StrWCMP
// compares: two texts compare equal when their collation keys are equal, and
// the lists are sorted by them. The matching keys (what queries compare)
// differ in two ways: kana keep their voicing marks (hiragana and katakana
// still fold together: they sound alike, voiced and unvoiced kana do not),
// and surrogates (the halves of characters beyond U+FFFF, which the table
// lacks or holds ignorable) keep their own value instead of being passed over. Matching keys only ever split the
// collation's classes, so a range of a sorted list found by the collation holds every match.
#ifndef TARVIK_TOOLS_QUERY_FOLD_H
#define TARVIK_TOOLS_QUERY_FOLD_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/collation.h"

namespace tarvik::query {

struct Folded {
  std::vector<uint32_t> keys;       // matching keys
  std::vector<uint16_t> collation;  // collation keys (the masses StrWCMP compares)
  // starts[k] != 0: key k begins a character (or a run of units that
  // collates as one); starts has keys.size() + 1 entries, the last 1.
  std::vector<uint8_t> starts;
  // first[k]: the unit of the text where key k's character begins.
  std::vector<uint32_t> first;
  void clear() {
    keys.clear();
    collation.clear();
    starts.clear();
    first.clear();
  }
};

class Folder {
 public:
  // A wide compare table as the engine holds it (checked when the
  // dictionary was opened); null folds nothing: every unit is its own key.
  // direct, when given, is that table's mass of every unit (massesOf()),
  // looked up instead of searching the table.
  explicit Folder(const void *table = nullptr, const uint16_t *direct = nullptr);

  void fold(std::u16string_view text, Folded &out) const;
  // The text without its ignorable units (punctuation in imported dictionaries).
  std::u16string withoutIgnorable(std::u16string_view text) const;
  const void *table() const { return table_; }
  // The unit's mass (0: ignorable); known false when the table lacks it.
  uint16_t mass(uint16_t unit, bool &known) const;

 private:
  // The complex element at text[i] whose first entry is `first`: its masses
  // (ending at the first 0) and the units it covers.
  size_t complex(std::u16string_view text, size_t i, uint32_t first, uint16_t masses[4]) const;

  const void *table_ = nullptr;
  const uint16_t *direct_ = nullptr;
  const CmpSimpleEntry *simple_ = nullptr;
  const CmpComplexEntry *complex_ = nullptr;
  uint32_t simpleCount_ = 0, complexCount_ = 0, mode_ = 0;
  uint16_t endOfKey_ = 0;
};

// The mass of each of the 65536 units under a wide compare table, 0xFFFF for
// a unit the table lacks: a table of direct lookups, made once per dictionary.
std::vector<uint16_t> massesOf(const void *table);

// Matching keys beyond the 16-bit masses.
constexpr uint32_t kUnknownUnitKey = 0x10000;  // + the unit
constexpr uint32_t kKanaKey = 0x20000;         // + the hiragana unit of a kana

}  // namespace tarvik::query

#endif
