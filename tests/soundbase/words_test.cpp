// Words as a base stores them, and the texts that cannot be stored.
#include <gtest/gtest.h>

#include "tools/soundbase/SoundBaseCompiler.h"

namespace {

// The tests fix how a word's text becomes its stored bytes, how a list of words is sorted, and how
// a language-text resource is laid out. Each kCases entry goes through normaliseSoundWord() and
// must either give the wanted bytes or be refused with the expected reason. Refusals are matched
// by a piece of the message, except for the duplicate error, which is compared whole. repeat()
// builds the texts around the length limit that are made of multi-byte letters.
std::string repeat(const std::string &s, size_t n) {
  std::string out;
  while (n--) out += s;
  return out;
}

struct Case {
  const char *name, *lang;
  std::string text;
  std::string want;    // the stored form, when accepted
  const char *reason;  // a piece of the refusal, when refused
};

// The 63-byte limit applies to the stored form. 63 times "é" is 126 bytes of UTF-8 but 63 once
// converted, and fits; 32 times "ǚ" stays UTF-8 in a Chinese base, makes 64 bytes, and does not.
const Case kCases[] = {
    {"marks become spaces, ends trimmed", "engl", "Hello, World!", "hello  world", nullptr},
    {"cut at the parenthesis", "engl", "  Apple (fruit 2)", "apple", nullptr},
    {"Latin-1 lower case", "fren", "CAFÉ", "caf\xE9", nullptr},
    {"letters outside Latin-1 keep their byte", "engl", "Œuvre", "\x8Cuvre", nullptr},
    {"Cyrillic in the Russian code page", "russ", "Привет", "\xEF\xF0\xE8\xE2\xE5\xF2", nullptr},
    {"Russian capital yo has no lower case", "russ", "Ёж", "\xA8\xE6", nullptr},
    {"other languages take ASCII", "japa", "Kana", "kana", nullptr},
    {"Chinese keeps UTF-8 and only lowers ASCII", "chin", " Nǚ, ", "n\xC7\x9A,", nullptr},
    {"63 bytes fit", "engl", std::string(63, 'a'), std::string(63, 'a'), nullptr},
    {"64 bytes do not", "engl", std::string(64, 'a'), "", "at most 63"},
    {"two-byte letters count once in 8 bits", "germ", repeat("é", 63), std::string(63, '\xE9'), nullptr},
    {"Chinese counts UTF-8 bytes", "chin", repeat("ǚ", 32), "", "at most 63"},
    {"a digit", "engl", "route66", "", "digit"},
    {"a digit in a Chinese base", "chin", "ni3", "", "digit"},
    {"a digit inside the dropped tail is no matter", "engl", "route (66)", "route", nullptr},
    {"only marks", "engl", "?!", "", "empty"},
    {"only a tail", "engl", "(x)", "", "empty"},
    {"a control character", "engl", "a\tb", "", "U+0009"},
    {"Cyrillic in a Western base", "engl", "Жук", "", "U+0416, which the engl encoding"},
    {"Latin-1 in a Russian base", "russ", "café", "", "U+00E9"},
    {"C1 controls are not Windows letters", "engl", "a\xC2\x85", "", "U+0085"},
    {"non-ASCII in an unconverted language", "japa", "é", "", "U+00E9"},
    {"invalid UTF-8", "engl", "a\xFF", "", "not valid UTF-8"},
    {"overlong UTF-8", "engl", "\xC1\x81", "", "not valid UTF-8"},
    {"beyond the 16-bit units", "chin", "\xF0\x9F\x98\x80", "", "above U+FFFF"},
};

TEST(SoundWords, NormaliseAsLookupsDo) {
  for (const Case &c : kCases) {
    // The marker shows that a refusal leaves the output string untouched.
    std::string stored = "unchanged", error;
    const bool ok = trvtools::normaliseSoundWord(c.text, c.lang, stored, &error);
    // A null reason marks a text that must be accepted; otherwise want is not looked at.
    if (c.reason == nullptr) {
      EXPECT_TRUE(ok) << c.name << ": " << error;
      EXPECT_EQ(stored, c.want) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(stored, "unchanged") << c.name;
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
      EXPECT_EQ(error.rfind("word \"", 0), 0u) << c.name << ": " << error;
    }
  }
}

TEST(SoundWords, SortByUnsignedBytesAndRefuseDuplicates) {
  std::vector<trvtools::SortedSoundWord> sorted;
  std::string error;
  ASSERT_TRUE(trvtools::sortSoundWords({"zebra", "Émile", "apple", "apples", "Apple pie"}, "engl", sorted, &error))
      << error;
  // The second number is the word's position in the input. A space (0x20) sorts before 's', so
  // "apple pie" precedes "apples". "É" is stored as 0xE9 and comes after 'z' (0x7A) only when
  // bytes compare as unsigned; as a signed char it would be negative and come first.
  const std::pair<std::string, size_t> want[] = {
      {"apple", 2}, {"apple pie", 4}, {"apples", 3}, {"zebra", 0}, {"\xE9mile", 1}};
  ASSERT_EQ(sorted.size(), std::size(want));
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(sorted[i].stored, want[i].first);
    EXPECT_EQ(sorted[i].source, want[i].second);
  }

  // The clashing words are apart in the input and meet only once normalised and sorted; the
  // message gives them as typed, in input order.
  EXPECT_FALSE(trvtools::sortSoundWords({"pear", "Apple", "plum", "apple!"}, "engl", sorted, &error));
  EXPECT_EQ(error, "words \"Apple\" and \"apple!\" are both stored as \"apple\"");
  EXPECT_FALSE(trvtools::sortSoundWords({"pear", "pe4r"}, "engl", sorted, &error));
  EXPECT_NE(error.find("\"pe4r\""), std::string::npos) << error;
}

TEST(SoundWords, LangTextLayout) {
  std::string res, error;
  ASSERT_TRUE(trvtools::makeLangText("germ", "Größe", "Deutsch", res, &error)) << error;
  // Four bytes of code, a fixed 256-byte marketing field, then "Deutsch" and its terminator as
  // eight 16-bit units.
  ASSERT_EQ(res.size(), 4 + 256 + 8 * 2u);
  EXPECT_EQ(res.substr(0, 4), "germ");
  // Text is UTF-16, low byte first: five letters and a terminator take 12 bytes. The explicit
  // length is needed because the literal contains zero bytes.
  EXPECT_EQ(res.substr(4, 12), std::string("G\0r\0\xF6\0\xDF\0e\0\0\0", 12));
  // The rest of the fixed field is zero: 256 - 12 = 244 bytes, ending at offset 260 where the
  // language begins.
  EXPECT_EQ(res.substr(16, 244), std::string(244, '\0'));
  EXPECT_EQ(res.substr(260), std::string("D\0e\0u\0t\0s\0c\0h\0\0\0", 16));

  // Both texts have the greatest length allowed: 127 units and a terminator fill the 256 bytes
  // exactly, and 129 with a terminator make 130 units.
  EXPECT_TRUE(trvtools::makeLangText("engl", std::string(127, 'm'), std::string(129, 'l'), res, &error));
  EXPECT_EQ(res.size(), 260 + 130 * 2u);
  // Each entry breaks a single rule; the two long ones exceed their limit by one unit, and "\xC3"
  // is a lead byte with nothing after it.
  const struct {
    const char *code;
    std::string marketing, language;
    const char *reason;
  } kBad[] = {{"Engl", "m", "l", "four lower-case"},
              {"eng", "m", "l", "four lower-case"},
              {"engl", std::string(128, 'm'), "l", "127"},
              {"engl", "m", std::string(130, 'l'), "129"},
              {"engl", "\xC3", "l", "UTF-8"}};
  for (const auto &b : kBad) {
    EXPECT_FALSE(trvtools::makeLangText(b.code, b.marketing, b.language, res, &error)) << b.reason;
    EXPECT_NE(error.find(b.reason), std::string::npos) << error;
  }
}

}  // namespace
