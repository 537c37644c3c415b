// Length-limited prefix codes: never longer than the limit, always complete,
// and as short in total as a plain Huffman code wherever the limit does not bind.
#include <gtest/gtest.h>

#include <queue>

#include "tools/dictc/DictCompiler.h"

using trvtools::dictc::limitedCodeLengths;

namespace {

uint64_t huffmanCost(const std::vector<uint64_t> &w) {
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> q(w.begin(), w.end());
  uint64_t cost = 0;
  while (q.size() > 1) {
    const uint64_t a = q.top();
    q.pop();
    const uint64_t b = q.top();
    q.pop();
    cost += a + b;
    q.push(a + b);
  }
  return cost;
}

TEST(PrefixCodes, LimitedCompleteAndOptimal) {
  std::vector<uint64_t> fib = {1, 1};
  while (fib.size() < 30) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
  std::vector<uint64_t> text;  // a skewed alphabet like a word list's
  for (uint64_t i = 1; i <= 200; ++i) text.push_back(100000 / (i * i) + 1);
  struct Case {
    const char *name;
    std::vector<uint64_t> weights;
    unsigned limit;
    bool binds;
  };
  const Case kCases[] = {
      {"two", {5, 5}, 24, false},
      {"fibonacci free", fib, 32, false},
      {"fibonacci limited", fib, 8, true},
      {"fibonacci tight", fib, 5, true},  // 30 symbols in 5 bits: all but two share length 5
      {"text", text, 24, false},
      {"text limited", text, 9, true},
  };
  for (const Case &c : kCases) {
    const std::vector<unsigned> len = limitedCodeLengths(c.weights, c.limit);
    ASSERT_EQ(len.size(), c.weights.size()) << c.name;
    double kraft = 0;
    uint64_t cost = 0;
    for (size_t i = 0; i < len.size(); ++i) {
      EXPECT_GE(len[i], 1u) << c.name;
      EXPECT_LE(len[i], c.limit) << c.name;
      kraft += 1.0 / double(uint64_t(1) << len[i]);
      cost += c.weights[i] * len[i];
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0) << c.name;
    if (c.binds)
      EXPECT_GT(cost, huffmanCost(c.weights)) << c.name;
    else
      EXPECT_EQ(cost, huffmanCost(c.weights)) << c.name;
  }
}

TEST(PrefixCodes, EdgeCounts) {
  EXPECT_EQ(limitedCodeLengths({7}, 24), std::vector<unsigned>{1});
  EXPECT_TRUE(limitedCodeLengths(std::vector<uint64_t>(5, 1), 2).empty());  // 5 symbols need 3 bits
  EXPECT_EQ(limitedCodeLengths(std::vector<uint64_t>(4, 1), 2), (std::vector<unsigned>{2, 2, 2, 2}));
  // Weights of 0 still get a code: a tree codes every symbol it may meet.
  const std::vector<unsigned> z = limitedCodeLengths({0, 0, 1000}, 24);
  EXPECT_EQ(z, (std::vector<unsigned>{2, 2, 1}));
}

}  // namespace
