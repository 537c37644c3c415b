// Web seeds: the requests of WebRequests.h.
#include "fuzz/FuzzSupport.h"
#include "fuzz/WebRequests.h"

namespace trvfuzz {

std::vector<Bytes> fuzzSeeds() {
  std::vector<Bytes> s;
  for (const char *r : kWebRequests) s.push_back(textBytes(r));
  return s;
}

}  // namespace trvfuzz
