// Work shared among threads in fixed chunks: the compiler's stages, and the
// importers that feed it.
#ifndef TARVIK_TOOLS_DICTC_WORK_H
#define TARVIK_TOOLS_DICTC_WORK_H

#include <cstddef>
#include <functional>

#include "tools/dictc/DictCompiler.h"

namespace trvtools::dictc {

// Runs fn(chunk, begin, end) for the chunks [k * size, (k + 1) * size) of
// count items, on up to opt.threads threads (0: one per core). Chunks are
// fixed by size alone, so results kept per chunk and joined in chunk order
// do not depend on the number of threads.
void forChunks(const DictOptions &opt, size_t count, size_t size,
               const std::function<void(size_t chunk, size_t begin, size_t end)> &fn);
inline size_t chunkCount(size_t count, size_t size) { return (count + size - 1) / size; }

}  // namespace trvtools::dictc

#endif
