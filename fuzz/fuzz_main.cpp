// libFuzzer's entry: every input goes to the target's fuzzOne.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return trvfuzz::fuzzOne(data, size);
}
