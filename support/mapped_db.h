// A database file mapped read-only, its directory indexed once: a resource is
// found without a scan of the directory and read where it lies, where the
// container (tarvik/container.h) scans and copies on every load. The answers
// are the container's: the first entry of a type and number in directory
// order, its length the distance to the next entry's offset modulo 65536 (the
// last entry, and one whose successor the file cuts off, running to the end
// of the file), a directory cut short by the file ending there.
//
// Internal to the engine: the decoder keeps one per open dictionary for its
// fast paths (decoder/FastPath.h), and lends stream pages out of it.
#ifndef TARVIK_SUPPORT_MAPPED_DB_H
#define TARVIK_SUPPORT_MAPPED_DB_H

#include <cstddef>
#include <cstdint>

#include "tarvik/container.h"

namespace trv {

// The block of a handle that lends bytes out of a mapping rather than owning
// a heap block: trvCloseResource, and a load into the handle, leave the bytes
// alone. Whoever lends keeps the mapping until every such handle is cleared.
// A value no allocation returns, and the same in every copy of the engine a
// process holds (a tool may link the engine's units beside its library,
// whose exported calls then reach the tool's copy).
inline uint8_t *borrowedBlock() { return reinterpret_cast<uint8_t *>(uintptr_t(1)); }

class MappedDatabase {
 public:
  // Returned by lend() when the container must load the resource itself:
  // it runs past the end of the file, whose missing bytes read as zeros.
  static constexpr int kNotLent = -1;

  MappedDatabase() = default;
  MappedDatabase(const MappedDatabase &) = delete;
  MappedDatabase &operator=(const MappedDatabase &) = delete;
  ~MappedDatabase();

  // Maps the file of an open database. False, keeping nothing, when the file
  // cannot be mapped (no memory, no address space, larger than 4 GiB), or
  // when its directory names a type and number twice or comes in more runs
  // of consecutive numbers than the index keeps (kMaxRuns).
  bool map(const DatabaseHandle *db);

  struct Resource {
    uint32_t offset, length;
    bool whole;  // every byte lies in the file
  };
  // Resource (type, number) as the container finds it; false when it finds none.
  bool find(uint32_t type, uint32_t number, Resource &out) const;
  const uint8_t *bytes(uint32_t offset) const { return map_ + offset; }
  size_t size() const { return size_; }

  // Puts the resource into res as trvGetResource loads it, its bytes lent
  // out of the mapping (res->block is borrowedBlock()). Returns 0;
  // kTrvErrNoResource (res unchanged); or kNotLent (res unchanged).
  int lend(ResourceHandle *res, uint32_t type, uint32_t number) const;
  // The same as a heap copy, as trvGetResource makes it: 0, kTrvErrNoResource
  // (res unchanged), kTrvErrNoMemory (res cleared) or kNotLent.
  int copy(ResourceHandle *res, uint32_t type, uint32_t number) const;

  static constexpr uint32_t kMaxRuns = 4096;

 private:
  struct Run {
    uint32_t type, first, count, entry;
  };
  const uint8_t *map_ = nullptr;
  size_t size_ = 0;
  uint32_t entries_ = 0;  // directory entries the container sees
  Run *runs_ = nullptr;   // sorted by type and first number, none overlapping
  uint32_t runCount_ = 0;
};

}  // namespace trv

#endif
