// The resource container: the input is a whole database file. Every resource
// its directory names is loaded and compared with the bytes the directory
// says it holds; then the error paths a host meets.
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "support/byte_order.h"
#include "tarvik/container.h"
#include "tarvik/errors.h"

namespace trvfuzz {

namespace {

constexpr size_t kCountAt = 76, kDirAt = 78, kEntry = 10;
constexpr size_t kMaxLoads = 32;

struct Entry {
  uint32_t type;
  uint16_t number;
  uint32_t offset;
};

// What a load of entry j must give, by the directory as the file holds it.
Bytes expectedContents(const uint8_t *data, size_t size, const std::vector<Entry> &dir, size_t j) {
  const uint32_t end = j + 1 < dir.size() ? dir[j + 1].offset : uint32_t(size);
  const uint32_t length = (end - dir[j].offset) & 0xFFFF;
  Bytes want(length, 0);  // bytes past the end of the file read as zero
  for (uint32_t k = 0; k < length; ++k) {
    const uint64_t at = uint64_t(dir[j].offset) + k;
    if (at >= size) break;
    want[k] = data[at];
  }
  return want;
}

}  // namespace

int fuzzOne(const uint8_t *data, size_t size) {
  writeScratch(data, size);
  DatabaseHandle db{};
  FUZZ_CHECK(trvOpenDictionary(&db, kScratchId, scratchFolder().c_str()) == kTrvOk);
  FUZZ_CHECK(db.file != nullptr);
  const uint16_t count = size >= kCountAt + 2 ? trv::be16(data + kCountAt) : 0;
  FUZZ_CHECK(db.resourceCount == count);

  // The entries the count claims and the file holds; a successor cut off by
  // the end of the file ends the directory.
  std::vector<Entry> dir;
  for (size_t i = 0; i < count && kDirAt + (i + 1) * kEntry <= size; ++i) {
    const uint8_t *e = data + kDirAt + i * kEntry;
    dir.push_back({trv::be32(e), trv::be16(e + 4), trv::be32(e + 6)});
  }

  // Every entry of a small directory; of a long one an even sample and the
  // last entry, since each load walks the directory from the start.
  std::vector<size_t> picked;
  const size_t step = (dir.size() + kMaxLoads - 1) / kMaxLoads;
  for (size_t i = 0; i < dir.size(); i += step) picked.push_back(i);
  if (!dir.empty() && picked.back() != dir.size() - 1) picked.push_back(dir.size() - 1);

  ResourceHandle res{};  // reused: a load releases the block it holds
  for (size_t i : picked) {
    size_t first = 0;  // the first entry with this type and number wins
    while (dir[first].type != dir[i].type || dir[first].number != dir[i].number) ++first;
    const Bytes want = expectedContents(data, size, dir, first);
    const int rc = (i & 1) ? GetDataBasePage(&res, &db, dir[i].number, dir[i].type)
                           : trvGetResource(&res, &db, dir[i].type, dir[i].number);
    FUZZ_CHECK(rc == kTrvOk);
    FUZZ_CHECK(res.block != nullptr && res.data == res.block);
    FUZZ_CHECK(res.length == want.size());
    FUZZ_CHECK(want.empty() || std::memcmp(res.data, want.data(), want.size()) == 0);
    std::memset(res.block, 0xA5, res.length);  // the block is the caller's to write
  }

  // Missing resources leave the handle as it is.
  const ResourceHandle held = res;
  for (int number : {-1, 0x10000, 0x7FFFFFFF}) {
    FUZZ_CHECK(trvGetResource(&res, &db, TRV_TYPE('D', 'A', 'T', 'A'), number) == kTrvErrNoResource);
    FUZZ_CHECK(res.block == held.block && res.data == held.data && res.length == held.length);
  }
  trvCloseResource(&res);

  FUZZ_CHECK(trvCloseDictionary(&db) == kTrvOk && db.file == nullptr);
  FUZZ_CHECK(trvCloseDictionary(&db) == kTrvOk);
  ResourceHandle none{};
  FUZZ_CHECK(trvGetResource(&none, &db, TRV_TYPE('D', 'A', 'T', 'A'), 1000) == kTrvErrNotOpenDb);
  FUZZ_CHECK(none.block == nullptr);
  return 0;
}

}  // namespace trvfuzz
