// The word list: seeking to a block by text or by number, and decoding the
// front-coded words of the bit stream one by one.
#include <cstring>

#include "sound/SoundInternal.h"

namespace trv::sound {
namespace {

// Positions ctx before the first word of block k.
int positionAtBlock(GlobalContext *ctx, const BlockIndex &ix, uint32_t k) {
  MemSet(ctx->currentWord, sizeof ctx->currentWord, 0);
  ctx->bitPosition = 0;
  ctx->page = 0;
  ctx->wordNumber = 0;
  if (k >= ix.count) return kTrvErrSoundBadStream;  // an empty index
  ctx->wordNumber = ix.firstWord[k] - 1;
  const format::Position at = format::splitPosition(ix.position(k, ctx->indexKey), pagedStream(ctx));
  const int rc = loadPage(ctx, at.page);
  if (rc != kTrvOk) return rc;
  if (at.bit >= ctx->pageHandle.length * 8u) return kTrvErrSoundBadStream;
  ctx->bitPosition = at.bit;
  ctx->page = at.page;
  MemMove(ctx->currentWord, ix.key(k), ix.keySize);
  return kTrvOk;
}

// Reads the stream bit by bit, moving to the next page at the end of a full
// one in the paged versions. Every bit read is inside the loaded page.
class BitCursor {
 public:
  BitCursor(GlobalContext *ctx, uint32_t bit, uint32_t page)
      : ctx_(ctx), bit_(bit), page_(page), paged_(pagedStream(ctx)) {}

  int load() {
    const int rc = loadPage(ctx_, page_);
    if (rc != kTrvOk) return rc;
    data_ = ctx_->pageHandle.data;
    const uint32_t bits = ctx_->pageHandle.length * 8u;
    limit_ = paged_ && bits > format::kPageBits ? format::kPageBits : bits;
    return kTrvOk;
  }

  // Sets bit to the next bit of the stream; returns 0 or a code.
  int next(unsigned &bit) {
    if (bit_ >= limit_) [[unlikely]] {
      if (!paged_ || bit_ < format::kPageBits) return kTrvErrSoundBadStream;
      ++page_;
      bit_ -= format::kPageBits;
      if (const int rc = load(); rc != kTrvOk) return rc;
      if (bit_ >= limit_) return kTrvErrSoundBadStream;
    }
    bit = (data_[bit_ >> 3] >> (bit_ & 7)) & 1u;
    ++bit_;
    return kTrvOk;
  }

  uint32_t bit() const { return bit_; }
  uint32_t page() const { return page_; }

 private:
  GlobalContext *ctx_;
  const uint8_t *data_ = nullptr;
  uint32_t limit_ = 0;  // bits readable in this page before the next one
  uint32_t bit_, page_;
  bool paged_;
};

// Walks the preorder tree from the root to a leaf. Every internal node must
// split its range (n + 2 <= tree[n] <= e), so each bit narrows the range and
// the walk ends within the tree.
inline int decodeSymbol(const uint8_t *tree, unsigned last, BitCursor &in, uint8_t &symbol) {
  unsigned n = 0, e = last;
  while (n < e) {
    unsigned bit;
    if (const int rc = in.next(bit); rc != kTrvOk) return rc;
    const unsigned split = tree[n];
    if (split < n + 2 || split > e) return kTrvErrSoundBadTree;
    // Selected by mask rather than a branch: the bits are unpredictable.
    const unsigned one = 0u - bit;
    n = (split & one) | ((n + 1) & ~one);
    e = (e & one) | ((split - 1) & ~one);
  }
  symbol = tree[n];
  return kTrvOk;
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// Decodes the word at the current position. The words are front-coded: a
// digit gives how many leading bytes a word shares with the one before, and
// the next digit ends it (and is left for the following word). Each symbol
// costs at least one bit and a word at most 63 bytes, so the loop is bounded.
int nextWord(GlobalContext *ctx, const uint8_t *table) {
  // A tree must have a root that splits; a lone leaf would decode forever
  // without reading a bit.
  if (ctx->treeLength < 3) return kTrvErrSoundBadTree;
  const uint8_t *lower = charTableOr(table) + 1;
  const bool mapCase = !ctx->isChinese;
  const unsigned last = ctx->treeLength - 1u;

  BitCursor in(ctx, ctx->bitPosition, ctx->page);
  if (const int rc = in.load(); rc != kTrvOk) return rc;
  // Fixed-size copies inline; this runs once per word of every lookup.
  uint8_t w[TRV_SOUND_WORD_SIZE];
  std::memcpy(w, ctx->currentWord, sizeof w);
  unsigned length = 0;
  bool started = false;
  uint32_t endBit = in.bit(), endPage = in.page();
  for (;;) {
    uint8_t s;
    if (const int rc = decodeSymbol(ctx->tree, last, in, s); rc != kTrvOk) {
      // A stream may end right after the digit that follows its last word:
      // the end completes the word that digit starts, so a scan past the last
      // word reaches wordCount instead of failing.
      if (started && (rc == kTrvErrSoundBadStream || rc == kTrvErrNoResource)) break;
      return rc;
    }
    if (mapCase) s = lower[3 * s];
    if (!isDigit(s)) {
      if (length >= TRV_SOUND_WORD_SIZE - 1) return kTrvErrSoundWordTooLong;
      w[length++] = s;
    } else if (!started) {
      started = true;
      length = s - '0';
      // Clears w from length (at most 9) to its end in two fixed-size stores.
      std::memset(w + length, 0, 16);
      std::memset(w + 16, 0, TRV_SOUND_WORD_SIZE - 16);
    } else {
      break;
    }
    endBit = in.bit();
    endPage = in.page();
  }
  w[TRV_SOUND_WORD_SIZE - 1] = 0;
  ctx->bitPosition = endBit;
  ctx->page = endPage;
  std::memcpy(ctx->currentWord, w, sizeof w);
  ctx->wordNumber = int32_t(uint32_t(ctx->wordNumber) + 1u);
  return kTrvOk;
}

int goToNearText(GlobalContext *ctx, const char *text) {
  const BlockIndex ix = BlockIndex::of(ctx);
  const uint8_t *t = reinterpret_cast<const uint8_t *>(text);
  uint8_t key[9] = {};
  uint32_t lo = 0, hi = ix.count;
  while (hi - lo > 1) {
    const uint32_t mid = (lo + hi) / 2;
    MemMove(key, ix.key(mid), ix.keySize);
    if (int16_t(StrCMP(key, t, ctx->sortTable)) <= 0)
      lo = mid;
    else
      hi = (lo + hi + 1) / 2;
  }
  return positionAtBlock(ctx, ix, lo);
}

int goToNearIndex(GlobalContext *ctx, int32_t number) {
  if (number < 0 || number >= ctx->wordCount) return kTrvErrSoundWordRange;
  const BlockIndex ix = BlockIndex::of(ctx);
  uint32_t lo = 0, hi = ix.count;
  while (hi - lo > 1) {
    const uint32_t mid = (lo + hi) / 2;
    if (number < ix.firstWord[mid])
      hi = (lo + hi + 1) / 2;
    else
      lo = mid;
  }
  return positionAtBlock(ctx, ix, lo);
}

}  // namespace trv::sound

using namespace trv::sound;

extern "C" {

TRV_API int sSoundGoToNearText(GlobalContext *ctx, const char *text) {
  if (ctx == nullptr) return kTrvErrSoundNullContext;
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  if (text == nullptr) return kTrvErrNullArg;
  return goToNearText(ctx, text);
}

TRV_API int sSoundGoToNearIndex(GlobalContext *ctx, int32_t number) {
  if (ctx == nullptr) return kTrvErrSoundNullContext;
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  return goToNearIndex(ctx, number);
}

TRV_API int sSoundNextWord(GlobalContext *ctx, const uint8_t *table) {
  if (ctx == nullptr) return kTrvErrSoundNullContext;
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  return nextWord(ctx, table);
}

}  // extern "C"
