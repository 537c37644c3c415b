// The collation comparisons of byte and UTF-16 strings. One comparison loop
// serves both families; a Collation<Unit> supplies what differs between them
// (how a table is read, what ends a text, how the last step decides). The
// wide family first runs a leaner loop for the common elements of one unit and
// one mass, and hands over to the shared loop at anything else.
//
// Tables are untrusted: a view takes the counts from the table's own header
// once, and every index read from an entry is checked against them.
#include "tarvik/locale.h"

namespace {

constexpr uint32_t kIgnorableByte = 0xFFFFFFFF;

// One text under comparison: its position and the masses of its current
// element, masses[cursor] being compared. Slot 4 stays 0, so the last mass of
// an element is always followed by an end mark.
template <class Unit, class Mass>
struct Side {
  const Unit *p;
  Mass masses[5] = {};
  int cursor = 0;
  Mass cached = 0;  // mass of the unit at p found by the last skip (wide only)

  bool pending() const { return masses[cursor + 1] != 0; }
  Mass nextPending() const { return masses[cursor + 1]; }
  Mass current() const { return masses[cursor]; }
};

template <class Unit>
class Collation;

// ---- Byte compare table ----------------------------------------------------

template <>
class Collation<uint8_t> {
 public:
  using Mass = uint32_t;
  using Text = Side<uint8_t, Mass>;

  explicit Collation(const void *table)
      : entries_(static_cast<const uint32_t *>(table)),
        count_(entries_[TRV_BYTE_CMP_ENTRIES] & 0xFFFF),
        records_(reinterpret_cast<const CmpByteRecord *>(entries_ + TRV_BYTE_CMP_ENTRIES + 1)) {}
  Collation(const uint32_t *entries, uint32_t count, const CmpByteRecord *records)
      : entries_(entries), count_(count), records_(records) {}

  bool ignorable(uint8_t b) const { return b != 0 && entries_[b] == kIgnorableByte; }
  // A byte that is an element of its own with a mass (never the terminator,
  // which the caller has ruled out).
  bool simple(uint8_t b) const { return entries_[b] > 255 && entries_[b] != kIgnorableByte; }
  bool passesTogether(const uint8_t *a, const uint8_t *) const { return simple(*a); }
  bool atEnd(uint8_t b) const { return b == 0; }
  bool exhausted(const Text &t) const { return *t.p == 0 && !t.pending(); }
  void skip(Text &t) const {
    while (ignorable(*t.p)) ++t.p;
  }

  // Reads the element at t.p (not the terminator) and advances past it.
  void read(Text &t) const {
    uint32_t e = entries_[*t.p];
    t.cursor = 0;
    if (e > 255) {
      t.masses[0] = e;
      t.masses[1] = t.masses[2] = t.masses[3] = 0;
      t.p += 1;
      return;
    }
    t.p += element(t.p, e, t.masses);
  }

  // The element at p whose per-byte entry is the record index first: its
  // masses, and the bytes it covers (1 to 4, never past the terminator).
  uint32_t element(const uint8_t *p, uint32_t first, Mass *masses) const {
    uint32_t key = 0, avail = 0;
    for (int k = 0; k < 4; ++k) {  // bytes past the terminator count as 0
      uint8_t b = avail == uint32_t(k) ? p[k] : 0;
      if (b != 0) ++avail;
      key = key << 8 | b;
    }
    uint32_t i = first;
    while (i < count_ && records_[i].mask != 0 && (records_[i].low & records_[i].mask) <= (key & records_[i].mask))
      ++i;
    uint32_t r = (i > 0 && i - 1 < count_ && matches(records_[i - 1], key)) ? i - 1 : first;
    if (r >= count_ || !matches(records_[r], key)) {
      masses[0] = count_ > 0 ? records_[0].masses[0] : 0;
      masses[1] = masses[2] = masses[3] = 0;
      return 1;
    }
    const CmpByteRecord &rec = records_[r];
    if (rec.masses[1] == 0) {
      uint32_t shift = 8 * rec.length, offset = (key & rec.mask) - (rec.low & rec.mask);
      masses[0] = rec.masses[0] + (rec.length >= 4 ? 0 : offset >> shift);
      masses[1] = masses[2] = masses[3] = 0;
    } else {
      for (int k = 0; k < 4; ++k) masses[k] = rec.masses[k];
    }
    return rec.length == 0 ? 1 : rec.length < avail ? rec.length : avail;
  }

  int finish(Text &l, Text &r) const {
    skip(l);
    skip(r);
    if (*l.p != *r.p) return *l.p != 0 ? 1 : -1;
    Mass pl = l.nextPending(), pr = r.nextPending();
    return pl == pr ? 0 : pl > pr ? 1 : -1;
  }

  uint32_t entry(uint8_t b) const { return entries_[b]; }

 private:
  static bool matches(const CmpByteRecord &rec, uint32_t key) {
    uint32_t m = rec.mask, k = key & m;
    return (rec.low & m) <= k && k <= (rec.high & m);
  }

  const uint32_t *entries_;
  uint32_t count_;
  const CmpByteRecord *records_;
};

// ---- Wide compare table -----------------------------------------------------

uint16_t lookupMass(uint16_t unit, const CmpSimpleEntry *entries, uint32_t count, uint32_t mode, uint16_t def) {
  if (mode == TRV_WIDE_CMP_DIRECT) return unit < count ? entries[unit].mass : def;
  if (count == 0) return def;
  uint32_t low = 0, high = count - 1;
  while (high - low > 1) {
    uint32_t middle = (low + high) / 2;
    uint16_t u = entries[middle].unit;
    if (u == unit) return entries[middle].mass;
    high = u > unit ? middle : high;  // written so that it compiles without a branch
    low = u > unit ? low : middle;
  }
  if (entries[low].unit == unit) return entries[low].mass;
  if (entries[high].unit == unit) return entries[high].mass;
  return def;
}

// Longest complex entry from first on (while the first unit is text[0] and
// entries remain) that matches text; the first on a tie.
uint16_t matchComplex(const uint16_t *text, uint32_t first, uint16_t *masses, const CmpComplexEntry *entries,
                      uint32_t count) {
  uint16_t u = text[0];
  uint32_t bestLen = 0, best = 0;
  for (uint32_t i = first; i < count && entries[i].units[0] == u; ++i) {
    const CmpComplexEntry &c = entries[i];
    uint32_t n = 1;
    // text[n] is read only after text[n - 1] agreed and was not 0
    while (n < 4 && c.units[n] == text[n] && text[n] != 0) ++n;
    if ((n == 4 || c.units[n] == 0) && n > bestLen) {
      bestLen = n;
      best = i;
    }
  }
  if (bestLen == 0) {
    masses[0] = TRV_CMP_NO_COMPLEX;
    masses[1] = masses[2] = masses[3] = 0;
    return 1;
  }
  for (int k = 0; k < 4; ++k) masses[k] = entries[best].masses[k];
  return uint16_t(bestLen);
}

template <>
class Collation<uint16_t> {
 public:
  using Mass = uint16_t;
  using Text = Side<uint16_t, Mass>;

  explicit Collation(const void *table) {
    const auto *h = static_cast<const CmpWideHeader *>(table);
    simple_ = reinterpret_cast<const CmpSimpleEntry *>(h + 1);
    simpleCount_ = h->simpleCount;
    complex_ = reinterpret_cast<const CmpComplexEntry *>(simple_ + simpleCount_);
    complexCount_ = h->complexCount;
    mode_ = h->lookupMode;
    endOfKey_ = h->endOfKey;
  }

  uint16_t mass(uint16_t unit) const { return lookupMass(unit, simple_, simpleCount_, mode_, 0); }
  bool direct() const { return mode_ == TRV_WIDE_CMP_DIRECT; }
  const CmpSimpleEntry *simpleEntries() const { return simple_; }
  uint32_t simpleCount() const { return simpleCount_; }
  bool atEnd(uint16_t u) const { return u == 0 || u == endOfKey_; }
  // A unit with a mass of its own (the caller has ruled out the ends).
  bool simple(uint16_t u) const {
    uint16_t m = mass(u);
    return m != 0 && !(m & TRV_CMP_COMPLEX_FLAG);
  }
  // True when the equal units at a and b (no mass pending on either text)
  // give both texts the same element and leave them in step. A unit that no
  // run of two or more units starts with is always a one-unit element, so its
  // mass need not be looked up. Only a unit of one mass may be passed right
  // before an end of either text: the walk would otherwise stop there, where
  // the skip that follows an ignorable unit or a pending mass runs on past an
  // ignorable end-of-key unit of the other text.
  bool passesTogether(const uint16_t *a, const uint16_t *b) const {
    uint16_t u = *a;
    if (atEnd(a[1]) || atEnd(b[1])) return simple(u);
    return mayStartRun(u) ? simple(u) : true;
  }

  // Whether some complex entry of two or more units starts with u: a filter
  // by the low six bits of the first units, built on first use; a table of
  // many complex entries is not scanned and every unit may start a run.
  bool mayStartRun(uint16_t u) const {
    if (!runStartsKnown_) {
      runStartsKnown_ = true;
      runStarts_ = complexCount_ > kRunScanLimit ? ~uint64_t(0) : 0;
      for (uint32_t i = 0; i < complexCount_ && complexCount_ <= kRunScanLimit; ++i)
        if (complex_[i].units[1] != 0) runStarts_ |= uint64_t(1) << (complex_[i].units[0] & 63);
    }
    return (runStarts_ >> (u & 63)) & 1;
  }
  bool exhausted(const Text &t) const { return atEnd(*t.p) && !t.pending(); }

  // Skips units of mass 0, stopping only at the terminator; keeps the mass of
  // the unit reached for read().
  void skip(Text &t) const {
    for (; *t.p != 0; ++t.p)
      if ((t.cached = mass(*t.p)) != 0) return;
    t.cached = 0;
  }
  // Skips units of mass 0, stopping at the terminator and the end-of-key unit.
  void skipToEnd(Text &t) const {
    while (!atEnd(*t.p) && mass(*t.p) == 0) ++t.p;
  }

  // Reads the element at t.p, whose mass skip() left in t.cached.
  uint32_t read(Text &t) const {
    t.cursor = 0;
    uint32_t n = element(t.p, t.cached, t.masses);
    t.p += n;
    return n;
  }
  uint32_t element(const uint16_t *p, uint16_t m, Mass *masses) const {
    if (!(m & TRV_CMP_COMPLEX_FLAG)) {
      masses[0] = m;
      masses[1] = masses[2] = masses[3] = 0;
      return 1;
    }
    return matchComplex(p, m & 0x7FFF, masses, complex_, complexCount_);
  }

  int finish(Text &l, Text &r) const {
    Mass pl = l.nextPending(), pr = r.nextPending();
    if (pl != pr) return pl > pr ? 1 : -1;
    skipToEnd(l);
    skipToEnd(r);
    if (!atEnd(*l.p)) return 1;
    return atEnd(*r.p) ? 0 : -1;
  }

 private:
  static constexpr uint32_t kRunScanLimit = 64;
  const CmpSimpleEntry *simple_;
  const CmpComplexEntry *complex_;
  uint32_t simpleCount_, complexCount_, mode_;
  uint16_t endOfKey_;
  mutable bool runStartsKnown_ = false;
  mutable uint64_t runStarts_ = 0;
};

// Takes the next mass of a text: a pending one of its element, else the first
// of the element read at its position.
template <class Unit>
void advance(const Collation<Unit> &c, typename Collation<Unit>::Text &t) {
  if (t.pending()) ++t.cursor;
  else c.read(t);
}

// The comparison loop shared by both families.
template <class Unit>
int collate(const Unit *left, const Unit *right, const Collation<Unit> &c) {
  typename Collation<Unit>::Text l{left}, r{right};
  for (;;) {
    if (c.exhausted(l) || c.exhausted(r)) break;
    // Equal units that make equal one-unit elements: take them on both at once.
    if (!l.pending() && !r.pending() && *l.p == *r.p) {
      const Unit *a = l.p, *b = r.p;
      while (*a == *b && !c.atEnd(*a) && c.passesTogether(a, b)) {
        ++a;
        ++b;
      }
      if (a != l.p) {
        l.p = a;
        r.p = b;
        continue;
      }
    }
    c.skip(l);
    c.skip(r);
    if (c.exhausted(l) || c.exhausted(r)) break;
    advance(c, l);
    advance(c, r);
    if (l.current() != r.current()) return l.current() < r.current() ? -1 : 1;
  }
  return c.finish(l, r);
}

// Kept out of line so that the loop below stays in registers.
[[gnu::noinline]] int finishWide(const uint16_t *a, const uint16_t *b, const Collation<uint16_t> &c) {
  return collate(a, b, c);
}

// Mass lookups with the table's mode fixed, for the loop below.
struct DirectMasses {
  static constexpr bool kCheap = true;  // cheaper than the run-start filter
  const CmpSimpleEntry *entries;
  uint32_t count;
  uint16_t operator()(uint16_t unit) const { return unit < count ? entries[unit].mass : 0; }
};
struct SortedMasses {
  static constexpr bool kCheap = false;
  const CmpSimpleEntry *entries;
  uint32_t count;
  uint16_t operator()(uint16_t unit) const { return lookupMass(unit, entries, count, TRV_WIDE_CMP_SORTED, 0); }
};

// The wide comparison. While neither text has a mass pending and both read
// elements of one unit and one mass, a step of the loop is only the skip, two
// lookups and a compare, done here without the per-text state; at a complex
// start unit or an end, collate() goes on from the same positions.
template <class Masses>
int collateWide(const uint16_t *a, const uint16_t *b, const Collation<uint16_t> &c, Masses mass) {
  for (;;) {
    uint16_t ua = *a, ub = *b, ma, mb;
    if (ua == ub) {
      if (c.atEnd(ua)) return 0;
      if constexpr (Masses::kCheap) {
        ma = mb = mass(ua);
        if (ma != 0 && !(ma & TRV_CMP_COMPLEX_FLAG)) {
          ++a;
          ++b;
          continue;
        }
      } else {
        if (!c.atEnd(a[1]) && !c.atEnd(b[1]) && !c.mayStartRun(ua)) {
          ++a;
          ++b;
          continue;
        }
        ma = mb = mass(ua);
      }
    } else {
      if (c.atEnd(ua) || c.atEnd(ub)) break;
      ma = mass(ua);
      mb = mass(ub);
    }
    while (ma == 0 && *++a != 0) ma = mass(*a);
    while (mb == 0 && *++b != 0) mb = mass(*b);
    if (c.atEnd(*a) || c.atEnd(*b) || ((ma | mb) & TRV_CMP_COMPLEX_FLAG)) break;
    if (ma != mb) return ma < mb ? -1 : 1;
    ++a;
    ++b;
  }
  return finishWide(a, b, c);
}

}  // namespace

extern "C" {

int StrCMP(const uint8_t *left, const uint8_t *right, const void *table) {
  if (!table) return StrCmp(left, right);
  return collate(left, right, Collation<uint8_t>(table));
}

int StrPartCMP(const uint8_t *left, const uint8_t *right, const void *table, int32_t *leftOffset,
               int32_t *rightOffset) {
  const Collation<uint8_t> c(table);
  Collation<uint8_t>::Text l{left}, r{right};
  auto report = [&] {
    *leftOffset = int32_t(l.p - left);
    *rightOffset = int32_t(r.p - right);
  };
  for (;;) {
    report();
    if (c.exhausted(l) || c.exhausted(r)) break;
    if (c.ignorable(*l.p) || c.ignorable(*r.p)) {  // ignorable bytes must agree exactly
      if (*l.p != *r.p) break;
      ++l.p;
      ++r.p;
      continue;
    }
    advance(c, l);
    advance(c, r);
    if (l.current() != r.current()) return l.current() < r.current() ? -1 : 1;
  }
  report();
  if (*l.p == *r.p) return 0;
  return *l.p != 0 ? 1 : -1;
}

void GetCmp(const uint8_t *text, uint32_t firstRecord, uint32_t *length, const CmpByteRecord *records,
            uint32_t *masses) {
  // The record count is the word before the record list.
  const uint32_t *count = reinterpret_cast<const uint32_t *>(records) - 1;
  const Collation<uint8_t> c(count - TRV_BYTE_CMP_ENTRIES, *count & 0xFFFF, records);
  *length = c.element(text, firstRecord, masses);
}

int ChrCMP(uint8_t left, uint8_t right, const uint32_t *entries) {
  uint32_t l = entries ? entries[left] : left, r = entries ? entries[right] : right;
  return l == r ? 0 : l > r ? 1 : -1;
}

int StrWCMP(const uint16_t *left, const uint16_t *right, const void *table) {
  if (!table) return int(int16_t(StrWCmp(left, right)));
  const Collation<uint16_t> c(table);
  if (c.direct()) return collateWide(left, right, c, DirectMasses{c.simpleEntries(), c.simpleCount()});
  return collateWide(left, right, c, SortedMasses{c.simpleEntries(), c.simpleCount()});
}

uint16_t GetMass(uint16_t unit, const CmpSimpleEntry *entries, uint32_t count, uint32_t mode, uint16_t def) {
  return lookupMass(unit, entries, count, mode, def);
}

uint16_t GetComplex(const uint16_t *text, uint32_t first, uint16_t *masses, const CmpComplexEntry *entries) {
  return matchComplex(text, first, masses, entries, UINT32_MAX);
}

uint32_t StrWEffectiveLen(const uint16_t *text, const void *table) {
  if (!table) return StrWLen(text);
  const Collation<uint16_t> c(table);
  Collation<uint16_t>::Text t{text};
  uint32_t n = 0;
  for (;;) {
    if (c.exhausted(t)) break;
    c.skip(t);
    if (c.exhausted(t)) break;
    if (t.pending()) {
      ++t.cursor;
      ++n;
    } else {
      n += c.read(t);
    }
  }
  return n;
}

int StrSimpleW(const uint16_t *text, uint16_t *output, const void *table) {
  if (!text || !output) return 0;
  if (table) {
    const Collation<uint16_t> c(table);
    const uint16_t *p = text;
    for (;;) {
      while (!c.atEnd(*p) && c.mass(*p) == 0) ++p;
      if (c.atEnd(*p)) break;
      uint16_t masses[4];
      for (uint32_t n = c.element(p, c.mass(*p), masses); n > 0; --n) *output++ = *p++;
    }
  }
  *output = 0;
  return 0;
}

}  // extern "C"
