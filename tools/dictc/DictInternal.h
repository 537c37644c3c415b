// Pieces of the dictionary compiler shared between its files.
#ifndef TARVIK_TOOLS_DICTC_INTERNAL_H
#define TARVIK_TOOLS_DICTC_INTERNAL_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/common/BitWriter.h"
#include "tools/dictc/DictCompiler.h"
#include "tools/dictc/DictWork.h"

namespace trvtools::dictc {

constexpr size_t kMaxResource = 65535;
constexpr size_t kMaxResources = 65535;
constexpr size_t kMaxStreamPages = 16384;  // a bit address has 14 bits of page number
constexpr uint64_t kMaxDatabase = 0xFFFFFFFF;  // resource offsets are 32-bit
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
// UTF-8 -> NFC UTF-8, a character beyond U+FFFF as its two surrogates (three bytes each).
bool normalise(const std::string &text, std::string &out, std::string &why);
std::u16string utf16(std::string_view utf8);  // stored UTF-8 (surrogates as three bytes each) only
void utf16Into(std::string_view utf8, std::u16string &out);  // the same into a buffer kept by the caller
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

// The texts one coded tree codes, as its symbol choice sees them. Units are
// whole UTF-8 characters (chars) or bytes; every text ends with the unit
// "\0". All texts count towards the units, so that any of them can be
// coded; a sample of them, each distinct text once with how often it
// occurs, is what longer symbols are chosen from. A tree of given symbols
// (the shared-prefix lengths) has no units and no choice.
//
// Units are counted in flat tables as texts come (a sorted map of strings
// cost a search a character) and settled into the map when it is read; an
// object is used by one thread at a time.
class TreeTexts {
 public:
  explicit TreeTexts(bool chars = false) : chars_(chars) {}
  void addUnits(std::string_view text, uint64_t times = 1);
  void addSample(std::string_view text, uint64_t times = 1);
  void addText(std::string_view text, uint64_t times = 1) { addUnits(text, times), addSample(text, times); }
  void addUnit(const std::string &unit, uint64_t times) { units_[unit] += times; }
  void addSymbol(const std::string &symbol, uint64_t times = 1) { units_[symbol] += times, given_ = true; }
  // Adds other's counts and sample; other is left empty.
  void merge(TreeTexts &&other);
  // The same units, and of the sample about maxBytes of distinct texts,
  // picked by their bytes alone.
  TreeTexts thinned(uint64_t maxBytes) const;
  bool chars() const { return chars_; }
  bool given() const { return given_; }
  const std::map<std::string, uint64_t> &units() const {
    settle();
    return units_;
  }
  const std::unordered_map<std::string_view, uint64_t> &sample() const { return sample_; }
  uint64_t sampleBytes() const { return sampleBytes_; }           // distinct texts, end bytes included
  uint64_t sampleWeightBytes() const { return sampleWeightBytes_; }  // each as often as it occurs

 private:
  void settle() const;
  bool chars_, given_ = false;
  mutable std::map<std::string, uint64_t> units_;
  mutable std::array<uint64_t, 256> single_{};            // units of one byte, not yet in units_
  mutable std::unordered_map<uint64_t, uint64_t> multi_;  // longer units (length << 32 | bytes), likewise
  std::deque<std::string> arena_;  // the sample's texts; a deque keeps them in place
  std::unordered_map<std::string_view, uint64_t> sample_;
  uint64_t sampleBytes_ = 0, sampleWeightBytes_ = 0;
};

// Work space of a parse, kept between texts.
struct ParseScratch {
  std::vector<uint64_t> best;
  std::vector<int32_t> choice;
  std::vector<uint32_t> symbols;
};

// The symbols of a tree as a trie: a parse finds every symbol that starts
// at a text position in one walk.
class SymbolTrie {
 public:
  void build(const std::vector<std::string> &symbols);
  // The symbols of text and its end byte of least total cost (cost[i] for
  // symbol i), ties to the longer symbol; false when no parse exists.
  bool parse(std::string_view text, const std::vector<uint32_t> &cost, std::vector<uint32_t> &out,
             ParseScratch &scratch) const;

 private:
  uint32_t child(uint32_t node, uint8_t byte) const;
  std::vector<int32_t> terminal_;  // per node: the symbol ending there, or -1
  std::vector<uint32_t> lengthOf_;
  std::array<uint32_t, 256> root_{};
  std::vector<uint64_t> slots_;  // (node << 8 | byte) + 1 in the high half, the child in the low
  size_t mask_ = 0;
};

constexpr size_t kMaxTreeBody = kMaxResource - 84;  // a tree resource less its header
constexpr size_t kMaxFastRecords = (kMaxResource - 1024) / 12;  // records of a fast table

// What one tree can hold of chosen symbols.
struct SymbolLimits {
  size_t maxSymbols;      // all symbols, the units included
  size_t maxBody;         // bytes of symbols and nodes
  size_t nodeBytes;       // bytes of a node
  size_t symbolOverhead;  // bytes a symbol costs besides its own: its node and fast-table record
  double scale;           // texts coded for each text of the sample
  bool utf8;              // symbols are whole UTF-8 characters, or lie inside one
};
// The units and the chosen longer symbols, in no particular order.
std::vector<std::string> chooseSymbols(const TreeTexts &texts, const SymbolLimits &limits);
// Weights of symbols from least-cost parses of the sample; symbols no
// parse uses are dropped, but never a unit.
std::map<std::string, uint64_t> symbolWeights(const TreeTexts &texts, std::vector<std::string> symbols,
                                              double scale);

struct CodedTree {
  Bytes resource;  // "TREE" (or "Ittr", "Isht")
  Bytes fast;      // "Tfst", empty when not written
  bool chars = false;
  unsigned longest = 0;
  std::vector<std::string> symbols;  // by symbol number
  std::vector<uint32_t> code;        // code value of each symbol
  std::vector<uint32_t> length;      // its length in bits
  SymbolTrie trie;
  // Writes text and the end symbol in the symbols of least total length.
  // Every unit of text must be a symbol (texts of the tree's TreeTexts are).
  void encode(std::string_view text, MsbBitWriter &out, ParseScratch &scratch) const;
  uint64_t bits(std::string_view text, ParseScratch &scratch) const;
};
// Falls back from characters to bytes when the character tree would not fit
// a resource. Fails only when the limit cannot code the symbols.
bool buildCodedTree(const TreeTexts &texts, unsigned limit, bool fast, const TreeHeader &header, CodedTree &out,
                    std::string &why);
// A link or literal tree: the header, then body as it is.
Bytes plainTree(const TreeHeader &header, std::string_view body);
// Bytes of the UTF-8 character starting with lead.
size_t utf8Length(uint8_t lead);

// ---- A checked, normalised and sorted source (DictSource.cpp) -----------------
// Millions of these are held at once: a word is 32 bytes and its text is
// the entry's own wherever the dictionary stores the word as it stands.
struct PreparedWord {
  // Code-page bytes or UTF-8, NFC, followed by a zero byte: the entry's
  // word itself, or a copy that Prepared keeps.
  std::string_view stored;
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
  std::vector<std::deque<std::string>> storedCopies;  // words stored otherwise than the entry gives them
  TextIndex firstWord;  // by stored text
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
// Collation of the decoder over the dictionary's wide table (zero-terminated texts).
int wideCompare(const Prepared &dict, const char16_t *a, const char16_t *b);
inline int wideCompare(const Prepared &dict, const std::u16string &a, const std::u16string &b) {
  return wideCompare(dict, a.c_str(), b.c_str());
}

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
// A stage's progress through options.progress: at its start (0), about
// every 4096 entries as the threads finish theirs, and at its end, always
// counting up.
class StageProgress {
 public:
  StageProgress(const DictOptions &opt, const char *stage, size_t total);
  ~StageProgress() { finish(); }
  StageProgress(const StageProgress &) = delete;
  StageProgress &operator=(const StageProgress &) = delete;
  void advance(size_t entries);  // from any thread
  void finish();

 private:
  const DictOptions &opt_;
  const char *stage_;
  size_t total_, done_ = 0, told_ = 0;
  bool finished_ = false;
  std::mutex lock_;
};

// std::stable_sort on several threads: runs sorted on their own, then merged
// pairwise. A stable order is one order, however the work was cut.
template <class T, class Less>
void parallelStableSort(const DictOptions &opt, std::vector<T> &items, Less less) {
  const size_t run = std::max<size_t>(4096, (items.size() + 15) / 16);
  forChunks(opt, items.size(), run, [&](size_t, size_t begin, size_t end) {
    std::stable_sort(items.begin() + ptrdiff_t(begin), items.begin() + ptrdiff_t(end), less);
  });
  std::vector<T> merged(items.size());
  for (size_t width = run; width < items.size(); width *= 2) {
    forChunks(opt, items.size(), 2 * width, [&](size_t, size_t begin, size_t end) {
      const size_t mid = std::min(end, begin + width);
      std::merge(std::make_move_iterator(items.begin() + ptrdiff_t(begin)),
                 std::make_move_iterator(items.begin() + ptrdiff_t(mid)),
                 std::make_move_iterator(items.begin() + ptrdiff_t(mid)),
                 std::make_move_iterator(items.begin() + ptrdiff_t(end)), merged.begin() + ptrdiff_t(begin), less);
    });
    items.swap(merged);
  }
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
  static std::string keyOf(std::string_view stored, bool utf8);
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
