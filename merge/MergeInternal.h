// Shared pieces of the merger: readiness, the active list of a member, the
// merged order for byte and UTF-16 words (one template for both), bounded
// copies into the fixed buffers, and the stepping and positioning cores.
#ifndef TARVIK_MERGE_INTERNAL_H
#define TARVIK_MERGE_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decoder/DecoderInternal.h"
#include "tarvik/collation.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tarvik/merge.h"
#include "tarvik/support.h"

namespace trv::merge {

constexpr uint32_t kWordUnits = TRV_MERGE_WORD_UNITS;
constexpr uint32_t kCacheUnits = 20;  // per dictionary in a cache entry
// Item begin of a secondary list not known (the decoder moved it on its own).
constexpr uint32_t kUnknownStart = 0xFFFFFFFFu;
// Room of a quick-access text: 8 units (bytes) and a terminator.
constexpr uint32_t kQuickUnits = 9;

inline bool ready(const MergeContext *ctx) {
  return ctx && ctx->dictionaryCount > 0 && ctx->addedCount == ctx->dictionaryCount && ctx->dictionaries &&
         ctx->groups && ctx->currentWords && ctx->currentWordsW && ctx->fetched && ctx->searchLow &&
         ctx->searchMiddle && ctx->searchHigh && ctx->resultWord && ctx->resultWordW && ctx->sortTable;
}

// The result code of a merged-list operation that cannot run: 0 when it can.
inline int listCheck(const MergeContext *ctx, bool wide) {
  if (!ctx) return kTrvErrNullContext;
  if (!ready(ctx)) return kTrvErrMergeNotReady;
  // The sort table of the other mode has another layout: collating with it
  // would read outside it.
  if ((ctx->isUnicode != 0) != wide) return kTrvErrUnicodeDict;
  return kTrvOk;
}

inline uint32_t bit(uint32_t d) { return 1u << d; }
inline uint32_t lowestMember(uint32_t mask) { return uint32_t(__builtin_ctz(mask)); }
inline uint16_t members(uint32_t mask) { return uint16_t(__builtin_popcount(mask)); }

// The active list of a member: the secondary index while filtered, in the
// UTF-16 operations only.
inline bool filtered(const ExtractorContext *x, bool wide) { return wide && x->filterState != 0; }
// A filtered member without a secondary index has an empty active list:
// there is nothing to position in it.
inline bool emptyFiltered(const ExtractorContext *x, bool wide) {
  return filtered(x, wide) && !x->hasSecondaryIndex;
}
inline int64_t activeCount(const ExtractorContext *x, bool wide) {
  return filtered(x, wide) ? int64_t(x->secondaryCount) : int64_t(x->wordCount);
}
inline int32_t activeIndex(const ExtractorContext *x, bool wide) {
  return filtered(x, wide) ? x->secondaryIndex : x->wordIndex;
}
inline void setActiveIndex(ExtractorContext *x, bool wide, int32_t v) {
  if (filtered(x, wide))
    x->secondaryIndex = v;
  else
    x->wordIndex = v;
}
inline uint32_t activeQuickCount(const ExtractorContext *x, bool wide) {
  return (filtered(x, wide) ? x->secondaryQuickCount : x->quickIndexCount) & 0xFFFF;
}
inline bool atLastEntry(const ExtractorContext *x, bool wide) {
  return int64_t(activeIndex(x, wide)) >= activeCount(x, wide) - 1;
}

// Copies a terminated text into a buffer of `units`, cut and terminated.
template <class U>
inline void copyBounded(U *out, const U *in, uint32_t units) {
  uint32_t i = 0;
  if (in) {
    for (; i + 1 < units && in[i]; ++i) out[i] = in[i];
  }
  out[i] = 0;
}
template <class U>
inline uint32_t lengthOf(const U *s, uint32_t units) {
  uint32_t n = 0;
  while (n < units && s[n]) ++n;
  return n;
}

// Byte (uint8_t) and UTF-16 (uint16_t) words of the merge.
template <class U>
struct Words;

template <>
struct Words<uint8_t> {
  static constexpr bool kWide = false;
  static int primary(const MergeContext *ctx, const uint8_t *a, const uint8_t *b) {
    return int16_t(StrCMP(a, b, ctx->sortTable));
  }
  static int order(const MergeContext *ctx, const uint8_t *a, const uint8_t *b) {
    if (const int c = primary(ctx, a, b); c != 0) return c;
    return int16_t(StrCmp(a, b));
  }
  static uint8_t *current(MergeContext *ctx, uint32_t d) { return ctx->currentWords[d]; }
  static uint8_t *result(MergeContext *ctx) { return ctx->resultWord; }
  // The member's own current text.
  static const uint8_t *memberText(const ExtractorContext *x) { return x->word; }
};

template <>
struct Words<uint16_t> {
  static constexpr bool kWide = true;
  static int primary(const MergeContext *ctx, const uint16_t *a, const uint16_t *b) {
    return int16_t(StrWCMP(a, b, ctx->sortTable));
  }
  static int order(const MergeContext *ctx, const uint16_t *a, const uint16_t *b) {
    if (const int c = primary(ctx, a, b); c != 0) return c;
    return int16_t(StrWCMP(a, b, ctx->secondSortTable));
  }
  static uint16_t *current(MergeContext *ctx, uint32_t d) { return ctx->currentWordsW[d]; }
  static uint16_t *result(MergeContext *ctx) { return ctx->resultWordW; }
  static const uint16_t *memberText(const ExtractorContext *x) { return x->filterState ? x->secondaryTextW : x->wordW; }
};

// Copies member d's current texts into the merge's current-word buffers.
inline void takeMemberWords(MergeContext *ctx, uint32_t d, bool wide) {
  const ExtractorContext *x = &ctx->dictionaries[d];
  if (filtered(x, wide)) {
    copyBounded(ctx->currentWords[d], x->secondaryText, kWordUnits);
    copyBounded(ctx->currentWordsW[d], x->secondaryTextW, kWordUnits);
    return;
  }
  copyBounded(ctx->currentWords[d], x->word, kWordUnits);
  if (wide) copyBounded(ctx->currentWordsW[d], x->wordW, kWordUnits);
}

inline void clearMemberWords(MergeContext *ctx, uint32_t d) {
  ctx->currentWords[d][0] = 0;
  ctx->currentWordsW[d][0] = 0;
}

// Copies the words of group 0's first member into the result words; both
// empty when group 0 is.
inline void takeResult(MergeContext *ctx) {
  if (!ctx->groups[0]) {
    ctx->resultWord[0] = 0;
    ctx->resultWordW[0] = 0;
    return;
  }
  const uint32_t d = lowestMember(ctx->groups[0]);
  copyBounded(ctx->resultWord, ctx->currentWords[d], kWordUnits);
  if (ctx->isUnicode) copyBounded(ctx->resultWordW, ctx->currentWordsW[d], kWordUnits);
}

// The bit address of the next unread bit of a stream.
inline uint32_t streamAddress(const CompressedData *s) { return trv::decoder::currentAddress(s); }

// The next entry of a member's active list, as a step decodes it.
template <class U>
int decodeNextOf(ExtractorContext *x) {
  if constexpr (Words<U>::kWide) {
    // Where the item begins, for the cache (the decoder does not record it).
    if (x->filterState) x->secondaryTextStream.start = streamAddress(&x->secondaryTextStream);
    const uint16_t *w;
    return ExtractorDecodeNextWordW(x, TRV_DECODE_WORD_ONLY, &w);
  } else {
    const uint8_t *w;
    return ExtractorDecodeNextWord(x, TRV_DECODE_WORD_ONLY, &w);
  }
}

// Placing, stepping and positioning (trv_Merge_list.cpp).
template <class U>
void insertDictionary(MergeContext *ctx, uint32_t d);
template <class U>
int stepNext(MergeContext *ctx);
template <class U>
int wordByIndex(MergeContext *ctx, int32_t t, uint16_t *count, const U **out);
// Jumps member d before quick-access point k (-1: before its first entry)
// in the list the mode uses.
int jumpMember(MergeContext *ctx, uint32_t d, int32_t k, bool wide);
// The quick-access text of point k of member d (wide: 9 units; else 9 bytes).
void quickText(MergeContext *ctx, uint32_t d, int32_t k, void *out, bool wide);
// The word index of point k of member d in the list the mode uses.
int32_t quickIndex(MergeContext *ctx, uint32_t d, int32_t k, bool wide);

// Forward walk with the horizon test: offers consistent positions to the
// cache. Skipped: the members whose jump passed over entries.
template <class U>
struct Horizon {
  U word[kWordUnits];
  bool set = false;
  bool consistent = false;
  uint32_t skipped = 0;
  // After a step: sets the horizon once and tests the position.
  void afterStep(MergeContext *ctx);
};

// The fast path of positioning by text (trv_Merge_fast.cpp): from every
// member settled below q by the plain search, the position the walk would
// reach; kDeclined (nothing changed) where it does not apply.
template <class U>
int finishTextFast(MergeContext *ctx, const U *q);

}  // namespace trv::merge

extern "C" int prv_MergeGetNearestQAPoint(MergeContext *ctx, int32_t target, uint16_t *low, uint16_t *middle,
                                          uint16_t *high);

#endif
