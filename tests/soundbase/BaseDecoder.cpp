/*
 * Copies a compiled sound base out of its resource database, then answers queries by decoding the
 * word stream bit by bit from those copies. The constructor loads header, tree, pages, recordings
 * and index, and closes the database before it returns. A query places the stream with seek() and
 * then calls next(), which builds one word from the symbols that symbol() reads. These share
 * page_, bit_, word_ and number_, so each lookup seeks first and leaves the position of the one
 * before it behind. recording() needs none of that state, only the header and the loaded waves.
 */
#include "tests/soundbase/BaseDecoder.h"

#include <cstring>

#include "sound/SoundFormat.h"
#include "tarvik/container.h"

namespace trvtest {
namespace {

using trvtools::Bytes;
namespace format = trv::sound::format;
namespace head = format::head;
using format::kPageBits;

// Returns nullopt when the resource can't be opened, which the constructor also uses to find the
// end of the pages. The bytes are copied before the close, so the result doesn't depend on the
// handle.
std::optional<Bytes> load(DatabaseHandle &db, uint32_t type, int number) {
  ResourceHandle res{};
  if (trvGetResource(&res, &db, type, number) != 0) return std::nullopt;
  Bytes b(res.data, res.data + res.length);
  trvCloseResource(&res);
  return b;
}

// The ranges leave out 215 and 223, the multiplication sign and the sharp s, which have no
// lower-case partner 32 above. Ä, 196, becomes ä, 228.
uint8_t lowerLatin1(uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 192 && b <= 214) || (b >= 216 && b <= 222) ? uint8_t(b + 32) : b;
}

}  // namespace

BaseDecoder::BaseDecoder(const std::string &folder, uint32_t identifier) {
  DatabaseHandle db{};
  if (trvOpenDictionary(&db, identifier, folder.c_str()) != 0) {
    error_ = "cannot open";
    return;
  }
  auto header = load(db, format::kData, format::kHeaderResource), tree = load(db, format::kData, format::kTreeResource),
       index = load(db, format::kData, format::kIndexResource);
  if (!header || header->size() != format::kHeaderSize || !tree || !index) {
    error_ = "missing header, tree or index";
  } else {
    header_ = *header;
    tree_ = *tree;
    for (int p = 0; auto page = load(db, format::kData, format::kFirstPageResource + p); ++p) pages_.push_back(*page);
    const int perWave = header_[head::kWordsPerWave];
    for (int n = 0; n < wordCount(); ++n) {
      // With 100 words per wave, words 0 to 99 share resource 0 and word 100 opens resource 1;
      // with 0, each word has its own. A missing wave is no load error: recording() reports it
      // later.
      const int r = perWave ? n / perWave : n;
      if (waves_.count(r)) continue;
      if (auto w = load(db, format::kWave, r)) waves_[r] = *w;
    }
    const size_t keyLen = format::keySize(version()), recordSize = format::recordSize(version());
    // le() reads header_, so the header must be stored before this point.
    const uint32_t k = identifier ^ le(head::kKeyWord, 4);
    for (size_t at = 0; at + recordSize <= index->size(); at += recordSize) {
      const uint8_t *r = index->data() + at;
      const uint32_t stored = uint32_t(r[keyLen]) | uint32_t(r[keyLen + 1]) << 8 | uint32_t(r[keyLen + 2]) << 16 |
                              uint32_t(r[keyLen + 3]) << 24;
      const format::Position v = format::splitPosition(format::unscramble(stored, k), format::isPaged(version()));
      std::string key(reinterpret_cast<const char *>(r), keyLen);
      // A short key ends at its first zero byte. A key that fills its field has none, and find()
      // then gives npos, which keeps the whole field.
      key = key.substr(0, key.find('\0'));
      blocks_.push_back({key, v.count, v.page, v.bit});
    }
  }
  trvCloseDictionary(&db);
}

// Little-endian: bytes 01 02 give 0x0201. Reading past the header throws, and so does a call on a
// base that failed to load, whose header is empty.
uint32_t BaseDecoder::le(size_t offset, int bytes) const {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | header_.at(offset + size_t(i));
  return v;
}

std::string BaseDecoder::text(size_t offset) const {
  const char *p = reinterpret_cast<const char *>(header_.data() + offset);
  return std::string(p, strnlen(p, format::kHeaderTextSize));
}

bool BaseDecoder::seek(size_t block) {
  if (block >= blocks_.size()) return false;
  number_ = -1;
  // A block's count is the number of words between the previous block's start and its own. Counts
  // 0, 16, 16 give 31 for block 2, one before its first word, so that next() makes it 32.
  for (size_t k = 0; k <= block; ++k) number_ += int(blocks_[k].count);
  page_ = blocks_[block].page;
  bit_ = blocks_[block].bit;
  word_ = blocks_[block].key;
  return true;
}

// The tree is in preorder and n..e is the current subtree. A 0 bit goes to the left child at n +
// 1, a 1 bit to the right child at tree_[n], and n == e is a leaf. In {2, 'a', 4, 'b', 'c'} the
// bits 1, 0 go to node 2, then node 3: 'b'.
bool BaseDecoder::symbol(uint8_t &s) {
  if (tree_.empty()) return false;
  size_t n = 0, e = tree_.size() - 1;
  while (n < e) {
    // Tested before each bit, since a code may begin on one page and end on the next.
    if (format::isPaged(version()) && bit_ >= kPageBits) ++page_, bit_ -= kPageBits;
    if (page_ >= pages_.size() || bit_ / 8 >= pages_[page_].size()) return false;
    const bool one = pages_[page_][bit_ / 8] >> (bit_ % 8) & 1;
    ++bit_;
    if (tree_[n] <= n || tree_[n] > e) return false;  // a malformed tree
    if (one)
      n = tree_[n];
    else
      e = tree_[n] - 1u, n = n + 1;
  }
  s = le(head::kLangCode, 4) == format::kChinese ? tree_[n] : lowerLatin1(tree_[n]);
  return true;
}

// A word is a digit, the length it shares with the previous word, followed by its remaining
// letters. After "apple", the symbols 5, s give "apples". Only the next word's digit ends it, so
// that digit is read and then put back; the last word needs one after it too.
bool BaseDecoder::next() {
  std::string w = word_;
  bool digitSeen = false;
  for (;;) {
    const uint32_t page = page_, bit = bit_;
    uint8_t s;
    if (!symbol(s)) return false;
    if (s < '0' || s > '9') {
      if (!digitSeen || w.size() >= format::kMaxWordBytes) return false;  // a word without its digit, or too long
      w += char(s);
    } else if (!digitSeen) {
      digitSeen = true;
      if (size_t(s - '0') > w.size()) return false;  // shares more than the previous word has
      w.resize(size_t(s - '0'));
    } else {
      page_ = page, bit_ = bit;
      word_ = w;
      ++number_;
      return true;
    }
  }
}

std::optional<std::vector<std::string>> BaseDecoder::allWords() {
  if (!seek(0)) return std::nullopt;
  std::vector<std::string> words;
  for (int n = 0; n < wordCount(); ++n) {
    if (!next()) return std::nullopt;
    words.push_back(word_);
  }
  return words;
}

// The search leaves lo at the last block whose key is not above the text, or at block 0. Rounding
// hi up still shrinks the range, because the loop runs only while it spans two or more blocks.
std::optional<int> BaseDecoder::find(const std::string &text) {
  size_t lo = 0, hi = blocks_.size();
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (std::strcmp(blocks_[mid].key.c_str(), text.c_str()) <= 0)  // strcmp orders unsigned bytes
      lo = mid;
    else
      hi = (lo + hi + 1) / 2;
  }
  if (!seek(lo)) return std::nullopt;
  for (;;) {
    if (!next()) return std::nullopt;
    const int c = std::strcmp(word_.c_str(), text.c_str());
    // Words ascend, so the first larger one settles a miss. For a text above the last word, the
    // entry decoded past wordCount() settles it.
    if (number_ >= wordCount() || c > 0) return -1;
    if (c == 0) return number_;
  }
}

std::optional<std::string> BaseDecoder::word(int n) {
  size_t lo = 0, hi = blocks_.size();
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    int first = 0;
    for (size_t k = 0; k <= mid; ++k) first += int(blocks_[k].count);
    // first is the number of block mid's first word: with counts 0, 16, 16, word 20 is below block
    // 2's 32 and stays in block 1.
    if (n < first)
      hi = (lo + hi + 1) / 2;
    else
      lo = mid;
  }
  if (!seek(lo)) return std::nullopt;
  while (number_ < n)
    if (!next()) return std::nullopt;
  return number_ == n ? std::optional(word_) : std::nullopt;
}

std::optional<Bytes> BaseDecoder::recording(int n) {
  const int m = header_[head::kWordsPerWave];
  const auto wave = waves_.find(m ? n / m : n);
  if (wave == waves_.end()) return std::nullopt;
  const Bytes &w = wave->second;
  if (m == 0) return w;
  size_t o = 0;
  // Each packed recording starts with the 16-bit offset of its end, which is where the next one
  // starts. With 4 words per wave, word 6 is two hops into wave 1. An offset that doesn't move
  // forward is refused.
  for (int i = 0; i < n % m; ++i) {
    if (o + 2 > w.size()) return std::nullopt;
    const size_t next = w[o] | w[o + 1] << 8;
    if (next <= o) return std::nullopt;
    o = next;
  }
  if (o + 2 > w.size()) return std::nullopt;
  const size_t end = w[o] | w[o + 1] << 8;
  if (end < o + 2 || end > w.size()) return std::nullopt;
  return Bytes(w.begin() + long(o + 2), w.begin() + long(end));
}

}  // namespace trvtest
