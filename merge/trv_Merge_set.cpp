// The merge context and its dictionary set: open, adding members with the
// finalisation after the last one (merged compare and symbol tables, code
// pages, word count), close, snapshots, getters, pass-throughs to one
// member and the merged error list.
#include "merge/MergeInternal.h"
#include "support/held.h"

using namespace trv;
using namespace trv::merge;

namespace {

// The version getters at the end of the first extern "C" block return these two numbers, which
// need no open merge.
constexpr uint32_t kMergeBuild = 111;
constexpr uint32_t kMergeInterface = 104;
// One table is 256 entries of 4 bytes, 1024 bytes in all. A shorter block would let the lookup by
// byte value read past its end.
constexpr uint32_t kCodePageBytes = 256 * 4;

// Gives a zeroed block that the caller owns and must release with MemPtrFree, or null when memory
// runs out. T must be a plain type, since no constructor runs.
template <class T>
T *newArray(uint32_t count) {
  const uint32_t bytes = count * uint32_t(sizeof(T));
  // An empty request still takes 4 bytes, so a null result can be read as a failed allocation and
  // nothing else.
  T *p = static_cast<T *>(MemPtrNew(bytes ? bytes : 4));
  // MemSet takes the length before the fill value, unlike the standard memset.
  if (p) MemSet(p, bytes ? bytes : 4, 0);
  return p;
}

// The limit is dictionaryCount, not addedCount, so a slot that is reserved but not yet filled is
// also returned. With room for 3 members and 1 added, index 2 gives a slot and index 3 gives null.
ExtractorContext *member(MergeContext *ctx, uint32_t index) {
  if (!ctx || !ctx->dictionaries || index >= ctx->dictionaryCount) return nullptr;
  return &ctx->dictionaries[index];
}

// The 256 entries of an ANSI-to-Unicode table, or null when the block is
// too short to hold them.
const uint8_t *codePage(const ExtractorContext *x, uint32_t k) {
  const uint8_t *data = x->codePages[k].data;
  return data && x->codePages[k].length >= kCodePageBytes ? data : nullptr;
}

// Adds one dictionary's symbols to a table shared by all members, so the table must start zeroed
// and the order of calls does not matter. The wide form holds one bit per UTF-16 unit, the other
// form one byte per character.
void orSymbols(const ExtractorContext *x, uint8_t *table, bool wide) {
  if (x->isUnicode) {
    // A Unicode member has no byte table to offer, so it adds nothing to a merge that is not
    // Unicode.
    if (!wide || !x->symbols.bitmap) return;
    for (uint32_t i = 0; i < TRV_MERGE_SYMBOL_BITMAP_BYTES; ++i) table[i] |= x->symbols.bitmap[i];
    return;
  }
  // An ANSI member joins a Unicode table only through its own code page. Without a usable page its
  // symbols are left out.
  const uint8_t *page = wide ? codePage(x, 0) : nullptr;
  for (uint32_t b = 0; b < 256; ++b) {
    if (!x->symbols.table[b]) continue;
    if (!wide) {
      table[b] = 1;
    } else if (page) {
      // Only the first two bytes of an entry are used, low byte first. A unit of 0x0041 is 65, so
      // the next line sets bit 1 of byte 8, because 65 >> 3 is 8 and 65 & 7 is 1.
      const uint16_t u = uint16_t(page[4 * b] | page[4 * b + 1] << 8);
      table[u >> 3] |= uint8_t(1u << (u & 7));
    }
  }
}

// Runs once the last member is in, and builds everything that depends on all of them. The compare
// tables come first, and if one fails the whole merge is closed and ctx is zeroed, so the caller
// has to start again at MergeInit.
int finalise(MergeContext *ctx) {
  const uint32_t n = ctx->dictionaryCount;
  const bool wide = ctx->isUnicode != 0;
  ExtractorContext *dicts = ctx->dictionaries;
  if (wide) {
    if (const int rc = MergeCreateUnicodeCompareTable(ctx, 0); rc != kTrvOk) {
      MergeClose(ctx);
      return rc;
    }
    // The second table is optional: when the first member lacks one, this call returns kTrvOk and
    // secondSortTable stays null.
    if (const int rc = MergeCreateUnicodeCompareTable(ctx, 1); rc != kTrvOk) {
      MergeClose(ctx);
      return rc;
    }
  } else {
    // This table is borrowed from the first member, not copied. MergeClose therefore frees
    // sortTable only in a Unicode merge, and the pointer is good only while that member is open.
    ctx->sortTable = dicts[0].compareData[0].data;
    ctx->sortTableSize = dicts[0].compareData[0].length;
  }
  const uint32_t tableBytes = wide ? TRV_MERGE_SYMBOL_BITMAP_BYTES : 256;
  // The block is stored in ctx before it is filled, so MergeClose can free it even if a later step
  // fails.
  uint8_t *own = newArray<uint8_t>(tableBytes);
  if (!own) return kTrvErrNoMemory;
  (wide ? ctx->thisSymbolBitmap : ctx->thisSymbols) = own;
  for (uint32_t d = 0; d < n; ++d) orSymbols(&dicts[d], own, wide);
  bool anyPair = false;
  // When no member names a pair dictionary, no pair table is made and its pointer stays null,
  // which tells callers that there is none.
  for (uint32_t d = 0; d < n; ++d) anyPair |= dicts[d].pairDictId != 0;
  if (anyPair) {
    uint8_t *pair = newArray<uint8_t>(tableBytes);
    if (!pair) return kTrvErrNoMemory;
    (wide ? ctx->pairSymbolBitmap : ctx->pairSymbols) = pair;
    for (uint32_t d = 0; d < n; ++d)
      if (dicts[d].pairDictId != 0 && dicts[d].pair) orSymbols(dicts[d].pair, pair, wide);
  }
  // The code pages come from the last member of exactly the merge's pair
  // that has both; a Unicode member has none, and a Unicode merge does not
  // need them (its language tests use the symbol bitmaps).
  ctx->thisUnicodeTable = nullptr;
  ctx->pairUnicodeTable = nullptr;
  bool exactPair = false;
  for (uint32_t d = 0; d < n; ++d) {
    // MergeAddDictionary also admits members whose two languages are the same. They add words and
    // symbols, but they do not count as the exact pair unless the merge itself has equal
    // languages.
    if (dicts[d].language != ctx->thisLanguage || dicts[d].pairLanguage != ctx->pairLanguage) continue;
    exactPair = true;
    // Both pages must come from the same member. They point into that member's data, so ctx does
    // not own them and MergeClose does not free them.
    const uint8_t *own = codePage(&dicts[d], 0), *pair = codePage(&dicts[d], 1);
    if (!own || !pair) continue;
    ctx->thisUnicodeTable = own;
    ctx->pairUnicodeTable = pair;
  }
  // With different merge languages, a set made up only of same-language members ends here. An ANSI
  // merge also needs both code pages, while a Unicode merge needs just the exact pair.
  if (!exactPair || (!wide && (!ctx->thisUnicodeTable || !ctx->pairUnicodeTable))) return kTrvErrNoPairMatch;
  // The sum is kept in 64 bits so that it can be capped. Two members of 1,500,000,000 words give
  // 3,000,000,000, which is stored as 2,147,483,647.
  int64_t words = 0;
  for (uint32_t d = 0; d < n; ++d) words += dicts[d].wordCount;
  ctx->wordCount = words > INT32_MAX ? INT32_MAX : int32_t(words);
  // Index -1 means that no word is current yet, since real positions start at 0.
  ctx->currentIndex = -1;
  ctx->translationCount = 1;
  MemSet(ctx->groups, n * 4, 0);
  return kTrvOk;
}

}  // namespace

extern "C" {

// Reserves all the buffers for a fixed number of members, which MergeAddDictionary then fills one
// by one. If an allocation fails, the earlier blocks stay in ctx for MergeClose to free.
TRV_API int MergeInit(MergeContext *ctx, uint32_t count, TranslationCallback callback, void *callbackData,
                      const char *path, uint32_t thisLanguage, uint32_t pairLanguage, uint8_t unicode) {
  if (!ctx) return kTrvErrNullContext;
  // The old contents are wiped without being freed, so pass a new context or one that MergeClose
  // has already emptied.
  MemSet(ctx, sizeof *ctx, 0);
  // A count of zero is refused with the same code as one that is too large.
  if (count > TRV_MERGE_MAX_DICTIONARIES || count == 0) return kTrvErrTooManyDictionaries;
  const uint32_t n = count;
  // Set before the allocations because MergeClose uses it to walk the word buffers.
  ctx->dictionaryCount = uint16_t(n);
  if (!(ctx->resultWord = newArray<uint8_t>(kWordUnits))) return kTrvErrNoMemory;
  if (!(ctx->resultWordW = newArray<uint16_t>(kWordUnits))) return kTrvErrNoMemory;
  if (!(ctx->dictionaries = newArray<ExtractorContext>(n))) return kTrvErrNoMemory;
  if (!(ctx->groups = newArray<uint32_t>(n))) return kTrvErrNoMemory;
  if (!(ctx->currentWords = newArray<uint8_t *>(n))) return kTrvErrNoMemory;
  if (!(ctx->currentWordsW = newArray<uint16_t *>(n))) return kTrvErrNoMemory;
  if (!(ctx->fetched = newArray<uint8_t>(n))) return kTrvErrNoMemory;
  if (!(ctx->searchLow = newArray<uint16_t>(n))) return kTrvErrNoMemory;
  if (!(ctx->searchMiddle = newArray<uint16_t>(n))) return kTrvErrNoMemory;
  if (!(ctx->searchHigh = newArray<uint16_t>(n))) return kTrvErrNoMemory;
  for (uint32_t d = 0; d < n; ++d) {
    // Each member's buffer has room for kWordUnits times n, so the total grows with the square of
    // the count. With 3 members there are 3 buffers of 3 * kWordUnits units each.
    if (!(ctx->currentWords[d] = newArray<uint8_t>(kWordUnits * n))) return kTrvErrNoMemory;
    if (!(ctx->currentWordsW[d] = newArray<uint16_t>(kWordUnits * n))) return kTrvErrNoMemory;
  }
  ctx->callback = callback;
  ctx->callbackData = callbackData;
  ctx->thisLanguage = thisLanguage;
  ctx->pairLanguage = pairLanguage;
  // Just the pointer is kept, and each later MergeAddDictionary hands it to ExtractorInit, so the
  // caller's string must live at least until the last member is added.
  ctx->path = path;
  ctx->isUnicode = unicode;
  ctx->currentIndex = -1;
  return MergeCacheInit(ctx);
}

// Opens a member in the next free slot and counts it only after every check has passed. A refused
// member is closed again, and its slot serves the next call. The call that fills the last slot
// also returns the result of finalise.
TRV_API int MergeAddDictionary(MergeContext *ctx, uint32_t identifier) {
  if (!ctx) return kTrvErrNullContext;
  if (!ctx->dictionaries || ctx->dictionaryCount == 0) return kTrvErrMergeNotReady;
  if (ctx->addedCount >= ctx->dictionaryCount) return kTrvErrMergeFull;
  // The value 0xFFFFFFFF opens nothing. As the test for a full set has already passed, such a call
  // returns kTrvOk without finalising.
  if (identifier != 0xFFFFFFFFu) {
    ExtractorContext *x = &ctx->dictionaries[ctx->addedCount];
    if (const int rc = ExtractorInit(x, identifier, ctx->callback, ctx->callbackData, ctx->path); rc != kTrvOk) {
      ExtractorClose(x);
      return rc;
    }
    // The mix works one way only: a Unicode merge takes ANSI members, but an ANSI merge refuses
    // Unicode ones.
    if (x->isUnicode && !ctx->isUnicode) {
      ExtractorClose(x);
      return kTrvErrUnicodeDict;
    }
    const uint32_t l = x->language, p = x->pairLanguage;
    // For a merge from A to B, members A to B and A to A are accepted, while B to A and A to C are
    // refused.
    if (l != ctx->thisLanguage || (p != ctx->pairLanguage && p != l)) {
      ExtractorClose(x);
      return kTrvErrLanguageMismatch;
    }
    if (const int rc = ExtractorInitTranslations(x); rc != kTrvOk) {
      ExtractorClose(x);
      return rc;
    }
    ++ctx->addedCount;
  }
  if (ctx->addedCount < ctx->dictionaryCount) return kTrvOk;
  return finalise(ctx);
}

// Closes the members first, then frees the merge's own blocks. If a member fails to close, the
// call returns at once with those blocks still held and ctx not zeroed. A null ctx counts as
// closed.
TRV_API int MergeClose(MergeContext *ctx) {
  if (!ctx) return kTrvOk;
  const uint32_t n = ctx->dictionaryCount;
  if (ctx->dictionaries) {
    for (uint32_t d = 0; d < ctx->addedCount && d < n; ++d) {
      if (const int rc = ExtractorClose(&ctx->dictionaries[d]); rc != kTrvOk) return rc;
    }
  }
  MemPtrFree(ctx->dictionaries);
  MemPtrFree(ctx->groups);
  MemPtrFree(ctx->resultWord);
  MemPtrFree(ctx->resultWordW);
  // Only a Unicode merge owns its compare tables. Freeing the borrowed one of an ANSI merge would
  // release memory that belongs to its first member.
  if (ctx->isUnicode) {
    MemPtrFree(ctx->sortTable);
    MemPtrFree(ctx->secondSortTable);
  }
  MemPtrFree(ctx->thisSymbols);
  MemPtrFree(ctx->pairSymbols);
  MemPtrFree(ctx->thisSymbolBitmap);
  MemPtrFree(ctx->pairSymbolBitmap);
  MemPtrFree(ctx->fetched);
  MemPtrFree(ctx->searchLow);
  MemPtrFree(ctx->searchMiddle);
  MemPtrFree(ctx->searchHigh);
  if (ctx->currentWords)
    for (uint32_t d = 0; d < n; ++d) MemPtrFree(ctx->currentWords[d]);
  if (ctx->currentWordsW)
    for (uint32_t d = 0; d < n; ++d) MemPtrFree(ctx->currentWordsW[d]);
  MemPtrFree(ctx->currentWords);
  MemPtrFree(ctx->currentWordsW);
  MergeCacheClose(ctx);
  // Zeroing drops the freed pointers, so later calls find no dictionaries and a second close finds
  // no members.
  MemSet(ctx, sizeof *ctx, 0);
  return kTrvOk;
}

// Starts from a copy of the first member's table, adds the others to it, sorts the simple entries
// and packs everything into one block of header, simple entries and complex entries. Selector 0
// builds the main table, other values the second one.
TRV_API int MergeCreateUnicodeCompareTable(MergeContext *ctx, int32_t which) {
  if (!ctx) return kTrvErrNullContext;
  if (!ctx->dictionaries || ctx->addedCount == 0) return kTrvErrMergeNotReady;
  const uint32_t n = ctx->addedCount;
  auto tableOf = [&](uint32_t d, uint32_t &size) -> const uint8_t * {
    const ExtractorContext *x = &ctx->dictionaries[d];
    const void *t = which == 0 ? x->compareTable : x->compareTable2;
    size = which == 0 ? x->compareTableSize : x->compareTable2Size;
    // The size check comes before any use of the counts in the header, because the copies below
    // rely on them to stay inside the table.
    return trvWideCmpTableFits(t, size) ? static_cast<const uint8_t *>(t) : nullptr;
  };
  uint32_t size0;
  const uint8_t *t0 = tableOf(0, size0);
  if (!t0) {
    // The first member must have a main table, but it may lack the second, which then simply is
    // not built.
    if (which != 0) return kTrvOk;
    return kTrvErrDictBadCompareData;
  }
  CmpWideHeader header;
  // A private copy is needed because the counts change as tables are added, and the member's own
  // data must stay as it is.
  MemMove(&header, t0, sizeof header);
  const uint32_t simpleCount = header.simpleCount, complexCount = header.complexCount;
  auto *simple = static_cast<CmpSimpleEntry *>(MemPtrNew(simpleCount ? simpleCount * 4 : 4));
  auto *complex = static_cast<CmpComplexEntry *>(MemPtrNew(complexCount ? complexCount * 16 : 16));
  // Captures by reference, since CmpAddTable receives the addresses of both pointers. The blocks
  // freed are those held at that moment.
  auto freeBoth = [&] {
    MemPtrFree(simple);
    MemPtrFree(complex);
  };
  if (!simple || !complex) {
    freeBoth();
    return kTrvErrNoMemory;
  }
  MemMove(simple, t0 + TRV_WIDE_CMP_HEADER_LENGTH, simpleCount * 4);
  MemMove(complex, t0 + TRV_WIDE_CMP_HEADER_LENGTH + simpleCount * 4, complexCount * 16);
  for (uint32_t d = 1; d < n; ++d) {
    uint32_t size;
    const uint8_t *t = tableOf(d, size);
    // A later member without a usable table is passed over and does not fail the merge.
    if (!t) continue;
    const auto *h = reinterpret_cast<const CmpWideHeader *>(t);
    const auto *s = reinterpret_cast<const CmpSimpleEntry *>(t + TRV_WIDE_CMP_HEADER_LENGTH);
    const auto *c = reinterpret_cast<const CmpComplexEntry *>(t + TRV_WIDE_CMP_HEADER_LENGTH + h->simpleCount * 4u);
    if (const int rc = CmpAddTable(&header, &simple, &complex, h, s, c); rc != kTrvOk) {
      freeBoth();
      return rc;
    }
  }
  // The direct layout below takes its size from the last entry, so the sort has to come first.
  if (const int rc = CmpSortSimple(simple, header.simpleCount); rc != kTrvOk) {
    freeBoth();
    return rc;
  }
  uint32_t simpleOut = header.simpleCount;
  // A direct table has one slot for each unit from 0 up to the highest. If the last sorted unit is
  // 90, it has 91 slots, however few of them are in use.
  if (ctx->directTable) simpleOut = header.simpleCount ? uint32_t(simple[header.simpleCount - 1].unit) + 1 : 0;
  const uint32_t bytes = TRV_WIDE_CMP_HEADER_LENGTH + 4 * simpleOut + 16 * uint32_t(header.complexCount);
  auto *block = static_cast<uint8_t *>(MemPtrNew(bytes));
  if (!block) {
    freeBoth();
    return kTrvErrNoMemory;
  }
  // Units that no dictionary lists keep mass 0 in the direct layout thanks to this fill.
  MemSet(block, bytes, 0);
  auto *outSimple = reinterpret_cast<CmpSimpleEntry *>(block + TRV_WIDE_CMP_HEADER_LENGTH);
  if (ctx->directTable) {
    for (uint32_t j = 0; j < simpleOut; ++j) outSimple[j].unit = uint16_t(j);
    for (uint32_t j = 0; j < header.simpleCount; ++j) outSimple[simple[j].unit].mass = simple[j].mass;
    // The header must carry the new count and mode before it is copied into the block, or readers
    // would look for the complex entries in the wrong place.
    header.simpleCount = uint16_t(simpleOut);
    header.lookupMode = TRV_WIDE_CMP_DIRECT;
  } else {
    MemMove(outSimple, simple, simpleOut * 4);
  }
  MemMove(block, &header, sizeof header);
  MemMove(block + TRV_WIDE_CMP_HEADER_LENGTH + 4 * simpleOut, complex, 16 * uint32_t(header.complexCount));
  freeBoth();
  if (which == 0) {
    // The previous table is released only when its successor is complete, so a failure further up
    // leaves the old one in use.
    MemPtrFree(ctx->sortTable);
    ctx->sortTable = block;
    ctx->sortTableSize = bytes;
  } else {
    MemPtrFree(ctx->secondSortTable);
    ctx->secondSortTable = block;
    ctx->secondSortTableSize = bytes;
  }
  return kTrvOk;
}

// Takes a snapshot of the groups, the current index and each member's active index. The arrays are
// copies, so moving the merge afterwards does not change them. The caller releases the result with
// MergeFreeState.
TRV_API int MergeGetCurrentState(MergeContext *ctx, MergeState **out) {
  if (!out) return kTrvErrNullArg;
  *out = nullptr;
  if (!ctx) return kTrvErrNullContext;
  if (!ready(ctx)) return kTrvErrMergeNotReady;
  const uint32_t n = ctx->dictionaryCount;
  auto *state = static_cast<MergeState *>(MemPtrNew(sizeof(MergeState)));
  if (!state) return kTrvErrNoMemory;
  // Zeroed so that MergeFreeState sees null, not garbage, for an array that could not be
  // allocated.
  MemSet(state, sizeof *state, 0);
  state->groups = newArray<uint32_t>(n);
  state->indexes = newArray<int32_t>(n);
  if (!state->groups || !state->indexes) {
    MergeFreeState(state);
    return kTrvErrNoMemory;
  }
  MemMove(state->groups, ctx->groups, n * 4);
  for (uint32_t d = 0; d < n; ++d) state->indexes[d] = activeIndex(&ctx->dictionaries[d], ctx->isUnicode != 0);
  state->currentIndex = ctx->currentIndex;
  *out = state;
  return kTrvOk;
}

TRV_API void MergeFreeState(MergeState *state) {
  if (!state) return;
  MemPtrFree(state->indexes);
  MemPtrFree(state->groups);
  MemPtrFree(state);
}

// The count is 0 until the last member has been added, as finalise computes it.
TRV_API int32_t MergeGetNumberOfWords(MergeContext *ctx) { return ctx ? ctx->wordCount : 0; }
TRV_API int32_t MergeGetCurrentIndex(MergeContext *ctx) { return ctx ? ctx->currentIndex : -1; }
TRV_API uint32_t MergeGetNumberOfTranslation(MergeContext *ctx) { return ctx ? ctx->translationCount : 0; }
TRV_API const void *MergeGetSortTable(MergeContext *ctx) { return ctx ? ctx->sortTable : nullptr; }
// Returns the same pointer as MergeGetSortTable; one table serves both names.
TRV_API const void *MergeGetCMPTable(MergeContext *ctx) { return ctx ? ctx->sortTable : nullptr; }
TRV_API const void *MergeGetSecondSortTable(MergeContext *ctx) { return ctx ? ctx->secondSortTable : nullptr; }
// Null in a Unicode merge, where the symbols go into a bitmap instead of this byte table.
TRV_API const uint8_t *MergeGetThisSymbolTable(MergeContext *ctx) { return ctx ? ctx->thisSymbols : nullptr; }
TRV_API const uint8_t *MergeGetPairSymbolTable(MergeContext *ctx) { return ctx ? ctx->pairSymbols : nullptr; }

// The table belongs to one of the members, so the pointer must not be used after MergeClose.
TRV_API const void *MergeGetUnicodeTable(MergeContext *ctx, int32_t which) {
  if (!ctx) return nullptr;
  return which == 0 ? ctx->thisUnicodeTable : which == 1 ? ctx->pairUnicodeTable : nullptr;
}

// Stricter than the member helper: only slots already filled are handed out.
TRV_API ExtractorContext *MergeGetDictionary(MergeContext *ctx, uint32_t index) {
  if (!ctx || !ctx->dictionaries || index >= ctx->addedCount) return nullptr;
  return &ctx->dictionaries[index];
}

// The name is not copied. It belongs to the member and must not be freed by the caller.
TRV_API const uint8_t *MergeGetDictionaryFullName(MergeContext *ctx, uint32_t index) {
  const ExtractorContext *x = member(ctx, index);
  return x ? x->fullName : nullptr;
}
TRV_API const uint8_t *MergeGetDictionaryName(MergeContext *ctx, uint32_t index) {
  const ExtractorContext *x = member(ctx, index);
  return x ? x->shortName : nullptr;
}
TRV_API const uint8_t *MergeGetDictionaryThematicName(MergeContext *ctx, uint32_t index) {
  const ExtractorContext *x = member(ctx, index);
  return x ? x->thematicName : nullptr;
}
TRV_API const uint8_t *MergeGetDictionaryAuthorName(MergeContext *ctx, uint32_t index) {
  const ExtractorContext *x = member(ctx, index);
  return x ? x->authorName : nullptr;
}
TRV_API const uint8_t *MergeGetDictionarySiteName(MergeContext *ctx, uint32_t index) {
  const ExtractorContext *x = member(ctx, index);
  return x ? x->siteName : nullptr;
}

TRV_API uint32_t MergeGetMergeBuild(void) { return kMergeBuild; }
TRV_API uint32_t MergeGetInterfaceVersion(void) { return kMergeInterface; }
TRV_API uint32_t MergeGetDecoderBuild(void) { return ExtractorGetBuild(); }
TRV_API uint32_t MergeGetMinimalDictionaryVersion(void) { return ExtractorGetMinimalDictionaryVersion(); }
TRV_API uint32_t MergeGetMaximalDictionaryVersion(void) { return ExtractorGetMaximalDictionaryVersion(); }

}  // extern "C"

namespace {

// Shared body of the number getters below. On any error *out keeps its old value.
template <class F>
int memberValue(MergeContext *ctx, uint32_t index, uint32_t *out, F value) {
  if (!ctx) return kTrvErrNullContext;
  if (!out) return kTrvErrNullArg;
  const ExtractorContext *x = member(ctx, index);
  if (!x) return kTrvErrDictionaryIndex;
  *out = value(x);
  return kTrvOk;
}

}  // namespace

extern "C" {

TRV_API int MergeGetThisLanguage(MergeContext *ctx, uint32_t index, uint32_t *out) {
  return memberValue(ctx, index, out, [](const ExtractorContext *x) { return x->language; });
}
TRV_API int MergeGetPairLanguage(MergeContext *ctx, uint32_t index, uint32_t *out) {
  return memberValue(ctx, index, out, [](const ExtractorContext *x) { return x->pairLanguage; });
}
TRV_API int MergeGetDictID(MergeContext *ctx, uint32_t index, uint32_t *out) {
  return memberValue(ctx, index, out, [](const ExtractorContext *x) { return x->dictId; });
}
TRV_API int MergeGetPairDictID(MergeContext *ctx, uint32_t index, uint32_t *out) {
  return memberValue(ctx, index, out, [](const ExtractorContext *x) { return x->pairDictId; });
}

TRV_API int MergeGetResource(MergeContext *ctx, uint32_t index, ResourceHandle *res, uint32_t type, uint32_t number) {
  if (!ctx) return kTrvErrNullContext;
  if (!res) return kTrvErrNullArg;
  ExtractorContext *x = member(ctx, index);
  if (!x) return kTrvErrDictionaryIndex;
  // Only the low 16 bits of the number are passed on, so 0x10005 asks for resource 5.
  return ExtractorGetResource(x, res, type, number & 0xFFFF);
}

TRV_API int MergeGetResourceByDictID(MergeContext *ctx, uint32_t dictId, ResourceHandle *res, uint32_t type,
                                     uint32_t number) {
  if (!ctx) return kTrvErrNullContext;
  if (!res) return kTrvErrNullArg;
  // Stops at addedCount so that an empty slot with id 0 cannot match. If two members share an id,
  // the one added first answers.
  for (uint32_t d = 0; d < ctx->addedCount && d < ctx->dictionaryCount; ++d) {
    if (ctx->dictionaries[d].dictId == dictId) return ExtractorGetResource(&ctx->dictionaries[d], res, type, number);
  }
  // Clears the handle so that a caller does not go on with an old one when no member has this id.
  MemSet(res, sizeof *res, 0);
  return kTrvErrIdMismatch;
}

TRV_API int MergeReleaseResource(ResourceHandle *res) { return ExtractorReleaseResource(res); }

TRV_API int MergeGetDictionaryVersion(MergeContext *ctx, uint32_t index, uint8_t *out) {
  if (!ctx) return kTrvErrNullContext;
  ExtractorContext *x = member(ctx, index);
  if (!x) return kTrvErrDictionaryIndex;
  return ExtractorGetDictionaryVersion(x, out);
}

TRV_API int MergeGetUnicodeString(MergeContext *ctx, uint32_t index, uint32_t language, uint32_t kind,
                                  uint16_t *destination, uint32_t room, uint32_t *found) {
  if (!ctx) return kTrvErrNullContext;
  ExtractorContext *x = member(ctx, index);
  if (!x) return kTrvErrDictionaryIndex;
  return ExtractorGetUnicodeString(x, language, kind, destination, room, found);
}

// Sets the value on every slot, and the answer is what the last one returned.
TRV_API int32_t MergeSetSpeedUp(MergeContext *ctx, int32_t value) {
  if (!ctx || !ctx->dictionaries) return 0;
  int32_t last = 0;
  for (uint32_t d = 0; d < ctx->dictionaryCount; ++d) last = ExtractorSetSpeedUp(&ctx->dictionaries[d], value);
  return last;
}

// Stops at the first member that fails, leaving the errors of those after it uncleared.
TRV_API int MergeClearError(MergeContext *ctx) {
  if (!ctx) return kTrvErrNullArgument;
  if (!ctx->dictionaries) return kTrvOk;
  for (uint32_t d = 0; d < ctx->dictionaryCount; ++d) {
    if (const int rc = ExtractorClearError(&ctx->dictionaries[d]); rc != kTrvOk) return rc;
  }
  return kTrvOk;
}

TRV_API uint16_t MergeGetNumberOfError(MergeContext *ctx) {
  if (!ctx || !ctx->dictionaries) return 0;
  uint32_t total = 0;
  for (uint32_t d = 0; d < ctx->dictionaryCount; ++d) total += ExtractorGetNumberOfError(&ctx->dictionaries[d]);
  return uint16_t(total);
}

// Numbers the errors from 0 across the members in order. dictId and dictIndex may be null when the
// caller does not need them.
TRV_API int MergeGetErrorCode(MergeContext *ctx, uint32_t number, uint16_t *code, uint32_t *dictId,
                              uint32_t *dictIndex) {
  if (!ctx || !code) return kTrvErrNullArgument;
  if (!ctx->dictionaries) return kTrvErrErrorNumber;
  uint16_t passed = 0;
  for (uint32_t d = 0; d < ctx->dictionaryCount; ++d) {
    ExtractorContext *x = &ctx->dictionaries[d];
    const uint32_t own = ExtractorGetNumberOfError(x);
    // With 2 errors in member 0 and 3 in member 1, number 3 is not below 2, so passed becomes 2.
    // Then 3 is below 5, and member 1 is asked for its error 1.
    if (number < uint32_t(passed) + own) {
      *code = uint16_t(ExtractorGetErrorCode(x, number - passed));
      if (dictId) *dictId = x->dictId;
      if (dictIndex) *dictIndex = d;
      return kTrvOk;
    }
    passed = uint16_t(passed + own);
  }
  return kTrvErrErrorNumber;
}

}  // extern "C"
