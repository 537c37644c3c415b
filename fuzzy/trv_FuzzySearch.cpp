// The fuzzy search context: initialisation, the optimal string alignment
// distance and the best-first result list. Scoring runs once per word of a
// dictionary, so nothing here allocates; the packed context is read through
// byte-wise loads, as it may lie at any address.
#include <cstddef>
#include <cstring>

#include "tarvik/errors.h"
#include "tarvik/fuzzy.h"
#include "tarvik/support.h"

namespace trv::fuzzy {
namespace {

constexpr int kSide = TRV_FUZZY_MATRIX_SIDE;

// The matrix of 64 x 64 int32 at any address.
class Matrix {
 public:
  explicit Matrix(void *base) : p_(static_cast<uint8_t *>(base)) {}
  int32_t get(int i, int j) const {
    int32_t v;
    std::memcpy(&v, p_ + 4 * (i * kSide + j), 4);
    return v;
  }
  void set(int i, int j, int32_t v) { std::memcpy(p_ + 4 * (i * kSide + j), &v, 4); }

 private:
  uint8_t *p_;
};

// The optimal string alignment distance of w (n - 1 characters) and p
// (m - 1), both read through Units (a byte or an unaligned 16-bit load).
template <class Units>
int32_t distance(Units w, Units p, int n, int m, Matrix M) {
  for (int i = 1; i < n; ++i) {
    const uint32_t wi = w[i - 1];
    for (int j = 1; j < m; ++j) {
      const uint32_t pj = p[j - 1];
      const int32_t cost = wi == pj ? 0 : 1;
      int32_t best = M.get(i - 1, j) + 1;
      if (const int32_t v = M.get(i, j - 1) + 1; v < best) best = v;
      if (const int32_t v = M.get(i - 1, j - 1) + cost; v < best) best = v;
      if (i > 1 && j > 1 && wi == p[j - 2] && w[i - 2] == pj) {
        if (const int32_t v = M.get(i - 2, j - 2) + cost; v < best) best = v;
      }
      M.set(i, j, best);
    }
  }
  return M.get(n - 1, m - 1);
}

struct Bytes8 {
  const uint8_t *p;
  uint32_t operator[](int i) const { return p[i]; }
};
struct Units16 {  // 16-bit units at any address
  const uint8_t *p;
  uint32_t operator[](int i) const {
    uint16_t u;
    std::memcpy(&u, p + 2 * i, 2);
    return u;
  }
};

uint8_t *fieldOf(FuzzySearchContext *ctx, size_t offset) { return reinterpret_cast<uint8_t *>(ctx) + offset; }

bool validLength(int32_t n) { return n >= 1 && n <= kSide; }

int32_t wideLength(const uint16_t *s) {
  int32_t n = 0;
  while (n <= TRV_FUZZY_MAX_LENGTH && s[n]) ++n;
  return n;
}

// Clears ctx, makes the array and fills the fields both variants share.
template <class Entry>
int begin(FuzzySearchContext *ctx, int32_t capacity, int32_t maxDistance, int32_t patternLength, Entry *&array) {
  MemSet(ctx, sizeof *ctx, 0);
  ctx->capacity = capacity;
  if (capacity > 0) {
    const uint64_t bytes = uint64_t(capacity) * sizeof(Entry);
    array = bytes <= 0xFFFFFFFFu ? static_cast<Entry *>(MemPtrNew(uint32_t(bytes))) : nullptr;
    if (!array) return kTrvErrNoMemory;
  }
  if (patternLength > TRV_FUZZY_MAX_LENGTH) {
    MemPtrFree(array);
    MemSet(ctx, sizeof *ctx, 0);
    return kTrvErrPatternTooLong;
  }
  ctx->maxDistance = maxDistance == 0 ? TRV_FUZZY_NO_LIMIT : maxDistance;
  ctx->patternLength = patternLength;
  Matrix M(fieldOf(ctx, offsetof(FuzzySearchContext, matrix)));
  for (int k = 0; k < kSide; ++k) {
    M.set(0, k, k);
    M.set(k, 0, k);
  }
  return kTrvOk;
}

// Steps 5 to 7 of entering a scored candidate, for either entry kind: same
// tells a result is the candidate again; store fills entry k.
template <class Entry, class Same, class Store>
void enter(FuzzySearchContext *ctx, Entry *results, int32_t d, Same same, Store store) {
  const int32_t count = ctx->count, capacity = ctx->capacity;
  int32_t k = 0;
  for (; k < count && results[k].distance <= d; ++k) {
    if (results[k].distance == d && same(results[k])) return;
  }
  if (k >= capacity) {
    if (capacity > 0) ctx->maxDistance = results[capacity - 1].distance;
    return;
  }
  const int32_t last = count < capacity ? count : capacity - 1;  // entries from here on are not kept
  if (last > k) std::memmove(&results[k + 1], &results[k], size_t(last - k) * sizeof(Entry));
  store(results[k]);
  if (count < capacity) ctx->count = count + 1;
}

}  // namespace
}  // namespace trv::fuzzy

using namespace trv::fuzzy;

TRV_API int FuzzySearchInit(FuzzySearchContext *ctx, const uint8_t *pattern, int32_t capacity, int32_t maxDistance) {
  if (!ctx || !pattern) return kTrvErrNullArg;
  int32_t n = 0;
  while (n <= TRV_FUZZY_MAX_LENGTH && pattern[n]) ++n;
  FuzzyResult *array = nullptr;
  if (const int rc = begin(ctx, capacity, maxDistance, n + 1, array); rc != kTrvOk) return rc;
  ctx->results = array;
  std::memcpy(ctx->pattern, pattern, size_t(n) + 1);
  for (int32_t i = 0; i < n; ++i) ctx->patternSet[pattern[i]] = 1;
  ctx->isWide = 0;
  return kTrvOk;
}

TRV_API int FuzzySearchInitW(FuzzySearchContext *ctx, const uint16_t *pattern, int32_t capacity, int32_t maxDistance) {
  if (!ctx || !pattern) return kTrvErrNullArg;
  const int32_t n = wideLength(pattern);
  FuzzyResultW *array = nullptr;
  if (const int rc = begin(ctx, capacity, maxDistance, n + 1, array); rc != kTrvOk) return rc;
  ctx->resultsW = array;
  std::memcpy(fieldOf(ctx, offsetof(FuzzySearchContext, patternW)), pattern, 2 * (size_t(n) + 1));
  ctx->isWide = 1;
  return kTrvOk;
}

TRV_API int FuzzySearchClose(FuzzySearchContext *ctx) {
  if (!ctx) return kTrvOk;
  MemPtrFree(ctx->results);
  MemPtrFree(ctx->resultsW);
  MemSet(ctx, sizeof *ctx, 0);
  return kTrvOk;
}

TRV_API int32_t FuzzySearchSimple(const uint8_t *word, const uint8_t *pattern, int32_t wordLength,
                                  int32_t patternLength, void *matrix) {
  if (!word || !pattern || !matrix || !validLength(wordLength) || !validLength(patternLength)) return -1;
  return distance(Bytes8{word}, Bytes8{pattern}, wordLength, patternLength, Matrix(matrix));
}

TRV_API int32_t FuzzySearchSimpleW(const uint16_t *word, const uint16_t *pattern, int32_t wordLength,
                                   int32_t patternLength, void *matrix) {
  if (!word || !pattern || !matrix || !validLength(wordLength) || !validLength(patternLength)) return -1;
  return distance(Units16{reinterpret_cast<const uint8_t *>(word)}, Units16{reinterpret_cast<const uint8_t *>(pattern)},
                  wordLength, patternLength, Matrix(matrix));
}

TRV_API void FuzzySearchCandidate(FuzzySearchContext *ctx, const uint8_t *word, int32_t length, int32_t tag) {
  if (!ctx || !word || !ctx->results || length < 1 || length > TRV_FUZZY_MAX_LENGTH) return;
  const int32_t maxD = ctx->maxDistance, m = ctx->patternLength;
  const int32_t gap = length > m ? length - m : m - length;
  if (gap >= maxD) return;
  // Every byte absent from the pattern costs an edit: a lower bound.
  int32_t absent = 0;
  for (int32_t i = 0; i + 1 < length; ++i) {
    if (!ctx->patternSet[word[i]] && ++absent >= maxD) return;
  }
  const int32_t d = distance(Bytes8{word}, Bytes8{ctx->pattern}, length, m,
                             Matrix(fieldOf(ctx, offsetof(FuzzySearchContext, matrix))));
  if (d >= maxD || d < ctx->minDistance) return;
  enter(
      ctx, ctx->results, d,
      [&](const FuzzyResult &r) {  // equal as texts, reading no more of word than its length
        for (int32_t i = 0; i + 1 < length; ++i) {
          if (r.word[i] != word[i]) return false;
          if (word[i] == 0) return true;
        }
        return r.word[length - 1] == 0;
      },
      [&](FuzzyResult &r) {
        std::memcpy(r.word, word, size_t(length) - 1);
        r.word[length - 1] = 0;
        r.distance = d;
        r.tag = tag;
      });
}

TRV_API void FuzzySearchCandidateW(FuzzySearchContext *ctx, const uint16_t *word, int32_t length,
                                   const uint16_t *display, int32_t displayLength, int32_t tag) {
  if (!ctx || !word || !ctx->resultsW || length < 1 || length > TRV_FUZZY_MAX_LENGTH) return;
  if (display && (displayLength < 1 || displayLength > TRV_FUZZY_MAX_LENGTH)) return;
  const int32_t maxD = ctx->maxDistance, m = ctx->patternLength;
  const int32_t gap = length > m ? length - m : m - length;
  if (gap >= maxD) return;
  const auto *w = reinterpret_cast<const uint8_t *>(word);
  const int32_t d = distance(Units16{w}, Units16{fieldOf(ctx, offsetof(FuzzySearchContext, patternW))}, length, m,
                             Matrix(fieldOf(ctx, offsetof(FuzzySearchContext, matrix))));
  if (d >= maxD || d < ctx->minDistance) return;
  const auto *shown = display ? reinterpret_cast<const uint8_t *>(display) : w;
  const int32_t shownLength = display ? displayLength : length;
  // The recorded text is cut at shownLength - 1 units, so compare that much
  // and the terminator.
  const Units16 s{shown};
  enter(
      ctx, ctx->resultsW, d,
      [&](const FuzzyResultW &r) {
        if (r.tag != tag) return false;
        for (int32_t i = 0; i + 1 < shownLength; ++i) {
          if (r.word[i] != s[i]) return false;
          if (r.word[i] == 0) return true;
        }
        return r.word[shownLength - 1] == 0;
      },
      [&](FuzzyResultW &r) {
        for (int32_t i = 0; i + 1 < shownLength; ++i) r.word[i] = uint16_t(s[i]);
        r.word[shownLength - 1] = 0;
        r.distance = d;
        r.tag = tag;
      });
}
