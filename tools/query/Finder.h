// How a strategy finds its words in one list of one dictionary. Every
// strategy has a reference finder that walks the list (Walk.cpp); a faster
// finder (an index built once and kept) may stand in for it, and must give
// the same words in the same order. The session asks a finder of each
// dictionary's lists and joins their answers (a group's members, a
// dictionary's headwords and its other forms) in the group's order.
#ifndef TARVIK_TOOLS_QUERY_FINDER_H
#define TARVIK_TOOLS_QUERY_FINDER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/query/Fold.h"
#include "tools/query/Pattern.h"

namespace tarvik::query {

// One sorted list of one dictionary as a finder reads it: its headwords, or
// the items of its secondary index (other written forms, readings). Used by
// one thread at a time, as its session is.
class WordSource {
 public:
  virtual ~WordSource() = default;
  virtual int dictionary() const = 0;   // catalogue index
  virtual bool otherForms() const = 0;  // the secondary index rather than the headwords
  virtual int32_t size() const = 0;
  // The folder of the dictionary's collation (the one its list is sorted by).
  virtual const Folder &folder() const = 0;
  // *position = the first word not before text in the list's collation,
  // size() when every word is before it. Returns 0 or an engine code.
  virtual int seek(const std::u16string &text, int32_t &position) = 0;
  // Word `position` into out. Reading position after position is the cheap
  // way; any other order repositions. Returns 0 or an engine code.
  virtual int word(int32_t position, std::u16string &out) = 0;
};

struct Found {
  int32_t position = 0;  // in its source
  std::u16string word;
  int32_t distance = -1;  // ranked strategies
};

class Finder {
 public:
  virtual ~Finder() = default;
  // Appends the matches of pattern in source to out: in list order (ranked
  // patterns: nearest first, then list order), one for each run of equal
  // words, at most limit; sets more when matches were left out. Returns 0 or
  // an engine code (out then holds what was found before it).
  virtual int find(WordSource &source, const Pattern &pattern, size_t limit, std::vector<Found> &out,
                   bool &more) const = 0;
};

// The reference: a walk of the list (of the range the pattern's literal
// beginning allows, or of the whole list).
const Finder &walkFinder();

}  // namespace tarvik::query

#endif
