// Extraction: chunks, positions and the last flag, packed and unpacked
// recordings, callback stops, size prediction, and decoded audio that follows
// what was encoded.
#include <cmath>
#include <cstring>

#include "support/byte_order.h"
#include "tests/sound/SoundFixture.h"

using namespace soundtest;

namespace {

// One frame is 20 ms of sound and 640 bytes of 16-bit samples; the byte counts and positions
// expected below are multiples of that 640.
constexpr int kFrame = format::kFrameSamples;

// Word i of these has recording i: 25 frames of tone, 20 frames of tone, 3
// frames, 12 tone frames then 12 silent ones, and so on.
std::vector<trvtools::SoundWord> recordedWords() {
  std::vector<trvtools::SoundWord> words = {
      {"a", trvtools::makeTone(25 * kFrame, 440, 8000)},
      {"b", trvtools::makeTone(20 * kFrame, 440, 8000)},
      {"c", trvtools::makeTone(3 * kFrame, 880, 8000)},
      {"d", trvtools::makeTone(24 * kFrame, 440, 8000)},
  };
  // Only the second half is zeroed, so the word keeps its 24 frames and the decoding test can
  // compare tone and silence within one recording.
  std::fill(words[3].pcm.begin() + 12 * kFrame, words[3].pcm.end(), int16_t(0));
  // The length follows the letter: "e" gets 5 frames, "j" exactly 10 and "m" 13, which makes 13
  // words on both sides of the 10-frame chunk size.
  for (char c = 'e'; c <= 'm'; ++c)
    words.push_back({std::string(1, c), trvtools::makeTone(size_t(c - 'a' + 1) * kFrame, 600, 4000)});
  return words;
}

// The context keeps a bare pointer to r, so r has to outlive every extraction from the base. The
// callers declare it first, which also destroys it last.
std::unique_ptr<Base> recordedBase(int wordsPerWave, Recorder &r) {
  trvtools::SoundBaseOptions opt;
  opt.wordsPerWave = wordsPerWave;
  opt.sampleRate = 44100;
  auto b = compiled(recordedWords(), opt);
  r.attach(b->ctx);
  return b;
}

// Squares are summed as doubles because a frame of loud 16-bit samples would overflow an int. n
// must not be 0, or the division yields no number.
double rms(const int16_t *s, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(n));
}

// Zero counts as positive, so a frame of pure zeros has no crossings, and fewer than two samples
// give 0.
int zeroCrossings(const int16_t *s, size_t n) {
  int c = 0;
  for (size_t i = 1; i < n; ++i) c += (s[i - 1] < 0) != (s[i] < 0);
  return c;
}

TEST(SoundPlay, ChunksPositionsAndTheLastFlag) {
  Recorder r;
  auto b = recordedBase(0, r);
  // Chunks hold 10 frames. A full chunk reports the position of its last frame's start (9, then
  // 19), the final call the recording's end. 25 frames give 10, 10 and 5; 20 frames give two full
  // chunks and an empty call that only carries the flag. Afterwards the request stands at the end
  // plus the final chunk's size: 25 + 5 = 30, 20 + 0 = 20, 3 + 3 = 6.
  struct Case {
    int32_t word;
    uint8_t last;
    std::vector<int> bytes;
    std::vector<int> positions;  // relative to the start position
    uint32_t after;              // request position afterwards, relative
  } cases[] = {
      {0, 1, {6400, 6400, 3200}, {9 * 640, 19 * 640, 25 * 640}, 30 * 640},
      {1, 1, {6400, 6400, 0}, {9 * 640, 19 * 640, 20 * 640}, 20 * 640},
      {2, 0, {3 * 640}, {3 * 640}, 6 * 640},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    r.calls.clear();
    // A start other than 0 shows that the reported positions are added to the caller's and do not
    // begin anew.
    uint32_t position = 1000;
    ASSERT_EQ(sSoundPlaySoundByIndex(&b->ctx, c.word, c.last, &position), 0);
    EXPECT_EQ(position, 1000 + c.after);
    ASSERT_EQ(r.calls.size(), c.bytes.size());
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      EXPECT_EQ(r.calls[i].bytes, c.bytes[i]);
      EXPECT_EQ(r.calls[i].position, int32_t(1000 + c.positions[i]));
      EXPECT_EQ(r.calls[i].rate, 44100 - 65536);  // the callback's rate is a signed 16-bit value
      EXPECT_EQ(r.calls[i].last, i + 1 == c.bytes.size() ? c.last : 0);
    }
  }
  // The plain call by number takes neither position nor flag: it counts from 0 and marks its final
  // chunk as last.
  r.calls.clear();
  ASSERT_EQ(sSoundGetWordByNumber(&b->ctx, 0), 0);
  ASSERT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(r.calls[0].position, 9 * 640);
  EXPECT_EQ(r.calls[2].last, 1);
}

TEST(SoundPlay, DecodedAudioFollowsTheRecording) {
  Recorder r;
  auto b = recordedBase(0, r);
  ASSERT_EQ(sSoundGetWordByNumber(&b->ctx, 3), 0);  // 12 tone frames, 12 silent
  // This has to be an assertion, since the loop below walks 24 frames through the buffer by
  // pointer.
  ASSERT_EQ(r.pcm.size(), size_t(24 * kFrame));
  for (int f = 0; f < 24; ++f) {
    SCOPED_TRACE(f);
    const int16_t *frame = r.pcm.data() + f * kFrame;
    const double level = rms(frame, kFrame);
    // Frames 0, 1 and 11 to 13 go unchecked, because the tone starts or stops at or next to them
    // and the codec does not follow such an edge exactly.
    if (f >= 2 && f <= 10) {
      // A 440 Hz tone of amplitude 8000: about 5650 RMS and 17.6 sign
      // changes in 20 ms; the codec keeps both roughly.
      EXPECT_GT(level, 2500);
      EXPECT_LT(level, 12000);
      EXPECT_NEAR(zeroCrossings(frame, kFrame), 17.6, 4);
    } else if (f >= 14) {
      EXPECT_LT(level, 300);
    }
  }
  // The 880 Hz word crosses zero about twice as often.
  r.pcm.clear();
  // The recorder appends to pcm across extractions; without the clear above, the size would be 27
  // frames and not 3.
  ASSERT_EQ(sSoundGetWordByNumber(&b->ctx, 2), 0);
  ASSERT_EQ(r.pcm.size(), size_t(3 * kFrame));
  // The middle frame of the three is measured, away from both ends. 880 Hz crosses zero 1760 times
  // a second, thus 35.2 times in 20 ms.
  EXPECT_NEAR(zeroCrossings(r.pcm.data() + kFrame, kFrame), 35.2, 6);
}

TEST(SoundPlay, PackedAndUnpackedRecordingsAgree) {
  Recorder plain, packed;
  auto a = recordedBase(0, plain);
  // With 13 words, 4 per resource leaves a last group of a single word, and 13 puts all of them
  // into one chain.
  for (int perWave : {1, 4, 13}) {
    SCOPED_TRACE(perWave);
    auto b = recordedBase(perWave, packed);
    for (int32_t n = 0; n < a->ctx.wordCount; ++n) {
      SCOPED_TRACE(n);
      plain.pcm.clear();
      packed.pcm.clear();
      ASSERT_EQ(sSoundGetWordByNumber(&a->ctx, n), 0);
      ASSERT_EQ(sSoundGetWordByNumber(&b->ctx, n), 0);
      EXPECT_EQ(plain.pcm, packed.pcm);
      uint32_t size = 0, packedSize = 0;
      ASSERT_EQ(sSoundGetWAVSizeByNumber(&a->ctx, n, &size), 0);
      ASSERT_EQ(sSoundGetWAVSizeByNumber(&b->ctx, n, &packedSize), 0);
      EXPECT_EQ(size, packedSize);
      // The predicted size is rounded up to whole chunks, so it may exceed the delivered audio: 3
      // frames are predicted as 10.
      EXPECT_GE(size, plain.pcm.size() * 2);
    }
  }
}

TEST(SoundPlay, SizesAndTextEntryPoints) {
  Recorder r;
  auto b = recordedBase(0, r);
  uint32_t size = 0;
  ASSERT_EQ(sSoundGetWAVSizeByNumber(&b->ctx, 0, &size), 0);
  EXPECT_EQ(size, 30u * 640);
  ASSERT_EQ(sSoundGetWAVSizeByNumber(&b->ctx, 1, &size), 0);
  EXPECT_EQ(size, 20u * 640);
  // Text lookup ignores case here. The 3 frames count as one whole chunk of 10, unlike the 6 by
  // which playing moves the position.
  ASSERT_EQ(sSoundGetWAVSize(&b->ctx, "C", &size), 0);
  EXPECT_EQ(size, 10u * 640);
  ASSERT_EQ(sSoundGetWAVSizeW(&b->ctx, w(u"b"), &size), 0);
  EXPECT_EQ(size, 20u * 640);
  EXPECT_EQ(sSoundGetWAVSize(&b->ctx, "nothing", &size), kTrvErrSoundWordRange);
  EXPECT_EQ(sSoundGetWAVSizeByNumber(&b->ctx, -1, &size), kTrvErrSoundWordRange);
  EXPECT_EQ(sSoundGetWAVSizeByNumber(&b->ctx, 0, nullptr), kTrvErrNullArg);
  EXPECT_EQ(sSoundGetWAVSizeW(&b->ctx, nullptr, &size), kTrvErrNullArg);

  EXPECT_EQ(sSoundGetWord(&b->ctx, "nothing"), kTrvErrSoundWordRange);
  EXPECT_EQ(sSoundGetWordW(&b->ctx, w(u"nothing")), kTrvErrSoundWordRange);
  int32_t number = 0;
  EXPECT_EQ(sSoundPlayByTextW(&b->ctx, w(u"nothing"), &number, 1), kTrvErrSoundWordRange);
  // The number was 0 before the call, so the -1 has been written by the failed lookup.
  EXPECT_EQ(number, -1);
  EXPECT_TRUE(r.calls.empty());
  // The lookup passes over the exclamation mark as well as the case and still finds "c", whose 3
  // frames arrive in one call.
  ASSERT_EQ(sSoundGetWord(&b->ctx, "C!"), 0);
  ASSERT_EQ(r.calls.size(), 1u);
  ASSERT_EQ(sSoundGetWordW(&b->ctx, w(u"C")), 0);
  ASSERT_EQ(sSoundPlayByTextW(&b->ctx, w(u"c"), &number, 1), 0);
  EXPECT_EQ(number, 2);
  ASSERT_EQ(r.calls.size(), 3u);
  // With a final argument of 0 the word is looked up but not played, so the call count stays at 3.
  ASSERT_EQ(sSoundPlayByTextW(&b->ctx, w(u"c"), &number, 0), 0);
  EXPECT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(sSoundGetWordW(&b->ctx, nullptr), kTrvErrNullArg);
}

TEST(SoundPlay, NumbersOutsideTheBaseAndCallbackStops) {
  Recorder r;
  auto b = recordedBase(0, r);
  const int32_t count = b->ctx.wordCount;
  EXPECT_EQ(sSoundGetWordByNumber(&b->ctx, -1), kTrvErrSoundWordRange);
  EXPECT_EQ(sSoundGetWordByNumber(&b->ctx, count + 1), kTrvErrSoundWordRange);
  EXPECT_EQ(sSoundGetWordByNumber(&b->ctx, count), kTrvErrNoResource);  // passes the check, has no "WAVE"
  EXPECT_TRUE(r.calls.empty());

  // A nonzero callback result ends the extraction and becomes its return value. Call numbers count
  // from the last clear of r.calls.
  r.stopAtCall = 0;
  r.stopWith = 5;
  EXPECT_EQ(sSoundGetWordByNumber(&b->ctx, 0), 5);
  EXPECT_EQ(r.calls.size(), 1u);
  r.calls.clear();
  r.stopAtCall = 2;  // the final call's result is the result too
  EXPECT_EQ(sSoundGetWordByNumber(&b->ctx, 0), 5);
  EXPECT_EQ(r.calls.size(), 3u);
  r.calls.clear();
  uint32_t position = 7;
  r.stopAtCall = 1;
  EXPECT_EQ(sSoundPlaySoundByIndex(&b->ctx, 0, 1, &position), 5);
  EXPECT_EQ(position, 7u);  // a stopped recording does not advance
}

// Recordings the compiler never writes: odd lengths and broken chains.
TEST(SoundPlay, HandMadeRecordings) {
  // A resource of size bytes with 16-bit values at the given offsets.
  auto chain = [](std::vector<std::pair<uint16_t, uint16_t>> values, size_t size) {
    Bytes b(size, 0);
    // Values are stored little-endian, and each needs two bytes inside the resource: at + 2 must
    // not exceed size.
    for (auto [at, v] : values) trv::putLe16(b.data() + at, v);
    return b;
  };
  // A chain entry begins with a 16-bit offset of its end, where the next entry starts; its frames
  // follow. In "entry 1 of a chain" entry 0 ends at 24, so entry 1's data runs from 26 to 66: 40
  // bytes, two 20-byte frames at quality 2. Quality 1 takes 15 bytes a frame and quality 4 takes
  // 33, hence 67 fails. "entry end at the end" passes the chain checks, but its 4 bytes are no
  // whole frame.
  struct Case {
    const char *name;
    uint8_t perWave, quality;
    Bytes wave;
    int32_t word;
    int want;
    int frames;
  } cases[] = {
      {"66 bytes at quality 4", 0, 4, Bytes(66, 0), 0, 0, 2},
      {"67 bytes at quality 4", 0, 4, Bytes(67, 0), 0, kTrvErrSpeexLength, 0},
      {"empty recording", 0, 4, Bytes(), 0, 0, 0},
      {"quality 0", 0, 0, Bytes(66, 0), 0, kTrvErrSpeexQuality, 0},
      {"quality 8", 0, 8, Bytes(66, 0), 0, kTrvErrSpeexQuality, 0},
      {"quality 1", 0, 1, Bytes(45, 0), 0, 0, 3},
      {"entry 1 of a chain", 4, 2, chain({{0, 24}, {24, 66}}, 66), 1, 0, 2},
      {"entry 3 of a chain", 4, 1, chain({{0, 2}, {2, 4}, {4, 6}, {6, 23}}, 23), 3, 0, 1},
      {"chain offset past the end", 4, 4, chain({{0, 100}}, 10), 1, kTrvErrSoundBadWave, 0},
      {"entry end past the end", 4, 4, chain({{0, 4}, {4, 200}}, 10), 1, kTrvErrSoundBadWave, 0},
      {"entry end one past the end", 4, 4, chain({{0, 4}, {4, 11}}, 10), 1, kTrvErrSoundBadWave, 0},
      {"entry end at the end", 4, 4, chain({{0, 4}, {4, 10}}, 10), 1, kTrvErrSpeexLength, 0},
      {"entry end before its start", 4, 4, chain({{0, 1}}, 10), 0, kTrvErrSoundBadWave, 0},
      {"one-byte chain", 4, 4, Bytes(1, 0), 0, kTrvErrSoundBadWave, 0},
      {"offset loop", 4, 4, chain({{0, 0}}, 10), 3, kTrvErrSoundBadWave, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Base b;
    HandBase h;
    // Four words, numbers 0 to 3, so that even with 4 words per resource every case reads resource
    // 0, the only one written.
    h.words({"a", "b", "c", "d"});
    h.quality = c.quality;
    h.wordsPerWave = c.perWave;
    h.waves.push_back({0, c.wave});
    h.write(b.dir);
    ASSERT_EQ(b.open(), 0);
    Recorder r;
    r.attach(b.ctx);
    EXPECT_EQ(sSoundGetWordByNumber(&b.ctx, c.word), c.want);
    if (c.want == 0) {
      // No case reaches 10 frames, so one call delivers everything; an empty recording still gets
      // its call, with 0 bytes.
      ASSERT_EQ(r.calls.size(), 1u);
      EXPECT_EQ(r.calls[0].bytes, c.frames * 640);
      uint32_t size = 0;
      EXPECT_EQ(sSoundGetWAVSizeByNumber(&b.ctx, c.word, &size), 0);
      // Integer division rounds up to whole chunks: 2 frames give 11 / 10 * 10 = 10, and 0 frames
      // stay 0.
      EXPECT_EQ(size, (c.frames + 9) / 10 * 10 * 640u);
    } else {
      EXPECT_TRUE(r.calls.empty());
    }
  }
}

TEST(SoundPlay, DecodeRequestChecks) {
  Recorder r;
  const uint8_t frames[66] = {};
  DecodeRequest req{};
  req.data = frames;
  req.length = 66;
  req.quality = 4;
  req.callback = Recorder::callback;
  req.callbackData = &r;
  req.last = 1;
  req.sampleRate = 16000;
  ASSERT_EQ(SpeexDecode(&req), 0);
  // Two frames end at 2 * 640, and the final chunk's two frames are added once more.
  EXPECT_EQ(+req.position, 4u * 640);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].last, 1);
  EXPECT_EQ(r.calls[0].rate, 16000);
  // Each case spoils one field of a request that has just worked. The length of -33 is a multiple
  // of the 33-byte frame, so a test for whole frames alone would not reject it.
  struct Case {
    const char *name;
    void (*change)(DecodeRequest &);
    int want;
  } cases[] = {
      {"null data", [](DecodeRequest &q) { q.data = nullptr; }, kTrvErrSpeexNullData},
      {"null callback", [](DecodeRequest &q) { q.callback = nullptr; }, kTrvErrNullArg},
      {"negative length", [](DecodeRequest &q) { q.length = -33; }, kTrvErrSpeexLength},
      {"quality 9", [](DecodeRequest &q) { q.quality = 9; }, kTrvErrSpeexQuality},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DecodeRequest bad = req;
    c.change(bad);
    r.calls.clear();
    EXPECT_EQ(SpeexDecode(&bad), c.want);
    EXPECT_TRUE(r.calls.empty());
  }
  EXPECT_EQ(SpeexDecode(nullptr), kTrvErrNullArg);
}

TEST(SoundPlay, Arithmetic) {
  // Division by 0 is defined as 0, which leaves the dividend as remainder: 5 - 0 * 0 = 5.
  // 0xFFFFFFFF / 255 comes out even, and 123456789 / 256 leaves 21.
  struct Case {
    uint32_t a, d, q;
  } cases[] = {{9, 4, 2},          {0, 7, 0},           {255, 256, 0},      {256, 256, 1},
               {0xFFFFFFFF, 1, 0xFFFFFFFF}, {0xFFFFFFFF, 255, 0x01010101}, {100000, 3, 33333},
               {123456789, 256, 482253}, {5, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.d);
    EXPECT_EQ(sSoundDiv32U(c.a, c.d), c.q);
    EXPECT_EQ(sSoundMod32U(c.a, c.d), c.a - c.d * c.q);
  }
  // The product 0x100010000 needs 33 bits; only the low 32 are kept.
  EXPECT_EQ(sSoundMul32U(0x10000, 0x10001), 0x10000u);
  EXPECT_EQ(sSoundMul32U(1234, 5678), 1234u * 5678u);
}

}  // namespace
