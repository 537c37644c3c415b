// The dictionary decoder: the input is a whole dictionary database. It is
// opened (with its pair, which seeds make the dictionary itself), its word
// list walked in order with every decode type and by number, translations
// delivered to a callback that checks each piece and sometimes stops or
// aborts, links followed, the secondary and headword indexes read, meta
// items assembled, and the pair switched in and back, as a host would.
#include <cstdint>
#include <cstring>

#include "decoder/DictFormat.h"
#include "fuzz/FuzzSupport.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/fuzzy.h"

namespace trvfuzz {

namespace {

namespace fmt = trv::dict;

// Per-input bounds: a dictionary of the seeds' size is walked whole, a
// larger one sampled.
constexpr uint32_t kMaxWalk = 48;
constexpr uint32_t kMaxByNumber = 12;
constexpr uint32_t kMaxTranslations = 8;
constexpr int32_t kMaxSecondary = 12;
// The callback's own abort code; translations() requires exactly this value to come back out of
// ExtractorGetWordByIndex.
constexpr int kMyCode = 0x7777;

// State of one delivery. The context keeps a pointer to this object, so callers reset it in place
// with Delivery{} before a decode that may deliver; leftover ended or calls would make the next
// delivery fail its checks.
struct Delivery {
  bool wide = false;
  int calls = 0;
  int stopAt = -1, abortAt = -1;  // call numbers answered with 0x420 or kMyCode
  bool started = false, ended = false;
  uint32_t sum = 0;
};

// Enforces the order of a delivery: one start with text, pieces whose code lies in 0..treeCount-1,
// one end with null text, then nothing more.
int checkPiece(ExtractorContext *ctx, const void *text, int32_t code) {
  Delivery &d = *static_cast<Delivery *>(ctx->callbackData);
  FUZZ_CHECK(!d.ended);
  if (code == TRV_TRANSLATION_START) {
    FUZZ_CHECK(!d.started && text != nullptr);
    d.started = true;
  } else if (code == TRV_TRANSLATION_END) {
    FUZZ_CHECK(d.started && text == nullptr);
    d.ended = true;
  } else {
    FUZZ_CHECK(d.started && code >= 0 && code < ctx->treeCount && text != nullptr);
  }
  if (text) {
    if (d.wide) {
      // A length equal to the limit means that no terminator was found, hence the strict check.
      // The n + 1 in touch() reads the terminator too.
      const size_t n = unitLength(static_cast<const uint16_t *>(text), fmt::kPieceWBytes / 2);
      FUZZ_CHECK(n < fmt::kPieceWBytes / 2);
      d.sum += touch(text, 2 * (n + 1));
    } else {
      const size_t n = strnlen(static_cast<const char *>(text), fmt::kKindBytes);
      FUZZ_CHECK(n < fmt::kWordBytes + fmt::kPieceBytes);
      d.sum += touch(text, n + 1);
    }
  }
  // Counted before the comparisons, so call 1 is the start notice and a stopAt or abortAt of -1
  // never matches.
  ++d.calls;
  if (d.calls == d.stopAt) return kTrvErrStopDelivery;
  if (d.calls == d.abortAt) return kMyCode;
  return 0;
}

// Closes the context on every way out of fuzzOne. The context points at delivery, so an Open must
// stay where it was made. As fuzzOne also closes explicitly, ExtractorClose has to accept a
// context that is already closed.
struct Open {
  ExtractorContext ctx{};
  Delivery delivery;
  ~Open() { ExtractorClose(&ctx); }
};

void checkWord(const ExtractorContext &ctx, const uint8_t *w) {
  FUZZ_CHECK(w == ctx.word);
  const size_t n = strnlen(reinterpret_cast<const char *>(w), fmt::kWordBytes);
  FUZZ_CHECK(n < fmt::kWordBytes);
}

// Two buffers are valid because secondary() sets filterState, after which words come from the
// secondary list.
void checkWordW(const ExtractorContext &ctx, const uint16_t *w) {
  FUZZ_CHECK(w == ctx.wordW || w == ctx.secondaryTextW);
  FUZZ_CHECK(unitLength(w, fmt::kWordWBytes / 2) < fmt::kWordWBytes / 2);
}

// Walks from the start in bytes, then half as far in wide text. A decode may fail on a damaged
// dictionary, which ends the walk quietly; what is checked is the state it leaves.
void walk(Open &o) {
  ExtractorContext &ctx = o.ctx;
  ExtractorPositionReset(&ctx);
  const uint32_t count = ctx.wordCount;  // a value: the field is packed
  const uint32_t n = count < kMaxWalk ? count : kMaxWalk;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t *w = nullptr;
    const int32_t before = ctx.wordIndex;
    // Type 1 is replaced by 0, so i = 0..5 decodes with types 0, 0, 2, 3, 4, 0. The delivery is
    // not reset between these calls.
    const int rc = ExtractorDecodeNextWord(&ctx, int32_t(i % 5 == 1 ? 0 : i % 5), &w);
    if (rc != kTrvOk) {
      // A failed decode must hand out no word and leave the position where it was.
      FUZZ_CHECK(w == nullptr && ctx.wordIndex == before);
      return;
    }
    checkWord(ctx, w);
    FUZZ_CHECK(ctx.wordIndex == before + 1);
  }
  ExtractorPositionReset(&ctx);
  for (uint32_t i = 0; i < n / 2; ++i) {
    const uint16_t *w = nullptr;
    if (ExtractorDecodeNextWordW(&ctx, int32_t(i % 2 == 0 ? 0 : 2), &w) != kTrvOk) return;
    checkWordW(ctx, w);
  }
}

void byNumber(Open &o, uint32_t seed) {
  ExtractorContext &ctx = o.ctx;
  const uint32_t count = ctx.wordCount;
  // The last, first, middle and third-way words, plus one past the end and -1. With no words every
  // probe is out of range, the last word's number becoming -1.
  const int32_t probes[] = {int32_t(count) - 1, 0, int32_t(count / 2), int32_t(count), -1, int32_t(count / 3)};
  for (int32_t a : probes) {
    // Starts non-null so that the null check below proves the call cleared it.
    const uint8_t *w = reinterpret_cast<const uint8_t *>("x");
    const int rc = ExtractorGetWordByIndex(&ctx, a, 0, &w);
    if (a < 0 || uint32_t(a) >= count) {
      FUZZ_CHECK(rc != kTrvOk && w == nullptr);
    } else if (rc == kTrvOk) {
      checkWord(ctx, w);
      FUZZ_CHECK(ctx.wordIndex == a);
    }
  }
  for (uint32_t k = 0; k < kMaxByNumber && count > 0; ++k) {
    // A generator seeded from the input, so the same input repeats the same choices. The low bits
    // of such a sequence have short periods, hence the shift before the remainder. The loop's
    // count > 0 test keeps the remainder from dividing by zero.
    seed = seed * 1103515245u + 12345u;
    const int32_t a = int32_t((seed >> 8) % count);
    const uint8_t *w = nullptr;
    o.delivery = Delivery{};
    if (ExtractorGetWordByIndex(&ctx, a, int32_t(k % 5), &w) == kTrvOk) {
      checkWord(ctx, w);
      FUZZ_CHECK(ctx.wordIndex == a);
    } else {
      ExtractorRestoreAfterBreakTranslation(&ctx);
    }
  }
}

// Runs deliveries to the end, stopped and aborted in turn: k = 2 and 6 ask for a stop, 3 and 7 for
// an abort, the others for neither.
void translations(Open &o, uint32_t seed) {
  ExtractorContext &ctx = o.ctx;
  const uint32_t count = ctx.wordCount;
  for (uint32_t k = 0; k < kMaxTranslations && count > 0; ++k) {
    seed = seed * 1103515245u + 12345u;
    // The first three rounds take words 0, 1 and 2, wrapping in a shorter list (two words give 0,
    // 1, 0); later rounds pick by seed.
    const int32_t a = int32_t(k < 3 ? k % count : (seed >> 8) % count);
    o.delivery = Delivery{};
    // A call number from 1 to 4. A delivery with fewer calls never reaches it and simply runs out.
    o.delivery.stopAt = k % 4 == 2 ? int((seed >> 4) % 4) + 1 : -1;
    o.delivery.abortAt = k % 4 == 3 ? int((seed >> 6) % 4) + 1 : -1;
    const uint8_t *w = nullptr;
    const int got = ExtractorGetWordByIndex(&ctx, a, TRV_DECODE_TRANSLATION, &w);
    const Delivery &d = o.delivery;
    if (got == kTrvOk) {
      checkWord(ctx, w);
      // A whole delivery ends once; a stopped one never does.
      if (d.started && d.stopAt < 0) FUZZ_CHECK(d.ended);
    } else {
      // Checked only when the delivery got as far as the aborting call; before that the decoder
      // may fail with a code of its own.
      if (d.abortAt > 0 && d.calls == d.abortAt) FUZZ_CHECK(got == kMyCode);
      // A stop asked for by the callback must not surface as an error.
      FUZZ_CHECK(got != kTrvErrStopDelivery);
      ExtractorRestoreAfterBreakTranslation(&ctx);
    }
    // Holds on success and, after the restore above, on failure too.
    FUZZ_CHECK(ctx.depth == 0);
  }
}

void secondary(Open &o) {
  ExtractorContext &ctx = o.ctx;
  if (!ctx.hasSecondaryIndex) {
    FUZZ_CHECK(ExtractorGetNextSI(&ctx) == kTrvErrNoSecondaryIndex);
    return;
  }
  // The count is the file's: it may exceed any item number.
  const int64_t count = ctx.secondaryCount;
  // 64-bit, so an empty index gives -1 for count - 1 instead of wrapping round.
  const int64_t probes[] = {0, count - 1, count / 2, count, -1};
  for (int64_t i : probes) {
    // Such a number does not fit the int32_t parameter. A count of 0xFFFFFFFF skips count - 1 and
    // count but still tries count / 2, which is exactly INT32_MAX.
    if (i > INT32_MAX) continue;
    const int rc = ExtractorGetSIByIndex(&ctx, int32_t(i));
    if (i < 0 || i >= count) {
      FUZZ_CHECK(rc != kTrvOk);
      continue;
    }
    if (rc != kTrvOk) continue;
    int32_t index = -5, values = -5;
    const uint16_t *text = nullptr;
    FUZZ_CHECK(ExtractorGetCurrentSI(&ctx, &index, &text, &values) == kTrvOk);
    FUZZ_CHECK(index == i && text == ctx.secondaryTextW);
    FUZZ_CHECK(unitLength(text, fmt::kWordWBytes / 2) < fmt::kWordWBytes / 2);
    for (int32_t v = 0; v < values && v < 4; ++v) {
      int32_t word = -1;
      if (ExtractorGetCurrentSIValue(&ctx, v, &word) != kTrvOk) break;
    }
    int32_t word = -1;
    // Valid values are 0..values-1, so the number just past them must be refused.
    FUZZ_CHECK(ExtractorGetCurrentSIValue(&ctx, values, &word) == kTrvErrIndexRange);
  }
  for (int32_t k = 0; k < kMaxSecondary && k < count; ++k)
    if (ExtractorGetNextSI(&ctx) != kTrvOk) break;
  for (const char16_t *t : {u"", u"a", u"zzzz", u"\u3042", u"m"}) {
    if (ExtractorGetSIByText(&ctx, reinterpret_cast<const uint16_t *>(t)) == kTrvOk) {
      FUZZ_CHECK(ctx.secondaryIndex >= 0 && ctx.secondaryIndex < count);
    }
  }
  // The filter puts the secondary list where the main one was.
  ctx.filterState = 1;
  uint32_t n = 0;
  FUZZ_CHECK(ExtractorGetNumberOfWords(&ctx, &n) == kTrvOk && n == ctx.secondaryCount);
  const uint16_t *w = nullptr;
  if (ExtractorDecodeNextWordW(&ctx, 0, &w) == kTrvOk) checkWordW(ctx, w);
  // Must be put back: the later steps, walk() among them, expect the main list.
  ctx.filterState = 0;
}

void headwords(Open &o) {
  ExtractorContext &ctx = o.ctx;
  int32_t h = 0;
  if (!ctx.hasHeadwordIndex) {
    FUZZ_CHECK(ExtractorGetHeadwordIndex(&ctx, 0, &h) == kTrvErrNoHeadwordIndex);
    return;
  }
  // With no words the middle probe is -1, which the test below counts as out of range. A number in
  // range may still fail on a damaged index, so its result is not checked.
  for (int32_t i : {0, int32_t(ctx.wordCount) - 1, int32_t(ctx.wordCount)}) {
    const int rc = ExtractorGetHeadwordIndex(&ctx, i, &h);
    if (i < 0 || uint32_t(i) >= ctx.wordCount) FUZZ_CHECK(rc == kTrvErrIndexRange && h == -1);
  }
}

void metaItems(Open &o) {
  for (uint32_t n : {1u, 2u, 3u}) {
    ResourceHandle item{};
    if (ExtractorGetResource(&o.ctx, &item, fmt::kImgItem, n) == kTrvOk) {
      if (item.length) touch(item.data, item.length);
      FUZZ_CHECK(ExtractorReleaseResource(&item) == kTrvOk);
    }
    // Must hold both after a release and after a load that failed.
    FUZZ_CHECK(item.block == nullptr);
  }
}

// Positioning by text and by quick-access point, as typing does; texts that
// land between the seeds' dense sample points.
void byText(Open &o) {
  ExtractorContext &ctx = o.ctx;
  for (const char16_t *t : {u"", u"a", u"ab", u"m", u"zzzz", u"\u00e9t\u00e9", u"\u3042", u"band", u"bank", u"caf",
                            u"dasz", u"\u00e4rger", u"zebra", u"\u65e5\u672c"}) {
    const uint16_t *text = reinterpret_cast<const uint16_t *>(t);
    const uint16_t *w = nullptr;
    if (ExtractorGetWordByTextW(&ctx, text, 0, &w) == kTrvOk) {
      checkWordW(ctx, w);
      FUZZ_CHECK(ctx.wordIndex >= 0 && uint32_t(ctx.wordIndex) < ctx.wordCount);
    }
    const uint8_t *b = nullptr;
    // The text is the same each round, but the wide search before it leaves a different starting
    // position.
    if (ExtractorGetWordByText(&ctx, reinterpret_cast<const uint8_t *>("ab"), 0, &b) == kTrvOk) checkWord(ctx, b);
    ExtractorQAGoToNearest(&ctx, text, 0, 0);
  }
  const int32_t entries = int32_t(ctx.quickIndexCount & 0xFFFF);
  for (int32_t k : {-1, 0, entries / 2, entries - 1, entries}) {
    // A refused jump is acceptable for any k; after an accepted one the next decode must give a
    // proper word or an error.
    if (ExtractorJumpByQAIndex(&ctx, k, k % 3 == 0 ? 1 : 0) != kTrvOk) continue;
    const uint8_t *w = nullptr;
    if (ExtractorDecodeNextWord(&ctx, 0, &w) == kTrvOk) checkWord(ctx, w);
  }
}

// The dictionary-level fuzzy search in both text modes; results stay in
// order of distance within the limit.
void fuzzy(Open &o) {
  for (bool wide : {false, true}) {
    FuzzySearchContext f{};
    const int rc = wide ? FuzzySearchInitW(&f, reinterpret_cast<const uint16_t *>(u"bnak"), 5, 2)
                        : FuzzySearchInit(&f, reinterpret_cast<const uint8_t *>("bnak"), 5, 2);
    if (rc == kTrvOk) {
      ExtractorFuzzySearch(&o.ctx, &f, 0, nullptr, 0, nullptr, nullptr);
      const int32_t count = f.count, capacity = f.capacity;
      FUZZ_CHECK(count >= 0 && count <= capacity);
    }
    // Also runs when the init failed, which is why f starts zeroed.
    FuzzySearchClose(&f);
  }
}

// Looks at raw bytes, so a close must clear the whole context and leave no stale pointer or count
// behind.
bool allZero(const ExtractorContext &ctx) {
  const auto *p = reinterpret_cast<const uint8_t *>(&ctx);
  for (size_t i = 0; i < sizeof ctx; ++i)
    if (p[i]) return false;
  return true;
}

}  // namespace

int fuzzOne(const uint8_t *data, size_t size) {
  writeScratch(data, size);
  const std::string &folder = scratchFolder();
  uint32_t seed = 0;
  // Mixes every 97th byte into the seed: 200 bytes of input use those at 0, 97 and 194, and an
  // empty input gives 0.
  for (size_t i = 0; i < size; i += 97) seed = seed * 31 + data[i];

  uint8_t version[8];
  ExtractorGetDatabaseVersion(kScratchId, folder.c_str(), version);
  Open o;
  const int rc = ExtractorInit(&o.ctx, kScratchId, checkPiece, &o.delivery, folder.c_str());
  if (rc != kTrvOk) {
    // A failed init must still leave a context that can be closed, and closing it must clear it.
    ExtractorClose(&o.ctx);
    FUZZ_CHECK(allZero(o.ctx));
    return 0;
  }
  ExtractorGetDictionaryVersion(&o.ctx, version);
  ExtractorInitTranslations(&o.ctx);
  walk(o);
  byNumber(o, seed);
  translations(o, seed);
  {
    o.delivery = Delivery{};
    // Set after the reset, which clears it, and before the decode: checkPiece would otherwise
    // measure the wide text as bytes.
    o.delivery.wide = true;
    ExtractorPositionReset(&o.ctx);
    const uint16_t *w = nullptr;
    if (ExtractorDecodeNextWordW(&o.ctx, TRV_DECODE_TRANSLATION, &w) == kTrvOk) checkWordW(o.ctx, w);
    FUZZ_CHECK(o.ctx.depth == 0);
  }
  // Returns checkPiece to byte text for the steps that follow.
  o.delivery = Delivery{};
  byText(o);
  fuzzy(o);
  secondary(o);
  headwords(o);
  metaItems(o);
  // Switching twice brings the original dictionary back before the errors are read and the context
  // is closed.
  if (o.ctx.pair) {
    FUZZ_CHECK(ExtractorSwitchDictionaries(&o.ctx) == kTrvOk);
    walk(o);
    FUZZ_CHECK(ExtractorSwitchDictionaries(&o.ctx) == kTrvOk);
  }
  for (uint32_t i = 0; i < ExtractorGetNumberOfError(&o.ctx) && i < 64; ++i) {
    FUZZ_CHECK(ExtractorGetErrorCode(&o.ctx, i) != 0);
  }
  ExtractorClose(&o.ctx);
  FUZZ_CHECK(allZero(o.ctx));
  return 0;
}

}  // namespace trvfuzz
