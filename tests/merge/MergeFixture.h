// Merges of dictionaries compiled at test time, and an independent model of
// the merged list: the sorted union of every (dictionary, word) pair under
// the merge's own sort tables, grouped into headwords. The model reads each
// member's words through a decoder context of its own, so nothing of the
// merger goes into what the tests expect.
#ifndef TARVIK_TESTS_MERGE_MERGE_FIXTURE_H
#define TARVIK_TESTS_MERGE_MERGE_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tarvik/merge.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/dictc/DictCompiler.h"

namespace mergetest {

using trvtools::identifier;

inline const uint16_t *p16(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }
inline const uint8_t *p8(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.c_str()); }
std::string bytes(const uint8_t *s);  // "" for null
std::u16string latin(const uint8_t *s);  // widened as Latin-1; "" for null

// Positioning by index and stepping in the merge's mode (the W or the byte
// operation), the word as UTF-16 (bytes widened as Latin-1). The word pointer
// starts as a non-null sentinel, so isNull (may be null) tells whether the
// call really gave out null.
int wordByIndex(MergeContext *ctx, bool wide, int32_t i, uint16_t *count, std::u16string *word, bool *isNull);
int nextWord(MergeContext *ctx, bool wide, std::u16string *word, bool *isNull);

// One member dictionary of a fixture.
struct Member {
  std::string id;  // 1 to 4 characters, unique in the folder
  uint32_t version = 618;
  bool unicode = false;
  std::string language = "germ", pairLanguage = "engl";
  std::vector<std::string> words;  // UTF-8; each entry's piece is "<id>:<word>"
  uint32_t density = 4;            // quick-access density
  uint32_t denseDensity = 2;       // dense sample points, where the fast paths start from
  bool pair = false;               // also compile the reverse dictionary "<id>r" (engl -> language)
  std::vector<trvtools::dictc::DictSecondaryItem> secondary;
  std::vector<trvtools::dictc::DictInfo> infos;
  std::vector<trvtools::dictc::DictMetaItem> meta;
  bool wordList = false;            // also the packed word list of the fuzzy search
  std::string secondTableLanguage;  // Unicode members: also a second compare table
  // Single-byte members: "UNIC" 0 and 1 (empty: the language's Windows code
  // page and 1252 for the pair side, so that a merge finds both tables).
  std::vector<std::string> codePages;
};

// Words of a seeded generator over a small alphabet: short, sharing
// prefixes, so that quick-access points and headwords of several
// dictionaries interleave.
std::vector<std::string> generatedWords(uint32_t seed, size_t count, const std::string &alphabet = "abcdefgh");

// The translation deliveries seen by the callback of a merge.
struct Delivery {
  uint32_t dictId;
  int32_t code;
  std::u16string text;  // UTF-16 texts as they came; byte texts widened as Latin-1
};
struct Recorder {
  bool wide = true;  // how texts arrive
  std::vector<Delivery> calls;
  int stopAfter = -1;  // return stopWith on call number stopAfter (0-based)
  int stopWith = 0;
  static int callback(ExtractorContext *ctx, const void *text, int32_t code);
  // The pieces (code 3) delivered since index `from`, with the dictionaries
  // they came from.
  std::vector<Delivery> pieces(size_t from = 0) const;
};

// A headword of the model.
struct Head {
  std::u16string word;            // the word of its lowest-indexed member (UTF-16)
  std::string bytes;              // its byte form (byte merges)
  std::vector<uint32_t> members;  // dictionary indexes, ascending
  int32_t start = 0;              // its first merged index
};

class Model {
 public:
  // words[d]: dictionary d's active list in its own order (UTF-16 and bytes).
  // unicode chooses the compare: StrWCMP with table, then second (null:
  // plain units); else StrCMP with table, then StrCmp.
  void build(const std::vector<std::vector<std::u16string>> &wide, const std::vector<std::vector<std::string>> &narrow,
             bool unicode, const void *table, const void *second);
  int primary(const Head &h, const std::u16string &w,
              const std::string &b) const;  // sign of word - query
  int full(const std::u16string &aw, const std::string &ab, const std::u16string &bw, const std::string &bb) const;

  const std::vector<Head> &heads() const { return heads_; }
  int32_t wordCount() const { return words_; }
  size_t headAt(int32_t mergedIndex) const { return headOf_[mergedIndex]; }
  // The first headword not below q under the sort table alone; the last when
  // every one is below; 0 for the empty query.
  size_t textPosition(const std::u16string &q) const;
  size_t textPositionBytes(const std::string &q) const;
  const void *table() const { return table_; }
  const void *second() const { return second_; }
  bool unicode() const { return unicode_; }

 private:
  std::vector<Head> heads_;
  std::vector<size_t> headOf_;
  int32_t words_ = 0;
  bool unicode_ = true;
  const void *table_ = nullptr, *second_ = nullptr;
};

// A compiled set of members in a scratch folder, merged; the model made
// from the merge's tables once it is ready.
class MergeSet {
 public:
  explicit MergeSet(std::vector<Member> members, bool unicodeMerge, std::string language = "germ",
                    std::string pairLanguage = "engl");
  ~MergeSet();
  MergeSet(const MergeSet &) = delete;
  MergeSet &operator=(const MergeSet &) = delete;

  // Compiles every member (false with a reason).
  bool compile(std::string *error);
  // MergeInit and MergeAddDictionary for every member; the first failure.
  int open();
  // Reads every member's active list through its own decoder context (filter
  // state `filter` for Unicode members) and builds the model.
  bool buildModel(std::string *error, int32_t filter = 0);

  MergeContext ctx{};
  Recorder recorder;
  Model model;
  std::vector<Member> members;
  trvtest::TempDir dir;
  bool unicode;
  std::string language, pairLanguage;
  bool opened = false;
};

// The first part of a text: before its first TAB.
std::u16string firstPart(const std::u16string &s);

}  // namespace mergetest

#endif
