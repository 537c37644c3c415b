// The FreeDict articles the dictionary benchmarks compile: each dictd
// article as a compiler entry, its first line (headword and pronunciation)
// in one style and every other line in another, so that every benchmark
// measures the same dictionary.
#ifndef TARVIK_BENCH_COMMON_FREEDICT_ENTRIES_H
#define TARVIK_BENCH_COMMON_FREEDICT_ENTRIES_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dictc/DictCompiler.h"
#include "tools/dictd/DictdReader.h"

namespace trvbench {

// Splits a line into pieces of at most 255 bytes, at character boundaries.
inline void addPieces(std::vector<trvtools::dictc::DictPiece> &pieces, unsigned style, std::string_view line) {
  while (!line.empty()) {
    size_t n = std::min<size_t>(line.size(), 255);
    while (n < line.size() && (uint8_t(line[n]) & 0xC0) == 0x80) --n;
    pieces.push_back({style, std::string(line.substr(0, n))});
    line.remove_prefix(n);
  }
}

inline trvtools::dictc::DictEntry entryOf(const trvtools::dictd::Article &a) {
  trvtools::dictc::DictEntry e;
  e.word = a.headword;
  std::string_view text = a.text;
  unsigned style = 3;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    if (!line.empty()) addPieces(e.pieces, style, line);
    style = 4;
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  if (e.pieces.empty()) e.pieces.push_back({4, "-"});
  return e;
}

}  // namespace trvbench

#endif
