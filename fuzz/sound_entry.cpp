// The sound base reader: the input is a whole base file. It is opened, its
// word list walked over the whole count and looked up by every word it gives,
// recordings are sized and extracted with a callback that holds the engine to
// each chunk it announces, and every getter is asked, the way the Java binding
// and a native host use a base they downloaded.
#include <climits>
#include <iterator>
#include <cstring>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "sound/SoundFormat.h"
#include "tarvik/errors.h"
#include "tarvik/sound.h"

namespace trvfuzz {

namespace {

// Per-input bounds: a corrupt index can put a thousand words in a block and
// a deep tree makes each word long to decode, so whole counts are covered
// for bases of the seeds' size and sampled beyond.
constexpr int32_t kMaxWalk = 64;       // words decoded in order per input
constexpr int32_t kMaxByNumber = 4;    // words looked up by number, besides the ends
constexpr int32_t kMaxExtract = 6;     // recordings decoded
constexpr int kFrameBytes = trv::sound::format::kFrameSamples * 2;  // 16-bit PCM of one frame
constexpr int kMaxChunkBytes = 10 * kFrameBytes;

// What one extraction delivered, checked chunk by chunk as it arrives.
struct Delivery {
  uint32_t start = 0;     // position the request started at
  uint32_t delivered = 0; // PCM bytes so far
  int calls = 0;
  int lastCalls = 0;      // calls that carried last = 1
  bool finished = false;  // the final call of the recording was made
  bool strict = true;     // one recording (a syllable sequence runs several)
  int16_t stopAfter = 0;  // non-zero: return this on the call numbered stopAt
  int stopAt = -1;
  uint32_t sum = 0;
};

int16_t checkChunk(const int16_t *samples, int16_t byteCount, int16_t, int16_t last, int32_t position,
                   void *userData) {
  Delivery &d = *static_cast<Delivery *>(userData);
  FUZZ_CHECK(byteCount >= 0 && byteCount <= kMaxChunkBytes && byteCount % 2 == 0);
  FUZZ_CHECK(samples != nullptr || byteCount == 0);
  FUZZ_CHECK(last == 0 || last == 1);
  if (byteCount > 0) d.sum += touch(samples, size_t(byteCount));  // the chunk is as long as it says
  if (!d.strict) return 0;
  FUZZ_CHECK(!d.finished);  // nothing after the final call of a recording
  if (byteCount == kMaxChunkBytes && last == 0) {
    // A full chunk: ten frames, reported at the position of its last frame.
    FUZZ_CHECK(uint32_t(position) == d.start + d.delivered + kMaxChunkBytes - kFrameBytes);
  } else {
    // The final call: the remainder, reported at the end of the recording.
    FUZZ_CHECK(uint32_t(position) == d.start + d.delivered + uint32_t(byteCount));
    d.finished = true;
  }
  d.delivered += uint32_t(byteCount);
  d.lastCalls += last;
  return ++d.calls == d.stopAt ? d.stopAfter : 0;
}

struct OpenBase {
  GlobalContext ctx{};
  Delivery delivery;
  ~OpenBase() {
    if (ctx.isOpen) sSoundClose(&ctx);
  }
};

// -1, the first words, an even sample of the rest (at most max), the last
// words and the two numbers past them: where ranges are mishandled.
std::vector<int32_t> numbersToTry(int32_t count, int32_t max) {
  std::vector<int32_t> out{-1};
  const int64_t n = count;
  const int64_t step = n > max ? n / max : 1;
  for (int64_t k = 0; k < n; k += step) out.push_back(int32_t(k));
  for (int64_t k = n - 2; k <= n + 1; ++k)
    if (k > out.back() && k <= INT32_MAX) out.push_back(int32_t(k));
  return out;
}

std::u16string widen(const uint16_t *s) {
  std::u16string out;
  while (*s) out.push_back(char16_t(*s++));
  return out;
}

// Extracts word n and holds the delivery to the size predicted for it.
void extract(OpenBase &b, int32_t n, int stopAt) {
  uint32_t predicted = 0;
  const int sized = sSoundGetWAVSizeByNumber(&b.ctx, n, &predicted);
  b.delivery = Delivery{};
  b.delivery.start = uint32_t(n) * 3;  // any start position
  b.delivery.stopAt = stopAt;
  b.delivery.stopAfter = 77;
  uint32_t position = b.delivery.start;
  const int rc = sSoundPlaySoundByIndex(&b.ctx, n, 1, &position);
  const Delivery &d = b.delivery;
  if (rc == kTrvOk) {
    FUZZ_CHECK(d.finished && d.lastCalls == 1);
    FUZZ_CHECK(sized == kTrvOk);  // what can be extracted can be sized
    FUZZ_CHECK(d.delivered <= predicted);
    FUZZ_CHECK(predicted - d.delivered < uint32_t(kMaxChunkBytes));  // rounded up to one chunk at most
    const uint32_t frames = d.delivered / kFrameBytes;
    FUZZ_CHECK(position == d.start + (frames + frames % 10) * kFrameBytes);
  } else if (rc == 77) {
    FUZZ_CHECK(d.calls == stopAt);  // the callback's code stops the recording at once
  } else {
    FUZZ_CHECK(rc != 0 && d.lastCalls == 0);
  }
  if (n < 0 || n > b.ctx.wordCount) FUZZ_CHECK(rc == kTrvErrSoundWordRange && d.calls == 0);
}

// Looks text up; `every` adds the other entry points that take a text.
void lookUp(OpenBase &b, const std::u16string &text, bool every) {
  int32_t number = 5;
  const std::u16string z = text;  // a terminated copy of its own
  if (sSoundTestWordW(&b.ctx, reinterpret_cast<const uint16_t *>(z.c_str()), &number) == kTrvOk)
    FUZZ_CHECK(number == -1 || (number >= 0 && number <= b.ctx.wordCount));
  if (!every) return;
  number = 5;
  if (sSoundGetIndexByTextW(&b.ctx, reinterpret_cast<const uint16_t *>(z.c_str()), &number) == kTrvOk)
    FUZZ_CHECK(number == -1 || (number >= 0 && number < b.ctx.wordCount));
  uint32_t size = 0;
  sSoundGetWAVSizeW(&b.ctx, reinterpret_cast<const uint16_t *>(z.c_str()), &size);
}

void getters(OpenBase &b) {
  using Getter = int (*)(GlobalContext *, const char **);
  for (Getter g : {sSoundGetAuthor, sSoundGetAuthorWeb, sSoundGetQualityText, sSoundGetMarketingName,
                   sSoundGetSizeName, sSoundGetQualityName, sSoundGetLanguageName}) {
    const char *text = nullptr;
    FUZZ_CHECK(g(&b.ctx, &text) == kTrvOk && text != nullptr);
    FUZZ_CHECK(strnlen(text, trv::sound::format::kHeaderTextSize) < trv::sound::format::kHeaderTextSize);
  }
  uint32_t lang = 0;
  FUZZ_CHECK(sSoundGetLangCode(&b.ctx, &lang) == kTrvOk);
  uint8_t version[8];
  sSoundGetSoundVersion(&b.ctx, version);

  using NameGetter = int (*)(GlobalContext *, uint32_t, uint32_t *, uint16_t *);
  for (NameGetter g : {sSoundGetUnicodeMarketingName, sSoundGetUnicodeLanguageName}) {
    for (uint32_t language : {lang, TRV_CODE('e', 'n', 'g', 'l'), TRV_CODE('g', 'e', 'r', 'm'), 0u}) {
      // Exactly the room the contract promises, so one unit more is caught.
      std::unique_ptr<uint16_t[]> text(new uint16_t[TRV_SOUND_NAME_UNITS]);
      uint32_t found = 1;
      FUZZ_CHECK(g(&b.ctx, language, &found, text.get()) == kTrvOk);
      size_t n = 0;
      while (n < TRV_SOUND_NAME_UNITS && text[n]) ++n;
      FUZZ_CHECK(n < TRV_SOUND_NAME_UNITS);
      FUZZ_CHECK(found == 0 || found == language);
    }
  }
  FUZZ_CHECK(sSoundAbout(&b.ctx, 1) == kTrvOk);
}

// Texts a host passes: the first few through every entry point that takes a
// text, the rest through the lookup alone.
const char16_t *const kTexts[] = {
    u"Hello, World!", u"nihao", u"\u00e9t\u00e9", u"zzzzzzzz", u"", u"(", u"ni hao",
    u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", u"\u4e2d\u6587",
    u"\u0416"};
constexpr size_t kEveryEntry = 3;

}  // namespace

int fuzzOne(const uint8_t *data, size_t size) {
  writeScratch(data, size);
  const std::string &folder = scratchFolder();

  {  // the header alone, through a scratch context
    GlobalContext probe{};
    int32_t count = 0;
    uint32_t lang = 0;
    uint8_t byte16 = 0;
    sSoundTestBase(&probe, kScratchId, folder.c_str(), &count, &lang, &byte16);
    FUZZ_CHECK(probe.isOpen == 0 && probe.database == nullptr);
  }

  OpenBase b;
  const int opened = sSoundInit(&b.ctx, kScratchId, checkChunk, folder.c_str());
  if (opened != kTrvOk) {
    FUZZ_CHECK(b.ctx.isOpen == 0 && b.ctx.database == nullptr && b.ctx.index8 == nullptr &&
               b.ctx.index12 == nullptr);
    return 0;
  }
  b.ctx.callbackData = &b.delivery;  // as the binding does for one extraction
  int32_t count = -1;
  FUZZ_CHECK(sSoundGetNumberWords(&b.ctx, &count) == kTrvOk && count == b.ctx.wordCount);

  // The list in order, then word by number; every word found is looked up.
  const int32_t walk = count < kMaxWalk ? count : kMaxWalk;
  if (walk > 0 && sSoundGoToNearIndex(&b.ctx, 0) == kTrvOk) {
    for (int32_t i = 0; i < walk; ++i) {
      if (sSoundNextWord(&b.ctx, nullptr) != kTrvOk) break;
      FUZZ_CHECK(strnlen(reinterpret_cast<const char *>(b.ctx.currentWord), TRV_SOUND_WORD_SIZE) <
                 TRV_SOUND_WORD_SIZE);
    }
  }
  for (int32_t n : numbersToTry(count, kMaxByNumber)) {
    std::unique_ptr<uint16_t[]> word(new uint16_t[TRV_SOUND_WORD_SIZE]);
    const int rc = sSoundGetWordByIndexW(&b.ctx, n, word.get());
    if (n < 0 || n >= count) FUZZ_CHECK(rc == kTrvErrSoundWordRange);
    if (rc != kTrvOk) continue;
    size_t units = 0;
    while (units < TRV_SOUND_WORD_SIZE && word[units]) ++units;
    FUZZ_CHECK(units < TRV_SOUND_WORD_SIZE);
    lookUp(b, widen(word.get()), false);
  }
  for (size_t i = 0; i < std::size(kTexts); ++i) lookUp(b, kTexts[i], i < kEveryEntry);
  int32_t ignored;
  FUZZ_CHECK(sSoundTestWord(&b.ctx, "", &ignored) == kTrvOk && ignored == -1);
  sSoundTestWord(&b.ctx, "Hello, World!", &ignored);
  uint32_t wavSize;
  sSoundGetWAVSize(&b.ctx, "hello", &wavSize);
  sSoundGoToNearText(&b.ctx, "zebra");
  if (b.ctx.isChinese) {
    std::unique_ptr<int32_t[]> results(new int32_t[TRV_SOUND_CHINESE_RESULTS]);  // exactly the room promised
    for (int i = 0; i < TRV_SOUND_CHINESE_RESULTS; ++i) results[i] = -1;
    const int split = sSoundSearchChinese(&b.ctx, reinterpret_cast<const uint16_t *>(u"nihaozhongguo"), results.get(), 0);
    FUZZ_CHECK(split == 0 || split == 1);
  }
  char text[] = "  Hello, (World)  ";
  sSoundStringPreprocess(&b.ctx, text, nullptr);

  // Recordings: the ends of the range, a sample between, and one stopped by
  // its callback.
  for (int32_t n : numbersToTry(count, kMaxExtract)) extract(b, n, -1);
  if (count > 0) extract(b, 0, 1);
  b.delivery = Delivery{};
  sSoundGetWord(&b.ctx, "hello");
  b.delivery = Delivery{};
  sSoundGetWordW(&b.ctx, reinterpret_cast<const uint16_t *>(u"Hello"));
  b.delivery = Delivery{};
  b.delivery.strict = false;
  sSoundPlayByTextW(&b.ctx, reinterpret_cast<const uint16_t *>(u"nihao"), &ignored, 1);

  getters(b);
  FUZZ_CHECK(sSoundClose(&b.ctx) == kTrvOk);
  FUZZ_CHECK(sSoundClose(&b.ctx) == kTrvErrSoundNotOpen);
  return 0;
}

}  // namespace trvfuzz
