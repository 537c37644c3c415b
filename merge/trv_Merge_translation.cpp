// Translations of the merged headword, one per member of its group, and
// the members' information texts. Fetching a translation never moves the
// merged list.
#include "merge/MergeInternal.h"
#include "support/held.h"

using namespace trv;
using namespace trv::merge;

namespace {

// The (j+1)-th member of mask in index order; -1 when there is none.
int32_t memberOf(const MergeContext *ctx, uint32_t mask, uint32_t j) {
  uint32_t seen = 0;
  for (uint32_t d = 0; d < ctx->dictionaryCount; ++d) {
    if (!(mask & bit(d))) continue;
    if (seen == j) return int32_t(d);
    ++seen;
  }
  return -1;
}

// Decodes entry `index` of member x with its translation.
int deliver(MergeContext *ctx, ExtractorContext *x, int32_t index, bool &gotWord) {
  if (ctx->isUnicode) {
    const uint16_t *w = nullptr;
    const int rc = ExtractorGetWordByIndexW(x, index, TRV_DECODE_TRANSLATION, &w);
    gotWord = w != nullptr;
    return rc;
  }
  const uint8_t *w = nullptr;
  const int32_t saved = x->filterState;
  x->filterState = 0;  // the byte list is the headword list
  const int rc = ExtractorGetWordByIndex(x, index, TRV_DECODE_TRANSLATION, &w);
  x->filterState = saved;
  gotWord = w != nullptr;
  return rc;
}

// Makes entry `index` of the headword list of x current again, word only.
void reposition(MergeContext *ctx, ExtractorContext *x, int32_t index) {
  const int32_t saved = x->filterState;
  x->filterState = 0;  // the headword list
  if (ctx->isUnicode) {
    const uint16_t *w;
    ExtractorGetWordByIndexW(x, index, TRV_DECODE_WORD_ONLY, &w);
  } else {
    const uint8_t *w;
    ExtractorGetWordByIndex(x, index, TRV_DECODE_WORD_ONLY, &w);
  }
  x->filterState = saved;
}

int infoName(MergeContext *ctx, uint32_t index, uint32_t k, bool wide) {
  ExtractorContext *x = &ctx->dictionaries[index];
  HeldBlock<uint8_t> word(TRV_DECODER_WORD_BYTES);
  HeldBlock<uint16_t> wordW(wide ? TRV_DECODER_WORDW_BYTES : 2);
  if (!word || !wordW) return kTrvErrNoMemory;
  MemMove(word.get(), x->word, TRV_DECODER_WORD_BYTES);
  if (wide) MemMove(wordW.get(), x->wordW, TRV_DECODER_WORDW_BYTES);
  const int rc = wide ? ExtractorGetInfoNameW(x, int32_t(k & 0xFF)) : ExtractorGetInfoName(x, int32_t(k & 0xFF));
  if (rc == kTrvOk) {
    copyBounded(ctx->resultWord, x->word, kWordUnits);
    if (wide) copyBounded(ctx->resultWordW, x->wordW, kWordUnits);
  }
  MemMove(x->word, word.get(), TRV_DECODER_WORD_BYTES);
  if (wide) MemMove(x->wordW, wordW.get(), TRV_DECODER_WORDW_BYTES);
  return rc;
}

}  // namespace

extern "C" {

TRV_API uint32_t MergeGetDictIDByTranslationIndex(MergeContext *ctx, uint32_t j) {
  if (!ready(ctx) || j >= ctx->translationCount) return 0;
  const int32_t d = memberOf(ctx, ctx->groups[0], j);
  return d < 0 ? 0 : ctx->dictionaries[d].dictId;
}

TRV_API int MergeTestWord(MergeContext *ctx, int32_t index, uint32_t *dictId) {
  uint32_t ignored;
  if (!dictId) dictId = &ignored;
  *dictId = 0;
  if (!ctx) return kTrvErrNullContext;
  if (!ready(ctx)) return kTrvErrMergeNotReady;
  if (index < 0 || index >= ctx->wordCount) return kTrvErrIndexRange;
  const int rc = ctx->isUnicode ? wordByIndex<uint16_t>(ctx, index, nullptr, nullptr)
                                : wordByIndex<uint8_t>(ctx, index, nullptr, nullptr);
  if (rc != kTrvOk) return rc;
  const int64_t j = int64_t(index) - ctx->currentIndex;
  if (j < 0 || j >= ctx->translationCount) return kTrvErrIndexRange;
  const int32_t d = memberOf(ctx, ctx->groups[0], uint32_t(j));
  if (d < 0) return kTrvErrTranslationRange;
  *dictId = ctx->dictionaries[d].dictId;
  return kTrvOk;
}

TRV_API int MergeGetCurrentTranslation(MergeContext *ctx, uint32_t j, uint32_t *dictIndex) {
  if (!ctx) return kTrvErrNullContext;
  if (!ready(ctx)) return kTrvErrMergeNotReady;
  const int32_t d = memberOf(ctx, ctx->groups[0], j);
  if (d < 0) return kTrvErrTranslationRange;
  ExtractorContext *x = &ctx->dictionaries[d];
  const int32_t index = ctx->isUnicode && x->filterState ? x->secondaryIndex : x->wordIndex;
  bool gotWord = false;
  if (const int rc = deliver(ctx, x, index, gotWord); rc != kTrvOk) {
    // A translation broken off leaves the member before its entry; the next
    // step would hand the entry out again. Put it back on the entry.
    if (!(ctx->isUnicode && x->filterState)) {
      if (x->wordIndex == index - 1) ExtractorRestoreAfterBreakTranslation(x);
      // A decode that failed elsewhere (or a restore that could not be
      // made) may leave it anywhere: decode the entry again, word only.
      if (x->wordIndex != index) reposition(ctx, x, index);
    }
    return rc;
  }
  if (!gotWord) return kTrvErrNoWordLeft;
  if (dictIndex) *dictIndex = uint32_t(d);
  return kTrvOk;
}

TRV_API int MergeGetTranslation(MergeContext *ctx, const MergeState *state, uint32_t j, uint32_t *dictIndex) {
  if (!ctx) return kTrvErrNullContext;
  if (!state) return kTrvErrNullState;
  if (!ready(ctx)) return kTrvErrMergeNotReady;
  if (!state->groups || !state->indexes) return kTrvErrNullState;
  const int32_t d = memberOf(ctx, state->groups[0], j);
  if (d < 0) return kTrvErrTranslationRange;
  ExtractorContext *x = &ctx->dictionaries[d];
  const bool wide = ctx->isUnicode != 0;
  const bool secondary = wide && x->filterState != 0 && x->secondaryText && x->secondaryTextW;
  // The entry texts: the headword's (prefix source of the next headword
  // decode, which a secondary item's translation moves too) and the item's.
  HeldBlock<uint8_t> savedWord(TRV_DECODER_WORD_BYTES), savedItem(secondary ? TRV_DECODER_WORD_BYTES : 1);
  HeldBlock<uint16_t> savedWordW(TRV_DECODER_WORDW_BYTES), savedItemW(secondary ? TRV_DECODER_WORDW_BYTES : 2);
  if (!savedWord || !savedItem || !savedWordW || !savedItemW) return kTrvErrNoMemory;
  MemMove(savedWord.get(), x->word, TRV_DECODER_WORD_BYTES);
  MemMove(savedWordW.get(), x->wordW, TRV_DECODER_WORDW_BYTES);
  if (secondary) {
    MemMove(savedItem.get(), x->secondaryText, TRV_DECODER_WORD_BYTES);
    MemMove(savedItemW.get(), x->secondaryTextW, TRV_DECODER_WORDW_BYTES);
  }
  // The reading position: counters, item starts and stream addresses (and
  // the value range of a secondary item, which its next step builds on).
  const int32_t wordIndex = x->wordIndex, articleIndex = x->articleIndex;
  const uint32_t articleStart = x->articleStream.start, wordStart = x->wordStream.start;
  const uint32_t articleAt = streamAddress(&x->articleStream), wordAt = streamAddress(&x->wordStream);
  const int32_t secondaryIndex = x->secondaryIndex, firstValue = x->firstValue, valueCount = x->valueCount;
  const uint32_t itemStart = x->secondaryTextStream.start;
  const uint32_t secondaryAt = secondary ? streamAddress(&x->secondaryTextStream) : 0;
  bool gotWord = false;
  // A failed or broken-off delivery moved the member too: restore first.
  const int delivered = deliver(ctx, x, state->indexes[d], gotWord);
  if (secondary) {
    if (const int rc = ExtractorGoTo(x, &x->secondaryTextStream, secondaryAt); rc != kTrvOk) return rc;
    x->secondaryTextStream.start = itemStart;
    x->secondaryIndex = secondaryIndex;
    x->firstValue = firstValue;
    x->valueCount = valueCount;
  }
  // A secondary item's translation decodes a headword too.
  x->articleStream.start = articleStart;
  x->wordStream.start = wordStart;
  if (const int rc = ExtractorGoTo(x, &x->articleStream, articleAt); rc != kTrvOk) return rc;
  if (x->version > 614) {
    if (const int rc = ExtractorGoTo(x, &x->wordStream, wordAt); rc != kTrvOk) return rc;
  }
  x->wordIndex = wordIndex;
  x->articleIndex = articleIndex;
  MemMove(x->word, savedWord.get(), TRV_DECODER_WORD_BYTES);
  MemMove(x->wordW, savedWordW.get(), TRV_DECODER_WORDW_BYTES);
  if (secondary) {
    MemMove(x->secondaryText, savedItem.get(), TRV_DECODER_WORD_BYTES);
    MemMove(x->secondaryTextW, savedItemW.get(), TRV_DECODER_WORDW_BYTES);
  }
  if (delivered != kTrvOk) return delivered;
  if (!gotWord) return kTrvErrNoWordLeft;
  if (dictIndex) *dictIndex = uint32_t(d);
  return kTrvOk;
}

TRV_API int32_t MergeGetNumberOfAdditionalEntries(MergeContext *ctx, uint32_t index) {
  if (!ctx || !ctx->dictionaries || index >= ctx->dictionaryCount) return -1;
  return ctx->dictionaries[index].infoCount;
}

TRV_API int MergeGetAdditionalEntryW(MergeContext *ctx, uint32_t index, uint32_t k) {
  if (!ctx) return kTrvErrNullContext;
  if (!ctx->dictionaries || index >= ctx->dictionaryCount) return kTrvErrDictionaryIndex;
  return ExtractorGetInfoTextW(&ctx->dictionaries[index], int32_t(k & 0xFF));
}

TRV_API int MergeGetAdditionalEntry(MergeContext *ctx, uint32_t index, uint32_t k) {
  if (!ctx) return kTrvErrNullContext;
  if (!ctx->dictionaries || index >= ctx->dictionaryCount) return kTrvErrDictionaryIndex;
  return ExtractorGetInfoText(&ctx->dictionaries[index], int32_t(k & 0xFF));
}

TRV_API int MergeGetAdditionalWordW(MergeContext *ctx, uint32_t index, uint32_t k, const uint16_t **out) {
  const uint16_t *ignored;
  if (!out) out = &ignored;
  *out = nullptr;
  if (!ctx) return kTrvErrNullContext;
  if (!ctx->dictionaries || index >= ctx->dictionaryCount) return kTrvErrDictionaryIndex;
  if (!ctx->resultWord || !ctx->resultWordW) return kTrvErrMergeNotReady;
  if (const int rc = infoName(ctx, index, k, true); rc != kTrvOk) return rc;
  *out = ctx->resultWordW;
  return kTrvOk;
}

TRV_API int MergeGetAdditionalWord(MergeContext *ctx, uint32_t index, uint32_t k, const uint8_t **out) {
  const uint8_t *ignored;
  if (!out) out = &ignored;
  *out = nullptr;
  if (!ctx) return kTrvErrNullContext;
  if (!ctx->dictionaries || index >= ctx->dictionaryCount) return kTrvErrDictionaryIndex;
  if (!ctx->resultWord) return kTrvErrMergeNotReady;
  if (const int rc = infoName(ctx, index, k, false); rc != kTrvOk) return rc;
  *out = ctx->resultWord;
  return kTrvOk;
}

}  // extern "C"
