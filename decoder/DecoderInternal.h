// Shared pieces of the dictionary decoder: views of the loaded resources (in
// host order after open), the stream primitives, the room-carrying twins of
// the exported decoders and the one lower-bound search.
#ifndef TARVIK_DECODER_INTERNAL_H
#define TARVIK_DECODER_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "decoder/DictFormat.h"
#include "support/byte_order.h"
#include "support/held.h"
#include "tarvik/container.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tarvik/support.h"

namespace trv::decoder {

using namespace trv::dict;

static_assert(kPieceDeliveredBytes == TRV_DECODER_PIECE_BUFFER_BYTES && kPieceBytes == TRV_DECODER_PIECE_BYTES);

// Unaligned host-order reads of fields converted at open.
inline uint32_t hostU32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void putHostU32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// A tree resource as checked at open: header fields and the body bounds.
struct TreeView {
  const uint8_t *res;
  uint32_t length;
  uint32_t kind() const { return hostU32(res + tree::kKind); }
  uint32_t mask() const { return hostU32(res + tree::kOffsetMask); }
  uint8_t codePage() const { return res[tree::kCodePage]; }
  uint8_t nodeSize() const { return res[tree::kNodeSize]; }
  uint8_t linkType() const { return res[tree::kLinkType]; }
  const uint8_t *body() const { return res + kTreeHeaderSize; }
  uint32_t bodyLength() const { return length - kTreeHeaderSize; }
  bool isCoded() const { return kind() != kLinkTree && kind() != kLiteralTree; }
  static TreeView of(const ResourceHandle *h) { return {h->data, h->length}; }
};

// The length of a text that ends at its terminator or at the end of its
// room, whichever comes first (a tree header's affix texts may fill theirs).
inline uint32_t boundedLength(const uint8_t *text, uint32_t size) {
  uint32_t n = 0;
  while (n < size && text[n]) ++n;
  return n;
}

// ---- Streams ------------------------------------------------------------------

// The bit address of the next unread bit (0 when no page is held).
inline uint32_t currentAddress(const CompressedData *s) {
  if (s->bitCount) return (s->page << 18) + ((s->position - 1) << 3) + (8u - s->bitCount);
  if (!s->current.block) return 0;
  return (s->page << 18) + (s->position << 3);
}
inline void setStart(CompressedData *s) { s->start = currentAddress(s); }
void openStream(CompressedData *s, uint32_t type);
void releasePage(ResourceHandle *h);

// Positions s at a bit address (no special meaning for 0xFFFFFFFF).
int goTo(ExtractorContext *ctx, CompressedData *s, uint32_t address);
// Positions s at a bit index of its stream, refusing one beyond 32 bits.
int seekBit(ExtractorContext *ctx, CompressedData *s, uint64_t bit);
// Moves s to byte 0 of the page after its current one (taking `next` when it
// holds that page).
int nextPage(ExtractorContext *ctx, CompressedData *s);
// Reads n bits (n <= 32) into v, first most significant.
int readBits(ExtractorContext *ctx, CompressedData *s, uint32_t n, uint32_t &v);
// Skips n bits.
int skipBits(ExtractorContext *ctx, CompressedData *s, uint32_t n);

// The exact state of a stream, to be put back after a nested decode.
struct StreamMark {
  uint32_t page, position, start;
  uint8_t bits, bitCount;
  bool held;
};
StreamMark mark(const CompressedData *s);
int restore(ExtractorContext *ctx, CompressedData *s, const StreamMark &m);

// ---- Trees ------------------------------------------------------------------

// The checks made once at open. Each returns 0 or kTrvErrDictBadTree /
// kTrvErrDictBadFastTable.
int checkTree(const ResourceHandle *tree);
int checkFastTable(const ResourceHandle *fast, const ResourceHandle *tree);

// Decodes one string into out (room bytes, terminator included) when write is
// set; the stream advances the same way otherwise, and the room bounds both.
int decodeTree(ExtractorContext *ctx, const ResourceHandle *tree, CompressedData *s, uint8_t *out, uint32_t room,
               bool write, const ResourceHandle *fast);
int decodeLink(ExtractorContext *ctx, const ResourceHandle *tree, CompressedData *s, uint8_t *out, uint32_t room,
               bool write);
// The room of a buffer of ctx that out points into, else the piece size.
uint32_t roomAt(const ExtractorContext *ctx, const uint8_t *out);

inline const ResourceHandle *fastOf(const ExtractorContext *ctx, uint32_t tree) {
  const ResourceHandle *f = ctx->fastTrees ? &ctx->fastTrees[tree] : nullptr;
  return f && f->block ? f : nullptr;
}

// ---- Words ------------------------------------------------------------------

inline bool wordStreamVersion(const ExtractorContext *ctx) { return ctx->version >= kWordStreamVersion; }
inline uint32_t quickEntries(const ExtractorContext *ctx) { return ctx->quickIndexCount & 0xFFFF; }
inline uint32_t quickSize(const ExtractorContext *ctx) { return quickEntrySize(ctx->isUnicode, ctx->version); }
inline const uint8_t *quickEntry(const ExtractorContext *ctx, uint32_t k) {
  return ctx->quickIndex.data + k * quickSize(ctx);
}

// The next word (wide: also wordW, the W operations' rules).
int decodeNext(ExtractorContext *ctx, int32_t type, bool wide);
// wide: the word also into wordW, the W operations' rules.
int wordByIndex(ExtractorContext *ctx, int32_t index, int32_t type, bool wide = false);
// The quick-access entry wordByIndex starts from for word a: the last whose
// number is not above it (-1 when the first is).
int32_t entryForNumber(const ExtractorContext *ctx, int32_t a);
// Both streams just before the word of that entry (-1: before word 0).
int jumpForNumber(ExtractorContext *ctx, int32_t k);
// From a jump on: the words up to a, the last of type `type`, those before
// it passed as the type allows (wordByIndex's walk).
int walkToIndex(ExtractorContext *ctx, int32_t a, int32_t type, bool wide);
// Main list: just before the word of quick-access entry k (-1: before word
// 0); the translation stream too when `article`, else only its jump tested.
int jumpMain(ExtractorContext *ctx, int32_t k, bool article);
// From a jump on: words (type 2) until one is not before the text (exactly
// one of text, textW) or the list ends.
int walkToText(ExtractorContext *ctx, const uint8_t *text, const uint16_t *textW);
// The compare of a text with quick-access entry k's text, as the plain
// search makes it (> 0: the text is after it).
int compareQuick(const ExtractorContext *ctx, uint32_t k, const uint8_t *text, const uint16_t *textW);
// The bytes of a text in a single-byte dictionary's code page as UTF-16
// (terminated, in room bytes; cut to fit).
int bytesToWide(const ExtractorContext *ctx, const uint8_t *text, uint16_t *out, uint32_t room);
// A translation body from the translation stream; deliver for type 1.
int decodeTranslation(ExtractorContext *ctx, bool deliver, bool wide);
// Positions a stream at a quick-access address; one past its page is the
// jump test's failure (0x414, recorded).
int jumpStream(ExtractorContext *ctx, CompressedData *s, uint32_t address);
// The word text of a quick-access entry into ctx->word, as the previous word
// of the next decode.
void quickText(ExtractorContext *ctx, const uint8_t *entry);
// Puts the 8 units of a quick-access text (terminated) into out[9].
inline void quickTextW(const uint8_t *p, uint16_t *out) {
  for (uint32_t i = 0; i < quick::kTextUnits; ++i) out[i] = le16(p + 2 * i);
  out[quick::kTextUnits] = 0;
}

// The lower-bound search over n entries: c(k) compares the key with entry k
// (> 0: the key is after it). Returns the last entry not after the key (0
// when none is); *before tells the key lies before entry 0. n must be > 0.
template <class Compare>
uint32_t lowerBound(uint32_t n, Compare c, bool *before) {
  uint32_t lo = 0;
  while (n > 1) {
    const uint32_t half = n / 2, mid = lo + half;
    const int r = c(mid);
    if (r == 0) {
      lo = mid;
      break;
    }
    if (r > 0) {
      lo = mid;
      n -= half;
    } else {
      n = half;
    }
  }
  if (before) *before = lo == 0 && c(0) < 0;
  return lo;
}

// ---- Secondary index --------------------------------------------------------

inline const uint8_t *secondaryEntry(const ExtractorContext *ctx, uint32_t k) {
  return ctx->secondaryQuick.data + k * kSecondaryEntry;
}
inline uint32_t secondaryEntries(const ExtractorContext *ctx) { return ctx->secondaryQuickCount & 0xFFFF; }

// Positions the secondary index just before the item of "Iqat" entry k (k
// negative: before item 0).
int jumpSecondary(ExtractorContext *ctx, int32_t k);
// The next secondary item.
int nextSecondary(ExtractorContext *ctx);
// The value count of an item.
int secondaryItemCount(ExtractorContext *ctx, uint32_t item, int32_t &count);
// Steps forward until item a is current or the last item is reached.
int stepSecondaryTo(ExtractorContext *ctx, int64_t a);
// From a jump on: at least one item, then on until one is not before text
// or the last is reached.
int walkSecondaryToText(ExtractorContext *ctx, const uint16_t *text);

}  // namespace trv::decoder

#endif
