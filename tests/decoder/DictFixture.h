// Tiny dictionaries written at test time, bit by bit: prefix-code trees over a
// few symbols (with or without fast tables), literal and link trees, the word
// and translation streams, quick-access tables and the secondary index. Every
// resource can be replaced or dropped after the build, so each reader meets
// exact bytes and their corrupt variants.
#ifndef TARVIK_TESTS_DECODER_DICT_FIXTURE_H
#define TARVIK_TESTS_DECODER_DICT_FIXTURE_H

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tarvik/decoder.h"
#include "tests/testsupport/TestSupport.h"

namespace dicttest {

using trvtools::Bytes;
using trvtools::fourcc;
using trvtools::identifier;

constexpr uint32_t kPageBits = 32768 * 8;

// Bits most significant first; a bit index of the stream is its bit address
// (pages of 32768 bytes are 1 << 18 bits).
class BitWriter {
 public:
  void put(uint32_t value, uint32_t count);
  void put(const std::string &bits);  // "0110"
  void append(const BitWriter &other);
  void padTo(uint32_t bit);
  uint32_t bit() const { return n_; }
  const Bytes &bytes() const { return b_; }

 private:
  Bytes b_;
  uint32_t n_ = 0;
};

// The stream's bytes as pages of 32768 bytes (at least one page).
std::vector<Bytes> pages(const Bytes &stream);

// A tree resource. Coded trees are balanced over their symbols; codes[s] is
// the bit string of symbol s.
struct Tree {
  uint32_t kind = 2;
  uint8_t codePage = 0, nodeSize = 2, linkType = 0;
  std::string prefix, suffix;  // texts put around a delivered piece
  std::vector<std::string> symbols;
  std::string literal;
  Bytes body;
  std::map<std::string, std::string> codes;
  std::map<std::string, uint32_t> offsets;  // symbol bytes from the resource start

  Bytes resource() const;
  Bytes fastTable() const;
  // The codes of text's bytes (each a symbol) and of the terminator "\0".
  void text(BitWriter &w, const std::string &t) const;
  void symbol(BitWriter &w, const std::string &s) const;
};

// skewed: symbol k has a code of k + 1 bits (up to 32), past the fast
// table's first byte.
Tree codedTree(const std::vector<std::string> &symbols, uint8_t nodeSize = 2, bool skewed = false);
Tree literalTree(const std::string &text);
Tree linkTree(uint8_t type);
// Single-byte symbols of every byte in chars, plus "\0".
std::vector<std::string> charSymbols(const std::string &chars);

struct Piece {
  uint8_t tree;
  std::string text;   // coded trees
  uint32_t link = 0;  // word number of a link tree of type 1 or 2
};

struct Entry {
  std::string word;
  std::vector<Piece> pieces;  // a piece naming no tree is put in the kind string only
  bool lengthField = false;
  int shared = -1;  // the stored shared-prefix length; -1: the real one
};

struct Item {
  std::string text;
  std::vector<uint32_t> values;
};

// A whole dictionary; build() makes the resources from the fields.
struct Dict {
  uint32_t version = 618;
  uint32_t id = identifier("tdc1");
  uint32_t headerId = 0;  // 0: id
  uint32_t pairId = 0;
  bool unicode = false;
  bool fastTables = true;
  bool extendedHeader = false;
  uint8_t linkIndexBits = 8, lengthBits = 16, countBits = 4, headwordBits = 8;
  uint32_t threshold = 0, jumpBits = 16;
  uint32_t wordCount = ~0u;  // ~0: entries.size()
  std::string fullName = "Test dictionary";
  std::vector<Tree> trees;
  std::vector<Entry> entries;
  uint32_t quickEvery = 4;                               // a "QIDX" entry every quickEvery words
  uint32_t wordStreamStart = 0, articleStreamStart = 0;  // leading padding bits
  std::vector<Item> items;                               // the secondary index, when not empty
  uint32_t secondaryQuickEvery = 2;
  std::vector<uint32_t> headwords;  // "Ihvl", when not empty
  uint32_t infoCount = 0;

  // After build(): the streams and where each word's records begin.
  BitWriter wordStream, articleStream, itemStream;
  std::vector<uint32_t> wordAddress, translationAddress;

  struct Resource {
    uint32_t type;
    uint16_t number;
    Bytes bytes;
  };
  std::vector<Resource> resources;

  Dict();  // trees: word, prefix, kind and three piece trees (3: coded, 4: literal "~", 5: link type 3)
  void build();
  Resource *find(uint32_t type, uint16_t number = 0);
  Bytes &bytes(uint32_t type, uint16_t number = 0);  // of a built resource
  void drop(uint32_t type, uint16_t number = 0);
  void add(uint32_t type, uint16_t number, Bytes b) { resources.push_back({type, number, std::move(b)}); }
  void write(const trvtest::TempDir &dir) const;
};

// The letters of the default trees.
extern const std::string kLetters;

// An open context on a dictionary written into a scratch folder.
struct Opened {
  trvtest::TempDir dir;
  ExtractorContext ctx{};
  int rc = -1;
  ~Opened() { ExtractorClose(&ctx); }
  // Builds (unless built), writes and opens d.
  int open(Dict &d, TranslationCallback cb = nullptr, void *data = nullptr, bool build = true);
};

// Records a delivered translation: (code, text) per call.
struct Delivery {
  std::vector<std::pair<int, std::string>> calls;
  int stopAt = -1;  // return `with` on this call (0-based)
  int with = 0;
  static int callback(ExtractorContext *ctx, const void *text, int32_t code);
  static int callbackW(ExtractorContext *ctx, const void *text, int32_t code);
  std::string pieces() const;  // the piece texts joined by '|'
};

std::string str(const uint8_t *s);
std::u16string u16(const std::string &ascii);

// A text's bytes in hex, and a UTF-16 text as its unit numbers (null: "").
std::string hex(const uint8_t *text);
std::string unitList(const uint16_t *text);
// Everything of a context that positioning, decoding and delivering change:
// the counters and current texts, every stream's position, the secondary
// position, nesting, filter, speed-up, link counters and the error list; so
// that two contexts can be compared whole.
std::string contextState(const ExtractorContext &c);

}  // namespace dicttest

#endif
