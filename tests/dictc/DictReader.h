// An independent reader of compiled dictionaries for the compiler's tests. It
// parses the database image itself and decodes the streams by walking the
// node areas bit by bit (or through the fast tables, checked against the node
// areas), with every read bounds-checked, so a writer fault shows up as a
// failed or wrong decode rather than a crash. It shares no code with the
// engine's decoder.
#ifndef TARVIK_TESTS_DICTC_DICTREADER_H
#define TARVIK_TESTS_DICTC_DICTREADER_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/resdb/ResourceDbWriter.h"

namespace trvtest {

using trvtools::Bytes;

// Bits of concatenated pages, most significant first; reading past the end fails.
class Bits {
 public:
  explicit Bits(const Bytes &data, uint64_t at = 0) : data_(&data), at_(at) {}
  bool read(unsigned n, uint32_t &out);
  uint32_t peek32() const;  // the next 32 bits, zeros past the end
  bool skip(unsigned n);
  uint64_t at() const { return at_; }

 private:
  const Bytes *data_;
  uint64_t at_;
};

struct Piece {
  unsigned tree;
  std::string text;     // coded and literal pieces
  int64_t link = -1;    // link types 1 and 2: the word number
  unsigned linkType = 0;
};

struct Entry {
  std::string word;
  bool flagged = false;
  uint64_t wordAt = 0, articleAt = 0;  // bit positions of the records
  std::string kind;
  std::vector<Piece> pieces;
};

struct Quick {
  uint32_t word, articleAt, wordAt;
  std::string bytes;     // 8-byte texts, zero padding removed
  std::u16string units;  // Unicode texts
};

struct SecondaryItem {
  std::string text;
  std::vector<uint32_t> values;
};

class DictReader {
 public:
  explicit DictReader(const Bytes &image);
  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }

  const Bytes *resource(const char *type, unsigned number = 0) const;
  size_t resourceCount() const { return resources_.size(); }
  uint32_t head(size_t offset, int bytes) const;  // big-endian field
  std::string headText(size_t offset) const;
  bool unicode() const { return head(310, 1) != 0; }
  uint32_t version() const { return head(0, 4); }

  // The pages of a stream joined; fails when a page but the last is not 32768 bytes.
  std::optional<Bytes> stream(const char *type) const;

  // One string of tree t from the bits: by the node walk, or by the fast table.
  bool decode(const Bytes &tree, Bits &bits, std::string &out, std::string &why) const;
  bool decodeFast(const Bytes &tree, const Bytes &fast, Bits &bits, std::string &out, std::string &why) const;
  // Every symbol (leaf) of a coded tree's node area, in walk order; empty
  // when the area is malformed.
  std::vector<std::string> symbols(const Bytes &tree) const;
  // Checks every record and entry of a fast table against its tree's node area.
  bool checkFastTable(const Bytes &tree, const Bytes &fast, std::string &why) const;

  // Every entry from the start of the streams; fast: use the fast tables where present.
  std::optional<std::vector<Entry>> entries(bool fast, std::string &why) const;
  std::vector<Quick> quick() const;
  // The word decoded from quick-access entry k, with the entry text as the previous word.
  std::optional<std::string> wordAtQuick(size_t k, std::string &why) const;

  std::optional<std::vector<SecondaryItem>> secondary(std::string &why) const;
  // Meta item n (from 1) of a type, assembled over its data resources.
  std::optional<Bytes> metaItem(const char *type, uint32_t n) const;
  std::optional<std::vector<uint32_t>> headwordIndexes() const;

 private:
  bool translation(Bits &bits, bool flagged, Entry &e, std::string &why) const;

  std::string error_;
  std::map<std::pair<uint32_t, unsigned>, Bytes> resources_;
};

uint32_t be(const Bytes &b, size_t at, int n);
// The bytes of a single-byte dictionary in ISO-8859-1 (or windows-1252 below
// 0x80 and from 0xA0) as UTF-8.
std::string utf8FromLatin1(const std::string &s);
uint32_t le(const Bytes &b, size_t at, int n);

}  // namespace trvtest

#endif
