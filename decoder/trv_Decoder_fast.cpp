// The fast paths' state of an open dictionary: the mapped database, the
// "QIDX" block that carries the state, the pages lent out of the mapping and
// the dense sample points taken up at open.
#include <new>

#include "decoder/FastPath.h"
#include "tarvik/collation.h"

namespace trv::decoder {
namespace {

// The "QIDX" block of a context with a state begins with this head; the
// resource's bytes follow it.
constexpr char kMagic[8] = {'t', 'r', 'v', 'F', 'a', 's', 't', '1'};
struct QuickHead {
  char magic[8];
  FastState *state;
};
constexpr uint32_t kQuickHeadBytes = 16;
static_assert(sizeof(QuickHead) <= kQuickHeadBytes);

// The state named by the block of ctx's quick-access handle, whether or not
// its fast paths are on.
FastState *stateOf(const ExtractorContext *ctx) {
  const ResourceHandle &q = ctx->quickIndex;
  // A block of the container has the count at its start and data 4 bytes on;
  // only a block made here has the head in front.
  if (!q.block || q.data != q.block + kQuickHeadBytes + kQuickCountSize) return nullptr;
  QuickHead head;
  std::memcpy(&head, q.block, sizeof head);
  return std::memcmp(head.magic, kMagic, sizeof kMagic) == 0 ? head.state : nullptr;
}

void freeList(DenseList &list) {
  MemPtrFree(list.pages);
  list = DenseList{};
}

// A list's header and pages, lent out of the mapping; false leaves it out.
bool takeList(FastState *state, uint32_t type, uint32_t entrySize, uint32_t quickCount, DenseList &out) {
  ResourceHandle head{};
  if (state->db.lend(&head, type, 0) != kTrvOk) return false;
  const uint8_t *h = head.data;
  if (head.length < dense::kHeaderSize || be32(h + dense::kFormat) != dense::kFormatVersion ||
      be32(h + dense::kEntrySize) != entrySize || be32(h + dense::kQuickCount) != quickCount)
    return false;
  DenseList list;
  list.header = h;
  list.entries = be32(h + dense::kEntries);
  list.perPage = be32(h + dense::kPerPage);
  list.size = entrySize;
  list.flags = be32(h + dense::kFlags);
  list.quick = quickCount;
  if (list.perPage == 0 || uint64_t(list.perPage) * entrySize > 0xFFFF ||
      head.length < dense::kHeaderSize + 4 * (uint64_t(quickCount) + 1))
    return false;
  // The starts ascend from 0 and stay within the entries.
  uint32_t previous = 0;
  for (uint32_t j = 0; j <= quickCount; ++j) {
    const uint32_t s = list.start(j);
    if (s < previous || s > list.entries || (j == 0 && s != 0)) return false;
    previous = s;
  }
  const uint64_t pages = (uint64_t(list.entries) + list.perPage - 1) / list.perPage;
  if (pages > 0xFFFE) return false;
  list.pages = static_cast<const uint8_t **>(MemPtrNew(uint32_t(pages ? pages : 1) * uint32_t(sizeof(uint8_t *))));
  if (!list.pages) return false;
  for (uint32_t k = 0; k < pages; ++k) {
    ResourceHandle page{};
    const uint32_t count = k + 1 < pages ? list.perPage : list.entries - k * list.perPage;
    if (state->db.lend(&page, type, k + 1) != kTrvOk || page.length != count * entrySize) {
      freeList(list);
      return false;
    }
    list.pages[k] = page.data;
  }
  out = list;
  return true;
}

}  // namespace

FastState::~FastState() {
  freeList(main);
  freeList(secondary);
  MemPtrFree(directTable);
}

namespace {

// compareTable with entry u of its simple entries giving unit u the mass a
// lookup in the original gives it (none for units beyond the greatest).
void *directCopy(const ExtractorContext *ctx, size_t allowance) {
  const void *table = ctx->compareTable;
  if (!trvWideCmpTableFits(table, ctx->compareTableSize)) return nullptr;
  CmpWideHeader h;
  std::memcpy(&h, table, sizeof h);
  if (h.lookupMode == TRV_WIDE_CMP_DIRECT || h.simpleCount == 0) return nullptr;
  const auto *simple = reinterpret_cast<const CmpSimpleEntry *>(static_cast<const uint8_t *>(table) + TRV_WIDE_CMP_HEADER_LENGTH);
  uint32_t top = 0;
  for (uint32_t k = 0; k < h.simpleCount; ++k) top = simple[k].unit > top ? simple[k].unit : top;
  const uint32_t count = top + 1;
  const uint64_t bytes = TRV_WIDE_CMP_HEADER_LENGTH + 4ull * count + 16ull * h.complexCount;
  if (count > 0xFFFF || bytes > allowance) return nullptr;
  auto *out = static_cast<uint8_t *>(MemPtrNew(uint32_t(bytes)));
  if (!out) return nullptr;
  auto *entries = reinterpret_cast<CmpSimpleEntry *>(out + TRV_WIDE_CMP_HEADER_LENGTH);
  for (uint32_t u = 0; u < count; ++u) {
    const CmpSimpleEntry e{uint16_t(u), GetMass(uint16_t(u), simple, h.simpleCount, h.lookupMode, 0)};
    std::memcpy(entries + u, &e, sizeof e);
  }
  std::memcpy(out + TRV_WIDE_CMP_HEADER_LENGTH + 4 * count, simple + h.simpleCount, 16u * h.complexCount);
  h.lookupMode = TRV_WIDE_CMP_DIRECT;
  h.simpleCount = uint16_t(count);
  std::memcpy(out, &h, sizeof h);
  return out;
}

}  // namespace

const void *searchTable(const ExtractorContext *ctx) {
  FastState *s = fastState(ctx);
  if (!s) return ctx->compareTable;
  if (!s->directTried) {
    s->directTried = true;
    s->directTable = directCopy(ctx, kDirectAllowance > s->db.size() / 100 ? kDirectAllowance : s->db.size() / 100);
  }
  return s->directTable ? s->directTable : ctx->compareTable;
}

FastState *fastState(const ExtractorContext *ctx) {
  FastState *s = stateOf(ctx);
  return s && s->enabled ? s : nullptr;
}

int openFastState(ExtractorContext *ctx) {
  void *memory = MemPtrNew(sizeof(FastState));
  if (!memory) return kDeclined;
  auto *state = new (memory) FastState;
  MappedDatabase::Resource qidx;
  uint8_t *block = nullptr;
  if (state->db.map(&ctx->database) && state->db.find(kQidx, 0, qidx) && qidx.whole)
    block = static_cast<uint8_t *>(MemPtrNew(kQuickHeadBytes + qidx.length));
  if (!block) {
    releaseFastState(state);
    return kDeclined;
  }
  QuickHead head{};
  std::memcpy(head.magic, kMagic, sizeof kMagic);
  head.state = state;
  MemSet(block, kQuickHeadBytes, 0);
  std::memcpy(block, &head, sizeof head);
  std::memcpy(block + kQuickHeadBytes, state->db.bytes(qidx.offset), qidx.length);
  ResourceHandle *h = &ctx->quickIndex;
  releasePage(h);
  h->block = block;
  h->data = block + kQuickHeadBytes;
  h->length = qidx.length;
  return kTrvOk;
}

int loadResource(ExtractorContext *ctx, ResourceHandle *h, uint32_t type, int number) {
  if (const FastState *s = fastState(ctx); s && number >= 0) {
    const int rc = s->db.copy(h, type, uint32_t(number));
    if (rc != MappedDatabase::kNotLent) return rc;
  }
  return trvGetResource(h, &ctx->database, type, number);
}

void attachDenseLists(ExtractorContext *ctx) {
  FastState *s = stateOf(ctx);
  if (!s) return;
  if (!takeList(s, kQsub, dense::entrySize(false, ctx->version), quickEntries(ctx), s->main)) freeList(s->main);
  if (ctx->hasSecondaryIndex && ctx->secondaryQuick.data &&
      !takeList(s, kIsub, dense::entrySize(true, ctx->version), secondaryEntries(ctx), s->secondary))
    freeList(s->secondary);
}

FastState *detachFastState(ExtractorContext *ctx) { return stateOf(ctx); }

void releaseFastState(FastState *state) {
  if (!state) return;
  state->~FastState();
  MemPtrFree(state);
}

int lendPage(ExtractorContext *ctx, uint32_t type, uint32_t page, ResourceHandle *into) {
  const FastState *s = fastState(ctx);
  if (!s) return kDeclined;
  const int rc = s->db.lend(into, type, page);
  return rc == MappedDatabase::kNotLent ? kDeclined : rc;
}

int pageLength(const ExtractorContext *ctx, uint32_t type, uint32_t page, uint32_t &length) {
  const FastState *s = fastState(ctx);
  if (!s) return kDeclined;
  MappedDatabase::Resource r;
  if (!s->db.find(type, page, r)) return kTrvErrNoResource;
  length = r.length;
  return kTrvOk;
}

void setFastPaths(ExtractorContext *ctx, bool on) {
  if (FastState *s = stateOf(ctx)) s->enabled = on;
}

bool orderedBy(const ExtractorContext *ctx, const void *table) {
  const FastState *s = fastState(ctx);
  return s && table && s->orderedBy == table;
}

void setOrderedBy(ExtractorContext *ctx, const void *table) {
  if (FastState *s = fastState(ctx)) s->orderedBy = table;
}

int64_t fastSearchesTaken(const ExtractorContext *ctx) {
  const FastState *s = stateOf(ctx);
  return s ? int64_t(s->taken) : -1;
}

bool hasDensePoints(const ExtractorContext *ctx, bool secondary) {
  const FastState *s = stateOf(ctx);
  return s && (secondary ? s->secondary : s->main).present();
}

}  // namespace trv::decoder
