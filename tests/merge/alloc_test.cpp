// Stepping and positioning a merge allocate nothing: every engine block comes
// from MemPtrNew, which this binary wraps at link time to count the calls
// (the merger's and the decoder's calls sit in other object files, so the
// wrap sees them all).
#include <gtest/gtest.h>

#include <atomic>

#include "tarvik/errors.h"
#include "tarvik/merge.h"
#include "tarvik/support.h"
#include "tests/merge/MergeFixture.h"
#include "tests/merge/MergeSets.h"

namespace {
std::atomic<uint64_t> allocations{0};
}

extern "C" void *__real_MemPtrNew(uint32_t size);
extern "C" void *__wrap_MemPtrNew(uint32_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __real_MemPtrNew(size);
}

namespace mergetest {
namespace {

// 32 members of 40 words each over a wider alphabet: more than 1000
// headwords, so that 1000 steps never reach the end.
std::unique_ptr<MergeSet> thirtyTwo(bool unicode) {
  std::vector<Member> members;
  for (uint32_t d = 0; d < 32; ++d) {
    Member m;
    m.id = (unicode ? "a" : "c") + std::to_string(d);
    m.version = 610 + d % 9;
    m.unicode = unicode && d % 2 == 0;
    m.words = generatedWords(300 + d, 40, "abcdefghijklmnopqrst");
    m.density = 4 + d % 5;
    members.push_back(m);
  }
  auto set = std::make_unique<MergeSet>(members, unicode);
  std::string error;
  EXPECT_TRUE(set->compile(&error)) << error;
  EXPECT_EQ(set->open(), kTrvOk);
  EXPECT_TRUE(set->buildModel(&error)) << error;
  return set;
}

TEST(MergeAllocation, TheCounterSeesTheEngineAllocate) {
  const uint64_t before = allocations.load();
  MergeState *state = nullptr;
  auto set = thirtyTwo(true);
  ASSERT_TRUE(set);
  EXPECT_GT(allocations.load(), before);  // opening allocates
  const uint64_t ready = allocations.load();
  ASSERT_EQ(MergeGetCurrentState(&set->ctx, &state), kTrvOk);
  EXPECT_GT(allocations.load(), ready);  // a snapshot is a new block
  MergeFreeState(state);
}

TEST(MergeAllocation, NothingIsAllocatedWhileStepping) {
  for (bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "Unicode" : "bytes");
    auto set = thirtyTwo(unicode);
    ASSERT_TRUE(set);
    MergeContext *ctx = &set->ctx;
    ASSERT_EQ(+ctx->dictionaryCount, 32u);
    const auto &heads = set->model.heads();
    ASSERT_GT(heads.size(), 1001u);
    // From a position reached by text somewhere in the list.
    const size_t from = 7;
    if (unicode) {
      const uint16_t *w;
      ASSERT_EQ(MergeGetWordByTextW(ctx, p16(heads[from].word), &w), kTrvOk);
    } else {
      const uint8_t *w;
      ASSERT_EQ(MergeGetWordByText(ctx, p8(heads[from].bytes), &w), kTrvOk);
    }
    ASSERT_EQ(MergeGetCurrentIndex(ctx), heads[from].start);
    const uint64_t before = allocations.load();
    for (size_t step = 1; step <= 1000; ++step) {
      int rc;
      if (unicode) {
        const uint16_t *w;
        rc = MergeGetNextWordW(ctx, &w);
      } else {
        const uint8_t *w;
        rc = MergeGetNextWord(ctx, &w);
      }
      ASSERT_EQ(rc, kTrvOk) << "step " << step;
      ASSERT_EQ(MergeGetCurrentIndex(ctx), heads[from + step].start) << "step " << step;
    }
    EXPECT_EQ(allocations.load() - before, 0u);
  }
}

}  // namespace
}  // namespace mergetest
