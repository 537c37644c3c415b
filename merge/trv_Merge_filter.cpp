// Filters over every member (the secondary index standing in for the
// headword list) with the merge recounted after a change, and the language
// tests of typed text.
#include "merge/MergeInternal.h"

using namespace trv;
using namespace trv::merge;

namespace {

// The first character lands in the lowest byte, so "russ" (0x72 0x75 0x73 0x73) becomes
// 0x73737572. The array bound of 5 admits only literals of four characters plus the terminator.
constexpr uint32_t code(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}
constexpr uint32_t kRuss = code("russ"), kBulg = code("bulg"), kGree = code("gree"), kArab = code("arab"),
                   kHebr = code("hebr"), kJapa = code("japa"), kChin = code("chin");

// Must follow a change of filter state: the count, the cached positions and the groups all
// describe the lists that were active before it.
void recount(MergeContext *ctx) {
  int64_t words = 0;
  for (uint32_t d = 0; d < ctx->dictionaryCount; ++d) {
    ExtractorContext *x = &ctx->dictionaries[d];
    // A word held by three members counts three times here, matching the merged index, which
    // advances by the number of members in a group.
    words += x->filterState ? x->secondaryCount : x->wordCount;
    // Whatever the secondary text stream recorded belongs to the old list.
    x->secondaryTextStream.start = kUnknownStart;
  }
  ctx->wordCount = words > INT32_MAX ? INT32_MAX : int32_t(words);
  MergeCacheClear(ctx);
  // The groups stood for words of the old lists: without them (and with no
  // translations counted) the next positioning starts afresh instead of
  // walking on from there. The current index and words stay.
  MemSet(ctx->groups, ctx->dictionaryCount * 4u, 0);
  // Zero also fails the test for a count of 1 by which wordByIndex recognises a list standing
  // before its first word, even when the current index is -1.
  ctx->translationCount = 0;
}

// One bit per UTF-16 unit, lowest bit first: 0x416 is bit 6 of byte 0x82. The bitmap must span
// 8192 bytes to cover all units.
bool bitSet(const uint8_t *bitmap, uint16_t u) { return bitmap[u >> 3] & (1u << (u & 7)); }

}  // namespace

extern "C" {

TRV_API int MergeGetFilterState(MergeContext *ctx, int32_t *out) {
  if (!ctx) return kTrvErrNullContext;
  if (!out) return kTrvErrNullArgument;
  *out = 0;
  if (!ready(ctx)) return kTrvErrMergeNotReady;
  // Each pass overwrites the value, so the last member's state is the one reported.
  for (uint32_t d = 0; d < ctx->dictionaryCount; ++d) *out = ctx->dictionaries[d].filterState;
  return kTrvOk;
}

TRV_API int MergeSetFilterState(MergeContext *ctx, const int32_t *state) {
  if (!ctx) return kTrvErrNullContext;
  if (!state) return kTrvErrNullArgument;
  if (!ready(ctx)) return kTrvErrMergeNotReady;
  for (uint32_t d = 0; d < ctx->dictionaryCount; ++d) {
    if (const int rc = ExtractorSetFilterState(&ctx->dictionaries[d], state); rc != kTrvOk) return rc;
  }
  recount(ctx);
  return kTrvOk;
}

TRV_API int MergeDoFilter(MergeContext *ctx, const uint16_t *text, int32_t *changed) {
  if (!ctx) return kTrvErrNullContext;
  if (!changed) return kTrvErrNullArgument;
  *changed = 0;
  if (!ready(ctx)) return kTrvErrMergeNotReady;
  for (uint32_t d = 0; d < ctx->dictionaryCount; ++d) {
    int32_t one = 0;
    if (const int rc = ExtractorDoFilter(&ctx->dictionaries[d], text, &one); rc != kTrvOk) return rc;
    *changed |= one;
  }
  // A change in one member is enough, because the merged count sums over all of them.
  if (*changed == 1) recount(ctx);
  return kTrvOk;
}

// Writes *out only for Chinese or Japanese with state 0 or 1. In other cases it returns kTrvOk
// with *out untouched, so the caller has to preset it.
TRV_API int MergeGetLanguageTypeByFilter(MergeContext *ctx, uint8_t *out) {
  if (!ctx) return kTrvErrNullContext;
  if (!out) return kTrvErrNullArgument;
  int32_t state = 0;
  if (const int rc = MergeGetFilterState(ctx, &state); rc != kTrvOk) return rc;
  if (ctx->thisLanguage == kChin) {
    if (state == 0) *out = 0;
    if (state == 1) *out = 5;
  } else if (ctx->thisLanguage == kJapa) {
    if (state == 0 || state == 1) *out = 0;
  }
  return kTrvOk;
}

// Returns how many units of text fit the language, not a yes or no: the text fits entirely when
// the result equals its length. Side 0 tests against this language, any other value against the
// pair language; -1 means a null argument or a missing table.
TRV_API int32_t MergeTestStringForLanguageW(MergeContext *ctx, const uint16_t *text, int32_t side) {
  if (!ctx || !text) return -1;
  const uint32_t l = side == 0 ? ctx->thisLanguage : ctx->pairLanguage;
  // Units up to 0x40 (spaces, digits, common punctuation) count for every language. With the
  // Russian range, 0x414 0x430 0x21 gives 3, while a Latin letter adds nothing.
  auto range = [&](uint16_t lo, uint16_t hi) {
    int32_t n = 0;
    for (const uint16_t *p = text; *p; ++p) n += (*p >= lo && *p <= hi) || *p <= 0x40;
    return n;
  };
  if (l == kRuss || l == kBulg) return range(0x400, 0x451);
  if (l == kGree) return range(0x374, 0x3F3);
  if (l == kArab) return range(0x60C, 0x6F9);
  if (l == kHebr) return range(0x591, 0x5F4);
  int32_t n = 0;
  if (ctx->isUnicode) {
    const uint8_t *bitmap = side == 0 ? ctx->thisSymbolBitmap : ctx->pairSymbolBitmap;
    if (!bitmap) return -1;
    for (const uint16_t *p = text; *p; ++p) {
      const uint16_t u = *p;
      if (u <= 0x40) {
        ++n;
        continue;
      }
      // For Japanese, Latin letters count without asking the bitmap, except l, q and x in either
      // case, which the bitmap decides. Setting bit 0x20 folds case: 'L' 0x4C becomes 0x6C.
      if (l == kJapa && ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) {
        const uint16_t c = u | 0x20;
        if (c != 'l' && c != 'q' && c != 'x') {
          ++n;
          continue;
        }
      }
      n += bitSet(bitmap, u);
    }
    return n;
  }
  // In a byte merge the text is still UTF-16, so each unit is first mapped back to a byte through
  // the table.
  const auto *table = static_cast<const uint8_t *>(side == 0 ? ctx->thisUnicodeTable : ctx->pairUnicodeTable);
  const uint8_t *symbols = side == 0 ? ctx->thisSymbols : ctx->pairSymbols;
  if (!table || !symbols) return -1;
  for (const uint16_t *p = text; *p; ++p) {
    const uint16_t u = *p;
    if (u <= 0x40) {
      ++n;
      continue;
    }
    for (uint32_t b = 0; b < 256; ++b) {
      // Entries are four bytes apart and the unit sits in the first two, low byte first. The first
      // byte value that maps to the unit decides; a unit without an entry adds nothing.
      if (uint16_t(table[4 * b] | table[4 * b + 1] << 8) != u) continue;
      n += symbols[b] != 0;
      break;
    }
  }
  return n;
}

// The byte counterpart looks each byte up directly. Low characters get no exemption here: a space
// counts only if the symbol table marks it.
TRV_API int32_t MergeTestStringForLanguage(MergeContext *ctx, const uint8_t *text, int32_t side) {
  if (!ctx || !text) return -1;
  const uint8_t *symbols = side == 0 ? ctx->thisSymbols : ctx->pairSymbols;
  if (!symbols) return -1;
  int32_t n = 0;
  for (const uint8_t *p = text; *p; ++p) n += symbols[*p] != 0;
  return n;
}

}  // extern "C"
