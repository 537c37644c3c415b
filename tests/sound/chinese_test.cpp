// Chinese bases: texts split into known syllables, shortest first.
#include "tests/sound/SoundFixture.h"

using namespace soundtest;

namespace {

// In base order; syllable i is recorded as frames(i), fewer than ten.
const std::vector<std::string> kSyllables = {"a", "aa", "aaa", "guo", "hao", "lü", "ma", "n", "ni", "ren", "zhong"};

// Gives 3 to 9 frames: "hao", number 4, has 7 and "ni", number 8, has 4. Staying below ten keeps
// each syllable to one callback call, which PlaysTheSyllablesInOrder counts on.
int frames(int32_t i) { return 3 + i % 7; }

class Chinese : public ::testing::Test {
 protected:
  void SetUp() override {
    trvtools::SoundBaseOptions opt;
    opt.langCode = "chin";
    std::vector<trvtools::SoundWord> words;
    for (size_t i = 0; i < kSyllables.size(); ++i)
      words.push_back({kSyllables[i], trvtools::makeTone(size_t(format::kFrameSamples * frames(int32_t(i))),
                                                         300 + 50 * double(i), 5000)});
    base_ = compiled(words, opt);
    // A failure here is fatal, so gtest skips the test body. The unary plus passes a copy of the
    // field instead of a reference to it.
    ASSERT_EQ(+ctx().isChinese, 1);
  }
  GlobalContext &ctx() { return base_->ctx; }
  int32_t numberOf(const std::string &s) {
    // -2 is neither a word number nor the -1 for not found, so an output left unwritten shows up.
    int32_t n = -2;
    EXPECT_EQ(sSoundGetIndexByTextW(&ctx(), w(u16(s)), &n), 0);
    return n;
  }
  std::vector<int32_t> split(const std::u16string &text, int *found) {
    // The buffer starts full of -1, so once the trailing ones are dropped only what the search
    // wrote remains; a text that does not split must come back empty.
    std::vector<int32_t> results(TRV_SOUND_CHINESE_RESULTS, -1);
    *found = sSoundSearchChinese(&ctx(), w(text), results.data(), 0);
    while (!results.empty() && results.back() == -1) results.pop_back();
    return results;
  }
  std::unique_ptr<Base> base_;
};

TEST_F(Chinese, SyllablesAreWordsOfTheBase) {
  for (size_t i = 0; i < kSyllables.size(); ++i) {
    EXPECT_EQ(numberOf(kSyllables[i]), int32_t(i)) << kSyllables[i];
    uint16_t out[TRV_SOUND_WORD_SIZE];
    ASSERT_EQ(sSoundGetWordByIndexW(&ctx(), int32_t(i), out), 0);
    EXPECT_EQ(utf8(reinterpret_cast<const char16_t *>(out)), kSyllables[i]);
  }
}

TEST_F(Chinese, SplitsShortestFirst) {
  // One past the last word number (11 here) is what sSoundTestWordW() must give for a text that
  // splits, even for "ni", which is a word itself.
  const int32_t wordCount = ctx().wordCount;
  const std::string ni32 = [] {
    std::string s;
    for (int i = 0; i < 32; ++i) s += "ni";
    return s;
  }();
  struct Case {
    std::string text;
    std::vector<std::string> want;  // empty: not found
  } cases[] = {
      {"nihao", {"ni", "hao"}},           // n alone is all consonant; ni + hao is the first full split
      {"NiHao", {"ni", "hao"}},           // capitals are no consonants; lookups lower them
      {"zhongguoren", {"zhong", "guo", "ren"}},
      {"ni", {"ni"}},
      {"lüma", {"lü", "ma"}},
      {"aaa", {"a", "a", "a"}},
      {"aaguo", {"a", "a", "guo"}},
      {"nihaoq", {}},
      {"ha", {}},
      {ni32.substr(0, 62), std::vector<std::string>(31, "ni")},  // 31 syllables fit
      {ni32, {}},                                                // 32 do not
      {std::string(100, 'a') + "x", {}},  // many near splits, none complete
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    int found = -1;
    const auto got = split(u16(c.text), &found);
    EXPECT_EQ(found, c.want.empty() ? 0 : 1);
    std::vector<int32_t> want;
    for (const auto &s : c.want) want.push_back(numberOf(s));
    EXPECT_EQ(got, want);
    int32_t number = -2;
    ASSERT_EQ(sSoundTestWordW(&ctx(), w(u16(c.text)), &number), 0);
    EXPECT_EQ(number, c.want.empty() ? -1 : wordCount);
  }
}

TEST_F(Chinese, TextsThatAreNoPinyin) {
  for (const std::u16string &text : {std::u16string(u"ni\u4F60"), std::u16string(u"\u2000"), std::u16string()}) {
    int32_t number = -2;
    ASSERT_EQ(sSoundTestWordW(&ctx(), w(text), &number), 0);
    EXPECT_EQ(number, -1);
    Recorder r;
    r.attach(ctx());
    // A text that cannot be split is no error when played: the call returns 0, reports -1 and
    // never reaches the callback.
    ASSERT_EQ(sSoundPlayByTextW(&ctx(), w(text), &number, 1), 0);
    EXPECT_EQ(number, -1);
    EXPECT_TRUE(r.calls.empty());
  }
}

TEST_F(Chinese, PlaysTheSyllablesInOrder) {
  Recorder r;
  r.attach(ctx());
  int32_t number = -2;
  ASSERT_EQ(sSoundPlayByTextW(&ctx(), w(u"nihao"), &number, 1), 0);
  EXPECT_EQ(number, +ctx().wordCount);
  // Each syllable (fewer than ten frames) is one final call, the first
  // without last; the positions run on from one request to the next.
  const int ni = frames(numberOf("ni")), hao = frames(numberOf("hao"));
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0].bytes, ni * 640);
  EXPECT_EQ(r.calls[0].last, 0);
  EXPECT_EQ(r.calls[0].position, ni * 640);
  EXPECT_EQ(r.calls[1].bytes, hao * 640);
  EXPECT_EQ(r.calls[1].last, 1);
  // The first syllable's 4 frames enter the position twice, as ni and as ni % 10: (4 + 4 + 7) *
  // 640 = 9600, although only 7040 bytes were delivered.
  EXPECT_EQ(r.calls[1].position, (ni + ni % 10 + hao) * 640);

  // Clearing calls restarts the numbering, so stopAtCall 0 means the first call of the next
  // request. The callback's value must come back as the result of the play call, with the second
  // syllable never delivered.
  r.calls.clear();
  r.stopAtCall = 0;
  r.stopWith = 0x321;
  EXPECT_EQ(sSoundPlayByTextW(&ctx(), w(u"nihao"), &number, 1), 0x321);
  EXPECT_EQ(r.calls.size(), 1u);
}

}  // namespace
