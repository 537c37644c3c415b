// The quick-access index read and jumped to, the nearest sample point of a
// text or a number, and the first word not before a text. A search narrows
// the list to a sample point, then decodes forward.
#include "decoder/FastPath.h"

namespace trv::decoder {
namespace {

constexpr uint32_t kQuickTextBytes = 8;
// Room of a quick-access text in UTF-16: 8 units and a terminator.
constexpr uint32_t kQuickTextWBytes = 2 * (quick::kTextUnits + 1);

// The "Iqat" entries stand in for the "QIDX" ones.
bool onSecondary(const ExtractorContext *ctx, int32_t type) {
  return ctx->filterState != 0 && type != TRV_DECODE_TRANSLATION;
}

int checkSecondary(const ExtractorContext *ctx) {
  if (!ctx->hasSecondaryIndex) return kTrvErrNoSecondaryIndex;
  if (!ctx->secondaryQuick.data || !ctx->secondaryText || !ctx->secondaryTextW) return kTrvErrNullArg;
  return kTrvOk;
}

const uint8_t *byteText(const ExtractorContext *ctx, const uint8_t *entry) {
  return entry + (wordStreamVersion(ctx) ? quick::kText : quick::kTextOld);
}

// The 8-byte text of an entry, terminated.
void quickBytes(const ExtractorContext *ctx, const uint8_t *entry, uint8_t out[kQuickTextBytes + 1]) {
  std::memcpy(out, byteText(ctx, entry), kQuickTextBytes);
  out[kQuickTextBytes] = 0;
}

// Copies a terminated text into a destination of room bytes, cut to fit
// and terminated.
int copyWide(uint16_t *out, uint32_t room, const uint16_t *text) {
  if (room < 2) return kTrvErrNoRoom;
  const uint32_t units = room / 2 - 1;
  uint32_t n = 0;
  while (n < units && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
  return text[n] ? kTrvErrNoRoom : kTrvOk;
}

}  // namespace

// The bytes of an entry text in UTF-16 (terminated; room bytes).
int bytesToWide(const ExtractorContext *ctx, const uint8_t *text, uint16_t *out, uint32_t room) {
  uint8_t bytes[kQuickTextBytes + 1];
  uint32_t n = 0;
  while (n < kQuickTextBytes && text[n]) {
    bytes[n] = text[n];
    ++n;
  }
  bytes[n] = 0;
  uint16_t wide[kQuickTextBytes * 2 + 1];  // a code page may give two units a byte
  if (const uint8_t *table = ctx->codePages[0].data) {
    uint16_t size = sizeof wide;
    if (const int rc = StrANSI2Unicode(bytes, wide, &size, table); rc != kTrvOk) return rc;
  } else {
    StrANSI2UnicodeDefault(bytes, wide, sizeof wide);
  }
  return copyWide(out, room, wide);
}

namespace {

int quickWide(const ExtractorContext *ctx, const void *source, uint16_t *out, uint32_t room) {
  if (ctx->isUnicode) {
    uint16_t units[quick::kTextUnits + 1];
    quickTextW(static_cast<const uint8_t *>(source), units);
    return copyWide(out, room, units);
  }
  return bytesToWide(ctx, static_cast<const uint8_t *>(source), out, room);
}

// Entry k's text in UTF-16 (terminated, 9 units), from "Iqat" when
// `secondary`.
void entryTextW(const ExtractorContext *ctx, uint32_t k, bool secondary, uint16_t out[quick::kTextUnits + 1]) {
  if (secondary) {
    quickTextW(secondaryEntry(ctx, k) + sqa::kText, out);
    return;
  }
  const uint8_t *entry = quickEntry(ctx, k);
  const uint8_t *text = ctx->isUnicode ? entry + quick::kText : byteText(ctx, entry);
  // The 18 bytes hold any text; a code page that widens a byte to two units
  // only cuts it, which keeps the text a lower bound of its word.
  quickWide(ctx, text, out, kQuickTextWBytes);
}

// Whether a jump of this type positions the translation stream: for types 1
// and 3, and wherever words and translations share it. Elsewhere it and its
// counter stay as they are, so that a later translation is found through
// the index again rather than read from where the stream happens to stand.
bool movesArticles(const ExtractorContext *ctx, int32_t type) {
  return !wordStreamVersion(ctx) || type == TRV_DECODE_TRANSLATION || type == TRV_DECODE_SKIP;
}

}  // namespace

int jumpMain(ExtractorContext *ctx, int32_t k, bool article) {
  uint32_t translation = 0, word = 0;
  int32_t number = -1;
  if (k < 0) {
    ctx->word[0] = 0;
    ctx->wordW[0] = 0;
  } else {
    const uint8_t *entry = quickEntry(ctx, uint32_t(k));
    number = int32_t(hostU32(entry + quick::kWordNumber) - 1u);  // below the word count, checked at open
    quickText(ctx, entry);
    translation = hostU32(entry + quick::kTranslationAddress);
    if (wordStreamVersion(ctx)) word = hostU32(entry + quick::kWordAddress);
  }
  // Positioning checks an address as the jump test does, on the page it
  // loads anyway; an address that is not used is still tested, the word
  // page then being held already.
  ctx->wordIndex = number;
  if (wordStreamVersion(ctx)) {
    if (const int rc = jumpStream(ctx, &ctx->wordStream, word); rc != kTrvOk) return rc;
  }
  if (!article) return ExtractorTestJump(ctx, translation, word);
  ctx->articleIndex = number;
  return jumpStream(ctx, &ctx->articleStream, translation);
}

namespace {

int jump(ExtractorContext *ctx, int32_t k, int32_t type) {
  if (onSecondary(ctx, type)) {
    if (const int rc = checkSecondary(ctx); rc != kTrvOk) return rc;
    if (k >= 0 && uint32_t(k) >= secondaryEntries(ctx)) return kTrvErrIndexRange;
    return jumpSecondary(ctx, k < 0 ? -1 : k);
  }
  if (k >= 0 && uint32_t(k) >= quickEntries(ctx)) return kTrvErrIndexRange;
  return jumpMain(ctx, k < 0 ? -1 : k, movesArticles(ctx, type));
}

// The last entry not after the text (or, for a null text, whose number is
// not above `number`); -1 when the first is after it.
int32_t nearest(const ExtractorContext *ctx, const uint16_t *text, int32_t number, bool secondary) {
  const uint32_t n = secondary ? secondaryEntries(ctx) : quickEntries(ctx);
  if (n == 0) return -1;
  const void *table = searchTable(ctx);
  uint16_t units[quick::kTextUnits + 1];
  bool before;
  const uint32_t lo = lowerBound(
      n,
      [&](uint32_t k) {
        if (text) {
          entryTextW(ctx, k, secondary, units);
          return int(int16_t(StrWCMP(text, units, table)));
        }
        const uint32_t key = secondary ? le32(secondaryEntry(ctx, k) + sqa::kItemNumber)
                                       : hostU32(quickEntry(ctx, k) + quick::kWordNumber);
        const int64_t d = int64_t(number) - int64_t(key);
        return d > 0 ? 1 : d == 0 ? 0 : -1;
      },
      &before);
  return before ? -1 : int32_t(lo);
}

// The byte twin of nearest(): the "COMP" 0 byte table orders the texts.
int32_t nearestBytes(const ExtractorContext *ctx, const uint8_t *text) {
  const uint32_t n = quickEntries(ctx);
  if (n == 0) return -1;
  uint8_t bytes[kQuickTextBytes + 1];
  bool before;
  const uint32_t lo = lowerBound(
      n,
      [&](uint32_t k) {
        quickBytes(ctx, quickEntry(ctx, k), bytes);
        return int(int16_t(StrCMP(text, bytes, ctx->compareData[0].data)));
      },
      &before);
  return before ? -1 : int32_t(lo);
}

// From the entry found, the words are decoded until one is not before the
// text (or the list ends). This finds the first such word because a sample
// point's text sorts after the word before it (the compiler samples only
// there): every word before the entry is then before the text too.
int searchFrom(ExtractorContext *ctx, int32_t k, bool article, const uint8_t *text, const uint16_t *textW) {
  if (const int rc = fastSearchText(ctx, k, article, text, textW); rc != kDeclined) return rc;
  if (const int rc = jumpMain(ctx, k, article); rc != kTrvOk) return rc;
  return walkToText(ctx, text, textW);
}

int wordByText(ExtractorContext *ctx, const uint8_t *text, int32_t type) {
  if (text[0] == 0) return wordByIndex(ctx, 0, type);
  if (ctx->isUnicode) return kTrvErrUnicodeDict;
  if (ctx->wordCount == 0) return kTrvErrIndexRange;
  return searchFrom(ctx, nearestBytes(ctx, text), true, text, nullptr);
}

// While filterState is set, the W operations of these types hand out
// secondary items.
bool showsItem(const ExtractorContext *ctx, int32_t type) {
  return ctx->filterState != 0 && type != TRV_DECODE_SILENT && type != TRV_DECODE_TRANSLATION;
}

int wordByIndexW(ExtractorContext *ctx, int32_t index, int32_t type) {
  if (ctx->filterState && type != TRV_DECODE_SILENT) {
    if (const int rc = ExtractorGetSIByIndex(ctx, index); rc != kTrvOk) return rc;
    if (type != TRV_DECODE_TRANSLATION) return kTrvOk;
    if (const int rc = ExtractorGetCurrentSIValue(ctx, 0, &index); rc != kTrvOk) return rc;
  }
  return wordByIndex(ctx, index, type, true);
}

int wordByTextW(ExtractorContext *ctx, const uint16_t *text, int32_t type) {
  if (text[0] == 0) return wordByIndexW(ctx, 0, type);
  if (ctx->filterState) return ExtractorGetSIByText(ctx, text);
  if (ctx->wordCount == 0) return kTrvErrIndexRange;
  return searchFrom(ctx, nearest(ctx, text, 0, false), movesArticles(ctx, type), nullptr, text);
}

}  // namespace

int walkToText(ExtractorContext *ctx, const uint8_t *text, const uint16_t *textW) {
  const bool wide = textW != nullptr;
  const void *table = wide ? searchTable(ctx) : nullptr;
  auto beforeText = [&] {
    return wide ? int16_t(StrWCMP(ctx->wordW, textW, table)) < 0
                : int16_t(StrCMP(ctx->word, text, ctx->compareData[0].data)) < 0;
  };
  do {
    if (const int rc = decodeNext(ctx, TRV_DECODE_WORD_ONLY, wide); rc != kTrvOk) return rc;
  } while (beforeText() && int64_t(ctx->wordIndex) + 1 < int64_t(ctx->wordCount));
  return kTrvOk;
}

int compareQuick(const ExtractorContext *ctx, uint32_t k, const uint8_t *text, const uint16_t *textW) {
  if (textW) {
    uint16_t units[quick::kTextUnits + 1];
    entryTextW(ctx, k, false, units);
    return int16_t(StrWCMP(textW, units, searchTable(ctx)));
  }
  uint8_t bytes[kQuickTextBytes + 1];
  quickBytes(ctx, quickEntry(ctx, k), bytes);
  return int16_t(StrCMP(text, bytes, ctx->compareData[0].data));
}

}  // namespace trv::decoder

using namespace trv;
using namespace trv::decoder;

extern "C" {

TRV_API int ExtractorQAGetItemIndex(ExtractorContext *ctx, int32_t k, int32_t *out) {
  if (!ctx || !out) return kTrvErrNullArg;
  if (ctx->filterState) {
    if (const int rc = checkSecondary(ctx); rc != kTrvOk) return rc;
    if (k < 0 || uint32_t(k) >= secondaryEntries(ctx)) return kTrvErrIndexRange;
    *out = int32_t(le32(secondaryEntry(ctx, uint32_t(k)) + sqa::kItemNumber));
    return kTrvOk;
  }
  if (k < 0 || uint32_t(k) >= quickEntries(ctx)) return kTrvErrIndexRange;
  *out = int32_t(hostU32(quickEntry(ctx, uint32_t(k)) + quick::kWordNumber));
  return kTrvOk;
}

TRV_API int ExtractorQAGetItemText(ExtractorContext *ctx, int32_t k, uint8_t *destination, uint32_t room) {
  if (!ctx || !destination) return kTrvErrNullArg;
  if (ctx->isUnicode) return kTrvErrUnicodeDict;
  if (k < 0 || uint32_t(k) >= quickEntries(ctx)) return kTrvErrIndexRange;
  uint8_t text[kQuickTextBytes + 1];
  quickBytes(ctx, quickEntry(ctx, uint32_t(k)), text);
  StrNCopy(reinterpret_cast<char *>(destination), reinterpret_cast<const char *>(text), room);
  return kTrvOk;
}

TRV_API int ExtractorQAGetItemTextW(ExtractorContext *ctx, int32_t k, uint16_t *destination, uint32_t room) {
  if (!ctx || !destination) return kTrvErrNullArg;
  const bool secondary = ctx->filterState != 0;
  if (secondary) {
    if (const int rc = checkSecondary(ctx); rc != kTrvOk) return rc;
  }
  if (k < 0 || uint32_t(k) >= (secondary ? secondaryEntries(ctx) : quickEntries(ctx))) return kTrvErrIndexRange;
  if (secondary) {
    uint16_t units[quick::kTextUnits + 1];
    quickTextW(secondaryEntry(ctx, uint32_t(k)) + sqa::kText, units);
    return copyWide(destination, room, units);
  }
  const uint8_t *entry = quickEntry(ctx, uint32_t(k));
  return quickWide(ctx, ctx->isUnicode ? entry + quick::kText : byteText(ctx, entry), destination, room);
}

TRV_API int ExtractorOldQATextToUnicode(ExtractorContext *ctx, const void *source, uint16_t *destination,
                                        uint32_t room) {
  if (!ctx || !source || !destination) return kTrvErrNullArg;
  return quickWide(ctx, source, destination, room);
}

TRV_API int ExtractorGetWordByIndexW(ExtractorContext *ctx, int32_t index, int32_t type, const uint16_t **out) {
  if (!ctx || !out) return kTrvErrNullArg;
  const int rc = wordByIndexW(ctx, index, type);
  *out = rc != kTrvOk ? nullptr : showsItem(ctx, type) ? ctx->secondaryTextW : ctx->wordW;
  return rc;
}

TRV_API int ExtractorJumpByQAIndex(ExtractorContext *ctx, int32_t k, int32_t type) {
  if (!ctx) return kTrvErrNullArg;
  return jump(ctx, k, type);
}

TRV_API int ExtractorQAGoToNearest(ExtractorContext *ctx, const uint16_t *text, int32_t number, int32_t type) {
  if (!ctx) return kTrvErrNullArg;
  const bool secondary = onSecondary(ctx, type);
  if (secondary) {
    if (const int rc = checkSecondary(ctx); rc != kTrvOk) return rc;
  }
  return jump(ctx, nearest(ctx, text, number, secondary), type);
}

TRV_API int ExtractorGetWordByText(ExtractorContext *ctx, const uint8_t *text, int32_t type, const uint8_t **out) {
  if (!ctx || !out) return kTrvErrNullArg;
  *out = nullptr;
  if (!text) return kTrvErrNullArgument;
  const int rc = wordByText(ctx, text, type);
  if (rc == kTrvOk) *out = ctx->word;
  return rc;
}

TRV_API int ExtractorGetWordByTextW(ExtractorContext *ctx, const uint16_t *text, int32_t type, const uint16_t **out) {
  if (!ctx || !out) return kTrvErrNullArg;
  *out = nullptr;
  if (!text) return kTrvErrNullArgument;
  const bool item = text[0] != 0 ? ctx->filterState != 0 : showsItem(ctx, type);
  const int rc = wordByTextW(ctx, text, type);
  if (rc == kTrvOk) *out = item ? ctx->secondaryTextW : ctx->wordW;
  return rc;
}

}  // extern "C"
