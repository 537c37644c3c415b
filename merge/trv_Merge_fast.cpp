// The fast path of the merged search by text. The plain search settles every
// member just before a quick-access point whose entry lies below the text,
// then steps the merged list forward a headword at a time until its first
// headword is not below the text. That walk ends with every member on its
// own first entry not below the text, the members with none left behind
// past the text, or (when no member has one) on the last headword. Here each
// member gets there by itself, jumping to its nearest dense point and
// decoding the few entries after it, and the group list is built once.
//
// Preconditions: every member has its fast paths on and orders its words by
// the merge's sort table (its own table and the merged one agree on its
// units); otherwise the plain walk runs.
#include <algorithm>
#include <utility>

#include "decoder/FastPath.h"
#include "merge/MergeInternal.h"
#include "support/held.h"

namespace trv::merge {
namespace {

using decoder::kDeclined;

// A wide compare table's parts, bounded by its own header.
struct WideTable {
  const CmpWideHeader *header;
  const CmpSimpleEntry *simple;
  const CmpComplexEntry *complex;
  static WideTable of(const void *t) {
    const auto *h = static_cast<const CmpWideHeader *>(t);
    const auto *s = reinterpret_cast<const CmpSimpleEntry *>(static_cast<const uint8_t *>(t) + TRV_WIDE_CMP_HEADER_LENGTH);
    return {h, s, reinterpret_cast<const CmpComplexEntry *>(s + h->simpleCount)};
  }
  uint16_t mass(uint16_t unit) const { return GetMass(unit, simple, header->simpleCount, header->lookupMode, 0); }
  const CmpComplexEntry *find(const uint16_t units[4]) const {
    for (uint32_t k = 0; k < header->complexCount; ++k)
      if (std::memcmp(complex[k].units, units, sizeof complex[k].units) == 0) return &complex[k];
    return nullptr;
  }
};

// Whether texts made of the units of a member's own table order alike under
// it and under the merge's: each unit keeps its kind (ignorable, a mass of
// its own, the start of complex characters), the masses map one to one in
// their order, and the complex characters made of the member's units are
// the same in both with their masses mapped alike. The merged table folds
// the members' tables together and may number masses anew, so equal bytes
// cannot be asked for.
bool sameOrder(const void *own, uint32_t ownSize, const void *merged, uint32_t mergedSize) {
  if (!trvWideCmpTableFits(own, ownSize) || !trvWideCmpTableFits(merged, mergedSize)) return false;
  const WideTable a = WideTable::of(own), b = WideTable::of(merged);
  if (a.header->endOfKey != b.header->endOfKey) return false;
  // The masses the member's texts can meet, each with its merged mass:
  // those of its units and of its complex characters.
  const uint32_t count = a.header->simpleCount, complexCount = a.header->complexCount;
  HeldBlock<std::pair<uint16_t, uint16_t>> massBlock(4 * (count + 4 * complexCount + 1));
  HeldBlock<uint16_t> unitBlock(2 * (count + 1));
  if (!massBlock || !unitBlock) return false;
  std::pair<uint16_t, uint16_t> *masses = massBlock.get(), *massesEnd = masses;
  uint16_t *units = unitBlock.get(), *unitsEnd = units + count;
  for (uint32_t k = 0; k < count; ++k) {
    const uint16_t u = a.simple[k].unit, m = a.mass(u), m2 = b.mass(u);
    units[k] = u;
    if ((m == 0) != (m2 == 0) || bool(m & TRV_CMP_COMPLEX_FLAG) != bool(m2 & TRV_CMP_COMPLEX_FLAG)) return false;
    if (m && !(m & TRV_CMP_COMPLEX_FLAG)) *massesEnd++ = {m, m2};
  }
  for (uint32_t k = 0; k < complexCount; ++k) {
    const CmpComplexEntry &e = a.complex[k];
    const CmpComplexEntry *f = b.find(e.units);
    if (!f) return false;
    for (int i = 0; i < 4; ++i) {
      if ((e.masses[i] == 0) != (f->masses[i] == 0)) return false;
      if (e.masses[i]) *massesEnd++ = {e.masses[i], f->masses[i]};
    }
  }
  std::sort(masses, massesEnd);
  std::sort(units, unitsEnd);
  // One to one and in order.
  for (const auto *p = masses + 1; p < massesEnd; ++p) {
    const bool sameOwn = p->first == p[-1].first, sameMerged = p->second == p[-1].second;
    if (sameOwn != sameMerged || (!sameOwn && p->second < p[-1].second)) return false;
  }
  // No complex character of the merged table that the member's texts could
  // hold but its own table lacks.
  auto ours = [&](const CmpComplexEntry &e) {
    for (uint16_t u : e.units)
      if (u && !std::binary_search(units, unitsEnd, u)) return false;
    return true;
  };
  for (uint32_t k = 0; k < b.header->complexCount; ++k)
    if (ours(b.complex[k]) && !a.find(b.complex[k].units)) return false;
  return true;
}

// Whether every member orders its words as the sort table does. Found once
// per merge and member, and kept in the member's state.
bool orderedByTheSortTable(MergeContext *ctx) {
  const ExtractorContext *first = &ctx->dictionaries[0];
  for (uint32_t d = 0; d < ctx->dictionaryCount; ++d) {
    ExtractorContext *x = &ctx->dictionaries[d];
    if (!decoder::fastState(x)) return false;
    if (decoder::orderedBy(x, ctx->sortTable)) continue;
    // The byte merge's table is the first member's own byte table.
    const bool same = ctx->isUnicode
                          ? sameOrder(x->compareTable, x->compareTableSize, ctx->sortTable, ctx->sortTableSize)
                          : x->compareData[0].data && x->compareData[0].length == first->compareData[0].length &&
                                std::memcmp(x->compareData[0].data, first->compareData[0].data,
                                            x->compareData[0].length) == 0;
    if (!same) return false;
    decoder::setOrderedBy(x, ctx->sortTable);
  }
  return true;
}

enum class Reached { kNothing, kBelow, kNotBelow };

// Moves member d on from where the settling left it to its first entry not
// below q, or to its last entry when every one is below; the words of the
// last entry fetched become the member's current words.
template <class U>
int moveOn(MergeContext *ctx, uint32_t d, const U *q, Reached &reached) {
  using W = Words<U>;
  ExtractorContext *x = &ctx->dictionaries[d];
  reached = Reached::kNothing;
  if (emptyFiltered(x, W::kWide) || atLastEntry(x, W::kWide)) return kTrvOk;
  const bool secondary = filtered(x, W::kWide);
  int rc;
  if constexpr (W::kWide)
    rc = decoder::skipTowardText(x, secondary, ctx->sortTable, nullptr, q);
  else
    rc = decoder::skipTowardText(x, false, ctx->sortTable, q, nullptr);
  if (rc != kTrvOk && rc != kDeclined) return rc;
  for (;;) {
    const int32_t before = activeIndex(x, W::kWide);
    if (const int rc2 = decodeNextOf<U>(x); rc2 != kTrvOk) return rc2;
    if (activeIndex(x, W::kWide) == before) break;  // the decoder delivered nothing: d drops out
    reached = W::primary(ctx, W::memberText(x), q) >= 0 ? Reached::kNotBelow : Reached::kBelow;
    if (reached == Reached::kNotBelow || atLastEntry(x, W::kWide)) break;
  }
  // The words of the last entry fetched, as a step takes them.
  if (reached != Reached::kNothing) takeMemberWords(ctx, d, W::kWide);
  return kTrvOk;
}

}  // namespace

template <class U>
int finishTextFast(MergeContext *ctx, const U *q) {
  using W = Words<U>;
  const uint32_t n = ctx->dictionaryCount;
  // The walk would not step at all; nor without the members' order.
  if (int64_t(ctx->currentIndex) + ctx->translationCount >= ctx->wordCount || !orderedByTheSortTable(ctx))
    return kDeclined;
  uint32_t notBelow = 0, below = 0;
  for (uint32_t d = 0; d < n; ++d) {
    Reached r;
    if (const int rc = moveOn<U>(ctx, d, q, r); rc != kTrvOk) return rc;
    if (r == Reached::kNotBelow) notBelow |= bit(d);
    if (r == Reached::kBelow) below |= bit(d);
  }
  // Every entry before a member's current one has been passed, and so has
  // the current one of a member left behind below q.
  int64_t index = 0;
  for (uint32_t d = 0; d < n; ++d) index += int64_t(activeIndex(&ctx->dictionaries[d], W::kWide)) + 1;
  MemSet(ctx->groups, n * 4, 0);
  if (notBelow) {
    for (uint32_t d = 0; d < n; ++d)
      if (notBelow & bit(d)) insertDictionary<U>(ctx, d);
    index -= members(notBelow);
  } else if (below) {
    // Every entry lies below q: the walk stops on the last headword, the
    // greatest current word with every member that holds it.
    uint32_t last = lowestMember(below);
    for (uint32_t d = last + 1; d < n; ++d)
      if ((below & bit(d)) && W::order(ctx, W::current(ctx, d), W::current(ctx, last)) > 0) last = d;
    for (uint32_t d = 0; d < n; ++d)
      if ((below & bit(d)) && W::order(ctx, W::current(ctx, d), W::current(ctx, last)) == 0) ctx->groups[0] |= bit(d);
    index -= members(ctx->groups[0]);
  }
  ctx->currentIndex = int32_t(index);
  ctx->translationCount = members(ctx->groups[0]);
  if (ctx->groups[0]) MergeCacheTestAndAdd(ctx, ctx->currentIndex);
  takeResult(ctx);
  return kTrvOk;
}

template int finishTextFast<uint8_t>(MergeContext *, const uint8_t *);
template int finishTextFast<uint16_t>(MergeContext *, const uint16_t *);

}  // namespace trv::merge
