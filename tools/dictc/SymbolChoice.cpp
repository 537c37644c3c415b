// The symbols of a coded tree, chosen from the tree's own texts: single
// characters (or bytes) so that every text can be coded, and longer strings
// (words, phrases, markup, whole frequent pieces with their end byte) where
// they save more bits than they cost in the tree. The choice merges the most
// profitable pair of neighbouring symbols, many pairs a round, on a sample
// of distinct texts weighed by how often they occur; the profit of a pair is
// the change of the sample's entropy under the symbols' frequencies, less
// what the new symbol adds to the tree. Optimal parses then settle the
// frequencies and drop the symbols no parse uses.
#include <algorithm>
#include <cmath>

#include "decoder/DictFormat.h"
#include "tools/dictc/DictInternal.h"

namespace trvtools::dictc {
namespace fmt = trv::dict;

// ---- The trie of a symbol set ----------------------------------------------

namespace {

uint64_t mix(uint64_t x) {
  x ^= x >> 31;
  x *= 0x9E3779B97F4A7C15ull;
  return x ^ (x >> 29);
}

}  // namespace

void SymbolTrie::build(const std::vector<std::string> &symbols) {
  terminal_.assign(1, -1);
  lengthOf_.resize(symbols.size());
  for (size_t i = 0; i < symbols.size(); ++i) lengthOf_[i] = uint32_t(symbols[i].size());
  root_.fill(0);
  size_t bytes = 0;
  for (const std::string &s : symbols) bytes += s.size();
  size_t slots = 16;
  while (slots < 2 * bytes + 16) slots *= 2;
  slots_.assign(slots, 0);
  mask_ = slots - 1;
  for (size_t id = 0; id < symbols.size(); ++id) {
    uint32_t node = 0;
    for (char c : symbols[id]) {
      uint32_t next = child(node, uint8_t(c));
      if (next == 0) {
        next = uint32_t(terminal_.size());
        terminal_.push_back(-1);
        if (node == 0) {
          root_[uint8_t(c)] = next;
        } else {
          uint64_t key = uint64_t(node) << 8 | uint8_t(c);
          size_t at = mix(key) & mask_;
          while (slots_[at] != 0) at = (at + 1) & mask_;
          slots_[at] = (key + 1) << 32 | next;
        }
      }
      node = next;
    }
    terminal_[node] = int32_t(id);
  }
}

uint32_t SymbolTrie::child(uint32_t node, uint8_t byte) const {
  if (node == 0) return root_[byte];
  const uint64_t key = uint64_t(node) << 8 | byte;
  for (size_t at = mix(key) & mask_;; at = (at + 1) & mask_) {
    const uint64_t slot = slots_[at];
    if (slot == 0) return 0;
    if ((slot >> 32) == key + 1) return uint32_t(slot);
  }
}

bool SymbolTrie::parse(std::string_view text, const std::vector<uint32_t> &cost, std::vector<uint32_t> &out,
                       ParseScratch &scratch) const {
  // The text and its end byte; best[i]: least cost of coding from i on.
  const size_t n = text.size() + 1;
  scratch.best.resize(n + 1);
  scratch.choice.resize(n);
  scratch.best[n] = 0;
  const auto byteAt = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : uint8_t(0); };
  for (size_t i = n; i-- > 0;) {
    uint64_t best = UINT64_MAX;
    int32_t chosen = -1;
    uint32_t node = 0;
    for (size_t j = i; j < n; ++j) {
      node = child(node, byteAt(j));
      if (node == 0) break;
      const int32_t id = terminal_[node];
      if (id < 0 || scratch.best[j + 1] == UINT64_MAX) continue;
      const uint64_t c = cost[size_t(id)] + scratch.best[j + 1];
      if (c <= best) best = c, chosen = id;  // ties go to the longer symbol: fewer steps to decode
    }
    scratch.best[i] = best;
    scratch.choice[i] = chosen;
  }
  out.clear();
  if (scratch.best[0] == UINT64_MAX) return false;
  for (size_t i = 0; i < n;) {
    const int32_t id = scratch.choice[i];
    out.push_back(uint32_t(id));
    i += lengthOf_[size_t(id)];
  }
  return true;
}

// ---- Texts of one tree -----------------------------------------------------------

void TreeTexts::addUnits(std::string_view text, uint64_t times) {
  if (times == 0) {  // the units are there, with no count (no table tells those apart)
    for (size_t i = 0; i < text.size();) {
      const size_t n = chars_ ? std::min(utf8Length(uint8_t(text[i])), text.size() - i) : 1;
      units_[std::string(text.substr(i, n))] += 0;
      i += n;
    }
    units_[std::string(1, '\0')] += 0;
    return;
  }
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = uint8_t(text[i]);
    const size_t n = chars_ ? std::min(utf8Length(lead), text.size() - i) : 1;
    if (n == 1) {
      single_[lead] += times;
    } else {
      uint64_t key = uint64_t(n) << 32;
      for (size_t k = 0; k < n; ++k) key |= uint64_t(uint8_t(text[i + k])) << (8 * (3 - k));
      multi_[key] += times;
    }
    i += n;
  }
  single_[0] += times;
}

void TreeTexts::settle() const {
  for (size_t b = 0; b < single_.size(); ++b)
    if (single_[b]) units_[std::string(1, char(b))] += single_[b], single_[b] = 0;
  for (const auto &[key, count] : multi_) {
    std::string unit(size_t(key >> 32), '\0');
    for (size_t k = 0; k < unit.size(); ++k) unit[k] = char(key >> (8 * (3 - k)));
    units_[unit] += count;
  }
  multi_.clear();
}

void TreeTexts::addSample(std::string_view text, uint64_t times) {
  auto it = sample_.find(text);
  if (it == sample_.end()) {
    arena_.emplace_back(text);
    it = sample_.emplace(arena_.back(), 0).first;
    sampleBytes_ += text.size() + 1;
  }
  it->second += times;
  sampleWeightBytes_ += times * (text.size() + 1);
}

void TreeTexts::merge(TreeTexts &&other) {
  for (const auto &[u, n] : other.units()) units_[u] += n;
  given_ = given_ || other.given_;
  for (const auto &[t, n] : other.sample_) addSample(t, n);
  other = TreeTexts(chars_);
}

TreeTexts TreeTexts::thinned(uint64_t maxBytes) const {
  TreeTexts out(chars_);
  out.units_ = units();
  out.given_ = given_;
  const uint64_t keepOneIn = (sampleBytes_ + maxBytes - 1) / std::max<uint64_t>(maxBytes, 1);
  for (const auto &[t, n] : sample_)
    if (keepOneIn <= 1 || mix(std::hash<std::string_view>{}(t)) % keepOneIn == 0) out.addSample(t, n);
  return out;
}

// ---- The choice -------------------------------------------------------------------

namespace {

constexpr size_t kMaxSymbol = 255;  // a symbol's length is one byte of a fast-table record
// Pairs merged a round: 16, and one for every kBatchShare symbols the tree
// has (fewer rounds cost little: 0.3% of FreeDict eng-deu at 6 against 16).
constexpr size_t kBatchShare = 6;

inline bool continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// UTF-8 text: whole characters, or a part of one character (a tree of
// byte units builds its characters up so). No symbol holds the boundary
// between two characters and ends inside the second.
bool wellFormed(std::string_view s) {
  if (s.empty() || continuation(uint8_t(s[0]))) return s.size() == 1;
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8Length(uint8_t(s[i]));
    for (size_t k = 1; k < n && i + k < s.size(); ++k)
      if (!continuation(uint8_t(s[i + k]))) return false;
    if (i + n > s.size()) return i == 0;  // a character begun: only on its own
    i += n;
  }
  return true;
}

// Weighted pair counts keyed by the two symbol ids.
class PairCounts {
 public:
  void clear(size_t expected) {
    size_t n = 64;
    while (n < 2 * expected) n *= 2;
    keys_.assign(n, UINT64_MAX);
    counts_.assign(n, 0);
    mask_ = n - 1;
    used_ = 0;
  }
  void add(uint64_t key, uint64_t times) {
    size_t at = mix(key) & mask_;
    while (keys_[at] != key && keys_[at] != UINT64_MAX) at = (at + 1) & mask_;
    if (keys_[at] == UINT64_MAX) {
      keys_[at] = key;
      if (++used_ * 2 > keys_.size()) {
        counts_[at] += times;
        grow();
        return;
      }
    }
    counts_[at] += times;
  }
  uint64_t find(uint64_t key) const {
    for (size_t at = mix(key) & mask_;; at = (at + 1) & mask_) {
      if (keys_[at] == key) return counts_[at];
      if (keys_[at] == UINT64_MAX) return 0;
    }
  }
  template <class F>
  void forEach(F fn) const {
    for (size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i] != UINT64_MAX) fn(keys_[i], counts_[i]);
  }

 private:
  void grow() {
    std::vector<uint64_t> keys = std::move(keys_), counts = std::move(counts_);
    clear(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] != UINT64_MAX) add(keys[i], counts[i]);
  }
  std::vector<uint64_t> keys_, counts_;
  size_t mask_ = 0, used_ = 0;
};

struct Text {
  size_t begin, size;  // tokens
  uint64_t weight;
};

class Chooser {
 public:
  Chooser(const TreeTexts &texts, const SymbolLimits &limits) : limits_(limits) {
    // Base symbols in byte order, the end byte first; ids follow.
    for (const auto &[u, n] : texts.units()) {
      idOf_.emplace(u, uint32_t(sym_.size()));
      sym_.push_back(u);
      base_.push_back(1);
    }
    // Distinct sampled texts in byte order: the choice does not depend on
    // the order they were seen in.
    std::vector<std::pair<std::string_view, uint64_t>> sample(texts.sample().begin(), texts.sample().end());
    std::sort(sample.begin(), sample.end());
    for (const auto &[t, w] : sample) {
      Text x{tok_.size(), 0, w};
      for (size_t i = 0; i < t.size();) {
        const size_t n = texts.chars() ? std::min(utf8Length(uint8_t(t[i])), t.size() - i) : 1;
        const auto it = idOf_.find(std::string(t.substr(i, n)));
        if (it == idOf_.end()) break;  // not a text of this tree: left out of the choice
        tok_.push_back(it->second);
        i += n;
      }
      tok_.push_back(0);  // the end byte sorts first
      x.size = tok_.size() - x.begin;
      texts_.push_back(x);
    }
  }

  std::vector<std::string> run() {
    count();
    const size_t room = limits_.maxSymbols;
    for (int round = 0; round < 400; ++round) {
      if (liveSymbols() >= room) break;
      const size_t batch = std::min(room - liveSymbols(), 16 + liveSymbols() / kBatchShare);
      if (!mergeRound(batch)) break;
      count();
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < sym_.size(); ++i)
      if (base_[i] || n_[i] > 0) out.push_back(sym_[i]);
    return out;
  }

 private:
  size_t liveSymbols() const {
    size_t k = 0;
    for (size_t i = 0; i < sym_.size(); ++i) k += base_[i] || n_[i] > 0;
    return k;
  }
  size_t liveBytes() const {
    size_t k = 0;
    for (size_t i = 0; i < sym_.size(); ++i)
      if (base_[i] || n_[i] > 0) k += sym_[i].size();
    return k;
  }

  void count() {
    n_.assign(sym_.size(), 0);
    total_ = 0;
    for (const Text &t : texts_)
      for (size_t k = 0; k < t.size; ++k) n_[tok_[t.begin + k]] += t.weight, total_ += t.weight;
  }

  // The bits the sample saves when every (a, b) becomes one symbol, c
  // times: each symbol costs its information, but at least the one bit of
  // a prefix code, and all others get cheaper as the symbols get fewer.
  double gain(uint32_t a, uint32_t b, uint64_t c, uint64_t existing) const {
    const double N = double(total_), C = double(c), after = N - C;
    const auto cost = [](double count, double total) {
      return count > 0 ? count * std::max(1.0, std::log2(total / count)) : 0.0;
    };
    double changed = cost(double(n_[a]), N) - cost(double(n_[a]) - (a == b ? 2 * C : C), after);
    double rest = N - double(n_[a]);
    if (a != b) {
      changed += cost(double(n_[b]), N) - cost(double(n_[b]) - C, after);
      rest -= double(n_[b]);
    }
    changed += cost(double(existing), N) - cost(double(existing) + C, after);
    rest -= double(existing);
    return changed + std::max(0.0, rest) * std::log2(N / after);
  }

  bool mergeRound(size_t batch) {
    PairCounts pairs;
    pairs.clear(tok_.size() / 4 + 16);
    for (const Text &t : texts_) {
      const uint32_t *p = tok_.data() + t.begin;
      size_t lastRun = SIZE_MAX;  // where the last pair (a, a) was counted
      for (size_t k = 0; k + 1 < t.size; ++k) {
        if (sym_[p[k]].size() + sym_[p[k + 1]].size() > kMaxSymbol) continue;
        if (p[k] == p[k + 1]) {
          // A run "aaaaa" holds two pairs (a, a) that can be merged, not four.
          // (p[k - 1] == p[k] holds then: the pair before was this one's twin.)
          if (k > 0 && lastRun == k - 1) continue;
          lastRun = k;
        }
        pairs.add(uint64_t(p[k]) << 32 | p[k + 1], t.weight);
      }
    }
    struct Candidate {
      double gain;
      uint64_t key;
    };
    std::vector<Candidate> cands;
    const double scale = limits_.scale;
    pairs.forEach([&](uint64_t key, uint64_t c) {
      if (c < 2) return;
      const uint32_t a = uint32_t(key >> 32), b = uint32_t(key);
      const std::string joined = sym_[a] + sym_[b];
      if (limits_.utf8 && !wellFormed(joined)) return;
      const auto it = idOf_.find(joined);
      const uint64_t existing = it == idOf_.end() ? 0 : n_[it->second];
      const double g = gain(a, b, c, existing) * scale;
      // What the symbol costs in the tree: its bytes, a node and a fast-table record.
      const double cost = it == idOf_.end() ? 8.0 * double(joined.size() + limits_.symbolOverhead) : 0;
      if (g > cost) cands.push_back({g - cost, key});
    });
    if (cands.empty()) return false;
    std::sort(cands.begin(), cands.end(), [](const Candidate &x, const Candidate &y) {
      return x.gain != y.gain ? x.gain > y.gain : x.key < y.key;
    });
    // Take the best pairs while the tree has room. No symbol is the right
    // half of one pair of the round and the left half of another, so the
    // merges do not compete for a token and each saves what it was counted for.
    PairCounts chosen;
    chosen.clear(batch * 2);
    std::vector<uint8_t> left(sym_.size(), 0), right(sym_.size(), 0);
    size_t bytes = liveBytes(), symbols = liveSymbols(), taken = 0;
    for (const Candidate &c : cands) {
      if (taken == batch) break;
      const uint32_t a = uint32_t(c.key >> 32), b = uint32_t(c.key);
      if (right[a] || left[b]) continue;
      std::string joined = sym_[a] + sym_[b];
      auto it = idOf_.find(joined);
      const bool fresh = it == idOf_.end() || (!base_[it->second] && n_[it->second] == 0);
      if (fresh && (symbols + 1 > limits_.maxSymbols ||
                    bytes + joined.size() + limits_.nodeBytes * symbols > limits_.maxBody))
        continue;
      uint32_t id;
      if (it == idOf_.end()) {
        id = uint32_t(sym_.size());
        idOf_.emplace(joined, id);
        sym_.push_back(std::move(joined));
        base_.push_back(0);
        n_.push_back(0);
        left.push_back(0);
        right.push_back(0);
      } else {
        id = it->second;
      }
      if (fresh) bytes += sym_[id].size(), ++symbols;
      left[a] = right[b] = 1;
      chosen.add(c.key, id + 1);
      ++taken;
    }
    if (taken == 0) return false;
    // Apply left to right in every text.
    size_t w = 0;
    for (Text &t : texts_) {
      const size_t from = t.begin;
      t.begin = w;
      for (size_t k = 0; k < t.size;) {
        const uint32_t a = tok_[from + k];
        if (k + 1 < t.size) {
          const uint64_t id = chosen.find(uint64_t(a) << 32 | tok_[from + k + 1]);
          if (id) {
            tok_[w++] = uint32_t(id - 1);
            k += 2;
            continue;
          }
        }
        tok_[w++] = a;
        ++k;
      }
      t.size = w - t.begin;
    }
    tok_.resize(w);
    return true;
  }

  SymbolLimits limits_;
  std::vector<std::string> sym_;
  std::vector<uint8_t> base_;
  std::vector<uint64_t> n_;
  uint64_t total_ = 0;
  std::unordered_map<std::string, uint32_t> idOf_;
  std::vector<uint32_t> tok_;
  std::vector<Text> texts_;
};

}  // namespace

std::vector<std::string> chooseSymbols(const TreeTexts &texts, const SymbolLimits &limits) {
  Chooser c(texts, limits);
  return c.run();
}

std::map<std::string, uint64_t> symbolWeights(const TreeTexts &texts, std::vector<std::string> symbols,
                                              double scale) {
  const std::map<std::string, uint64_t> &units = texts.units();
  std::vector<std::pair<std::string_view, uint64_t>> sample(texts.sample().begin(), texts.sample().end());
  std::sort(sample.begin(), sample.end());
  std::sort(symbols.begin(), symbols.end());
  ParseScratch scratch;
  std::vector<uint32_t> parsed;
  std::vector<uint64_t> n(symbols.size(), 1);
  // Each pass parses with costs from the counts of the pass before (all
  // equal at first: the fewest symbols), then drops what no parse used.
  for (int pass = 0; pass < 3; ++pass) {
    SymbolTrie trie;
    trie.build(symbols);
    uint64_t total = 0;
    for (uint64_t x : n) total += std::max<uint64_t>(x, 1);
    std::vector<uint32_t> cost(symbols.size());
    for (size_t i = 0; i < symbols.size(); ++i)  // in 1/64 bit
      cost[i] = pass == 0 ? 64 : uint32_t(64 * std::log2(double(total) / double(std::max<uint64_t>(n[i], 1))) + 1);
    std::vector<uint64_t> next(symbols.size(), 0);
    for (const auto &[t, w] : sample)
      if (trie.parse(t, cost, parsed, scratch))
        for (uint32_t id : parsed) next[id] += w;
    std::vector<std::string> kept;
    n.clear();
    for (size_t i = 0; i < symbols.size(); ++i)
      if (next[i] > 0 || units.count(symbols[i])) kept.push_back(std::move(symbols[i])), n.push_back(next[i]);
    symbols.swap(kept);
  }
  // A unit no sampled text holds: as often as the sample would have held it.
  std::map<std::string, uint64_t> out;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const auto u = units.find(symbols[i]);
    out[symbols[i]] = n[i] ? n[i] : u == units.end() ? 0 : uint64_t(double(u->second) / scale);
  }
  return out;
}

}  // namespace trvtools::dictc
