// Recordings: fixed-length Speex frames that libspeex decodes back to the
// tone they came from, alone or packed in chains.
#include <gtest/gtest.h>
#include <speex/speex.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "tests/soundbase/BaseDecoder.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/soundbase/SoundBaseCompiler.h"

using trvtools::Bytes;
using trvtools::identifier;
using trvtools::SoundBaseOptions;
using trvtools::SoundWord;

namespace {

// The tests encode generated tones and silence into sound bases, through a file in a temporary
// directory or an in-memory ResourceDbWriter, and check what comes out. build() writes a base and
// opens it with a BaseDecoder, whose recording(n) yields the coded frames of the n-th stored word.
// Decoder then turns those frames back into samples, and rms() measures their energy. Frames of
// one recording must go through one Decoder in order, because the codec carries state from frame
// to frame. The other tests compare coded bytes, sizes and error texts without decoding.
constexpr uint32_t kId = identifier("rec1");
constexpr int kFrame = trv::sound::format::kFrameSamples;
// Lives at namespace scope because a recording callback below returns its address, which must stay
// valid after the callback has returned.
const std::vector<int16_t> kEmpty;

// Owns one libspeex wideband decoder and its bit buffer. The decoder's history shapes the next
// frame, so comparing two variants of a stream takes two instances fed in step.
class Decoder {
 public:
  Decoder() : state_(speex_decoder_init(&speex_wb_mode)) { speex_bits_init(&bits_); }
  ~Decoder() {
    speex_decoder_destroy(state_);
    speex_bits_destroy(&bits_);
  }
  // Decodes one frame; `unread` gets the bits the decoder left in it.
  std::vector<int16_t> frame(const uint8_t *data, size_t length, int &unread) {
    // speex_decode_int() is given no buffer size and writes a whole frame, so the vector must
    // already hold kFrame samples.
    std::vector<int16_t> pcm(kFrame);
    // Reading replaces the buffer's contents and rewinds it, so bits left over from the previous
    // frame cannot leak into this one.
    speex_bits_read_from(&bits_, reinterpret_cast<const char *>(data), int(length));
    // Zero means a decoded frame; libspeex returns negative values for the end of the stream or a
    // corrupt one.
    EXPECT_EQ(speex_decode_int(state_, &bits_, pcm.data()), 0);
    // Negative when the decoder ran past the end of the data, which is why the caller checks for
    // at least zero before computing with it.
    unread = speex_bits_remaining(&bits_);
    return pcm;
  }

 private:
  void *state_;
  SpeexBits bits_;
};

// Root mean square of the samples. An empty vector would divide zero by zero; the callers pass
// whole decoded frames.
double rms(const std::vector<int16_t> &pcm) {
  double sum = 0;
  for (int16_t s : pcm) sum += double(s) * s;
  return std::sqrt(sum / double(pcm.size()));
}

std::unique_ptr<trvtest::BaseDecoder> build(trvtest::TempDir &dir, const std::vector<SoundWord> &words,
                                            const SoundBaseOptions &opt) {
  std::string error;
  // EXPECT rather than ASSERT: the fatal form needs a void function, and this one returns a
  // decoder. After a failed write the test therefore goes on to open the base.
  EXPECT_TRUE(trvtools::writeSoundBase(dir.path(), kId, words, opt, &error)) << error;
  return std::make_unique<trvtest::BaseDecoder>(dir.path(), kId);
}

TEST(SoundRecording, EveryQualityDecodesToTheTone) {
  const size_t kFrames = 25;
  const double kAmplitude = 8000;
  for (int quality = 1; quality <= 7; ++quality) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    trvtest::TempDir dir;
    SoundBaseOptions opt;
    opt.quality = quality;
    // The tone ends inside its last frame, which is completed with silence.
    auto base = build(dir,
                      {{"tone", trvtools::makeTone(kFrames * kFrame - 100, 500, kAmplitude)},
                       {"zero", std::vector<int16_t>(3 * kFrame)}},
                      opt);
    const size_t length = trvtools::speexFrameLength(quality);
    // Recordings are indexed in stored word order, and "tone" sorts before "zero", so the indices
    // match the order of the list here.
    const auto silent = base->recording(1), tone = base->recording(0);
    ASSERT_TRUE(tone && silent);
    // The tone has 25 * 320 - 100 = 7900 samples, which round up to 25 whole frames.
    ASSERT_EQ(tone->size(), kFrames * length);
    ASSERT_EQ(silent->size(), 3 * length);

    // Both decoders see the same history as long as the padding has no effect, so their output
    // must stay equal frame after frame.
    Decoder plain, garbled;
    for (size_t f = 0; f < kFrames; ++f) {
      int unread = 0, unreadGarbled = 0;
      const auto pcm = plain.frame(tone->data() + f * length, length, unread);
      ASSERT_GE(unread, 0);
      // The bytes after the frame's bits are padding: changing them changes nothing.
      Bytes copy(tone->begin() + long(f * length), tone->begin() + long((f + 1) * length));
      // Rounds the used bits up to whole bytes, so the byte shared by the last used bits and the
      // padding is left alone. With 33 bytes and 10 unread bits, 254 bits are used, (254 + 7) / 8
      // = 32, and only byte 32 is overwritten.
      for (size_t i = (length * 8 - size_t(unread) + 7) / 8; i < length; ++i) copy[i] = 0xFF;
      EXPECT_EQ(garbled.frame(copy.data(), length, unreadGarbled), pcm) << "frame " << f;
      // Past the coder's start-up, every frame carries the tone: its energy
      // (the two lowest classes lose some) and its 20 zero crossings a frame.
      if (f >= 2 && f + 1 < kFrames) {
        // A sine of amplitude A has an RMS of A / sqrt(2), here about 5657, so r is 1 for a
        // perfect copy.
        const double r = rms(pcm) / (kAmplitude / std::sqrt(2.0));
        EXPECT_GT(r, quality <= 2 ? 0.3 : 0.8) << "frame " << f;
        EXPECT_LT(r, 1.2) << "frame " << f;
        int crossings = 0;
        // Counts sign changes, with zero taken as positive. A frame is 20 ms, so 500 Hz gives 10
        // periods and 20 changes; the change on a frame boundary is not seen, hence the tolerance
        // of 2.
        for (size_t i = 1; i < pcm.size(); ++i) crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
        EXPECT_NEAR(crossings, 20, 2) << "frame " << f;
      }
    }
    // A fresh decoder, so that no history of the tone rings on into the silence.
    Decoder quiet;
    for (size_t f = 0; f < 3; ++f) {
      int unread;
      EXPECT_LT(rms(quiet.frame(silent->data() + f * length, length, unread)), 50.0);
    }
  }
}

TEST(SoundRecording, PackedChainsHoldTheSameRecordings) {
  std::vector<SoundWord> words;
  // Lengths run from 0 to 2500 samples in steps that are not whole frames, so an empty recording
  // and partly filled last frames are covered. The one-letter texts are already in sorted order,
  // which makes recording n the word n.
  for (int i = 0; i < 11; ++i)
    words.push_back({std::string(1, char('a' + i)), trvtools::makeTone(size_t(i * 250), 300 + 50 * i, 5000)});
  trvtest::TempDir single, packed;
  auto one = build(single, words, SoundBaseOptions{});
  // 3 and 4 do not divide 11 and leave a shorter last group, 11 takes all words in one, and 255
  // exceeds their number.
  for (int m : {1, 3, 4, 11, 255}) {
    SCOPED_TRACE("words per wave " + std::to_string(m));
    trvtest::TempDir dir;
    SoundBaseOptions opt;
    opt.wordsPerWave = m;
    auto base = build(dir, words, opt);
    for (int n = 0; n < 11; ++n) {
      const auto a = one->recording(n), b = base->recording(n);
      ASSERT_TRUE(a && b) << n;
      EXPECT_EQ(*a, *b) << n;
      // Rounds up to whole frames of 33 bytes: n = 2 has 500 samples, (500 + 319) / 320 = 2
      // frames, 66 bytes. For n = 0 the division gives 0, so the recording is present but empty.
      EXPECT_EQ(a->size(), size_t(n * 250 + kFrame - 1) / kFrame * 33) << n;
    }
  }
}

// Works on both sides of the 65535-byte limit: 1092 * 60 = 65520 fits and 1093 * 60 = 65580 does
// not. Each half takes 547 * 60 = 32820 bytes, so a pair needs 65640 even before its links are
// counted.
TEST(SoundRecording, ResourcesThatWouldOverflowAreRefused) {
  // Quality 7 codes 60 bytes a frame: 1092 frames (21.8 s) fit a resource.
  const std::vector<int16_t> longest(1092 * kFrame), tooLong(1093 * kFrame), half(547 * kFrame);
  SoundBaseOptions opt;
  opt.quality = 7;
  trvtools::ResourceDbWriter out;
  std::string error;
  EXPECT_TRUE(trvtools::buildSoundBase({{"a", longest}}, opt, kId, out, &error)) << error;
  EXPECT_FALSE(trvtools::buildSoundBase({{"a", tooLong}}, opt, kId, out, &error));
  EXPECT_NE(error.find("\"a\""), std::string::npos) << error;
  EXPECT_NE(error.find("65535"), std::string::npos) << error;
  opt.wordsPerWave = 2;  // each half fits a resource, the pair does not
  EXPECT_FALSE(trvtools::buildSoundBase({{"a", half}, {"b", half}}, opt, kId, out, &error));
  // The word named is the second one, with which the chain outgrows its resource, not the first,
  // which fits.
  EXPECT_NE(error.find("\"b\""), std::string::npos) << error;
  EXPECT_NE(error.find("packed"), std::string::npos) << error;
}

// A packed "WAVE" of exactly 65535 bytes (fifteen 2-byte links and 4367
// frames of 15 bytes) is the largest that fits; one frame more does not, and
// the default packing then packs fewer.
TEST(SoundRecording, PackedResourceLimitIsExact) {
  std::vector<SoundWord> words;
  // Fourteen words of 291 frames and one of 293 make 4367 frames; 4367 * 15 + 15 * 2 = 65535.
  for (int i = 0; i < 15; ++i)
    words.push_back({std::string(1, char('a' + i)), std::vector<int16_t>(size_t(i == 14 ? 293 : 291) * kFrame)});
  SoundBaseOptions opt;
  opt.quality = 1;
  opt.wordsPerWave = 15;
  trvtools::ResourceDbWriter out;
  std::string error;
  ASSERT_TRUE(trvtools::buildSoundBase(words, opt, kId, out, &error)) << error;
  trvtest::TempDir dir;
  {
    trvtest::TempDir full;
    auto base = build(full, words, opt);
    // The last recording of the chain ends on the last byte that fits, so its full size shows that
    // nothing was cut at the limit.
    ASSERT_TRUE(base->recording(14));
    EXPECT_EQ(base->recording(14)->size(), 293 * 15u);
  }
  opt.wordsPerWave = trvtools::kAutoWordsPerWave;  // all fifteen still fit one resource
  auto packed = build(dir, words, opt);
  // The header holds the packing figure, not the number of words actually chained, so it reads 32
  // although the base has only 15 words.
  EXPECT_EQ(packed->le(trv::sound::format::head::kWordsPerWave, 1), 32u);

  // One frame more brings the resource to 65550 bytes, 15 over the limit.
  words[14].pcm.resize(294 * kFrame);
  opt.wordsPerWave = 15;
  EXPECT_FALSE(trvtools::buildSoundBase(words, opt, kId, out, &error));
  EXPECT_NE(error.find("does not fit its packed \"WAVE\" 0"), std::string::npos) << error;
  opt.wordsPerWave = trvtools::kAutoWordsPerWave;
  trvtest::TempDir fewer;
  auto base = build(fewer, words, opt);
  const uint32_t m = base->le(trv::sound::format::head::kWordsPerWave, 1);
  EXPECT_GE(m, 1u);
  EXPECT_LT(m, 15u);
  // Packing fewer words must change only the grouping: each recording keeps its full length.
  for (int n = 0; n < 15; ++n) EXPECT_EQ(base->recording(n)->size(), size_t(n == 14 ? 294 : 291) * 15) << n;
}

// The file written resource by resource from a source is byte for byte the
// image built in memory, for every packing, and a source that fails or
// changes a length fails the build with its reason and leaves no file.
TEST(SoundRecording, StreamedBaseMatchesTheImage) {
  std::vector<SoundWord> words;
  // The texts differ pairwise: the first character cycles through the alphabet and the second
  // moves on every 26 words, reaching '{' from i = 676. Lengths cycle through 0 to 1040 samples,
  // so empty recordings occur throughout.
  for (int i = 0; i < 700; ++i)  // more than one batch of recordings
    words.push_back(
        {{char('a' + i % 26), char('a' + i / 26)}, trvtools::makeTone(size_t(i % 9 * 130), 250 + i % 50, 6000)});
  std::vector<std::string> texts;
  for (const SoundWord &w : words) texts.push_back(w.text);
  // The first callback reports a length, the second delivers the samples as a pointer, and both
  // use the index into texts. They capture words by reference, so words must outlive the source.
  const trvtools::RecordingSource source{[&words](size_t i, size_t &samples, std::string &) {
                                           samples = words[i].pcm.size();
                                           return true;
                                         },
                                         [&words](size_t i, std::vector<int16_t> &scratch, std::string &) {
                                           scratch = words[i].pcm;
                                           return &scratch;
                                         }};
  for (int m : {0, 3, trvtools::kAutoWordsPerWave}) {
    SCOPED_TRACE(m);
    SoundBaseOptions opt;
    opt.wordsPerWave = m;
    trvtools::ResourceDbWriter image;
    std::string error;
    ASSERT_TRUE(trvtools::buildSoundBase(words, opt, kId, image, &error)) << error;
    trvtest::TempDir dir;
    ASSERT_TRUE(trvtools::writeSoundBase(dir.path(), kId, texts, source, opt, &error)) << error;
    const std::string file = trvtest::readFile(trvtools::ResourceDbWriter::fileName(dir.path(), kId));
    const Bytes built = image.build();
    // The file is read as a string, so it is copied into Bytes to compare like with like.
    EXPECT_EQ(Bytes(file.begin(), file.end()), built);
  }
  const struct {
    const char *name;
    trvtools::RecordingSource source;
    const char *reason;
  } kFaults[] = {
      {"unreadable",
       {source.length,
        [&words](size_t i, std::vector<int16_t> &, std::string &why) -> const std::vector<int16_t> * {
          // Fails late in the list, when many recordings have already been delivered. Other
          // indices return a pointer into words and leave scratch unused, the second way a source
          // may hand over samples.
          if (i == 500) why = "source fault";
          return i == 500 ? nullptr : &words[i].pcm;
        }},
       "source fault"},
      {"changed",
       {source.length, [](size_t, std::vector<int16_t> &, std::string &) { return &kEmpty; }},
       "changed length"},
  };
  // The "changed" source reports the true lengths but delivers no samples. Word 0 is really empty
  // and matches; word 1 announces 130 samples and does not.
  for (const auto &c : kFaults) {
    trvtest::TempDir dir;
    std::string error;
    EXPECT_FALSE(trvtools::writeSoundBase(dir.path(), kId, texts, c.source, {}, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    // The whole directory must be empty, so a leftover under a temporary name would fail the test
    // too.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.name;
  }
}

}  // namespace

namespace {

TEST(SoundRecording, ThreadedEncodingIsReproducibleAndReportsProgress) {
  std::vector<SoundWord> words;
  for (int i = 0; i < 60; ++i)
    words.push_back({"w" + std::string(1, char('a' + i % 26)) + std::string(size_t(i / 26 + 1), 'x'),
                     trvtools::makeTone(size_t(200 + 97 * i), 200 + 13 * i, 7000)});
  SoundBaseOptions opt;
  std::vector<size_t> seen;
  // Appends to seen without a lock and so relies on the calls not overlapping; the loop below also
  // requires the counts 1 to 60 in order.
  opt.progress = [&seen](size_t done, size_t total) {
    EXPECT_EQ(total, 60u);
    seen.push_back(done);
  };
  trvtools::ResourceDbWriter a, b;
  std::string error;
  ASSERT_TRUE(trvtools::buildSoundBase(words, opt, kId, a, &error)) << error;
  ASSERT_EQ(seen.size(), 60u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i + 1);
  // An exception from the callback must come back as a failed build carrying its message, not
  // escape to the caller.
  opt.progress = [](size_t, size_t) { throw std::runtime_error("stop"); };
  EXPECT_FALSE(trvtools::buildSoundBase(words, opt, kId, b, &error));
  EXPECT_NE(error.find("stop"), std::string::npos) << error;
  opt.progress = nullptr;
  // Reuses b after the failed build, so the comparison with a also requires that the failure left
  // nothing behind in it.
  ASSERT_TRUE(trvtools::buildSoundBase(words, opt, kId, b, &error)) << error;
  EXPECT_EQ(a.build(), b.build());
}

}  // namespace
