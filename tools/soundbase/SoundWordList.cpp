// The word list of a sound base: front-coded words (a digit giving the prefix
// shared with the previous word, then the rest) as prefix codes in one bit
// stream, cut into blocks that an index of keys and position words addresses.
#include <algorithm>
#include <array>
#include <functional>
#include <queue>

#include "tools/common/BitWriter.h"
#include "tools/soundbase/SoundBaseInternal.h"

namespace trvtools::soundbase {
namespace {

// The stream after the last word: the digit that completes it, and one more
// so that a scan reading past the last word still meets a whole (empty) word.
constexpr char kTrailingDigits[] = "00";

size_t sharedPrefix(const std::string &a, const std::string &b) {
  const size_t n = std::min(a.size(), b.size());
  size_t k = 0;
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

// The sound word list stores its bits least significant first within each byte.
using BitWriter = LsbBitWriter;

// A Huffman code over byte symbols, serialised in preorder: a leaf is its
// symbol; an internal node is the index where its bit-1 subtree starts,
// followed by its bit-0 subtree.
class PrefixCode {
 public:
  explicit PrefixCode(const std::array<uint64_t, 256> &counts) {
    using Item = std::pair<uint64_t, int>;  // weight, node; ties by node keep the tree reproducible
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (int s = 0; s < 256; ++s) {
      if (counts[s] == 0) continue;
      nodes_.push_back({s, -1, -1});
      queue.push({counts[s], int(nodes_.size()) - 1});
    }
    while (queue.size() > 1) {
      const Item a = queue.top();
      queue.pop();
      const Item b = queue.top();
      queue.pop();
      nodes_.push_back({-1, a.second, b.second});
      queue.push({a.first + b.first, int(nodes_.size()) - 1});
    }
    std::vector<uint8_t> path;
    if (!nodes_.empty()) serialise(int(nodes_.size()) - 1, path);
  }
  const Bytes &tree() const { return tree_; }
  const std::vector<uint8_t> &code(uint8_t symbol) const { return codes_[symbol]; }

 private:
  struct Node {
    int symbol, zero, one;
  };
  void serialise(int n, std::vector<uint8_t> &path) {
    const Node node = nodes_[size_t(n)];
    if (node.symbol >= 0) {
      tree_.push_back(uint8_t(node.symbol));
      codes_[size_t(node.symbol)] = path;
      return;
    }
    const size_t at = tree_.size();
    tree_.push_back(0);
    path.push_back(0);
    serialise(node.zero, path);
    path.back() = 1;
    tree_[at] = uint8_t(tree_.size());  // below 255: at most 128 symbols, 255 nodes
    serialise(node.one, path);
    path.pop_back();
  }
  std::vector<Node> nodes_;
  Bytes tree_;
  std::array<std::vector<uint8_t>, 256> codes_;
};

// Starts of the blocks. A block may start at word i only when a key (the
// first keyLen bytes of word i) sorts above word i - 1, that is when the two
// share fewer than keyLen bytes: the reader's search takes the last block
// whose key is not above the text.
bool cutBlocks(const std::vector<std::string> &words, size_t blockSize, size_t keyLen, size_t maxBlock,
               std::vector<size_t> &starts, std::string &why) {
  starts = {0};
  size_t lastCut = 0;  // latest possible start inside the current block, 0 when none
  for (size_t i = 1; i < words.size(); ++i) {
    const bool canCut = sharedPrefix(words[i - 1], words[i]) < keyLen;
    const size_t inBlock = i - starts.back();
    if (canCut && inBlock >= blockSize) {
      starts.push_back(i);
      lastCut = 0;
      continue;
    }
    if (canCut) lastCut = i;
    if (inBlock >= maxBlock) {
      if (lastCut == 0) {
        why = "more than " + std::to_string(maxBlock) + " words in a row from " + quoted(words[starts.back()]) +
              " share their first " + std::to_string(keyLen) +
              " bytes with their neighbours; a block cannot hold them" +
              (keyLen < 8 ? " (version 7 has longer keys)" : "");
        return false;
      }
      starts.push_back(lastCut);
      lastCut = 0;
    }
  }
  return true;
}

void putLe32(Bytes &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

bool encodeWordList(const std::vector<std::string> &words, const WordListLayout &layout, uint32_t key,
                    WordListResources &out, std::string &why) {
  const bool paged = format::isPaged(layout.version);
  const size_t keyLen = format::keySize(layout.version);
  const size_t maxBlock = format::maxBlockCount(paged);

  std::vector<size_t> starts;
  if (!cutBlocks(words, layout.blockSize, keyLen, maxBlock, starts, why)) return false;
  const size_t recordSize = format::recordSize(layout.version);
  if (starts.size() * recordSize > kMaxResource) {
    why = std::to_string(starts.size()) + " index blocks need " + std::to_string(starts.size() * recordSize) +
          " bytes; the index holds at most 65535 (use larger blocks)";
    return false;
  }

  // Each word is its digit and then the bytes after the prefix it shares.
  std::vector<uint8_t> digits(words.size());
  std::array<uint64_t, 256> counts{};
  for (size_t i = 0; i < words.size(); ++i) {
    digits[i] = uint8_t('0' + std::min<size_t>(i ? sharedPrefix(words[i - 1], words[i]) : 0, 9));
    ++counts[digits[i]];
    for (size_t k = size_t(digits[i] - '0'); k < words[i].size(); ++k) ++counts[uint8_t(words[i][k])];
  }
  for (const char *d = kTrailingDigits; *d; ++d) ++counts[uint8_t(*d)];
  const size_t symbols = size_t(std::count_if(counts.begin(), counts.end(), [](uint64_t c) { return c != 0; }));
  if (2 * symbols - 1 > format::kMaxTreeSize) {
    why = "the words and digits use " + std::to_string(symbols) + " different bytes; a base codes at most 128";
    return false;
  }
  const PrefixCode code(counts);

  BitWriter stream;
  std::vector<uint64_t> startBits;
  for (size_t i = 0, block = 0; i < words.size(); ++i) {
    if (block < starts.size() && starts[block] == i) startBits.push_back(stream.bitCount()), ++block;
    stream.putBits(code.code(digits[i]));
    for (size_t k = size_t(digits[i] - '0'); k < words[i].size(); ++k) stream.putBits(code.code(uint8_t(words[i][k])));
  }
  for (const char *d = kTrailingDigits; *d; ++d) stream.putBits(code.code(uint8_t(*d)));

  const size_t bytes = stream.bytes().size();
  if (!paged && bytes > kMaxResource) {
    why = "the word list needs " + std::to_string(bytes) +
          " bytes; versions 4 and 5 hold at most 65535 (versions 6 and 7 page it)";
    return false;
  }
  if (paged && bytes > size_t(format::kMaxPages) * format::kPageBytes) {
    why = "the word list needs " + std::to_string(bytes) + " bytes; a base holds at most 16 pages of 32768";
    return false;
  }

  WordListResources r;
  r.tree = code.tree();
  const size_t pageBytes = paged ? format::kPageBytes : kMaxResource;
  for (size_t at = 0; at < bytes; at += pageBytes)
    r.pages.emplace_back(stream.bytes().begin() + long(at), stream.bytes().begin() + long(std::min(bytes, at + pageBytes)));
  for (size_t b = 0; b < starts.size(); ++b) {
    const std::string &first = words[starts[b]];
    for (size_t k = 0; k < keyLen; ++k) r.index.push_back(k < first.size() ? uint8_t(first[k]) : 0);
    const uint32_t count = b ? uint32_t(starts[b] - starts[b - 1]) : 0;
    const uint64_t bit = startBits[b];
    const uint32_t plain = paged ? format::joinPosition(count, uint32_t(bit / format::kPageBits),
                                                        uint32_t(bit % format::kPageBits), true)
                                 : format::joinPosition(count, 0, uint32_t(bit), false);
    putLe32(r.index, format::scramble(plain, key));
  }
  out = std::move(r);
  return true;
}

}  // namespace trvtools::soundbase
