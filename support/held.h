// Guards that release what the engine takes from the container and the heap
// on every return path. The exported functions stay plain C; these live
// inside them.
#ifndef TARVIK_SUPPORT_HELD_H
#define TARVIK_SUPPORT_HELD_H

#include "tarvik/container.h"
#include "tarvik/support.h"

namespace trv {

// A database in a handle of its own, closed when the guard goes.
class OpenDatabase {
 public:
  OpenDatabase() = default;
  OpenDatabase(const OpenDatabase &) = delete;
  OpenDatabase &operator=(const OpenDatabase &) = delete;
  ~OpenDatabase() { trvCloseDictionary(&db_); }
  int open(uint32_t identifier, const char *path) { return trvOpenDictionary(&db_, identifier, path); }
  DatabaseHandle *get() { return &db_; }

 private:
  DatabaseHandle db_{};
};

// One resource in a handle of its own, released when the guard goes. The
// bounds of data() are length(); has() tests a range against them.
class HeldResource {
 public:
  HeldResource() = default;
  HeldResource(const HeldResource &) = delete;
  HeldResource &operator=(const HeldResource &) = delete;
  ~HeldResource() { release(); }

  int load(DatabaseHandle *db, uint32_t type, int number) { return trvGetResource(&h_, db, type, number); }
  // Frees the block and clears the handle for the next load.
  void release() {
    if (h_.block) trvCloseResource(&h_);
    MemSet(&h_, sizeof h_, 0);
  }
  ResourceHandle *get() { return &h_; }
  ResourceHandle *operator->() { return &h_; }
  const uint8_t *data() const { return h_.data; }
  uint32_t length() const { return h_.length; }
  bool has(uint32_t offset, uint32_t size) const { return h_.length >= offset && h_.length - offset >= size; }

 private:
  ResourceHandle h_{};
};

// A MemPtrNew block freed when the guard goes; test it before use.
template <class T>
class HeldBlock {
 public:
  explicit HeldBlock(uint32_t bytes) : p_(static_cast<T *>(MemPtrNew(bytes))) {}
  HeldBlock(const HeldBlock &) = delete;
  HeldBlock &operator=(const HeldBlock &) = delete;
  ~HeldBlock() { MemPtrFree(p_); }
  T *get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T *p_;
};

}  // namespace trv

#endif
