// The merged word list: a k-way merge of the members' sorted lists kept as a
// list of groups of equal current words. Stepping advances the first group;
// positioning restores a cached position or jumps every member to a
// quick-access point and steps from there.
#include "merge/MergeInternal.h"

namespace trv::merge {

namespace {

// Byte operations work on the headword list whatever the filter state; the
// decoder picks the list by filterState, so it is lifted for the call.
class HeadwordList {
 public:
  HeadwordList(ExtractorContext *x, bool wide) : x_(x), saved_(x->filterState) {
    if (!wide) x_->filterState = 0;
  }
  ~HeadwordList() { x_->filterState = saved_; }
  HeadwordList(const HeadwordList &) = delete;
  HeadwordList &operator=(const HeadwordList &) = delete;

 private:
  ExtractorContext *x_;
  int32_t saved_;
};

// Every member before its first entry: a position that is exact at once.
template <class U>
int restartFromStart(MergeContext *ctx) {
  const uint32_t n = ctx->dictionaryCount;
  MemSet(ctx->groups, n * 4, 0);
  ctx->resultWord[0] = 0;
  ctx->resultWordW[0] = 0;
  for (uint32_t d = 0; d < n; ++d) {
    if (const int rc = jumpMember(ctx, d, -1, Words<U>::kWide); rc != kTrvOk) return rc;
    clearMemberWords(ctx, d);
  }
  ctx->currentIndex = -1;
  ctx->translationCount = 1;
  return kTrvOk;
}

}  // namespace

int jumpMember(MergeContext *ctx, uint32_t d, int32_t k, bool wide) {
  ExtractorContext *x = &ctx->dictionaries[d];
  if (emptyFiltered(x, wide)) return kTrvOk;
  if (wide) {
    const int rc = ExtractorJumpByQAIndex(x, k, TRV_DECODE_WORD_ONLY);
    if (x->filterState) x->secondaryTextStream.start = kUnknownStart;
    return rc;
  }
  // Type 1 keeps the jump on the headword list and positions both streams.
  return ExtractorJumpByQAIndex(x, k, TRV_DECODE_TRANSLATION);
}

void quickText(MergeContext *ctx, uint32_t d, int32_t k, void *out, bool wide) {
  ExtractorContext *x = &ctx->dictionaries[d];
  if (wide) {
    auto *w = static_cast<uint16_t *>(out);
    w[0] = 0;
    // An unreadable text stays empty.
    ExtractorQAGetItemTextW(x, k, w, kQuickUnits * 2);
    w[kQuickUnits - 1] = 0;
    return;
  }
  auto *b = static_cast<uint8_t *>(out);
  b[0] = 0;
  ExtractorQAGetItemText(x, k, b, kQuickUnits);
  b[kQuickUnits - 1] = 0;
}

int32_t quickIndex(MergeContext *ctx, uint32_t d, int32_t k, bool wide) {
  ExtractorContext *x = &ctx->dictionaries[d];
  HeadwordList list(x, wide);
  int32_t v = 0;
  if (ExtractorQAGetItemIndex(x, k, &v) != kTrvOk) return 0;
  return v;
}

template <class U>
void Horizon<U>::afterStep(MergeContext *ctx) {
  using W = Words<U>;
  const uint32_t n = ctx->dictionaryCount;
  if (!set) {
    // The greatest first word of the members that passed over entries:
    // every passed entry lies below it.
    set = true;
    bool any = false;
    for (uint32_t d = 0; d < n; ++d) {
      if (!(skipped & bit(d))) continue;
      const U *w = W::current(ctx, d);
      if (!any || W::order(ctx, w, word) > 0) copyBounded(word, w, kWordUnits);
      any = true;
    }
    if (!any) consistent = true;
  }
  // Exact from the first headword not below the horizon on: every entry
  // passed by a jump then lies before it. The whole merged order decides,
  // so that headwords collating alike cannot hide a passed entry.
  if (!consistent && ctx->groups[0] && W::order(ctx, W::current(ctx, lowestMember(ctx->groups[0])), word) >= 0)
    consistent = true;
}

template <class U>
void insertDictionary(MergeContext *ctx, uint32_t d) {
  using W = Words<U>;
  const uint32_t n = ctx->dictionaryCount;
  uint32_t *g = ctx->groups;
  const U *mine = W::current(ctx, d);
  // The groups ascend in merged order: a binary search places the word with
  // about log2 n compares where a scan would need n / 2, which is what keeps
  // a step over many members cheap.
  uint32_t used = 0;
  while (used < n && g[used] != 0) ++used;
  uint32_t lo = 0, hi = used;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const int c = W::order(ctx, mine, W::current(ctx, lowestMember(g[mid])));
    if (c == 0) {
      g[mid] |= bit(d);
      return;
    }
    if (c > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo >= n) return;  // no free group: d already stands in one
  MemMove(g + lo + 1, g + lo, (n - 1 - lo) * 4);
  g[lo] = bit(d);
}

template <class U>
int stepNext(MergeContext *ctx) {
  using W = Words<U>;
  const uint32_t n = ctx->dictionaryCount;
  const int64_t words = ctx->wordCount;
  if (ctx->currentIndex >= words || int64_t(ctx->currentIndex) + ctx->translationCount >= words)
    return kTrvErrIndexRange;
  uint32_t *g = ctx->groups;
  // An empty group list (after a jump or a restore) stands for every member.
  // The list itself changes only once every decode succeeded, so that a
  // failure never leaves a group without its count of translations.
  const uint32_t first = g[0] ? g[0] : n >= 32 ? 0xFFFFFFFFu : bit(n) - 1;
  MemSet(ctx->fetched, n, 0);
  for (uint32_t d = 0; d < n; ++d) {
    if (!(first & bit(d))) continue;
    ExtractorContext *x = &ctx->dictionaries[d];
    if (atLastEntry(x, W::kWide)) continue;
    const int32_t before = activeIndex(x, W::kWide);
    if (const int rc = decodeNextOf<U>(x); rc != kTrvOk) return rc;
    if (activeIndex(x, W::kWide) == before) continue;
    takeMemberWords(ctx, d, W::kWide);
    ctx->fetched[d] = 1;
  }
  MemMove(g, g + 1, (n - 1) * 4);
  g[n - 1] = 0;
  for (uint32_t d = 0; d < n; ++d)
    if (ctx->fetched[d]) insertDictionary<U>(ctx, d);
  ctx->currentIndex = int32_t(int64_t(ctx->currentIndex) + ctx->translationCount);
  ctx->translationCount = members(g[0]);
  if (!g[0]) return kTrvErrNoWordLeft;
  takeResult(ctx);
  return kTrvOk;
}

template <class U>
int wordByIndex(MergeContext *ctx, int32_t t, uint16_t *count, const U **out) {
  using W = Words<U>;
  const U *ignored;
  if (!out) out = &ignored;
  *out = nullptr;
  if (const int rc = listCheck(ctx, W::kWide); rc != kTrvOk) return rc;
  const uint32_t n = ctx->dictionaryCount;
  if (t < 0 || t >= ctx->wordCount) return kTrvErrIndexRange;
  if (n == 1) {
    ExtractorContext *x = &ctx->dictionaries[0];
    int rc;
    if constexpr (W::kWide) {
      rc = ExtractorGetWordByIndexW(x, t, TRV_DECODE_WORD_ONLY, out);
      // The decoder may have walked several items: the begin of this one is
      // not known, so this position is not cached.
      if (x->filterState) x->secondaryTextStream.start = kUnknownStart;
    } else {
      HeadwordList list(x, false);
      rc = ExtractorGetWordByIndex(x, t, TRV_DECODE_WORD_ONLY, out);
    }
    if (rc != kTrvOk) return rc;
    MemSet(ctx->groups, 4, 0);
    ctx->groups[0] = 1;
    takeMemberWords(ctx, 0, W::kWide);
    takeResult(ctx);
    ctx->translationCount = 1;
    ctx->currentIndex = activeIndex(x, W::kWide);
    if (count) *count = 1;
    return rc;
  }
  const int64_t ci = ctx->currentIndex, tc = ctx->translationCount;
  // A current headword exists, or the list stands before its first one.
  const bool positioned = ctx->groups[0] != 0 && ci >= 0 && tc > 0;
  if (positioned && t == ci) {
    takeResult(ctx);
    if (count) *count = uint16_t(tc);
    *out = W::result(ctx);
    return kTrvOk;
  }
  if (positioned && t > ci && t < ci + tc) {
    if (count) *count = uint16_t(tc);
    return kTrvOk;
  }
  if ((positioned || (ci == -1 && ctx->groups[0] == 0 && tc == 1)) && t == ci + tc) {
    const int rc = stepNext<U>(ctx);
    if (count) *count = ctx->translationCount;
    if (rc == kTrvOk) *out = W::result(ctx);
    return rc;
  }
  Horizon<U> horizon;
  // Every member to the quick-access point the search chose for target.
  auto jumpFor = [&](int32_t target) -> int {
    horizon.set = horizon.consistent = false;
    horizon.skipped = 0;
    MemSet(ctx->searchLow, n * 2, 0);
    MemSet(ctx->searchMiddle, n * 2, 0);
    MemSet(ctx->searchHigh, n * 2, 0);
    prv_MergeGetNearestQAPoint(ctx, target, ctx->searchLow, ctx->searchMiddle, ctx->searchHigh);
    MemSet(ctx->groups, n * 4, 0);
    ctx->resultWord[0] = 0;
    ctx->resultWordW[0] = 0;
    int64_t index = -1;
    for (uint32_t d = 0; d < n; ++d) {
      const int32_t k = ctx->searchLow[d] == 0 ? -1 : int32_t(ctx->searchLow[d]);
      if (const int rc = jumpMember(ctx, d, k, W::kWide); rc != kTrvOk) return rc;
      clearMemberWords(ctx, d);
      const int32_t at = activeIndex(&ctx->dictionaries[d], W::kWide);
      if (at >= 0) horizon.skipped |= bit(d);
      index += int64_t(at) + 1;
    }
    ctx->currentIndex = int32_t(index);
    ctx->translationCount = 1;
    if (ctx->currentIndex == -1) horizon.consistent = true;
    return kTrvOk;
  };
  int32_t entry = -1;
  MergeCacheTestForIndex(ctx, t, &entry);
  if (entry >= 0) {
    if (const int rc = MergeCacheGotoForIndex(ctx, entry); rc != kTrvOk) return rc;
    horizon.consistent = true;
  } else if (W::kWide && positioned && t > ci && t < ci + 25 * int64_t(n)) {
    horizon.consistent = true;
  } else if (const int rc = jumpFor(t); rc != kTrvOk) {
    return rc;
  }
  int64_t margin = 0;
  for (;;) {
    const int64_t last = int64_t(ctx->currentIndex) + ctx->translationCount - 1;
    if (last >= t) {
      if (horizon.consistent && ctx->currentIndex <= t) break;
      // Reached before the position is known to be exact (or overshot):
      // the merged index counted so far may be off. Jump again for a target
      // further below, by a margin that grows fourfold, and at last walk
      // from the start, which is exact from the first step.
      margin = margin ? margin * 4 : 32 * int64_t(n);
      const int rc = t - margin > 0 ? jumpFor(int32_t(t - margin)) : restartFromStart<U>(ctx);
      if (rc != kTrvOk) return rc;
      if (t - margin <= 0) {
        horizon.consistent = true;
        margin = INT32_MAX;  // nothing further below
      }
      continue;
    }
    if (const int rc = stepNext<U>(ctx); rc != kTrvOk) return rc;
    horizon.afterStep(ctx);
    if (horizon.consistent) MergeCacheTestAndAdd(ctx, ctx->currentIndex);
  }
  if (count) *count = ctx->translationCount;
  takeResult(ctx);
  if (ctx->currentIndex == t) *out = W::result(ctx);
  return kTrvOk;
}

template struct Horizon<uint8_t>;
template struct Horizon<uint16_t>;
template void insertDictionary<uint8_t>(MergeContext *, uint32_t);
template void insertDictionary<uint16_t>(MergeContext *, uint32_t);
template int stepNext<uint8_t>(MergeContext *);
template int stepNext<uint16_t>(MergeContext *);
template int wordByIndex<uint8_t>(MergeContext *, int32_t, uint16_t *, const uint8_t **);
template int wordByIndex<uint16_t>(MergeContext *, int32_t, uint16_t *, const uint16_t **);

}  // namespace trv::merge

using namespace trv;
using namespace trv::merge;

namespace {

template <class U>
int quickSearch(MergeContext *ctx, int32_t t, uint16_t *low, uint16_t *middle, uint16_t *high) {
  constexpr bool wide = Words<U>::kWide;
  const uint32_t n = ctx->dictionaryCount;
  ExtractorContext *dicts = ctx->dictionaries;
  uint32_t b = 0;
  for (uint32_t d = 1; d < n; ++d)
    if (activeCount(&dicts[d], wide) > activeCount(&dicts[b], wide)) b = d;
  const uint32_t points = activeQuickCount(&dicts[b], wide);
  if (points == 0) {
    for (uint32_t d = 0; d < n; ++d) low[d] = 0;
    return 0;
  }
  low[b] = 0;
  high[b] = uint16_t(points);
  U probe[kQuickUnits], text[kQuickUnits];
  // Each round halves B's range, so the search ends after about log2 of
  // its points rounds.
  for (;;) {
    middle[b] = uint16_t((uint32_t(low[b]) + high[b]) / 2);
    quickText(ctx, b, middle[b], probe, wide);
    int64_t lower = quickIndex(ctx, b, middle[b], wide);
    for (uint32_t d = 0; d < n; ++d) {
      if (d == b) continue;
      const uint32_t dp = activeQuickCount(&dicts[d], wide);
      uint32_t lo = 0, hi = dp;
      while (hi - lo > 1) {
        uint32_t m = (lo + hi) / 2;
        if (m == lo) ++m;
        middle[d] = uint16_t(m);
        quickText(ctx, d, int32_t(m), text, wide);
        const int c = Words<U>::primary(ctx, text, probe);
        if (c > 0) {
          hi = m;
        } else if (c < 0) {
          lo = m;
        } else {
          lo = hi = m;
          break;
        }
      }
      low[d] = uint16_t(lo);
      high[d] = uint16_t(hi);
      if (dp == 0) {
        low[d] = middle[d] = 0;
        continue;
      }
      // The term of d: the entries its low point passes over.
      lower += quickIndex(ctx, d, low[d], wide);
      if (lower > t) break;
    }
    int64_t upper = 0;
    for (uint32_t d = 0; d < n; ++d) {
      const uint32_t dp = activeQuickCount(&dicts[d], wide);
      if (dp == 0 || middle[d] + 1u >= dp)
        upper += activeCount(&dicts[d], wide);
      else
        upper += int64_t(quickIndex(ctx, d, middle[d], wide)) + 1;
    }
    if (low[b] == middle[b]) {
      if (lower >= t)
        for (uint32_t d = 0; d < n; ++d) low[d] = 0;
      return 0;
    }
    if (upper < t)
      low[b] = middle[b];
    else
      high[b] = middle[b];
  }
}

}  // namespace

extern "C" {

int prv_MergeGetNearestQAPoint(MergeContext *ctx, int32_t target, uint16_t *low, uint16_t *middle, uint16_t *high) {
  if (!ready(ctx) || !low || !middle || !high) return 0;
  return ctx->isUnicode ? quickSearch<uint16_t>(ctx, target, low, middle, high)
                        : quickSearch<uint8_t>(ctx, target, low, middle, high);
}

TRV_API void MergeInsertDictionaryW(MergeContext *ctx, uint32_t index) {
  if (!ready(ctx) || index >= ctx->dictionaryCount || !ctx->isUnicode) return;
  insertDictionary<uint16_t>(ctx, index);
}

TRV_API void MergeInsertDictionary(MergeContext *ctx, uint32_t index) {
  if (!ready(ctx) || index >= ctx->dictionaryCount || ctx->isUnicode) return;
  insertDictionary<uint8_t>(ctx, index);
}

TRV_API int MergeGetNextWordW(MergeContext *ctx, const uint16_t **out) {
  const uint16_t *ignored;
  if (!out) out = &ignored;
  *out = nullptr;
  if (const int rc = listCheck(ctx, true); rc != kTrvOk) return rc;
  const int rc = stepNext<uint16_t>(ctx);
  if (rc == kTrvOk) *out = ctx->resultWordW;
  return rc;
}

TRV_API int MergeGetNextWord(MergeContext *ctx, const uint8_t **out) {
  const uint8_t *ignored;
  if (!out) out = &ignored;
  *out = nullptr;
  if (const int rc = listCheck(ctx, false); rc != kTrvOk) return rc;
  const int rc = stepNext<uint8_t>(ctx);
  if (rc == kTrvOk) *out = ctx->resultWord;
  return rc;
}

TRV_API int MergeGetWordByIndexW(MergeContext *ctx, int32_t index, uint16_t *count, const uint16_t **out) {
  return wordByIndex<uint16_t>(ctx, index, count, out);
}

TRV_API int MergeGetWordByIndex(MergeContext *ctx, int32_t index, uint16_t *count, const uint8_t **out) {
  return wordByIndex<uint8_t>(ctx, index, count, out);
}

TRV_API int MergeGetLastIndexWithoutEnd(MergeContext *ctx, int32_t count, int32_t *out) {
  if (!out) return kTrvErrNullArgument;
  *out = 0;
  if (!ctx) return kTrvErrNullContext;
  if (!ready(ctx)) return kTrvErrMergeNotReady;
  const int64_t words = ctx->wordCount;
  if (words < count) return kTrvOk;
  int64_t s = 0;
  for (int32_t i = 0; i < count && s < words - 1; ++i) {
    uint16_t c = 0;
    int rc;
    if (ctx->isUnicode) {
      const uint16_t *w;
      rc = wordByIndex<uint16_t>(ctx, int32_t(words - s - 1), &c, &w);
    } else {
      const uint8_t *w;
      rc = wordByIndex<uint8_t>(ctx, int32_t(words - s - 1), &c, &w);
    }
    if (rc != kTrvOk) return rc;
    s += c ? c : 1;
  }
  *out = int32_t(words - s);
  return kTrvOk;
}

}  // extern "C"
