#include "tools/query/Fold.h"

namespace tarvik::query {

namespace {

// Hiragana U+3041-U+3096 and katakana U+30A1-U+30F6 (the same syllables 0x60 apart).
bool kana(char16_t u) { return (u >= 0x3041 && u <= 0x3096) || (u >= 0x30A1 && u <= 0x30F6); }
char16_t hiragana(char16_t u) { return u >= 0x30A1 ? char16_t(u - 0x60) : u; }

}  // namespace

std::vector<uint16_t> massesOf(const void *table) {
  if (table == nullptr) return {};
  const Folder f(table);
  std::vector<uint16_t> masses(0x10000);
  for (uint32_t u = 0; u < masses.size(); ++u) {
    bool known = false;
    const uint16_t m = f.mass(uint16_t(u), known);
    masses[u] = known ? m : 0xFFFF;
  }
  return masses;
}

Folder::Folder(const void *table, const uint16_t *direct) : table_(table), direct_(direct) {
  if (table == nullptr) return;
  const auto *h = static_cast<const CmpWideHeader *>(table);
  simple_ = reinterpret_cast<const CmpSimpleEntry *>(h + 1);
  simpleCount_ = h->simpleCount;
  complex_ = reinterpret_cast<const CmpComplexEntry *>(simple_ + simpleCount_);
  complexCount_ = h->complexCount;
  mode_ = h->lookupMode;
  endOfKey_ = h->endOfKey;
}

uint16_t Folder::mass(uint16_t unit, bool &known) const {
  // A mass of 0xFFFF cannot come from an entry: it stands for "no entry".
  const uint16_t m = direct_ ? direct_[unit] : GetMass(unit, simple_, simpleCount_, mode_, 0xFFFF);
  known = m != 0xFFFF;
  return known ? m : 0;
}

size_t Folder::complex(std::u16string_view text, size_t i, uint32_t first, uint16_t masses[4]) const {
  // The engine's longest-match rule (its exported GetComplex reads the
  // entries without a bound), here bounded by the table's own count.
  const char16_t u = text[i];
  size_t bestLength = 0;
  uint32_t best = 0;
  for (uint32_t e = first; e < complexCount_ && complex_[e].units[0] == u; ++e) {
    const CmpComplexEntry &c = complex_[e];
    size_t n = 1;
    while (n < 4 && i + n < text.size() && c.units[n] == text[i + n] && text[i + n] != 0) ++n;
    if ((n == 4 || c.units[n] == 0) && n > bestLength) {
      bestLength = n;
      best = e;
    }
  }
  if (bestLength == 0) {
    masses[0] = TRV_CMP_NO_COMPLEX;
    masses[1] = masses[2] = masses[3] = 0;
    return 1;
  }
  for (int k = 0; k < 4; ++k) masses[k] = complex_[best].masses[k];
  return bestLength;
}

void Folder::fold(std::u16string_view text, Folded &out) const {
  out.clear();
  auto add = [&](uint32_t key, bool start, size_t at) {
    out.keys.push_back(key);
    out.starts.push_back(start ? 1 : 0);
    out.first.push_back(uint32_t(at));
  };
  for (size_t i = 0; i < text.size();) {
    const char16_t u = text[i];
    if (u == 0) break;
    if (table_ == nullptr) {
      out.collation.push_back(u);
      add(u, true, i++);
      continue;
    }
    if (u == endOfKey_) break;
    bool known = false;
    const uint16_t m = mass(u, known);
    if (!known || m == 0) {
      // The collation passes over what its table lacks or holds ignorable
      // (imported dictionaries leave punctuation out); a surrogate, half of
      // a character beyond U+FFFF, still counts for matching.
      if (u >= 0xD800 && u <= 0xDFFF) add(kUnknownUnitKey + u, true, i);
      ++i;
      continue;
    }
    if (!(m & TRV_CMP_COMPLEX_FLAG)) {
      out.collation.push_back(m);
      add(kana(u) ? kKanaKey + hiragana(u) : m, true, i++);
      continue;
    }
    uint16_t masses[4];
    const size_t covered = complex(text, i, m & 0x7FFF, masses);
    for (int k = 0; k < 4 && masses[k] != 0; ++k) out.collation.push_back(masses[k]);
    if (kana(u)) {
      // A kana that starts a run (a contraction) still keeps its voicing.
      for (size_t k = 0; k < covered; ++k)
        add(kana(text[i + k]) ? kKanaKey + hiragana(text[i + k]) : text[i + k] + kUnknownUnitKey, true, i + k);
    } else {
      for (int k = 0; k < 4 && masses[k] != 0; ++k) add(masses[k], k == 0, i);
    }
    i += covered;
  }
  out.starts.push_back(1);
}

std::u16string Folder::withoutIgnorable(std::u16string_view text) const {
  std::u16string out;
  for (const char16_t u : text) {
    bool known = false;
    // As the fold passes them over: no mass, or no entry (but surrogates).
    if (table_ == nullptr || mass(u, known) != 0 || (u >= 0xD800 && u <= 0xDFFF)) out.push_back(u);
  }
  return out;
}

}  // namespace tarvik::query
