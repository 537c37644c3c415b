// Builders of byte and wide compare tables for tests and benchmarks, so every
// fixture states its collation in a few readable lines.
#ifndef TARVIK_TESTS_LOCALE_COMPARE_TABLES_H
#define TARVIK_TESTS_LOCALE_COMPARE_TABLES_H

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tarvik/locale.h"

namespace trvtest {

inline const uint16_t *u16(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }
inline const uint8_t *u8(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.c_str()); }

// A byte compare table: 256 per-byte entries, a record count, the records.
class ByteTable {
 public:
  static constexpr uint32_t kIgnorable = 0xFFFFFFFF;

  ByteTable() : words_(TRV_BYTE_CMP_ENTRIES + 1, 0) {
    for (uint32_t b = 0; b < 256; ++b) words_[b] = 0x100 + b;  // code order by default
  }
  ByteTable &entry(uint8_t byte, uint32_t value) {
    words_[byte] = value;
    return *this;
  }
  ByteTable &record(uint32_t low, uint32_t high, uint32_t mask, uint32_t length,
                    std::initializer_list<uint32_t> masses) {
    CmpByteRecord r{low, high, mask, length, {0, 0, 0, 0}};
    int k = 0;
    for (uint32_t m : masses) r.masses[k++] = m;
    const auto *w = reinterpret_cast<const uint32_t *>(&r);
    words_.insert(words_.end(), w, w + 8);
    ++words_[TRV_BYTE_CMP_ENTRIES];
    return *this;
  }
  // An element of exactly the given bytes (1 to 4) with up to four masses.
  ByteTable &sequence(const std::string &bytes, std::initializer_list<uint32_t> masses) {
    uint32_t key = 0, mask = 0;
    for (size_t k = 0; k < 4; ++k) {
      key = key << 8 | (k < bytes.size() ? uint8_t(bytes[k]) : 0);
      mask = mask << 8 | (k < bytes.size() ? 0xFF : 0);
    }
    return record(key, key, mask, uint32_t(bytes.size()), masses);
  }
  uint32_t recordCount() const { return words_[TRV_BYTE_CMP_ENTRIES]; }
  const void *data() const { return words_.data(); }
  uint32_t size() const { return uint32_t(4 * words_.size()); }
  std::vector<uint32_t> &words() { return words_; }

 private:
  std::vector<uint32_t> words_;
};

// A wide compare table: header fields, simple and complex entries.
struct WideTable {
  uint32_t mode = TRV_WIDE_CMP_SORTED;
  uint16_t endOfKey = 0;
  std::vector<CmpSimpleEntry> simple;
  std::vector<CmpComplexEntry> complex;

  WideTable &unit(uint16_t u, uint16_t mass) {
    simple.push_back({u, mass});
    return *this;
  }
  WideTable &units(const std::u16string &us, uint16_t mass) {
    for (char16_t u : us) unit(u, mass);
    return *this;
  }
  WideTable &run(const std::u16string &us, std::initializer_list<uint16_t> masses) {
    CmpComplexEntry c{};
    for (size_t k = 0; k < us.size() && k < 4; ++k) c.units[k] = us[k];
    int k = 0;
    for (uint16_t m : masses) c.masses[k++] = m;
    complex.push_back(c);
    return *this;
  }
  // Sorts the entries and marks the complex start units.
  WideTable &finish() {
    CmpWideHeader h = header();
    if (!complex.empty()) {
      CmpSortComplex(complex.data(), uint32_t(complex.size()));
      CmpUpdateIndexes(&h, simple.data(), complex.data());
    }
    CmpSortSimple(simple.data(), uint32_t(simple.size()));
    return *this;
  }
  // The same table indexed directly: entry u is unit u.
  WideTable direct() const {
    WideTable d = *this;
    d.mode = TRV_WIDE_CMP_DIRECT;
    uint32_t n = 0;
    for (const CmpSimpleEntry &e : simple) n = std::max<uint32_t>(n, e.unit + 1u);
    d.simple.assign(n, CmpSimpleEntry{0, 0});
    for (uint32_t u = 0; u < n; ++u) d.simple[u].unit = uint16_t(u);
    for (const CmpSimpleEntry &e : simple) d.simple[e.unit].mass = e.mass;
    return d;
  }
  CmpWideHeader header() const {
    return CmpWideHeader{TRV_WIDE_CMP_HEADER_LENGTH, mode, 0, uint16_t(simple.size()), uint16_t(complex.size()),
                         endOfKey, 0};
  }
  std::vector<uint8_t> bytes() const {
    CmpWideHeader h = header();
    std::vector<uint8_t> out(sizeof h + 4 * simple.size() + 16 * complex.size());
    std::memcpy(out.data(), &h, sizeof h);
    if (!simple.empty()) std::memcpy(out.data() + sizeof h, simple.data(), 4 * simple.size());
    if (!complex.empty()) std::memcpy(out.data() + sizeof h + 4 * simple.size(), complex.data(), 16 * complex.size());
    return out;
  }
};

}  // namespace trvtest

#endif
