// A mutator for targets whose input is a resource database: half the time it
// mutates the bytes of one resource and rebuilds the directory around it, so
// the mutations reach the reader behind the container instead of mostly
// breaking the directory; the other half it mutates the file as it stands.
#include <cstring>
#include <random>
#include <vector>

#include "support/byte_order.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

constexpr size_t kDirAt = 78, kEntry = 10;

struct Entry {
  uint8_t head[6];  // type and number as stored
  size_t begin, end;
};

// The entries of a well-formed image (offsets ascending inside the file);
// false for anything else.
bool parse(const uint8_t *data, size_t size, std::vector<Entry> &out) {
  if (size < kDirAt) return false;
  const size_t count = trv::be16(data + 76);
  if (count == 0 || kDirAt + count * kEntry > size) return false;
  size_t prev = kDirAt + count * kEntry;
  for (size_t i = 0; i < count; ++i) {
    Entry e;
    std::memcpy(e.head, data + kDirAt + i * kEntry, 6);
    e.begin = trv::be32(data + kDirAt + i * kEntry + 6);
    if (e.begin < prev || e.begin > size) return false;
    prev = e.begin;
    out.push_back(e);
  }
  for (size_t i = 0; i < count; ++i) out[i].end = i + 1 < count ? out[i + 1].begin : size;
  return true;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned seed) {
  std::minstd_rand rng(seed);
  std::vector<Entry> dir;
  if (rng() % 2 == 0 || !parse(data, size, dir)) return LLVMFuzzerMutate(data, size, maxSize);

  const size_t k = rng() % dir.size();
  const size_t length = dir[k].end - dir[k].begin;
  const size_t others = size - length;
  if (others >= maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::vector<uint8_t> res(maxSize - others);
  if (length) std::memcpy(res.data(), data + dir[k].begin, length);
  const size_t newLength = LLVMFuzzerMutate(res.data(), length, res.size());

  // Header and directory as they were, offsets moved by the change in length.
  std::vector<uint8_t> out(data, data + dir[0].begin);
  const long delta = long(newLength) - long(length);
  for (size_t i = k + 1; i < dir.size(); ++i) {
    const uint32_t moved = uint32_t(long(dir[i].begin) + delta);
    uint8_t *p = out.data() + kDirAt + i * kEntry + 6;
    p[0] = uint8_t(moved >> 24), p[1] = uint8_t(moved >> 16), p[2] = uint8_t(moved >> 8), p[3] = uint8_t(moved);
  }
  out.insert(out.end(), data + dir[0].begin, data + dir[k].begin);
  out.insert(out.end(), res.begin(), res.begin() + long(newLength));
  out.insert(out.end(), data + dir[k].end, data + size);
  if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}
