// Pinyin: tone marks where the spelling rules put them, the search keys of
// a reading, the stored form of a syllable (and why the split finds exactly
// the syllables a text was made of), and what a user may type.
#include <gtest/gtest.h>

#include "tools/pinyin/Pinyin.h"

namespace {

using namespace trvtools::pinyin;

// "ni3 hao3" for a list of syllables, capitals kept.
std::string numbered(const std::vector<Syllable> &syllables) {
  std::string out;
  for (const Syllable &s : syllables) {
    std::string letters = s.letters;
    if (s.capital) letters[0] = char(letters[0] - 32);
    out += (out.empty() ? "" : " ") + letters + char('0' + s.tone);
  }
  return out;
}

TEST(Pinyin, ToneMarksFollowTheSpellingRules) {
  const struct {
    const char *reading, *shown;
  } kCases[] = {
      {"ni3 hao3", "nǐ hǎo"},
      {"Huang2 di4", "Huáng dì"},           // a capital stays
      {"xue2 sheng5", "xué sheng"},         // e takes the mark; the neutral tone has none
      {"gui4 liu2 shuo1", "guì liú shuō"},  // else the last vowel
      {"Ou1 yang2 dou4", "Ōu yáng dòu"},    // the o of ou
      {"lu:4 nu:3 lu:e4 nu:e4", "lǜ nǚ lüè nüè"},
      {"E2 Ai4", "É Ài"},
      {"m2 n3 ng2 hm5 hng5 r5", "ḿ ň ńg hm hng r"},  // no vowel: on m or n
      {"ka3 la1 O K", "kǎ lā O K"},                  // letters stay as written
      {"Ma3 ke4 · Tu3 wen1", "Mǎ kè · Tǔ wēn"},
      {"  ni3   hao3 ", "nǐ hǎo"},
      {"xx5", "xx"},
  };
  for (const auto &c : kCases) EXPECT_EQ(withToneMarks(c.reading), c.shown) << c.reading;
}

TEST(Pinyin, ShownReadingsReadBackAsTheirSyllables) {
  for (const char *reading : {"ni3 hao3", "Huang2 di4", "lu:4 se4", "Ou1 yang2", "m2 ng2 hm5 r5", "xue2 sheng5",
                              "Ma3 ke4 · Tu3 wen1", "zhuang4 chuang1 shuang3", "E2 Lu:3 Ai4"}) {
    std::vector<Syllable> syllables;
    std::string why;
    ASSERT_TRUE(parseMarkedReading(withToneMarks(reading), syllables, why)) << reading << ": " << why;
    std::string want;
    for (const Token &t : readingTokens(reading))
      if (t.isSyllable) want += (want.empty() ? "" : " ") + t.text;
    for (size_t at; (at = want.find("u:")) != std::string::npos;) want.replace(at, 2, "ü");
    EXPECT_EQ(numbered(syllables), want) << reading;
  }
}

TEST(Pinyin, SearchKeysOfAReading) {
  const struct {
    const char *reading;
    std::vector<std::string> keys;
  } kCases[] = {
      {"ni3 hao3", {"ni3 hao3", "ni3hao3", "ni hao", "nihao", "nǐ hǎo"}},
      {"ma1", {"ma1", "ma", "mā"}},
      {"Lu:4 se4", {"lu4 se4", "lu4se4", "lu se", "luse", "lǜ sè", "lü se", "lv4 se4", "lv4se4", "lv se", "lvse"}},
      {"Ma3 ke4 · Tu3 wen1", {"ma3 ke4 tu3 wen1", "ma3ke4tu3wen1", "ma ke tu wen", "maketuwen", "mǎ kè tǔ wēn"}},
      {"ka3 la1 O K", {"ka3 la1 o k", "ka3la1ok", "ka la o k", "kalaok", "kǎ lā o k"}},
      {"Ou1 yang2", {"ou1 yang2", "ou1yang2", "ou yang", "ouyang", "Ōu yáng"}},  // Ō sorts after o
      {"", {}},
  };
  for (const auto &c : kCases) EXPECT_EQ(searchKeys(c.reading), c.keys) << c.reading;
}

TEST(Pinyin, SyllablesAsASoundBaseStoresThem) {
  const struct {
    const char *syllable, *stored, *espeak;
  } kCases[] = {
      {"ni3", "niˇ", "ni3"},           {"hao3", "haoˇ", "hao3"},        {"ma1", "maˉ", "ma1"},
      {"shi2", "ŝiˊ", "shi2"},         {"de5", "de˙", "de5"},           {"zhuang4", "ẑuaŋˋ", "zhuang4"},
      {"Chuang1", "ĉuaŋˉ", "chuang1"}, {"shuang3", "ŝuaŋˇ", "shuang3"}, {"xiong2", "xioŋˊ", "xiong2"},
      {"lu:4", "lüˋ", "lv4"},          {"nu:e4", "nüeˋ", "nve4"},       {"ng2", "ŋˊ", "ng2"},
      {"hng5", "hŋ˙", "hng5"},         {"er2", "erˊ", "er2"},           {"r5", "r˙", "r5"},
  };
  for (const auto &c : kCases) {
    const std::vector<Token> t = readingTokens(c.syllable);
    ASSERT_EQ(t.size(), 1u);
    ASSERT_TRUE(t[0].isSyllable) << c.syllable;
    const std::u16string stored = soundForm(t[0].syllable);
    EXPECT_EQ(utf8(stored), c.stored) << c.syllable;
    EXPECT_EQ(espeakForm(t[0].syllable), c.espeak) << c.syllable;
    // The split looks syllables up at most five units long, and a stored
    // syllable has its one tone letter at its end: a text of syllables
    // splits only where a syllable ends.
    EXPECT_LE(stored.size(), 5u) << c.syllable;
    for (size_t i = 0; i < stored.size(); ++i)
      EXPECT_EQ(stored[i] >= u'\u02C7' && stored[i] <= u'\u02D9', i + 1 == stored.size()) << c.syllable;
  }
  EXPECT_EQ(utf8(soundText({{"xi", 1, false}, {"an", 1, false}})), "xiˉanˉ");  // 西安, not 先 "xianˉ"
}

TEST(Pinyin, WhatAUserTypes) {
  const struct {
    const char *text, *syllables;  // "" when it is no pinyin
  } kCases[] = {
      {"ni3 hao3", "ni3 hao3"},
      {"ni3hao3", "ni3 hao3"},
      {"Ni3Hao3", "Ni3 Hao3"},
      {"ni3-hao3, ma5", "ni3 hao3 ma5"},
      {"lu:4 lv4 lü4 LU:4", "lü4 lü4 lü4 Lü4"},
      {"nǐ hǎo ma", "ni3 hao3 ma5"},  // a word without a mark is of the neutral tone
      {"xī'ān", "xi1 an1"},
      {"Xī’ān", "Xi1 an1"},
      {"zhōng·guó", "zhong1 guo2"},
      {"lǜ", "lü4"},
      {"nihao", ""},  // neither tone numbers nor marks
      {"ni hao", ""},
      {"ni3hao", ""},  // letters after the last tone number
      {"ni6", ""},
      {"3", ""},
      {"ni33", ""},
      {"nǐhǎo", ""},  // two marks in a word: where the syllables part is not known
      {"你好", ""},
      {"", ""},
      {"ni3 hǎo!", ""},
  };
  for (const auto &c : kCases) {
    std::vector<Syllable> s;
    std::string why;
    const bool ok = parsePinyin(c.text, s, why);
    EXPECT_EQ(ok, *c.syllables != 0) << c.text << ": " << why;
    EXPECT_EQ(ok ? numbered(s) : std::string(), c.syllables) << c.text;
    EXPECT_EQ(ok, why.empty()) << c.text;
  }
}

}  // namespace
