// Translations: the kind string and the pieces after it, delivered to the
// host's callback; link pieces (other words, the headword, item numbers);
// meta-item references inside a piece.
#include "decoder/DecoderInternal.h"

namespace trv::decoder {
namespace {

// Copies a terminated text into out (room bytes).
int put(uint8_t *out, uint32_t room, const uint8_t *text, uint32_t length) {
  // Length must stay below room so the terminator fits: room 8 takes at most 7 bytes.
  if (length >= room) return kTrvErrDictTextOverflow;
  std::memcpy(out, text, length);
  out[length] = 0;
  return kTrvOk;
}

// Counts nested decodeTranslation calls; the destructor lowers the count on whichever return path
// is taken. Copying is deleted because a second destructor would lower it twice.
class DepthScope {
 public:
  explicit DepthScope(ExtractorContext *ctx) : ctx_(ctx) { ++ctx_->depth; }
  ~DepthScope() { --ctx_->depth; }
  DepthScope(const DepthScope &) = delete;
  DepthScope &operator=(const DepthScope &) = delete;

 private:
  ExtractorContext *ctx_;
};

// The tree's prefix and suffix texts around the decoded piece.
int addAffixes(ExtractorContext *ctx, const ResourceHandle *tree) {
  const uint8_t *prefix = tree->data + tree::kPrefixText, *suffix = tree->data + tree::kSuffixText;
  const uint32_t p = boundedLength(prefix, tree::kPrefixTextSize), s = boundedLength(suffix, tree::kSuffixTextSize);
  if (p == 0 && s == 0) return kTrvOk;
  uint8_t *piece = ctx->pieceBuffer;
  const uint32_t n = boundedLength(piece, kPieceBytes);                   // decoded within kPieceBytes
  if (p + n + s >= kPieceDeliveredBytes) return kTrvErrDictTextOverflow;  // not with n < kPieceBytes
  // The suffix and terminator follow the moved piece. Moving comes first, since the prefix would
  // overwrite the piece's start, and memmove is needed because the ranges overlap. With "(", "abc"
  // and ")", the piece moves to bytes 1 to 3, the suffix goes to byte 4 and the terminator to byte
  // 5.
  std::memmove(piece + p, piece, n);
  std::memcpy(piece, prefix, p);
  std::memcpy(piece + p + n, suffix, s);
  piece[p + n + s] = 0;
  return kTrvOk;
}

void pieceToWide(ExtractorContext *ctx, const ResourceHandle *tree) {
  if (ctx->isUnicode) {
    StrUTF8_2_UTF16(ctx->pieceBufferW, ctx->pieceBuffer);
    return;
  }
  const uint8_t page = TreeView::of(tree).codePage();
  // The tree selects the code page. A number of 3 or more, or a page without a loaded block, falls
  // back to the default conversion.
  if (page < 3 && ctx->codePages[page].block) {
    uint16_t size = kWordWBytes;
    StrANSI2Unicode(ctx->pieceBuffer, ctx->pieceBufferW, &size, ctx->codePages[page].data);
  } else {
    StrANSI2UnicodeDefault(ctx->pieceBuffer, ctx->pieceBufferW, kWordWBytes);
  }
}

// Word w of this dictionary into out, leaving ctx's word, counters and
// stream positions as they were.
int linkedWord(ExtractorContext *ctx, uint32_t w, uint8_t *out, uint32_t room) {
  // The current word up to its terminator: nothing reads the buffer past it.
  uint8_t saved[kWordBytes];
  // The cap of kWordBytes - 1 leaves room for the byte added here, so the copy fits in saved even
  // if the word has no terminator.
  const uint32_t savedLength = boundedLength(ctx->word, kWordBytes - 1) + 1;
  std::memcpy(saved, ctx->word, savedLength);
  const int32_t wordIndex = ctx->wordIndex, articleIndex = ctx->articleIndex;
  const StreamMark article = mark(&ctx->articleStream), word = mark(&ctx->wordStream);
  const bool split = wordStreamVersion(ctx);

  // Counters at -1 and both streams at address 0 describe the position before word 0, whatever
  // point the interrupted decode had reached. Word 0 is then simply the next word; later ones go
  // through the fast path or the quick-access index.
  ctx->wordIndex = ctx->articleIndex = -1;
  ctx->articleStream.start = ctx->wordStream.start = 0;
  int rc = goTo(ctx, &ctx->articleStream, 0);
  if (rc == kTrvOk && split) rc = goTo(ctx, &ctx->wordStream, 0);
  if (rc == kTrvOk) rc = w > uint32_t(INT32_MAX) ? kTrvErrIndexRange : wordByIndex(ctx, int32_t(w), TRV_DECODE_SILENT);
  // The text has to be copied out before the restore below overwrites ctx->word.
  if (rc == kTrvOk) rc = put(out, room, ctx->word, boundedLength(ctx->word, kWordBytes));

  std::memcpy(ctx->word, saved, savedLength);
  ctx->word[savedLength - 1] = 0;
  ctx->wordIndex = wordIndex;
  ctx->articleIndex = articleIndex;
  // Both streams are put back even when the lookup failed, because the caller is still reading
  // from them. The lookup's own error is reported first, then a failed restore.
  const int back = restore(ctx, &ctx->articleStream, article);
  const int backWord = split ? restore(ctx, &ctx->wordStream, word) : kTrvOk;
  return rc != kTrvOk ? rc : back != kTrvOk ? back : backWord;
}

// Makes the next item number. A Roman number restarts the decimals and letters, and a decimal
// restarts the letters, so a sequence can run I, 1, a, b, 2, a, II, 1.
int numbered(ExtractorContext *ctx, uint8_t type, uint8_t *out, uint32_t room) {
  static constexpr const char *kRoman[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
  char text[32];
  uint32_t n = 0;
  if (type == kLinkRoman) {
    const uint32_t number = ++ctx->linkCounters[0];
    ctx->linkCounters[1] = ctx->linkCounters[2] = 0;
    // Tens are written as repeated X and the unit comes from the table: 14 gives one X and "IV",
    // 40 gives "XXXX". This test covers the loop's writes; the later one covers the unit and the
    // terminator.
    if (number / 10 >= room) return kTrvErrDictTextOverflow;
    for (uint32_t i = 0; i < number / 10; ++i) out[i] = 'X';
    const char *unit = kRoman[number % 10];
    const uint32_t tens = number / 10, len = StrLen(unit);
    if (tens + len >= room) return kTrvErrDictTextOverflow;
    std::memcpy(out + tens, unit, len);
    out[tens + len] = 0;
    return kTrvOk;
  }
  if (type == kLinkDecimal) {
    uint32_t number = ++ctx->linkCounters[1];
    ctx->linkCounters[2] = 0;
    char digits[8];
    uint32_t d = 0;
    do {
      // Digits come out lowest first, so 12 is stored as '2', '1' and turned round when copied to
      // text.
      digits[d++] = char('0' + number % 10);
      number /= 10;
    } while (number);
    while (d) text[n++] = digits[--d];
  } else if (ctx->linkCounters[2] <= 25) {
    // The counter holds the letters already given out: 0 gives 'a', 25 gives 'z'. After that n
    // stays 0, the counter stops at 26 and the item gets an empty text.
    text[n++] = char('a' + ctx->linkCounters[2]);
    ++ctx->linkCounters[2];
  }
  return put(out, room, reinterpret_cast<const uint8_t *>(text), n);
}

}  // namespace

int decodeLink(ExtractorContext *ctx, const ResourceHandle *tree, CompressedData *s, uint8_t *out, uint32_t room,
               bool write) {
  const uint8_t type = TreeView::of(tree).linkType();
  if (type == kLinkSameDict || type == kLinkPairDict) {
    uint32_t w;
    // The word number is read even when nothing is written, since the stream has to move past it.
    // The other link types take no bits from the stream.
    if (const int rc = readBits(ctx, s, ctx->linkIndexBits, w); rc != kTrvOk) return rc;
    if (!write) return kTrvOk;
    // ctx is in the middle of its own record here, so the lookup goes through linkedWord, which
    // saves and restores its place.
    if (type == kLinkSameDict) return linkedWord(ctx, w, out, room);
    ExtractorContext *pair = ctx->pair;
    if (!pair) return kTrvErrNoPair;
    if (w > uint32_t(INT32_MAX)) return kTrvErrIndexRange;
    if (const int rc = wordByIndex(pair, int32_t(w), TRV_DECODE_SILENT); rc != kTrvOk) return rc;
    return put(out, room, pair->word, boundedLength(pair->word, kWordBytes));
  }
  // Returning before numbered keeps the item counters unchanged for pieces that are only passed
  // over.
  if (!write) return kTrvOk;
  switch (type) {
    case kLinkHeadword:
      return put(out, room, ctx->word, boundedLength(ctx->word, kWordBytes));
    case kLinkRoman:
    case kLinkDecimal:
    case kLinkLetter:
      return numbered(ctx, type, out, room);
    default:
      // An unknown link type gives an empty text: with length 0 only the terminator is written.
      return put(out, room, out, 0);
  }
}

// Each byte of the kind string is the number of the tree that decodes the next piece. The host
// gets a start call, one call per piece and an end call. Both counters advance only once the whole
// record is passed, which keeps them in step for decodeNext.
int decodeTranslation(ExtractorContext *ctx, bool deliver, bool wide) {
  if (ctx->depth >= kMaxDepth) return kTrvErrNestingDepth;
  DepthScope scope(ctx);
  // Each depth has its own kind buffer, because a link inside a piece can decode another
  // translation while the outer loop still reads its kind string.
  uint8_t *kind = ctx->kindBuffers[ctx->depth - 1];
  kind[0] = 0;
  ctx->pieceBuffer[0] = 0;
  CompressedData *s = &ctx->articleStream;
  if (!ctx->callback) deliver = false;  // nobody to deliver to
  if (deliver) {
    ctx->linkCounters[0] = ctx->linkCounters[1] = ctx->linkCounters[2] = 0;
    const void *word = wide ? static_cast<const void *>(ctx->wordW) : ctx->word;
    const int rc = ctx->callback(ctx, word, TRV_TRANSLATION_START);
    // A stop request is not an error. Decoding goes on without delivery, so the stream still ends
    // at the next record.
    if (rc == kTrvErrStopDelivery) {
      deliver = false;
    } else if (rc != kTrvOk) {
      return rc;
    }
  }
  // The kind string is written even in a silent pass, as its bytes choose the trees that follow.
  if (const int rc = decodeTree(ctx, &ctx->trees[kKindTree], s, kind, kKindBytes, true, fastOf(ctx, kKindTree));
      rc != kTrvOk)
    return rc;
  ExtractorTestWordType(ctx, kind);
  const uint32_t kinds = boundedLength(kind, kKindBytes);
  if (kinds >= ctx->longKindThreshold) {
    uint32_t jump;
    // A long kind string is followed by a jump, which must be read even when delivering or the
    // pieces would start at the wrong bit. It counts from the address after the field: 120 read
    // with the stream then at 1000 leads to 1120.
    if (const int rc = readBits(ctx, s, ctx->jumpBits, jump); rc != kTrvOk) return rc;
    if (!deliver) {
      if (const int rc = seekBit(ctx, s, uint64_t(currentAddress(s)) + jump); rc != kTrvOk) return rc;
      ctx->wordIndex = int32_t(uint32_t(ctx->wordIndex) + 1);
      ctx->articleIndex = int32_t(uint32_t(ctx->articleIndex) + 1);
      return kTrvOk;
    }
  }
  for (uint32_t i = 0; i < kinds; ++i) {
    const uint32_t t = kind[i];
    if (t >= ctx->treeCount) return kTrvErrDictBadTreeNumber;
    const ResourceHandle *tree = &ctx->trees[t];
    // Without a jump, a silent pass still has to decode each piece to find where the next begins.
    if (const int rc = decodeTree(ctx, tree, s, ctx->pieceBuffer, kPieceBytes, deliver, fastOf(ctx, t)); rc != kTrvOk)
      return rc;
    ExtractorTestDecodedBuffer(ctx, ctx->pieceBuffer);
    if (!deliver) continue;
    if (const int rc = addAffixes(ctx, tree); rc != kTrvOk) return rc;
    const void *text = ctx->pieceBuffer;
    if (wide) {
      pieceToWide(ctx, tree);
      text = ctx->pieceBufferW;
    }
    const int rc = ctx->callback(ctx, text, int32_t(t));
    if (rc == kTrvErrStopDelivery) {
      deliver = false;
    } else if (rc != kTrvOk) {
      // Any other callback result leaves the counters unadvanced;
      // ExtractorRestoreAfterBreakTranslation can then return to the record's start and pass over
      // it.
      return rc;
    }
  }
  if (deliver) {
    const int rc = ctx->callback(ctx, nullptr, TRV_TRANSLATION_END);
    if (rc != kTrvOk && rc != kTrvErrStopDelivery) return rc;
  }
  ctx->wordIndex = int32_t(uint32_t(ctx->wordIndex) + 1);
  ctx->articleIndex = int32_t(uint32_t(ctx->articleIndex) + 1);
  return kTrvOk;
}

}  // namespace trv::decoder

using namespace trv;
using namespace trv::decoder;

extern "C" {

TRV_API int ExtractorDecodeLink(ExtractorContext *ctx, ResourceHandle *tree, CompressedData *stream, uint8_t *out,
                                int32_t flag) {
  // A null out is accepted unless flag is 1; decodeLink then returns before using out or room.
  if (!ctx || !tree || !stream || (flag == 1 && !out)) return kTrvErrNullArg;
  if (tree->length < kTreeHeaderSize || !tree->data) return kTrvErrDictShortResource;
  return decodeLink(ctx, tree, stream, out, out ? roomAt(ctx, out) : kPieceBytes, flag == 1);
}

TRV_API int ExtractorGetMetaResourceInfo(const uint16_t *text, uint32_t *type, uint16_t *number) {
  if (!text || !type || !number) return kTrvErrNullArgument;
  *type = 0;
  *number = 0;
  // Ordinary text and closing tags are no error: they return success with type and number at 0.
  if (text[0] != '<' || text[1] == '/') return kTrvOk;
  const uint16_t *p = text + 1;
  while (*p && *p != ' ' && *p != '>') ++p;  // the tag name
  static const uint16_t kId[] = {'I', 'D', '=', 0};
  p = *p ? StrWStrStr(p, kId) : nullptr;
  if (!p) return kTrvOk;
  p += 3;
  if (*p == '"') ++p;
  static const uint16_t kImg[] = {'I', 'M', 'G', '-'};
  // The comparison stops at the first difference, the terminator included, so a short text is not
  // read past its end.
  for (uint16_t u : kImg) {
    if (*p++ != u) return kTrvOk;
  }
  uint16_t digits[5] = {};
  if (const int rc = StrWNCopy(digits, p, 8); rc != kTrvOk) return rc;
  uint32_t value;
  if (const int rc = StrWH2I(digits, &value); rc != kTrvOk) return rc;
  *type = kImgItem;
  *number = uint16_t(value);
  return kTrvOk;
}

}  // extern "C"
