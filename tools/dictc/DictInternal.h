// Pieces of the dictionary compiler shared between its files.
#ifndef TARVIK_TOOLS_DICTC_INTERNAL_H
#define TARVIK_TOOLS_DICTC_INTERNAL_H

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/common/BitWriter.h"
#include "tools/dictc/DictCompiler.h"

namespace trvtools::dictc {

constexpr size_t kMaxResource = 65535;
constexpr size_t kMaxResources = 65535;
constexpr size_t kMaxPiece = 255;   // the decoder's piece buffer holds 255 bytes and the terminator
constexpr size_t kMaxWord = 1023;   // well inside the decoder's word buffers
constexpr size_t kMaxShared = 254;  // the prefix code's byte is shared + 1

// "file:line: " of a located item, or "".
inline std::string at(const std::string &where) { return where.empty() ? std::string() : where + ": "; }
std::string quote(std::string_view text);

// ---- Text and code pages (DictCollation.cpp) --------------------------------
struct CodePage {
  std::string name;
  std::array<uint16_t, 256> unit{};  // byte -> UTF-16 unit, 0 when unmapped (and for byte 0)
  std::map<uint16_t, uint8_t> byte;  // unit -> first byte mapping to it
};
bool loadCodePage(const std::string &name, CodePage &out, std::string &why);
std::string usualCodePage(const std::string &language);            // ICU converter name
bool icuLocale(const std::string &language, std::string &locale);  // false for an unknown code
// UTF-8 -> NFC UTF-8 of BMP characters only (the engine has no surrogates).
bool normalise(const std::string &text, std::string &out, std::string &why);
std::u16string utf16(std::string_view utf8);  // valid BMP UTF-8 only
std::string utf8(std::u16string_view text);
bool toCodePage(const std::string &utf8Text, const CodePage &page, std::string &out, std::string &why);
// The four-byte "UNIC" resource of a code page.
Bytes codePageResource(const CodePage &page);

// Compare tables from ICU's primary collation elements for the language.
// Byte table: host-order 32-bit words (StrCMP reads it as it is). Wide table:
// the little-endian image, lookup by sorted units.
// punctuationIgnorable: punctuation and the other ASCII marks ("+", "$") get no mass.
bool byteCompareTable(const std::string &language, const CodePage &page, std::vector<uint32_t> &table, std::string &why,
                      bool punctuationIgnorable = false);
bool wideCompareTable(const std::string &language, const std::set<uint16_t> &units, Bytes &table, std::string &why,
                      bool punctuationIgnorable = false);

// ---- Prefix codes and trees (PrefixCode.cpp) ---------------------------------
struct TreeHeader {
  uint32_t kind = 2;  // 0 link, 1 literal, 2 coded
  uint8_t codePage = 0, linkType = 0;
  std::string prefix, suffix;  // stored bytes, at most 31 each
};

// Symbol counts of one coded tree. Texts are split into whole UTF-8
// characters (chars) or bytes; every text ends with the symbol "\0".
class SymbolCounts {
 public:
  explicit SymbolCounts(bool chars = false) : chars_(chars) {}
  void addText(std::string_view text, uint64_t times = 1);
  void addSymbol(const std::string &symbol, uint64_t times = 1) { counts_[symbol] += times; }
  bool chars() const { return chars_; }
  const std::map<std::string, uint64_t> &counts() const { return counts_; }

 private:
  bool chars_;
  std::map<std::string, uint64_t> counts_;
};

struct CodedTree {
  Bytes resource;  // "TREE" (or "Ittr", "Isht")
  Bytes fast;      // "Tfst", empty when not written
  bool chars = false;
  unsigned longest = 0;
  std::map<std::string, std::pair<uint32_t, unsigned>> codes;  // symbol -> code value, length
  // The same for symbols of up to 3 bytes, by packedSymbol: one hash lookup
  // a symbol while a large dictionary is encoded.
  std::unordered_map<uint32_t, std::pair<uint32_t, unsigned>> shortCodes;
  static uint32_t packedSymbol(std::string_view s) {
    uint32_t v = uint32_t(s.size()) << 24;
    for (size_t k = 0; k < s.size(); ++k) v |= uint32_t(uint8_t(s[k])) << (8 * k);
    return v;
  }
  // Writes text and the end symbol. Every symbol must have a code.
  void encode(std::string_view text, MsbBitWriter &out) const;
  void encodeSymbol(std::string_view symbol, MsbBitWriter &out) const;
  uint64_t bits(std::string_view text) const;
};
// Falls back from characters to bytes when the character tree would not fit
// a resource. Fails only when the limit cannot code the symbols.
bool buildCodedTree(const SymbolCounts &counts, unsigned limit, bool fast, const TreeHeader &header, CodedTree &out,
                    std::string &why);
// A link or literal tree: the header, then body as it is.
Bytes plainTree(const TreeHeader &header, std::string_view body);
// The symbols of text as a coded tree splits it (without the end symbol).
void splitSymbols(std::string_view text, bool chars, std::vector<std::string_view> &out);

// ---- A checked, normalised and sorted source (DictSource.cpp) -----------------
struct PreparedWord {
  std::string stored;   // code-page bytes or UTF-8, NFC
  std::u16string wide;  // the same text in UTF-16
  const DictEntry *entry;
  uint32_t group;  // number of the run of words equal under the compare table
};

struct Prepared {
  const DictSource *source = nullptr;
  bool unicode = false;
  std::string pairLanguage;
  std::vector<CodePage> pages;                // "UNIC" 0.. of a single-byte dictionary
  std::vector<uint32_t> byteTable;            // "COMP" 0 of a single-byte dictionary, host order
  Bytes wideTable;                            // the wide table the decoder works with: "COMP" 0 of a Unicode
                                              // dictionary, else built from the byte table as the decoder does
  Bytes secondTable;                          // "COMP" 1, may be empty
  std::vector<PreparedWord> words;            // in dictionary order
  std::map<std::string, uint32_t> firstWord;  // stored text -> number of its first word
  std::map<unsigned, DictStyle> styles;       // every tree from 3 on
  unsigned treeCount = 3;
  bool headwordIndex = false;
};

bool prepareDictionary(const DictSource &source, const DictOptions &options, const std::string &pairLanguage,
                       Prepared &out, std::string &why);
// A text of the model as the dictionary stores it in a tree of that code page.
bool storeText(const Prepared &dict, unsigned codePage, const std::string &utf8Text, std::string &out,
               std::string &why);
// The number of the first word stored as text (given as UTF-8), or false.
bool findWord(const Prepared &dict, const std::string &utf8Text, uint32_t &number);
// Collation of the decoder over the dictionary's wide table.
int wideCompare(const Prepared &dict, const std::u16string &a, const std::u16string &b);

// ---- Streams and resources (DictStreams.cpp, DictWriter.cpp) --------------------
struct Resource {
  uint32_t type;
  uint32_t number;
  Bytes bytes;
};
// Every resource of one dictionary but "HEAD", plus the header numbers.
struct Encoded {
  std::vector<Resource> resources;
  uint32_t wordCount = 0, linkIndexBits = 1, lengthBits = 0, jumpBits = 0, longKindThreshold = 0;
  uint32_t countBits = 0, secondaryCount = 0, headwordIndexBits = 0;
  bool secondary = false, headwordIndex = false;
};
// Reports a stage's progress through options.progress at its start (0), every
// 4096 entries and at its end.
inline void reportProgress(const DictOptions &opt, const char *stage, size_t done, size_t total) {
  if (opt.progress && (done % 4096 == 0 || done == total)) opt.progress(stage, done, total);
}

bool encodeDictionary(const Prepared &dict, const Prepared *pair, const DictOptions &options, Encoded &out,
                      std::vector<std::string> &summary, std::string &why);
// The packed word list: "WLST" 0, 1, ... appended to out (DictWordList.cpp).
bool encodeWordList(const Prepared &dict, const DictOptions &options, std::vector<Resource> &out, std::string &why);
// Cuts a stream into pages of 32768 bytes. The last page is kept shorter than
// a full one and ends in padding, so a decoder looking a few bytes ahead near
// the end never needs a page that is not there.
std::vector<Bytes> streamPages(const Bytes &stream);

// ---- Dense sample points (DictDense.cpp; the layout in decoder/DictFormat.h) ---

// Chooses sample points about every `density` items: item 0, and later an
// item only when its entry text sorts after the item before it, so a search
// that stops at an entry equal to its text misses no earlier item.
template <class Less>
std::vector<size_t> samplePoints(size_t count, size_t density, Less sortsAfterPrevious) {
  std::vector<size_t> points;
  for (size_t target = 0; target < count; target += density) {
    const size_t end = std::min(count, target + density);
    for (size_t j = target; j < end; ++j)
      if (j == 0 || sortsAfterPrevious(j)) {
        points.push_back(j);
        break;
      }
  }
  return points;
}

// The dense points of one list ("Qsub" of the words, "Isub" of the
// secondary items): chosen as the quick-access samples are, keyed by the
// item's first bytes, their addresses taken while the stream is written.
class DenseIndex {
 public:
  // The key of a stored text: its first 8 bytes, cut to a whole UTF-8
  // character in a Unicode text.
  static std::string keyOf(const std::string &stored, bool utf8);
  // Points about every `density` items (none for 0) whose key sorts after
  // the item before it (keyAfterPrevious(i)).
  template <class KeyAfter>
  void choose(size_t count, size_t density, KeyAfter keyAfterPrevious) {
    marked_.assign(count, false);
    if (density == 0) return;
    for (size_t i : samplePoints(count, density, keyAfterPrevious)) marked_[i] = true;
  }
  bool isPoint(size_t i) const { return i < marked_.size() && marked_[i]; }
  // At a point the shared prefix holds the key's bytes at most, so that
  // decoding from the key gives the item.
  size_t capShared(size_t i, size_t cap, const std::string &key) const {
    return isPoint(i) ? std::min(cap, key.size()) : cap;
  }
  // Records point `number` (in ascending order) with its two stream values
  // (the second left out of 16-byte entries).
  void add(uint32_t number, uint32_t first, uint32_t second, const std::string &key);
  // The header (with the starts for the quick-access entries whose numbers
  // are given) and the pages, as resources 0, 1, ... of type.
  void write(uint32_t type, uint32_t entrySize, const std::vector<size_t> &quickNumbers, uint32_t flags,
             std::vector<Resource> &out) const;
  size_t count() const { return numbers_.size(); }

 private:
  std::vector<bool> marked_;
  std::vector<uint32_t> numbers_, firsts_, seconds_;
  std::vector<std::string> keys_;
};

// ---- Byte helpers -------------------------------------------------------------
inline void putBe32(Bytes &b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void putLe32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void putLe16(Bytes &b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void setBe32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
inline unsigned bitsFor(uint64_t maxValue) {
  unsigned n = 1;
  while (n < 64 && (maxValue >> n) != 0) ++n;
  return n;
}

}  // namespace trvtools::dictc

#endif
