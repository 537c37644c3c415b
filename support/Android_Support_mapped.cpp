// A database file mapped read-only with its directory indexed by runs of
// consecutive resource numbers (see mapped_db.h).
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "support/byte_order.h"
#include "support/mapped_db.h"
#include "tarvik/errors.h"
#include "tarvik/support.h"

namespace trv {
namespace {

// Entry i starts at 78 + 10 * i, so entry 3 at 108: four bytes of type, two of number, four of
// data offset, all big-endian.
constexpr size_t kDirectoryOffset = 78;
constexpr size_t kEntrySize = 10;

}  // namespace

MappedDatabase::~MappedDatabase() {
  MemPtrFree(runs_);
  if (map_) munmap(const_cast<uint8_t *>(map_), size_);
}

bool MappedDatabase::map(const DatabaseHandle *db) {
  if (map_ || !db || !db->file) return false;
  struct stat st;
  const int fd = fileno(db->file);
  // The size has to fit 32 bits, because find() casts it to uint32_t as the end of the last entry.
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0 || uint64_t(st.st_size) >= (uint64_t(1) << 32)) return false;
  const size_t size = size_t(st.st_size);
  void *m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (m == MAP_FAILED) return false;
  const auto *bytes = static_cast<const uint8_t *>(m);
  // The entries the container reads: its count, less those the file cuts off.
  const uint32_t entries =
      size < kDirectoryOffset ? 0 : uint32_t(std::min<size_t>(db->resourceCount, (size - kDirectoryOffset) / kEntrySize));
  auto at = [&](uint32_t i) { return bytes + kDirectoryOffset + size_t(i) * kEntrySize; };
  // The sum is taken in 32 bits, so number 0 after 65535 starts a run instead of wrapping into the
  // old one. Numbers 5, 6, 7, 9 of one type make two runs.
  auto startsRun = [&](uint32_t i) {
    return i == 0 || std::memcmp(at(i), at(i - 1), 4) != 0 || be16(at(i) + 4) != uint32_t(be16(at(i - 1) + 4)) + 1;
  };
  uint32_t runs = 0;
  for (uint32_t i = 0; i < entries; ++i) runs += startsRun(i);
  // An empty directory leaves the list null and still maps; find() then answers false.
  Run *list = runs && runs <= kMaxRuns ? static_cast<Run *>(MemPtrNew(runs * uint32_t(sizeof(Run)))) : nullptr;
  if (runs > kMaxRuns || (runs && !list)) {
    MemPtrFree(list);
    munmap(m, size);
    return false;
  }
  uint32_t r = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    if (startsRun(i)) list[r++] = {be32(at(i)), be16(at(i) + 4), 0, i};
    ++list[r - 1].count;
  }
  std::sort(list, list + runs, [](const Run &a, const Run &b) { return a.type != b.type ? a.type < b.type : a.first < b.first; });
  // After the sort an overlap shows between neighbours: a run 10 to 12 followed by one at 12 holds
  // a duplicate, followed by one at 13 it does not.
  for (uint32_t k = 1; k < runs; ++k) {
    if (list[k].type == list[k - 1].type && list[k - 1].first + list[k - 1].count > list[k].first) {
      // A type and number twice: the container takes the first in directory
      // order, which the index does not keep.
      MemPtrFree(list);
      munmap(m, size);
      return false;
    }
  }
  // The members are set once nothing can fail any more, so a failed call leaves the object
  // unmapped.
  map_ = bytes;
  size_ = size;
  entries_ = entries;
  runs_ = list;
  runCount_ = runs;
  return true;
}

bool MappedDatabase::find(uint32_t type, uint32_t number, Resource &out) const {
  if (number > 0xFFFF) return false;
  // The last run of the type starting at or before the number.
  const Run *begin = runs_, *end = runs_ + runCount_;
  // With runs 10 to 12 and 20 to 21 of one type, number 12 lands on the second run and the step
  // back gives the first; 12 - 10 = 2 is below its count of 3, so the entry is two past the run's
  // start. Number 15 gives 5 and is refused.
  const Run *run = std::upper_bound(begin, end, std::pair<uint32_t, uint32_t>(type, number),
                                    [](const std::pair<uint32_t, uint32_t> &key, const Run &r) {
                                      return key.first != r.type ? key.first < r.type : key.second < r.first;
                                    });
  if (run == begin) return false;
  --run;
  if (run->type != type || number - run->first >= run->count) return false;
  const uint32_t e = run->entry + (number - run->first);
  const uint8_t *raw = map_ + kDirectoryOffset + size_t(e) * kEntrySize;
  const uint32_t offset = be32(raw + 6);
  const uint32_t end32 = e + 1 < entries_ ? be32(raw + kEntrySize + 6) : uint32_t(size_);
  out.offset = offset;
  out.length = (end32 - offset) & 0xFFFF;
  // Summed in 64 bits, since in 32 an offset near 4 GiB could wrap and pass.
  out.whole = uint64_t(offset) + out.length <= size_;
  return true;
}

namespace {

// What a load does to a handle that holds a block before it takes the new one.
void releaseHeld(ResourceHandle *res) {
  if (!res->block) return;
  if (res->block != borrowedBlock()) MemPtrFree(res->block);
  MemSet(res, sizeof *res, 0);
}

}  // namespace

int MappedDatabase::lend(ResourceHandle *res, uint32_t type, uint32_t number) const {
  Resource r;
  if (!find(type, number, r)) return kTrvErrNoResource;
  if (!r.whole) return kNotLent;
  // Both checks come before this, so a refusal leaves the old block in the handle.
  releaseHeld(res);
  res->data = const_cast<uint8_t *>(map_ + r.offset);
  res->block = borrowedBlock();
  res->length = r.length;
  return kTrvOk;
}

int MappedDatabase::copy(ResourceHandle *res, uint32_t type, uint32_t number) const {
  Resource r;
  if (!find(type, number, r)) return kTrvErrNoResource;
  if (!r.whole) return kNotLent;
  releaseHeld(res);
  // A length of 0 still gets a non-null block, so null here means no memory.
  auto *block = static_cast<uint8_t *>(MemPtrNew(r.length));
  res->data = res->block = block;
  if (!block) return kTrvErrNoMemory;
  MemMove(block, map_ + r.offset, r.length);
  res->length = r.length;
  return kTrvOk;
}

}  // namespace trv
