// The dictionary-level fuzzy search: every word of the list offered to a
// fuzzy search context, or the dictionary's own packed list when it has one.
#include "decoder/DecoderInternal.h"
#include "tarvik/fuzzy.h"

namespace trv::decoder {
namespace {

// The stop flag is written by another thread; read it afresh before each word.
bool stopped(FuzzySearchContext *state) { return __atomic_load_n(&state->stop, __ATOMIC_RELAXED) != 0; }

// Owns the two halves a word is split into.
struct SplitBuffers {
  uint16_t *first = static_cast<uint16_t *>(MemPtrNew(TRV_DECODER_WORDW_BYTES));
  uint16_t *second = static_cast<uint16_t *>(MemPtrNew(TRV_DECODER_WORDW_BYTES));
  SplitBuffers() = default;
  SplitBuffers(const SplitBuffers &) = delete;
  SplitBuffers &operator=(const SplitBuffers &) = delete;
  ~SplitBuffers() {
    MemPtrFree(first);
    MemPtrFree(second);
  }
};

int walkWide(ExtractorContext *ctx, FuzzySearchContext *state, void *data, int32_t offset, FuzzyProgress progress,
             void *user) {
  SplitBuffers parts;
  if (!parts.first || !parts.second) return kTrvErrNoMemory;
  const int32_t tag = int32_t(ctx->dictId);
  for (uint32_t i = 0; i < ctx->wordCount && i <= uint32_t(INT32_MAX) && !stopped(state); ++i) {
    if (const int rc = wordByIndex(ctx, int32_t(i), TRV_DECODE_WORD, true); rc != kTrvOk) return rc;
    const uint16_t *word = ctx->wordW;
    if (!word) return kTrvErrNullArgument;
    // Each half of a "word<TAB>variant" entry is scored; the whole entry is recorded.
    StrWSplitByDelimiter(word, parts.first, parts.second);
    const int32_t wordLength = int32_t(StrWLen(word)) + 1;
    FuzzySearchCandidateW(state, parts.first, int32_t(StrWLen(parts.first)) + 1, word, wordLength, tag);
    if (parts.second[0])
      FuzzySearchCandidateW(state, parts.second, int32_t(StrWLen(parts.second)) + 1, word, wordLength, tag);
    if (progress) {
      if (const int rc = progress(data, int32_t(uint32_t(offset) + i), 0, user); rc != 0) return rc;
    }
  }
  return kTrvOk;
}

int walkBytes(ExtractorContext *ctx, FuzzySearchContext *state) {
  const int32_t tag = int32_t(ctx->dictId);
  for (uint32_t i = 0; i < ctx->wordCount && i <= uint32_t(INT32_MAX) && !stopped(state); ++i) {
    const uint8_t *word = nullptr;
    if (const int rc = ExtractorGetWordByIndex(ctx, int32_t(i), TRV_DECODE_WORD, &word); rc != kTrvOk) return rc;
    if (!word) return kTrvErrNullArgument;
    FuzzySearchCandidate(state, word, int32_t(StrLen(reinterpret_cast<const char *>(word))) + 1, tag);
  }
  return kTrvOk;
}

}  // namespace
}  // namespace trv::decoder

using namespace trv::decoder;

TRV_API int ExtractorFuzzySearch(ExtractorContext *ctx, FuzzySearchContext *state, int32_t packedRequired,
                                 void *progressData, int32_t indexOffset, FuzzyProgress progress, void *user) {
  if (!ctx) return kTrvErrNullContext;
  if (!state) return kTrvErrNullArg;
  if (ctx->hasPackedWordList) return FuzzySearchByZLIBWordlist(ctx, state);
  if (packedRequired) return kTrvErrNoPackedList;
  if (state->isWide) return walkWide(ctx, state, progressData, indexOffset, progress, user);
  return walkBytes(ctx, state);
}
