// Synthetic dictionaries for measurements at any size: English-like
// headwords (syllables of common onsets, vowels and codas; some capitalised,
// accented, hyphenated or two-word phrases) and short German-like articles (a
// pronunciation and word class, one to four translations with their genders,
// sometimes an example). Entry i of a dictionary of n words is a pure
// function of (n, seed, i): nothing is kept in memory, so 10 million entries
// cost what one does, and the same arguments always give the same bytes.
//
// Headwords are distinct: entry numbers are permuted over [0, n), each
// permuted number falls into a class of words of one shape and syllable
// count, and within a class a second permutation picks the syllables. The
// syllables decode one way only (an onset is a whole run of consonants, a
// vowel a whole run of vowels), and the shapes do not overlap, so distinct
// numbers give distinct words. Words may still collate alike ("Brand" and
// "brand"), as in a real dictionary.
#ifndef TARVIK_TOOLS_SYNTH_DICT_H
#define TARVIK_TOOLS_SYNTH_DICT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace trvtools::synth {

struct SynthEntry {
  std::string headword;
  // Translation columns: pronunciation and word class; the translations;
  // an example (empty for most entries).
  std::string pronunciation, translations, example;
  // A further written form leading to the word (its plural), for the
  // secondary index; empty for most entries.
  std::string otherForm;
};

class SynthDictionary {
 public:
  SynthDictionary(uint64_t words, uint64_t seed = 1);
  uint64_t size() const { return words_; }
  // Entry i, 0 <= i < size(), in generation order (not sorted).
  void entry(uint64_t i, SynthEntry &out) const;
  // Its headword alone.
  std::string headword(uint64_t i) const;

 private:
  struct Class {
    uint8_t shape, first, second;  // syllables of the (first and second) word
    uint64_t begin, count, capacity, key;
  };
  std::string word(const Class &c, uint64_t value) const;
  const Class &classOf(uint64_t i, uint64_t &value) const;
  uint64_t words_, seed_;
  std::vector<Class> classes_;
};

// Writes every entry as a TSV line: headword, pronunciation, translations
// and, when there is one, the example (tools/dictc/FORMAT.md). Returns false
// when the stream fails.
bool writeTsv(const SynthDictionary &dict, std::FILE *out);
// The same entries as the compiler's JSON Lines, with a secondary-index item
// for every entry that has another form.
bool writeJsonl(const SynthDictionary &dict, std::FILE *out);

}  // namespace trvtools::synth

#endif
