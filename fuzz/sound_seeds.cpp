// Sound seeds: small bases of every version, packing and language the
// compiler makes, under the scratch identifier their index is scrambled for.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "sound/SoundFormat.h"
#include "tools/soundbase/SoundBaseCompiler.h"

namespace trvfuzz {

using trvtools::SoundBaseOptions;
using trvtools::SoundWord;

namespace {

constexpr size_t kFrame = trv::sound::format::kFrameSamples;

// Words of one to three frames; every seventh has 21, so its recording fills
// two whole chunks and leaves one frame over.
std::vector<SoundWord> wordsOf(const std::vector<std::string> &texts) {
  // The position in the list sets the length: of the twelve English words, indexes 3 and 10 get 21
  // frames, while index 4 gets 2 and index 5 gets 3. A list needs at least four words to contain a
  // long recording.
  std::vector<SoundWord> words;
  for (size_t i = 0; i < texts.size(); ++i) {
    const size_t frames = i % 7 == 3 ? 21 : 1 + i % 3;
    words.push_back({texts[i], trvtools::makeTone(frames * kFrame, 200.0 + 40.0 * double(i), 8000.0)});
  }
  return words;
}

// Any compile error aborts. seed_main.cpp calls fuzzSeeds() before it writes a file, so a failure
// leaves the folder empty instead of holding part of a corpus.
Bytes build(const std::vector<std::string> &texts, const SoundBaseOptions &opt) {
  trvtools::ResourceDbWriter out;
  std::string error;
  if (!trvtools::buildSoundBase(wordsOf(texts), opt, kScratchId, out, &error)) {
    std::fprintf(stderr, "sound seed: %s\n", error.c_str());
    std::abort();
  }
  return out.build();
}

// Returns the packed text by value so calls can sit inside the langTexts initialiser.
std::string lang(const std::string &code, const std::string &marketing, const std::string &language) {
  std::string r, error;
  if (!trvtools::makeLangText(code, marketing, language, r, &error)) {
    std::fprintf(stderr, "sound seed: %s\n", error.c_str());
    std::abort();
  }
  return r;
}

}  // namespace

std::vector<Bytes> fuzzSeeds() {
  // Pairs such as band and bandana share prefixes. The words hello and zebra are also ones
  // sound_entry.cpp asks for by text.
  const std::vector<std::string> english = {"apple", "apply", "banana", "band", "bandana", "cat", "catalog",
                                            "hello", "hello world", "help", "zebra", "zoo"};
  std::vector<Bytes> seeds;

  SoundBaseOptions v6;
  v6.author = "author";
  v6.marketingName = "Marketing";
  v6.languageName = "English";
  v6.langTexts = {lang("engl", "Sounds", "English"), lang("germ", "Kl\xc3\xa4nge", "Deutsch")};
  v6.blockSize = 4;
  seeds.push_back(build(english, v6));

  SoundBaseOptions v4;
  v4.version = 4;
  v4.quality = 1;
  v4.wordsPerWave = 4;
  v4.blockSize = 3;
  v4.writeVersion = false;
  seeds.push_back(build(english, v4));

  SoundBaseOptions v5;
  v5.version = 5;
  v5.quality = 7;
  v5.blockSize = 1;
  // From a to abcde, each word extends the one before it by a letter.
  seeds.push_back(build({"a", "ab", "abc", "abcd", "abcde", "b"}, v5));

  SoundBaseOptions v7;
  v7.version = 7;
  v7.quality = 3;
  v7.wordsPerWave = 3;
  v7.langCode = "fren";
  v7.blockSize = 2;
  // The escapes are UTF-8 for été, amitié, café and chœur; été is also among the texts
  // sound_entry.cpp looks up.
  seeds.push_back(build({"\xc3\xa9t\xc3\xa9", "ami", "amie", "amiti\xc3\xa9", "caf\xc3\xa9", "ch\xc5\x93ur"}, v7));

  SoundBaseOptions chinese;
  chinese.langCode = "chin";
  chinese.quality = 2;
  chinese.blockSize = 5;
  // These syllables include ni, hao, zhong and guo, the pieces of the nihaozhongguo search in
  // sound_entry.cpp.
  seeds.push_back(build({"a", "ai", "an", "guo", "hao", "ni", "wo", "zhong"}, chinese));
  return seeds;
}

}  // namespace trvfuzz
