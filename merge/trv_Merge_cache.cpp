// The merged index cache: up to 1000 complete merge positions, most recently
// used first, so that positioning steps only from the nearest one below.
// All memory is taken at open; saving and restoring copy fixed records.
#include "merge/MergeInternal.h"

using namespace trv;
using namespace trv::merge;

namespace {

uint32_t delta(const MergeContext *ctx) {
  const uint32_t n = ctx->dictionaryCount;
  return n <= 3 ? 25 * n : 200;
}
uint32_t covering(const MergeContext *ctx) { return 50u * ctx->dictionaryCount; }

// The group copy of an entry as bytes: the packed field has no alignment.
uint8_t *groupsOf(MergeCacheEntry *e) { return reinterpret_cast<uint8_t *>(e) + offsetof(MergeCacheEntry, groups); }

// Moves entry k to the front; the entries before it shift one place on.
void toFront(MergeContext *ctx, uint32_t k) {
  if (k == 0) return;
  MergeCacheEntry e = ctx->cacheEntries[k];
  MemMove(&ctx->cacheEntries[1], &ctx->cacheEntries[0], k * sizeof(MergeCacheEntry));
  ctx->cacheEntries[0] = e;
}

template <class U>
int restore(MergeContext *ctx, int32_t k) {
  constexpr bool wide = Words<U>::kWide;
  const uint32_t n = ctx->dictionaryCount;
  MemSet(ctx->groups, n * 4, 0);
  ctx->resultWord[0] = 0;
  ctx->resultWordW[0] = 0;
  toFront(ctx, uint32_t(k));
  const MergeCacheEntry e = ctx->cacheEntries[0];
  const uint8_t *words = e.words;
  const uint16_t *wordsW = e.wordsW;
  for (uint32_t d = 0; d < n; ++d) {
    ExtractorContext *x = &ctx->dictionaries[d];
    const int32_t index = e.indexes[d] < 0 ? -1 : e.indexes[d] - 1;
    // The slices were written by the save, each text terminated inside
    // its entry's budget.
    const uint32_t len = lengthOf(words, kCacheUnits * n);
    const uint32_t lenW = wide ? lengthOf(wordsW, kCacheUnits * n) : 0;
    copyBounded(ctx->currentWords[d], words, kWordUnits);
    if (wide)
      copyBounded(ctx->currentWordsW[d], wordsW, kWordUnits);
    else
      ctx->currentWordsW[d][0] = 0;
    if (e.indexes[d] < 0) {
      // Saved before its first entry (an empty list): nothing to read again.
      if (const int rc = jumpMember(ctx, d, -1, wide); rc != kTrvOk) return rc;
    } else if (filtered(x, wide)) {
      if (!x->secondaryText || !x->secondaryTextW) return kTrvErrNoSecondaryIndex;
      x->secondaryIndex = index;
      copyBounded(x->secondaryText, ctx->currentWords[d], kWordUnits);
      copyBounded(x->secondaryTextW, ctx->currentWordsW[d], kWordUnits);
      // The step adds the item's value count to firstValue.
      x->firstValue = int32_t(e.secondAddresses[d]);
      x->valueCount = 0;
      if (const int rc = ExtractorGoTo(x, &x->secondaryTextStream, e.firstAddresses[d]); rc != kTrvOk) return rc;
    } else {
      x->wordIndex = index;
      copyBounded(x->word, ctx->currentWords[d], kWordUnits);
      if (wide) copyBounded(x->wordW, ctx->currentWordsW[d], kWordUnits);
      int rc;
      if (x->version > 614) {
        // Only the word stream is positioned: the translation stream and its
        // counter stay where they stand, so that the decoder finds a later
        // translation through its index instead of reading it from a
        // stream that was never put there.
        x->wordStream.start = e.secondAddresses[d];
        rc = ExtractorGoTo(x, &x->wordStream, e.secondAddresses[d]);
      } else {
        x->articleIndex = x->wordIndex;
        x->articleStream.start = e.firstAddresses[d];
        rc = ExtractorGoTo(x, &x->articleStream, e.firstAddresses[d]);
      }
      if (rc != kTrvOk) return rc;
    }
    words += len + 1;
    wordsW += lenW + 1;
  }
  ctx->currentIndex = 0;
  ctx->translationCount = 1;
  if (const int rc = stepNext<U>(ctx); rc != kTrvOk) return rc;
  ctx->currentIndex = e.mergedIndex;
  ctx->translationCount = e.translationCount;
  MemMove(ctx->groups, groupsOf(&ctx->cacheEntries[0]), n * 4);
  takeResult(ctx);
  return kTrvOk;
}

}  // namespace

extern "C" {

TRV_API int MergeCacheInit(MergeContext *ctx) {
  if (!ctx) return kTrvErrNullContext;
  const uint32_t n = ctx->dictionaryCount;
  ctx->cacheCapacity = TRV_MERGE_CACHE_CAPACITY;
  ctx->cacheUsed = 0;
  const uint32_t entries = TRV_MERGE_CACHE_CAPACITY;
  ctx->cacheEntries = static_cast<MergeCacheEntry *>(MemPtrNew(entries * sizeof(MergeCacheEntry)));
  if (!ctx->cacheEntries) return kTrvErrNoMemory;
  MemSet(ctx->cacheEntries, entries * sizeof(MergeCacheEntry), 0);
  const uint32_t slice = n * kCacheUnits;
  ctx->cacheWords = static_cast<uint8_t *>(MemPtrNew(entries * slice));
  if (!ctx->cacheWords) return kTrvErrNoMemory;
  MemSet(ctx->cacheWords, entries * slice, 0);
  ctx->cacheWordsW = static_cast<uint16_t *>(MemPtrNew(entries * slice * 2));
  if (!ctx->cacheWordsW) return kTrvErrNoMemory;
  MemSet(ctx->cacheWordsW, entries * slice * 2, 0);
  for (uint32_t k = 0; k < entries; ++k) {
    MergeCacheEntry *e = &ctx->cacheEntries[k];
    e->words = ctx->cacheWords + k * slice;
    e->wordsW = ctx->cacheWordsW + k * slice;
    if (!(e->firstAddresses = static_cast<uint32_t *>(MemPtrNew(n * 4)))) return kTrvErrNoMemory;
    if (!(e->secondAddresses = static_cast<uint32_t *>(MemPtrNew(n * 4)))) return kTrvErrNoMemory;
    if (!(e->indexes = static_cast<int32_t *>(MemPtrNew(n * 4)))) return kTrvErrNoMemory;
  }
  return kTrvOk;
}

TRV_API void MergeCacheClose(MergeContext *ctx) {
  if (!ctx) return;
  if (ctx->cacheEntries) {
    for (uint32_t k = 0; k < TRV_MERGE_CACHE_CAPACITY; ++k) {
      MergeCacheEntry *e = &ctx->cacheEntries[k];
      MemPtrFree(e->firstAddresses);
      MemPtrFree(e->secondAddresses);
      MemPtrFree(e->indexes);
    }
    MemPtrFree(ctx->cacheEntries);
  }
  MemPtrFree(ctx->cacheWords);
  MemPtrFree(ctx->cacheWordsW);
  ctx->cacheEntries = nullptr;
  ctx->cacheWords = nullptr;
  ctx->cacheWordsW = nullptr;
  ctx->cacheCapacity = 0;
  ctx->cacheUsed = 0;
}

TRV_API void MergeCacheClear(MergeContext *ctx) {
  if (ctx) ctx->cacheUsed = 0;
}

TRV_API uint32_t MergeCacheDelta(MergeContext *ctx) { return ctx ? delta(ctx) : 0; }

TRV_API uint32_t MergeCacheCovering(MergeContext *ctx) { return ctx ? covering(ctx) : 0; }

TRV_API int MergeCacheTestForIndex(MergeContext *ctx, int32_t index, int32_t *entry) {
  int32_t ignored;
  if (!entry) entry = &ignored;
  *entry = -1;
  if (!ctx || !ctx->cacheEntries) return 0;
  const int64_t t = index, dl = delta(ctx), cv = covering(ctx);
  if (t - dl <= 0) return 0;
  int32_t candidate = -1;
  for (uint32_t k = 0; k < ctx->cacheUsed; ++k) {
    const int64_t m = ctx->cacheEntries[k].mergedIndex;
    if (t - dl <= m && m <= t) {
      *entry = int32_t(k);
      return 0;
    }
    if (t - cv <= m && m <= t && (candidate < 0 || m > ctx->cacheEntries[candidate].mergedIndex))
      candidate = int32_t(k);
  }
  *entry = candidate;
  return 1;
}

TRV_API int MergeCacheTestAndAdd(MergeContext *ctx, int32_t index) {
  int32_t entry;
  if (MergeCacheTestForIndex(ctx, index, &entry) == 1) return MergeCacheSaveCurrent(ctx);
  return 0;
}

TRV_API int MergeCacheSaveCurrent(MergeContext *ctx) {
  if (!ctx || ctx->cacheCapacity == 0 || !ctx->cacheEntries || !ready(ctx)) return 2;
  // Before the first headword no step can yield the position again: the
  // restore steps every member onto an entry, which would skip the first.
  if (ctx->currentIndex < 0 || !ctx->groups[0]) return 1;
  const uint32_t n = ctx->dictionaryCount;
  const bool wide = ctx->isUnicode != 0;
  const uint32_t budget = kCacheUnits * n;
  uint32_t total = 0, totalW = 0;
  for (uint32_t d = 0; d < n; ++d) {
    total += lengthOf(ctx->currentWords[d], kWordUnits) + 1;
    if (wide) totalW += lengthOf(ctx->currentWordsW[d], kWordUnits) + 1;
    const ExtractorContext *x = &ctx->dictionaries[d];
    // A secondary item whose begin is not known cannot be read again.
    if (filtered(x, wide) && x->secondaryIndex >= 0 && x->secondaryTextStream.start == kUnknownStart) return 1;
  }
  if (total > budget || totalW > budget) return 1;
  uint32_t slot;
  if (ctx->cacheUsed < ctx->cacheCapacity)
    slot = ctx->cacheUsed++;
  else
    slot = ctx->cacheCapacity - 1;
  toFront(ctx, slot);
  MergeCacheEntry *e = &ctx->cacheEntries[0];
  e->mergedIndex = ctx->currentIndex;
  e->translationCount = ctx->translationCount;
  MemSet(groupsOf(e), sizeof e->groups, 0);
  MemMove(groupsOf(e), ctx->groups, n * 4);
  uint8_t *words = e->words;
  uint16_t *wordsW = e->wordsW;
  for (uint32_t d = 0; d < n; ++d) {
    const ExtractorContext *x = &ctx->dictionaries[d];
    if (filtered(x, wide)) {
      e->firstAddresses[d] = x->secondaryTextStream.start;
      e->secondAddresses[d] = uint32_t(x->firstValue);
    } else {
      e->firstAddresses[d] = x->articleStream.start;
      e->secondAddresses[d] = x->wordStream.start;
    }
    e->indexes[d] = activeIndex(x, wide);
    const uint32_t len = lengthOf(ctx->currentWords[d], kWordUnits);
    MemMove(words, ctx->currentWords[d], len);
    words[len] = 0;
    words += len + 1;
    if (wide) {
      const uint32_t lenW = lengthOf(ctx->currentWordsW[d], kWordUnits);
      MemMove(wordsW, ctx->currentWordsW[d], lenW * 2);
      wordsW[lenW] = 0;
      wordsW += lenW + 1;
    }
  }
  return 0;
}

TRV_API int MergeCacheGotoForIndex(MergeContext *ctx, int32_t k) {
  if (!ctx) return kTrvErrNullContext;
  if (k < 0 || uint32_t(k) >= ctx->cacheUsed || !ctx->cacheEntries) return kTrvErrCacheEntry;
  if (!ready(ctx)) return kTrvErrMergeNotReady;
  return ctx->isUnicode ? restore<uint16_t>(ctx, k) : restore<uint8_t>(ctx, k);
}

}  // extern "C"
