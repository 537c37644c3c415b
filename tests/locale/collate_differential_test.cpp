// The comparisons take shortcuts (units passed without a lookup, a loop for
// elements of one mass); this checks them against a plain, step-by-step
// walk over random tables that need not be sorted or consistent: duplicate
// and unsorted units, complex indexes past the end, ignorable and massive
// end-of-key units, unit 0 with a mass. Every table sits in a block of exactly
// its declared size, so the sanitizer build also catches a read past it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tarvik/locale.h"
#include "tests/locale/CompareTables.h"

namespace {

using trvtest::u16;
using trvtest::u8;

// ---- Wide: the plain walk ---------------------------------------------------

struct PlainWide {
  const CmpSimpleEntry *simple;
  const CmpComplexEntry *complex;
  uint32_t simpleCount, complexCount, mode;
  uint16_t endOfKey;

  explicit PlainWide(const uint8_t *table) {
    CmpWideHeader h;
    std::memcpy(&h, table, sizeof h);
    simple = reinterpret_cast<const CmpSimpleEntry *>(table + sizeof h);
    complex = reinterpret_cast<const CmpComplexEntry *>(simple + h.simpleCount);
    simpleCount = h.simpleCount;
    complexCount = h.complexCount;
    mode = h.lookupMode;
    endOfKey = h.endOfKey;
  }

  uint16_t mass(uint16_t u, uint16_t def = 0) const {
    if (mode == TRV_WIDE_CMP_DIRECT) return u < simpleCount ? simple[u].mass : def;
    if (simpleCount == 0) return def;
    uint32_t low = 0, high = simpleCount - 1;
    while (high - low > 1) {
      uint32_t middle = (low + high) / 2;
      if (simple[middle].unit > u) high = middle;
      else if (simple[middle].unit == u) return simple[middle].mass;
      else low = middle;
    }
    if (simple[low].unit == u) return simple[low].mass;
    if (simple[high].unit == u) return simple[high].mass;
    return def;
  }

  uint32_t matchComplex(const uint16_t *text, uint32_t first, uint16_t *masses) const {
    uint32_t bestLen = 0, best = 0;
    for (uint32_t i = first; i < complexCount && complex[i].units[0] == text[0]; ++i) {
      uint32_t n = 1;
      while (n < 4 && text[n - 1] != 0 && complex[i].units[n] == text[n] && text[n] != 0) ++n;
      if ((n == 4 || complex[i].units[n] == 0) && n > bestLen) {
        bestLen = n;
        best = i;
      }
    }
    if (bestLen == 0) {
      masses[0] = TRV_CMP_NO_COMPLEX;
      masses[1] = masses[2] = masses[3] = 0;
      return 1;
    }
    for (int k = 0; k < 4; ++k) masses[k] = complex[best].masses[k];
    return bestLen;
  }

  struct Text {
    const uint16_t *p;
    uint16_t masses[5] = {};
    int cursor = 0;
    uint16_t next() const { return masses[cursor + 1]; }
  };
  bool atEnd(uint16_t u) const { return u == 0 || u == endOfKey; }
  bool ended(const Text &t) const { return atEnd(*t.p) && t.next() == 0; }
  void step(Text &t) const {
    if (t.next() != 0) {
      ++t.cursor;
      return;
    }
    t.cursor = 0;
    uint16_t m = mass(*t.p);
    if (m & TRV_CMP_COMPLEX_FLAG) {
      t.p += matchComplex(t.p, m & 0x7FFF, t.masses);
      return;
    }
    t.masses[0] = m;
    t.masses[1] = t.masses[2] = t.masses[3] = 0;
    ++t.p;
  }

  int compare(const uint16_t *left, const uint16_t *right) const {
    Text l{left}, r{right};
    for (;;) {
      if (ended(l) || ended(r)) break;
      for (Text *t : {&l, &r})
        while (*t->p != 0 && mass(*t->p) == 0) ++t->p;
      if (ended(l) || ended(r)) break;
      step(l);
      step(r);
      uint16_t a = l.masses[l.cursor], b = r.masses[r.cursor];
      if (a != b) return a < b ? -1 : 1;
    }
    if (l.next() != r.next()) return l.next() > r.next() ? 1 : -1;
    for (Text *t : {&l, &r})
      while (!atEnd(*t->p) && mass(*t->p) == 0) ++t->p;
    if (!atEnd(*l.p)) return 1;
    return atEnd(*r.p) ? 0 : -1;
  }
};

// A few units (plus a high one) so that texts share prefixes and the
// generated entries collide.
const uint16_t kUnits[] = {1, 2, 3, 4, 5, 6, 7, 8, 65, 97, 0x3F, 0x7F, 0x141, 0xFFFF};

struct WideSample {
  std::vector<uint8_t> table;
  std::vector<std::u16string> texts;
};

WideSample randomWide(std::mt19937 &rng) {
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  auto unit = [&] { return kUnits[pick(0, std::size(kUnits) - 1)]; };
  uint32_t complexCount = pick(0, 3) == 0 ? 0 : pick(1, 12);
  auto mass = [&]() -> uint16_t {
    switch (pick(0, 9)) {
      case 0: return 0;
      case 1: return uint16_t(TRV_CMP_COMPLEX_FLAG | pick(0, complexCount + 1));  // may point past the end
      case 2: return uint16_t(pick(0, 1) ? 0x7FFF : TRV_CMP_COMPLEX_FLAG | 0x7FFF);
      default: return uint16_t(pick(1, 6));
    }
  };
  trvtest::WideTable t;
  bool direct = pick(0, 2) == 0;
  if (direct) {
    t.mode = TRV_WIDE_CMP_DIRECT;
    uint32_t n = pick(0, 1) ? pick(0, 10) : pick(0x80, 0x150);
    for (uint32_t u = 0; u < n; ++u) t.unit(uint16_t(pick(0, 7) == 0 ? pick(0, 0xFFFF) : u), mass());
  } else {
    t.mode = pick(0, 3) == 0 ? pick(3, 9) : TRV_WIDE_CMP_SORTED;
    uint32_t n = pick(0, 40);
    for (uint32_t k = 0; k < n; ++k) t.unit(pick(0, 12) == 0 ? 0 : unit(), mass());
    if (pick(0, 3) != 0)  // mostly sorted, duplicates kept
      std::stable_sort(t.simple.begin(), t.simple.end(),
                       [](const CmpSimpleEntry &a, const CmpSimpleEntry &b) { return a.unit < b.unit; });
  }
  for (uint32_t k = 0; k < complexCount; ++k) {
    CmpComplexEntry c{};
    uint32_t len = pick(1, 4);
    for (uint32_t i = 0; i < len; ++i) c.units[i] = unit();
    for (uint32_t i = 0, n = pick(0, 4); i < n; ++i) c.masses[i] = uint16_t(pick(0, 5) == 0 ? 0 : pick(1, 6));
    t.complex.push_back(c);
  }
  if (pick(0, 3) != 0) CmpSortComplex(t.complex.data(), uint32_t(t.complex.size()));
  if (pick(0, 2) == 0) {  // point start units at their first entry, as a built table does
    for (CmpSimpleEntry &e : t.simple)
      for (uint32_t k = 0; k < complexCount; ++k)
        if (t.complex[k].units[0] == e.unit) {
          e.mass = uint16_t(TRV_CMP_COMPLEX_FLAG | k);
          break;
        }
  }
  t.endOfKey = pick(0, 2) == 0 ? 0 : unit();
  WideSample s{t.bytes(), {}};
  for (int k = 0; k < 24; ++k) {
    std::u16string text(pick(0, 9), u'\0');
    for (char16_t &c : text) c = char16_t(unit());
    s.texts.push_back(text);
    if (k % 3 == 2 && !text.empty()) {  // pairs that share a prefix, as a search compares
      std::u16string other = text.substr(0, pick(0, uint32_t(text.size())));
      for (uint32_t n = pick(0, 3); n > 0; --n) other += char16_t(unit());
      s.texts.push_back(other);
    }
  }
  return s;
}

// The failing case in a form that can be rebuilt by hand.
std::string describe(const std::vector<uint8_t> &table, const std::u16string &a, const std::u16string &b) {
  PlainWide w(table.data());
  std::ostringstream out;
  out << std::hex << "\nmode " << w.mode << " end-of-key " << w.endOfKey << "\nsimple:";
  for (uint32_t i = 0; i < w.simpleCount; ++i) out << " " << w.simple[i].unit << "=" << w.simple[i].mass;
  out << "\ncomplex:";
  for (uint32_t i = 0; i < w.complexCount; ++i) {
    out << " [";
    for (uint16_t u : w.complex[i].units) out << u << ",";
    out << " ->";
    for (uint16_t m : w.complex[i].masses) out << " " << m;
    out << "]";
  }
  out << "\nleft:";
  for (char16_t c : a) out << " " << unsigned(c);
  out << "\nright:";
  for (char16_t c : b) out << " " << unsigned(c);
  return out.str();
}

TEST(CollationShortcuts, WideCompareMatchesThePlainWalk) {
  std::mt19937 rng(90125);
  for (int round = 0; round < 3000; ++round) {
    WideSample s = randomWide(rng);
    std::vector<uint8_t> exact(s.table);  // no slack after the declared entries
    PlainWide plain(exact.data());
    for (uint32_t u = 0; u < 0x150; ++u)  // a default shows which units have no entry
      ASSERT_EQ(GetMass(uint16_t(u), plain.simple, plain.simpleCount, plain.mode, 0x1234),
                plain.mass(uint16_t(u), 0x1234))
          << "round " << round << " unit " << u;
    for (const std::u16string &a : s.texts)
      for (const std::u16string &b : s.texts) {
        int want = plain.compare(u16(a), u16(b));
        ASSERT_EQ(StrWCMP(u16(a), u16(b), exact.data()), want) << "round " << round << describe(exact, a, b);
      }
  }
}

}  // namespace
