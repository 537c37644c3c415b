// Resource database container: directory lookup and whole-resource loads.
#include <cstdio>
#include <cstring>

#include "support/byte_order.h"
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

// Reads the directory entry at the stream's position. A directory cut short by
// the end of the file ends the directory.
bool readEntry(FILE *f, DirEntry &e) {
  uint8_t raw[kEntrySize];
  if (std::fread(raw, 1, kEntrySize, f) != kEntrySize) return false;
  e.type = trv::be32(raw);
  e.number = trv::be16(raw + 4);
  e.offset = trv::be32(raw + 6);
  return true;
}

int loadResource(ResourceHandle *res, DatabaseHandle *db, uint32_t type, int number) {
  FILE *f = db->file;
  if (f == nullptr) return kTrvErrNotOpenDb;
  const uint16_t count = db->resourceCount;
  if (number < 0 || number > 0xFFFF || std::fseek(f, kDirectoryOffset, SEEK_SET) != 0)
    return kTrvErrNoResource;

  DirEntry e{};
  uint16_t i = 0;
  for (; i < count; ++i) {
    if (!readEntry(f, e)) return kTrvErrNoResource;
    if (e.type == type && e.number == static_cast<uint16_t>(number)) break;
  }
  if (i == count) return kTrvErrNoResource;

  if (res->block != nullptr) {
    MemPtrFree(res->block);
    MemSet(res, sizeof *res, 0);
  }

  uint32_t end = 0;
  DirEntry next{};
  if (i + 1 < count && readEntry(f, next)) {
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
  if (res != nullptr) MemPtrFree(res->block);
  return kTrvOk;
}

TRV_API int trvCloseDictionary(DatabaseHandle *db) {
  if (db == nullptr || db->file == nullptr) return kTrvOk;
  std::fclose(db->file);
  db->file = nullptr;
  return kTrvOk;
}

}  // extern "C"
