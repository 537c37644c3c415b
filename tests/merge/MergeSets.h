// The member sets the merged-list tests run on: 1, 2, 5 and 32 dictionaries
// of versions 610 to 618, overlapping words, words equal under the compare
// table but different in their letters, pair dictionaries, both text modes.
#ifndef TARVIK_TESTS_MERGE_MERGE_SETS_H
#define TARVIK_TESTS_MERGE_MERGE_SETS_H

#include <ostream>
#include <string>
#include <vector>

#include "tests/merge/MergeFixture.h"

namespace mergetest {

struct SetSpec {
  const char *name;
  bool unicode;  // the merge's mode
  std::vector<Member> (*make)();
};

inline void PrintTo(const SetSpec &s, std::ostream *os) { *os << s.name; }

extern const SetSpec kSets[];
extern const size_t kSetCount;

// Two members of about 180 words each, one with a word too long for the
// cache budget: for the cache tests (in a Unicode merge the first member is
// a Unicode dictionary).
std::vector<Member> cacheMembers(bool unicode);

}  // namespace mergetest

#endif
