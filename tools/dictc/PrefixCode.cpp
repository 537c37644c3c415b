// Length-limited optimal prefix codes (package-merge), their canonical codes,
// the node area a decoder walks bit by bit, and the fast tables that decode
// a whole symbol from the next 8 (or 32) bits.
#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "decoder/DictFormat.h"
#include "tools/dictc/DictInternal.h"

namespace trvtools::dictc {
namespace fmt = trv::dict;

size_t utf8Length(uint8_t lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

std::vector<unsigned> limitedCodeLengths(const std::vector<uint64_t> &weights, unsigned limit) {
  const size_t n = weights.size();
  if (n == 0 || limit == 0 || (limit < 64 && n > (uint64_t(1) << limit))) return {};
  if (n == 1) return {1};
  // Leaves by weight, ties by index so the code is reproducible.
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  auto weight = [&](size_t i) { return std::max<uint64_t>(weights[i], 1); };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weight(a) < weight(b); });

  // Items of the package-merge lists: a leaf, or a package of two items of
  // the list one level deeper. Each item is used by at most one package, so
  // counting the chosen items' leaves visits every item once.
  struct Item {
    uint64_t weight;
    int leaf;  // -1 for a package
    int a, b;
  };
  std::vector<Item> items;
  std::vector<int> list;
  for (size_t i : order) {
    items.push_back({weight(i), int(i), -1, -1});
    list.push_back(int(items.size()) - 1);
  }
  const std::vector<int> leaves = list;
  for (unsigned level = 1; level < limit; ++level) {
    std::vector<int> packages;
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
      items.push_back({items[size_t(list[i])].weight + items[size_t(list[i + 1])].weight, -1, list[i], list[i + 1]});
      packages.push_back(int(items.size()) - 1);
    }
    std::vector<int> merged;
    merged.reserve(leaves.size() + packages.size());
    std::merge(leaves.begin(), leaves.end(), packages.begin(), packages.end(), std::back_inserter(merged),
               [&](int x, int y) { return items[size_t(x)].weight < items[size_t(y)].weight; });
    list.swap(merged);
  }
  std::vector<unsigned> lengths(n, 0);
  std::vector<int> stack(list.begin(), list.begin() + long(2 * n - 2));
  while (!stack.empty()) {
    const Item &it = items[size_t(stack.back())];
    stack.pop_back();
    if (it.leaf >= 0) {
      ++lengths[size_t(it.leaf)];
    } else {
      stack.push_back(it.a);
      stack.push_back(it.b);
    }
  }
  return lengths;
}

namespace {

static_assert(kMaxTreeBody == kMaxResource - fmt::kTreeHeaderSize);
static_assert(kMaxFastRecords == (kMaxResource - fmt::kFastRecordsOffset) / fmt::kFastRecordSize);

Bytes treeHeader(const TreeHeader &h, uint32_t mask, uint8_t nodeSize) {
  Bytes b;
  putBe32(b, mask);
  putBe32(b, 0);
  putBe32(b, h.kind);
  b.push_back(h.codePage);
  b.push_back(nodeSize);
  b.push_back(h.linkType);
  b.resize(fmt::tree::kPrefixText, 0);
  b.insert(b.end(), h.prefix.begin(), h.prefix.end());
  b.resize(fmt::tree::kSuffixText, 0);
  b.insert(b.end(), h.suffix.begin(), h.suffix.end());
  b.resize(fmt::kTreeHeaderSize, 0);
  return b;
}

struct Symbol {
  std::string bytes;
  unsigned length;
  uint32_t code;
  size_t leafAt = 0;  // offset of its bytes in the body
};

// The node area over canonical codes: a node's one-child follows it, its
// zero-child starts at the offset it holds; both regions of a leaf are the
// symbol's bytes.
class NodeArea {
 public:
  NodeArea(std::vector<Symbol> &symbols, unsigned nodeSize) : symbols_(symbols), size_(nodeSize) {}
  Bytes build() {
    body_.clear();
    node(0, symbols_.size(), 0);
    return body_;
  }

 private:
  // Symbols [lo, hi) all share their first depth bits; they are sorted by code.
  void node(size_t lo, size_t hi, unsigned depth) {
    const size_t at = body_.size();
    body_.resize(at + size_, 0);
    // Symbols whose bit `depth` is 0 come first in code order.
    size_t mid = lo;
    while (mid < hi && !bitOf(symbols_[mid], depth)) ++mid;
    const bool oneLeaf = child(mid, hi, depth + 1);
    const size_t zeroAt = body_.size();
    const bool zeroLeaf = child(lo, mid, depth + 1);
    uint32_t v = uint32_t(zeroAt);
    if (oneLeaf) v |= 1u << (8 * size_ - 1);
    if (zeroLeaf) v |= 1u << (8 * size_ - 2);
    for (unsigned i = 0; i < size_; ++i) body_[at + i] = uint8_t(v >> (8 * (size_ - 1 - i)));
  }
  // Writes the child holding symbols [lo, hi); true when it is a leaf.
  bool child(size_t lo, size_t hi, unsigned depth) {
    if (lo == hi) return true;  // only in a one-symbol code: an empty leaf
    if (hi - lo == 1 && symbols_[lo].length == depth) {
      symbols_[lo].leafAt = body_.size();
      body_.insert(body_.end(), symbols_[lo].bytes.begin(), symbols_[lo].bytes.end());
      return true;
    }
    node(lo, hi, depth);
    return false;
  }
  static bool bitOf(const Symbol &s, unsigned depth) { return (s.code >> (s.length - 1 - depth)) & 1; }

  std::vector<Symbol> &symbols_;
  unsigned size_;
  Bytes body_;
};

Bytes fastTable(const std::vector<Symbol> &symbols) {
  Bytes b(fmt::kFastRecordsOffset, 0);
  std::vector<uint32_t> values;
  for (const Symbol &s : symbols) {
    const uint32_t value = s.code << (32 - s.length);
    const uint32_t mask = s.length == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> s.length);
    values.push_back(value);
    putLe32(b, value);
    putLe32(b, mask);
    putLe16(b, uint16_t(fmt::kTreeHeaderSize + s.leafAt));
    b.push_back(uint8_t(s.bytes.size()));
    b.push_back(uint8_t(s.length));
  }
  for (uint32_t i = 0; i < fmt::kFastEntries; ++i) {
    uint16_t w0 = 0, w1 = 1;
    const uint32_t top = i << 24;
    // The last record whose code value is not above the window's top bits.
    const size_t r = size_t(std::upper_bound(values.begin(), values.end(), top | 0x00FFFFFF) - values.begin());
    size_t first = r;
    while (first > 0 && (values[first - 1] >> 24) == i) --first;
    if (r > 0 && symbols[r - 1].length <= 8 && (values[r - 1] >> (32 - symbols[r - 1].length)) ==
                                                    (top >> (32 - symbols[r - 1].length))) {
      w0 = fmt::kFastComplete;
      w1 = uint16_t(r - 1);
    } else if (first < r) {
      w0 = uint16_t(first);
      w1 = uint16_t(r);
    }
    b[4 * i] = uint8_t(w0), b[4 * i + 1] = uint8_t(w0 >> 8);
    b[4 * i + 2] = uint8_t(w1), b[4 * i + 3] = uint8_t(w1 >> 8);
  }
  return b;
}

bool buildFrom(const std::map<std::string, uint64_t> &counts, unsigned limit, bool fast, const TreeHeader &header,
               CodedTree &out, std::string &why) {
  std::vector<Symbol> symbols;
  std::vector<uint64_t> weights;
  for (const auto &[bytes, n] : counts) {
    symbols.push_back({bytes, 0, 0});
    weights.push_back(n);
  }
  const std::vector<unsigned> lengths = limitedCodeLengths(weights, limit);
  if (lengths.empty()) {
    why = std::to_string(symbols.size()) + " symbols cannot be coded in at most " + std::to_string(limit) + " bits";
    return false;
  }
  for (size_t i = 0; i < symbols.size(); ++i) symbols[i].length = lengths[i];
  // Canonical: by length, then by the symbol's bytes.
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const Symbol &a, const Symbol &b) { return a.length < b.length; });
  uint32_t code = 0;
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (i) code = (code + 1) << (symbols[i].length - symbols[i - 1].length);
    symbols[i].code = code;
  }
  size_t symbolBytes = 0;
  for (const Symbol &s : symbols) symbolBytes += s.bytes.size();
  unsigned nodeSize = 1;
  while (nodeSize <= 3 && (symbols.size() - 1) * nodeSize + symbolBytes >= (size_t(1) << (8 * nodeSize - 2)))
    ++nodeSize;
  const size_t body = (symbols.size() - 1) * std::min(nodeSize, 3u) + symbolBytes;
  if (nodeSize > 3 || body > kMaxTreeBody) {
    why = "a tree of " + std::to_string(symbols.size()) + " symbols needs " + std::to_string(body) +
          " bytes; a resource holds 65535";
    return false;
  }
  NodeArea area(symbols, nodeSize);
  const Bytes nodes = area.build();
  out.resource = treeHeader(header, (1u << (8 * nodeSize - 2)) - 1, uint8_t(nodeSize));
  out.resource.insert(out.resource.end(), nodes.begin(), nodes.end());
  out.fast.clear();
  if (fast && symbols.size() <= kMaxFastRecords) out.fast = fastTable(symbols);
  out.symbols.clear();
  out.code.clear();
  out.length.clear();
  out.longest = 0;
  for (const Symbol &s : symbols) {
    out.symbols.push_back(s.bytes);
    out.code.push_back(s.code);
    out.length.push_back(s.length);
    out.longest = std::max(out.longest, s.length);
  }
  out.trie.build(out.symbols);
  return true;
}

}  // namespace

bool buildCodedTree(const TreeTexts &texts, unsigned limit, bool fast, const TreeHeader &header, CodedTree &out,
                    std::string &why) {
  out.chars = texts.chars();
  if (texts.given() || texts.units().empty()) {
    std::map<std::string, uint64_t> symbols = texts.units();
    if (symbols.empty()) symbols[std::string(1, '\0')] = 0;  // an unused tree still decodes the empty text
    return buildFrom(symbols, limit, fast, header, out, why);
  }
  const TreeTexts *source = &texts;
  TreeTexts bytes(false);
  size_t unitBytes = 0;
  for (const auto &[u, n] : texts.units()) unitBytes += u.size();
  if (texts.chars() && unitBytes + 3 * texts.units().size() > kMaxTreeBody) {
    // Too many characters for one resource: code their bytes instead.
    for (const auto &[u, n] : texts.units())
      for (char c : u) bytes.addUnit(std::string(1, c), n);
    for (const auto &[t, n] : texts.sample()) bytes.addSample(t, n);
    source = &bytes;
    out.chars = false;
  }
  // Two MiB of distinct texts are enough for the choice to settle: more
  // costs time and saves under 0.1%.
  const TreeTexts thin = source->thinned(uint64_t(1) << 21);
  source = &thin;
  const size_t units = source->units().size();
  const bool tables = fast && units <= kMaxFastRecords;
  // The sample stands for all texts: a symbol saves what it saves in the
  // sample times the texts per sampled text.
  uint64_t all = 0, sampled = 0;
  for (const auto &[u, n] : source->units()) all += n * u.size();
  sampled = source->sampleWeightBytes();
  const double scale = sampled ? std::max(1.0, double(all) / double(sampled)) : 1.0;
  const SymbolLimits limits{tables ? kMaxFastRecords : SIZE_MAX, kMaxTreeBody, 3,
                            3 + (tables ? fmt::kFastRecordSize : 0), scale, texts.chars()};
  std::vector<std::string> chosen = chooseSymbols(*source, limits);
  return buildFrom(symbolWeights(*source, std::move(chosen), scale), limit, fast, header, out, why);
}

Bytes plainTree(const TreeHeader &header, std::string_view body) {
  Bytes b = treeHeader(header, 0, 1);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

void CodedTree::encode(std::string_view text, MsbBitWriter &out, ParseScratch &scratch) const {
  if (!trie.parse(text, length, scratch.symbols, scratch)) throw std::out_of_range("a text without a parse");
  for (uint32_t id : scratch.symbols) out.put(code[id], length[id]);
}

uint64_t CodedTree::bits(std::string_view text, ParseScratch &scratch) const {
  if (!trie.parse(text, length, scratch.symbols, scratch)) throw std::out_of_range("a text without a parse");
  uint64_t n = 0;
  for (uint32_t id : scratch.symbols) n += length[id];
  return n;
}

}  // namespace trvtools::dictc
