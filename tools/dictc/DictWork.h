// Work shared among threads in fixed chunks: the compiler's stages, and the
// importers that feed it.
#ifndef TARVIK_TOOLS_DICTC_WORK_H
#define TARVIK_TOOLS_DICTC_WORK_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "tools/dictc/DictCompiler.h"

namespace trvtools::dictc {

// Runs fn(chunk, begin, end) for the chunks [k * size, (k + 1) * size) of
// count items, on up to opt.threads threads (0: one per core). Chunks are
// fixed by size alone, so results kept per chunk and joined in chunk order
// do not depend on the number of threads.
void forChunks(const DictOptions &opt, size_t count, size_t size,
               const std::function<void(size_t chunk, size_t begin, size_t end)> &fn);
inline size_t chunkCount(size_t count, size_t size) { return (count + size - 1) / size; }

// The number of the first of count texts with given bytes: an open-addressed
// table of numbers, a few bytes a text where a map of strings took some
// fifty. textOf(i) gives text i; the texts stay where they are.
class TextIndex {
 public:
  template <class TextOf>
  void build(size_t count, TextOf textOf) {
    size_t size = 16;
    while (size < count + count / 2) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (size_t i = 0; i < count; ++i)
      for (size_t at = std::hash<std::string_view>{}(textOf(i)) & mask_;; at = (at + 1) & mask_) {
        if (slots_[at] == 0) {
          slots_[at] = uint32_t(i + 1);
          break;
        }
        if (textOf(slots_[at] - 1) == textOf(i)) break;  // the first keeps the text
      }
  }
  template <class TextOf>
  bool find(std::string_view text, TextOf textOf, uint32_t &number) const {
    if (slots_.empty()) return false;
    for (size_t at = std::hash<std::string_view>{}(text) & mask_;; at = (at + 1) & mask_) {
      if (slots_[at] == 0) return false;
      if (textOf(slots_[at] - 1) == text) {
        number = slots_[at] - 1;
        return true;
      }
    }
  }

 private:
  std::vector<uint32_t> slots_;  // text number + 1, 0 when empty
  size_t mask_ = 0;
};

}  // namespace trvtools::dictc

#endif
