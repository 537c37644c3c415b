/*
 * Computes dictionary entries by number from the word count, the seed and the number, and writes
 * them as TSV or JSON Lines. The constructor lays the word classes end to end over [0, words) and
 * gives each a key; the methods only read these. entry() permutes its number, finds the class
 * holding the result, permutes again inside the class and spells the value as syllables. A Draw
 * stream seeded for that entry alone then decides the article, so entries can be made in any
 * order, while the order of draws within one entry shapes its text.
 */
#include "tools/synth/SynthDict.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace trvtools::synth {
namespace {

// ---- Randomness ---------------------------------------------------------------

uint64_t mix(uint64_t x) {
  // Each step can be undone modulo 2^64 (an addition, xors with a right shift, products with odd
  // numbers), so distinct inputs give distinct results. The class keys differ from one another for
  // that reason.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A small stream of numbers for one entry.
struct Draw {
  // Both the last number handed out and the source of the next, so adding or dropping one draw
  // changes every later choice of the entry.
  uint64_t state;
  uint64_t next() { return state = mix(state); }
  // n must not be 0.
  uint32_t below(uint32_t n) { return uint32_t(next() % n); }
  bool chance(uint32_t percent) { return below(100) < percent; }
};

// A permutation of [0, m): a four-round Feistel network over the next even
// power of two, walked until it lands inside.
uint64_t permute(uint64_t x, uint64_t m, uint64_t key) {
  // x must be below m: the walk is sure to end only because a permutation's cycle leads back to
  // its start, which lies inside.
  if (m <= 1) return 0;
  // The width is even so that both halves are equal. For m = 100, 6 bits give only 64 numbers, so
  // it takes 8 bits, halves of 4 and a mask of 15. The range stays below 4 * m, which keeps the
  // average walk short.
  unsigned bits = 2;
  while (bits < 64 && (uint64_t(1) << bits) < m) bits += 2;
  const unsigned half = bits / 2;
  const uint64_t mask = (uint64_t(1) << half) - 1;
  do {
    uint64_t l = x >> half, r = x & mask;
    for (uint64_t round = 0; round < 4; ++round) {
      // f need not be invertible: r passes on unchanged as the next l, so each round can be
      // undone, and the whole stays a permutation whatever mix() returns.
      const uint64_t f = mix(r ^ (key + round * 0x632BE59BD9B4E019ull)) & mask;
      const uint64_t t = l ^ f;
      l = r;
      r = t;
    }
    x = l << half | r;
  } while (x >= m);
  return x;
}

// ---- English-like headwords ---------------------------------------------------

// An onset is a whole run of consonants and a vowel a whole run of vowels,
// so a word splits into its syllables one way only.
constexpr std::array<std::string_view, 42> kOnsets = {
    "b", "bl", "br", "c",  "ch", "cl", "cr", "d",  "dr", "f",  "fl", "fr", "g",   "gl",
    "gr", "h", "j",  "k",  "l",  "m",  "n",  "p",  "pl", "pr", "r",  "s",  "sc",  "sh",
    "sk", "sl", "sm", "sn", "sp", "st", "str", "t", "th", "tr", "v",  "w",  "wh", "z"};
constexpr std::array<std::string_view, 10> kVowels = {"a", "e", "i", "o", "u", "ai", "ea", "ee", "oo", "ou"};
constexpr std::array<std::string_view, 5> kAccented = {"é", "è", "à", "ü", "ö"};
constexpr std::array<std::string_view, 14> kCodas = {"", "n", "r", "s", "t", "l", "m", "nd", "ng", "nt", "st", "ck", "rd", "x"};

enum Shape : uint8_t { kPlain, kCapital, kAccent, kPhrase, kHyphen };

// The vowels of syllable s of k: an accented word has one of the accented
// vowels last, and only there.
size_t vowelsOf(unsigned s, unsigned k, bool accentLast) {
  return accentLast && s + 1 == k ? kAccented.size() : kVowels.size();
}

// Words of k syllables: the first may start with a vowel.
uint64_t wordCapacity(unsigned k, bool accentLast = false) {
  // One syllable gives 14 codas * 43 onsets * 10 vowels = 6020 words, the 43rd onset being none at
  // all. Each further syllable multiplies by 42 * 10, so two give 2528400.
  uint64_t c = kCodas.size();
  for (unsigned s = 0; s < k; ++s) c *= (s == 0 ? kOnsets.size() + 1 : kOnsets.size()) * vowelsOf(s, k, accentLast);
  return c;
}

// Reads v as a number of mixed radix: the coda is the lowest digit, then come onset and vowel of
// each syllable. With one syllable, v = 15 gives coda 1 "n", then 15 / 14 = 1 gives onset "b" and
// vowel 0 "a": "ban". The radices must match wordCapacity(), or two values below the capacity
// could spell one word. What is left of v at the end is dropped.
void appendWord(std::string &out, uint64_t v, unsigned syllables, bool accentLast) {
  const std::string_view coda = kCodas[v % kCodas.size()];
  v /= kCodas.size();
  for (unsigned s = 0; s < syllables; ++s) {
    const size_t onsets = s == 0 ? kOnsets.size() + 1 : kOnsets.size();
    const size_t onset = v % onsets;
    v /= onsets;
    if (s > 0)
      out += kOnsets[onset];
    else if (onset > 0)
      out += kOnsets[onset - 1];
    const bool accented = accentLast && s + 1 == syllables;
    const size_t vowels = vowelsOf(s, syllables, accentLast), vowel = v % vowels;
    v /= vowels;
    out += accented ? kAccented[vowel] : kVowels[vowel];
  }
  out += coda;
}

// ---- German-like translations -------------------------------------------------

constexpr std::array<std::string_view, 29> kGermanOnsets = {
    "",  "b",  "d",  "f",  "g",   "h",  "k",  "l",  "m",  "n",  "p",  "r",  "s",  "t",   "w",
    "z", "sch", "st", "sp", "pf", "kr", "gr", "br", "tr", "fl", "bl", "kl", "schw", "str"};
// Repeated entries weigh the draw: "e" stands three times among the 16. The codas and noun endings
// repeat the empty string to the same effect.
constexpr std::array<std::string_view, 16> kGermanVowels = {"a", "e", "i", "o", "u", "ä", "ö",  "ü",
                                                            "au", "ei", "ie", "eu", "a", "e", "e", "i"};
constexpr std::array<std::string_view, 19> kGermanCodas = {"",  "n",  "r",  "s", "t", "ch", "ng", "nd", "ß", "ck",
                                                           "ll", "tz", "rt", "m", "l", "cht", "",  "",   "n"};
constexpr std::array<std::string_view, 6> kNounEndings = {"", "", "ung", "heit", "er", "chen"};
constexpr std::array<std::string_view, 3> kGenders = {" {m}", " {f}", " {n}"};

// Never empty, since every vowel has at least one letter; translation() relies on that when it
// changes s[0].
std::string germanStem(Draw &d, unsigned syllables) {
  std::string s;
  for (unsigned k = 0; k < syllables; ++k) {
    s += kGermanOnsets[d.below(kGermanOnsets.size())];
    s += kGermanVowels[d.below(kGermanVowels.size())];
  }
  s += kGermanCodas[d.below(kGermanCodas.size())];
  return s;
}

enum WordClass { kNoun, kVerb, kAdjective, kAdverb };
// Indexed by WordClass, so the order must follow the enum.
constexpr std::array<std::string_view, 4> kClassNames = {"n.", "v.", "adj.", "adv."};

std::string translation(Draw &d, WordClass c) {
  std::string s = germanStem(d, 1 + d.below(3));
  switch (c) {
    case kNoun:
      s += kNounEndings[d.below(kNounEndings.size())];
      s[0] = char(std::toupper(uint8_t(s[0])));  // an umlaut at the start stays small
      return s + std::string(kGenders[d.below(kGenders.size())]);
    case kVerb:
      return s + "en";
    case kAdjective:
      return s + (d.chance(30) ? "ig" : "");
    case kAdverb:
      return s + "lich";
  }
  return s;
}

// A rough pronunciation of an English-like word, stressed on the first of
// several syllables.
std::string pronounce(std::string_view w) {
  struct Rule {
    std::string_view from, to;
    bool vowel;
  };
  // The first match wins, so the two-letter spellings must stand before their single letters: with
  // "c" ahead of "ch", "ch" would never be found.
  static constexpr Rule kRules[] = {
      {"th", "θ", false},  {"sh", "ʃ", false},  {"ch", "tʃ", false}, {"ng", "ŋ", false},  {"ck", "k", false},
      {"wh", "w", false},  {"c", "k", false},   {"x", "ks", false},  {"ee", "iː", true},  {"ea", "iː", true},
      {"oo", "uː", true},  {"ou", "aʊ", true},  {"ai", "eɪ", true},  {"oa", "əʊ", true},  {"io", "aɪə", true},
      {"a", "æ", true},    {"e", "ɛ", true},    {"i", "ɪ", true},    {"o", "ɒ", true},    {"u", "ʌ", true},
      {"é", "eɪ", true},   {"è", "ɛ", true},    {"à", "ɑː", true},   {"ü", "yː", true},   {"ö", "øː", true}};
  std::string out = "/";
  unsigned vowels = 0;
  for (size_t i = 0; i < w.size();) {
    const Rule *rule = nullptr;
    for (const Rule &r : kRules)
      if (w.compare(i, r.from.size(), r.from) == 0) {
        rule = &r;
        break;
      }
    if (rule) {
      out += rule->to;
      vowels += rule->vowel;
      i += rule->from.size();
    } else {
      // Consonants without a rule, spaces and hyphens pass through here. The accented letters take
      // two bytes each but have rules, so they are never split.
      out += char(std::tolower(uint8_t(w[i++])));
    }
  }
  // Position 1 is just after the opening slash. A phrase is transcribed as one word and gets a
  // single mark.
  if (vowels > 1) out.insert(1, "ˈ");
  return out + "/";
}

std::string pluralOf(const std::string &w) {
  const bool sibilant = w.ends_with("s") || w.ends_with("x") || w.ends_with("sh") || w.ends_with("ch");
  return w + (sibilant ? "es" : "s");
}

// Escapes only quotes and backslashes. Control characters would pass through raw, so s must hold
// none; the syllable tables have none.
void jsonString(std::string &out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

SynthDictionary::SynthDictionary(uint64_t words, uint64_t seed) : words_(words), seed_(seed) {
  // Shares of the dictionary in hundredths of a percent; each class holds at
  // most half of what its shape can spell, and what does not fit goes to the
  // long words, whose room is vast.
  struct Plan {
    Shape shape;
    uint8_t first, second;
    uint32_t share;
  };
  static constexpr Plan kPlans[] = {
      {kPlain, 1, 0, 200},    {kPlain, 2, 0, 3000},   {kPlain, 3, 0, 3000},  {kPlain, 5, 0, 300},
      {kCapital, 2, 0, 400},  {kCapital, 3, 0, 400},  {kAccent, 2, 0, 100},  {kAccent, 3, 0, 100},
      {kPhrase, 1, 1, 100},   {kPhrase, 1, 2, 300},   {kPhrase, 2, 2, 400},  {kPhrase, 2, 3, 300},
      {kPhrase, 3, 2, 200},   {kHyphen, 1, 2, 100},   {kHyphen, 2, 2, 200},  {kPlain, 4, 0, 0}};  // the rest
  uint64_t begin = 0;
  for (const Plan &p : kPlans) {
    Class c{p.shape, p.first, p.second, begin, 0, 0, 0};
    // A phrase has one value for every pair of words, so the capacities multiply; a second count
    // of 0 means a single word.
    c.capacity = wordCapacity(p.first, p.shape == kAccent) * (p.second ? wordCapacity(p.second) : 1);
    // Shape and syllable counts occupy separate bits, so each class gets its own key and its own
    // permutation.
    c.key = mix(seed ^ (uint64_t(p.shape) << 40 | uint64_t(p.first) << 32 | p.second));
    const uint64_t left = words - begin;
    // Splitting words into quotient and remainder avoids overflow in words * share. With 1000000
    // words the one-syllable class would get 100 * 200 = 20000, but half its capacity is 3010, so
    // it stops there. A share of 0 takes everything left and must therefore come last; it is not
    // capped, so its capacity has to exceed any size asked for.
    c.count = p.share ? std::min({words / 10000 * p.share + words % 10000 * p.share / 10000, c.capacity / 2, left})
                      : left;
    classes_.push_back(c);
    begin += c.count;
  }
}

std::string SynthDictionary::word(const Class &c, uint64_t value) const {
  // value is below the class's count but lands anywhere in its capacity, so even a small
  // dictionary draws on all the spellings of the class.
  const uint64_t v = permute(value, c.capacity, c.key);
  std::string w;
  switch (c.shape) {
    case kPlain:
    case kCapital:
    case kAccent:
      appendWord(w, v, c.first, c.shape == kAccent);
      // A capitalised word starts with an ASCII letter, because accents occur only in the accented
      // shape.
      if (c.shape == kCapital) w[0] = char(std::toupper(uint8_t(w[0])));
      break;
    case kPhrase:
    case kHyphen: {
      // The remainder picks the first word and the quotient the second, undoing the product of
      // capacities made in the constructor.
      const uint64_t firstCapacity = wordCapacity(c.first);
      appendWord(w, v % firstCapacity, c.first, false);
      w += c.shape == kPhrase ? ' ' : '-';
      appendWord(w, v / firstCapacity, c.second, false);
      break;
    }
  }
  return w;
}

const SynthDictionary::Class &SynthDictionary::classOf(uint64_t i, uint64_t &value) const {
  const uint64_t v = permute(i, words_, mix(seed_));
  for (const Class &k : classes_)
    if (v >= k.begin && v - k.begin < k.count) {
      value = v - k.begin;
      return k;
    }
  value = 0;
  return classes_.front();  // not reached: the classes cover [0, words)
}

// Takes the same two steps as entry(), so both give the same headword for i.
std::string SynthDictionary::headword(uint64_t i) const {
  uint64_t v;
  const Class &c = classOf(i, v);
  return word(c, v);
}

void SynthDictionary::entry(uint64_t i, SynthEntry &out) const {
  uint64_t v;
  const Class *c = &classOf(i, v);
  out.headword = word(*c, v);
  // Seeded from the seed and i alone, so no entry depends on one made before it.
  Draw d{mix(seed_ * 0x2545F4914F6CDD1Dull ^ i)};
  // Mostly nouns, as in a real dictionary; phrases always.
  static constexpr WordClass kClasses[] = {kNoun, kNoun, kNoun, kNoun, kNoun, kVerb, kVerb, kAdjective, kAdjective,
                                           kAdverb};
  // For phrases and hyphenated words the class is fixed and no number is drawn.
  const WordClass wc = c->shape == kPhrase || c->shape == kHyphen ? kNoun : kClasses[d.below(10)];
  out.pronunciation = pronounce(out.headword) + " " + std::string(kClassNames[wc]);
  // The callers reuse one SynthEntry, and the translations are appended, so the previous entry's
  // text must go first.
  out.translations.clear();
  const unsigned n = 1 + d.below(4);
  for (unsigned k = 0; k < n; ++k) {
    if (k) out.translations += ", ";
    out.translations += translation(d, wc);
  }
  out.example.clear();
  if (d.chance(20)) {
    std::string other;
    appendWord(other, d.next() % wordCapacity(2), 1 + d.below(2), false);
    out.example = "the " + out.headword + " of the " + other;
  }
  out.otherForm.clear();
  if (wc == kNoun && c->shape != kPhrase && c->shape != kHyphen && d.chance(50)) out.otherForm = pluralOf(out.headword);
}

// The fields go out unescaped, which works because no table holds a tab or line break. The other
// form has no column here and appears only in the JSON Lines.
bool writeTsv(const SynthDictionary &dict, std::FILE *out) {
  SynthEntry e;
  std::string line;
  for (uint64_t i = 0; i < dict.size(); ++i) {
    dict.entry(i, e);
    line = e.headword + '\t' + e.pronunciation + '\t' + e.translations;
    if (!e.example.empty()) line += '\t' + e.example;
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return false;
  }
  // The last lines may still sit in the stream's buffer; flushing brings out a write error that
  // fwrite could not see.
  return std::fflush(out) == 0;
}

bool writeJsonl(const SynthDictionary &dict, std::FILE *out) {
  SynthEntry e;
  std::string line;
  for (uint64_t i = 0; i < dict.size(); ++i) {
    dict.entry(i, e);
    line = "{\"word\": ";
    jsonString(line, e.headword);
    line += ", \"pieces\": [[3, ";
    jsonString(line, e.pronunciation);
    line += "], [4, ";
    jsonString(line, e.translations);
    line += ']';
    if (!e.example.empty()) {
      line += ", [5, ";
      jsonString(line, e.example);
      line += ']';
    }
    line += "]}\n";
    // The item for the other form follows the entry it points to, as a line of its own, so one
    // pass of the loop may write two lines.
    if (!e.otherForm.empty()) {
      line += "{\"secondary\": ";
      jsonString(line, e.otherForm);
      line += ", \"words\": [";
      jsonString(line, e.headword);
      line += "]}\n";
    }
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return false;
  }
  return std::fflush(out) == 0;
}

}  // namespace trvtools::synth
