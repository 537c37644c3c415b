// The secondary index (a second sorted list of keys, each naming words of the
// main list) and the headword index.
#include "decoder/FastPath.h"

namespace trv::decoder {
namespace {

// Reads a fixed-width number at index i of a stream of such numbers.
int readAt(ExtractorContext *ctx, CompressedData *s, uint64_t i, uint32_t bits, uint32_t &v) {
  // The product is formed in 64 bits, so a large index does not wrap before seekBit tests it.
  // Number 5 of a 12-bit stream starts at bit 60, which is byte 7, bit 4.
  if (const int rc = seekBit(ctx, s, i * bits); rc != kTrvOk) return rc;
  return readBits(ctx, s, bits, v);
}

}  // namespace

// Seeks countStream anew for each read, so its position carries nothing from one call to the next.
// On failure count keeps its old value.
int secondaryItemCount(ExtractorContext *ctx, uint32_t item, int32_t &count) {
  uint32_t v;
  if (const int rc = readAt(ctx, &ctx->countStream, item, ctx->countBits, v); rc != kTrvOk) return rc;
  count = int32_t(v);
  return kTrvOk;
}

// Items are front coded: a prefix byte tells how much of the previous text stays, and the suffix
// is decoded over the rest. So secondaryText must still hold the previous item, or what
// jumpSecondary put there. With "abcd" held, a prefix of 3 and the suffix "xy" give "abxy".
int nextSecondary(ExtractorContext *ctx) {
  CompressedData *s = &ctx->secondaryTextStream;
  uint8_t prefix[8];
  if (const int rc = decodeTree(ctx, &ctx->secondaryPrefixTree, s, prefix, sizeof prefix, true, nullptr); rc != kTrvOk)
    return rc;
  const uint32_t n = prefix[0];
  // The kept length is stored plus one, so 1 keeps nothing and 0 is invalid. More cannot be kept
  // than the previous text has.
  if (n == 0 || n - 1 > boundedLength(ctx->secondaryText, kWordBytes)) return kTrvErrDictBadPrefix;
  uint8_t *suffix = ctx->secondaryText + (n - 1);
  // The room shrinks by the kept bytes, so that prefix and suffix together stay within kWordBytes.
  if (const int rc = decodeTree(ctx, &ctx->secondaryTree, s, suffix, kWordBytes - (n - 1), true, nullptr);
      rc != kTrvOk) {
    *suffix = 0;  // a terminated text again, as the words keep theirs
    return rc;
  }
  ctx->secondaryIndex = int32_t(uint32_t(ctx->secondaryIndex) + 1);
  // This must come before valueCount is overwritten: the values of an item start where those of
  // the item just left end. A first value of 10 with a count of 3 moves on to 13.
  ctx->firstValue = int32_t(uint32_t(ctx->firstValue) + uint32_t(ctx->valueCount));
  if (const int rc = secondaryItemCount(ctx, uint32_t(ctx->secondaryIndex), ctx->valueCount); rc != kTrvOk) return rc;
  StrUTF8_2_UTF16(ctx->secondaryTextW, ctx->secondaryText);
  return kTrvOk;
}

namespace {

// Tests ctx too, so that the exported searches can call it before anything else.
int checkSecondary(const ExtractorContext *ctx) {
  if (!ctx) return kTrvErrNullArg;
  if (!ctx->hasSecondaryIndex) return kTrvErrNoSecondaryIndex;
  if (!ctx->secondaryQuick.data || !ctx->secondaryText) return kTrvErrNullArg;
  return kTrvOk;
}

}  // namespace

// Steps forward only; an item at or past a is left as it is. The comparison in 64 bits keeps a
// count of 0 from wrapping: the limit is then -1 and nothing is decoded.
int stepSecondaryTo(ExtractorContext *ctx, int64_t a) {
  while (ctx->secondaryIndex < a && int64_t(ctx->secondaryIndex) < int64_t(ctx->secondaryCount) - 1) {
    if (const int rc = nextSecondary(ctx); rc != kTrvOk) return rc;
  }
  return kTrvOk;
}

int walkSecondaryToText(ExtractorContext *ctx, const uint16_t *text) {
  const void *table = searchTable(ctx);
  // One item is decoded before the first comparison, because after a jump the text held is the
  // entry's and not yet a decoded item. The walk also stops at the last item, even if that is
  // still before the text.
  do {
    if (const int rc = nextSecondary(ctx); rc != kTrvOk) return rc;
  } while (int16_t(StrWCMP(text, ctx->secondaryTextW, table)) > 0 &&
           int64_t(ctx->secondaryIndex) < int64_t(ctx->secondaryCount) - 1);
  return kTrvOk;
}

// Leaves the state one step before the entry's item, so that nextSecondary lands on it. A negative
// k means the start of the list, with an empty text and address 0.
int jumpSecondary(ExtractorContext *ctx, int32_t k) {
  uint32_t item = 0, address = 0;
  ctx->firstValue = 0;
  ctx->secondaryTextW[0] = 0;
  if (k >= 0) {
    const uint8_t *e = secondaryEntry(ctx, uint32_t(k));
    item = le32(e + sqa::kItemNumber);
    ctx->firstValue = int32_t(le32(e + sqa::kFirstValue));
    address = le32(e + sqa::kTextAddress);
    quickTextW(e + sqa::kText, ctx->secondaryTextW);
  }
  ctx->secondaryIndex = int32_t(item) - 1;
  // The entry's text serves as the previous text of the first item decoded, and prefixes count
  // UTF-8 bytes, so this form has to be set as well.
  StrUTF16_2UTF8(ctx->secondaryText, ctx->secondaryTextW);
  if (const int rc = goTo(ctx, &ctx->secondaryTextStream, address); rc != kTrvOk) return rc;
  if (const int rc = secondaryItemCount(ctx, item, ctx->valueCount); rc != kTrvOk) return rc;
  // nextSecondary will add valueCount again. For an entry with item 40, first value 100 and count
  // 3, the state is index 39 and first value 97; the next step gives 40 and 100.
  ctx->firstValue = int32_t(uint32_t(ctx->firstValue) - uint32_t(ctx->valueCount));
  return kTrvOk;
}

}  // namespace trv::decoder

using namespace trv;
using namespace trv::decoder;

extern "C" {

// Stepping uses no sample points, so secondaryQuick is not required here.
TRV_API int ExtractorGetNextSI(ExtractorContext *ctx) {
  if (!ctx) return kTrvErrNullArg;
  if (!ctx->hasSecondaryIndex) return kTrvErrNoSecondaryIndex;
  if (!ctx->secondaryText) return kTrvErrNullArg;
  return nextSecondary(ctx);
}

TRV_API int ExtractorGetSIByIndex(ExtractorContext *ctx, int32_t a) {
  if (const int rc = checkSecondary(ctx); rc != kTrvOk) return rc;
  if (a < 0 || uint32_t(a) >= ctx->secondaryCount) return kTrvErrIndexRange;
  if (a == ctx->secondaryIndex) return kTrvOk;
  const uint32_t n = secondaryEntries(ctx);
  int32_t entry = -1;
  // The items from `from` up to, but without, `to` are those reached from the chosen entry before
  // the next one begins.
  uint32_t from = 0, to = ctx->secondaryCount;
  if (n > 0) {
    bool before;
    const uint32_t lo = lowerBound(
        n,
        [&](uint32_t k) {
          const uint32_t item = le32(secondaryEntry(ctx, k) + sqa::kItemNumber);
          return uint32_t(a) > item ? 1 : uint32_t(a) == item ? 0 : -1;
        },
        &before);
    if (!before) {
      entry = int32_t(lo);
      from = le32(secondaryEntry(ctx, lo) + sqa::kItemNumber);
      if (lo + 1 < n) to = le32(secondaryEntry(ctx, lo + 1) + sqa::kItemNumber);
    } else {
      to = le32(secondaryEntry(ctx, 0) + sqa::kItemNumber);
    }
  }
  // Walk on from the current item when it lies between the entry and a.
  const int32_t at = ctx->secondaryIndex;
  // With entries at items 0, 64 and 128 and a = 100, the range is 64 to 127. A current item of 80
  // is walked on from; 50 or 110 means a jump back to item 64.
  const bool inRange = at >= 0 && at < a && uint32_t(at) >= from && uint32_t(at) < to;
  // kDeclined hands the work to the general path below; any other value is the final result.
  if (const int rc = fastSecondaryByIndex(ctx, a, entry, inRange); rc != kDeclined) return rc;
  if (!inRange) {
    if (const int rc = jumpSecondary(ctx, entry); rc != kTrvOk) return rc;
  }
  return stepSecondaryTo(ctx, a);
}

TRV_API int ExtractorGetSIByText(ExtractorContext *ctx, const uint16_t *text) {
  if (!text) return kTrvErrNullArg;
  if (const int rc = checkSecondary(ctx); rc != kTrvOk) return rc;
  const uint32_t n = secondaryEntries(ctx);
  // Stays -1, the start of the list, when there are no entries or the text sorts before the first
  // one.
  int32_t entry = -1;
  if (n > 0) {
    bool before;
    uint16_t units[quick::kTextUnits + 1];
    const void *table = searchTable(ctx);
    const uint32_t lo = lowerBound(
        n,
        [&](uint32_t k) {
          quickTextW(secondaryEntry(ctx, k) + sqa::kText, units);
          return int(int16_t(StrWCMP(text, units, table)));
        },
        &before);
    if (!before) entry = int32_t(lo);
  }
  if (const int rc = fastSecondaryByText(ctx, text, entry); rc != kDeclined) return rc;
  if (const int rc = jumpSecondary(ctx, entry); rc != kTrvOk) return rc;
  return walkSecondaryToText(ctx, text);
}

// Each output is optional. The text is ctx's own buffer, which the next step or jump overwrites.
TRV_API int ExtractorGetCurrentSI(ExtractorContext *ctx, int32_t *index, const uint16_t **text, int32_t *count) {
  if (!ctx) return kTrvErrNullArg;
  if (!ctx->hasSecondaryIndex) return kTrvErrNoSecondaryIndex;
  if (ctx->secondaryIndex < 0) return kTrvErrIndexRange;
  if (index) *index = ctx->secondaryIndex;
  if (text) *text = ctx->secondaryTextW;
  if (count) *count = ctx->valueCount;
  return kTrvOk;
}

TRV_API int ExtractorGetCurrentSIValue(ExtractorContext *ctx, int32_t number, int32_t *out) {
  if (!ctx || !out) return kTrvErrNullArg;
  if (!ctx->hasSecondaryIndex) return kTrvErrNoSecondaryIndex;
  if (ctx->secondaryIndex < 0 || number < 0 || number >= ctx->valueCount) return kTrvErrIndexRange;
  uint32_t v;
  // Values of all items lie in one stream, so number counts from the item's first value: 100 and
  // number 2 read value 102.
  const uint64_t at = uint64_t(uint32_t(ctx->firstValue)) + uint32_t(number);
  if (const int rc = readAt(ctx, &ctx->valueStream, at, ctx->linkIndexBits, v); rc != kTrvOk) return rc;
  *out = int32_t(v);
  return kTrvOk;
}

TRV_API int ExtractorGetSICount(ExtractorContext *ctx, int32_t index, int32_t *out) {
  if (!ctx || !out) return kTrvErrNullArg;
  if (!ctx->hasSecondaryIndex) return kTrvErrNoSecondaryIndex;
  return secondaryItemCount(ctx, uint32_t(index), *out);
}

// An index out of range also stores -1, while a failed read leaves the output alone.
TRV_API int ExtractorGetHeadwordIndex(ExtractorContext *ctx, int32_t index, int32_t *out) {
  if (!ctx || !out) return kTrvErrNullArg;
  if (!ctx->hasHeadwordIndex) return kTrvErrNoHeadwordIndex;
  if (index < 0 || uint32_t(index) >= ctx->wordCount) {
    *out = -1;
    return kTrvErrIndexRange;
  }
  uint32_t v;
  if (const int rc = readAt(ctx, &ctx->headwordIndexStream, uint32_t(index), ctx->headwordIndexBits, v); rc != kTrvOk)
    return rc;
  *out = int32_t(v);
  return kTrvOk;
}

}  // extern "C"
