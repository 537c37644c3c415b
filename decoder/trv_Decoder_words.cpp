// The word list: front-coded words decoded one after the other, the
// translation record after each passed over or decoded, and any word reached
// by number through the quick-access index.
#include "decoder/FastPath.h"

namespace trv::decoder {
namespace {

void advance(ExtractorContext *ctx, bool article) {
  ctx->wordIndex = int32_t(uint32_t(ctx->wordIndex) + 1);
  if (article) ctx->articleIndex = int32_t(uint32_t(ctx->articleIndex) + 1);
}

int toWide(ExtractorContext *ctx) {
  if (ctx->isUnicode) {
    StrUTF8_2_UTF16(ctx->wordW, ctx->word);
    return kTrvOk;
  }
  if (const uint8_t *table = ctx->codePages[0].data) {
    uint16_t size = kWordWBytes;
    return StrANSI2Unicode(ctx->word, ctx->wordW, &size, table);
  }
  StrANSI2UnicodeDefault(ctx->word, ctx->wordW, kWordWBytes);
  return kTrvOk;
}

// The shared prefix and the suffix of the next word into ctx->word. *flag:
// the word carried the length flag (now removed).
int decodeWordRecord(ExtractorContext *ctx, CompressedData *s, bool *flag) {
  uint8_t prefix[8];
  if (const int rc =
          decodeTree(ctx, &ctx->trees[kPrefixTree], s, prefix, sizeof prefix, true, fastOf(ctx, kPrefixTree));
      rc != kTrvOk)
    return rc;
  const uint32_t n = prefix[0];
  if (n == 0 || n - 1 > boundedLength(ctx->word, kWordBytes)) return kTrvErrDictBadPrefix;
  uint8_t *suffix = ctx->word + (n - 1);
  const uint32_t room = kWordBytes - (n - 1);
  if (const int rc = decodeTree(ctx, &ctx->trees[kWordTree], s, suffix, room, true, fastOf(ctx, kWordTree));
      rc != kTrvOk) {
    // Back to the shared prefix: the buffer stays a terminated text from
    // which the word can be decoded again.
    *suffix = 0;
    return rc;
  }
  const uint32_t length = boundedLength(suffix, room);
  *flag = length > 0 && suffix[length - 1] == 0x01;
  if (*flag) suffix[length - 1] = 0;
  return kTrvOk;
}

// Skips a translation by the stored length in front of it.
int skipByLength(ExtractorContext *ctx) {
  uint32_t length;
  if (const int rc = readBits(ctx, &ctx->articleStream, ctx->lengthBits, length); rc != kTrvOk) return rc;
  return seekBit(ctx, &ctx->articleStream, uint64_t(currentAddress(&ctx->articleStream)) + length);
}

int testJump(ExtractorContext *ctx, uint32_t translation, uint32_t word) {
  const struct {
    const CompressedData *stream;
    uint32_t address;
    bool used;
  } checks[] = {{&ctx->articleStream, translation, true}, {&ctx->wordStream, word, wordStreamVersion(ctx)}};
  for (const auto &c : checks) {
    if (!c.used) continue;
    const CompressedData *s = c.stream;
    const uint32_t p = addressPage(c.address);
    // A page the stream holds is the one a load would give; only others
    // are loaded for the check.
    uint32_t length;
    if (s->current.block && s->page == p) {
      length = s->current.length;
    } else if (s->next.block && s->page + 1 == p) {
      length = s->next.length;
    } else if (const int rc = pageLength(ctx, s->type, p, length); rc != kDeclined) {
      if (rc != kTrvOk) return rc;
    } else {
      HeldResource page;
      if (const int rc = page.load(&ctx->database, s->type, int(p)); rc != kTrvOk) return rc;
      length = page.length();
    }
    const uint32_t need = addressByte(c.address) + (addressBit(c.address) ? 1 : 0);
    if (length < need) return ExtractorSaveErrorCode(ctx, kTrvErrBadJump);
  }
  return kTrvOk;
}

}  // namespace

// Positions a stream at a quick-access address; one past its page is the
// jump test's failure.
int jumpStream(ExtractorContext *ctx, CompressedData *s, uint32_t address) {
  const int rc = goTo(ctx, s, address);
  return rc == kTrvErrDictBadAddress ? ExtractorSaveErrorCode(ctx, kTrvErrBadJump) : rc;
}

// The word text of a quick-access entry, as the previous word of the next
// decode. Unicode entries hold UTF-16 units, made UTF-8 like the words.
void quickText(ExtractorContext *ctx, const uint8_t *entry) {
  if (ctx->isUnicode) {
    uint16_t units[quick::kTextUnits + 1];
    quickTextW(entry + quick::kText, units);
    StrUTF16_2UTF8(ctx->word, units);
    return;
  }
  const uint32_t at = wordStreamVersion(ctx) ? quick::kText : quick::kTextOld;
  std::memcpy(ctx->word, entry + at, 8);
  ctx->word[8] = 0;
}

int decodeNext(ExtractorContext *ctx, int32_t type, bool wide) {
  setStart(&ctx->articleStream);
  setStart(&ctx->wordStream);
  const bool split = wordStreamVersion(ctx);
  // The translation stream stands at this word's record only while its
  // counter keeps step with the word counter; otherwise it is left alone.
  const bool inStep = ctx->articleIndex == ctx->wordIndex;
  // A translation wanted while the stream lags behind the words can only
  // be found again through the quick-access index.
  if (!inStep && (type == TRV_DECODE_TRANSLATION || type == TRV_DECODE_SKIP) &&
      int64_t(ctx->wordIndex) + 1 < int64_t(ctx->wordCount)) {
    const int32_t wordIndex = ctx->wordIndex, articleIndex = ctx->articleIndex;
    const int rc = wordByIndex(ctx, wordIndex + 1, type, wide);
    if (rc != kTrvOk) ctx->wordIndex = wordIndex, ctx->articleIndex = articleIndex;
    return rc;
  }
  bool flag = false;
  if (const int rc = decodeWordRecord(ctx, split ? &ctx->wordStream : &ctx->articleStream, &flag); rc != kTrvOk)
    return rc;
  if (wide) {
    if (const int rc = toWide(ctx); rc != kTrvOk) return rc;
  }
  if (split && (type == TRV_DECODE_WORD_ONLY || type == TRV_DECODE_SILENT)) {
    advance(ctx, false);
    return kTrvOk;
  }
  if (type == TRV_DECODE_WORD_ONLY) type = TRV_DECODE_WORD;
  if (flag) {
    if (type == TRV_DECODE_TRANSLATION) {
      if (const int rc = skipBits(ctx, &ctx->articleStream, ctx->lengthBits); rc != kTrvOk) return rc;
      return decodeTranslation(ctx, true, wide);
    }
    // Passed whole by its length: when both counters advance, the stream
    // must stand at the next record too.
    if (type != TRV_DECODE_SKIP && !inStep) {
      advance(ctx, false);
      return kTrvOk;
    }
    if (const int rc = skipByLength(ctx); rc != kTrvOk) return rc;
    advance(ctx, true);
    return kTrvOk;
  }
  if (type == TRV_DECODE_TRANSLATION || type == TRV_DECODE_SKIP || (ctx->speedUp == 0 && inStep))
    return decodeTranslation(ctx, type == TRV_DECODE_TRANSLATION, wide);
  advance(ctx, false);
  return kTrvOk;
}

int wordByIndex(ExtractorContext *ctx, int32_t a, int32_t type, bool wide) {
  if (a < 0 || uint32_t(a) >= ctx->wordCount) return kTrvErrIndexRange;
  const int32_t e = ctx->wordIndex;
  const bool split = wordStreamVersion(ctx);
  if (a == e) {
    if (type == TRV_DECODE_WORD || type == TRV_DECODE_WORD_ONLY) return kTrvOk;
    if (ctx->speedUp == 0) {
      // Back to where the word's records began; only a translation stream
      // that moved passed a translation.
      ctx->wordIndex = a - 1;
      CompressedData *as = &ctx->articleStream, *ws = &ctx->wordStream;
      if (currentAddress(as) != as->start) {
        ctx->articleIndex = int32_t(uint32_t(ctx->articleIndex) - 1);
        if (const int rc = goTo(ctx, as, as->start); rc != kTrvOk) return rc;
      }
      if (split && currentAddress(ws) != ws->start) {
        if (const int rc = goTo(ctx, ws, ws->start); rc != kTrvOk) return rc;
      }
      if (ctx->articleIndex == ctx->wordIndex) return decodeNext(ctx, type, wide);
    }
  } else if (int64_t(a) == int64_t(e) + 1 &&
             (type == TRV_DECODE_WORD || type == TRV_DECODE_WORD_ONLY || e == ctx->articleIndex)) {
    return decodeNext(ctx, type, wide);
  }
  if (const int rc = fastWordByIndex(ctx, a, type, wide); rc != kDeclined) return rc;
  // Through the last quick-access entry at or before the word.
  if (const int rc = jumpForNumber(ctx, entryForNumber(ctx, a)); rc != kTrvOk) return rc;
  return walkToIndex(ctx, a, type, wide);
}

int32_t entryForNumber(const ExtractorContext *ctx, int32_t a) {
  const uint32_t count = quickEntries(ctx);
  if (count == 0) return -1;
  bool before = true;
  const uint32_t lo = lowerBound(
      count,
      [&](uint32_t k) {
        const uint32_t key = hostU32(quickEntry(ctx, k) + quick::kWordNumber);
        return uint32_t(a) > key ? 1 : uint32_t(a) == key ? 0 : -1;
      },
      &before);
  return before ? -1 : int32_t(lo);
}

int jumpForNumber(ExtractorContext *ctx, int32_t k) {
  const bool split = wordStreamVersion(ctx);
  uint32_t translation = 0, word = 0;
  if (k < 0) {
    ctx->wordIndex = ctx->articleIndex = -1;
    ctx->word[0] = 0;
  } else {
    const uint8_t *entry = quickEntry(ctx, uint32_t(k));
    ctx->wordIndex = ctx->articleIndex = int32_t(hostU32(entry + quick::kWordNumber)) - 1;
    quickText(ctx, entry);
    translation = hostU32(entry + quick::kTranslationAddress);
    if (split) word = hostU32(entry + quick::kWordAddress);
  }
  // Positioning checks what the jump test checks (the address inside its
  // page) on the page it loads anyway, so each page is loaded once.
  if (const int rc = jumpStream(ctx, &ctx->articleStream, translation); rc != kTrvOk) return rc;
  if (split) return jumpStream(ctx, &ctx->wordStream, word);
  return kTrvOk;
}

int walkToIndex(ExtractorContext *ctx, int32_t a, int32_t type, bool wide) {
  while (ctx->wordIndex < a) {
    const bool last = ctx->wordIndex + 1 == a;
    const int32_t step = (type != TRV_DECODE_TRANSLATION && type != TRV_DECODE_SKIP) || last ? type : TRV_DECODE_SKIP;
    if (const int rc = decodeNext(ctx, step, wide && last); rc != kTrvOk) return rc;
  }
  return kTrvOk;
}

}  // namespace trv::decoder

using namespace trv;
using namespace trv::decoder;

extern "C" {

TRV_API int ExtractorDecodeNextWord(ExtractorContext *ctx, int32_t type, const uint8_t **out) {
  if (!ctx || !out) return kTrvErrNullArg;
  const int rc = decodeNext(ctx, type, false);
  *out = rc == kTrvOk ? ctx->word : nullptr;
  return rc;
}

TRV_API int ExtractorDecodeNextWordW(ExtractorContext *ctx, int32_t type, const uint16_t **out) {
  if (!ctx || !out) return kTrvErrNullArg;
  if (ctx->filterState && type != TRV_DECODE_TRANSLATION && type != TRV_DECODE_SKIP) {
    const int rc = ExtractorGetNextSI(ctx);
    *out = rc == kTrvOk ? ctx->secondaryTextW : nullptr;
    return rc;
  }
  const int rc = decodeNext(ctx, type, true);
  *out = rc == kTrvOk ? ctx->wordW : nullptr;
  return rc;
}

TRV_API int ExtractorGetWordByIndex(ExtractorContext *ctx, int32_t index, int32_t type, const uint8_t **out) {
  if (!ctx || !out) return kTrvErrNullArg;
  const int rc = wordByIndex(ctx, index, type);
  *out = rc == kTrvOk ? ctx->word : nullptr;
  return rc;
}

TRV_API int ExtractorGetNumberOfWords(ExtractorContext *ctx, uint32_t *out) {
  if (!ctx || !out) return kTrvErrNullArgument;
  *out = ctx->filterState ? ctx->secondaryCount : ctx->wordCount;
  return kTrvOk;
}

TRV_API void ExtractorPositionReset(ExtractorContext *ctx) {
  if (!ctx) return;
  ctx->wordIndex = ctx->articleIndex = -1;
  goTo(ctx, &ctx->articleStream, 0);
  if (wordStreamVersion(ctx)) goTo(ctx, &ctx->wordStream, 0);
}

// The broken word's records are passed over again, silently, from their
// start: left at their start, the next decode would hand out the broken word
// a second time under the next word's number.
TRV_API int ExtractorRestoreAfterBreakTranslation(ExtractorContext *ctx) {
  if (!ctx) return kTrvErrNullArg;
  if (const int rc = goTo(ctx, &ctx->articleStream, ctx->articleStream.start); rc != kTrvOk) return rc;
  if (wordStreamVersion(ctx)) {
    if (const int rc = goTo(ctx, &ctx->wordStream, ctx->wordStream.start); rc != kTrvOk) return rc;
  }
  ctx->articleIndex = ctx->wordIndex;
  return decodeNext(ctx, TRV_DECODE_SKIP, false);
}

TRV_API int ExtractorTestJump(ExtractorContext *ctx, uint32_t translationAddress, uint32_t wordAddress) {
  if (!ctx) return kTrvErrNullArg;
  return testJump(ctx, translationAddress, wordAddress);
}

}  // extern "C"
