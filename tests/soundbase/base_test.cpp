// Compiled bases read back by an independent decoder: header, index, tree,
// word stream and recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "tests/soundbase/BaseDecoder.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/soundbase/SoundBaseCompiler.h"

using trvtools::identifier;
using trvtools::SoundBaseOptions;
using trvtools::SoundWord;

namespace {

constexpr uint32_t kId = identifier("snd1");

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
    for (size_t v = i / 8; v; v /= 26) w += char('a' + v % 26);
    out.push_back(w);
  }
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct Built {
  trvtest::TempDir dir;
  std::unique_ptr<trvtest::BaseDecoder> base;
};

std::unique_ptr<Built> build(const std::vector<SoundWord> &words, const SoundBaseOptions &opt) {
  auto b = std::make_unique<Built>();
  std::string error;
  EXPECT_TRUE(trvtools::writeSoundBase(b->dir.path(), kId, words, opt, &error)) << error;
  b->base = std::make_unique<trvtest::BaseDecoder>(b->dir.path(), kId);
  EXPECT_TRUE(b->base->ok()) << b->base->error();
  return b;
}

// Every word decodes in order, is found by the reader's search at its number,
// and decodes again from the start of its block; the index's counts add up.
void expectWordList(trvtest::BaseDecoder &base, const std::vector<std::string> &want, const char *name) {
  SCOPED_TRACE(name);
  ASSERT_EQ(base.wordCount(), int(want.size()));
  const auto all = base.allWords();
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, want);
  for (size_t n = 0; n < want.size(); ++n) {
    EXPECT_EQ(base.find(want[n]), std::optional<int>(int(n))) << want[n];
    EXPECT_EQ(base.word(int(n)), std::optional<std::string>(want[n]));
  }
  EXPECT_EQ(base.find(want.back() + "z"), std::optional<int>(-1));
  EXPECT_EQ(base.find(std::string(1, '\x01')), std::optional<int>(-1));
  uint32_t counted = 0;
  for (size_t k = 1; k < base.blocks().size(); ++k) counted += base.blocks()[k].count;
  EXPECT_EQ(base.blocks()[0].count, 0u);
  EXPECT_LT(counted, want.size());
}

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
    for (size_t k = 1; k < blocks.size(); ++k) EXPECT_LT(blocks[k - 1].key, blocks[k].key);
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
  ASSERT_LE(tree.size(), 255u);
  // Preorder: every internal node points past itself and inside its range;
  // leaves are distinct symbols.
  std::vector<uint8_t> leaves;
  std::function<bool(size_t, size_t)> walk = [&](size_t n, size_t e) {
    if (n == e) return leaves.push_back(tree[n]), true;
    if (tree[n] <= n + 1 || tree[n] > e) return false;
    return walk(n + 1, tree[n] - 1u) && walk(tree[n], e);
  };
  ASSERT_TRUE(walk(0, tree.size() - 1));
  EXPECT_EQ(tree.size(), 2 * leaves.size() - 1);
  std::sort(leaves.begin(), leaves.end());
  EXPECT_EQ(std::adjacent_find(leaves.begin(), leaves.end()), leaves.end());
  EXPECT_TRUE(std::binary_search(leaves.begin(), leaves.end(), uint8_t(0xFF)));
  EXPECT_TRUE(std::binary_search(leaves.begin(), leaves.end(), uint8_t('0')));
}

}  // namespace
