// Container seeds: databases the writer makes, and the shapes a damaged copy
// takes (cut short, counts that lie, offsets out of order or past the end).
#include "fuzz/FuzzSupport.h"

namespace trvfuzz {

using trvtools::fourcc;
using trvtools::ResourceDbWriter;

std::vector<Bytes> fuzzSeeds() {
  auto filled = [](size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 13);
    return b;
  };
  std::vector<Bytes> seeds;
  seeds.push_back(ResourceDbWriter().build());  // no resources

  ResourceDbWriter w;
  w.add(fourcc("DATA"), 1000, filled(40, 1));
  w.add(fourcc("DATA"), 1001, Bytes{});
  w.add(fourcc("WAVE"), 0, filled(300, 2));
  w.add(fourcc("LANG"), 0, filled(12, 3));
  w.add(fourcc("DATA"), 1000, filled(8, 4));  // a duplicate never loaded
  w.add(fourcc("VERS"), 0, filled(8, 5));
  const Bytes good = w.build();
  seeds.push_back(good);

  Bytes cut(good.begin(), good.begin() + long(good.size() / 2));  // resources cut short
  seeds.push_back(cut);
  seeds.push_back(Bytes(good.begin(), good.begin() + 100));  // directory cut short

  Bytes lying = good;  // a count far beyond the directory
  lying[76] = 0xFF, lying[77] = 0xF0;
  seeds.push_back(lying);

  Bytes backwards = good;  // the second offset before the first, and one past the end
  backwards[78 + 10 + 9] = 0;
  backwards[78 + 20 + 6] = 0x7F;
  seeds.push_back(backwards);

  return seeds;
}

}  // namespace trvfuzz
