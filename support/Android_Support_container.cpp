// Resource database container: directory lookup and whole-resource loads.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/byte_order.h"
#include "support/mapped_db.h"
#include "tarvik/container.h"
#include "tarvik/errors.h"
#include "tarvik/support.h"

namespace {

constexpr size_t kNameBuffer = 1024;
constexpr char kExtension[] = ".prc";
constexpr long kCountOffset = 76;
constexpr long kDirectoryOffset = 78;
constexpr size_t kEntrySize = 10;

struct DirEntry {
  uint32_t type;
  uint16_t number;
  uint32_t offset;
};

DirEntry entryAt(const uint8_t *raw) { return {trv::be32(raw), trv::be16(raw + 4), trv::be32(raw + 6)}; }

// Reads the directory entry at the stream's position. A directory cut short by
// the end of the file ends the directory.
bool readEntry(FILE *f, DirEntry &e) {
  uint8_t raw[kEntrySize];
  if (std::fread(raw, 1, kEntrySize, f) != kEntrySize) return false;
  e = entryAt(raw);
  return true;
}

// The directory is read a chunk at a time and scanned in memory; nothing of it
// is kept once the resource is found. The first chunk is small, so resources
// near the front (headers, the first pages) cost little; later chunks are
// large, since every read is a system call. Entries are matched on their raw
// type and number bytes; only the match and its successor are decoded.
constexpr size_t kFirstChunkEntries = 256;
constexpr size_t kChunkEntries = 6144;

// Owns the large chunk for one load; when it cannot be had, the small one serves.
struct ChunkBuffer {
  uint8_t *large = nullptr;
  ~ChunkBuffer() { MemPtrFree(large); }
};

int loadResource(ResourceHandle *res, DatabaseHandle *db, uint32_t type, int number) {
  FILE *f = db->file;
  if (f == nullptr) return kTrvErrNotOpenDb;
  const uint16_t count = db->resourceCount;
  if (number < 0 || number > 0xFFFF || std::fseek(f, kDirectoryOffset, SEEK_SET) != 0) return kTrvErrNoResource;
  const uint8_t key[6] = {uint8_t(type >> 24), uint8_t(type >> 16),  uint8_t(type >> 8),
                          uint8_t(type),       uint8_t(number >> 8), uint8_t(number)};

  // The first match in directory order, and whether its successor was read.
  DirEntry e{}, next{};
  bool found = false, haveNext = false;
  uint8_t small[kFirstChunkEntries * kEntrySize];
  ChunkBuffer buffer;
  uint8_t *chunk = small;
  size_t chunkEntries = kFirstChunkEntries;
  for (uint32_t done = 0; done < count && !found;) {
    if (done > 0 && buffer.large == nullptr &&
        (buffer.large = static_cast<uint8_t *>(MemPtrNew(kChunkEntries * kEntrySize))) != nullptr) {
      chunk = buffer.large;
      chunkEntries = kChunkEntries;
    }
    const size_t want = std::min<size_t>(count - done, chunkEntries);
    const size_t got = std::fread(chunk, 1, want * kEntrySize, f) / kEntrySize;
    for (size_t k = 0; k < got; ++k) {
      const uint8_t *raw = chunk + k * kEntrySize;
      if (std::memcmp(raw, key, sizeof key) != 0) continue;
      e = entryAt(raw);
      found = true;
      if (k + 1 < got) {
        next = entryAt(raw + kEntrySize);
        haveNext = true;
      } else if (done + k + 1 < count) {
        haveNext = readEntry(f, next);
      }
      break;
    }
    if (got < want) break;  // the file cuts the directory off
    done += uint32_t(got);
  }
  if (!found) return kTrvErrNoResource;

  if (res->block != nullptr) {
    if (res->block != trv::borrowedBlock()) MemPtrFree(res->block);  // lent bytes are not the handle's
    MemSet(res, sizeof *res, 0);
  }

  uint32_t end = 0;
  if (haveNext) {
    end = next.offset;
  } else {
    // The last entry (or one whose successor the file cuts off) runs to the
    // end of the file.
    std::fseek(f, 0, SEEK_END);
    end = static_cast<uint32_t>(std::ftell(f));
  }
  const uint32_t length = (end - e.offset) & 0xFFFF;

  uint8_t *block = static_cast<uint8_t *>(MemPtrNew(length));
  res->data = block;
  res->block = block;
  if (block == nullptr) return kTrvErrNoMemory;

  size_t got = 0;
  if (std::fseek(f, static_cast<long>(e.offset), SEEK_SET) == 0) got = std::fread(block, 1, length, f);
  // Whatever the file could not supply reads as zero, never as stale heap.
  if (got < length) MemSet(block + got, length - static_cast<uint32_t>(got), 0);
  res->length = length;
  return kTrvOk;
}

}  // namespace

extern "C" {

TRV_API int trvOpenDictionary(DatabaseHandle *db, uint32_t identifier, const char *path) {
  char name[kNameBuffer] = {};
  const size_t pathLen = std::strlen(path);
  // Path, up to four identifier bytes and the extension must fit the buffer.
  if (pathLen + 4 + sizeof kExtension > kNameBuffer) {
    db->file = nullptr;
    return kTrvErrCannotOpen;
  }
  std::memcpy(name, path, pathLen);
  char *p = name + pathLen;
  for (int k = 0; k < 4; ++k) {
    const char c = static_cast<char>(identifier >> (8 * k));
    if (c == 0) break;
    *p++ = c;
  }
  std::memcpy(p, kExtension, sizeof kExtension);

  db->file = std::fopen(name, "rb");
  if (db->file == nullptr) return kTrvErrCannotOpen;
  uint8_t raw[2];
  if (std::fseek(db->file, kCountOffset, SEEK_SET) == 0 && std::fread(raw, 1, 2, db->file) == 2)
    db->resourceCount = trv::be16(raw);
  return kTrvOk;
}

TRV_API int trvGetResource(ResourceHandle *res, DatabaseHandle *db, uint32_t type, int number) {
  return loadResource(res, db, type, number);
}

TRV_API int GetDataBasePage(ResourceHandle *res, DatabaseHandle *db, int number, uint32_t type) {
  return loadResource(res, db, type, number);
}

TRV_API int trvCloseResource(ResourceHandle *res) {
  if (res != nullptr && res->block != trv::borrowedBlock()) MemPtrFree(res->block);
  return kTrvOk;
}

TRV_API int trvCloseDictionary(DatabaseHandle *db) {
  if (db == nullptr || db->file == nullptr) return kTrvOk;
  std::fclose(db->file);
  db->file = nullptr;
  return kTrvOk;
}

}  // extern "C"
