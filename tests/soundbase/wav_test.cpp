// WAV input: the one format the encoder takes, and a reason naming the file
// for everything else.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/testsupport/TestSupport.h"
#include "tools/soundbase/SoundBaseCompiler.h"

using trvtools::Bytes;

namespace {

// The defaults are the one format the reader accepts, so wav({}, ...) is a good file and a refusal
// case changes only the fields it is about.
struct Format {
  uint16_t tag = 1, channels = 1;
  uint32_t rate = 16000;
  uint16_t bits = 16;
};

void put(Bytes &b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Appends one RIFF chunk. The size field holds the body length without padding, and an odd body
// gets a zero byte after it: three bytes are stored as size 3 but take 12 bytes with the header.
void chunk(Bytes &b, const char *id, const Bytes &body) {
  b.insert(b.end(), id, id + 4);
  put(b, uint32_t(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2) b.push_back(0);
}
// Derives the byte rate and block size from the other fields, so they agree in every variant: the
// defaults give 32000 and 2.
Bytes fmtChunk(const Format &f) {
  Bytes b;
  put(b, f.tag, 2), put(b, f.channels, 2), put(b, f.rate, 4);
  put(b, f.rate * f.channels * f.bits / 8, 4), put(b, f.channels * f.bits / 8, 2), put(b, f.bits, 2);
  return b;
}
// Samples are written as 16-bit values whatever f.bits says, so the variants differ in their
// declared format and not in how the data is laid out.
Bytes wav(const Format &f, const std::vector<int16_t> &samples, bool listFirst = false) {
  Bytes data, body = {'W', 'A', 'V', 'E'};
  for (int16_t s : samples) put(data, uint16_t(s), 2);
  if (listFirst) chunk(body, "LIST", {'a', 'b', 'c'});
  chunk(body, "fmt ", fmtChunk(f));
  chunk(body, "data", data);
  Bytes file = {'R', 'I', 'F', 'F'};
  put(file, uint32_t(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

TEST(SoundWav, ReadsMonoSixteenBitAtSixteenKilohertz) {
  trvtest::TempDir dir;
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
  // With the LIST chunk first, the reader has to skip an unknown chunk and also its pad byte;
  // stepping over only its three bytes would misplace the "fmt " chunk.
  for (bool listFirst : {false, true}) {
    std::vector<int16_t> pcm;
    std::string error;
    ASSERT_TRUE(trvtools::readWav(dir.write("ok.wav", wav({}, samples, listFirst)), pcm, &error)) << error;
    EXPECT_EQ(pcm, samples);
  }
}

TEST(SoundWav, RefusesEverythingElseNamingTheFile) {
  trvtest::TempDir dir;
  const std::vector<int16_t> two = {1, 2};
  Bytes truncated = wav({}, {1, 2, 3, 4});
  // The data chunk still claims 8 bytes but only 5 remain.
  truncated.resize(truncated.size() - 3);
  Bytes noData = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  chunk(noData, "fmt ", fmtChunk({}));
  Bytes oddData = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  chunk(oddData, "fmt ", fmtChunk({}));
  chunk(oddData, "data", {1, 2, 3});
  // A format chunk one byte short of its 16 (its last field cut).
  Bytes shortFormat = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  Bytes fifteen = fmtChunk({});
  // The byte removed is the high byte of the bit depth, which is zero, and so is the pad byte that
  // takes its place. Only the declared size of 15 tells this chunk from a good one.
  fifteen.pop_back();
  chunk(shortFormat, "fmt ", fifteen);
  chunk(shortFormat, "data", {1, 2});
  const struct {
    const char *name;
    Bytes file;
    const char *reason;
  } kCases[] = {
      {"rate.wav", wav({1, 1, 44100, 16}, two), "44100 Hz, need 16000"},
      {"stereo.wav", wav({1, 2, 16000, 16}, two), "2 channels, need mono"},
      {"eight.wav", wav({1, 1, 16000, 8}, two), "8-bit samples"},
      {"float.wav", wav({3, 1, 16000, 32}, two), "format 3"},
      {"truncated.wav", truncated, "truncated"},
      {"text.wav", Bytes{'h', 'e', 'l', 'l', 'o'}, "not a RIFF WAVE file"},
      {"empty.wav", Bytes{}, "not a RIFF WAVE file"},
      {"nodata.wav", noData, "no data chunk"},
      {"odd.wav", oddData, "odd data length"},
      {"short-format.wav", shortFormat, "truncated format chunk"},
  };
  for (const auto &c : kCases) {
    const std::string path = dir.write(c.name, c.file);
    // The 7 is a marker: a refused file must leave the caller's samples untouched.
    std::vector<int16_t> pcm = {7};
    std::string error;
    EXPECT_FALSE(trvtools::readWav(path, pcm, &error)) << c.name;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the path.
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(pcm, std::vector<int16_t>{7}) << c.name;
  }
  std::vector<int16_t> pcm;
  std::string error;
  EXPECT_FALSE(trvtools::readWav(dir.path() + "missing.wav", pcm, &error));
  // Compared whole, unlike the cases above: the path followed by the system's text for a missing
  // file.
  EXPECT_EQ(error, dir.path() + "missing.wav: No such file or directory");
}

}  // namespace
