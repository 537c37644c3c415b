// A query compiled for one strategy and one dictionary's collation: what a
// finder needs to test a word and to know where in the sorted list the
// matches can lie.
#ifndef TARVIK_TOOLS_QUERY_PATTERN_H
#define TARVIK_TOOLS_QUERY_PATTERN_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/query/Fold.h"
#include "tools/query/Query.h"

namespace tarvik::query {

class Regex;  // a compiled regular expression, shared by the patterns of one query

// Working memory of matches(), reused from word to word by one caller.
struct Scratch {
  std::vector<int32_t> cells, matrix;
  std::vector<uint16_t> codes;
  std::vector<uint32_t> piece;
};

class Pattern {
 public:
  // The strategy's query read: the text to compile, and for kNPrefix the
  // skip and the count ("SKIP#COUNT#PREFIX"). kBadQuery for a query the
  // strategy cannot take (a bad regular expression, a word too long for the
  // edit distance, nprefix without its numbers).
  struct Parsed {
    Strategy strategy = Strategy::kExact;
    std::u16string text;
    size_t skip = 0, count = SIZE_MAX;
    int32_t maxDistance = 0;  // ranked strategies: the most edits (kNoDistanceLimit: any)
    std::shared_ptr<const Regex> regex;
  };
  static Status parse(Strategy strategy, const std::u16string &query, const MatchOptions &options, Parsed &out);

  // The parsed query for the collation of folder (which must outlive the pattern).
  Pattern(const Parsed &parsed, const Folder &folder);

  Strategy strategy() const { return parsed_.strategy; }
  bool ranked() const { return parsed_.strategy == Strategy::kLev || parsed_.strategy == Strategy::kFuzzy; }
  const Folder &folder() const { return *folder_; }
  const std::u16string &text() const { return parsed_.text; }

  // Where a walk starts: the first word not before start() (the whole list
  // when start() is empty and bounded() false).
  const std::u16string &start() const { return start_; }
  bool bounded() const { return bounded_; }
  // For a bounded pattern: false once a word (folded) lies past every
  // match, so that a walk in list order can stop.
  bool inRange(const Folded &word) const;
  // Whether the word matches; for a ranked pattern *distance = its edits.
  bool matches(std::u16string_view word, const Folded &folded, int32_t *distance, Scratch &scratch) const;
  // The fewest edits a word of `keys` keys can be from the query (ranked
  // patterns), to pass over words by their length alone.
  int32_t leastDistance(size_t keys) const;
  int32_t maxDistance() const { return parsed_.maxDistance; }

 private:
  struct Token {
    enum Kind : uint8_t { kKey, kOne, kRun } kind;
    uint32_t key;
  };
  bool wildcard(const Folded &w, Scratch &scratch) const;
  bool words(std::u16string_view word, const Folded &w, Scratch &scratch) const;
  int32_t distance(const Folded &w, Scratch &scratch) const;

  Parsed parsed_;
  const Folder *folder_;
  Folded query_;
  std::u16string start_;
  bool bounded_ = false;
  std::vector<uint16_t> range_;               // collation keys every match begins with (equals, for kExact)
  std::vector<Token> tokens_;                 // kWildcard
  std::vector<std::vector<uint32_t>> words_;  // kWord, kFirst, kLast: the query's words, folded
  std::string soundex_;
  std::vector<uint32_t> codeKeys_;  // ranked: the query's distinct keys, sorted; code k + 1 each
  std::vector<uint16_t> codes_;     // ranked: the query as codes
};

// dictd's Soundex code of a text ("" for the empty text).
std::string soundex(std::u16string_view text);

}  // namespace tarvik::query

#endif
