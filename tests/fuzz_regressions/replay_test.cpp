// One fuzz target's seeds and kept findings, replayed through its entry code.
// A finding that comes back crashes or trips a check here; the name of the
// input is printed before it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/FuzzSupport.h"

namespace fs = std::filesystem;

TEST(REPLAY_SUITE, Seeds) {
  const std::vector<trvfuzz::Bytes> seeds = trvfuzz::fuzzSeeds();
  ASSERT_FALSE(seeds.empty());
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::fprintf(stderr, "replaying seed %zu\n", i);
    EXPECT_EQ(trvfuzz::fuzzOne(seeds[i].data(), seeds[i].size()), 0);
  }
}

TEST(REPLAY_SUITE, KeptFindings) {
  std::vector<fs::path> inputs;
  std::error_code ec;
  for (const fs::directory_entry &e : fs::directory_iterator(REPLAY_DIR, ec))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) GTEST_SKIP() << "no findings kept in " << REPLAY_DIR;
  for (const fs::path &p : inputs) {
    std::fprintf(stderr, "replaying %s\n", p.c_str());
    std::ifstream in(p, std::ios::binary);
    ASSERT_TRUE(in) << p;
    const trvfuzz::Bytes b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(b.size(), fs::file_size(p)) << p;  // the iterators report no read error
    EXPECT_EQ(trvfuzz::fuzzOne(b.data(), b.size()), 0) << p;
  }
}
