// Compiled bases read back by an independent decoder: header, index, tree,
// word stream and recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "tarvik/container.h"
#include "tests/soundbase/BaseDecoder.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/soundbase/SoundBaseCompiler.h"

using trvtools::identifier;
using trvtools::SoundBaseOptions;
using trvtools::SoundWord;

namespace {

// Writing and opening must use the same identifier: the decoder finds the database by it and also
// mixes it into the key that unscrambles the index positions.
constexpr uint32_t kId = identifier("snd1");

// Lengths cycle through samples, samples + 100 and samples + 200, so neighbouring recordings
// differ in size. Passing 0 keeps the bases small where only the word list matters, though two
// words in three still get a short tone.
std::vector<SoundWord> wordsOf(const std::vector<std::string> &texts, size_t samples = 320) {
  std::vector<SoundWord> words;
  for (size_t i = 0; i < texts.size(); ++i)
    words.push_back({texts[i], trvtools::makeTone(samples + i % 3 * 100, 440, 6000)});
  return words;
}

// n distinct words that share long prefixes in runs, as real lists do.
std::vector<std::string> manyWords(size_t n) {
  static const char *kStems[] = {"inter", "cat", "pre", "zo", "b", "transport", "un", "q"};
  std::vector<std::string> out;
  for (size_t i = 0; out.size() < n; ++i) {
    std::string w = kStems[i % 8];
    // Appends i / 8 in base 26, lowest digit first: i = 8 gives "interb" and i = 208 gives
    // "interab". The words are distinct because the stems start with different letters and the
    // last digit appended is never zero, so no two numbers spell the same ending.
    for (size_t v = i / 8; v; v /= 26) w += char('a' + v % 26);
    out.push_back(w);
  }
  return out;
}

// std::string compares bytes as unsigned values, the same order strcmp gives, which the decoder's
// block search and scan rely on.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Keeps a base's folder and its decoder together for one test. The decoder can be made only once
// the files are written, because its constructor does all the reading.
struct Built {
  trvtest::TempDir dir;
  std::unique_ptr<trvtest::BaseDecoder> base;
};

std::unique_ptr<Built> build(const std::vector<SoundWord> &words, const SoundBaseOptions &opt) {
  auto b = std::make_unique<Built>();
  std::string error;
  // These are EXPECT, not ASSERT, because an ASSERT can return only from a void function. A
  // failure here is recorded and the caller still gets an object to work with.
  EXPECT_TRUE(trvtools::writeSoundBase(b->dir.path(), kId, words, opt, &error)) << error;
  b->base = std::make_unique<trvtest::BaseDecoder>(b->dir.path(), kId);
  EXPECT_TRUE(b->base->ok()) << b->base->error();
  return b;
}

// Every word decodes in order, is found by the reader's search at its number,
// and decodes again from the start of its block; the index's counts add up.
void expectWordList(trvtest::BaseDecoder &base, const std::vector<std::string> &want, const char *name) {
  SCOPED_TRACE(name);
  // A failed ASSERT leaves only this function, and the calling test carries on with its next base.
  // The size check comes first so that the loop below can use indexes of want as word numbers.
  ASSERT_EQ(base.wordCount(), int(want.size()));
  const auto all = base.allWords();
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, want);
  for (size_t n = 0; n < want.size(); ++n) {
    EXPECT_EQ(base.find(want[n]), std::optional<int>(int(n))) << want[n];
    EXPECT_EQ(base.word(int(n)), std::optional<std::string>(want[n]));
  }
  // Two misses from opposite ends. The last word plus "z" sorts above the whole list, so the scan
  // has to run past the final word; the byte 1 sorts below it, so the scan stops at the first
  // word. Both must give -1, not the nullopt of a decode failure.
  EXPECT_EQ(base.find(want.back() + "z"), std::optional<int>(-1));
  EXPECT_EQ(base.find(std::string(1, '\x01')), std::optional<int>(-1));
  uint32_t counted = 0;
  // Each count covers the words of the block before it, so the first is 0 and the last block's own
  // words are in no count. Twenty words split 16 and 4 would give counts 0 and 16, and a sum of
  // 16, below 20.
  for (size_t k = 1; k < base.blocks().size(); ++k) counted += base.blocks()[k].count;
  EXPECT_EQ(base.blocks()[0].count, 0u);
  EXPECT_LT(counted, want.size());
}

// Offsets are written as plain numbers, so the test pins the byte layout itself: a constant
// changed in SoundFormat.h for both compiler and decoder would still fail here. The three words
// are expected in both the 16-bit count at 8 and the 32-bit count at 988.
TEST(SoundBase, HeaderHoldsEveryField) {
  SoundBaseOptions opt;
  opt.version = 5;
  opt.quality = 3;
  opt.wordsPerWave = 2;
  opt.langCode = "germ";
  opt.keyWord = 0x01020304;
  opt.sampleRate = 22050;
  opt.headerByte16 = 0xA5;
  opt.auxCode = identifier("abcd");
  opt.author = "Au";
  opt.authorWeb = "example.org";
  opt.qualityText = "fine";
  opt.marketingName = "Market";
  opt.sizeName = "big";
  opt.qualityName = "best";
  // 63 characters is the longest text that leaves room for the closing zero in a 64-byte field;
  // this one ends at 988, where the 32-bit word count begins.
  opt.languageName = std::string(63, 'g');
  auto b = build(wordsOf({"eins", "zwei", "drei"}), opt);
  const trvtest::BaseDecoder &h = *b->base;
  EXPECT_EQ(h.le(0, 4), 5u);
  EXPECT_EQ(h.le(4, 4), 0x01020304u);
  EXPECT_EQ(h.le(8, 2), 3u);
  EXPECT_EQ(h.le(10, 2), 22050u);
  EXPECT_EQ(h.le(14, 1), 3u);
  EXPECT_EQ(h.le(16, 1), 0xA5u);
  EXPECT_EQ(h.le(17, 1), 2u);
  EXPECT_EQ(h.le(532, 4), identifier("germ"));
  EXPECT_EQ(h.le(792, 4), identifier("abcd"));
  EXPECT_EQ(h.le(988, 4), 3u);
  const std::pair<size_t, std::string> texts[] = {{536, "Au"},      {600, "example.org"}, {664, "fine"},
                                                  {728, "Market"},  {796, "big"},         {860, "best"},
                                                  {924, std::string(63, 'g')}};
  for (const auto &[at, want] : texts) EXPECT_EQ(h.text(at), want) << at;
}

// Crosses the four versions with blocks of one word, a few words and sixteen, since both the index
// record and the place of the word count depend on the version. 300 short words still fit on a
// single page.
TEST(SoundBase, WordListRoundTripsInEveryVersion) {
  const std::vector<std::string> texts = manyWords(300);
  for (uint32_t version : {4u, 5u, 6u, 7u}) {
    for (int blockSize : {1, 5, 16}) {
      SoundBaseOptions opt;
      opt.version = version;
      opt.blockSize = blockSize;
      auto b = build(wordsOf(texts, 0), opt);
      const std::string name = "version " + std::to_string(version) + " block " + std::to_string(blockSize);
      expectWordList(*b->base, sorted(texts), name.c_str());
      EXPECT_EQ(b->base->pageCount(), 1u);
    }
  }
}

TEST(SoundBase, KeysSortAboveThePreviousBlock) {
  // Neighbours that share their first four bytes cannot be split by a
  // four-byte key, so the block grows until they differ; eight-byte keys
  // split them.
  const std::vector<std::string> texts = {"abcdaa", "abcdab", "abcdb", "abcdc", "abce", "abcf", "abd"};
  for (uint32_t version : {6u, 7u}) {
    SoundBaseOptions opt;
    opt.version = version;
    opt.blockSize = 1;
    auto b = build(wordsOf(texts, 0), opt);
    expectWordList(*b->base, texts, version == 6 ? "v6" : "v7");
    const auto &blocks = b->base->blocks();
    // Keys must rise strictly. With two equal keys the search would settle on the later block and
    // miss words held in the earlier one.
    for (size_t k = 1; k < blocks.size(); ++k) EXPECT_LT(blocks[k - 1].key, blocks[k].key);
    // With four-byte keys the four words starting "abcd" form one block, and "abce", "abcf" and
    // "abd" one each, which makes 4. Eight-byte keys tell the seven words apart, which makes 7.
    EXPECT_EQ(blocks.size(), version == 6 ? 4u : 7u);
  }
}

TEST(SoundBase, TreeIsAValidPrefixCode) {
  std::vector<std::string> texts;
  for (int c = 0xE0; c <= 0xFF; ++c) {  // many distinct symbols
    std::string w = "a";
    w += char(0xC3), w += char(0x80 + (c - 0xC0));  // UTF-8 of U+00E0..U+00FF
    texts.push_back(w);
  }
  auto b = build(wordsOf(texts, 0), SoundBaseOptions{});
  const trvtools::Bytes &tree = b->base->tree();
  // A node refers to its right child by a one-byte index, so positions in the tree have to fit in
  // a byte.
  ASSERT_LE(tree.size(), 255u);
  // Preorder: every internal node points past itself and inside its range;
  // leaves are distinct symbols.
  std::vector<uint8_t> leaves;
  // Checks the subtree n..e and collects its leaves. The right child must lie beyond n + 1, or the
  // left subtree would be empty. With tree[0] = 2 in a range 0..4, the left part is 1..1 and the
  // right part 2..4.
  std::function<bool(size_t, size_t)> walk = [&](size_t n, size_t e) {
    if (n == e) return leaves.push_back(tree[n]), true;
    if (tree[n] <= n + 1 || tree[n] > e) return false;
    return walk(n + 1, tree[n] - 1u) && walk(tree[n], e);
  };
  ASSERT_TRUE(walk(0, tree.size() - 1));
  // A binary tree in which each internal node has two children has one internal node fewer than
  // leaves, so 5 leaves take 9 bytes.
  EXPECT_EQ(tree.size(), 2 * leaves.size() - 1);
  std::sort(leaves.begin(), leaves.end());
  EXPECT_EQ(std::adjacent_find(leaves.begin(), leaves.end()), leaves.end());
  // ÿ must be coded as the single byte 0xFF. The digit '0' must be there as well: it introduces a
  // word that shares nothing with the one before.
  EXPECT_TRUE(std::binary_search(leaves.begin(), leaves.end(), uint8_t(0xFF)));
  EXPECT_TRUE(std::binary_search(leaves.begin(), leaves.end(), uint8_t('0')));
}

}  // namespace

namespace {

// Long pseudo-random words: a few thousand fill more than one 32 KiB page.
std::vector<std::string> longWords(size_t n) {
  std::vector<std::string> out;
  uint32_t seed = 12345;
  for (size_t i = 0; i < n; ++i) {
    std::string w;
    for (int k = 0; k < 40; ++k) {
      // The fixed seed gives the same words on each run, with the product wrapping at 32 bits.
      // Letters come from bit 16 upwards, because the low bits of such a generator repeat after
      // short cycles.
      seed = seed * 1103515245 + 12345;
      w += char('a' + (seed >> 16) % 26);
    }
    out.push_back(w);
  }
  return out;
}

// 3000 words of 40 random letters, at close to 4.7 bits a letter, come to roughly 70,000 bytes
// less a little for shared prefixes: enough for more than one page and too much for versions 4 and
// 5. Packing 100 words to a wave keeps it to 30 wave resources.
TEST(SoundBase, StreamPagesPast32KiB) {
  const std::vector<std::string> texts = longWords(3000);
  for (uint32_t version : {6u, 7u}) {
    SoundBaseOptions opt;
    opt.version = version;
    opt.wordsPerWave = 100;
    auto b = build(wordsOf(texts, 0), opt);
    ASSERT_GE(b->base->pageCount(), 2u);
    bool laterPage = false;
    // Several pages alone don't show that the index can address them; some block has to start
    // beyond page 0.
    for (const auto &block : b->base->blocks()) laterPage |= block.page > 0;
    EXPECT_TRUE(laterPage);
    expectWordList(*b->base, sorted(texts), version == 6 ? "v6" : "v7");
  }
  // A single page of 16-bit byte numbers cannot hold it.
  SoundBaseOptions opt;
  opt.version = 5;
  opt.wordsPerWave = 100;
  trvtools::ResourceDbWriter out;
  std::string error;
  EXPECT_FALSE(trvtools::buildSoundBase(wordsOf(texts, 0), opt, kId, out, &error));
  EXPECT_NE(error.find("versions 4 and 5 hold at most 65535"), std::string::npos) << error;
}

// "Hao" comes back as "hao" and "ÄB" as "Äb", so the compiler lowers the ASCII letters only. The
// stored text is UTF-8, and lowering it as Latin-1 on read would turn the lead byte 0xC3 into 0xE3
// and break the character.
TEST(SoundBase, ChineseBaseKeepsItsBytes) {
  SoundBaseOptions opt;
  opt.langCode = "chin";
  auto b = build(wordsOf({"ni", "Hao", "nǚ", "ÄB"}), opt);
  // Symbols of a Chinese base are not lower-cased on read: Ä stays Ä.
  expectWordList(*b->base, {"hao", "ni", "n\xC7\x9A", "\xC3\x84" "b"}, "chin");
}

TEST(SoundBase, VersionAndLanguageResources) {
  trvtest::TempDir dir;
  SoundBaseOptions opt;
  opt.versionRecord = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string engl, germ, error;
  ASSERT_TRUE(trvtools::makeLangText("engl", "Sounds", "English", engl, &error));
  ASSERT_TRUE(trvtools::makeLangText("germ", "Klänge", "Deutsch", germ, &error));
  opt.langTexts = {engl, germ};
  ASSERT_TRUE(trvtools::writeSoundBase(dir.path(), kId, wordsOf({"a"}), opt, &error)) << error;
  // versionRecord stays filled in, so the second base shows that writeVersion alone keeps the
  // "VERS" resource out. Its path has a "b" appended, which keeps it from replacing the first
  // base.
  opt.writeVersion = false;
  opt.langTexts.clear();
  ASSERT_TRUE(trvtools::writeSoundBase(dir.path() + "b", kId, wordsOf({"a"}), opt, &error)) << error;

  DatabaseHandle db{};
  ASSERT_EQ(trvOpenDictionary(&db, kId, dir.path().c_str()), 0);
  // "LANG" resources are numbered from 0 in the order of langTexts.
  const std::pair<std::pair<const char *, int>, std::string> want[] = {
      {{"VERS", 0}, std::string("\1\2\3\4\5\6\7\x08", 8)}, {{"LANG", 0}, engl}, {{"LANG", 1}, germ}};
  for (const auto &[res, bytes] : want) {
    ResourceHandle h{};
    ASSERT_EQ(trvGetResource(&h, &db, trvtools::fourcc(res.first), res.second), 0) << res.first;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(h.data), h.length), bytes) << res.first;
    trvCloseResource(&h);
  }
  trvCloseDictionary(&db);
  DatabaseHandle bare{};
  ASSERT_EQ(trvOpenDictionary(&bare, kId, (dir.path() + "b").c_str()), 0);
  ResourceHandle h{};
  EXPECT_NE(trvGetResource(&h, &bare, trv::sound::format::kVers, 0), 0);
  EXPECT_NE(trvGetResource(&h, &bare, trv::sound::format::kLang, 0), 0);
  trvCloseDictionary(&bare);
}

TEST(SoundBase, RefusalsNameTheFaultAndWriteNothing) {
  const auto ok = wordsOf({"alpha", "beta"});
  // Starts from default options and applies one change, so a case can be refused only for the
  // fault it names.
  auto with = [](auto change) {
    SoundBaseOptions o;
    change(o);
    return o;
  };
  // The reason is a part of the expected message. A digit in a word is refused because digits mark
  // the start of words in the stream, and "Alpha" and "alpha" clash because they are stored in the
  // same lower-case form.
  const struct {
    const char *name;
    std::vector<SoundWord> words;
    SoundBaseOptions opt;
    const char *reason;
  } kCases[] = {
      {"version", ok, with([](SoundBaseOptions &o) { o.version = 8; }), "version 8 is not 4 to 7"},
      {"quality", ok, with([](SoundBaseOptions &o) { o.quality = 0; }), "quality class 0"},
      {"packing", ok, with([](SoundBaseOptions &o) { o.wordsPerWave = 256; }), "words per wave 256"},
      {"block size of 4/5", ok, with([](SoundBaseOptions &o) { o.version = 4, o.blockSize = 256; }),
       "1 to 255 for version 4"},
      {"block size of 6/7", ok, with([](SoundBaseOptions &o) { o.blockSize = 1024; }), "1 to 1023"},
      {"language", ok, with([](SoundBaseOptions &o) { o.langCode = "en"; }), "four lower-case"},
      {"header text", ok, with([](SoundBaseOptions &o) { o.author = std::string(64, 'x'); }),
       "author \"xxxx"},
      {"no words", {}, {}, "no words"},
      {"bad word", wordsOf({"alpha", "b3ta"}), {}, "word \"b3ta\" has a digit"},
      {"duplicate", wordsOf({"Alpha", "alpha"}), {}, "\"Alpha\" and \"alpha\""},
      {"cannot code", wordsOf({"alpha", "Ωmega"}), {}, "\"Ωmega\" has U+03A9"},
      {"no block boundary", wordsOf([] {
         std::vector<std::string> v;
         // Endings run from "aa" to "jv", 256 words that agree in their first four letters.
         // Four-byte keys can't separate them, so no block can start inside the run, and it is one
         // word longer than the 255 allowed.
         for (int i = 0; i < 256; ++i) v.push_back("abcd" + std::string(1, char('a' + i / 26)) + char('a' + i % 26));
         return v;
       }()),
       with([](SoundBaseOptions &o) { o.version = 5; }), "more than 255 words in a row from \"abcdaa\""},
  };
  for (const auto &c : kCases) {
    trvtest::TempDir dir;
    std::string error;
    EXPECT_FALSE(trvtools::writeSoundBase(dir.path(), kId, c.words, c.opt, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.name;
    trvtools::ResourceDbWriter out;
    // One resource is already in the writer, so a count still at 1 shows that the refused build
    // added nothing to its caller's output.
    out.add(trvtools::fourcc("KEEP"), 1, std::string("x"));
    EXPECT_FALSE(trvtools::buildSoundBase(c.words, c.opt, kId, out, &error)) << c.name;
    EXPECT_EQ(out.resourceCount(), 1u) << c.name;
  }
  // A failed build leaves an existing base as it was.
  trvtest::TempDir dir;
  std::string error;
  ASSERT_TRUE(trvtools::writeSoundBase(dir.path(), kId, ok, {}, &error)) << error;
  EXPECT_FALSE(trvtools::writeSoundBase(dir.path(), kId, wordsOf({"x1"}), {}, &error));
  trvtest::BaseDecoder base(dir.path(), kId);
  EXPECT_EQ(base.allWords(), std::optional(std::vector<std::string>{"alpha", "beta"}));
}

}  // namespace
