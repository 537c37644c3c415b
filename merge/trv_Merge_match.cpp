// Wildcard matching of a whole text: "*" any run, "?" one unit, greedy with
// backtracking to the remembered star positions. One template serves the
// byte, UTF-16 and caseless UTF-16 matchers.
#include "merge/MergeInternal.h"

using namespace trv;
using namespace trv::merge;

namespace {

constexpr uint32_t kRemembered = 32;  // positions the matcher can hold

template <class U, class Equal>
int wildcard(const U *p, const U *t, Equal equal) {
  struct Mark {
    const U *p, *t;
  } marks[kRemembered];
  uint32_t used = 0;
  for (;;) {
    if (!*p && !*t) return 1;
    if (*p == '*') {
      ++p;
      while (*t && *p == '?') ++p, ++t;
      if (*p != '*')
        while (*t && !equal(*t, *p)) ++t;
      // Only the latest star needs to be tried again: it can take up
      // whatever an earlier one would, so going back further only costs
      // time (exponential time with many stars), never a match.
      used = 0;
      if (*t) marks[used++] = {p, t};
      continue;
    }
    if (*t && ((*p == '?') || (*p && equal(*p, *t)))) {
      ++p, ++t;
      continue;
    }
    if (used == 0) return 0;
    const Mark m = marks[--used];
    p = m.p - 1;
    t = m.t + 1;
  }
}

bool latinPair(uint16_t a, uint16_t b) { return a >= 'A' && a <= 'Z' && b == a + 0x20; }
bool cyrillicPair(uint16_t a, uint16_t b) { return a >= 0x410 && a <= 0x42F && b == a + 0x20; }
bool greekPair(uint16_t a, uint16_t b) { return a >= 0x391 && a <= 0x3A9 && b == a + 0x20; }

}  // namespace

extern "C" {

TRV_API int MergeCompareStrings(MergeContext *ctx, const uint8_t *pattern, const uint8_t *text) {
  (void)ctx;
  if (!pattern || !text) return 0;
  return wildcard(pattern, text, [](uint8_t a, uint8_t b) { return a == b; });
}

TRV_API int MergeCompareStringsW(MergeContext *ctx, const uint16_t *pattern, const uint16_t *text) {
  (void)ctx;
  if (!pattern || !text) return 0;
  return wildcard(pattern, text, [](uint16_t a, uint16_t b) { return a == b; });
}

TRV_API int MergeCompareStringsCaselessW(MergeContext *ctx, const uint16_t *pattern, const uint16_t *text) {
  if (!pattern || !text) return 0;
  const CmpSimpleEntry *entries = nullptr;
  uint32_t count = 0, mode = 0;
  // The merged table of a Unicode merge only: a byte table has no masses
  // per UTF-16 unit.
  if (ctx && ctx->isUnicode && trvWideCmpTableFits(ctx->sortTable, ctx->sortTableSize)) {
    const auto *h = static_cast<const CmpWideHeader *>(ctx->sortTable);
    entries = reinterpret_cast<const CmpSimpleEntry *>(static_cast<const uint8_t *>(ctx->sortTable) +
                                                       TRV_WIDE_CMP_HEADER_LENGTH);
    count = h->simpleCount;
    mode = h->lookupMode;
  }
  return wildcard(pattern, text, [&](uint16_t a, uint16_t b) {
    if (a == b) return true;
    if (latinPair(a, b) || latinPair(b, a) || cyrillicPair(a, b) || cyrillicPair(b, a) || greekPair(a, b) ||
        greekPair(b, a))
      return true;
    if (!entries || !a || !b) return false;
    const uint16_t ma = GetMass(a, entries, count, mode, 0);
    return ma != 0 && ma == GetMass(b, entries, count, mode, 0);
  });
}

}  // extern "C"
