// Compiled bases opened by the engine's sound reader: every word is found by
// the text it came from at its number, and plays its recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tarvik/sound.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/soundbase/SoundBaseCompiler.h"

using trvtools::identifier;
using trvtools::SoundBaseOptions;
using trvtools::SoundWord;

namespace {

constexpr uint32_t kId = identifier("rdr1");

// The lead byte gives the length and each following byte adds six bits: é is C3 A9, so 3 << 6 |
// 0x29 = 0xE9. The input must be well-formed, and four-byte characters are not handled, since each
// character becomes one unit.
std::u16string utf16(const std::string &s) {  // UTF-8 of one to three bytes a character
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = uint8_t(s[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
    uint32_t u = n == 1 ? c : n == 2 ? c & 0x1Fu : c & 0x0Fu;
    for (size_t k = 1; k < n; ++k) u = u << 6 | (uint8_t(s[i + k]) & 0x3Fu);
    out += char16_t(u);
    i += n;
  }
  return out;
}

// Totals what the reader hands to its sound callback. The reader passes callbackData back as data,
// so a test must point that field at a fresh Samples before it plays a word.
struct Samples {
  size_t bytes = 0;
  int lastCalls = 0;
  static int16_t take(const int16_t *, int16_t byteCount, int16_t, int16_t last, int32_t, void *data) {
    auto &s = *static_cast<Samples *>(data);
    s.bytes += size_t(byteCount);
    s.lastCalls += last;
    return 0;
  }
};

class Opened {
 public:
  // The base has to be on disk before the reader opens it. The destructor's body runs before the
  // members are destroyed, so the reader is closed while dir_ still exists.
  Opened(const std::vector<SoundWord> &words, const SoundBaseOptions &opt) {
    std::string error;
    EXPECT_TRUE(trvtools::writeSoundBase(dir_.path(), kId, words, opt, &error)) << error;
    EXPECT_EQ(sSoundInit(&ctx_, kId, &Samples::take, dir_.path().c_str()), 0);
  }
  ~Opened() { sSoundClose(&ctx_); }
  GlobalContext *ctx() { return &ctx_; }

 private:
  trvtest::TempDir dir_;
  GlobalContext ctx_{};
};

std::vector<SoundWord> wordsOf(const std::vector<std::string> &texts) {
  std::vector<SoundWord> words;
  // Lengths run 0, 700, 1400, 2100, 2800 and repeat, so one word in five has an empty recording.
  for (size_t i = 0; i < texts.size(); ++i) words.push_back({texts[i], trvtools::makeTone(i % 5 * 700, 400, 5000)});
  return words;
}

// Every word: found by its own text (8-bit and UTF-16), named by its number,
// and its recording plays as many frames as it was given.
void expectEveryWord(const std::vector<SoundWord> &words, const SoundBaseOptions &opt, const char *name) {
  SCOPED_TRACE(name);
  Opened base(words, opt);
  std::vector<std::string> texts;
  for (const SoundWord &w : words) texts.push_back(w.text);
  std::vector<trvtools::SortedSoundWord> order;
  std::string error;
  // Numbers follow the stored order, not the order given. order[n].source leads from number n back
  // to the word and recording it was built from.
  ASSERT_TRUE(trvtools::sortSoundWords(texts, opt.langCode, order, &error)) << error;
  int32_t count = 0;
  ASSERT_EQ(sSoundGetNumberWords(base.ctx(), &count), 0);
  ASSERT_EQ(count, int32_t(words.size()));
  for (size_t n = 0; n < order.size(); ++n) {
    const SoundWord &w = words[order[n].source];
    const std::u16string text = utf16(w.text);
    // -2 is neither a word number nor the -1 of a miss, so a call that returns 0 without setting
    // found is caught. It is set again before each lookup for the same reason.
    int32_t found = -2;
    // In a Chinese base sSoundTestWordW also accepts runs of syllables, so the exact lookup is
    // used there instead.
    EXPECT_EQ((opt.langCode == "chin" ? sSoundGetIndexByTextW : sSoundTestWordW)(
                  base.ctx(), reinterpret_cast<const uint16_t *>(text.c_str()), &found),
              0);
    EXPECT_EQ(found, int32_t(n)) << w.text;
    found = -2;
    EXPECT_EQ(sSoundGetIndexByTextW(base.ctx(), reinterpret_cast<const uint16_t *>(text.c_str()), &found), 0);
    EXPECT_EQ(found, int32_t(n)) << w.text;
    found = -2;
    EXPECT_EQ(sSoundTestWord(base.ctx(), order[n].stored.c_str(), &found), 0);
    EXPECT_EQ(found, int32_t(n)) << w.text;
    // The word's name leads back to it.
    uint16_t back[TRV_SOUND_WORD_SIZE] = {};
    // The name is looked up again, not compared with w.text, because the stored form may differ
    // from the given one, in case for example.
    ASSERT_EQ(sSoundGetWordByIndexW(base.ctx(), int32_t(n), back), 0);
    found = -2;
    EXPECT_EQ(sSoundGetIndexByTextW(base.ctx(), back, &found), 0);
    EXPECT_EQ(found, int32_t(n)) << w.text;
    Samples s;
    base.ctx()->callbackData = &s;
    EXPECT_EQ(sSoundGetWordByNumber(base.ctx(), int32_t(n)), 0) << w.text;
    // Sound comes in whole frames of 320 samples, or 640 bytes. 700 samples round up to 3 frames,
    // 1920 bytes; an empty recording plays 0 bytes but still makes its one last call.
    EXPECT_EQ(s.bytes, (w.pcm.size() + 319) / 320 * 640) << w.text;
    EXPECT_EQ(s.lastCalls, 1);
  }
  // Starts at 0, a valid word number, so the -1 has to come from the reader. The bytes FF FF sort
  // above the words used here, which sends the search past the end of the list.
  int32_t found = 0;
  EXPECT_EQ(sSoundTestWord(base.ctx(), "\xFF\xFF", &found), 0);
  EXPECT_EQ(found, -1);
}

}  // namespace

namespace {

std::vector<std::string> manyWords(size_t n, size_t length) {
  std::vector<std::string> out;
  uint32_t seed = 7;
  for (size_t i = 0; i < n; ++i) {
    std::string w;
    for (size_t k = 0; k < length; ++k) {
      seed = seed * 1103515245 + 12345;
      w += char('a' + (seed >> 16) % 26);
    }
    out.push_back(w);
  }
  return out;
}

TEST(SoundBaseReader, FindsEveryWordInEveryLayout) {
  // The run from "a" to "abcdefghij" has words on both sides of four and eight letters, the two
  // key lengths. Its last word shares nine letters with the one before, the most a single digit
  // can state. "Œuvre" begins with a character outside Latin-1.
  const std::vector<std::string> english = {"Hello, World!", "apple", "Apple pie", "apples", "café", "Œuvre",
                                            "naïve", "zebra (animal)", "über", "a", "ab", "abc", "abcd",
                                            "abcde", "abcdef", "abcdefgh", "abcdefghi", "abcdefghij"};
  for (uint32_t version : {4u, 5u, 6u, 7u}) {
    for (int blockSize : {1, 3, 16}) {
      // 0 gives each word its own wave. 4 packs the 18 words into five waves, the last of which
      // holds only two.
      for (int packing : {0, 4}) {
        SoundBaseOptions opt;
        opt.version = version, opt.blockSize = blockSize, opt.wordsPerWave = packing;
        // Versions 4, 5, 6 and 7 get quality 5, 6, 7 and 1.
        opt.quality = int(1 + version % 7);
        const std::string name = "v" + std::to_string(version) + " block " + std::to_string(blockSize) +
                                 " packing " + std::to_string(packing);
        expectEveryWord(wordsOf(english), opt, name.c_str());
      }
    }
  }
}

TEST(SoundBaseReader, FindsEveryWordAcrossPages) {
  for (uint32_t version : {6u, 7u}) {
    SoundBaseOptions opt;
    opt.version = version;
    // 2500 words at 50 to a wave need only 50 wave resources.
    opt.wordsPerWave = 50;
    expectEveryWord(wordsOf(manyWords(2500, 45)), opt, version == 6 ? "v6" : "v7");
  }
}

// More words than a database has resources, built with the default packing:
// the word list runs over more than eight pages, so block positions need
// every bit of the index's page field, and the last "WAVE" lies at the end
// of the directory.
TEST(SoundBaseReader, MoreWordsThanResources) {
  const std::vector<std::string> texts = manyWords(70000, 9);
  std::vector<SoundWord> words;
  for (const std::string &t : texts) words.push_back({t, {}});
  SoundBaseOptions opt;
  opt.wordsPerWave = trvtools::kAutoWordsPerWave;
  Opened base(words, opt);
  std::vector<trvtools::SortedSoundWord> order;
  std::string error;
  ASSERT_TRUE(trvtools::sortSoundWords(texts, opt.langCode, order, &error)) << error;
  int32_t highestPage = 0;
  // Steps by 101 to save time, then jumps to the last word so that it is tested too. With 70,000
  // words n reaches 69,993, where another 101 would overshoot, so the step is 6, to 69,999. The
  // minimum step of 1 then ends the loop.
  for (size_t n = 0; n < order.size(); n += n + 101 < order.size() ? 101 : std::max<size_t>(order.size() - 1 - n, 1)) {
    int32_t found = -2;
    ASSERT_EQ(sSoundTestWord(base.ctx(), order[n].stored.c_str(), &found), 0);
    ASSERT_EQ(found, int32_t(n)) << order[n].stored;
    const int32_t page = base.ctx()->loadedPage;  // copied: a packed field
    highestPage = std::max(highestPage, page);
    Samples s;
    base.ctx()->callbackData = &s;
    ASSERT_EQ(sSoundGetWordByNumber(base.ctx(), int32_t(n)), 0) << n;
    EXPECT_EQ(s.lastCalls, 1);
  }
  // Page 8 is the first whose number needs a fourth bit.
  EXPECT_GE(highestPage, 8);
}

TEST(SoundBaseReader, OtherLanguages) {
  SoundBaseOptions russ;
  russ.langCode = "russ";
  expectEveryWord(wordsOf({"Привет", "мир", "ёж", "Ёлка", "Tak"}), russ, "russ");
  SoundBaseOptions chin;
  chin.langCode = "chin";
  const std::vector<SoundWord> words = wordsOf({"ni", "hao", "nǚ", "Ma"});
  expectEveryWord(words, chin, "chin");
  Opened base(words, chin);
  int32_t number = 0;
  // Three stored syllables in a row, which together are not a stored word. The answer 4 is one
  // past the last number, 3, so it can't be mistaken for a word.
  EXPECT_EQ(sSoundTestWordW(base.ctx(), reinterpret_cast<const uint16_t *>(u"nihaoma"), &number), 0);
  EXPECT_EQ(number, 4);  // a run of syllables: the word count
}

TEST(SoundBaseReader, HeaderTextsAndNames) {
  SoundBaseOptions opt;
  opt.author = "Author";
  opt.marketingName = "Sounds";
  opt.versionRecord = {9, 8, 7, 6, 5, 4, 3, 2};
  std::string germ, error;
  ASSERT_TRUE(trvtools::makeLangText("germ", "Klänge", "Deutsch", germ, &error));
  opt.langTexts = {germ};
  Opened base(wordsOf({"a"}), opt);
  const char *text = nullptr;
  EXPECT_EQ(sSoundGetAuthor(base.ctx(), &text), 0);
  EXPECT_STREQ(text, "Author");
  uint8_t vers[8];
  EXPECT_EQ(sSoundGetSoundVersion(base.ctx(), vers), 0);
  EXPECT_EQ(vers[0], 9);
  EXPECT_EQ(vers[7], 2);
  uint16_t name[TRV_SOUND_NAME_UNITS];
  uint32_t found = 0;
  EXPECT_EQ(sSoundGetUnicodeMarketingName(base.ctx(), identifier("germ"), &found, name), 0);
  EXPECT_EQ(found, identifier("germ"));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(name)), u"Klänge");
  EXPECT_EQ(sSoundGetUnicodeLanguageName(base.ctx(), identifier("germ"), &found, name), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(name)), u"Deutsch");
  // The base has no "fren" text, so the reader reports language 0 and falls back to the marketing
  // name in the header.
  EXPECT_EQ(sSoundGetUnicodeMarketingName(base.ctx(), identifier("fren"), &found, name), 0);
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(name)), u"Sounds");
}

}  // namespace
