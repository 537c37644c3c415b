// The word list: every word of compiled bases found at its number and read
// back, lookups of texts that are no words or that normalisation changes, and
// corrupt lists that must end in a code rather than a read past the data.
#include <algorithm>
#include <cstring>

#include "support/byte_order.h"
#include "tarvik/locale.h"
#include "tests/sound/SoundFixture.h"

using namespace soundtest;

namespace {

// The expected order comes from the sorter of the base tools, so an index into the result is the
// word's number. The check is EXPECT and not ASSERT because a fatal assertion cannot be used in a
// function that returns a value.
std::vector<std::string> storedOrder(const std::vector<std::string> &texts, const std::string &lang) {
  std::vector<trvtools::SortedSoundWord> sorted;
  std::string error;
  EXPECT_TRUE(trvtools::sortSoundWords(texts, lang, sorted, &error)) << error;
  std::vector<std::string> out;
  for (const auto &s : sorted) out.push_back(s.stored);
  return out;
}

// The buffer is not initialised, so this relies on sSoundGetWordByIndexW to terminate it on
// failure too; callers expect an empty string together with the code. Without rc the code is
// dropped.
std::u16string wordAt(GlobalContext &ctx, int32_t n, int *rc = nullptr) {
  uint16_t out[TRV_SOUND_WORD_SIZE];
  const int code = sSoundGetWordByIndexW(&ctx, n, out);
  if (rc) *rc = code;
  return std::u16string(reinterpret_cast<const char16_t *>(out));
}

// Every word is found by both lookups at its number, its number gives its
// text back, and a walk from word 0 meets every word in order.
void expectEveryWord(Base &b, const std::vector<std::string> &stored, const std::vector<std::u16string> &texts) {
  // The fatal check comes first because stored and texts are indexed in step with the word
  // numbers, and a wrong count would turn one fault into many.
  ASSERT_EQ(+b.ctx.wordCount, int32_t(stored.size()));
  for (size_t n = 0; n < stored.size(); ++n) {
    SCOPED_TRACE(stored[n]);
    int32_t number = -2;
    ASSERT_EQ(sSoundTestWord(&b.ctx, stored[n].c_str(), &number), 0);
    EXPECT_EQ(number, int32_t(n));
    number = -2;
    ASSERT_EQ(sSoundGetIndexByTextW(&b.ctx, w(texts[n]), &number), 0);
    EXPECT_EQ(number, int32_t(n));
    EXPECT_EQ(wordAt(b.ctx, int32_t(n)), texts[n]);
  }
  // Moving to index 0 puts the position before the first word, which is why wordNumber is -1 and
  // the first sSoundNextWord lands on word 0 and not on word 1.
  ASSERT_EQ(sSoundGoToNearIndex(&b.ctx, 0), 0);
  EXPECT_EQ(+b.ctx.wordNumber, -1);
  uint32_t lastPage = 0;
  for (size_t n = 0; n < stored.size(); ++n) {
    ASSERT_EQ(sSoundNextWord(&b.ctx, nullptr), 0);
    ASSERT_EQ(+b.ctx.wordNumber, int32_t(n));
    ASSERT_STREQ(reinterpret_cast<const char *>(b.ctx.currentWord), stored[n].c_str());
    // The highest page seen is recorded as a test property, so a report shows how many pages the
    // walk covered.
    lastPage = std::max(lastPage, uint32_t(b.ctx.page));
  }
  ::testing::Test::RecordProperty("pages", int(lastPage + 1));
}

std::vector<std::u16string> asU16(const std::vector<std::string> &ascii) {
  std::vector<std::u16string> out;
  for (const auto &s : ascii) out.push_back(u16(s));
  return out;
}

TEST(SoundWords, EveryWordOfEveryVersion) {
  const auto texts = wordList(600, 7);
  const auto stored = storedOrder(texts, "engl");
  for (uint32_t version : {4u, 5u, 6u, 7u}) {
    // Small blocks lean on the index to reach a word, large ones on the sequential scan from the
    // start of a block. A block size of 1 leaves almost no scanning.
    for (int blockSize : {1, 16, 200}) {
      SCOPED_TRACE(testing::Message() << "version " << version << " blocks of " << blockSize);
      trvtools::SoundBaseOptions opt;
      opt.version = version;
      opt.blockSize = blockSize;
      auto b = compiled(silent(texts), opt);
      expectEveryWord(*b, stored, asU16(stored));
    }
  }
}

// Enough words for several 32 KiB pages: blocks start on later pages and
// words run across page ends.
TEST(SoundWords, WordListOfSeveralPages) {
  const auto texts = wordList(40000, 3);
  const auto stored = storedOrder(texts, "engl");
  for (uint32_t version : {6u, 7u}) {
    SCOPED_TRACE(version);
    trvtools::SoundBaseOptions opt;
    opt.version = version;
    // Packing the silent recordings in groups of up to 255 keeps the number of resources low; this
    // test is about the word list.
    opt.wordsPerWave = 255;
    auto b = compiled(silent(texts), opt);
    expectEveryWord(*b, stored, asU16(stored));
    // The walk ends on the last word, so this confirms that at least three pages, 0 to 2, were
    // needed. With fewer words the test would pass without covering later pages.
    EXPECT_GE(+b->ctx.page, 2u);
  }
}

TEST(SoundWords, LatinAndCyrillicBases) {
  struct Case {
    const char *lang;
    std::vector<std::string> words;
  } cases[] = {{"fren", {"café", "élan", "noël", "œuvre", "zèbre"}}, {"russ", {"дом", "ёж", "кот", "мир"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lang);
    trvtools::SoundBaseOptions opt;
    opt.langCode = c.lang;
    auto b = compiled(silent(c.words), opt);
    const auto stored = storedOrder(c.words, c.lang);
    std::vector<std::u16string> texts;
    for (const auto &s : stored) {
      // The expected Unicode text is converted back from the stored bytes, not taken from the
      // UTF-8 source. The buffer has one unit per byte plus the terminator and is cut at the
      // terminator afterwards, so that the comparison sees no trailing zeros.
      std::u16string t(s.size() + 1, u'\0');
      ASSERT_EQ(StrASCII2UnicodeByLanguage(reinterpret_cast<const uint8_t *>(s.c_str()),
                                           reinterpret_cast<uint16_t *>(t.data()), identifier(c.lang)),
                0);
      t.resize(std::char_traits<char16_t>::length(t.c_str()));
      texts.push_back(t);
    }
    expectEveryWord(*b, stored, texts);
  }
  // Upper-case Latin-1 bytes are lowered by the character table.
  trvtools::SoundBaseOptions opt;
  opt.langCode = "fren";
  auto b = compiled(silent({"café"}), opt);
  int32_t number = -2;
  // The byte 0xC9 is a capital E with acute accent and becomes 0xE9, 32 higher, which is the byte
  // stored for the small letter.
  ASSERT_EQ(sSoundTestWord(&b->ctx, "CAF\xC9", &number), 0);
  EXPECT_EQ(number, 0);
}

TEST(SoundWords, LookupsThatFindNothingOrNormalise) {
  const std::vector<std::string> texts = {"cat", "hello, world", "word", "zebra", "ab"};
  auto b = compiled(silent(texts), {});
  const auto stored = storedOrder(texts, "engl");
  // A text that is missing from stored gives stored.size(), here 5. That is no valid word number,
  // so a wrong spelling in the table fails instead of passing by chance.
  auto numberOf = [&](const std::string &s) {
    return int32_t(std::find(stored.begin(), stored.end(), s) - stored.begin());
  };
  // Punctuation and digits turn into spaces and the ends are trimmed, so "cat9" finds "cat". In
  // "hello, world" the comma becomes a second space. An opening bracket cuts the rest, which
  // leaves nothing of "(cat)". Finding no word is a success with number -1, not an error code.
  struct Case {
    const char *text;
    int32_t want;
  } cases[] = {
      {"", -1},
      {"?!?!", -1},
      {"(cat)", -1},
      {"   ", -1},
      {"aa", -1},     // before every word but "ab"
      {"a", -1},      // before every key
      {"zzz", -1},    // after every word
      {"cats", -1},
      {"ca", -1},
      {"Hello, World!", numberOf("hello  world")},
      {"  Cat. ", numberOf("cat")},
      {"cat9", numberOf("cat")},
      {"Word (noun)", numberOf("word")},
      {"ZEBRA", numberOf("zebra")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    int32_t number = -2;
    ASSERT_EQ(sSoundTestWord(&b->ctx, c.text, &number), 0);
    EXPECT_EQ(number, c.want);
    number = -2;
    // The wide lookup has to normalise in the same way, so it gets the same texts and the same
    // expected numbers.
    ASSERT_EQ(sSoundTestWordW(&b->ctx, w(u16(c.text)), &number), 0);
    EXPECT_EQ(number, c.want);
  }
  // Texts that normalise to nothing leave the position alone.
  ASSERT_EQ(sSoundGoToNearIndex(&b->ctx, 3), 0);
  // The position was just moved to word 3. Comparing the whole context shows that a text with
  // nothing left to look up touches neither the position nor the loaded page.
  const GlobalContext before = b->ctx;
  int32_t number = 0;
  ASSERT_EQ(sSoundTestWord(&b->ctx, "?! (x)", &number), 0);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(0, std::memcmp(&before, &b->ctx, sizeof before));

  // The text "a" sorts before the first word, so the position is left before word 0 and a
  // following step would deliver that word.
  ASSERT_EQ(sSoundGoToNearText(&b->ctx, "a"), 0);
  EXPECT_EQ(+b->ctx.wordNumber, -1);
  EXPECT_EQ(sSoundTestWord(&b->ctx, "cat", nullptr), kTrvErrNullArg);
  EXPECT_EQ(sSoundTestWord(&b->ctx, nullptr, &number), kTrvErrNullArg);
  EXPECT_EQ(sSoundGetIndexByTextW(&b->ctx, nullptr, &number), kTrvErrNullArg);
  EXPECT_EQ(sSoundGoToNearText(&b->ctx, nullptr), kTrvErrNullArg);
}

TEST(SoundWords, Preprocessing) {
  // In Chinese mode the text is trimmed and ASCII letters are lowered, but punctuation and bytes
  // above 0x7F stay, since such bytes can belong to multi-byte characters. Otherwise everything
  // from the opening bracket on is lost, including " cup" after the closing one.
  struct Case {
    bool chinese;
    const char *in, *want;
  } cases[] = {
      {false, "Hello, World!", "hello  world"},
      {false, "  a?b!c,d.e;f:g  ", "a b c d e f g"},
      {false, "R2D2", "r d"},
      {false, "tea (hot) cup", "tea"},
      {false, "(x", ""},
      {false, "\xC0\xDE\xDF", "\xE0\xFE\xDF"},
      {false, "", ""},
      {true, "  NiHao?  ", "nihao?"},
      {true, "\xC3\x9C", "\xC3\x9C"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    // A context that was not opened is enough: the preprocessing is steered here by isChinese
    // alone.
    GlobalContext ctx{};
    ctx.isChinese = c.chinese;
    // The text is changed in place, so it needs a writable copy, and a new one before the second
    // run. Passing a null table or a ready one must give the same result.
    std::string text = c.in;
    sSoundStringPreprocess(&ctx, text.data(), nullptr);
    EXPECT_STREQ(text.c_str(), c.want);
    uint8_t table[TRV_SOUND_ASCII_TABLE_SIZE];
    InitASCIItable(table);
    text = c.in;
    sSoundStringPreprocess(&ctx, text.data(), table);
    EXPECT_STREQ(text.c_str(), c.want);
  }
}

TEST(SoundWords, NumbersOutsideTheBase) {
  auto b = compiled(silent({"a", "b", "c"}), {});
  // With three words, 3 is the first number out of range. The large value checks that the range is
  // tested before the walk, which would otherwise go on for a long time.
  for (int32_t n : {-1, 3, 1 << 30}) {
    SCOPED_TRACE(n);
    int rc = 0;
    EXPECT_EQ(wordAt(b->ctx, n, &rc), u"");
    EXPECT_EQ(rc, kTrvErrSoundWordRange);
    EXPECT_EQ(sSoundGoToNearIndex(&b->ctx, n), kTrvErrSoundWordRange);
  }
  EXPECT_EQ(sSoundGetWordByIndexW(&b->ctx, 0, nullptr), kTrvErrNullArg);
}

TEST(SoundWords, LanguageTheConvertersDoNotKnow) {
  trvtools::SoundBaseOptions opt;
  opt.langCode = "japa";
  auto b = compiled(silent({"kana", "sushi"}), opt);
  // The byte lookup needs no conversion and works for this language. The wide entry points must
  // convert first, so they fail with kTrvErrUnknownLanguage and reset the number to -1.
  int32_t number = -2;
  ASSERT_EQ(sSoundTestWord(&b->ctx, "sushi", &number), 0);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(sSoundGetIndexByTextW(&b->ctx, w(u"sushi"), &number), kTrvErrUnknownLanguage);
  EXPECT_EQ(number, -1);
  int rc = 0;
  EXPECT_EQ(wordAt(b->ctx, 1, &rc), u"");
  EXPECT_EQ(rc, kTrvErrUnknownLanguage);
  EXPECT_EQ(sSoundGetWordW(&b->ctx, w(u"sushi")), kTrvErrUnknownLanguage);
}

// A hand-made list of three words read across the end of page 0.
TEST(SoundWords, WordsAcrossThePageEnd) {
  // The list starts 9, 1 or 30 bits before the end of page 0, so the page change falls at
  // different points of the codes and words.
  for (uint32_t start : {kPageBits - 9, kPageBits - 1, kPageBits - 30}) {
    SCOPED_TRACE(start);
    Base b;
    HandBase h;
    // The start has to be set before words(), which lays out the stream. Two pages afterwards
    // confirm that the list really crosses the boundary.
    h.startBit = start;
    h.words({"alpha", "alphabet", "beta"}, 2);
    ASSERT_EQ(h.pages.size(), 2u);
    h.write(b.dir);
    ASSERT_EQ(b.open(), 0);
    EXPECT_EQ(wordAt(b.ctx, 0), u"alpha");
    EXPECT_EQ(wordAt(b.ctx, 1), u"alphabet");
    EXPECT_EQ(wordAt(b.ctx, 2), u"beta");
    // The last word read ends on page 1, so that page must be the one left in memory.
    EXPECT_EQ(+b.ctx.loadedPage, 1);
  }
}

// Corrupt lists: each ends in its code, the loops bounded by the data.
TEST(SoundWords, CorruptWordLists) {
  struct Case {
    const char *name;
    void (*change)(HandBase &);
    // The same code is expected from three routes: stepping from the start, looking up a text and
    // reading a word by number. A fault must not be reported differently depending on how it is
    // reached.
    int wantNext;
  } cases[] = {
      {"branch past the tree", [](HandBase &h) { h.tree[0] = uint8_t(h.tree.size() + 3); }, kTrvErrSoundBadTree},
      {"branch to itself", [](HandBase &h) { h.tree[0] = 1; }, kTrvErrSoundBadTree},
      {"lone leaf", [](HandBase &h) { h.tree = {'a'}; }, kTrvErrSoundBadTree},
      {"empty tree", [](HandBase &h) { h.tree.clear(); }, kTrvErrSoundBadTree},
      {"stream cut to nothing", [](HandBase &h) { h.pages[0].clear(); }, kTrvErrSoundBadStream},
      {"no page", [](HandBase &h) { h.pages.clear(); }, kTrvErrNoResource},
      {"no digits", [](HandBase &h) {
         // A digit marks the end of a word in the stream. Two hundred letters without one must
         // stop at the length limit and not run on to the end of the page.
         std::vector<bool> bits;
         for (int i = 0; i < 200; ++i) h.code('q', bits);
         h.pages = {HandBase::packBits(bits)};
       }, kTrvErrSoundWordTooLong},
      {"word of 64 letters", [](HandBase &h) {
         // With 63 letters as the longest word, 64 is the first length that has to be refused,
         // even though a proper digit follows.
         std::vector<bool> bits;
         h.code('0', bits);
         for (int i = 0; i < 64; ++i) h.code('q', bits);
         h.code('0', bits);
         h.pages = {HandBase::packBits(bits)};
       }, kTrvErrSoundWordTooLong},
      {"index past the page", [](HandBase &h) {
         h.index.clear();
         // A position of eight times the page size in bytes is the first bit after the data, so
         // the very first read must fail.
         h.addRecord("ab", 8 * uint32_t(h.pages[0].size()));
       }, kTrvErrSoundBadStream},
      {"index names page 5", [](HandBase &h) {
         h.index.clear();
         // The low 18 bits of a position are the bit offset in a page, as 32 KiB are 2 to the
         // power of 18 bits, and the page number lies above them. The value therefore means page
         // 5, bit 0, which does not exist here.
         h.addRecord("ab", 5u << 18);
       }, kTrvErrNoResource},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Base b;
    HandBase h;
    h.words({"ab", "abc", "b"}, 8);
    h.wordCount = 0x7FFFFFFF;  // nothing may walk by the count alone
    c.change(h);
    h.write(b.dir);
    ASSERT_EQ(b.open(), 0);
    // Some faults show while the position is being set and others at the first step, so the step
    // is tried only when the move succeeded.
    int rc = sSoundGoToNearIndex(&b.ctx, 0);
    if (rc == 0) rc = sSoundNextWord(&b.ctx, nullptr);
    EXPECT_EQ(rc, c.wantNext);
    int32_t number = 5;
    // The text lies above the stored words, which drives the scan into the damaged part. The
    // number must be -1 even though the call returns an error.
    EXPECT_EQ(sSoundTestWord(&b.ctx, "zzz", &number), c.wantNext);
    EXPECT_EQ(number, -1);
    // This is the last number below the claimed count, so it passes the range check and the walk
    // has to be ended by the data.
    EXPECT_EQ(wordAt(b.ctx, 0x7FFFFFFE, &rc), u"");
    EXPECT_EQ(rc, c.wantNext);
    // A page that could not be loaded must not be noted as loaded, or a later call would take the
    // buffer for its contents.
    if (c.wantNext == kTrvErrNoResource) {
      EXPECT_EQ(+b.ctx.loadedPage, -1);
    }
  }
}

TEST(SoundWords, LongestWordAndIndexCountsThatDisagree) {
  Base b;
  HandBase h;
  // The limit itself is accepted: 63 letters fit, and the word must come back whole.
  const std::string longest(63, 'q');
  h.words({"a", longest}, 8);
  h.write(b.dir);
  ASSERT_EQ(b.open(), 0);
  EXPECT_EQ(utf8(wordAt(b.ctx, 1)), longest);
  sSoundClose(&b.ctx);

  // Record 0 claims the list starts at word 3.
  h.words({"a", "b", "c", "d"}, 8);
  h.index.clear();
  // The word number in a record starts at bit 22, so 3u << 22 means word 3 at page 0, bit 0. Word
  // 1 then lies before the first block, and reading it must fail instead of returning the text of
  // some other word.
  h.addRecord("a", 3u << 22);
  h.write(b.dir);
  ASSERT_EQ(b.open(), 0);
  int rc = 0;
  EXPECT_EQ(wordAt(b.ctx, 1, &rc), u"");
  EXPECT_EQ(rc, kTrvErrSoundBadStream);
}

TEST(SoundWords, EmptyBase) {
  Base b;
  HandBase h;
  h.words({});
  // The index is emptied as well, so there is no record to start from. Looking up a word is still
  // a success that finds nothing, while setting a position fails: index 0 is outside a count of 0,
  // and a text has no block to lead to.
  h.index.clear();
  h.write(b.dir);
  ASSERT_EQ(b.open(), 0);
  int32_t number = 0;
  EXPECT_EQ(sSoundTestWord(&b.ctx, "a", &number), 0);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(sSoundGoToNearIndex(&b.ctx, 0), kTrvErrSoundWordRange);
  EXPECT_EQ(sSoundGoToNearText(&b.ctx, "a"), kTrvErrSoundBadStream);
}

}  // namespace

// A stream that ends right after the digit that follows its last word (the
// minimal layout): a text above every word still ends the scan at wordCount,
// for every version and wherever the last page ends.
TEST(SoundWords, TextAboveEveryWordOfAMinimalStream) {
  for (uint32_t version : {5u, 6u, 7u}) {
    for (uint32_t start : {0u, kPageBits - 40}) {
      SCOPED_TRACE(testing::Message() << "version " << version << " start " << start);
      // Version 5 is tried with a list that starts at bit 0; the start near the page end is left
      // to versions 6 and 7.
      if (version == 5 && start) continue;
      Base b;
      HandBase h;
      h.version = version;
      h.startBit = start;
      h.words({"apple", "banana", "cherry"}, 2);
      h.write(b.dir);
      ASSERT_EQ(b.open(), 0);
      // "zebra" lies above the whole list, and "cherryx" extends the last word, so both scan to
      // the end and must give -1 without a stream error. "cherry" is the control: the last word
      // itself is still found, at number 2.
      for (const char *text : {"zebra", "cherryx", "cherry"}) {
        int32_t number = -2;
        ASSERT_EQ(sSoundTestWord(&b.ctx, text, &number), 0) << text;
        EXPECT_EQ(number, std::string(text) == "cherry" ? 2 : -1) << text;
      }
    }
  }
}
