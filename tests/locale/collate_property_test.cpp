// Property tests of both comparison families over small generated tables and
// texts. Each generated table also has a model: the list of masses a text
// yields, built independently of the comparison loop; the comparison must
// order texts exactly as their mass lists compare.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tarvik/locale.h"
#include "tests/locale/CompareTables.h"

namespace {

using trvtest::ByteTable;
using trvtest::u16;
using trvtest::u8;
using trvtest::WideTable;

// Each test runs 60 tables with 40 rounds of fresh texts, so 2400 rounds; kTexts counts rounds,
// and a round draws two or three texts.
constexpr int kTables = 60, kTexts = 40;

// The lexicographic order puts a list before its own extensions: {3} against {3, 1} gives -1. The
// result is exactly -1, 0 or 1, so a test can compare it directly and negate it for swapped texts.
template <class T>
int sign(const std::vector<T> &a, const std::vector<T> &b) {
  return a == b ? 0 : std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? -1 : 1;
}

// ---- Wide ------------------------------------------------------------------

struct WideModel {
  WideTable table;
  std::map<char16_t, uint16_t> mass;         // units with an entry; 0 = ignorable
  // Keyed by the first unit; each run is stored whole, first unit included, with its masses.
  std::map<char16_t, std::vector<std::pair<std::u16string, std::vector<uint16_t>>>> runs;
  // 0 stands for no end-of-key unit, since the generated texts contain no unit 0.
  char16_t endOfKey = 0;

  // Walks the text once, taking the longest run at each start letter, and adds up the effective
  // length on the way, so both expectations come from the same choice of elements.
  std::vector<uint16_t> masses(const std::u16string &s, uint32_t *effective = nullptr) const {
    std::vector<uint16_t> out;
    uint32_t eff = 0;
    // The end-of-key test comes before the lookup, because that unit has a mass of its own which
    // must not reach the list.
    for (size_t i = 0; i < s.size() && s[i] != endOfKey;) {
      char16_t u = s[i];
      auto m = mass.find(u);
      if (m == mass.end() || m->second == 0) {
        ++i;
        continue;
      }
      auto r = runs.find(u);
      if (r == runs.end()) {
        out.push_back(m->second);
        ++eff;
        ++i;
        continue;
      }
      const std::pair<std::u16string, std::vector<uint16_t>> *best = nullptr;
      // Near the end of the text compare() sees only the units that are left, so a run longer than
      // the rest cannot match.
      for (const auto &run : r->second)
        if (s.compare(i, run.first.size(), run.first) == 0 && (!best || run.first.size() > best->first.size()))
          best = &run;
      // A letter whose runs all need more units can fail to match: with only "ab" listed, "ac"
      // yields 0xFFFF for the a and the walk goes on at c. The runs' masses stop at 7, so 0xFFFF
      // sorts after them.
      if (!best) {
        out.push_back(0xFFFF);
        ++eff;
        ++i;
        continue;
      }
      out.insert(out.end(), best->second.begin(), best->second.end());
      // A run of n units with k masses counts n + k - 1: two units with three masses count 4, one
      // unit with one mass counts 1.
      eff += uint32_t(best->first.size() + best->second.size() - 1);
      i += best->first.size();
    }
    if (effective) *effective = eff;
    return out;
  }
};

const std::u16string kWideLetters = u"abcdefg";

// Letters of random (often shared) masses, '-' of mass 0, ' ' without an
// entry; some letters start runs of up to maxRun units with up to three masses.
WideModel makeWideModel(std::mt19937 &rng, size_t maxRun, bool withEndOfKey) {
  WideModel m;
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Seven letters share five masses, so at least two letters of each table tie.
  for (char16_t u : kWideLetters) m.mass[u] = uint16_t(pick(1, 5));
  m.mass[u'-'] = 0;
  if (withEndOfKey) {
    m.endOfKey = u'|';
    // The mass is never 0, which would make the unit ignorable and let the walk skip it along with
    // ignorables before it; the model ends the text there in every case.
    m.mass[u'|'] = uint16_t(pick(1, 5));
  }
  for (char16_t u : kWideLetters) {
    if (pick(0, 2) != 0) continue;
    int n = pick(1, 3);
    for (int k = 0; k < n; ++k) {
      std::u16string run(1, u);
      // With maxRun 1 the run is just the letter itself, so it matches wherever the letter stands.
      size_t len = size_t(pick(1, int(maxRun)));
      while (run.size() < len) run += kWideLetters[size_t(pick(0, int(kWideLetters.size()) - 1))];
      auto &list = m.runs[u];
      // Two entries with the same units would leave the choice to the order of the table, which
      // the model does not follow.
      if (std::any_of(list.begin(), list.end(), [&](const auto &r) { return r.first == run; })) continue;
      std::vector<uint16_t> masses(size_t(pick(1, 3)));
      // Masses start at 1 because a 0 among an entry's masses means that no more follow.
      for (uint16_t &x : masses) x = uint16_t(pick(1, 7));
      list.push_back({run, masses});
    }
  }
  for (const auto &[u, mass] : m.mass) m.table.unit(u, mass);
  for (const auto &[u, list] : m.runs)
    for (const auto &[run, masses] : list) {
      // The entry is appended without masses and then filled through back(), so the copy has to
      // follow its run() call directly. At most three of the four slots are written.
      m.table.run(run, {});
      std::copy(masses.begin(), masses.end(), m.table.complex.back().masses);
    }
  m.table.endOfKey = m.endOfKey;
  // Comes last, when the units, the runs and the end-of-key unit are all in place.
  m.table.finish();
  return m;
}

std::u16string randomWideText(std::mt19937 &rng, bool withEndOfKey) {
  // '-' has an entry of mass 0 and ' ' has none, so both kinds of ignorable unit turn up in the
  // texts.
  const std::u16string alphabet = kWideLetters + u"- " + (withEndOfKey ? u"|" : u"");
  std::u16string s(size_t(std::uniform_int_distribution<int>(0, 7)(rng)), u'a');
  for (char16_t &c : s) c = alphabet[size_t(std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(rng))];
  return s;
}

TEST(WideCollationProperties, OrderIsTheOrderOfMassLists) {
  // The fixed seed repeats the same cases with the same standard library, so the table and text
  // numbers in a failure message are enough to find the case again.
  std::mt19937 rng(20240611);
  for (int t = 0; t < kTables; ++t) {
    WideModel m = makeWideModel(rng, 3, t % 2 == 1);
    // The same model is laid out for both lookup modes, and one expected value has to hold for
    // both.
    std::vector<uint8_t> tables[] = {m.table.bytes(), m.table.direct().bytes()};
    for (int i = 0; i < kTexts; ++i) {
      std::u16string a = randomWideText(rng, t % 2 == 1), b = randomWideText(rng, t % 2 == 1);
      uint32_t effective = 0;
      int want = sign(m.masses(a, &effective), m.masses(b));
      for (const std::vector<uint8_t> &table : tables) {
        const void *p = table.data();
        ASSERT_EQ(StrWCMP(u16(a), u16(b), p), want) << "table " << t << " texts " << i;
        ASSERT_EQ(StrWCMP(u16(b), u16(a), p), -want) << "antisymmetry, table " << t;
        ASSERT_EQ(StrWCMP(u16(a), u16(a), p), 0) << "reflexive, table " << t;
        ASSERT_EQ(StrWEffectiveLen(u16(a), p), effective) << "effective length, table " << t;
      }
    }
  }
}

TEST(WideCollationProperties, PrefixesAndIgnorablesWithoutMultiUnitRuns) {
  // Without runs across units, masses of a + x are those of a then x, and an
  // ignorable unit may go anywhere.
  std::mt19937 rng(77);
  for (int t = 0; t < kTables; ++t) {
    // An end-of-key unit in a would hide x, and a run across the join could change the masses of
    // a, so both are left out here.
    WideModel m = makeWideModel(rng, 1, false);
    std::vector<uint8_t> table = m.table.bytes();
    for (int i = 0; i < kTexts; ++i) {
      std::u16string a = randomWideText(rng, false), x = randomWideText(rng, false), b = randomWideText(rng, false);
      ASSERT_EQ(StrWCMP(u16(a), u16(a + x), table.data()), m.masses(x).empty() ? 0 : -1) << "prefix, table " << t;
      std::u16string spaced = a;
      // The position may equal the size, which appends the unit. Odd rounds insert the unit of
      // mass 0, even rounds the one without an entry.
      spaced.insert(size_t(std::uniform_int_distribution<int>(0, int(a.size()))(rng)), 1, i % 2 ? u'-' : u' ');
      ASSERT_EQ(StrWCMP(u16(spaced), u16(b), table.data()), StrWCMP(u16(a), u16(b), table.data()))
          << "ignorable, table " << t;
    }
  }
}

// ---- Byte ------------------------------------------------------------------

struct ByteModel {
  ByteTable table;
  std::map<uint8_t, uint32_t> mass;  // per-byte mass; absent = ignorable or record start
  std::map<uint8_t, std::vector<uint32_t>> single;                         // start byte alone
  std::map<uint8_t, std::map<uint8_t, std::vector<uint32_t>>> pairs;       // start byte + next

  // A start byte always has a record for itself alone, so unlike the wide model this walk needs no
  // case for an unmatched start. The record of two bytes wins when the next byte fits; the last
  // byte of a text can only stand alone.
  std::vector<uint32_t> masses(const std::string &s) const {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
      uint8_t b = uint8_t(s[i]);
      if (auto m = mass.find(b); m != mass.end()) {
        out.push_back(m->second);
        ++i;
        continue;
      }
      auto one = single.find(b);
      if (one == single.end()) {  // ignorable
        ++i;
        continue;
      }
      const std::vector<uint32_t> *got = &one->second;
      size_t len = 1;
      if (auto p = pairs.find(b); p != pairs.end() && i + 1 < s.size())
        if (auto q = p->second.find(uint8_t(s[i + 1])); q != p->second.end()) {
          got = &q->second;
          len = 2;
        }
      out.insert(out.end(), got->begin(), got->end());
      i += len;
    }
    return out;
  }
};

const std::string kByteLetters = "abcdefg";

ByteModel makeByteModel(std::mt19937 &rng) {
  ByteModel m;
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto massList = [&] {
    std::vector<uint32_t> v(size_t(pick(1, 3)));
    // Records draw from the same six values, 0x110 to 0x160, as plain bytes do, so an expansion
    // can tie with a row of single letters.
    for (uint32_t &x : v) x = 0x100 + 0x10 * uint32_t(pick(1, 6));
    return v;
  };
  m.table.entry('-', ByteTable::kIgnorable);
  for (char c : kByteLetters) {
    uint8_t b = uint8_t(c);
    if (pick(0, 2) != 0) {
      m.mass[b] = 0x100 + 0x10 * uint32_t(pick(1, 6));
      m.table.entry(b, m.mass[b]);
      continue;
    }
    // The count before adding is the index of the record added next. If the first start letter
    // adds itself and two pairs as records 0 to 2, the next start letter gets 3.
    m.table.entry(b, m.table.recordCount());  // its records start here, in key order
    m.single[b] = massList();
    m.table.sequence(std::string(1, c), {});
    // The masses of the newest record are the last four words of the table, so they must be filled
    // in before another record is added.
    std::copy(m.single[b].begin(), m.single[b].end(), m.table.words().end() - 4);
    for (char next : kByteLetters)
      if (pick(0, 3) == 0) {
        auto &v = m.pairs[b][uint8_t(next)] = massList();
        m.table.sequence(std::string{c, next}, {});
        std::copy(v.begin(), v.end(), m.table.words().end() - 4);
      }
  }
  return m;
}

std::string randomByteText(std::mt19937 &rng) {
  const std::string alphabet = kByteLetters + "-";
  std::string s(size_t(std::uniform_int_distribution<int>(0, 7)(rng)), 'a');
  for (char &c : s) c = alphabet[size_t(std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(rng))];
  return s;
}

TEST(ByteCollationProperties, OrderIsTheOrderOfMassLists) {
  std::mt19937 rng(4242);
  for (int t = 0; t < kTables; ++t) {
    ByteModel m = makeByteModel(rng);
    for (int i = 0; i < kTexts; ++i) {
      std::string a = randomByteText(rng), b = randomByteText(rng), x = randomByteText(rng);
      int want = sign(m.masses(a), m.masses(b));
      const void *p = m.table.data();
      ASSERT_EQ(StrCMP(u8(a), u8(b), p), want) << "table " << t << " '" << a << "' '" << b << "'";
      ASSERT_EQ(StrCMP(u8(b), u8(a), p), -want) << "antisymmetry, table " << t;
      ASSERT_EQ(StrCMP(u8(a), u8(a), p), 0) << "reflexive, table " << t;
      int32_t lo, ro;
      // Offsets count bytes, not masses, so a text against itself agrees over its whole size,
      // ignorable bytes included.
      ASSERT_EQ(StrPartCMP(u8(a), u8(a), p, &lo, &ro), 0) << "partial reflexive, table " << t;
      ASSERT_EQ(lo, int32_t(a.size()));
      // Ignorable bytes change nothing (a '-' never continues a two-byte element).
      std::string spaced = a;
      spaced.insert(size_t(std::uniform_int_distribution<int>(0, int(a.size()))(rng)), 1, '-');
      // A '-' placed inside a pair splits it: with a record for "ab", "a-b" yields the masses of a
      // alone and then of b. Such texts are passed over.
      if (m.masses(spaced) == m.masses(a)) {
        ASSERT_EQ(StrCMP(u8(spaced), u8(b), p), want) << "ignorable, table " << t;
      }
      // A text sorts before its extensions whose masses extend its own.
      std::vector<uint32_t> ma = m.masses(a), max = m.masses(a + x);
      // The first byte of x can join the last byte of a into a pair with other masses, and then a
      // need not sort first; the check runs only where the masses of a survive as a prefix.
      if (max.size() > ma.size() && std::equal(ma.begin(), ma.end(), max.begin())) {
        ASSERT_EQ(StrCMP(u8(a), u8(a + x), p), -1) << "prefix, table " << t;
      }
    }
  }
}

}  // namespace
