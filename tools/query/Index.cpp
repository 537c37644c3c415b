#include "tools/query/Index.h"

#include <string.h>

#include <algorithm>
#include <bit>

#include "tarvik/fuzzy.h"
#include "tools/query/CatalogueImpl.h"
#include "tools/query/Text.h"

namespace tarvik::query {

namespace {

// Words of this many keys or more are never within an edit distance (as the
// walk scores them).
constexpr uint32_t kRows = TRV_FUZZY_MAX_LENGTH;
// The most edits the index searches; beyond, the walk answers.
constexpr int32_t kMostIndexed = 3;

void putNumber(std::vector<uint8_t> &out, uint32_t v) {
  while (v >= 0x80) {
    out.push_back(uint8_t(v | 0x80));
    v >>= 7;
  }
  out.push_back(uint8_t(v));
}

uint32_t getNumber(const uint8_t *&p) {
  uint32_t v = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t b = *p++;
    v |= uint32_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
}

// Front-coded texts read one after another (each block starts afresh).
struct TextReader {
  const uint8_t *p;
  std::u16string word;
  void next() {
    const uint32_t common = getNumber(p), rest = getNumber(p);
    word.resize(common);
    for (uint32_t i = 0; i < rest; ++i) word.push_back(char16_t(getNumber(p)));
  }
};

// Appends text, front coded against previous unless it starts block n.
void putText(std::vector<uint8_t> &out, std::vector<uint32_t> &blocks, size_t n, uint32_t block,
             const std::u16string &text, const std::u16string &previous) {
  size_t common = 0;
  if (n % block == 0) blocks.push_back(uint32_t(out.size()));
  else
    while (common < text.size() && common < previous.size() && text[common] == previous[common]) ++common;
  putNumber(out, uint32_t(common));
  putNumber(out, uint32_t(text.size() - common));
  for (size_t i = common; i < text.size(); ++i) putNumber(out, text[i]);
}

// The next place at or after `from` where needle stands in the codes.
size_t search(const std::vector<uint8_t> &hay, size_t from, const std::vector<uint8_t> &needle) {
  if (from >= hay.size()) return SIZE_MAX;
  const void *at = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return at ? size_t(static_cast<const uint8_t *>(at) - hay.data()) : SIZE_MAX;
}

size_t search(const std::vector<uint16_t> &hay, size_t from, const std::vector<uint16_t> &needle) {
  const auto at = std::search(hay.begin() + ptrdiff_t(std::min(from, hay.size())), hay.end(), needle.begin(), needle.end());
  return at == hay.end() ? SIZE_MAX : size_t(at - hay.begin());
}

// The literal pieces of a wildcard pattern: the longest, folded, and
// whether the last piece (what every match ends with) is as long.
struct Literals {
  std::vector<uint32_t> longest;
  bool endsWithLongest = false;
};
Literals literalsOf(const Pattern &pattern) {
  Literals l;
  Folded f;
  std::u16string piece;
  const std::u16string &text = pattern.text();
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'?' && text[i] != u'*') {
      piece.push_back(text[i]);
      continue;
    }
    pattern.folder().fold(piece, f);
    if (f.keys.size() > l.longest.size()) l.longest = f.keys;
    l.endsWithLongest = i == text.size() && !f.keys.empty() && f.keys.size() == l.longest.size();
    if (l.endsWithLongest) l.longest = f.keys;
    piece.clear();
  }
  return l;
}

}  // namespace

// ---- Building ------------------------------------------------------------------------

int ListIndex::build(WordSource &source, std::unique_ptr<ListIndex> &out) {
  out.reset();
  std::unique_ptr<ListIndex> x(new ListIndex);
  std::vector<uint32_t> keys;  // every run's keys, each followed by 0
  std::u16string word, previous;
  Folded f;
  const int32_t n = source.size();
  for (int32_t p = 0; p < n; ++p) {
    if (const int code = source.word(p, word)) return code;
    if (p > 0 && word == previous) {
      x->repeats_.push_back(p);
      continue;
    }
    const size_t run = x->runs_.size();
    if (run + 1 >= kMostRuns) return kBuildRefused;
    x->runs_.push_back({uint32_t(keys.size()), 0});
    source.folder().fold(word, f);
    keys.insert(keys.end(), f.keys.begin(), f.keys.end());
    keys.push_back(0);
    if (f.keys.size() < kRows) ++x->shortRuns_;
    putText(x->texts_, x->textBlocks_, run, kBlock, word, previous);
    previous.swap(word);
    if (keys.size() > UINT32_MAX / 2) return kBuildRefused;
  }
  x->runs_.push_back({uint32_t(keys.size()), 0});

  // Codes in the order of the keys: code c is alphabet_[c - 1].
  std::vector<uint16_t> codeOf(kKanaKey + 0x10000, 0);
  for (const uint32_t k : keys) {
    if (k >= codeOf.size()) return kBuildRefused;
    codeOf[k] = 1;
  }
  codeOf[0] = 0;  // the end of a word
  for (uint32_t k = 1; k < codeOf.size(); ++k)
    if (codeOf[k] != 0) {
      // One code stays free for a query's key that no word has.
      if (x->alphabet_.size() + 1 >= 0xFFFF) return kBuildRefused;
      x->alphabet_.push_back(k);
      codeOf[k] = uint16_t(x->alphabet_.size());
    }
  const bool narrow = x->alphabet_.size() < 0xFF;
  for (const uint32_t k : keys) {
    if (narrow) x->narrow_.push_back(uint8_t(codeOf[k]));
    else x->wide_.push_back(codeOf[k]);
  }
  keys = {};
  codeOf = {};

  // What each run shares with the one before, and whether the runs stand in
  // the order of their codes.
  const uint32_t runs = uint32_t(x->runs_.size() - 1);
  auto at = [&](uint32_t i) { return narrow ? uint32_t(x->narrow_[i]) : uint32_t(x->wide_[i]); };
  std::vector<uint8_t> shared(runs + 1, 0);
  x->inKeyOrder_ = true;
  for (uint32_t r = 1; r < runs; ++r) {
    uint32_t a = x->runs_[r - 1].keys, b = x->runs_[r].keys, s = 0;
    while (at(a + s) != 0 && at(a + s) == at(b + s)) ++s;
    shared[r] = uint8_t(std::min<uint32_t>(s, 31));
    x->inKeyOrder_ = x->inKeyOrder_ && at(a + s) <= at(b + s);
  }
  x->spellTexts(at);
  // The first run after r that shares fewer keys than r (a stack of the runs
  // still waiting for theirs).
  std::vector<uint32_t> waiting;
  for (uint32_t r = 0; r <= runs; ++r) {
    while (!waiting.empty() && (r == runs || shared[r] < shared[waiting.back()])) {
      x->runs_[waiting.back()].link = r << 5 | shared[waiting.back()];
      waiting.pop_back();
    }
    waiting.push_back(r);
  }
  // The runs by their keys read backwards, for suffixes.
  x->bySuffix_.resize(runs);
  for (uint32_t r = 0; r < runs; ++r) x->bySuffix_[r] = r;
  if (narrow) x->sortBySuffix(x->narrow_);
  else x->sortBySuffix(x->wide_);
  x->narrow_.shrink_to_fit();
  x->wide_.shrink_to_fit();
  x->runs_.shrink_to_fit();
  x->texts_.shrink_to_fit();
  x->repeats_.shrink_to_fit();
  out = std::move(x);
  return 0;
}

template <typename C>
int ListIndex::endCompare(const std::vector<C> &arena, uint32_t run, const std::vector<C> &tail) const {
  const C *begin = arena.data() + runs_[run].keys, *end = arena.data() + runs_[run + 1].keys - 1;
  for (size_t k = tail.size(); k-- > 0;) {
    if (end == begin) return -1;
    --end;
    if (*end != tail[k]) return *end < tail[k] ? -1 : 1;
  }
  return 0;
}

template <typename C>
void ListIndex::sortBySuffix(const std::vector<C> &arena) {
  auto backwards = [&](uint32_t a, uint32_t b) {
    const C *ab = arena.data() + runs_[a].keys, *ae = arena.data() + runs_[a + 1].keys - 1;
    const C *bb = arena.data() + runs_[b].keys, *be = arena.data() + runs_[b + 1].keys - 1;
    while (ae != ab && be != bb) {
      --ae, --be;
      if (*ae != *be) return *ae < *be;
    }
    if ((ae == ab) != (be == bb)) return ae == ab;
    return a < b;
  };
  // First by the last few codes packed into one number (a shorter word
  // padded with 0, which no key has, so that it comes first), then each run
  // of equal numbers by the whole keys: the sort reads the arena only there.
  constexpr size_t kPacked = 64 / (8 * sizeof(C));
  std::vector<std::pair<uint64_t, uint32_t>> packed(bySuffix_.size());
  for (uint32_t r = 0; r < packed.size(); ++r) {
    const C *begin = arena.data() + runs_[r].keys, *end = arena.data() + runs_[r + 1].keys - 1;
    uint64_t v = 0;
    for (size_t k = 0; k < kPacked; ++k) v = v << (8 * sizeof(C)) | (end != begin ? uint64_t(*--end) : 0);
    packed[r] = {v, r};
  }
  std::sort(packed.begin(), packed.end());
  for (size_t i = 0; i < packed.size();) {
    size_t j = i + 1;
    while (j < packed.size() && packed[j].first == packed[i].first) ++j;
    for (size_t k = i; k < j; ++k) bySuffix_[k] = packed[k].second;
    if (j - i > 1) std::sort(bySuffix_.begin() + ptrdiff_t(i), bySuffix_.begin() + ptrdiff_t(j), backwards);
    i = j;
  }
}

template <typename C>
void ListIndex::endingWith(const std::vector<C> &arena, const std::vector<C> &tail, std::vector<uint32_t> &runs) const {
  const auto lo = std::partition_point(bySuffix_.begin(), bySuffix_.end(),
                                       [&](uint32_t r) { return endCompare(arena, r, tail) < 0; });
  const auto hi = std::partition_point(lo, bySuffix_.end(), [&](uint32_t r) { return endCompare(arena, r, tail) == 0; });
  runs.assign(lo, hi);
  std::sort(runs.begin(), runs.end());
}

template <typename At>
void ListIndex::spellTexts(const At &at) {
  const uint32_t runs = uint32_t(this->runs());
  auto length = [&](uint32_t r) { return runs_[r + 1].keys - runs_[r].keys - 1; };
  // Each code's unit: the one it stands for most often in texts of one unit a key.
  std::vector<std::vector<std::pair<char16_t, uint32_t>>> votes(alphabet_.size() + 1);
  TextReader reader{texts_.data(), {}};
  for (uint32_t r = 0; r < runs; ++r) {
    reader.next();
    if (reader.word.size() != length(r)) continue;
    for (uint32_t i = 0; i < length(r); ++i) {
      auto &v = votes[at(runs_[r].keys + i)];
      auto it = std::find_if(v.begin(), v.end(), [&](const auto &e) { return e.first == reader.word[i]; });
      if (it == v.end()) v.emplace_back(reader.word[i], 1);
      else ++it->second;
    }
  }
  spelling_.assign(votes.size(), 0);
  for (size_t c = 0; c < votes.size(); ++c)
    if (!votes[c].empty())
      spelling_[c] = std::max_element(votes[c].begin(), votes[c].end(), [](const auto &a, const auto &b) {
                       return a.second < b.second;
                     })->first;
  votes = {};
  // Only the texts the keys do not spell are kept.
  std::vector<uint8_t> kept;
  std::vector<uint32_t> blocks;
  std::u16string previous;
  spelt_.assign((runs + 63) / 64, 0);
  unspeltBefore_.assign(spelt_.size(), 0);
  uint32_t unspelt = 0;
  reader = {texts_.data(), {}};
  for (uint32_t r = 0; r < runs; ++r) {
    reader.next();
    if (r % 64 == 0) unspeltBefore_[r / 64] = unspelt;
    bool spelt = reader.word.size() == length(r);
    for (uint32_t i = 0; spelt && i < length(r); ++i) spelt = spelling_[at(runs_[r].keys + i)] == reader.word[i];
    if (spelt) {
      spelt_[r / 64] |= uint64_t(1) << (r % 64);
      continue;
    }
    putText(kept, blocks, unspelt++, kBlock, reader.word, previous);
    previous = reader.word;
  }
  texts_ = std::move(kept);
  textBlocks_ = std::move(blocks);
}

size_t ListIndex::bytes() const {
  return alphabet_.capacity() * 4 + narrow_.capacity() + wide_.capacity() * 2 + runs_.capacity() * sizeof(Run) +
         bySuffix_.capacity() * 4 + repeats_.capacity() * 4 + texts_.capacity() +
         textBlocks_.capacity() * 4 + spelling_.capacity() * 2 + spelt_.capacity() * 8 +
         unspeltBefore_.capacity() * 4 + sizeof *this;
}

// ---- Reading back -------------------------------------------------------------------

int32_t ListIndex::position(uint32_t run) const {
  // The runs before the j-th repeated word number repeats_[j] - j.
  const auto j = std::partition_point(repeats_.begin(), repeats_.end(), [&, k = int32_t(0)](int32_t p) mutable {
    return p - k++ <= int32_t(run);
  });
  return int32_t(run) + int32_t(j - repeats_.begin());
}

void ListIndex::text(uint32_t run, std::u16string &out) const {
  out.clear();
  const uint64_t bits = spelt_[run / 64], before = (uint64_t(1) << (run % 64)) - 1;
  if (bits >> (run % 64) & 1) {
    const bool wide = narrow_.empty() && !wide_.empty();
    for (uint32_t i = runs_[run].keys; i + 1 < runs_[run + 1].keys; ++i)
      out.push_back(spelling_[wide ? wide_[i] : narrow_[i]]);
    return;
  }
  const uint32_t kept = unspeltBefore_[run / 64] + uint32_t(std::popcount(~bits & before));
  TextReader reader{texts_.data() + textBlocks_[kept / kBlock], {}};
  for (uint32_t k = kept - kept % kBlock; k <= kept; ++k) reader.next();
  out.swap(reader.word);
}

template <typename C>
bool ListIndex::codesOf(const std::vector<uint32_t> &keys, std::vector<C> &out) const {
  out.clear();
  bool all = true;
  for (const uint32_t k : keys) {
    const auto at = std::lower_bound(alphabet_.begin(), alphabet_.end(), k);
    const bool known = at != alphabet_.end() && *at == k;
    all = all && known;
    out.push_back(known ? C(at - alphabet_.begin() + 1) : C(~C(0)));
  }
  return all;
}

// ---- Edit distances -------------------------------------------------------------------

// The query's keys as bit masks, for a search of at most kMostIndexed edits:
// reach[d] after i keys of a word holds bit j when the first i keys are
// within d edits of the first j of the query, as the walk's scorer counts
// them (insert, delete, replace, swap neighbours; each key in one edit).
template <typename C>
void ListIndex::near(const std::vector<C> &arena, const std::vector<C> &query, int32_t most,
                     std::vector<std::pair<int32_t, uint32_t>> &hits) const {
  const size_t m = query.size();
  const uint64_t all = m == 63 ? ~0ull : (uint64_t(2) << m) - 1;  // bits 0 to m
  // where[c]: bit j set when the query's key j - 1 has code c.
  std::vector<uint64_t> where(alphabet_.size() + 2, 0);
  for (size_t j = 0; j < m; ++j)
    if (size_t(query[j]) < where.size()) where[query[j]] |= uint64_t(1) << (j + 1);
  const int32_t k = most;
  uint64_t reach[kRows][kMostIndexed + 1];
  for (int32_t d = 0; d <= k; ++d) reach[0][d] = ((uint64_t(2) << d) - 1) & all;  // the query's first d keys deleted
  const uint32_t runs = uint32_t(this->runs());
  uint32_t valid = 0;  // reach[0] to reach[valid] hold the current run's prefix
  for (uint32_t r = 0; r < runs;) {
    const C *keys = arena.data() + runs_[r].keys;
    const uint32_t length = runs_[r + 1].keys - runs_[r].keys - 1;
    uint32_t depth = std::min(valid, length);
    bool dead = false;
    while (depth < length && depth + 1 < kRows) {
      const uint32_t i = depth + 1;
      const uint64_t *up = reach[i - 1];
      uint64_t *row = reach[i];
      const uint64_t match = where[keys[i - 1]];
      // A swap of this key and the one before it with the query's keys j - 2 and j - 1.
      const uint64_t swapped = i > 1 ? (match << 1) & where[keys[i - 2]] : 0;
      row[0] = (up[0] << 1) & match;
      for (int32_t d = 1; d <= k; ++d) {
        uint64_t v = ((up[d] << 1) & match) | up[d - 1] | (up[d - 1] << 1) | (row[d - 1] << 1);
        if (i > 1) v |= (reach[i - 2][d - 1] << 2) & swapped;
        row[d] = v & all;
      }
      depth = i;
      // No longer word with this prefix comes back within reach.
      if (row[k] == 0 && (k == 0 || up[k - 1] == 0)) {
        dead = true;
        break;
      }
    }
    valid = depth;
    if (!dead && depth == length) {
      const uint64_t end = uint64_t(1) << m;
      for (int32_t d = 0; d <= k; ++d)
        if (reach[length][d] & end) {
          hits.emplace_back(d, r);
          break;
        }
    }
    uint32_t next = r + 1;
    if (dead)
      while (next < runs && runs_[next].shared() >= depth) next = runs_[next].next();
    if (next < runs) valid = std::min<uint32_t>(valid, runs_[next].shared());
    r = next;
  }
}

// ---- Answers ------------------------------------------------------------------------------

template <typename C>
bool ListIndex::findAs(const std::vector<C> &arena, const Pattern &pattern, size_t limit, std::vector<Found> &out,
                       bool &more) const {
  more = false;
  Folded folded;
  std::vector<C> codes;
  const Strategy strategy = pattern.strategy();
  auto found = [&](uint32_t run, int32_t distance) {
    Found f{position(run), {}, distance};
    text(run, f.word);
    out.push_back(std::move(f));
  };

  if (pattern.ranked()) {
    pattern.folder().fold(pattern.text(), folded);
    // The walk scores no word against a query this long.
    if (folded.keys.size() >= kRows) return true;
    codesOf(folded.keys, codes);
    const int32_t most = pattern.maxDistance();
    std::vector<std::pair<int32_t, uint32_t>> hits;
    auto answer = [&] {
      std::sort(hits.begin(), hits.end());
      for (size_t i = 0; i < hits.size() && i < limit; ++i) found(hits[i].second, hits[i].first);
    };
    if (most != kNoDistanceLimit && most <= kMostIndexed) {
      near(arena, codes, most, hits);
      more = hits.size() > limit;
      answer();
      return true;
    }
    // The nearest `limit` words: a reach that finds that many holds them.
    for (int32_t reach = 1; reach <= kMostIndexed && (most == kNoDistanceLimit || reach <= most); ++reach) {
      hits.clear();
      near(arena, codes, reach, hits);
      if (hits.size() < limit) continue;
      if (hits.size() == limit && most != kNoDistanceLimit) return false;  // more beyond the reach?
      more = hits.size() > limit || shortRuns_ > limit;
      answer();
      return true;
    }
    return false;
  }

  if (strategy == Strategy::kPrefix || strategy == Strategy::kNPrefix) {
    // The runs that begin with the query stand together when the list is
    // in the order of its keys (as the collation orders them, unless it
    // folds what matching keeps apart).
    pattern.folder().fold(pattern.text(), folded);
    if (!inKeyOrder_ || folded.keys.empty()) return false;
    if (!codesOf(folded.keys, codes)) return true;
    auto begins = [&](uint32_t r, bool orAfter) {
      const C *k = arena.data() + runs_[r].keys;
      for (const C c : codes) {
        if (*k != c) return orAfter && *k > c;
        ++k;
      }
      return true;
    };
    uint32_t lo = 0, hi = uint32_t(runs());
    while (lo < hi) {  // the first run not before the query
      const uint32_t mid = lo + (hi - lo) / 2;
      if (begins(mid, true)) hi = mid;
      else lo = mid + 1;
    }
    const size_t first = out.size();
    for (uint32_t r = lo; r < runs() && begins(r, false); ++r) {
      if (out.size() - first == limit) {
        more = true;
        break;
      }
      found(r, -1);
    }
    return true;
  }

  std::vector<uint32_t> keys;
  const bool wildcard = strategy == Strategy::kWildcard;
  bool fromTheEnd = strategy == Strategy::kSuffix;
  if (wildcard) {
    if (pattern.bounded()) return false;
    Literals l = literalsOf(pattern);
    keys = std::move(l.longest);
    fromTheEnd = l.endsWithLongest;
  } else if (strategy == Strategy::kSuffix || strategy == Strategy::kSubstring) {
    pattern.folder().fold(pattern.text(), folded);
    keys = folded.keys;
  } else {
    return false;
  }
  // An empty query matches by the walk's own rules.
  if (keys.empty()) return false;
  if (!codesOf(keys, codes)) return true;
  const size_t first = out.size();
  std::u16string word;
  Scratch scratch;
  // Whether a candidate matches (a wildcard's other pieces), and room for it.
  auto take = [&](uint32_t run) {
    if (wildcard) {
      text(run, word);
      pattern.folder().fold(word, folded);
      if (!pattern.matches(word, folded, nullptr, scratch)) return true;
    }
    if (out.size() - first == limit) {
      more = true;
      return false;
    }
    found(run, -1);
    return true;
  };
  if (fromTheEnd) {
    // Every match ends with these keys: the runs that do, in list order.
    std::vector<uint32_t> candidates;
    endingWith(arena, codes, candidates);
    for (const uint32_t run : candidates)
      if (!take(run)) break;
    return true;
  }
  for (size_t at = 0;;) {
    const size_t hit = search(arena, at, codes);
    if (hit == SIZE_MAX) break;
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), uint32_t(hit),
                                        [](uint32_t h, const Run &x) { return h < x.keys; });
    at = after->keys;
    if (!take(uint32_t(after - runs_.begin() - 1))) break;
  }
  return true;
}

bool ListIndex::find(const Pattern &pattern, size_t limit, std::vector<Found> &out, bool &more) const {
  return narrow_.empty() && !wide_.empty() ? findAs(wide_, pattern, limit, out, more)
                                           : findAs(narrow_, pattern, limit, out, more);
}

// ---- The finder ---------------------------------------------------------------------------

bool IndexFinder::covers(Strategy s) {
  switch (s) {
    case Strategy::kLev:
    case Strategy::kFuzzy:
    case Strategy::kSuffix:
    case Strategy::kSubstring:
    case Strategy::kWildcard:
    case Strategy::kPrefix:
    case Strategy::kNPrefix: return true;
    default: return false;
  }
}

const ListIndex *IndexFinder::index(WordSource &source, bool build) const {
  Slot *slot = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto &s = slots_[{source.dictionary(), source.otherForms()}];
    if (!s) s = std::make_unique<Slot>();
    slot = s.get();
  }
  if (!slot->built.load(std::memory_order_acquire)) {
    if (!build || (!longLived_ && slot->asked.fetch_add(1, std::memory_order_relaxed) == 0)) return nullptr;
    // A list that cannot be read whole is left to the walk, which says why.
    std::call_once(slot->once, [&] {
      if (ListIndex::build(source, slot->index) != 0) slot->index.reset();
      slot->built.store(true, std::memory_order_release);
    });
  }
  return slot->index.get();
}

size_t IndexFinder::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto &[list, slot] : slots_)
    if (slot->built.load(std::memory_order_acquire) && slot->index) n += slot->index->bytes();
  return n;
}

bool IndexFinder::holds(int dictionary, bool otherForms) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto at = slots_.find({dictionary, otherForms});
  return at != slots_.end() && at->second->built.load(std::memory_order_acquire) && at->second->index;
}

int IndexFinder::find(WordSource &source, const Pattern &pattern, size_t limit, std::vector<Found> &out,
                      bool &more) const {
  more = false;
  if (limit == 0) return 0;
  const Strategy s = pattern.strategy();
  const bool wanted = covers(s) && !(s == Strategy::kWildcard && pattern.bounded());
  // A prefix walks only a little of the list: a one-shot host builds no index for it.
  const bool prefix = s == Strategy::kPrefix || s == Strategy::kNPrefix;
  if (wanted)
    if (const ListIndex *x = index(source, !prefix || longLived_); x != nullptr && x->find(pattern, limit, out, more))
      return 0;
  return walkFinder().find(source, pattern, limit, out, more);
}

void Catalogue::buildIndexesAtOnce() { impl_->indexes.setLongLived(true); }

}  // namespace tarvik::query
