// The command-line compiler: options reach the base, and every fault names
// the list file and line.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/soundbase/BaseDecoder.h"
#include "tests/testsupport/TestSupport.h"

using trvtools::Bytes;

namespace {

// Builds a 16-bit PCM WAV in memory at 16000 Hz, with every sample zero. The samples argument
// counts per channel, so the data length is samples * 2 * channels: 700 mono samples give 1400
// bytes. That length is even for any input, so no pad byte is needed after the data chunk.
Bytes wavFile(size_t samples, uint16_t channels = 1) {
  Bytes b;
  // Appends the low n bytes of v, lowest first, as RIFF stores its numbers: put(16, 4) adds 16, 0,
  // 0, 0.
  auto put = [&b](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  const uint32_t data = uint32_t(samples * 2 * channels);
  b = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own eight bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36, plus the samples.
  put(36 + data, 4);
  for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
  put(16, 4), put(1, 2), put(channels, 2), put(16000, 4), put(32000 * channels, 4), put(2 * channels, 2), put(16, 2);
  for (char c : std::string("data")) b.push_back(uint8_t(c));
  put(data, 4);
  b.resize(b.size() + data, 0);
  return b;
}

using trvtest::ProgramRun;

ProgramRun soundc(const std::vector<std::string> &args) { return trvtest::runProgram(TARVIK_SOUNDC, args); }

TEST(SoundCompilerTool, BuildsFromAList) {
  trvtest::TempDir dir;
  dir.write("wav/a.wav", wavFile(700));
  dir.write("wav/b.wav", wavFile(100));
  const std::string abs = dir.write("c.wav", wavFile(0));
  // The list mixes CRLF and LF endings, a comment, a blank line, a capital, a bracketed note and
  // an absolute path, and its words are out of order. The base must still hold apple, mango,
  // zebra.
  const std::string list = "# a comment\r\nZebra\twav/a.wav\r\n\napple\twav/b.wav\nmango (fruit)\t" + abs + "\n";
  dir.write("list/words.txt", Bytes(list.begin(), list.end()));
  // Moving the recordings beside the list means wav/a.wav exists only relative to the list's own
  // folder. The list is written first because that creates the folder the rename moves into.
  std::filesystem::rename(dir.path() + "wav", dir.path() + "list/wav");
  const ProgramRun r = soundc({"-o", dir.path() + "out", "-i", "frui", "-V", "7", "-q", "5", "-w", "2", "-b", "2",
                                "-l", "engl", "--author", "A B", "--vers", "0102030405060708", "--aux-code", "abcd",
                                "--lang-text", "germ:Obst:Deutsch", dir.path() + "list/words.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, dir.path() + "out/frui.prc: 3 words\n");
  trvtest::BaseDecoder base(dir.path() + "out/", trvtools::identifier("frui"));
  ASSERT_TRUE(base.ok()) << base.error();
  EXPECT_EQ(base.allWords(), std::optional(std::vector<std::string>{"apple", "mango", "zebra"}));
  EXPECT_EQ(base.version(), 7u);
  namespace head = trv::sound::format::head;
  EXPECT_EQ(base.le(head::kQuality, 1), 5u);
  EXPECT_EQ(base.le(head::kWordsPerWave, 1), 2u);
  EXPECT_EQ(base.le(head::kAuxCode, 4), trvtools::identifier("abcd"));
  EXPECT_EQ(base.text(head::kAuthor), "A B");
  // Recordings are numbered by sorted word, not by list line: zebra is on the first entry line but
  // has number 2.
  EXPECT_EQ(base.recording(2)->size(), 3 * 43u);  // zebra: 700 samples
  // A WAV with no samples is accepted, and its word stays in the base with an empty recording.
  EXPECT_EQ(base.recording(1)->size(), 0u);       // mango: none
}

TEST(SoundCompilerTool, FaultsNameFileAndLine) {
  trvtest::TempDir dir;
  const std::string good = dir.write("good.wav", wavFile(10));
  const std::string stereo = dir.write("stereo.wav", wavFile(10, 2));
  const struct {
    const char *name;
    std::string list, error;
  } kCases[] = {
      {"no tab", "a\tgood.wav\nb good.wav\n", "words.txt:2: no TAB between the word and its WAV path"},
      {"bad recording", "a\tgood.wav\n\nb\tstereo.wav\n", "words.txt:3: " + stereo + ": 2 channels, need mono"},
      {"missing recording", "a\tnone.wav\n", "words.txt:1: " + dir.path() + "none.wav: No such file"},
      {"bad word", "a1\tgood.wav\n", "words.txt:1: word \"a1\" has a digit"},
      {"duplicate", "Pear\tgood.wav\nplum\tgood.wav\npear!\tgood.wav\n",
       "words.txt:3: word \"pear!\" is stored as \"pear\", as is the word of line 1"},
      {"empty list", "# nothing\n", "no words"},
  };
  for (const auto &c : kCases) {
    const std::string list = dir.write("words.txt", Bytes(c.list.begin(), c.list.end()));
    const ProgramRun r = soundc({"-o", dir.path() + "out", "-i", "base", list});
    // Status 1 means the list or a recording was at fault; a bad command line gives 2 instead.
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.name << ": " << r.err;
    // A failed run must leave no base behind. The cases share one output folder, so nothing may
    // build base.prc successfully before this loop ends.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "out/base.prc")) << c.name;
  }
  // This list is valid, so the failures below can come only from the options; the last line of the
  // test builds it with good ones.
  const std::string list = dir.write("words.txt", Bytes{'a', '\t', 'g', 'o', 'o', 'd', '.', 'w', 'a', 'v', '\n'});
  const std::vector<std::vector<std::string>> kUsageErrors = {{"-i", "base"},
                                                             {"-o", "x", "-i", "toolong"},
                                                             {"-o", "x", "-i", "base", "-q", "9"},
                                                             {"-o", "x", "-i", "base", "--vers", "12"},
                                                             {"-o", "x", "-i", "base", "--lang-text", "germ"}};
  // Each row is copied because the list path is appended to it. The label is taken before that, so
  // a failure shows the offending value, such as "toolong".
  for (std::vector<std::string> args : kUsageErrors) {
    const std::string name = args[args.size() - 1];
    args.push_back(list);
    const ProgramRun r = soundc(args);
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_NE(r.err.find("usage: tarvik-soundc"), std::string::npos) << name;
  }
  EXPECT_EQ(soundc({"-o", dir.path() + "out", "-i", "base", list}).status, 0);
}

// A long list is read, encoded and written a few hundred words at a time: the
// compiler's peak resident memory (as the kernel measured it for the finished
// child) stays far below what holding every decoded recording would take,
// and the default packing keeps the directory small.
TEST(SoundCompilerTool, LongListBuildsInBoundedMemory) {
  if (std::getenv("TARVIK_RUN")) GTEST_SKIP() << "minutes under an emulator";
  constexpr size_t kWords = 10000, kSamples = 4800;  // 0.3 s each: 96 MB of samples in all
  // In KiB, the unit Linux uses for ru_maxrss. 48 MiB is about 50 MB, roughly half of the 96 MB
  // the decoded samples would fill.
  constexpr long kLimitKiB = 48 * 1024;
  trvtest::TempDir dir;
  dir.write("w.wav", wavFile(kSamples));
  std::string list;
  for (size_t i = 0; i < kWords; ++i) {
    std::string w;
    // Writes i in base 26, lowest digit first, padded to three letters: 0 gives "aaa", 1 "baa", 26
    // "aba" and 9999 "puo". Three letters cover 17576 numbers, so all the words differ and none is
    // refused as a duplicate.
    for (size_t k = i; w.size() < 3 || k > 0; k /= 26) w += char('a' + k % 26);
    list += w + "\tw.wav\n";
  }
  const std::string path = dir.write("long.txt", Bytes(list.begin(), list.end()));
  const ProgramRun r = soundc({"-o", dir.path() + "out", "-i", "long", path});
  ASSERT_EQ(r.status, 0) << r.err;
  rusage usage{};
  // For children, ru_maxrss is the largest single process waited for so far, not a sum, so any
  // earlier child of this test process counts too.
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  // Sanitizers add memory of their own, so the limit is skipped under them while the base is still
  // checked.
  if (!trvtest::kSanitized) {
    EXPECT_LT(usage.ru_maxrss, kLimitKiB) << "peak resident KiB";
  }

  trvtest::BaseDecoder base(dir.path() + "out/", trvtools::identifier("long"));
  ASSERT_TRUE(base.ok()) << base.error();
  namespace head = trv::sound::format::head;
  EXPECT_EQ(base.le(head::kWordCount32, 4), kWords);
  EXPECT_EQ(base.le(head::kWordsPerWave, 1), 32u);
  // All words share one WAV, so the same size is expected at the first, middle and last word: 4800
  // samples in 15 pieces of 33 bytes, or 320 samples a piece.
  for (size_t n : {size_t{0}, kWords / 2, kWords - 1}) EXPECT_EQ(base.recording(int(n))->size(), 15 * 33u) << n;
}

}  // namespace
