// Extraction: finding a word's recording, handing it to the Speex driver,
// the text-driven entry points and the PCM size prediction.
#include "sound/SoundInternal.h"

namespace trv::sound {

// Finds the coded bytes of word n. With no words-per-wave value each word has its own resource;
// otherwise words share one, so with 10 per wave word 57 is entry 7 of resource 5. *data points
// into the resource and is valid only while res is held.
int locateRecording(GlobalContext *ctx, int32_t n, ResourceHandle *res, const uint8_t **data, uint32_t *length) {
  const uint32_t perWave = ctx->header[format::head::kWordsPerWave];
  const uint32_t word = uint32_t(n);
  if (perWave == 0) {
    const int rc = trvGetResource(res, ctx->database, format::kWave, int(word & 0xFFFF));
    if (rc != kTrvOk) return rc;
    *data = res->data;
    *length = res->length;
    return kTrvOk;
  }
  const uint32_t r = sSoundDiv32U(word, perWave);
  const uint32_t entry = word - sSoundMul32U(r, perWave);
  const int rc = trvGetResource(res, ctx->database, format::kWave, r <= 0xFFFF ? int(r) : -1);
  if (rc != kTrvOk) return rc;
  // Entry i starts at o(i) with the 16-bit offset o(i + 1) of the next one;
  // every offset read or used must stay inside the resource.
  const uint32_t size = res->length;
  uint32_t o = 0;
  constexpr uint32_t kLink = format::kChainLinkSize;
  // The walk takes fewer than perWave steps, and perWave is one header byte, so even offsets that
  // point backwards cannot keep it going.
  for (uint32_t i = 0; i < entry; ++i) {
    if (o + kLink > size) return kTrvErrSoundBadWave;
    o = le16(res->data + o);
  }
  if (o + kLink > size) return kTrvErrSoundBadWave;
  const uint32_t end = le16(res->data + o);
  // An end before the data would wrap the length below. With a two-byte link, an entry at 120
  // whose link says 300 has its data from 122 and a length of 178; an end equal to the data start
  // is an empty recording.
  if (end < o + kLink || end > size) return kTrvErrSoundBadWave;
  res->data += o + kLink;
  *data = res->data;
  *length = end - (o + kLink);
  return kTrvOk;
}

namespace {

bool wordInRange(const GlobalContext *ctx, int32_t n) { return n >= 0 && n <= ctx->wordCount; }

// Decodes one recording through ctx->callback. position carries the output offset in and out so
// that recordings can follow each other; null starts at 0 and discards the new offset. res stays
// held until SpeexDecode returns, because the request points into it.
int playSoundByIndex(GlobalContext *ctx, int32_t n, uint8_t last, uint32_t *position) {
  HeapResource res;
  if (res.get() == nullptr) return kTrvErrNoMemory;
  const uint8_t *data = nullptr;
  uint32_t length = 0;
  int rc = locateRecording(ctx, n, res.get(), &data, &length);
  if (rc != kTrvOk) return rc;
  HeldBlock<DecodeRequest> req(sizeof(DecodeRequest));
  if (!req) return kTrvErrNoMemory;
  DecodeRequest *r = req.get();
  r->data = data;
  r->length = int32_t(length);
  r->quality = quality(ctx);
  r->callback = ctx->callback;
  r->sampleRate = le16(ctx->header + format::head::kSampleRate);
  r->callbackData = ctx->callbackData;
  r->last = last;
  r->position = position ? *position : 0;
  rc = SpeexDecode(r);
  if (position) *position = r->position;
  return rc;
}

// Predicts the PCM size from the coded length alone, without decoding.
int wavSizeByNumber(GlobalContext *ctx, int32_t n, uint32_t *size) {
  if (!wordInRange(ctx, n)) return kTrvErrSoundWordRange;
  HeapResource res;
  if (res.get() == nullptr) return kTrvErrNoMemory;
  const uint8_t *data = nullptr;
  uint32_t length = 0;
  const int rc = locateRecording(ctx, n, res.get(), &data, &length);
  if (rc != kTrvOk) return rc;
  const int frame = format::frameLength(quality(ctx));
  if (frame == 0) return kTrvErrSpeexQuality;
  // Rounds up to whole chunks of ten frames: 23 frames count as 30, while 20 stay 20.
  const uint32_t frames = (length / uint32_t(frame) + 9) / 10 * 10;
  *size = frames * format::kFrameSamples * 2;  // 16-bit PCM
  return kTrvOk;
}

// Plays the numbers up to the first -1 as one continuous output: position runs on from syllable to
// syllable and only the final one carries the last flag. An error stops the sequence after earlier
// syllables have already reached the callback.
int playSyllables(GlobalContext *ctx, const int32_t *results) {
  int count = 0;
  while (count < TRV_SOUND_CHINESE_RESULTS && results[count] != -1) ++count;
  uint32_t position = 0;
  for (int k = 0; k < count; ++k) {
    if (!wordInRange(ctx, results[k])) return kTrvErrSoundWordRange;
    const int rc = playSoundByIndex(ctx, results[k], k == count - 1, &position);
    if (rc != kTrvOk) return rc;
  }
  return kTrvOk;
}

}  // namespace
}  // namespace trv::sound

using namespace trv::sound;

extern "C" {

// A nonzero value returned by the callback comes back as this function's result.
TRV_API int sSoundPlaySoundByIndex(GlobalContext *ctx, int32_t number, uint8_t last, uint32_t *position) {
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  if (!wordInRange(ctx, number)) return kTrvErrSoundWordRange;
  return playSoundByIndex(ctx, number, last, position);
}

TRV_API int sSoundGetWordByNumber(GlobalContext *ctx, int32_t number) {
  return sSoundPlaySoundByIndex(ctx, number, 1, nullptr);
}

TRV_API int sSoundGetWord(GlobalContext *ctx, const char *text) {
  if (ctx == nullptr) return kTrvErrSoundNullContext;
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  int32_t number = -1;
  const int rc = sSoundTestWord(ctx, text, &number);
  if (rc != kTrvOk) return rc;
  // A text that was not found arrives here as -1 and is refused with kTrvErrSoundWordRange, so
  // this call, unlike sSoundTestWord, reports a missing word as an error.
  return sSoundGetWordByNumber(ctx, number);
}

TRV_API int sSoundGetWordW(GlobalContext *ctx, const uint16_t *text) {
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  if (text == nullptr) return kTrvErrNullArg;
  return withByteText(ctx, text, [&](const char *bytes) { return sSoundGetWord(ctx, bytes); });
}

// Outside Chinese bases this looks up one word and plays it on request. In a Chinese base the text
// is split into syllables, and *number becomes wordCount on success since no single word stands
// for the text; it stays -1 if there is no split or playing fails.
TRV_API int sSoundPlayByTextW(GlobalContext *ctx, const uint16_t *text, int32_t *number, uint8_t play) {
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  if (text == nullptr || number == nullptr) return kTrvErrNullArg;
  *number = -1;
  if (!ctx->isChinese) {
    const int rc = sSoundGetIndexByTextW(ctx, text, number);
    if (rc != kTrvOk || !play) return rc;
    return sSoundGetWordByNumber(ctx, *number);
  }
  // An empty text is no syllable sequence; a unit above 0x1FFF no pinyin.
  if (text[0] == 0) return kTrvOk;
  for (const uint16_t *u = text; *u; ++u)
    if (*u > 0x1FFF) return kTrvOk;
  int32_t results[TRV_SOUND_CHINESE_RESULTS];
  // sSoundSearchChinese writes no end mark, and playSyllables stops at the first -1.
  for (int32_t &r : results) r = -1;
  if (!sSoundSearchChinese(ctx, text, results, 0)) return kTrvOk;
  if (play) {
    const int rc = playSyllables(ctx, results);
    if (rc != kTrvOk) return rc;
  }
  *number = ctx->wordCount;
  return kTrvOk;
}

TRV_API int sSoundGetWAVSizeByNumber(GlobalContext *ctx, int32_t number, uint32_t *size) {
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  if (size == nullptr) return kTrvErrNullArg;
  return wavSizeByNumber(ctx, number, size);
}

TRV_API int sSoundGetWAVSize(GlobalContext *ctx, const char *text, uint32_t *size) {
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  if (size == nullptr) return kTrvErrNullArg;
  int32_t number = -1;
  const int rc = sSoundTestWord(ctx, text, &number);
  if (rc != kTrvOk) return rc;
  // A missing word is still -1 here and gives kTrvErrSoundWordRange.
  return wavSizeByNumber(ctx, number, size);
}

TRV_API int sSoundGetWAVSizeW(GlobalContext *ctx, const uint16_t *text, uint32_t *size) {
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  if (text == nullptr || size == nullptr) return kTrvErrNullArg;
  return withByteText(ctx, text, [&](const char *bytes) { return sSoundGetWAVSize(ctx, bytes, size); });
}

TRV_API uint32_t sSoundMul32U(uint32_t a, uint32_t b) { return a * b; }

// Long division in base 256, one byte of a per step. For 1000 / 7 the low bytes are 3 and 232: 3
// gives digit 0 and remainder 3, then 3 * 256 + 232 = 1000 gives 142. The 16-bit remainder makes
// this exact for divisors up to 256, which covers the header byte locateRecording passes. A zero
// divisor yields 0.
TRV_API uint32_t sSoundDiv32U(uint32_t a, uint32_t divisor) {
  if (divisor == 0) return 0;
  uint32_t quotient = 0;
  uint16_t remainder = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const uint16_t part = uint16_t(remainder << 8 | ((a >> shift) & 0xFF));
    quotient = quotient << 8 | ((part / divisor) & 0xFF);
    remainder = uint16_t(part % divisor);
  }
  return quotient;
}

// With a zero divisor the result is a itself.
TRV_API uint32_t sSoundMod32U(uint32_t a, uint32_t divisor) { return a - divisor * sSoundDiv32U(a, divisor); }

}  // extern "C"
