// Writes a target's seed corpus: seed_<target> FOLDER. The folder is emptied
// first, so a corpus never keeps seeds an older generator made.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/FuzzSupport.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot make %s: %s\n", argv[0], dir.c_str(), ec.message().c_str());
    return 1;
  }
  const std::vector<trvfuzz::Bytes> seeds = trvfuzz::fuzzSeeds();
  for (size_t i = 0; i < seeds.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "seed-%03zu", i);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(seeds[i].data()), std::streamsize(seeds[i].size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}
