// Test bases for the sound reader: compiled ones (the project's compiler) and
// hand-made ones (the resource-database writer) for shapes the compiler never
// writes, plus a callback that records what extraction delivers.
#ifndef TARVIK_TESTS_SOUND_FIXTURE_H
#define TARVIK_TESTS_SOUND_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sound/SoundFormat.h"
#include "tarvik/errors.h"
#include "tarvik/sound.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/soundbase/SoundBaseCompiler.h"

namespace soundtest {

using trvtools::Bytes;
using trvtools::fourcc;
using trvtools::identifier;
namespace format = trv::sound::format;
namespace head = format::head;
using format::kData;
using format::kPageBits;
using format::kWave;

constexpr uint32_t kId = identifier("snd1");

// An open (or to-be-opened) base in a scratch folder; closed when it goes.
struct Base {
  trvtest::TempDir dir;
  GlobalContext ctx{};
  ~Base() {
    if (ctx.isOpen) sSoundClose(&ctx);
  }
  int open(uint32_t id = kId) { return sSoundInit(&ctx, id, nullptr, dir.path().c_str()); }
};

// n distinct lower-case words of 1 to 12 letters, deterministic per seed.
std::vector<std::string> wordList(size_t n, uint32_t seed = 1);
// Words with empty recordings (the word list alone matters).
std::vector<trvtools::SoundWord> silent(const std::vector<std::string> &texts);
// Compiles words into a fresh folder and opens the base (failing the test
// when either step fails).
std::unique_ptr<Base> compiled(const std::vector<trvtools::SoundWord> &words, const trvtools::SoundBaseOptions &opt);

// UTF-8 to UTF-16 and back, by the engine's converters.
std::u16string u16(const std::string &utf8);
std::string utf8(const std::u16string &s);
inline const uint16_t *w(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }

// Records every callback call of an extraction; optionally stops it.
struct Recorder {
  struct Call {
    int bytes, rate, last;
    int32_t position;
  };
  std::vector<Call> calls;
  std::vector<int16_t> pcm;
  int stopAtCall = -1;  // return stopWith on this call (0-based)
  int16_t stopWith = 0;
  static int16_t callback(const int16_t *samples, int16_t byteCount, int16_t sampleRate, int16_t last,
                          int32_t position, void *userData);
  void attach(GlobalContext &ctx) {
    ctx.callback = callback;
    ctx.callbackData = this;
  }
};

// A base written byte by byte, for shapes the compiler never makes. The tree
// is balanced over `symbols`; words() codes a front-coded word list with it.
struct HandBase {
  uint32_t version = 6, wordCount = 0, keyWord = 0x01020304;
  uint8_t quality = 4, wordsPerWave = 0;
  std::string lang = "engl";
  std::string symbols = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint32_t startBit = 0;  // words() starts the stream here (pages of 32 KiB from version 6)
  Bytes header, tree, index;
  std::vector<Bytes> pages;
  std::vector<std::pair<uint16_t, Bytes>> waves;
  std::vector<std::pair<uint16_t, Bytes>> extra;  // (DATA number, bytes) added as they stand

  HandBase();
  // The codes of the balanced tree (rebuilt from symbols).
  void buildTree();
  // Appends the code of symbol c to bits (one bit per entry, stream order).
  void code(char c, std::vector<bool> &bits) const;
  // Front-codes words (sorted, one block per `perBlock` words) into page 0 and
  // the index: the first word of a block against its key, as the engine reads.
  void words(const std::vector<std::string> &list, size_t perBlock = 4);
  // One index record with position word v (scrambled for identifier id).
  void addRecord(const std::string &key, uint32_t v, uint32_t id = kId);
  // The header the fields above describe.
  Bytes defaultHeader() const;
  // Writes the base (defaultHeader() unless header is set).
  void write(const trvtest::TempDir &dir, uint32_t id = kId) const;

  static Bytes packBits(const std::vector<bool> &bits);

 private:
  std::map<char, std::vector<bool>> codes_;
};

}  // namespace soundtest

#endif
