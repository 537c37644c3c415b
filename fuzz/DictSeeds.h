// Pieces of the seed generators that start from compiled dictionaries.
#ifndef TARVIK_FUZZ_DICTSEEDS_H
#define TARVIK_FUZZ_DICTSEEDS_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoder/DictFormat.h"
#include "fuzz/FuzzSupport.h"
#include "support/byte_order.h"
#include "tools/dictc/DictCompiler.h"

namespace trvfuzz {

// The image of a seed dictionary compiled by the project's compiler. A seed
// that does not compile is a fault of the generator: it says so (as who) and
// aborts.
inline Bytes compileSeed(const trvtools::dictc::DictSource &source, const trvtools::dictc::DictOptions &options,
                         const char *who) {
  trvtools::dictc::DictBuild build;
  std::string error;
  if (!trvtools::dictc::compileDictionary(source, options, build, &error)) {
    std::fprintf(stderr, "%s seed: %s\n", who, error.c_str());
    std::abort();
  }
  return build.images.at(0).bytes;
}

// Sets the pair identifier in the header of a database image to the image's
// own identifier, so its pair links resolve in the one file.
inline void pairWithItself(Bytes &image) {
  const size_t count = trv::be16(image.data() + 76);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *e = image.data() + 78 + 10 * i;
    if (trv::be32(e) != trv::dict::kHead) continue;
    const size_t at = trv::be32(e + 6);
    std::copy(image.begin() + long(at + trv::dict::head::kDictId),
              image.begin() + long(at + trv::dict::head::kDictId) + 4,
              image.begin() + long(at + trv::dict::head::kPairDictId));
    return;
  }
  std::abort();
}

}  // namespace trvfuzz

#endif  // TARVIK_FUZZ_DICTSEEDS_H
