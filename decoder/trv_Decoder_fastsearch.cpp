// The fast searches. Each takes the quick-access entry the plain search
// takes and makes the plain jump to it (for what that jump leaves behind and
// the failures it reports), then moves on to the last dense point after the
// entry that the plain walk would pass on its way, and walks from there as
// the plain search does. The walk passes a point whose key is not after the
// text (the word before it sorts before the key), and a point whose number
// is not above the number sought.
#include "decoder/FastPath.h"

namespace trv::decoder {
namespace {

// Whether a stream is positioned at the address without a failure: its page
// exists and the address lies inside it, as goTo checks.
bool reachable(const ExtractorContext *ctx, uint32_t type, uint32_t address) {
  uint32_t length;
  if (pageLength(ctx, type, addressPage(address), length) != kTrvOk) return false;
  const uint32_t at = addressByte(address);
  return at < length || (at == length && addressBit(address) == 0);
}

// The last index of [begin, end) where keep holds, keep holding on a prefix
// of the range; end when it holds nowhere.
template <class Keep>
uint32_t lastWhere(uint32_t begin, uint32_t end, Keep keep) {
  uint32_t lo = begin, hi = end;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (keep(mid))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo == begin ? end : lo - 1;
}

// lastWhere for a range whose answer usually lies near its start: the
// steps double from there until keep fails, then halve (fewer compares
// than halving the whole range when the answer is a few entries in).
template <class Keep>
uint32_t lastWhereNear(uint32_t begin, uint32_t end, Keep keep) {
  if (begin == end || !keep(begin)) return end;
  uint32_t lo = begin, hi = end;  // keep holds at lo; it fails from hi on, or hi is the end
  for (uint32_t step = 1;; step *= 2) {
    const uint32_t probe = hi - lo > step ? lo + step : hi;
    if (probe == hi) break;
    if (!keep(probe)) {
      hi = probe;
      break;
    }
    lo = probe;
  }
  const uint32_t r = lastWhere(lo + 1, hi, keep);
  return r == hi ? lo : r;
}

// The compare of a text with the key of entry i (> 0: the text is after it)
// under a table (null: the dictionary's own): UTF-8 keys, or code page
// bytes, widened for a UTF-16 text.
int compareKey(const ExtractorContext *ctx, const DenseList &list, uint32_t i, bool utf8, const uint8_t *text,
               const uint16_t *textW, const void *table = nullptr) {
  uint8_t key[dense::kKeyBytes + 1];
  list.key(i, key);
  if (!textW) return int16_t(StrCMP(text, key, table ? table : ctx->compareData[0].data));
  uint16_t wide[2 * dense::kKeyBytes + 1];  // a code page may give two units a byte
  if (utf8)
    StrUTF8_2_UTF16(wide, key);
  else if (bytesToWide(ctx, key, wide, sizeof wide) != kTrvOk)
    return -1;  // not taken: the point is not passed
  return int16_t(StrWCMP(textW, wide, table ? table : searchTable(ctx)));
}

uint32_t quickNumber(const ExtractorContext *ctx, uint32_t k) { return hostU32(quickEntry(ctx, k) + quick::kWordNumber); }
uint32_t itemNumber(const ExtractorContext *ctx, uint32_t k) { return le32(secondaryEntry(ctx, k) + sqa::kItemNumber); }

// The range of dense points after quick-access entry k (-1: all) up to and
// including entry `next` (count: to the end).
void pointsAfter(const DenseList &list, int32_t k, uint32_t next, uint32_t count, uint32_t &begin, uint32_t &end) {
  begin = list.start(uint32_t(k + 1));
  end = next < count ? list.start(next + 1) : list.entries;
}

// Main list: just before the word of dense point p; the translation stream
// too when the walk keeps it in step with the words.
int jumpToPoint(ExtractorContext *ctx, const DenseList &list, uint32_t p, bool article) {
  const int32_t number = int32_t(list.number(p) - 1u);
  uint8_t key[dense::kKeyBytes + 1];
  list.key(p, key);
  std::memcpy(ctx->word, key, sizeof key);
  ctx->wordIndex = number;
  if (wordStreamVersion(ctx)) {
    if (const int rc = goTo(ctx, &ctx->wordStream, list.second(p)); rc != kTrvOk) return rc;
  }
  if (!article) return kTrvOk;
  ctx->articleIndex = number;
  return goTo(ctx, &ctx->articleStream, list.first(p));
}

// Whether dense point p of the word list can be jumped to: its number lies
// after `from` (the entry's, -1 for none) and not above `to`, and the
// addresses a jump uses lie inside their pages.
bool usablePoint(const ExtractorContext *ctx, const DenseList &list, uint32_t p, int64_t from, int64_t to,
                 bool article) {
  const int64_t number = list.number(p);
  if (number <= from || number > to || number >= int64_t(ctx->wordCount)) return false;
  if (wordStreamVersion(ctx) && !reachable(ctx, kHwrd, list.second(p))) return false;
  return !article || reachable(ctx, kArry, list.first(p));
}

// Secondary index: just before item p, as jumpSecondary puts it before the
// item of an "Iqat" entry.
int jumpToItem(ExtractorContext *ctx, const DenseList &list, uint32_t p) {
  const uint32_t item = list.number(p);
  uint8_t key[dense::kKeyBytes + 1];
  list.key(p, key);
  std::memcpy(ctx->secondaryText, key, sizeof key);
  StrUTF8_2_UTF16(ctx->secondaryTextW, ctx->secondaryText);
  ctx->firstValue = int32_t(list.first(p));
  ctx->secondaryIndex = int32_t(item) - 1;
  if (const int rc = goTo(ctx, &ctx->secondaryTextStream, list.second(p)); rc != kTrvOk) return rc;
  if (const int rc = secondaryItemCount(ctx, item, ctx->valueCount); rc != kTrvOk) return rc;
  ctx->firstValue = int32_t(uint32_t(ctx->firstValue) - uint32_t(ctx->valueCount));
  return kTrvOk;
}

bool usableItem(const ExtractorContext *ctx, const DenseList &list, uint32_t p, int64_t from, int64_t to) {
  const int64_t item = list.number(p);
  return item > from && item <= to && item < int64_t(ctx->secondaryCount) && reachable(ctx, kIcka, list.second(p));
}

}  // namespace

int fastWordByIndex(ExtractorContext *ctx, int32_t a, int32_t type, bool wide) {
  FastState *f = fastState(ctx);
  if (!f || !f->main.present() || type < TRV_DECODE_WORD || type > TRV_DECODE_SILENT) return kDeclined;
  const DenseList &list = f->main;
  const bool split = wordStreamVersion(ctx);
  // Where the walk leaves the translation stream: at the entry's record when
  // it reads words only, else in step with the words. Type 0 keeps it in
  // step only while each word it passes by its length has one.
  const bool wordsOnly = split && (type == TRV_DECODE_WORD_ONLY || type == TRV_DECODE_SILENT);
  if (split && type == TRV_DECODE_WORD && ctx->speedUp != 0 && !(list.flags & dense::kAllLengths)) return kDeclined;
  const int32_t k = entryForNumber(ctx, a);
  const uint32_t count = quickEntries(ctx);
  uint32_t begin, end;
  pointsAfter(list, k, uint32_t(k + 1), count, begin, end);
  const uint32_t p = lastWhere(begin, end, [&](uint32_t i) { return list.number(i) <= uint32_t(a); });
  const int64_t from = k < 0 ? -1 : quickNumber(ctx, uint32_t(k));
  if (p == end || !usablePoint(ctx, list, p, from, a, !wordsOnly)) return kDeclined;
  if (const int rc = jumpForNumber(ctx, k); rc != kTrvOk) return rc;
  if (const int rc = jumpToPoint(ctx, list, p, !wordsOnly); rc != kTrvOk) return rc;
  ++f->taken;
  return walkToIndex(ctx, a, type, wide);
}

int fastSearchText(ExtractorContext *ctx, int32_t k, bool article, const uint8_t *text, const uint16_t *textW) {
  FastState *f = fastState(ctx);
  if (!f || !f->main.present()) return kDeclined;
  const DenseList &list = f->main;
  const uint32_t count = quickEntries(ctx);
  // The walk from entry k passes every later entry whose text is not after
  // the text (entries of equal texts, where the search stopped at one).
  uint32_t next = uint32_t(k + 1);
  while (next < count && compareQuick(ctx, next, text, textW) >= 0) ++next;
  uint32_t begin, end;
  pointsAfter(list, k, next, count, begin, end);
  const uint32_t p =
      lastWhere(begin, end, [&](uint32_t i) { return compareKey(ctx, list, i, ctx->isUnicode, text, textW) >= 0; });
  const int64_t from = k < 0 ? -1 : quickNumber(ctx, uint32_t(k));
  const int64_t to = next < count ? quickNumber(ctx, next) : int64_t(ctx->wordCount) - 1;
  const bool split = wordStreamVersion(ctx);
  if (p == end || !usablePoint(ctx, list, p, from, to, !split)) return kDeclined;
  if (const int rc = jumpMain(ctx, k, article); rc != kTrvOk) return rc;
  // The walk reads words only: from version 615 the translation stream
  // stays where the entry's jump left it.
  if (const int rc = jumpToPoint(ctx, list, p, !split); rc != kTrvOk) return rc;
  ++f->taken;
  return walkToText(ctx, text, textW);
}

int fastSecondaryByIndex(ExtractorContext *ctx, int32_t a, int32_t entry, bool walkOn) {
  FastState *f = fastState(ctx);
  if (!f || !f->secondary.present()) return kDeclined;
  const DenseList &list = f->secondary;
  uint32_t begin, end;
  pointsAfter(list, entry, uint32_t(entry + 1), secondaryEntries(ctx), begin, end);
  const uint32_t p = lastWhere(begin, end, [&](uint32_t i) { return list.number(i) <= uint32_t(a); });
  const int64_t from = entry < 0 ? -1 : itemNumber(ctx, uint32_t(entry));
  if (p == end || !usableItem(ctx, list, p, from, a)) return kDeclined;
  // Stepping on from the current item is no longer.
  if (walkOn && int64_t(ctx->secondaryIndex) + 1 >= int64_t(list.number(p))) return kDeclined;
  if (!walkOn) {
    if (const int rc = jumpSecondary(ctx, entry); rc != kTrvOk) return rc;
  }
  if (const int rc = jumpToItem(ctx, list, p); rc != kTrvOk) return rc;
  ++f->taken;
  return stepSecondaryTo(ctx, a);
}

int fastSecondaryByText(ExtractorContext *ctx, const uint16_t *text, int32_t entry) {
  FastState *f = fastState(ctx);
  if (!f || !f->secondary.present()) return kDeclined;
  const DenseList &list = f->secondary;
  const uint32_t count = secondaryEntries(ctx);
  uint16_t units[quick::kTextUnits + 1];
  uint32_t next = uint32_t(entry + 1);
  for (; next < count; ++next) {
    quickTextW(secondaryEntry(ctx, next) + sqa::kText, units);
    if (int16_t(StrWCMP(text, units, searchTable(ctx))) < 0) break;
  }
  uint32_t begin, end;
  pointsAfter(list, entry, next, count, begin, end);
  const uint32_t p = lastWhere(begin, end, [&](uint32_t i) { return compareKey(ctx, list, i, true, nullptr, text) >= 0; });
  const int64_t from = entry < 0 ? -1 : itemNumber(ctx, uint32_t(entry));
  const int64_t to = next < count ? itemNumber(ctx, next) : int64_t(ctx->secondaryCount) - 1;
  if (p == end || !usableItem(ctx, list, p, from, to)) return kDeclined;
  if (const int rc = jumpSecondary(ctx, entry); rc != kTrvOk) return rc;
  if (const int rc = jumpToItem(ctx, list, p); rc != kTrvOk) return rc;
  ++f->taken;
  return walkSecondaryToText(ctx, text);
}

int skipTowardText(ExtractorContext *ctx, bool secondary, const void *table, const uint8_t *text,
                   const uint16_t *textW) {
  FastState *f = fastState(ctx);
  if (!f) return kDeclined;
  const DenseList &list = secondary ? f->secondary : f->main;
  if (!list.present()) return kDeclined;
  const int64_t at = secondary ? ctx->secondaryIndex : ctx->wordIndex;
  // Points after the next entry: walking there from here decodes one word.
  const uint32_t begin = lastWhere(0, list.entries, [&](uint32_t i) { return list.number(i) <= at + 1; });
  const uint32_t from = begin == list.entries ? 0 : begin + 1;
  // The merger calls from just below the text: the point is a few entries on.
  const uint32_t p = lastWhereNear(
      from, list.entries, [&](uint32_t i) { return compareKey(ctx, list, i, secondary || ctx->isUnicode, text, textW, table) >= 0; });
  if (p == list.entries) return kTrvOk;
  const int64_t last = int64_t(secondary ? ctx->secondaryCount : ctx->wordCount) - 1;
  if (secondary ? !usableItem(ctx, list, p, at + 1, last) : !usablePoint(ctx, list, p, at + 1, last, !wordStreamVersion(ctx)))
    return kTrvOk;
  ++f->taken;
  return secondary ? jumpToItem(ctx, list, p) : jumpToPoint(ctx, list, p, !wordStreamVersion(ctx));
}

}  // namespace trv::decoder
