// The member sets the merged-list tests run on: 1, 2, 5 and 32 dictionaries
// of versions 610 to 618, overlapping words, words equal under the compare
// table but different in their letters, pair dictionaries, both text modes.
#ifndef TARVIK_TESTS_MERGE_MERGE_SETS_H
#define TARVIK_TESTS_MERGE_MERGE_SETS_H

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tarvik/errors.h"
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

// A test on each set: compiled, merged and modelled.
class SetTest : public ::testing::TestWithParam<SetSpec> {
 protected:
  std::unique_ptr<MergeSet> set;
  MergeContext *ctx = nullptr;
  bool wide = true;

  void SetUp() override {
    const SetSpec &spec = GetParam();
    wide = spec.unicode;
    set = std::make_unique<MergeSet>(spec.make(), spec.unicode);
    std::string error;
    ASSERT_TRUE(set->compile(&error)) << error;
    ASSERT_EQ(set->open(), kTrvOk);
    ctx = &set->ctx;
    ASSERT_TRUE(set->buildModel(&error)) << error;
    ASSERT_EQ(MergeGetNumberOfWords(ctx), set->model.wordCount());
  }
};

// Two members of about 180 words each, one with a word too long for the
// cache budget: for the cache tests (in a Unicode merge the first member is
// a Unicode dictionary).
std::vector<Member> cacheMembers(bool unicode);

}  // namespace mergetest

#endif
