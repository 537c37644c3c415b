// Merged search: positioning at a text through every member's quick-access
// index, the exact-match preference, the wildcard walk over every headword
// and the fuzzy search over every member.
#include "decoder/FastPath.h"
#include "merge/MergeInternal.h"
#include "support/held.h"
#include "tarvik/fuzzy.h"

using namespace trv;
using namespace trv::merge;

namespace {

constexpr uint16_t kTab = 9;
constexpr uint16_t kQuote = 0x22;

// The word member x decoded last, read from the member itself: wordByText probes members before
// their words are taken over into the merge, so W::current would not do there. With a filter set,
// a wide list runs over the secondary items, hence the other buffer.
template <class U>
const U *memberWord(const ExtractorContext *x) {
  if constexpr (Words<U>::kWide)
    return x->filterState ? x->secondaryTextW : x->wordW;
  else
    return x->word;
}

// Positions the list at the first merged headword whose primary order is not below q. A binary
// search over each member's quick-access points gives a rough place, each member is then settled
// just below q, and merged steps cover the rest. When q lies above every headword, the loop ends
// on the last group and that headword is the result.
template <class U>
int wordByText(MergeContext *ctx, const U *q, const U **out) {
  using W = Words<U>;
  constexpr bool wide = W::kWide;
  const U *ignored;
  if (!out) out = &ignored;
  *out = nullptr;
  if (const int rc = listCheck(ctx, wide); rc != kTrvOk) return rc;
  if (!q) return kTrvErrNullArgument;
  if (!q[0]) return wordByIndex<U>(ctx, 0, nullptr, out);
  const uint32_t n = ctx->dictionaryCount;
  // The search arrays serve as scratch here. A jump in wordByIndex clears and refills the same
  // arrays, so nothing in them may be kept across such a call.
  uint16_t *length = ctx->searchLow, *base = ctx->searchMiddle, *half = ctx->searchHigh;
  for (uint32_t d = 0; d < n; ++d) {
    length[d] = uint16_t(activeQuickCount(&ctx->dictionaries[d], wide));
    base[d] = half[d] = 0;
  }
  U text[kQuickUnits];
  // A member's range is the length[d] points from base[d] on. With length 5 and base 0, point 2 is
  // probed: q above it leaves base 2 and length 3, q below it leaves base 0 and length 2. Point
  // base[d] is therefore not above q, unless base[d] is still 0.
  for (bool more = true; more;) {
    more = false;
    for (uint32_t d = 0; d < n; ++d) {
      if (length[d] <= 1) continue;
      half[d] = length[d] / 2;
      quickText(ctx, d, base[d] + half[d], text, wide);
      const int c = W::primary(ctx, q, text);
      if (c > 0) {
        base[d] += half[d];
        length[d] -= half[d];
      } else if (c < 0) {
        length[d] = half[d];
      } else {
        base[d] += half[d];
        length[d] = 1;
        // This ends only the current round. Members after d keep their ranges, and the outer loop
        // goes on while one of them has more than a single point.
        break;
      }
    }
    for (uint32_t d = 0; d < n && !more; ++d) more = length[d] > 1;
  }
  // Settle every member on a point whose entry lies below q.
  Horizon<U> horizon;
  int64_t index = -1;
  for (uint32_t d = 0; d < n; ++d) {
    ExtractorContext *x = &ctx->dictionaries[d];
    // One point lower, so that an entry below q is found before it (a
    // single byte dictionary starts at the point itself).
    int32_t start = (wide || n > 1) ? int32_t(base[d]) - 1 : int32_t(base[d]);
    if (base[d] == 0) start = -1;
    // Tries start by decoding the one entry that follows it, and goes a point lower until that
    // entry is below q. The test is strict: an entry equal to q must still lie ahead, or the first
    // match would be passed over.
    for (;;) {
      if (const int rc = jumpMember(ctx, d, start, wide); rc != kTrvOk) return rc;
      if (atLastEntry(x, wide)) break;  // nothing comes
      if (const int rc = decodeNextOf<U>(x); rc != kTrvOk) return rc;
      if (W::primary(ctx, memberWord<U>(x), q) < 0) {
        // The probe has consumed an entry. Jumping again puts it back in front of the member, so
        // that stepNext decodes it and places it in a group.
        if (const int rc = jumpMember(ctx, d, start, wide); rc != kTrvOk) return rc;
        break;
      }
      if (start == -1) {
        if (const int rc = jumpMember(ctx, d, -1, wide); rc != kTrvOk) return rc;
        break;
      }
      --start;
    }
    clearMemberWords(ctx, d);
    const int32_t at = activeIndex(x, wide);
    if (at >= 0) horizon.skipped |= bit(d);
    // A member standing at entry `at` has passed at + 1 entries. Two members at 9 and 4 give -1 +
    // 10 + 5 = 14, and the first step, with a translationCount of 1, moves to 15, the number of
    // entries passed.
    index += int64_t(at) + 1;
  }
  if (!horizon.skipped) horizon.consistent = true;
  // An empty group list makes the next stepNext fetch from every member.
  MemSet(ctx->groups, n * 4, 0);
  ctx->resultWord[0] = 0;
  ctx->resultWordW[0] = 0;
  ctx->currentIndex = int32_t(index);
  ctx->translationCount = 1;
  // Any answer but kDeclined is final, errors included; only a refusal leads to the stepping loop.
  if (const int rc = finishTextFast<U>(ctx, q); rc != decoder::kDeclined) {
    if (rc == kTrvOk && ctx->groups[0]) *out = W::result(ctx);
    return rc;
  }
  while (ctx->currentIndex < ctx->wordCount && int64_t(ctx->currentIndex) + ctx->translationCount < ctx->wordCount) {
    if (const int rc = stepNext<U>(ctx); rc != kTrvOk) return rc;
    if (W::primary(ctx, W::current(ctx, lowestMember(ctx->groups[0])), q) >= 0) break;
    horizon.afterStep(ctx);
    if (horizon.consistent) MergeCacheTestAndAdd(ctx, ctx->currentIndex);
  }
  // Here every entry a jump passed lies below q, and so below the headword.
  if (ctx->groups[0]) MergeCacheTestAndAdd(ctx, ctx->currentIndex);
  takeResult(ctx);
  if (ctx->groups[0]) *out = W::result(ctx);
  return kTrvOk;
}

// The text before the first TAB into out (kWordUnits).
void firstPart(uint16_t *out, const uint16_t *in) {
  uint32_t i = 0;
  for (; i + 1 < kWordUnits && in[i] && in[i] != kTab; ++i) out[i] = in[i];
  out[i] = 0;
}

bool collateAlike(MergeContext *ctx, const uint16_t *a, const uint16_t *b) {
  if (int16_t(StrWCMP(a, b, ctx->sortTable)) != 0) return false;
  return !ctx->secondSortTable || int16_t(StrWCMP(a, b, ctx->secondSortTable)) == 0;
}

bool sameUnits(const uint16_t *a, const uint16_t *b) { return StrWCmp(a, b) == 0; }

// The sum is the index of the first entry after the current group, taken in 64 bits so that it
// cannot overflow.
bool hasNext(const MergeContext *ctx) { return int64_t(ctx->currentIndex) + ctx->translationCount < ctx->wordCount; }

// The pattern with its ends anchored or opened and star runs collapsed, in
// a block of its length + 3 units.
template <class U>
U *preparePattern(const U *p) {
  uint32_t len = 0;
  while (p[len]) ++len;
  U *out = static_cast<U *>(MemPtrNew((len + 3) * uint32_t(sizeof(U))));
  if (!out) return nullptr;
  uint32_t from = 0, to = len;
  const bool openEnd = !(len > 0 && p[len - 1] == kQuote);
  if (!openEnd) --to;
  // The test to > from keeps a lone quote from counting for both ends: it anchors nothing at the
  // start and yields a single star.
  const bool openStart = !(to > from && p[0] == kQuote);
  if (!openStart) ++from;
  uint32_t k = 0;
  auto put = [&](U u) {
    if (u == '*' && k > 0 && out[k - 1] == '*') return;
    out[k++] = u;
  };
  if (openStart) put('*');
  for (uint32_t i = from; i < to; ++i) put(p[i]);
  if (openEnd) put('*');
  out[k] = 0;
  return out;
}

// Walks every headword from index 0 and reports each to callback, with the
// word when matches(prepared pattern, word) holds, else with null.
template <class U, class Matches>
int searchText(MergeContext *ctx, const U *pattern, MergeSearchCallback callback, void *user, Matches matches) {
  U *prepared = preparePattern(pattern);
  if (!prepared) return kTrvErrNoMemory;
  int result = kTrvOk;
  for (int64_t i = 0; i < ctx->wordCount;) {
    uint16_t count = 0;
    const U *w = nullptr;
    // With several members, i is normally the index just past the current group, which wordByIndex
    // answers with one stepNext instead of a new jump.
    const int rc = wordByIndex<U>(ctx, int32_t(i), &count, &w);
    if (rc != kTrvOk || !w) {
      result = rc;
      break;
    }
    const int cb = matches(prepared, w) ? callback(int32_t(lowestMember(ctx->groups[0])), int32_t(i), w, user)
                                        : callback(0, int32_t(i), nullptr, user);
    // A nonzero callback value stops the walk and becomes the return value.
    if (cb != 0) {
      result = cb;
      break;
    }
    i += count ? count : 1;
  }
  MemPtrFree(prepared);
  return result;
}

}  // namespace

extern "C" {

TRV_API int MergeGetWordByTextW(MergeContext *ctx, const uint16_t *query, const uint16_t **out) {
  return wordByText<uint16_t>(ctx, query, out);
}

TRV_API int MergeGetWordByText(MergeContext *ctx, const uint8_t *query, const uint8_t **out) {
  return wordByText<uint8_t>(ctx, query, out);
}

TRV_API int MergeGetWordByText_SmartW(MergeContext *ctx, const uint16_t *query, const uint16_t **out, int32_t *count) {
  const uint16_t *ignored;
  if (!out) out = &ignored;
  if (const int rc = wordByText<uint16_t>(ctx, query, out); rc != kTrvOk) return rc;
  HeldBlock<uint16_t> a(kWordUnits * 2), q(kWordUnits * 2);
  if (!a || !q) return kTrvErrNoMemory;
  const int32_t p0 = ctx->currentIndex;
  MergeCacheSaveCurrent(ctx);
  firstPart(a.get(), ctx->resultWordW);
  // query cannot be null here, since wordByText has already refused that.
  firstPart(q.get(), query);
  int32_t s = 0;
  // Walks over headwords whose first part ties with the query's in collation but differs in units,
  // and stops at the first identical part or at the end of the tie.
  while (collateAlike(ctx, q.get(), a.get()) && !sameUnits(q.get(), a.get())) {
    if (!hasNext(ctx)) break;
    if (wordByIndex<uint16_t>(ctx, ctx->currentIndex + ctx->translationCount, nullptr, out) != kTrvOk) break;
    firstPart(a.get(), ctx->resultWordW);
    ++s;
  }
  int32_t k = 0, r = -1;
  for (;;) {
    if (!sameUnits(q.get(), a.get())) break;
    // The whole texts are compared here, including what follows a TAB, so a complete match wins
    // over the run of equal first parts.
    if (sameUnits(query, ctx->resultWordW)) {
      *out = ctx->resultWordW;
      if (count) *count = 1;
      return kTrvOk;
    }
    if (!count) {
      *out = ctx->resultWordW;
      return kTrvOk;
    }
    // r trails one headword behind the walk. If single-member headwords 10, 11 and 12 share the
    // first part and 13 does not, k ends at 3 and r at 12, and the list returns to 12.
    r = ctx->currentIndex;
    if (wordByIndex<uint16_t>(ctx, ctx->currentIndex + ctx->translationCount, nullptr, out) != kTrvOk) break;
    firstPart(a.get(), ctx->resultWordW);
    ++k;
  }
  if (k == 0) {
    if (count) *count = s;
    // wordByIndex would refuse a negative index, so a search that ended before the first entry
    // stays where it is.
    if (p0 < 0) return kTrvOk;
    return wordByIndex<uint16_t>(ctx, p0, nullptr, out);
  }
  if (count) *count = k;
  return wordByIndex<uint16_t>(ctx, r, nullptr, out);
}

TRV_API int MergeGetWordByText_Smart(MergeContext *ctx, const uint8_t *query, const uint8_t **out) {
  const uint8_t *ignored;
  if (!out) out = &ignored;
  if (const int rc = wordByText<uint8_t>(ctx, query, out); rc != kTrvOk) return rc;
  const int32_t p0 = ctx->currentIndex;
  MergeCacheSaveCurrent(ctx);
  // Returns to the headword the text search found. This also sets *out again, which a failed
  // wordByIndex has cleared.
  auto back = [&] { return p0 < 0 ? kTrvOk : wordByIndex<uint8_t>(ctx, p0, nullptr, out); };
  while (int16_t(StrCMP(ctx->resultWord, query, ctx->sortTable)) == 0 && StrCmp(ctx->resultWord, query) != 0) {
    if (!hasNext(ctx)) break;
    if (wordByIndex<uint8_t>(ctx, ctx->currentIndex + ctx->translationCount, nullptr, out) != kTrvOk) return back();
  }
  if (StrCmp(ctx->resultWord, query) == 0) {
    *out = ctx->resultWord;
    return kTrvOk;
  }
  return back();
}

TRV_API int MergeSearchTextW(MergeContext *ctx, const uint16_t *pattern, MergeSearchCallback callback, void *user) {
  if (const int rc = listCheck(ctx, true); rc != kTrvOk) return rc;
  if (!pattern || !callback) return kTrvErrNullArgument;
  HeldBlock<uint16_t> first(kWordUnits * 2), second(kWordUnits * 2);
  if (!first || !second) return kTrvErrNoMemory;
  // Either part of the word, split at its first TAB, case ignored. Both
  // parts fit: the word is a result word of kWordUnits.
  return searchText(ctx, pattern, callback, user, [&](const uint16_t *prepared, const uint16_t *w) {
    StrWSplitByDelimiter(w, first.get(), second.get());
    // An empty second part is left out because the pattern "" is prepared as an empty text, which
    // would match it for words of any first part.
    return MergeCompareStringsCaselessW(ctx, prepared, first.get()) ||
           (second.get()[0] && MergeCompareStringsCaselessW(ctx, prepared, second.get()));
  });
}

TRV_API int MergeSearchText(MergeContext *ctx, const uint8_t *pattern, MergeSearchCallback callback, void *user) {
  if (const int rc = listCheck(ctx, false); rc != kTrvOk) return rc;
  if (!pattern || !callback) return kTrvErrNullArgument;
  // The whole word, exact characters.
  return searchText(ctx, pattern, callback, user,
                    [&](const uint8_t *prepared, const uint8_t *w) { return MergeCompareStrings(ctx, prepared, w); });
}

TRV_API int MergeFuzzySearch(MergeContext *ctx, struct FuzzySearchContext *state, int32_t packedRequired,
                             FuzzyProgress progress, void *user) {
  if (!ctx) return kTrvErrNullContext;
  if (!state) return kTrvErrNullArg;
  if (!ready(ctx)) return kTrvErrMergeNotReady;
  if (!state->stop) state->mergeFlag = 1;
  int64_t offset = 0;
  for (uint32_t d = 0; d < ctx->dictionaryCount; ++d) {
    ExtractorContext *x = &ctx->dictionaries[d];
    // The member number travels as a pointer value and is no address. offset counts the words of
    // the members before d: with 100 and 50 words, the second member gets 100.
    const int rc = ExtractorFuzzySearch(x, state, packedRequired, reinterpret_cast<void *>(uintptr_t(d)),
                                        int32_t(offset), progress, user);
    if (rc != kTrvOk) return rc;
    uint32_t words = 0;
    ExtractorGetNumberOfWords(x, &words);
    offset += words;
  }
  // The fuzzy search ran on the members' own contexts, so the merged position can no longer be
  // relied on. The text search below jumps each member and rebuilds groups and index; its result
  // is not needed.
  ctx->currentIndex = -1;
  ctx->translationCount = 0;
  if (ctx->isUnicode) {
    const uint16_t space[] = {' ', 0};
    const uint16_t *w;
    MergeGetWordByTextW(ctx, space, &w);
  } else {
    const uint8_t space[] = {' ', 0};
    const uint8_t *w;
    MergeGetWordByText(ctx, space, &w);
  }
  return kTrvOk;
}

}  // extern "C"
