/*
 * Makes sound bases for the tests in two ways and catches what extraction delivers. compiled()
 * runs the compiler into a scratch folder and opens the result at once, while HandBase assembles
 * tree, index, pages and header in memory and puts them on disk in write(). Order matters there:
 * symbols, version and keyWord shape what buildTree() and words() produce, and words() sets the
 * wordCount that defaultHeader() stores, so the header comes last.
 */
#include "tests/sound/SoundFixture.h"

#include <algorithm>
#include <set>

#include "support/byte_order.h"
#include "tarvik/locale.h"

namespace soundtest {

std::vector<std::string> wordList(size_t n, uint32_t seed) {
  std::set<std::string> seen;
  std::vector<std::string> out;
  // A xorshift generator never leaves state zero; the added 1 lets seed 0 start at 1.
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  while (out.size() < n) {
    std::string word(1 + next() % 12, 'a');
    // Skewed letters give the tree codes of different lengths.
    for (char &c : word) c = char('a' + std::min(next() % 32, next() % 32) % 26);
    // A repeated word is dropped and another drawn, so n must not exceed the distinct words that
    // can come up. The result keeps the order of drawing and is not sorted.
    if (seen.insert(word).second) out.push_back(word);
  }
  return out;
}

std::vector<trvtools::SoundWord> silent(const std::vector<std::string> &texts) {
  std::vector<trvtools::SoundWord> words;
  words.reserve(texts.size());
  for (const std::string &t : texts) words.push_back({t, {}});
  return words;
}

std::unique_ptr<Base> compiled(const std::vector<trvtools::SoundWord> &words,
                               const trvtools::SoundBaseOptions &opt) {
  auto b = std::make_unique<Base>();
  std::string error;
  const bool written = trvtools::writeSoundBase(b->dir.path(), kId, words, opt, &error);
  // EXPECT rather than ASSERT, which can only return from a void function; the caller thus gets a
  // non-null base even when a step failed.
  EXPECT_TRUE(written) << error;
  if (written) {
    EXPECT_EQ(b->open(), 0);
  }
  return b;
}

std::u16string u16(const std::string &s) {
  // UTF-8 never needs more UTF-16 units than it has bytes ("lü" is 3 bytes, 2 units), so size plus
  // a terminator is enough.
  std::u16string out(s.size() + 1, u'\0');
  StrUTF8_2_UTF16(reinterpret_cast<uint16_t *>(out.data()), reinterpret_cast<const uint8_t *>(s.c_str()));
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

std::string utf8(const std::u16string &s) {
  // One unit becomes at most 3 bytes, and a surrogate pair 4 for its two units.
  std::string out(3 * s.size() + 1, '\0');
  StrUTF16_2UTF8(reinterpret_cast<uint8_t *>(out.data()), reinterpret_cast<const uint16_t *>(s.c_str()));
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

int16_t Recorder::callback(const int16_t *samples, int16_t byteCount, int16_t sampleRate, int16_t last,
                           int32_t position, void *userData) {
  Recorder &r = *static_cast<Recorder *>(userData);
  r.calls.push_back({byteCount, sampleRate, last, position});
  r.pcm.insert(r.pcm.end(), samples, samples + byteCount / 2);
  // The call is already recorded, so size minus one is its 0-based number; the default of -1 never
  // matches.
  if (int(r.calls.size()) - 1 == r.stopAtCall) return r.stopWith;
  return 0;
}

HandBase::HandBase() { buildTree(); }

namespace {

// Serialises a balanced tree over syms in preorder starting at index base.
Bytes serialise(const std::string &syms, size_t base, std::vector<bool> prefix,
                std::map<char, std::vector<bool>> &codes) {
  // Only a single symbol ends the recursion, so syms must not be empty.
  if (syms.size() == 1) {
    codes[syms[0]] = prefix;
    return {uint8_t(syms[0])};
  }
  const std::string left = syms.substr(0, syms.size() / 2), right = syms.substr(syms.size() / 2);
  auto zero = prefix, one = prefix;
  zero.push_back(false);
  one.push_back(true);
  Bytes l = serialise(left, base + 1, zero, codes);
  Bytes r = serialise(right, base + 1 + l.size(), one, codes);
  // An inner node is one byte, the index of its right child; the left child follows directly.
  // "abc" from base 0 gives {2, 'a', 4, 'b', 'c'} with the codes 0, 10 and 11.
  Bytes out{uint8_t(base + 1 + l.size())};
  out.insert(out.end(), l.begin(), l.end());
  out.insert(out.end(), r.begin(), r.end());
  return out;
}

size_t common(const std::string &a, const std::string &b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

void put(Bytes &h, size_t at, const std::string &s) { std::copy(s.begin(), s.end(), h.begin() + long(at)); }

}  // namespace

void HandBase::buildTree() {
  // Must run again after symbols changes, since codes_ holds the paths of the old tree.
  codes_.clear();
  tree = serialise(symbols, 0, {}, codes_);
}

void HandBase::code(char c, std::vector<bool> &bits) const {
  const auto &v = codes_.at(c);
  bits.insert(bits.end(), v.begin(), v.end());
}

Bytes HandBase::packBits(const std::vector<bool> &bits) {
  Bytes out((bits.size() + 7) / 8, 0);
  // The stream fills each byte from its lowest bit: bit 9 is 0x02 of byte 1.
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) out[i / 8] |= uint8_t(1u << (i % 8));
  return out;
}

void HandBase::words(const std::vector<std::string> &input, size_t perBlock) {
  std::vector<std::string> list = input;
  std::sort(list.begin(), list.end());
  const size_t keySize = format::keySize(version);
  std::vector<bool> bits(startBit, false);
  index.clear();
  std::string prev, key;
  uint32_t lastCount = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string &word = list[i];
    if (i % perBlock == 0) {
      key = word.substr(0, keySize);
      const uint32_t at = uint32_t(bits.size());
      const bool paged = format::isPaged(version);
      // A record carries the word count of the block before it, hence 0 in the first, and the bit
      // where its own block starts. In paged versions bit kPageBits + 5 becomes page 1, bit 5.
      addRecord(key,
                format::joinPosition(lastCount, paged ? at / kPageBits : 0, paged ? at % kPageBits : at, paged));
      lastCount = 0;
    }
    // The count is a single digit, hence the 9. It covers only letters that agree with both the
    // key and the previous word: "cat" after "car", under key "cat", is coded as 2 and t.
    size_t shared = std::min<size_t>({common(key, word), 9});
    if (!prev.empty()) shared = std::min(shared, common(prev, word));
    code(char('0' + shared), bits);
    for (size_t c = shared; c < word.size(); ++c) code(word[c], bits);
    prev = word;
    ++lastCount;
  }
  // Words have no end mark; the count digit of the next word closes them, so the last word needs
  // an extra digit.
  code('0', bits);
  const Bytes all = packBits(bits);
  pages.clear();
  const size_t pageBytes = format::isPaged(version) ? format::kPageBytes : all.size();
  for (size_t at = 0; at < all.size(); at += pageBytes)
    pages.emplace_back(all.begin() + long(at), all.begin() + long(std::min(all.size(), at + pageBytes)));
  wordCount = uint32_t(list.size());
}

void HandBase::addRecord(const std::string &key, uint32_t v, uint32_t id) {
  const size_t keySize = format::keySize(version);
  // The zero fill pads a key shorter than keySize. The position word depends on keyWord, which
  // must therefore be final before words() runs.
  Bytes rec(format::recordSize(version), 0);
  std::copy(key.begin(), key.begin() + long(std::min(key.size(), keySize)), rec.begin());
  trv::putLe32(rec.data() + keySize, format::scramble(v, id ^ keyWord));
  index.insert(index.end(), rec.begin(), rec.end());
}

Bytes HandBase::defaultHeader() const {
  Bytes h(format::kHeaderSize, 0);
  trv::putLe32(h.data() + head::kVersion, version);
  trv::putLe32(h.data() + head::kKeyWord, keyWord);
  // This field keeps only the low 16 bits (70000 becomes 4464); kWordCount32 holds the full count.
  trv::putLe16(h.data() + head::kWordCount16, uint16_t(wordCount));
  trv::putLe16(h.data() + head::kSampleRate, uint16_t(format::kSampleRate));
  h[head::kQuality] = quality;
  h[head::kWordsPerWave] = wordsPerWave;
  put(h, head::kLangCode, lang);
  put(h, head::kMarketingName, "Hand Made");
  trv::putLe32(h.data() + head::kWordCount32, wordCount);
  return h;
}

void HandBase::write(const trvtest::TempDir &dir, uint32_t id) const {
  trvtools::ResourceDbWriter out;
  out.add(kData, format::kHeaderResource, header.empty() ? defaultHeader() : header);
  out.add(kData, format::kTreeResource, tree);
  out.add(kData, format::kIndexResource, index);
  for (size_t p = 0; p < pages.size(); ++p) out.add(kData, uint16_t(format::kFirstPageResource + p), pages[p]);
  for (const auto &[n, bytes] : extra) out.add(kData, n, bytes);
  for (const auto &[n, bytes] : waves) out.add(kWave, n, bytes);
  std::string error;
  ASSERT_TRUE(out.writeFile(trvtools::ResourceDbWriter::fileName(dir.path(), id), &error)) << error;
}

}  // namespace soundtest
