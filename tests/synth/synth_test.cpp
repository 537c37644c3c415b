// The synthetic dictionaries: distinct headwords at any size, the same bytes
// for the same arguments, and sources the compiler takes as they are.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "tools/dictc/DictCompiler.h"
#include "tools/synth/SynthDict.h"

namespace {

using trvtools::synth::SynthDictionary;
using trvtools::synth::SynthEntry;

TEST(Synth, HeadwordsAreDistinctAndRepeatable) {
  // From 190,000 words on, the one-syllable words fill all the room they
  // may take, and the long words take the rest.
  for (uint64_t words : {1ull, 7ull, 5000ull, 190000ull}) {
    const SynthDictionary a(words), b(words);
    std::unordered_set<std::string> seen;
    SynthEntry e, f;
    for (uint64_t i = 0; i < words; ++i) {
      const std::string w = a.headword(i);
      ASSERT_TRUE(seen.insert(w).second) << words << " words: " << w << " twice";
      if (i % 997 == 0) {
        a.entry(i, e);
        b.entry(i, f);
        EXPECT_EQ(e.headword, w);
        EXPECT_EQ(e.pronunciation + e.translations + e.example, f.pronunciation + f.translations + f.example);
      }
    }
  }
  SynthEntry one, other;
  SynthDictionary(1000, 1).entry(3, one);
  SynthDictionary(1000, 2).entry(3, other);
  EXPECT_NE(one.headword, other.headword) << "another seed, another dictionary";
}

// Both sources of 500 entries compile; the JSON Lines one has its secondary
// index of other forms.
TEST(Synth, SourcesCompile) {
  const SynthDictionary dict(500);
  for (bool jsonl : {false, true}) {
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(jsonl ? writeJsonl(dict, f) : writeTsv(dict, f));
    std::string text(size_t(std::ftell(f)), '\0');
    std::rewind(f);
    ASSERT_EQ(std::fread(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
    trvtools::dictc::DictSource src;
    src.id = "synt";
    src.unicode = true;
    src.pairLanguage = "germ";
    std::string why;
    ASSERT_TRUE(jsonl ? trvtools::dictc::parseJsonl(text, "s.jsonl", src, &why)
                      : trvtools::dictc::parseTsv(text, "s.tsv", src, &why))
        << why;
    EXPECT_EQ(src.entries.size(), 500u);
    EXPECT_EQ(!src.secondary.empty(), jsonl);
    trvtools::dictc::DictBuild build;
    EXPECT_TRUE(trvtools::dictc::compileDictionary(src, {}, build, &why)) << why;
  }
}

}  // namespace
