// The dictionary merger: the input is a resource database that carries the
// merge's plan ("FZOP" 0) and one to a few member dictionaries ("FZDB" 0, 1,
// ...; each a whole dictionary database). Each slot of the merge takes one
// of the images under an identifier of its own (the image's header names
// that identifier, and itself as its pair when it named itself), so one
// image can stand for several members. The merge is then driven as a host
// would: positioning by index and by text (typed letter by letter), stepping,
// the exact-match preference, wildcard walks stopped by their callback, the
// merged fuzzy search, translations of the current and of a frozen headword,
// filters, the cache, the getters and pass-throughs, and MergeClose.
//
// Plan ("FZOP" 0): flags, member count, one image choice per slot, then
// operations of three bytes (code, 16-bit argument); at most kMaxOps of
// them, and each bounded, so an execution stays short.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decoder/DictFormat.h"
#include "fuzz/FuzzSupport.h"
#include "support/byte_order.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/fuzzy.h"
#include "tarvik/merge.h"

namespace trvfuzz {

namespace {

namespace fmt = trv::dict;

constexpr uint32_t kPlan = trvtools::fourcc("FZOP");
constexpr uint32_t kImage = trvtools::fourcc("FZDB");
constexpr size_t kMaxImages = 4;
constexpr uint32_t kMaxMembers = 5;  // each member more costs a compare-table merge at finalisation
constexpr uint32_t kMaxOps = 40;
constexpr uint32_t kMaxSteps = 16;      // stepping operation
constexpr int kMaxWalkCalls = 48;       // search callback calls before it stops the walk
constexpr int kMaxFuzzyProgress = 200;  // progress calls before the fuzzy walk is stopped
constexpr int kMyCode = 0x7777;         // a callback's own abort code
constexpr uint32_t kMissingId = trvtools::identifier("mgzz");

// Plan flags (first byte).
constexpr uint8_t kUnicodeMode = 1;
constexpr uint8_t kWrongPair = 2;     // the merge asks for another pair language
constexpr uint8_t kMissingFirst = 4;  // slot 0 first tries an identifier with no file
constexpr uint8_t kTooMany = 8;       // with a count byte of 0xFF: ask for 33 dictionaries
constexpr uint8_t kSpeedOff = 16;

// ---- The outer database ---------------------------------------------------

struct Outer {
  Bytes plan;
  std::vector<Bytes> images;
};

// Reads the directory of the outer image leniently: a resource runs from its
// offset to the next larger one (or the end). Anything unreadable is absent.
Outer parseOuter(const uint8_t *data, size_t size) {
  Outer o;
  if (size < 78) return o;
  const size_t count = trv::be16(data + 76);
  if (78 + 10 * count > size) return o;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *e = data + 78 + 10 * i;
    const uint32_t type = trv::be32(e);
    const uint16_t number = trv::be16(e + 4);
    const size_t begin = trv::be32(e + 6);
    if (begin > size) continue;
    size_t end = size;
    for (size_t k = 0; k < count; ++k) {
      const size_t other = trv::be32(data + 78 + 10 * k + 6);
      if (other > begin && other < end) end = other;
    }
    Bytes b(data + begin, data + end);
    if (type == kPlan && number == 0) {
      o.plan = std::move(b);
    } else if (type == kImage && number < kMaxImages) {
      if (o.images.size() <= number) o.images.resize(number + 1);
      o.images[number] = std::move(b);
    }
  }
  return o;
}

// The "HEAD" resource of a dictionary image, or null.
uint8_t *headOf(Bytes &image, size_t &length) {
  if (image.size() < 78) return nullptr;
  const size_t count = trv::be16(image.data() + 76);
  if (78 + 10 * count > image.size()) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *e = image.data() + 78 + 10 * i;
    if (trv::be32(e) != fmt::kHead || trv::be16(e + 4) != 0) continue;
    const size_t at = trv::be32(e + 6);
    const size_t end = i + 1 < count ? trv::be32(e + 16) : image.size();
    if (at > end || end > image.size() || end - at < fmt::head::kDictId + 4) return nullptr;
    length = end - at;
    return image.data() + at;
  }
  return nullptr;
}

void writeFile(const std::string &path, const Bytes &b) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f || (b.size() && std::fwrite(b.data(), 1, b.size(), f) != b.size()) || std::fclose(f) != 0) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
}

uint32_t slotId(uint32_t slot) { return trvtools::identifier(std::string("mg") + char('a' + slot) + "x"); }

// Writes image k as slot's dictionary, naming the slot's identifier in its
// header (and as its pair when the image named itself).
void writeSlot(Bytes image, uint32_t slot) {
  size_t length = 0;
  if (uint8_t *h = headOf(image, length)) {
    const uint32_t own = trv::le32(h + fmt::head::kDictId);
    const uint32_t id = slotId(slot);
    uint8_t le[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    std::memcpy(h + fmt::head::kDictId, le, 4);
    if (trv::le32(h + fmt::head::kPairDictId) == own) std::memcpy(h + fmt::head::kPairDictId, le, 4);
  }
  writeFile(trvtools::ResourceDbWriter::fileName(scratchFolder(), slotId(slot)), image);
}

// ---- Callbacks ------------------------------------------------------------

struct Delivery {
  bool wide = false;
  bool info = false;  // an information text: its start carries no word
  int calls = 0;
  int stopAt = -1, abortAt = -1;
  bool started = false, ended = false;
};

// One translation: a start, pieces of the member's trees, an end; each text
// terminated within its buffer.
int checkPiece(ExtractorContext *ctx, const void *text, int32_t code) {
  Delivery &d = *static_cast<Delivery *>(ctx->callbackData);
  if (code == TRV_TRANSLATION_START) {
    // A new translation may start after an earlier one ended or was broken off.
    d.started = true;
    d.ended = false;
    FUZZ_CHECK((text == nullptr) == d.info);
  } else if (code == TRV_TRANSLATION_END) {
    FUZZ_CHECK(d.started && !d.ended && text == nullptr);
    d.ended = true;
  } else {
    // A translation piece names its tree; an information piece a style of
    // its own (a tree only when it has a code page).
    FUZZ_CHECK(d.started && !d.ended && code >= 0 && (d.info || code < ctx->treeCount) && text != nullptr);
  }
  if (text) {
    if (d.wide) {
      const size_t n = unitLength(static_cast<const uint16_t *>(text), fmt::kPieceWBytes / 2);
      FUZZ_CHECK(n < fmt::kPieceWBytes / 2);
      touch(text, 2 * (n + 1));
    } else {
      const size_t n = strnlen(static_cast<const char *>(text), fmt::kKindBytes);
      FUZZ_CHECK(n < fmt::kKindBytes);
      touch(text, n + 1);
    }
  }
  ++d.calls;
  if (d.calls == d.stopAt) return kTrvErrStopDelivery;
  if (d.calls == d.abortAt) return kMyCode;
  return 0;
}

struct Walk {
  bool wide = false;
  int calls = 0, stopAt = kMaxWalkCalls;
  int32_t lastIndex = -1;
  int32_t wordCount = 0;
  uint32_t members = 0;
};

int walkCallback(int32_t dictionaryIndex, int32_t mergedIndex, const void *word, void *user) {
  Walk &w = *static_cast<Walk *>(user);
  // Headwords come in ascending merged order, each within the list.
  FUZZ_CHECK(mergedIndex > w.lastIndex && mergedIndex >= 0 && mergedIndex < w.wordCount);
  FUZZ_CHECK(dictionaryIndex >= 0 && uint32_t(dictionaryIndex) < w.members);
  w.lastIndex = mergedIndex;
  if (word) {
    if (w.wide) {
      const size_t n = unitLength(static_cast<const uint16_t *>(word), TRV_MERGE_WORD_UNITS);
      FUZZ_CHECK(n < TRV_MERGE_WORD_UNITS);
    } else {
      FUZZ_CHECK(strnlen(static_cast<const char *>(word), TRV_MERGE_WORD_UNITS) < TRV_MERGE_WORD_UNITS);
    }
  }
  return ++w.calls >= w.stopAt ? kMyCode : 0;
}

struct Progress {
  int calls = 0, stopAt = kMaxFuzzyProgress;
  uint32_t members = 0;
};

int fuzzyProgress(void *data, int32_t index, int32_t reserved, void *user) {
  Progress &p = *static_cast<Progress *>(user);
  FUZZ_CHECK(uintptr_t(data) < p.members && index >= 0 && reserved == 0);
  return ++p.calls >= p.stopAt ? kMyCode : 0;
}

// ---- Texts the operations use ---------------------------------------------

const char16_t *const kQueriesW[] = {
    u"",     u"a",        u"ap", u"apple",  u"apples\tx",  u"Bank",   u"bank",         u"b",      u"caf\u00e9",
    u"cafe", u"da\u00df", u"zz", u"zzzzzz", u"\u00c4rger", u"\u6771", u"\u4eac\u90fd", u"\u306b", u"\u307b\u3093",
    u" ",    u"\uffff"};
const char *const kQueries[] = {"",     "a",      "ap", "apple",  "Bank",     "bank", "b",   "caf\xe9",
                                "cafe", "da\xdf", "zz", "zzzzzz", "\xc4rger", " ",    "\xff"};
const char16_t *const kPatternsW[] = {u"an",   u"\"apple\"", u"\"ba*",    u"*e\"",   u"?", u"*",  u"\"\"",
                                      u"a*?e", u"**?**",     u"\"b?nk\"", u"\u4eac", u"",  u"\"", u"*\"*"};
const char *const kPatterns[] = {"an", "\"apple\"", "\"ba*", "*e\"", "?", "*", "\"\"", "a*?e", "\"b?nk\"", "", "\""};
const char16_t *const kFuzzyW[] = {u"bnak", u"aple", u"zbera", u"\u4eac\u6771", u"x"};
const char *const kFuzzy[] = {"bnak", "aple", "zbera", "caf", "x"};

const uint16_t *w16(const char16_t *s) { return reinterpret_cast<const uint16_t *>(s); }
const uint8_t *u8s(const char *s) { return reinterpret_cast<const uint8_t *>(s); }

template <class T, size_t N>
constexpr size_t countOf(T (&)[N]) {
  return N;
}

// ---- The merge under test --------------------------------------------------

struct Merge {
  MergeContext ctx{};
  Delivery delivery;
  bool wide = false;
  // An operation failed part way (the position is then left partly moved,
  // and the cache may hold what was reached from there), or the positioning
  // after a recount failed: only safety is checked from then on.
  bool tainted = false;
  MergeState *state = nullptr;
  uint32_t n = 0;
  ~Merge() {
    MergeFreeState(state);
    MergeClose(&ctx);
  }
};

bool allZero(const MergeContext &ctx) {
  const auto *p = reinterpret_cast<const uint8_t *>(&ctx);
  for (size_t i = 0; i < sizeof ctx; ++i)
    if (p[i]) return false;
  return true;
}

// The group list: disjoint masks of added members, the used ones first;
// group 0's size is the number of translations.
void checkGroups(Merge &m) {
  const uint32_t all = m.n >= 32 ? 0xFFFFFFFFu : (1u << m.n) - 1;
  uint32_t seen = 0;
  bool ended = false;
  for (uint32_t i = 0; i < m.n; ++i) {
    const uint32_t g = m.ctx.groups[i];
    FUZZ_CHECK((g & ~all) == 0 && (g & seen) == 0);
    if (g == 0) ended = true;
    FUZZ_CHECK(!ended || g == 0);
    seen |= g;
  }
  const uint32_t first = m.ctx.groups[0];
  FUZZ_CHECK(first != 0);
  FUZZ_CHECK(uint32_t(std::popcount(first)) == m.ctx.translationCount);
}

// A word handed out: the merge's result word (or, for one member, the
// member's own text), terminated within its buffer.
void checkWordW(Merge &m, const uint16_t *w) {
  const ExtractorContext &d0 = m.ctx.dictionaries[0];
  FUZZ_CHECK(w == m.ctx.resultWordW || (m.n == 1 && (w == d0.wordW || w == d0.secondaryTextW)));
  const size_t limit = w == m.ctx.resultWordW ? TRV_MERGE_WORD_UNITS : fmt::kWordWBytes / 2;
  FUZZ_CHECK(unitLength(w, limit) < limit);
}

void checkWord(Merge &m, const uint8_t *w) {
  const ExtractorContext &d0 = m.ctx.dictionaries[0];
  FUZZ_CHECK(w == m.ctx.resultWord || (m.n == 1 && w == d0.word));
  FUZZ_CHECK(strnlen(reinterpret_cast<const char *>(w), TRV_MERGE_WORD_UNITS) < TRV_MERGE_WORD_UNITS);
}

// A positioned merge: group 0 holds the current headword inside the list.
void checkPositioned(Merge &m) {
  if (m.tainted) return;
  // A byte merge walks the headword lists while a filter counts the
  // secondary items: its indexes are not comparable with the count.
  if (!m.wide)
    for (uint32_t d = 0; d < m.n; ++d)
      if (m.ctx.dictionaries[d].filterState) return;
  checkGroups(m);
  const int32_t current = m.ctx.currentIndex, count = m.ctx.wordCount;
  const int32_t translations = m.ctx.translationCount;
  FUZZ_CHECK(current >= 0 && translations >= 1 && int64_t(current) + translations <= count);
}

void resync(Merge &m) {
  const uint16_t *w = nullptr;
  const uint8_t *b = nullptr;
  const int rc = m.wide ? MergeGetWordByTextW(&m.ctx, w16(u" "), &w) : MergeGetWordByText(&m.ctx, u8s(" "), &b);
  if (rc != kTrvOk) m.tainted = true;
}

void byIndex(Merge &m, int32_t index) {
  const int32_t count = m.ctx.wordCount;
  uint16_t translations = 0xEEEE;
  int rc;
  bool gotWord;
  if (m.wide) {
    const uint16_t *w = w16(u"x");
    rc = MergeGetWordByIndexW(&m.ctx, index, &translations, &w);
    gotWord = w != nullptr;
    if (rc == kTrvOk && w) checkWordW(m, w);
  } else {
    const uint8_t *w = u8s("x");
    rc = MergeGetWordByIndex(&m.ctx, index, &translations, &w);
    gotWord = w != nullptr;
    if (rc == kTrvOk && w) checkWord(m, w);
  }
  if (index < 0 || index >= count) {
    FUZZ_CHECK(rc == kTrvErrIndexRange && !gotWord);
    return;
  }
  if (rc != kTrvOk) m.tainted = true;
  if (m.tainted) return;
  checkPositioned(m);
  const int32_t current = m.ctx.currentIndex;
  FUZZ_CHECK(translations == m.ctx.translationCount);
  // The index belongs to group 0; the word comes with its first index only.
  FUZZ_CHECK(index >= current && index < current + int32_t(translations));
  FUZZ_CHECK(gotWord == (index == current));
}

void step(Merge &m, uint32_t times) {
  for (uint32_t k = 0; k < times; ++k) {
    const int32_t before = m.ctx.currentIndex, translations = m.ctx.translationCount;
    int rc;
    if (m.wide) {
      const uint16_t *w = w16(u"x");
      rc = MergeGetNextWordW(&m.ctx, &w);
      if (rc != kTrvOk) {
        FUZZ_CHECK(w == nullptr);
        if (rc != kTrvErrIndexRange) m.tainted = true;
        return;
      }
      checkWordW(m, w);
    } else {
      const uint8_t *w = u8s("x");
      rc = MergeGetNextWord(&m.ctx, &w);
      if (rc != kTrvOk) {
        FUZZ_CHECK(w == nullptr);
        if (rc != kTrvErrIndexRange) m.tainted = true;
        return;
      }
      checkWord(m, w);
    }
    if (m.tainted) continue;
    // A step moves by exactly the members of the headword it leaves.
    FUZZ_CHECK(m.ctx.currentIndex == before + translations);
    checkPositioned(m);
  }
}

// Types a query letter by letter, positioning at each prefix.
void typeQuery(Merge &m, uint32_t which, bool smart) {
  if (m.wide) {
    const std::u16string q = kQueriesW[which % countOf(kQueriesW)];
    for (size_t len = q.empty() ? 0 : 1; len <= q.size() && len <= 8; ++len) {
      const std::u16string prefix = q.substr(0, len);
      const uint16_t *w = w16(u"x");
      int32_t count = -7;
      const int rc = smart ? MergeGetWordByText_SmartW(&m.ctx, w16(prefix.c_str()), &w, len % 2 ? &count : nullptr)
                           : MergeGetWordByTextW(&m.ctx, w16(prefix.c_str()), &w);
      if (rc != kTrvOk) {
        m.tainted = true;
        return;
      }
      if (w) {
        checkWordW(m, w);
        checkPositioned(m);
      }
      if (smart && len % 2) FUZZ_CHECK(count >= 0);
      if (len == q.size()) break;
    }
  } else {
    const std::string q = kQueries[which % countOf(kQueries)];
    for (size_t len = q.empty() ? 0 : 1; len <= q.size() && len <= 8; ++len) {
      const std::string prefix = q.substr(0, len);
      const uint8_t *w = u8s("x");
      const int rc = smart ? MergeGetWordByText_Smart(&m.ctx, u8s(prefix.c_str()), &w)
                           : MergeGetWordByText(&m.ctx, u8s(prefix.c_str()), &w);
      if (rc != kTrvOk) {
        m.tainted = true;
        return;
      }
      if (w) {
        checkWord(m, w);
        checkPositioned(m);
      }
      if (len == q.size()) break;
    }
  }
}

// The current result word, changed a little, as the next query.
void nearCurrent(Merge &m, uint16_t arg) {
  if (m.wide) {
    uint16_t q[24];
    size_t n = unitLength(m.ctx.resultWordW, 20);
    std::memcpy(q, m.ctx.resultWordW, 2 * n);
    if (arg & 1 && n > 0) --n;
    if (arg & 2) q[n++] = uint16_t('a' + (arg >> 4) % 26);
    q[n] = 0;
    const uint16_t *w = nullptr;
    int32_t count = 0;
    const int rc = MergeGetWordByText_SmartW(&m.ctx, q, &w, &count);
    if (rc != kTrvOk) m.tainted = true;
    if (rc == kTrvOk && w) checkWordW(m, w);
  } else {
    uint8_t q[24];
    size_t n = strnlen(reinterpret_cast<const char *>(m.ctx.resultWord), 20);
    std::memcpy(q, m.ctx.resultWord, n);
    if (arg & 1 && n > 0) --n;
    if (arg & 2) q[n++] = uint8_t('A' + (arg >> 4) % 26);
    q[n] = 0;
    const uint8_t *w = nullptr;
    const int rc = MergeGetWordByText_Smart(&m.ctx, q, &w);
    if (rc != kTrvOk) m.tainted = true;
    if (rc == kTrvOk && w) checkWord(m, w);
  }
}

void wildcard(Merge &m, uint16_t arg) {
  Walk w;
  w.wide = m.wide;
  w.wordCount = m.ctx.wordCount;
  w.members = m.n;
  w.stopAt = 1 + arg % kMaxWalkCalls;
  const uint32_t which = arg >> 8;
  const int rc = m.wide ? MergeSearchTextW(&m.ctx, w16(kPatternsW[which % countOf(kPatternsW)]), walkCallback, &w)
                        : MergeSearchText(&m.ctx, u8s(kPatterns[which % countOf(kPatterns)]), walkCallback, &w);
  if (w.calls >= w.stopAt) FUZZ_CHECK(rc == kMyCode);
  FUZZ_CHECK(rc != kMyCode || w.calls == w.stopAt);
  if (rc != kTrvOk && rc != kMyCode) m.tainted = true;
}

void fuzzy(Merge &m, uint16_t arg) {
  FuzzySearchContext f{};
  const bool wide = arg & 1;
  const int32_t capacity = 1 + (arg >> 1) % 6, distance = (arg >> 4) % 4;
  const uint32_t which = (arg >> 6) % countOf(kFuzzy);
  const int init = wide ? FuzzySearchInitW(&f, w16(kFuzzyW[which]), capacity, distance)
                        : FuzzySearchInit(&f, u8s(kFuzzy[which]), capacity, distance);
  if (init == kTrvOk) {
    Progress p;
    p.members = m.n;
    p.stopAt = arg & 0x400 ? 1 + (arg >> 11) % 8 : kMaxFuzzyProgress;
    const int rc = MergeFuzzySearch(&m.ctx, &f, (arg & 0x8000) ? 1 : 0, fuzzyProgress, &p);
    if (p.calls >= p.stopAt) FUZZ_CHECK(rc == kMyCode);
    const int32_t count = f.count, room = f.capacity;
    FUZZ_CHECK(count >= 0 && count <= room);
    // The search positions the list again (the walk moved the members),
    // ignoring that positioning's result: do it once more to know.
    if (rc != kTrvOk && rc != kMyCode) m.tainted = true;
    resync(m);
  }
  FuzzySearchClose(&f);
}

void translation(Merge &m, uint16_t arg, bool frozen) {
  m.delivery = Delivery{};
  m.delivery.wide = m.wide;
  m.delivery.stopAt = arg & 0x100 ? 1 + (arg >> 9) % 4 : -1;
  m.delivery.abortAt = arg & 0x2000 ? 1 + (arg >> 14) % 3 : -1;
  if (m.delivery.abortAt == m.delivery.stopAt) m.delivery.abortAt = -1;  // the stop answers first
  const uint32_t j = arg % 6;
  uint32_t dictIndex = 0xEEEE;
  int rc;
  if (frozen) {
    if (!m.state) return;
    const int32_t before = m.ctx.currentIndex;
    rc = MergeGetTranslation(&m.ctx, m.state, j, (arg & 0x80) ? nullptr : &dictIndex);
    // The merged list does not move.
    FUZZ_CHECK(m.ctx.currentIndex == before);
  } else {
    const int32_t before = m.ctx.currentIndex;
    rc = MergeGetCurrentTranslation(&m.ctx, j, (arg & 0x80) ? nullptr : &dictIndex);
    FUZZ_CHECK(m.ctx.currentIndex == before);
  }
  if (rc == kTrvOk && !(arg & 0x80)) FUZZ_CHECK(dictIndex < m.n);
  // An aborted delivery is the callback's code; for a frozen headword the
  // member's position is put back first, whose failure (a corrupt member)
  // comes first.
  if (m.delivery.abortAt > 0 && m.delivery.calls == m.delivery.abortAt)
    FUZZ_CHECK(frozen ? rc != kTrvOk : rc == kMyCode);
  // The callback's own abort leaves the list as it was; a decoder failure
  // (a corrupt member) may leave the member moved.
  if (rc != kTrvOk && rc != kMyCode && rc != kTrvErrTranslationRange) m.tainted = true;
  FUZZ_CHECK(rc != kTrvErrStopDelivery);
  for (uint32_t d = 0; d < m.n; ++d) FUZZ_CHECK(m.ctx.dictionaries[d].depth == 0);
}

void snapshot(Merge &m) {
  MergeFreeState(m.state);
  m.state = nullptr;
  MergeState *s = reinterpret_cast<MergeState *>(&m);  // must be replaced
  if (MergeGetCurrentState(&m.ctx, &s) == kTrvOk) {
    FUZZ_CHECK(s != nullptr);
    const int32_t current = m.ctx.currentIndex, saved = s->currentIndex;
    FUZZ_CHECK(saved == current);
    touch(s->groups, 4 * m.n);
    touch(s->indexes, 4 * m.n);
    m.state = s;
  } else {
    FUZZ_CHECK(s == nullptr);
  }
}

void filters(Merge &m, uint16_t arg) {
  int32_t state = -5;
  bool recounted = false;
  switch (arg % 4) {
    case 0: {
      const int32_t s = int32_t((arg >> 2) % 3);
      if (MergeSetFilterState(&m.ctx, &s) == kTrvOk) recounted = true;
      break;
    }
    case 1: {
      int32_t changed = -1;
      const uint16_t *text = w16(kQueriesW[(arg >> 2) % countOf(kQueriesW)]);
      if (MergeDoFilter(&m.ctx, text, &changed) == kTrvOk) {
        FUZZ_CHECK(changed == 0 || changed == 1);
        if (changed) recounted = true;
      }
      break;
    }
    case 2:
      if (MergeGetFilterState(&m.ctx, &state) == kTrvOk) {
        FUZZ_CHECK(state == m.ctx.dictionaries[m.n - 1].filterState);
      }
      break;
    default: {
      uint8_t type = 0xEE;
      MergeGetLanguageTypeByFilter(&m.ctx, &type);
      for (int32_t side : {0, 1}) {
        const int32_t a = MergeTestStringForLanguageW(&m.ctx, w16(kQueriesW[(arg >> 2) % countOf(kQueriesW)]), side);
        const int32_t b = MergeTestStringForLanguage(&m.ctx, u8s(kQueries[(arg >> 2) % countOf(kQueries)]), side);
        FUZZ_CHECK(a >= -1 && a <= 8 && b >= -1 && b <= 8);
      }
      break;
    }
  }
  if (recounted) {
    // The recount leaves the position as it was, in lists that changed; the
    // cache is empty again. A host positions the list anew.
    FUZZ_CHECK(m.ctx.cacheUsed == 0);
    resync(m);
  }
}

void cache(Merge &m, uint16_t arg) {
  const uint32_t used = m.ctx.cacheUsed;
  switch (arg % 4) {
    case 0: {
      const int rc = MergeCacheSaveCurrent(&m.ctx);
      FUZZ_CHECK(rc == 0 || rc == 1);
      const uint32_t now = m.ctx.cacheUsed;
      FUZZ_CHECK(now == (rc == 0 && used < TRV_MERGE_CACHE_CAPACITY ? used + 1 : used));
      break;
    }
    case 1: {
      int32_t entry = -5;
      const int rc = MergeCacheTestForIndex(&m.ctx, int32_t(arg >> 2), &entry);
      FUZZ_CHECK((rc == 0 || rc == 1) && entry >= -1 && entry < int32_t(used));
      break;
    }
    case 2: {
      const int32_t k = int32_t((arg >> 2) % (used + 2));
      const int rc = MergeCacheGotoForIndex(&m.ctx, k);
      if (uint32_t(k) >= used) FUZZ_CHECK(rc == kTrvErrCacheEntry);
      if (rc != kTrvOk) {
        if (uint32_t(k) < used) m.tainted = true;
        break;
      }
      if (m.tainted) break;
      // The entry comes first, and every member stands where it was saved.
      const MergeCacheEntry &e = m.ctx.cacheEntries[0];
      const int32_t saved = e.mergedIndex, current = m.ctx.currentIndex;
      FUZZ_CHECK(saved == current);
      for (uint32_t d = 0; d < m.n; ++d) {
        const ExtractorContext &x = m.ctx.dictionaries[d];
        const int32_t at = m.wide && x.filterState ? x.secondaryIndex : x.wordIndex;
        FUZZ_CHECK(at == e.indexes[d]);
      }
      checkPositioned(m);
      break;
    }
    default:
      MergeCacheClear(&m.ctx);
      FUZZ_CHECK(m.ctx.cacheUsed == 0);
      break;
  }
}

void lastIndex(Merge &m, uint16_t arg) {
  int32_t out = -5;
  if (MergeGetLastIndexWithoutEnd(&m.ctx, int32_t(arg % 4), &out) == kTrvOk) {
    FUZZ_CHECK(out >= 0 && out <= m.ctx.wordCount);
  } else {
    m.tainted = true;
  }
}

void testWord(Merge &m, uint16_t arg) {
  const int32_t count = m.ctx.wordCount;
  const int32_t index = arg & 0x8000 ? count - 1 - int32_t(arg & 0xFF) : int32_t(arg % (uint32_t(count) + 2)) - 1;
  uint32_t id = 0xEEEE;
  const int rc = MergeTestWord(&m.ctx, index, &id);
  if (index < 0 || index >= count) {
    FUZZ_CHECK(rc == kTrvErrIndexRange && id == 0);
  } else if (rc != kTrvOk) {
    m.tainted = true;
  }
  if (rc == kTrvOk) {
    bool member = false;
    for (uint32_t d = 0; d < m.n; ++d) member = member || m.ctx.dictionaries[d].dictId == id;
    FUZZ_CHECK(member);
  }
  for (uint32_t j = 0; j < 3; ++j) MergeGetDictIDByTranslationIndex(&m.ctx, j);
}

// Getters and pass-throughs on each member, and one past the last.
void getters(Merge &m, uint16_t arg) {
  const uint32_t d = arg % (m.n + 1);
  uint32_t v = 0;
  for (auto get : {MergeGetThisLanguage, MergeGetPairLanguage, MergeGetDictID, MergeGetPairDictID}) {
    const int rc = get(&m.ctx, d, &v);
    FUZZ_CHECK(d < m.n ? rc == kTrvOk : rc == kTrvErrDictionaryIndex);
  }
  for (auto name : {MergeGetDictionaryFullName, MergeGetDictionaryName, MergeGetDictionaryThematicName,
                    MergeGetDictionaryAuthorName, MergeGetDictionarySiteName}) {
    const uint8_t *s = name(&m.ctx, d);
    FUZZ_CHECK((s == nullptr) == (d >= m.n));
    if (s) FUZZ_CHECK(strnlen(reinterpret_cast<const char *>(s), 64) < 64);
  }
  const int32_t infos = MergeGetNumberOfAdditionalEntries(&m.ctx, d);
  FUZZ_CHECK(d < m.n ? infos >= 0 : infos == -1);
  for (int32_t k = 0; k < infos && k < 2; ++k) {
    m.delivery = Delivery{};
    m.delivery.wide = (arg >> 8) & 1;
    m.delivery.info = true;
    if (m.delivery.wide) {
      MergeGetAdditionalEntryW(&m.ctx, d, uint32_t(k));
      const uint16_t *w = nullptr;
      if (MergeGetAdditionalWordW(&m.ctx, d, uint32_t(k), &w) == kTrvOk) checkWordW(m, w);
    } else {
      MergeGetAdditionalEntry(&m.ctx, d, uint32_t(k));
      const uint8_t *w = nullptr;
      if (MergeGetAdditionalWord(&m.ctx, d, uint32_t(k), &w) == kTrvOk) checkWord(m, w);
    }
  }
  ResourceHandle res{};
  if (MergeGetResource(&m.ctx, d, &res, trvtools::fourcc("IMG-"), 1 + (arg >> 9) % 2) == kTrvOk) {
    if (res.length) touch(res.data, res.length);
  }
  MergeReleaseResource(&res);
  const uint32_t id = d < m.n ? m.ctx.dictionaries[d].dictId : kMissingId;
  const int byId = MergeGetResourceByDictID(&m.ctx, id, &res, trvtools::fourcc("IMG-"), 1);
  if (d >= m.n) FUZZ_CHECK(byId == kTrvErrIdMismatch && res.block == nullptr && res.data == nullptr);
  MergeReleaseResource(&res);
  uint8_t version[8];
  MergeGetDictionaryVersion(&m.ctx, d, version);
  // A destination of exactly the room given.
  const uint32_t room = 2 + 2 * ((arg >> 4) % 40);
  std::unique_ptr<uint16_t[]> text(new uint16_t[room / 2]);
  uint32_t found = 0;
  MergeGetUnicodeString(&m.ctx, d, trvtools::identifier("engl"), arg % 11, text.get(), room, &found);
  const uint16_t errors = MergeGetNumberOfError(&m.ctx);
  for (uint32_t e = 0; e <= errors && e < 8; ++e) {
    uint16_t code = 0;
    uint32_t dictId = 0, dictIndex = 0xEEEE;
    const int rc = MergeGetErrorCode(&m.ctx, e, &code, &dictId, &dictIndex);
    FUZZ_CHECK(e < errors ? rc == kTrvOk && dictIndex < m.n : rc == kTrvErrErrorNumber);
  }
  if (arg & 0x8000) MergeClearError(&m.ctx);
  MergeGetSortTable(&m.ctx);
  MergeGetSecondSortTable(&m.ctx);
  MergeGetUnicodeTable(&m.ctx, int32_t(arg % 3));
  FUZZ_CHECK(MergeGetDictionary(&m.ctx, m.n) == nullptr);
}

void run(Merge &m, uint8_t code, uint16_t arg) {
  const int32_t count = m.ctx.wordCount;
  switch (code % 16) {
    case 0:
      byIndex(m, int32_t(arg % (uint32_t(count) + 2)) - 1);
      break;
    case 1:  // near the end, where the cache and the jumps matter
      byIndex(m, count - 1 - int32_t(arg % 64));
      break;
    case 2:
      step(m, 1 + arg % kMaxSteps);
      break;
    case 3:
      typeQuery(m, arg, false);
      break;
    case 4:
      typeQuery(m, arg, true);
      break;
    case 5:
      nearCurrent(m, arg);
      break;
    case 6:
      wildcard(m, arg);
      break;
    case 7:
      fuzzy(m, arg);
      break;
    case 8:
      translation(m, arg, false);
      break;
    case 9:
      snapshot(m);
      break;
    case 10:
      translation(m, arg, true);
      break;
    case 11:
      filters(m, arg);
      break;
    case 12:
      cache(m, arg);
      break;
    case 13:
      if (m.wide) lastIndex(m, arg);
      break;
    case 14:
      testWord(m, arg);
      break;
    default:
      getters(m, arg);
      break;
  }
}

// A merge that is not ready refuses the merged-list operations.
void notReady(Merge &m) {
  const uint16_t *w = nullptr;
  const uint8_t *b = nullptr;
  FUZZ_CHECK(MergeGetNextWordW(&m.ctx, &w) == kTrvErrMergeNotReady && w == nullptr);
  FUZZ_CHECK(MergeGetWordByIndex(&m.ctx, 0, nullptr, &b) == kTrvErrMergeNotReady && b == nullptr);
  FUZZ_CHECK(MergeGetWordByTextW(&m.ctx, w16(u"a"), &w) == kTrvErrMergeNotReady);
  FUZZ_CHECK(MergeGetCurrentTranslation(&m.ctx, 0, nullptr) == kTrvErrMergeNotReady);
}

// A merge whose finalisation failed is not ready; whatever its operations
// answer, they stay inside its blocks.
void halfDone(Merge &m) {
  const uint16_t *w = nullptr;
  MergeGetNextWordW(&m.ctx, &w);
  MergeGetWordByTextW(&m.ctx, w16(u"a"), &w);
  const uint8_t *b = nullptr;
  MergeGetWordByIndex(&m.ctx, 0, nullptr, &b);
  MergeGetCurrentTranslation(&m.ctx, 0, nullptr);
}

}  // namespace

int fuzzOne(const uint8_t *data, size_t size) {
  Outer outer = parseOuter(data, size);
  std::vector<Bytes> images;
  for (Bytes &b : outer.images)
    if (!b.empty()) images.push_back(std::move(b));
  if (images.empty()) return 0;
  Input plan(outer.plan.data(), outer.plan.size());
  const uint8_t flags = plan.u8();
  const uint8_t countByte = plan.u8();
  Merge m;
  m.n = 1 + countByte % kMaxMembers;
  m.wide = flags & kUnicodeMode;

  // The languages of the merge are those of the first image's header.
  uint32_t language = 0, pairLanguage = 0;
  {
    size_t length = 0;
    Bytes first = images[0];
    if (const uint8_t *h = headOf(first, length); h && length >= fmt::head::kPairLanguage + 4) {
      language = trv::le32(h + fmt::head::kLanguage);
      pairLanguage = trv::le32(h + fmt::head::kPairLanguage);
    }
  }
  if (flags & kWrongPair) pairLanguage ^= 0x01000000;

  std::vector<uint32_t> choice(m.n);
  for (uint32_t s = 0; s < m.n; ++s) {
    choice[s] = plan.u8();
    writeSlot(images[choice[s] % images.size()], s);
  }
  const std::string &folder = scratchFolder();

  if ((flags & kTooMany) && countByte == 0xFF) {
    const int rc = MergeInit(&m.ctx, 33, checkPiece, &m.delivery, folder.c_str(), language, pairLanguage, m.wide);
    FUZZ_CHECK(rc == kTrvErrTooManyDictionaries && allZero(m.ctx));
    return 0;
  }
  const int init = MergeInit(&m.ctx, m.n, checkPiece, &m.delivery, folder.c_str(), language, pairLanguage, m.wide);
  if (init != kTrvOk) return 0;
  FUZZ_CHECK(m.ctx.currentIndex == -1 && m.ctx.dictionaryCount == m.n);

  bool ready = true;
  for (uint32_t s = 0; s < m.n && ready; ++s) {
    if (s == 0 && (flags & kMissingFirst)) {
      const int rc = MergeAddDictionary(&m.ctx, kMissingId);
      FUZZ_CHECK(rc != kTrvOk && m.ctx.addedCount == 0);
    }
    if (choice[s] & 0x80) FUZZ_CHECK(MergeAddDictionary(&m.ctx, 0xFFFFFFFFu) == kTrvOk && m.ctx.addedCount == s);
    const int rc = MergeAddDictionary(&m.ctx, slotId(s));
    if (rc == kTrvOk) {
      FUZZ_CHECK(m.ctx.addedCount == s + 1);
      continue;
    }
    // A failure at the last add may be the finalisation's, which closes the
    // merge or leaves it for MergeClose; any other leaves the slot for the
    // next attempt.
    if (allZero(m.ctx)) return 0;
    if (s + 1 == m.n && m.ctx.addedCount == m.n) {
      halfDone(m);
      return 0;
    }
    FUZZ_CHECK(m.ctx.addedCount == s);
    ready = false;
  }
  if (!ready) {
    notReady(m);
    return 0;
  }
  FUZZ_CHECK(MergeAddDictionary(&m.ctx, slotId(0)) == kTrvErrMergeFull);
  {
    const int32_t current = m.ctx.currentIndex, translations = m.ctx.translationCount;
    FUZZ_CHECK(current == -1 && translations == 1);
    int64_t sum = 0;
    for (uint32_t d = 0; d < m.n; ++d) sum += m.ctx.dictionaries[d].wordCount;
    if (sum <= INT32_MAX) FUZZ_CHECK(sum == m.ctx.wordCount);
  }
  if (flags & kSpeedOff) MergeSetSpeedUp(&m.ctx, 0);

  for (uint32_t k = 0; k < kMaxOps && plan.left() > 0; ++k) {
    const uint8_t code = plan.u8();
    run(m, code, plan.u16());
  }
  MergeFreeState(m.state);
  m.state = nullptr;
  FUZZ_CHECK(MergeClose(&m.ctx) == kTrvOk);
  FUZZ_CHECK(allZero(m.ctx));
  return 0;
}

}  // namespace trvfuzz
