// Bit streams over page resources, and the decoding of one string with a
// tree: the fast table on the common path, a byte-wise window near page
// ends, and the node walk when a tree has no table.
#include "decoder/FastPath.h"

namespace trv::decoder {

// Zeroing the handle makes a second release do nothing, and an empty block is how the stream code
// tells that no page is held.
void releasePage(ResourceHandle *h) {
  if (h->block) trvCloseResource(h);
  MemSet(h, sizeof *h, 0);
}

// Loads nothing; the first goTo or read brings in a page. From kNoPage, reading on enters page 0.
void openStream(CompressedData *s, uint32_t type) {
  MemSet(s, sizeof *s, 0);
  s->type = type;
  s->page = kNoPage;
}

static int loadPage(ExtractorContext *ctx, uint32_t type, uint32_t page, ResourceHandle *into) {
  if (page > 0xFFFF) return kTrvErrNoResource;  // resource numbers are 16-bit
  // A lent page is used when there is one; only kDeclined leads to the database.
  if (const int rc = lendPage(ctx, type, page, into); rc != kDeclined) return rc;
  return trvGetResource(into, &ctx->database, type, int(page));
}

// An address is a bit offset over pages of 32768 bytes: page 1, byte 5, bit 3 is 262144 + 40 + 3 =
// 262187. The page held is kept if it is the right one, and the page read ahead is taken over if
// it is the next.
int goTo(ExtractorContext *ctx, CompressedData *s, uint32_t address) {
  const uint32_t p = addressPage(address);
  if (p != s->page || !s->current.block) {
    if (s->next.block && p == s->page + 1) {
      releasePage(&s->current);
      // The handle was moved, not copied: clearing it without closing leaves the block with one
      // owner.
      s->current = s->next;
      MemSet(&s->next, sizeof s->next, 0);
    } else {
      releasePage(&s->next);
      releasePage(&s->current);
      s->position = 0;
      s->bits = s->bitCount = 0;
      if (const int rc = loadPage(ctx, s->type, p, &s->current); rc != kTrvOk) return rc;
    }
    // Set only once the page is held, so that the number and the data agree.
    s->page = p;
  }
  const uint32_t pos = addressByte(address), k = addressBit(address), len = s->current.length;
  // The very end of a page is a valid place when the bit is 0, since the next read then crosses to
  // the following page. Inside a byte, that byte must exist.
  if (pos > len || (k && pos >= len)) {
    s->position = len;
    s->bits = s->bitCount = 0;
    return kTrvErrDictBadAddress;
  }
  if (k == 0) {
    s->position = pos;
    s->bits = s->bitCount = 0;
  } else {
    // The byte is shifted so that the next unread bit is on top, and position already points past
    // it. For byte 5, bit 3, this leaves 5 bits and position 6.
    s->bits = uint8_t(s->current.data[pos] << k);
    s->bitCount = uint8_t(8 - k);
    s->position = pos + 1;
  }
  return kTrvOk;
}

// The test comes before the narrowing to 32 bits, which would otherwise turn a large offset into a
// wrong address. A plain bit offset needs no conversion, as pages follow one another without gaps.
int seekBit(ExtractorContext *ctx, CompressedData *s, uint64_t bit) {
  if (bit >= kNoAddress) return kTrvErrDictBadAddress;
  return goTo(ctx, s, uint32_t(bit));
}

// Drops any unread bits, so it is called when the current byte is used up. If loading fails, the
// page number is unchanged and a later call asks for the same page again.
int nextPage(ExtractorContext *ctx, CompressedData *s) {
  const uint32_t p = s->page + 1;  // before page 0 wraps to 0
  releasePage(&s->current);
  s->position = 0;
  s->bits = s->bitCount = 0;
  if (s->next.block) {
    s->current = s->next;
    MemSet(&s->next, sizeof s->next, 0);
  } else if (const int rc = loadPage(ctx, s->type, p, &s->current); rc != kTrvOk) {
    return rc;
  }
  s->page = p;
  return kTrvOk;
}

// Makes a byte available in bits (bitCount > 0 afterwards), crossing pages.
static int refill(ExtractorContext *ctx, CompressedData *s) {
  // A loop, because a page without bytes has to be passed over as well. It ends at the latest when
  // no further page can be loaded.
  while (s->position >= s->current.length || !s->current.block) {
    if (const int rc = nextPage(ctx, s); rc != kTrvOk) return rc;
  }
  s->bits = s->current.data[s->position++];
  s->bitCount = 8;
  return kTrvOk;
}

// Reads the highest bit first, across bytes and pages. With 101 left in the byte and 11 at the top
// of the next, 5 bits give 5, then 5 << 2 | 3 = 23. v is set only on success, and n = 0 gives 0
// without loading a page.
int readBits(ExtractorContext *ctx, CompressedData *s, uint32_t n, uint32_t &v) {
  uint64_t sum = 0;
  while (n > 0) {
    if (s->bitCount == 0) {
      if (const int rc = refill(ctx, s); rc != kTrvOk) return rc;
    }
    const uint32_t take = n < s->bitCount ? n : s->bitCount;
    sum = sum << take | uint32_t(s->bits) >> (8 - take);
    s->bits = uint8_t(uint32_t(s->bits) << take);
    s->bitCount = uint8_t(s->bitCount - take);
    n -= take;
  }
  v = uint32_t(sum);
  return kTrvOk;
}

// A page is loaded only when a bit from it is needed, so a code ending with the last bit of a page
// does not ask for the next one. nearEndSymbol relies on this.
int skipBits(ExtractorContext *ctx, CompressedData *s, uint32_t n) {
  while (n > 0) {
    if (s->bitCount == 0) {
      if (const int rc = refill(ctx, s); rc != kTrvOk) return rc;
    }
    const uint32_t take = n < s->bitCount ? n : s->bitCount;
    s->bits = uint8_t(uint32_t(s->bits) << take);
    s->bitCount = uint8_t(s->bitCount - take);
    n -= take;
  }
  return kTrvOk;
}

// Records the place but does not hold the page; restore loads it again if the stream has moved on.
StreamMark mark(const CompressedData *s) {
  return {s->page, s->position, s->start, s->bits, s->bitCount, s->current.block != nullptr};
}

int restore(ExtractorContext *ctx, CompressedData *s, const StreamMark &m) {
  // The stream had no page at the mark. Going back to none makes the next read enter the page
  // after m.page.
  if (!m.held) {
    releasePage(&s->next);
    releasePage(&s->current);
    s->page = m.page;
  } else if (m.page != s->page || !s->current.block) {
    // The shift gives the first bit of the page. Only the page matters here, since the place
    // within it is set from the mark below.
    if (const int rc = goTo(ctx, s, m.page << 18); rc != kTrvOk) return rc;
  }
  s->position = m.position;
  s->bits = m.bits;
  s->bitCount = m.bitCount;
  s->start = m.start;
  return kTrvOk;
}

// ---- Checks at open -----------------------------------------------------------

namespace {

// A part of the tree body still to be checked, from `at` up to but without `end`.
struct Region {
  uint32_t at, end;
};

// Nodes are stored with the high byte first: the bytes 80 05 give 0x8005.
uint32_t nodeValue(const uint8_t *p, uint32_t size) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < size; ++i) v = v << 8 | p[i];
  return v;
}

}  // namespace

// Every node of the area is visited once: the two child regions split the
// parent's rest, so each region starts past its parent's node and the walk
// at decode time can neither leave the area nor stand still.
int checkTree(const ResourceHandle *h) {
  // The header must be complete before TreeView reads it.
  if (!h->data || h->length < kTreeHeaderSize) return kTrvErrDictShortResource;
  const TreeView t = TreeView::of(h);
  if (!t.isCoded()) return kTrvOk;
  const uint32_t size = t.nodeSize(), length = t.bodyLength();
  // Sizes 1 to 3 also keep the flag shifts below within 32 bits.
  if (size < 1 || size > 3 || length == 0) return kTrvErrDictBadTree;
  // The two top bits of a node are flags, and the masked rest is the split point m. `one` says
  // that the side for bit 1 is a symbol and not a further node, `zero` the same for bit 0. In a
  // 2-byte node they are 0x8000 and 0x4000.
  const uint32_t mask = t.mask(), one = 1u << (8 * size - 1), zero = 1u << (8 * size - 2);
  // Each node pushes at most its two children.
  HeldBlock<Region> stack((2 * (length / size) + 2) * uint32_t(sizeof(Region)));
  if (!stack) return kTrvErrNoMemory;
  uint32_t depth = 0;
  stack.get()[depth++] = {0, length};
  while (depth > 0) {
    const Region r = stack.get()[--depth];
    if (r.at == r.end) continue;  // an empty symbol
    if (r.end - r.at < size) return kTrvErrDictBadTree;
    const uint32_t v = nodeValue(t.body() + r.at, size), m = v & mask, first = r.at + size;
    // A node at 0 of size 2 with a region end of 20 and m = 9 gives bit 1 the bytes 2 to 8 and bit
    // 0 the bytes 9 to 19. A split on either border is allowed and leaves an empty side, a symbol
    // without bytes.
    if (m < first || m > r.end) return kTrvErrDictBadTree;
    if (!(v & zero)) stack.get()[depth++] = {m, r.end};
    if (!(v & one)) stack.get()[depth++] = {first, m};
  }
  return kTrvOk;
}

// Tests each entry and record once, so that findRecord and decodeFast can index the table and the
// symbols without tests of their own.
int checkFastTable(const ResourceHandle *fast, const ResourceHandle *tree) {
  if (fast->length < kFastRecordsOffset) return kTrvErrDictBadFastTable;
  // Trailing bytes too few for a whole record are not counted.
  const uint32_t records = (fast->length - kFastRecordsOffset) / kFastRecordSize;
  const uint8_t *f = fast->data;
  for (uint32_t i = 0; i < kFastEntries; ++i) {
    // A complete entry names its record in w2. Otherwise w0 and w2 bound a range of records to
    // search, and as w2 is exclusive it may equal the record count.
    const uint32_t w0 = le16(f + 4 * i), w2 = le16(f + 4 * i + 2);
    if (w0 & kFastComplete) {
      if (w2 >= records) return kTrvErrDictBadFastTable;
    } else if (w0 >= records || w2 > records) {
      return kTrvErrDictBadFastTable;
    }
  }
  for (uint32_t r = 0; r < records; ++r) {
    const uint8_t *rec = f + kFastRecordsOffset + r * kFastRecordSize;
    const uint32_t at = le16(rec + fast::kSymbolOffset), len = rec[fast::kSymbolLength], bits = rec[fast::kCodeLength];
    // A code has at least 1 bit, so each symbol moves the stream on, and at most 32, so it fits a
    // window. The symbol offset counts from the start of the tree resource, header included.
    if (bits < 1 || bits > 32 || at + len > tree->length) return kTrvErrDictBadFastTable;
  }
  return kTrvOk;
}

// ---- Decoding -------------------------------------------------------------------

namespace {

// The bounded output of one string; silent decoding counts without writing.
struct Out {
  uint8_t *p;
  uint32_t room, n;
  bool write;
  bool put(const uint8_t *symbol, uint32_t len) {
    // n stays at or below room, so the difference cannot wrap. A symbol is taken whole or not at
    // all.
    if (len > room - n) return false;
    if (write) std::memcpy(p + n, symbol, len);
    n += len;
    return true;
  }
};

// A string is at most its room; symbols without bytes would let a corrupt
// stream spin, so their number is bounded as well.
inline uint32_t symbolLimit(uint32_t room) { return 2 * room + 16; }

// Only the last byte counts: a symbol may carry several characters together with the terminator.
inline bool endsString(const uint8_t *symbol, uint32_t len) { return len > 0 && symbol[len - 1] == 0; }

// The record of a window (the next 32 stream bits) whose top byte is i.
inline const uint8_t *findRecord(const uint8_t *fast, uint32_t i, uint32_t window) {
  const uint32_t w0 = le16(fast + 4 * i), w2 = le16(fast + 4 * i + 2);
  uint32_t r;
  if (w0 & kFastComplete) {
    r = w2;
  } else {
    // Halves the range down to the last record whose code is not above the masked window. From 4
    // to 8, record 6 is tried first, then 7 or 5. Record lo itself is taken untested when nothing
    // later fits.
    uint32_t lo = w0, hi = w2;
    while (hi > lo + 1) {
      const uint32_t mid = (lo + hi) / 2;
      const uint8_t *rec = fast + kFastRecordsOffset + mid * kFastRecordSize;
      if ((window & le32(rec + fast::kMask)) >= le32(rec + fast::kCode)) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    r = lo;
  }
  return fast + kFastRecordsOffset + r * kFastRecordSize;
}

// One symbol near the end of a page: the window is assembled byte by byte
// from this page and the one read ahead into `next`.
int nearEndSymbol(ExtractorContext *ctx, CompressedData *s, const uint8_t *fast, const uint8_t *&record) {
  const uint32_t len = s->current.block ? s->current.length : 0;
  // Reading ahead is worth it only when the four bytes may run past this page. A page shorter than
  // kPageSize is the last one; a length of 0 also covers a stream with no page yet.
  if (!s->next.block && s->position + 5 >= len && (len == kPageSize || len == 0)) {
    // The last page of a stream may be full: no following page is no
    // failure until a code needs its bits.
    const int rc = loadPage(ctx, s->type, (s->page + 1) & 0xFFFF, &s->next);
    if (rc != kTrvOk && rc != kTrvErrNoResource) return rc;
  }
  uint32_t window = 0, have = 0;
  for (uint32_t j = s->position; j < len && have < 4; ++j, ++have) window = window << 8 | s->current.data[j];
  for (uint32_t j = 0; s->next.block && j < s->next.length && have < 4; ++j, ++have)
    window = window << 8 | s->next.data[j];
  // Missing bytes at the end of the stream become zeros at the low end: with 3 bytes the shift is
  // 8. Having none is a case of its own, because a shift by 32 is undefined.
  window = have ? window << (8 * (4 - have)) : 0;
  // The unread bits of the current byte come first. With 3 of them left, they fill the top 3 bits
  // and the four bytes move down by 3; the low bits of s->bits are zero, so the two parts do not
  // mix.
  window = (s->bitCount ? window >> s->bitCount : window) | uint32_t(s->bits) << 24;
  record = findRecord(fast, window >> 24, window);
  // Consumes the code from the real bytes, so a code that matched only through the zero padding
  // fails here for want of a page.
  return skipBits(ctx, s, record[fast::kCodeLength]);
}

// The stream state as one bit offset into the current page (the next unread
// bit), and back.
inline uint32_t bitOffset(const CompressedData *s) { return s->position * 8 - s->bitCount; }
// Gives the same byte state as goTo. Bit 43 has k = 3: position 6, 5 bits left, and byte 5 shifted
// by 3; bitOffset turns that back into 6 * 8 - 5 = 43.
inline void setBitOffset(CompressedData *s, const uint8_t *data, uint32_t bit) {
  const uint32_t k = bit & 7;
  s->position = (bit + 7) >> 3;
  s->bitCount = uint8_t(k ? 8 - k : 0);
  s->bits = uint8_t(k ? data[s->position - 1] << k : 0);
}

int decodeFast(ExtractorContext *ctx, const ResourceHandle *tree, CompressedData *s, Out &o,
               const ResourceHandle *fastTable) {
  const uint8_t *fast = fastTable->data, *symbols = tree->data;
  // On the common path the stream is one bit offset into the page, and each
  // window a 64-bit read there: a code costs an add. Near the page end the
  // record's byte state is used.
  const uint8_t *data = s->current.data;
  // Without a page the length is 0, which sends the first symbol through nearEndSymbol to load
  // one.
  uint32_t len = s->current.block ? s->current.length : 0;
  uint32_t bit = bitOffset(s);
  const uint32_t limit = symbolLimit(o.room);
  for (uint32_t steps = 0;; ++steps) {
    if (steps > limit) {
      setBitOffset(s, data, bit);
      return kTrvErrDictTextOverflow;
    }
    const uint8_t *rec = nullptr;
    // The 64-bit read needs 8 whole bytes. After a shift of up to 7 bits at least 57 remain,
    // enough for the 32-bit window.
    if ((bit >> 3) + 8 <= len) [[likely]] {
      const uint32_t window = uint32_t((be64(data + (bit >> 3)) << (bit & 7)) >> 32);
      rec = findRecord(fast, window >> 24, window);
      bit += rec[fast::kCodeLength];
    } else {
      // nearEndSymbol works on the byte state, so the offset is written back first. Afterwards
      // data, length and offset are taken anew, since the stream may have moved to another page.
      if (s->current.block) setBitOffset(s, data, bit);
      const int rc = nearEndSymbol(ctx, s, fast, rec);
      data = s->current.data;
      len = s->current.block ? s->current.length : 0;
      bit = bitOffset(s);
      if (rc != kTrvOk) return rc;
    }
    const uint8_t *symbol = symbols + le16(rec + fast::kSymbolOffset);
    const uint32_t slen = rec[fast::kSymbolLength];
    if (!o.put(symbol, slen)) {
      if (s->current.block) setBitOffset(s, data, bit);
      return kTrvErrDictTextOverflow;
    }
    if (endsString(symbol, slen)) break;
  }
  if (s->current.block) setBitOffset(s, data, bit);
  return kTrvOk;
}

// Each symbol starts at the root and costs one stream bit per node. Bit 1 leads to the part
// between the node and m, bit 0 to the part from m on; a flag makes that part the symbol itself.
// Nothing is bounds checked here: the tree must have passed checkTree.
int decodeWalk(ExtractorContext *ctx, const ResourceHandle *tree, CompressedData *s, Out &o) {
  const TreeView t = TreeView::of(tree);
  const uint8_t *body = t.body();
  const uint32_t size = t.nodeSize(), length = t.bodyLength(), mask = t.mask();
  const uint32_t one = 1u << (8 * size - 1), zero = 1u << (8 * size - 2);
  const uint32_t limit = symbolLimit(o.room);
  for (uint32_t steps = 0;; ++steps) {
    if (steps > limit) return kTrvErrDictTextOverflow;
    uint32_t at = 0, end = length;
    const uint8_t *leaf;
    uint32_t leafLength;
    for (;;) {
      // An empty part is a symbol without bytes. The test comes before the read, so it uses up no
      // bit and reads no node there.
      if (at == end) {
        leaf = body + at;
        leafLength = 0;
        break;
      }
      const uint32_t v = nodeValue(body + at, size), m = v & mask;
      if (s->bitCount == 0) {
        if (const int rc = refill(ctx, s); rc != kTrvOk) return rc;
      }
      const bool bit = s->bits & 0x80;
      s->bits = uint8_t(s->bits << 1);
      --s->bitCount;
      if (bit) {
        if (v & one) {
          leaf = body + at + size;
          leafLength = m - (at + size);
          break;
        }
        end = m;
        at += size;
      } else {
        if (v & zero) {
          leaf = body + m;
          leafLength = end - m;
          break;
        }
        at = m;
      }
    }
    if (!o.put(leaf, leafLength)) return kTrvErrDictTextOverflow;
    if (endsString(leaf, leafLength)) return kTrvOk;
  }
}

// The body itself is the string and no stream bits are used.
int decodeLiteral(const ResourceHandle *tree, Out &o) {
  const TreeView t = TreeView::of(tree);
  const uint32_t n = boundedLength(t.body(), t.bodyLength());
  // Equality is refused too, as the terminator needs a byte of the room.
  if (n >= o.room) return kTrvErrDictTextOverflow;
  if (o.write) {
    std::memcpy(o.p, t.body(), n);
    o.p[n] = 0;
  }
  return kTrvOk;
}

}  // namespace

// Picks the decoder by the kind of tree; without a loaded fast table the nodes are walked. Tree
// and table must have been checked already, and room must be what is really left at out.
int decodeTree(ExtractorContext *ctx, const ResourceHandle *tree, CompressedData *s, uint8_t *out, uint32_t room,
               bool write, const ResourceHandle *fast) {
  const TreeView t = TreeView::of(tree);
  if (t.kind() == kLinkTree) return decodeLink(ctx, tree, s, out, room, write);
  Out o{out, room, 0, write};
  if (t.kind() == kLiteralTree) return decodeLiteral(tree, o);
  return fast && fast->block ? decodeFast(ctx, tree, s, o, fast) : decodeWalk(ctx, tree, s, o);
}

// Finds the buffer of ctx that out points into and returns the bytes left there: 10 bytes into
// word, that is kWordBytes - 10. For a pointer elsewhere kPieceBytes is assumed, so the caller
// must provide that much.
uint32_t roomAt(const ExtractorContext *ctx, const uint8_t *out) {
  const struct {
    const void *p;
    uint32_t size;
  } buffers[] = {{ctx->word, kWordBytes},
                 {ctx->pieceBuffer, kPieceBytes},
                 {ctx->kindBuffers[0], kKindBytes},
                 {ctx->kindBuffers[1], kKindBytes},
                 {ctx->secondaryText, kWordBytes}};
  const uintptr_t at = reinterpret_cast<uintptr_t>(out);
  for (const auto &b : buffers) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(b.p);
    if (b.p && at >= base && at - base < b.size) return uint32_t(b.size - (at - base));
  }
  return kPieceBytes;
}

namespace {

// A tree the caller hands in is one of ctx's (checked at open) or is checked
// now; the same for its fast table.
int checkedTree(const ExtractorContext *ctx, const ResourceHandle *tree, const ResourceHandle *fast) {
  // Trees are recognized by the address of their handle, not by content.
  bool known = tree == &ctx->secondaryTree || tree == &ctx->secondaryPrefixTree;
  bool knownFast = fast == nullptr || !fast->block;
  for (uint32_t i = 0; ctx->trees && i < ctx->treeCount; ++i) {
    if (tree == &ctx->trees[i]) {
      known = true;
      // A table counts as known only together with its own tree, because its symbol offsets were
      // tested against that tree's length.
      if (fast == fastOf(ctx, i)) knownFast = true;
    }
  }
  if (!known) {
    if (const int rc = checkTree(tree); rc != kTrvOk) return rc;
  }
  if (!knownFast) return checkFastTable(fast, tree);
  return kTrvOk;
}

// Only flag 1 writes; any other value decodes just to move the stream on, and out may then be
// null.
int decodeExported(ExtractorContext *ctx, ResourceHandle *tree, CompressedData *stream, uint8_t *out, int32_t flag,
                   ResourceHandle *fast, bool codedOnly) {
  if (!ctx || !tree || !stream || (flag == 1 && !out)) return kTrvErrNullArg;
  if (const int rc = checkedTree(ctx, tree, fast); rc != kTrvOk) return rc;
  // Refuses the kinds that decodeTree would serve without walking nodes.
  if (codedOnly && !TreeView::of(tree).isCoded()) return kTrvErrDictBadTree;
  return decodeTree(ctx, tree, stream, out, out ? roomAt(ctx, out) : kPieceBytes, flag == 1, fast);
}

// The length includes the terminator, so with a Bound of 16 a text of 15 bytes passes and one of
// 16 does not. Errors are recorded in ctx, except for a null ctx, which is only returned.
template <uint32_t Bound>
int testLength(ExtractorContext *ctx, const uint8_t *text) {
  if (!ctx) return kTrvErrNullArg;
  if (!text) return ExtractorSaveErrorCode(ctx, kTrvErrNullArg);
  const uint32_t n = (StrLen(reinterpret_cast<const char *>(text)) + 1) & 0xFFFF;
  return n > Bound ? ExtractorSaveErrorCode(ctx, kTrvErrTextTooLong) : kTrvOk;
}

}  // namespace
}  // namespace trv::decoder

using namespace trv;
using namespace trv::decoder;

extern "C" {

TRV_API int ExtractorGoTo(ExtractorContext *ctx, CompressedData *stream, uint32_t address) {
  if (!ctx || !stream) return kTrvErrNullArg;
  // An absent address is no error here and leaves the stream where it is.
  if (address == kNoAddress) return kTrvOk;
  return goTo(ctx, stream, address);
}

TRV_API int ExtractorGetWord(ExtractorContext *ctx, CompressedData *stream, uint32_t count, uint32_t *out) {
  if (!ctx || !stream || !out) return kTrvErrNullArg;
  uint32_t v;
  if (const int rc = readBits(ctx, stream, count, v); rc != kTrvOk) return rc;
  *out = v;
  return kTrvOk;
}

TRV_API int ExtractorDecodeTree(ExtractorContext *ctx, ResourceHandle *tree, CompressedData *stream, uint8_t *out,
                                int32_t flag, ResourceHandle *fast) {
  return decodeExported(ctx, tree, stream, out, flag, fast, false);
}

// Differs from ExtractorDecodeTree only in refusing trees that are not coded; a fast table handed
// in is still used.
TRV_API int ExtractorDecodeTreeSlow(ExtractorContext *ctx, ResourceHandle *tree, CompressedData *stream, uint8_t *out,
                                    int32_t flag, ResourceHandle *fast) {
  return decodeExported(ctx, tree, stream, out, flag, fast, true);
}

// Passes no fast table, so the nodes are walked.
TRV_API int ExtractorDecodeTreeOldAlg(ExtractorContext *ctx, ResourceHandle *tree, CompressedData *stream, uint8_t *out,
                                      int32_t flag) {
  return decodeExported(ctx, tree, stream, out, flag, nullptr, true);
}

TRV_API int ExtractorTestDecodedBuffer(ExtractorContext *ctx, const uint8_t *text) {
  return testLength<kPieceBytes>(ctx, text);
}

TRV_API int ExtractorTestWordType(ExtractorContext *ctx, const uint8_t *text) {
  return testLength<kKindBytes>(ctx, text);
}

}  // extern "C"
