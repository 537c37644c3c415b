// The fuzzy search: the input is a few choices, a pattern and a packed word
// list. The list is stored as "WLST" resources of a scratch database and
// walked through the inflater (FuzzySearchByZLIBWordlist), or, in raw mode,
// its bytes are handed to the output steps in chunks of a chosen size as
// already inflated data. Every result must be a terminated word of at most 62
// characters, scored with the distance the scorer gives it again, in
// ascending order and within the limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "tarvik/container.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/fuzzy.h"

namespace trvfuzz {

namespace {

constexpr uint32_t kWlst = trvtools::fourcc("WLST");
constexpr uint32_t kUnic = trvtools::fourcc("UNIC");

// Choices of the first byte.
constexpr uint8_t kUnicode = 1;  // the list holds 16-bit units
constexpr uint8_t kWideSearch = 2;
constexpr uint8_t kRaw = 4;       // the bytes are inflated data, no zlib
constexpr uint8_t kCodePage = 8;  // the database has a "UNIC" 0 table

// A code page that moves every byte: unit = byte + 0x100 (0 stays 0).
Bytes codePage() {
  Bytes t(1024, 0);
  for (int b = 1; b < 256; ++b) {
    t[size_t(4 * b)] = uint8_t(b);
    t[size_t(4 * b + 1)] = 1;
  }
  return t;
}

void checkResults(FuzzySearchContext &s, int32_t limit) {
  int32_t matrix[TRV_FUZZY_MATRIX_SIDE][TRV_FUZZY_MATRIX_SIDE] = {};
  for (int k = 0; k < TRV_FUZZY_MATRIX_SIDE; ++k) matrix[0][k] = matrix[k][0] = k;
  FUZZ_CHECK(s.count >= 0 && s.count <= (s.capacity > 0 ? s.capacity : 0));
  int32_t previous = 0;
  uint32_t sum = 0;
  for (int32_t k = 0; k < s.count; ++k) {
    int32_t d, n = 0;
    if (s.isWide) {
      uint16_t w[TRV_FUZZY_WORD_UNITS], p[TRV_FUZZY_WORD_UNITS];
      std::memcpy(w, reinterpret_cast<const uint8_t *>(&s.resultsW[k]) + offsetof(FuzzyResultW, word), sizeof w);
      std::memcpy(p, reinterpret_cast<const uint8_t *>(&s) + offsetof(FuzzySearchContext, patternW), sizeof p);
      while (n < TRV_FUZZY_WORD_UNITS && w[n]) ++n;
      FUZZ_CHECK(n < TRV_FUZZY_MAX_LENGTH);
      d = s.resultsW[k].distance;
      FUZZ_CHECK(FuzzySearchSimpleW(w, p, n + 1, s.patternLength, matrix) == d);
    } else {
      const uint8_t *w = s.results[k].word;
      while (n < TRV_FUZZY_WORD_UNITS && w[n]) ++n;
      FUZZ_CHECK(n < TRV_FUZZY_MAX_LENGTH);
      d = s.results[k].distance;
      FUZZ_CHECK(FuzzySearchSimple(w, s.pattern, n + 1, s.patternLength, matrix) == d);
      sum += touch(w, size_t(n) + 1);
    }
    FUZZ_CHECK(d >= previous && d < limit);
    previous = d;
  }
  (void)sum;
}

}  // namespace

int fuzzOne(const uint8_t *data, size_t size) {
  Input in(data, size);
  const uint8_t mode = in.u8();
  const int32_t capacity = int32_t(in.u8() % 24);
  const int32_t maxDistance = int32_t(in.u8() % 8);
  const uint8_t parts = uint8_t(1 + in.u8() % 8);  // resources, or the raw chunk size
  const Bytes pattern = in.piece(80);
  const Bytes list = in.rest();
  const bool wide = mode & kWideSearch;

  FuzzySearchContext s{};
  int rc;
  if (wide) {
    size_t n;
    Bytes units = pattern;
    if (units.size() % 2) units.pop_back();
    const auto p = unitText(units, n);
    rc = FuzzySearchInitW(&s, p.get(), capacity, maxDistance);
  } else {
    size_t n;
    const auto p = byteText(pattern, n);
    rc = FuzzySearchInit(&s, p.get(), capacity, maxDistance);
  }
  if (rc != kTrvOk) {
    FUZZ_CHECK(rc == kTrvErrPatternTooLong);
    return 0;
  }
  const int32_t limit = s.maxDistance;

  // The dictionary as the walk sees it: its database, identifier, text mode
  // and code page.
  trvtools::ResourceDbWriter db("fuzz");
  if (mode & kCodePage) db.add(kUnic, 0, codePage());
  if (!(mode & kRaw)) {
    const size_t step = list.size() / parts + 1;
    for (size_t at = 0, k = 0; at < list.size(); at += step, ++k)
      db.add(kWlst, uint16_t(k), Bytes(list.begin() + long(at), list.begin() + long(std::min(list.size(), at + step))));
  }
  writeScratch(db.build());
  ExtractorContext dict{};
  dict.dictId = kScratchId;
  dict.isUnicode = mode & kUnicode ? 1 : 0;
  FUZZ_CHECK(trvOpenDictionary(&dict.database, kScratchId, scratchFolder().c_str()) == kTrvOk);
  if (mode & kCodePage) FUZZ_CHECK(trvGetResource(&dict.codePages[0], &dict.database, kUnic, 0) == kTrvOk);

  if (mode & kRaw) {
    FuzzyReader reader{};
    reader.context = &s;
    reader.dictionary = &dict;
    Bytes copy = list;  // the chunks as separate blocks of their exact size
    for (size_t at = 0; at < copy.size(); at += parts) {
      const size_t n = std::min<size_t>(parts, copy.size() - at);
      Bytes chunk(copy.begin() + long(at), copy.begin() + long(at + n));
      rc = wide ? FuzzyOutW(&reader, chunk.data(), uint32_t(n)) : FuzzyOut(&reader, chunk.data(), uint32_t(n));
      FUZZ_CHECK(rc == kTrvOk || rc == kTrvErrInflateData || rc == kTrvErrOddChunk);
      FUZZ_CHECK(reader.wordLength <= TRV_FUZZY_READER_UNITS);
      if (rc != kTrvOk) break;
    }
  } else {
    rc = FuzzySearchByZLIBWordlist(&dict, &s);
    FUZZ_CHECK(rc == kTrvOk || rc == kTrvErrInflateData || rc == kTrvErrInflateOutput || rc == kTrvErrInflateState);
  }
  checkResults(s, limit);

  // More candidates on top, carved from the list's bytes in blocks of exactly
  // their length (some too long, some with a display word, repeats): the list
  // stays sorted, bounded and re-scorable.
  Input words(list.data(), list.size());
  for (int k = 0; k < 24 && words.left(); ++k) {
    const uint8_t shape = words.u8();
    const size_t n = shape & 0x7F;
    if (wide) {
      Bytes raw = words.bytes(2 * n);
      raw.resize(2 * n, 0);
      std::unique_ptr<uint16_t[]> w(new uint16_t[n + 1]);
      if (n) std::memcpy(w.get(), raw.data(), raw.size());
      for (size_t i = 0; i < n; ++i) w[i] = w[i] ? w[i] : uint16_t('a');
      w[n] = 0;
      // A display word of its own only when the scored text is no longer:
      // the re-scoring check reads a result as the text it scores.
      FuzzySearchCandidateW(&s, w.get(), int32_t(n + 1), shape & 0x80 ? w.get() : nullptr, int32_t(n + 1),
                            int32_t(k % 3));
    } else {
      Bytes raw = words.bytes(n);
      raw.resize(n, 0);
      std::unique_ptr<uint8_t[]> w(new uint8_t[n + 1]);
      if (n) std::memcpy(w.get(), raw.data(), n);
      for (size_t i = 0; i < n; ++i) w[i] = w[i] ? w[i] : uint8_t('a');
      w[n] = 0;
      FuzzySearchCandidate(&s, w.get(), int32_t(n + 1), k % 3);
    }
  }
  checkResults(s, limit);

  if (dict.codePages[0].block) trvCloseResource(&dict.codePages[0]);
  trvCloseDictionary(&dict.database);
  FuzzySearchClose(&s);
  return 0;
}

}  // namespace trvfuzz
