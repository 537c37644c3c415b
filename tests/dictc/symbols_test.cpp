// The symbols the compiler chooses for its trees: the same bytes for the
// same source whatever the number of threads, whole UTF-8 characters in a
// Unicode dictionary, and text built to defeat the choice (random bytes, one
// character over and over, pieces of the longest symbol a tree can hold)
// read back by the independent reader, by the node walk and the fast tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/dictc/DictReader.h"
#include "tools/dictc/DictCompiler.h"

using namespace trvtools::dictc;
using trvtest::DictReader;
using trvtools::Bytes;

namespace {

uint32_t next(uint32_t &seed) { return (seed = seed * 1103515245u + 12345u) >> 8; }

std::string utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | c >> 6), s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xE0 | c >> 12), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
  }
  return s;
}

// Dictionary-like text: a vocabulary of words in several scripts, so that
// words, phrases and markup repeat as they do in a real dictionary.
DictSource prose(bool unicode, size_t entries) {
  DictSource s;
  s.id = "prse";
  s.language = "germ";
  s.unicode = unicode;
  const std::vector<std::string> latin = {"Haus", "Straße", "groß", "Apfel", "Bäume", "über", "und", "der"};
  std::vector<std::string> vocabulary = latin;
  if (unicode)
    for (const char *w : {"дом", "улица", "日本語", "辞書", "東京", "ことば", "λόγος", "ɡɹˈuːvz"}) vocabulary.push_back(w);
  uint32_t seed = 99;
  for (size_t i = 0; i < entries; ++i) {
    std::string word = latin[next(seed) % latin.size()] + std::to_string(i);
    std::string text, note = "<" + std::string(next(seed) % 2 ? "fem" : "masc") + ">";
    for (uint32_t k = 1 + next(seed) % 6; k-- > 0;) text += vocabulary[next(seed) % vocabulary.size()] + " ";
    s.entries.push_back({word, {{3, text}, {4, note}, {5, vocabulary[next(seed) % vocabulary.size()]}}, {}, ""});
  }
  return s;
}

Bytes build(const DictSource &s, DictOptions o) {
  DictBuild b;
  std::string why;
  EXPECT_TRUE(compileDictionary(s, o, b, &why)) << why;
  return b.images.empty() ? Bytes() : b.images[0].bytes;
}

// Every entry's words and pieces as the reader decodes them, both ways.
void expectRoundTrip(const DictSource &s, const Bytes &image, const char *name) {
  const DictReader r(image);
  ASSERT_TRUE(r.ok()) << name << ": " << r.error();
  std::string why;
  const auto walked = r.entries(false, why);
  ASSERT_TRUE(walked) << name << ": " << why;
  const auto fast = r.entries(true, why);
  ASSERT_TRUE(fast) << name << ": " << why;
  ASSERT_EQ(walked->size(), s.entries.size()) << name;
  std::multiset<std::string> want, got;
  for (const DictEntry &e : s.entries) {
    std::string all = e.word;
    for (const DictPiece &p : e.pieces) all += "\t" + p.text;
    want.insert(all);
  }
  const auto text = [&](const std::string &stored) { return s.unicode ? stored : trvtest::utf8FromLatin1(stored); };
  for (size_t i = 0; i < walked->size(); ++i) {
    std::string all = text((*walked)[i].word);
    for (const trvtest::Piece &p : (*walked)[i].pieces) all += "\t" + text(p.text);
    got.insert(all);
    EXPECT_EQ((*fast)[i].word, (*walked)[i].word) << name;
    ASSERT_EQ((*fast)[i].pieces.size(), (*walked)[i].pieces.size()) << name;
    for (size_t k = 0; k < (*fast)[i].pieces.size(); ++k)
      EXPECT_EQ((*fast)[i].pieces[k].text, (*walked)[i].pieces[k].text) << name;
  }
  EXPECT_TRUE(want == got) << name;
  for (unsigned t = 0; t < r.head(43, 1); ++t)
    if (const Bytes *f = r.resource("Tfst", t)) {
      EXPECT_TRUE(r.checkFastTable(*r.resource("TREE", t), *f, why)) << t;
    }
}

TEST(DictSymbols, SameBytesWhateverTheThreads) {
  for (bool unicode : {false, true}) {
    SCOPED_TRACE(unicode ? "unicode" : "bytes");
    const DictSource s = prose(unicode, 9000);  // several chunks of work
    DictOptions o;
    o.threads = 1;
    const Bytes one = build(s, o);
    for (unsigned threads : {2u, 5u, 16u}) {
      o.threads = threads;
      EXPECT_TRUE(build(s, o) == one) << threads << " threads";
    }
    expectRoundTrip(s, one, "prose");
    // The choice found longer symbols: whole words, and whole pieces with their end byte.
    const DictReader r(one);
    const std::vector<std::string> text = r.symbols(*r.resource("TREE", 3)), notes = r.symbols(*r.resource("TREE", 4));
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](const std::string &x) { return x.find("Haus") != std::string::npos; }));
    EXPECT_TRUE(std::find(notes.begin(), notes.end(), std::string("<fem>") + '\0') != notes.end());
  }
}

// A symbol of a Unicode dictionary is whole characters, or (in a tree of
// byte units, when the characters do not fit a tree) a part of one.
bool wholeCharacters(const std::string &s, bool partsToo) {
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = uint8_t(s[i]);
    const size_t n = b < 0x80 ? 1 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0) return partsToo && s.size() == 1;  // a lone continuation byte
    for (size_t k = 1; k < n; ++k)
      if (i + k < s.size() && (uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
    if (i + n > s.size()) return partsToo && i == 0;
    i += n;
  }
  return true;
}

TEST(DictSymbols, UnicodeSymbolsAreWholeCharacters) {
  // Many distinct characters: more than a tree of characters holds, so the
  // translation tree codes bytes and builds its characters from them.
  DictSource many = prose(true, 300);
  for (size_t i = 0; i < 600; ++i) {
    std::string text;
    for (char32_t c = 0x4E00 + char32_t(20 * i); c < 0x4E00 + 20 * (i + 1); ++c) text += utf8Of(c);
    many.entries.push_back({"漢" + std::to_string(i), {{3, text + "の" + text.substr(0, 9)}}, {}, ""});
  }
  const struct {
    const char *name;
    DictSource source;
    bool bytes;
  } kCases[] = {{"prose", prose(true, 3000), false}, {"twelve thousand characters", many, true}};
  for (const auto &c : kCases) {
    const Bytes image = build(c.source, DictOptions{});
    expectRoundTrip(c.source, image, c.name);
    const DictReader r(image);
    size_t longer = 0;
    for (unsigned t : {0u, 3u, 5u}) {
      const std::vector<std::string> symbols = r.symbols(*r.resource("TREE", t));
      ASSERT_FALSE(symbols.empty()) << c.name << " tree " << t;
      for (const std::string &s : symbols) {
        const std::string text = !s.empty() && s.back() == '\0' ? s.substr(0, s.size() - 1) : s;
        EXPECT_TRUE(wholeCharacters(text, c.bytes && t == 3)) << c.name << " tree " << t << ": " << testing::PrintToString(s);
        longer += text.size() > 3;
      }
    }
    EXPECT_GT(longer, 0u) << c.name;
  }
}

TEST(DictSymbols, TextThatDefeatsTheChoiceStillRoundTrips) {
  uint32_t seed = 7;
  DictSource random;  // bytes of every value a code page has, in no order
  random.id = "rand";
  random.codePages = {"ISO-8859-1"};
  for (int i = 0; i < 400; ++i) {
    std::string text;
    for (int k = 0; k < 60; ++k) {
      const uint32_t c = 0x20 + next(seed) % 0xE0;
      if (c >= 0x7F && c < 0xA0) continue;
      text += utf8Of(char32_t(c));
    }
    random.entries.push_back({"w" + std::to_string(i), {{3, text}}, {}, ""});
  }
  DictSource repeated;  // one character: runs of every length up to a whole piece
  repeated.id = "rept";
  for (int i = 1; i <= 255; ++i) repeated.entries.push_back({"a" + std::to_string(i), {{3, std::string(size_t(i), 'a')}}, {}, ""});
  DictSource longest;  // one piece of 255 bytes over and over: the longest symbol
  longest.id = "long";
  longest.unicode = true;
  std::string piece;
  while (piece.size() < 252) piece += "ä";
  piece += "xy";  // 254 bytes: with its end byte, a symbol of 255
  for (int i = 0; i < 3000; ++i) longest.entries.push_back({"l" + std::to_string(i), {{3, piece}, {4, piece}}, {}, ""});
  for (const auto &[name, source] : {std::pair{"random bytes", random}, {"one character", repeated}, {"longest symbols", longest}}) {
    const Bytes image = build(source, DictOptions{});
    expectRoundTrip(source, image, name);
  }
  const DictReader r(build(longest, DictOptions{}));
  size_t widest = 0;
  std::string sizes;
  for (const std::string &s : r.symbols(*r.resource("TREE", 3))) widest = std::max(widest, s.size()), sizes += std::to_string(s.size()) + " ";
  EXPECT_EQ(widest, 255u) << sizes;
}

}  // namespace
