// The dictionary every round-trip test compiles, and the layouts they
// compile it in: words that sort differently by bytes and by letters, and
// translations of every kind of piece (coded, literal, the three kinds of
// link and the three numberings), some long enough for stored lengths and
// jump fields.
#ifndef TARVIK_TESTS_ROUNDTRIP_SOURCE_H
#define TARVIK_TESTS_ROUNDTRIP_SOURCE_H

#include <string>
#include <vector>

#include "tools/dictc/DictCompiler.h"

namespace trvtest::roundtrip {

using namespace trvtools::dictc;

enum : unsigned {
  kText = 3,
  kExample = 4,
  kSame = 5,
  kPair = 6,
  kHead = 7,
  kRoman = 8,
  kDecimal = 9,
  kLetter = 10,
  kLiteral = 11,
  kOtherPage = 12
};

inline std::string roman(unsigned n) {
  static const char *const kOnes[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
  return std::string(n / 10, 'X') + kOnes[n % 10];
}

// Words chosen to sort differently by bytes and by letters: case, accents,
// a German sharp s, shared prefixes longer than a quick-access text, equal
// words, and an empty suffix (a word that is the prefix of the one before).
inline std::vector<std::string> latinWords() {
  std::vector<std::string> w = {"Bank",
                                "bank",
                                "bänk",
                                "Ärger",
                                "ärgern",
                                "arg",
                                "daß",
                                "dass",
                                "Dass",
                                "café",
                                "cafe",
                                "Zebra",
                                "zoo",
                                "straße",
                                "strasse",
                                "strassenbahnhaltestelle",
                                "strassenbahnhaltestellen",
                                "strassenbahn",
                                "a",
                                "ab",
                                "abc",
                                "abc"};
  for (int i = 0; i < 90; ++i) w.push_back("wort" + std::to_string(i * 7919 % 1000));
  return w;
}

inline std::vector<std::string> wideWords() {
  std::vector<std::string> w = {"東京", "東京都", "京都",  "日本",  "日本語", "本",
                                "ほん", "Ärger",  "арбуз", "Арбуз", "ёж"};
  for (int i = 0; i < 60; ++i) w.push_back("語" + std::to_string(i * 7919 % 500));
  return w;
}

inline DictSource sourceOf(const std::string &id, bool wide, bool withPair) {
  DictSource s;
  s.id = id;
  s.language = wide ? "japa" : "germ";
  s.pairLanguage = "engl";
  s.unicode = wide;
  s.fullName = "round trip " + id;
  s.author = "tests";
  s.styles = {DictStyle::coded(kText),
              DictStyle::coded(kExample, "(", ")"),
              DictStyle::linkTo(kSame, LinkKind::kSameDict),
              DictStyle::linkTo(kHead, LinkKind::kHeadword),
              DictStyle::linkTo(kRoman, LinkKind::kRoman),
              DictStyle::linkTo(kDecimal, LinkKind::kDecimal),
              DictStyle::linkTo(kLetter, LinkKind::kLetter),
              DictStyle::literalText(kLiteral, "; ")};
  if (withPair) s.styles.push_back(DictStyle::linkTo(kPair, LinkKind::kPairDict));
  const std::vector<std::string> words = wide ? wideWords() : latinWords();
  for (size_t i = 0; i < words.size(); ++i) {
    DictEntry e;
    e.word = words[i];
    e.pieces.push_back({kRoman, ""});
    e.pieces.push_back({kText, "meaning " + std::to_string(i) + " of " + words[i]});
    if (i % 3 == 0) {
      e.pieces.push_back({kDecimal, ""});
      e.pieces.push_back({kLetter, ""});
      e.pieces.push_back({kLetter, ""});
    }
    e.pieces.push_back({kExample, "example " + std::to_string(i * i)});
    e.pieces.push_back({kLiteral, ""});
    e.pieces.push_back({kHead, ""});
    e.pieces.push_back({kSame, words[(i * 5 + 1) % words.size()]});
    if (withPair) e.pieces.push_back({kPair, words[(i + 2) % words.size()]});
    if (i % 4 == 1)  // long articles: kind strings past the jump threshold, stored lengths
      for (int k = 0; k < 12; ++k) e.pieces.push_back({kText, "more " + std::to_string(k) + " " + words[i]});
    if (i % 7 == 0) e.pieces.push_back({kRoman, ""});
    s.entries.push_back(e);
  }
  return s;
}

struct Config {
  const char *name;
  uint32_t version;
  bool wide;
  bool fast;
  LengthMode lengths;
  uint32_t threshold;  // long-kind threshold (jump fields), 0 none
  uint32_t density;
};

inline const Config kConfigs[] = {
    {"610 byte", 610, false, true, LengthMode::kNone, 0, 8},
    {"611 byte lengths", 611, false, true, LengthMode::kAll, 0, 5},
    {"612 byte slow trees jumps", 612, false, false, LengthMode::kNone, 8, 16},
    {"614 wide", 614, true, true, LengthMode::kAbove, 0, 7},
    {"615 byte", 615, false, true, LengthMode::kNone, 0, 8},
    {"616 byte lengths jumps", 616, false, true, LengthMode::kAll, 6, 3},
    {"617 wide slow trees", 617, true, false, LengthMode::kNone, 0, 9},
    {"618 byte", 618, false, false, LengthMode::kAbove, 10, 32},
    {"618 wide lengths jumps", 618, true, true, LengthMode::kAll, 6, 4},
};

// The compiler's options of a layout.
inline DictOptions optionsOf(const Config &c) {
  DictOptions o;
  o.version = c.version;
  o.fastTables = c.fast;
  o.lengths = c.lengths;
  o.lengthAbove = 200;
  o.longKindThreshold = c.threshold;
  o.quickDensity = c.density;
  return o;
}

}  // namespace trvtest::roundtrip

#endif
