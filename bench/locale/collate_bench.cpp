// The collation compares against the plain compares as their floor, on the
// word pairs a binary search over a sorted word list really compares: every
// (query, probe) pair of a lookup of each word of the list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tarvik/locale.h"
#include "tests/locale/CompareTables.h"

namespace {

using trvtest::ByteTable;
using trvtest::WideTable;

// Headwords as a general dictionary has them: capitals, hyphens, apostrophes,
// spaces, accented letters, long shared prefixes.
const char16_t *const kWords[] = {
    u"a", u"abandon", u"abandoned", u"abandonment", u"abbey", u"ability", u"able", u"aboard", u"about",
    u"above", u"abroad", u"absence", u"absent", u"absolute", u"absolutely", u"absorb", u"abstract", u"academic",
    u"accept", u"acceptable", u"access", u"accident", u"accompany", u"according", u"account", u"accurate",
    u"achieve", u"acid", u"acquire", u"across", u"act", u"action", u"active", u"activity", u"actor", u"actual",
    u"actually", u"add", u"addition", u"address", u"adequate", u"adjust", u"administration", u"admire", u"admit",
    u"adopt", u"adult", u"advance", u"advantage", u"adventure", u"advice", u"advise", u"affair", u"affect",
    u"afford", u"afraid", u"after", u"afternoon", u"afterwards", u"again", u"against", u"age", u"agency", u"agent",
    u"aggressive", u"ago", u"agree", u"agreement", u"ahead", u"aid", u"aim", u"air", u"aircraft", u"airport",
    u"à la carte", u"à propos", u"bank", u"bank holiday", u"banker", u"banking", u"bankrupt", u"bar", u"barely",
    u"bargain", u"barrier", u"base", u"baseball", u"basic", u"basis", u"basket", u"bath", u"bathroom", u"battery",
    u"battle", u"be", u"beach", u"bear", u"beat", u"beautiful", u"beauty", u"because", u"become", u"bed",
    u"bedroom", u"beer", u"before", u"begin", u"beginning", u"behalf", u"behave", u"behaviour", u"behind",
    u"being", u"belief", u"believe", u"bell", u"belong", u"below", u"belt", u"bench", u"bend", u"beneath",
    u"benefit", u"beside", u"best", u"better", u"between", u"beyond", u"bicycle", u"bid", u"big", u"bill",
    u"café", u"cafeteria", u"cake", u"calculate", u"call", u"calm", u"camera", u"camp", u"campaign", u"can",
    u"can't", u"cancel", u"cancer", u"candidate", u"cannot", u"cap", u"capable", u"capacity", u"capital",
    u"captain", u"capture", u"car", u"card", u"care", u"career", u"careful", u"carefully", u"carry", u"case",
    u"cash", u"cast", u"castle", u"cat", u"catch", u"category", u"cattle", u"cause", u"ceiling", u"celebrate",
    u"cell", u"cent", u"central", u"centre", u"century", u"ceremony", u"certain", u"certainly", u"chain",
    u"chair", u"chairman", u"challenge", u"chamber", u"champion", u"chance", u"change", u"channel", u"chapter",
    u"character", u"characteristic", u"charge", u"charity", u"chart", u"chase", u"cheap", u"check", u"cheese",
    u"chef", u"chemical", u"chest", u"chicken", u"chief", u"child", u"childhood", u"children", u"chin", u"chip",
    u"chocolate", u"choice", u"choose", u"church", u"cigarette", u"cinema", u"circle", u"circumstance",
    u"citizen", u"city", u"civil", u"claim", u"class", u"classic", u"classroom", u"clean", u"clear", u"clearly",
    u"daughter", u"day", u"de facto", u"dead", u"deal", u"dear", u"death", u"debate", u"debt", u"decade",
    u"déjà vu", u"decide", u"decision", u"declare", u"decline", u"deep", u"deeply", u"defeat", u"defence",
    u"e-mail", u"each", u"eager", u"ear", u"early", u"earn", u"earth", u"ease", u"easily", u"east", u"eastern",
    u"easy", u"eat", u"economic", u"economy", u"edge", u"edition", u"editor", u"education", u"effect",
    u"effective", u"efficient", u"effort", u"egg", u"either", u"élan", u"elderly", u"elect", u"election",
    u"façade", u"face", u"facility", u"fact", u"factor", u"factory", u"fail", u"failure", u"fair", u"fairly",
    u"faith", u"fall", u"false", u"familiar", u"family", u"famous", u"fan", u"fancy", u"far", u"farm", u"farmer",
    u"Fahrenheit", u"February", u"Friday", u"Gaelic", u"German", u"Germany", u"Greek", u"Œdipus", u"Ægean",
    u"strasse", u"straße", u"strategy", u"stream", u"street", u"strength", u"stress", u"stretch", u"strike",
    u"naïve", u"naive", u"naively", u"née", u"need", u"negative", u"neighbour", u"neither", u"nerve", u"nervous",
    u"o'clock", u"object", u"objective", u"obligation", u"observation", u"observe", u"obtain", u"obvious",
    u"rôle", u"role", u"roll", u"romantic", u"roof", u"room", u"root", u"rope", u"rough", u"round", u"route",
    u"x-ray", u"yacht", u"yard", u"year", u"yellow", u"yes", u"yesterday", u"yet", u"you", u"young", u"zone",
};

// A Latin dictionary's collation: letters caseless, accented letters with
// their base letter, ß and æ, œ expanding to two letters, space, hyphen and
// apostrophe ignorable, digits before letters; Cyrillic letters after them.
WideTable makeWideTable() {
  WideTable t;
  // Letter masses are 10 apart: a is 100, b is 110, z is 350. The other groups fill separate bands
  // around them, punctuation 10 to 41, digits 50 to 59 and Cyrillic 400 to 462, so a new mass must
  // stay inside its band to keep the groups in order.
  auto letter = [](char16_t c) { return uint16_t(100 + 10 * (c - u'a')); };
  // Subtracting 32 turns an ASCII small letter into its capital, and giving both the same mass is
  // what makes the order caseless.
  for (char16_t c = u'a'; c <= u'z'; ++c) t.unit(c, letter(c)).unit(char16_t(c - 32), letter(c));
  for (char16_t c = u'0'; c <= u'9'; ++c) t.unit(c, uint16_t(50 + (c - u'0')));
  for (char16_t c : std::u16string(u" -'")) t.unit(c, 0);
  // Hyphen and apostrophe are left out of this string because they already have mass 0 from the
  // line above. The low five bits give 0 to 31, so @ gets 10 and ? gets 41. Some marks share a
  // mass: ; and [ and { all get 37.
  for (char16_t c : std::u16string(u"!\"#$%&()*+,./:;<=>?@[\\]^_`{|}~")) t.unit(c, uint16_t(10 + (c & 31)));
  const struct {
    const char16_t *accented;
    char16_t base;
  } kAccents[] = {{u"àáâãäåÀÁÂÃÄÅāĀăĂąĄ", u'a'}, {u"çÇćĆčČ", u'c'}, {u"èéêëÈÉÊËēĒęĘěĚ", u'e'},
                  {u"ìíîïÌÍÎÏīĪ", u'i'},       {u"ñÑńŃňŇ", u'n'},  {u"òóôõöøÒÓÔÕÖØōŌőŐ", u'o'},
                  {u"ùúûüÙÚÛÜūŪůŮűŰ", u'u'},    {u"ýÿÝŸ", u'y'},    {u"śŚšŠ", u's'},
                  {u"žŽźŹżŻ", u'z'},            {u"łŁ", u'l'},      {u"ďĎ", u'd'}};
  // Every character of the accented string takes the mass of its base letter: é gets 140, as e
  // does. Words like naïve and naive therefore differ as texts but not in their masses.
  for (const auto &a : kAccents) t.units(a.accented, letter(a.base));
  // The 32 capitals from U+0410 get the even masses 400 to 462, and each small letter, 32 code
  // points higher, gets the mass of its capital.
  for (char16_t c = 0x410; c <= 0x42F; ++c) t.unit(c, uint16_t(400 + 2 * (c - 0x410))).unit(char16_t(c + 32), uint16_t(400 + 2 * (c - 0x410)));
  // These units have no single mass of their own. Their weight comes from the runs added next: ß
  // becomes 280, 280, the masses of s and s, so straße weighs the same as strasse.
  t.unit(u'ß', 0).unit(u'æ', 0).unit(u'Æ', 0).unit(u'œ', 0).unit(u'Œ', 0);
  t.run(u"ß", {letter(u's'), letter(u's')});
  t.run(u"æ", {letter(u'a'), letter(u'e')}).run(u"Æ", {letter(u'a'), letter(u'e')});
  t.run(u"œ", {letter(u'o'), letter(u'e')}).run(u"Œ", {letter(u'o'), letter(u'e')});
  return t.finish();
}

// The byte table of the same collation over Latin-1 bytes.
ByteTable makeByteTable() {
  ByteTable t;
  // The mass sits above a clear low byte: a is 100 << 8 = 25600. The type has to be 32 bits wide
  // because z, 350 << 8 = 89600, does not fit in 16.
  auto letter = [](char c) { return uint32_t(100 + 10 * (c - 'a')) << 8; };
  for (char c = 'a'; c <= 'z'; ++c) t.entry(uint8_t(c), letter(c)).entry(uint8_t(c - 32), letter(c));
  for (char c : std::string(" -'")) t.entry(uint8_t(c), ByteTable::kIgnorable);
  const struct {
    const char *accented;
    char base;
  } kAccents[] = {{"\xE0\xE1\xE2\xE3\xE4\xE5\xC0\xC1\xC2\xC3\xC4\xC5", 'a'}, {"\xE7\xC7", 'c'},
                  {"\xE8\xE9\xEA\xEB\xC8\xC9\xCA\xCB", 'e'},                  {"\xEC\xED\xEE\xEF\xCC\xCD\xCE\xCF", 'i'},
                  {"\xF1\xD1", 'n'}, {"\xF2\xF3\xF4\xF5\xF6\xF8\xD2\xD3\xD4\xD5\xD6\xD8", 'o'},
                  {"\xF9\xFA\xFB\xFC\xD9\xDA\xDB\xDC", 'u'}};
  for (const auto &a : kAccents)
    for (const char *p = a.accented; *p; ++p) t.entry(uint8_t(*p), letter(a.base));
  // The second argument here is a record number, counted in the order of the sequence calls that
  // follow: 0 for 0xDF, 1 for 0xE6 and 0xC6, 2 for 0x9C and 0x8C. Reordering those calls means
  // renumbering these entries.
  t.entry(0xDF, 0).entry(0xE6, 1).entry(0xC6, 1).entry(0x9C, 2).entry(0x8C, 2);  // records below
  t.sequence("\xDF", {letter('s'), letter('s')});
  t.sequence("\xE6", {letter('a'), letter('e')});
  t.sequence("\x9C", {letter('o'), letter('e')});
  return t;
}

// Takes the words by value because it sorts its own copy. Each word is then looked up in the
// sorted list, and each probe of that search is recorded, so a list of N words gives roughly N
// times log2 N pairs.
template <class Text, class Compare>
std::vector<std::pair<Text, Text>> probePairs(std::vector<Text> words, Compare cmp) {
  // The sort is stable so that words the collation holds equal keep their order in the list, which
  // makes the recorded pairs the same on every run.
  std::stable_sort(words.begin(), words.end(), [&](const Text &a, const Text &b) { return cmp(a, b) < 0; });
  std::vector<std::pair<Text, Text>> pairs;
  for (const Text &query : words) {
    size_t lo = 0, hi = words.size();
    while (hi - lo > 1) {
      // With 8 words and the query at index 5, the probes are 4, 6 and 5, the last being the query
      // itself. Index 0 is never probed, since mid is at least 1 while the range holds two or more
      // words.
      size_t mid = (lo + hi) / 2;
      pairs.push_back({query, words[mid]});
      // An equal probe moves lo up, so the search goes on to the last of several equal words
      // instead of stopping at the first hit. The compare takes the probe first, while the stored
      // pair has the query first.
      if (cmp(words[mid], query) <= 0) lo = mid;
      else hi = mid;
    }
  }
  return pairs;
}

// The pairs are built once, on the first call, and the table matters only then: a later call with
// another table gets the same pairs back. Callers therefore all pass the sorted table, and call
// this before their timed loop starts.
const std::vector<std::pair<std::u16string, std::u16string>> &widePairs(const void *table) {
  static const auto pairs = [&] {
    std::vector<std::u16string> words(std::begin(kWords), std::end(kWords));
    return probePairs(words, [&](const std::u16string &a, const std::u16string &b) {
      return StrWCMP(trvtest::u16(a), trvtest::u16(b), table);
    });
  }();
  return pairs;
}

// Built once like the wide pairs, but sorted and searched with the byte compare, so the pairs can
// differ from the wide ones.
const std::vector<std::pair<std::string, std::string>> &bytePairs(const void *table) {
  static const auto pairs = [&] {
    std::vector<std::string> words;
    for (const char16_t *w : kWords) {
      std::u16string s(w);
      // One byte for each UTF-16 unit plus one for the terminator, which the string built from the
      // bare pointer below relies on: café needs 5 bytes.
      std::vector<uint8_t> bytes(s.size() + 1);
      StrUnicode2ANSI(trvtest::u16(s), bytes.data(), uint32_t(bytes.size()), '?', nullptr);
      words.emplace_back(reinterpret_cast<const char *>(bytes.data()));
    }
    return probePairs(words, [&](const std::string &a, const std::string &b) {
      return StrCMP(trvtest::u8(a), trvtest::u8(b), table);
    });
  }();
  return pairs;
}

const WideTable &sortedTable() {
  static const WideTable t = makeWideTable();
  return t;
}
const std::vector<uint8_t> &wideBytes(bool direct) {
  // Both forms are made from the one table on the first call, whichever is asked for. Being
  // static, they keep their place until the program ends, so the benchmarks can hold on to the
  // data pointers.
  static const std::vector<uint8_t> sorted = sortedTable().bytes(), directBytes = sortedTable().direct().bytes();
  return direct ? directBytes : sorted;
}
const ByteTable &byteTable() {
  static const ByteTable t = makeByteTable();
  return t;
}

// One iteration compares the whole list of pairs, so the time per iteration grows with the list.
// The item rate is the figure per single comparison.
template <class Pairs, class F>
void run(benchmark::State &state, const Pairs &pairs, F compare) {
  for (auto _ : state) {
    int sum = 0;
    for (const auto &p : pairs) sum += compare(p.first, p.second);
    // Handing over the sum keeps the compiler from dropping compares whose results nothing else
    // reads.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * pairs.size()));
}

void BM_StrWCmp_floor(benchmark::State &state) {
  // The table only selects the pairs here; the timed compare does not use it.
  run(state, widePairs(wideBytes(false).data()),
      [](const std::u16string &a, const std::u16string &b) { return StrWCmp(trvtest::u16(a), trvtest::u16(b)); });
}
void BM_StrWCMP_sorted(benchmark::State &state) {
  const void *t = wideBytes(false).data();
  run(state, widePairs(t), [t](const std::u16string &a, const std::u16string &b) {
    return StrWCMP(trvtest::u16(a), trvtest::u16(b), t);
  });
}
void BM_StrWCMP_direct(benchmark::State &state) {
  const void *t = wideBytes(true).data();
  // The pairs come from the sorted table although the compare uses the direct one, so both lookup
  // modes are measured on the same work.
  run(state, widePairs(wideBytes(false).data()), [t](const std::u16string &a, const std::u16string &b) {
    return StrWCMP(trvtest::u16(a), trvtest::u16(b), t);
  });
}

// Only the two mass lookups at the first differing units of each pair of
// different texts, the least a comparison of that pair under the table does.
void lookupsAtDifference(benchmark::State &state, bool direct) {
  std::vector<std::pair<uint16_t, uint16_t>> units;
  for (const auto &[a, b] : widePairs(wideBytes(false).data())) {
    // Equal texts have no differing unit to look up. Texts that are equal only under the
    // collation, such as rôle and role, stay in.
    if (a == b) continue;
    // The search stops at the end of the shorter text. For bank and banker it gives 4, so the
    // units are the terminator 0 and e.
    size_t i = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    units.push_back({a[i], b[i]});  // a[size()] is the terminator
  }
  const uint8_t *t = wideBytes(direct).data();
  const auto *header = reinterpret_cast<const CmpWideHeader *>(t);
  // The simple entries start directly behind the header. Their count and lookup mode are read from
  // that same header, which lets one loop serve both forms of the table.
  const auto *entries = reinterpret_cast<const CmpSimpleEntry *>(header + 1);
  for (auto _ : state) {
    unsigned sum = 0;
    for (const auto &[a, b] : units)
      sum += GetMass(a, entries, header->simpleCount, header->lookupMode, 0) +
             GetMass(b, entries, header->simpleCount, header->lookupMode, 0);
    benchmark::DoNotOptimize(sum);
  }
  // An item is a pair, so each one stands for two mass lookups.
  state.SetItemsProcessed(int64_t(state.iterations() * units.size()));
}
void BM_GetMass_sorted_at_difference(benchmark::State &state) { lookupsAtDifference(state, false); }
void BM_GetMass_direct_at_difference(benchmark::State &state) { lookupsAtDifference(state, true); }

void BM_StrCmp_floor(benchmark::State &state) {
  run(state, bytePairs(byteTable().data()),
      [](const std::string &a, const std::string &b) { return StrCmp(trvtest::u8(a), trvtest::u8(b)); });
}
void BM_StrCMP(benchmark::State &state) {
  const void *t = byteTable().data();
  run(state, bytePairs(t),
      [t](const std::string &a, const std::string &b) { return StrCMP(trvtest::u8(a), trvtest::u8(b), t); });
}

// The order of registration does not matter to the results: whichever benchmark runs first builds
// the shared tables and pairs, so a filtered run of just one of them works too.
BENCHMARK(BM_StrWCmp_floor);
BENCHMARK(BM_StrWCMP_sorted);
BENCHMARK(BM_StrWCMP_direct);
BENCHMARK(BM_GetMass_sorted_at_difference);
BENCHMARK(BM_GetMass_direct_at_difference);
BENCHMARK(BM_StrCmp_floor);
BENCHMARK(BM_StrCMP);

}  // namespace
