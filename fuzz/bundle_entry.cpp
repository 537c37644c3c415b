// Bundle operations: the input is a whole bundle file. Every operation runs
// on it with exactly sized destinations, and what it copies is compared with
// the resources as the container loads them.
#include <cstring>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "support/byte_order.h"
#include "tarvik/bundle.h"
#include "tarvik/container.h"
#include "tarvik/errors.h"

namespace trvfuzz {

namespace {

constexpr uint32_t kHead = TRV_TYPE('H', 'E', 'A', 'D');
constexpr uint32_t kComp = TRV_TYPE('C', 'O', 'M', 'P');
constexpr uint32_t kLang = TRV_TYPE('L', 'A', 'N', 'G');
constexpr uint32_t kMaxRecords = 4;  // records tried one by one (each call reopens the bundle)
// fuzzOne tries "LANG" 0 to 3 at most, so a bundle with more names is still handled in bounded
// time.
constexpr uint32_t kMaxLangs = 4;

// A resource as the container gives it (empty when missing).
struct Resource {
  bool present = false;
  Bytes bytes;
};

// A resource of length zero is present with empty bytes, which differs from a missing one, so
// callers test present and not the size. The handle is closed on both paths, after the bytes have
// been copied out.
Resource load(DatabaseHandle &db, uint32_t type, int number) {
  ResourceHandle h{};
  Resource r;
  if (trvGetResource(&h, &db, type, number) == kTrvOk) {
    r.present = true;
    r.bytes.assign(h.data, h.data + h.length);
  }
  trvCloseResource(&h);
  return r;
}

}  // namespace

int fuzzOne(const uint8_t *data, size_t size) {
  writeScratch(data, size);
  const char *path = scratchFolder().c_str();
  DatabaseHandle db{};
  FUZZ_CHECK(trvOpenDictionary(&db, kScratchId, path) == kTrvOk);
  const Resource head = load(db, kHead, 0), comp = load(db, kComp, 0);
  std::vector<uint32_t> langs;  // codes of "LANG" 0, 1, ... up to the first missing
  for (int n = 0; n < int(kMaxLangs); ++n) {
    const Resource lang = load(db, kLang, n);
    if (!lang.present) break;
    // A "LANG" too short to hold its four-byte code is skipped without ending the scan; a missing
    // number ends it.
    if (lang.bytes.size() >= 4) langs.push_back(trv::le32(lang.bytes.data()));
  }
  trvCloseDictionary(&db);

  // Starts from a filler value, so a call that reports success without storing a count fails the
  // comparison below.
  uint16_t count = 0xA5A5;
  const int counted = BundleGetComponentCount(kScratchId, &count, path);
  // The count is big-endian in bytes 12 and 13: 0x00 0x03 means 3. A "HEAD" shorter than 14 bytes
  // has no expected count, so neither check applies to it.
  if (head.present && head.bytes.size() >= 14) FUZZ_CHECK(counted == kTrvOk && count == trv::be16(&head.bytes[12]));
  if (!head.present) FUZZ_CHECK(counted == kTrvErrNoResource);

  // Whole 8-byte records only: a 20-byte "COMP" gives 2, and its last 4 bytes belong to no record.
  const uint32_t records = uint32_t(comp.bytes.size() / 8);
  for (uint32_t i = 0; i < records && i < 4; ++i)
    FUZZ_CHECK(BundleIsComponentOf(kScratchId, trv::le32(&comp.bytes[8 * i]), path) == kTrvOk);
  // The input may happen to contain this identifier, so kTrvOk is as acceptable here as the two
  // refusals.
  const int member = BundleIsComponentOf(kScratchId, 0xA5A5A5A5, path);
  FUZZ_CHECK(member == kTrvOk || member == kTrvErrNotComponent || member == kTrvErrNoResource);

  for (uint32_t room : {0u, 4u, uint32_t(comp.bytes.size()), uint32_t(comp.bytes.size()) + 8, 1000u}) {
    // The room travels in a uint16_t; 65536 would arrive as 0 and no longer describe dst.
    if (room > 0xFFFF) continue;
    std::unique_ptr<uint8_t[]> dst(new uint8_t[room ? room : 1]);
    uint16_t io = uint16_t(room);
    const int rc = BundleGetComponents(kScratchId, dst.get(), &io, path);
    if (!comp.present) {
      FUZZ_CHECK(rc == kTrvErrNoResource);
      continue;
    }
    // io goes in as the room and comes back as the bytes copied. For a 20-byte "COMP", room 4
    // gives 4 and room 28 gives 20, so a copy may end inside a record.
    FUZZ_CHECK(rc == kTrvOk && io == std::min<size_t>(room, comp.bytes.size()));
    FUZZ_CHECK(io == 0 || std::memcmp(dst.get(), comp.bytes.data(), io) == 0);
  }

  std::vector<uint32_t> indexes;
  for (uint32_t i = 0; i < records && i < kMaxRecords; ++i) indexes.push_back(i);
  // With 2 records this adds 1, 2, 3 and the largest index; with none, the leading 0 is already
  // out of range.
  for (uint32_t i : {records > 0 ? records - 1 : 0u, records, records + 1, 0xFFFFFFFFu}) indexes.push_back(i);
  for (uint32_t i : indexes) {
    std::unique_ptr<uint8_t[]> dst(new uint8_t[8]);
    const int rc = BundleGetComponent(kScratchId, i, dst.get(), path);
    if (comp.present && i < records)
      FUZZ_CHECK(rc == kTrvOk && std::memcmp(dst.get(), &comp.bytes[8 * size_t(i)], 8) == 0);
    else
      FUZZ_CHECK(rc != kTrvOk);
  }

  {
    std::unique_ptr<uint8_t[]> name(new uint8_t[128]);
    const int rc = BundleGetName(kScratchId, name.get(), path);
    // The name field fills bytes 16 to 143, so 144 is the shortest "HEAD" that holds it, and all
    // 128 bytes must match.
    if (head.present && head.bytes.size() >= 144)
      FUZZ_CHECK(rc == kTrvOk && std::memcmp(name.get(), &head.bytes[16], 128) == 0);
    else
      FUZZ_CHECK(rc != kTrvOk);
  }

  // Keeps the list from being empty, so the name lookup runs even on a bundle without "LANG".
  langs.push_back(TRV_CODE('x', 'x', 'x', 'x'));
  for (uint32_t language : langs) {
    for (uint32_t room : {0u, 1u, 9u, 258u}) {
      std::unique_ptr<uint8_t[]> dst(new uint8_t[room ? room : 1]);
      BundleGetUnicodeName(kScratchId, language, reinterpret_cast<uint16_t *>(dst.get()), room, path);
    }
  }
  return 0;
}

}  // namespace trvfuzz
