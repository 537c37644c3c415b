// Bundle components: each operation opens the bundle database, reads one or
// two resources through a bounded view and closes everything again.
#include <cstring>

#include "support/byte_order.h"
#include "support/held.h"
#include "tarvik/bundle.h"
#include "tarvik/container.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tarvik/support.h"

namespace {

constexpr uint32_t kHead = TRV_TYPE('H', 'E', 'A', 'D');
constexpr uint32_t kComp = TRV_TYPE('C', 'O', 'M', 'P');
constexpr uint32_t kLang = TRV_TYPE('L', 'A', 'N', 'G');

constexpr uint32_t kCountOffset = 12;  // "HEAD": component count, big-endian
constexpr uint32_t kNameOffset = 16;   // "HEAD": the 128-byte name field
constexpr uint32_t kNameSize = 128;
constexpr uint32_t kRecordSize = 8;      // "COMP" record
constexpr uint32_t kLangNameOffset = 4;  // "LANG": language code, then the name

using trv::HeldResource;
using trv::OpenDatabase;

// Opens the bundle, loads (type, 0) and runs work on it; the container's
// codes come back unchanged and nothing stays open.
template <class Work>
int withResource(uint32_t bundle, const char *path, uint32_t type, Work work) {
  OpenDatabase db;
  if (int rc = db.open(bundle, path)) return rc;
  HeldResource res;
  if (int rc = res.load(db.get(), type, 0)) return rc;
  return work(res);
}

// Units of the terminated UTF-16 name in "LANG" from byte 4, or -1 when the
// resource ends before the terminator.
long langNameUnits(const HeldResource &lang) {
  const uint32_t room = (lang.length() - kLangNameOffset) / 2;
  const uint8_t *p = lang.data() + kLangNameOffset;
  for (uint32_t i = 0; i < room; ++i) {
    uint16_t unit;
    std::memcpy(&unit, p + 2 * i, 2);  // machine order, as the name is stored
    if (unit == 0) return long(i);
  }
  return -1;
}

}  // namespace

extern "C" {

TRV_API int BundleIsComponentOf(uint32_t bundle, uint32_t dictionary, const char *path) {
  return withResource(bundle, path, kComp, [&](HeldResource &comp) {
    for (uint32_t at = 0; comp.has(at, kRecordSize); at += kRecordSize)
      if (trv::le32(comp.data() + at) == dictionary) return int(kTrvOk);
    return int(kTrvErrNotComponent);
  });
}

TRV_API int BundleGetComponentCount(uint32_t bundle, uint16_t *count, const char *path) {
  if (!count) return kTrvErrNullArgument;
  return withResource(bundle, path, kHead, [&](HeldResource &head) {
    if (!head.has(kCountOffset, 2)) return int(kTrvErrBundleCorrupt);
    *count = trv::be16(head.data() + kCountOffset);
    return int(kTrvOk);
  });
}

TRV_API int BundleGetComponents(uint32_t bundle, void *destination, uint16_t *size, const char *path) {
  if (!destination || !size) return kTrvErrNullArgument;
  return withResource(bundle, path, kComp, [&](HeldResource &comp) {
    if (comp.length() < *size) *size = uint16_t(comp.length());
    MemMove(destination, comp.data(), *size);
    return int(kTrvOk);
  });
}

TRV_API int BundleGetComponent(uint32_t bundle, uint32_t index, void *destination, const char *path) {
  if (!destination) return kTrvErrNullArgument;
  return withResource(bundle, path, kComp, [&](HeldResource &comp) {
    if (index >= comp.length() / kRecordSize) return int(kTrvErrBundleIndex);
    MemMove(destination, comp.data() + index * kRecordSize, kRecordSize);
    return int(kTrvOk);
  });
}

TRV_API int BundleGetName(uint32_t bundle, uint8_t *destination, const char *path) {
  if (!destination) return kTrvErrNullArgument;
  return withResource(bundle, path, kHead, [&](HeldResource &head) {
    if (!head.has(kNameOffset, kNameSize)) return int(kTrvErrBundleCorrupt);
    MemMove(destination, head.data() + kNameOffset, kNameSize);
    return int(kTrvOk);
  });
}

TRV_API int BundleGetUnicodeName(uint32_t bundle, uint32_t language, uint16_t *destination, uint32_t size,
                                 const char *path) {
  if (!destination) return kTrvErrNullArgument;
  OpenDatabase db;
  if (int rc = db.open(bundle, path)) return rc;

  // The localised names are numbered from 0 without gaps; the first that
  // cannot be loaded ends them. Each number is a distinct resource, so the
  // walk ends within the directory.
  HeldResource res;
  for (int n = 0; res.load(db.get(), kLang, n) == kTrvOk; ++n) {
    if (!res.has(0, kLangNameOffset)) return kTrvErrBundleCorrupt;
    if (trv::le32(res.data()) == language) {
      if (langNameUnits(res) < 0) return kTrvErrBundleCorrupt;
      // The block is heap-aligned, so the name at byte 4 is aligned for units.
      return StrWNCopy(destination, reinterpret_cast<const uint16_t *>(res.data() + kLangNameOffset), size);
    }
    res.release();
  }

  if (int rc = res.load(db.get(), kHead, 0)) return rc;
  if (!res.has(kNameOffset, kNameSize)) return kTrvErrBundleCorrupt;
  const uint8_t *name = res.data() + kNameOffset;
  if (!std::memchr(name, 0, kNameSize)) return kTrvErrBundleCorrupt;
  // A name with bytes of 0x80 and above is widened all the same; that report
  // is not the caller's concern.
  StrANSI2UnicodeDefault(name, destination, size);
  return kTrvOk;
}

}  // extern "C"
