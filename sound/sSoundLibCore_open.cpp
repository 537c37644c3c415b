// Opening, testing and closing a sound base; its word count and version record.
#include <cstring>

#include "sound/SoundInternal.h"

namespace trv::sound {

// Builds a view into the block that readIndex allocated; it owns nothing and its pointers die with
// releaseAll. Whichever of index12 and index8 is set decides the key size, so the pointer and
// indexCount must be in place before the call.
BlockIndex BlockIndex::of(const GlobalContext *ctx) {
  BlockIndex ix{};
  const bool wide = ctx->index12 != nullptr;
  ix.records = wide ? ctx->index12 : ctx->index8;
  ix.count = ctx->indexCount;
  ix.keySize = wide ? format::kWideKeySize : format::kKeySize;
  ix.recordSize = ix.keySize + format::kPositionSize;
  // The word numbers lie behind count + 1 records, the extra one being the sentinel.
  ix.firstWord = reinterpret_cast<const int32_t *>(ix.records + (ix.count + 1) * ix.recordSize);
  return ix;
}

namespace {

// Copies the header resource into ctx->header: a longer one is cut at the
// field's size (nothing past offset 992 is read), a shorter one leaves the
// rest zero.
int readHeader(GlobalContext *ctx, DatabaseHandle *db) {
  HeldResource res;
  const int rc = trvGetResource(res.get(), db, format::kData, format::kHeaderResource);
  if (rc != kTrvOk) return rc;
  MemSet(ctx->header, sizeof ctx->header, 0);
  const uint32_t n = res->length < sizeof ctx->header ? res->length : uint32_t(sizeof ctx->header);
  MemMove(ctx->header, res->data, n);
  const uint32_t v = version(ctx);
  // The version is taken through ctx, so this check has to follow the copy.
  return v >= format::kMinVersion && v <= format::kMaxVersion ? kTrvOk : kTrvErrSoundVersion;
}

// Paged versions hold a 32-bit count, the others a 16-bit one at a different offset.
int32_t headerWordCount(const GlobalContext *ctx) {
  return !pagedStream(ctx) ? int32_t(le16(ctx->header + format::head::kWordCount16))
                           : static_cast<int32_t>(le32(ctx->header + format::head::kWordCount32));
}

// Header texts are read as C strings by callers; one that fills its field
// without a terminator is cut at 63 bytes so no reader runs past it.
void terminateHeaderTexts(GlobalContext *ctx) {
  for (uint32_t at : format::head::kTexts)
    if (std::memchr(ctx->header + at, 0, format::kHeaderTextSize) == nullptr)
      ctx->header[at + format::kHeaderTextSize - 1] = 0;
}

// Copies the decoding tree. A resource as long as the field or longer is refused, while a short or
// empty one passes here and is turned down by nextWord, which needs at least three bytes.
int readTree(GlobalContext *ctx, DatabaseHandle *db) {
  HeldResource res;
  const int rc = trvGetResource(res.get(), db, format::kData, format::kTreeResource);
  if (rc != kTrvOk) return rc;
  if (res->length >= sizeof ctx->tree) return kTrvErrSoundBadTree;
  MemMove(ctx->tree, res->data, res->length);
  ctx->treeLength = uint8_t(res->length);
  return kTrvOk;
}

// Copies the block index, adds the all-0xFF sentinel record and the first
// word number of every block.
int readIndex(GlobalContext *ctx, DatabaseHandle *db) {
  HeldResource res;
  const int rc = trvGetResource(res.get(), db, format::kData, format::kIndexResource);
  if (rc != kTrvOk) return rc;
  const bool wide = version(ctx) == format::kWideKeyVersion;
  const uint32_t keySize = format::keySize(version(ctx)), recordSize = format::recordSize(version(ctx));
  // The division drops an incomplete record at the end.
  const uint32_t count = res->length / recordSize;
  uint8_t *block = static_cast<uint8_t *>(MemPtrNew(BlockIndex::bytesFor(count, recordSize)));
  if (block == nullptr) return kTrvErrNoMemory;
  MemMove(block, res->data, count * recordSize);
  uint8_t *sentinel = block + count * recordSize;
  MemSet(sentinel, keySize, 0xFF);
  MemSet(sentinel + keySize, recordSize - keySize, 0);
  // From here ctx owns the block, and releaseAll frees it if opening fails later.
  if (wide)
    ctx->index12 = block;
  else
    ctx->index8 = block;
  ctx->indexCount = count;

  const BlockIndex ix = BlockIndex::of(ctx);
  int32_t *first = const_cast<int32_t *>(ix.firstWord);
  const bool paged = pagedStream(ctx);
  uint32_t sum = 0;  // at most 8191 records of 10-bit counts: no overflow
  for (uint32_t k = 0; k < count; ++k) {
    // The count in record k is added before first[k] is stored, so it is the distance from the
    // previous block's first word to this one's. Counts of 0, 50 and 48 give first words 0, 50 and
    // 98.
    sum += format::splitPosition(ix.position(k, ctx->indexKey), paged).count;
    first[k] = int32_t(sum);
  }
  first[count] = int32_t(sum);
  return kTrvOk;
}

// Undoes a full or a partial open. The page goes before the dictionary it was read from, and the
// final clearing resets isOpen and all pointers, so the context can be opened again.
void releaseAll(GlobalContext *ctx) {
  if (ctx->pageHandle.block) trvCloseResource(&ctx->pageHandle);
  if (ctx->database) {
    trvCloseDictionary(ctx->database);
    MemPtrFree(ctx->database);
  }
  MemPtrFree(ctx->index8);
  MemPtrFree(ctx->index12);
  MemSet(ctx, sizeof *ctx, 0);
}

// Fills ctx step by step, in an order the steps depend on: the header supplies the version, the
// word count and the key, and readIndex needs version and key. On failure it returns at once and
// leaves what ctx already owns to the caller's releaseAll.
int openBase(GlobalContext *ctx, uint32_t identifier, SoundCallback callback, const char *path) {
  HeldDatabase db;
  if (db.get() == nullptr) return kTrvErrNoMemory;
  int rc = trvOpenDictionary(db.get(), identifier, path);
  if (rc != kTrvOk) return rc;
  ctx->callback = callback;
  if ((rc = readHeader(ctx, db.get())) != kTrvOk) return rc;
  terminateHeaderTexts(ctx);
  ctx->wordCount = headerWordCount(ctx);
  // Must be set before readIndex, which passes it to position() for every record.
  ctx->indexKey = identifier ^ le32(ctx->header + format::head::kKeyWord);
  if ((rc = readTree(ctx, db.get())) != kTrvOk) return rc;
  if ((rc = readIndex(ctx, db.get())) != kTrvOk) return rc;
  // Until this point db holds the dictionary, so the early returns above leave ctx->database null
  // and releaseAll does not touch it.
  ctx->database = db.release();
  // The cleared context holds 0 here, which loadPage would take for page 0 being loaded already.
  ctx->loadedPage = -1;
  ctx->isChinese = langCode(ctx) == format::kChinese;
  ctx->isOpen = 1;
  return kTrvOk;
}

}  // namespace

// Keeps one page at a time. Loading another closes the current one, so pointers into
// pageHandle.data must be fetched again after a page change, as BitCursor::load does.
int loadPage(GlobalContext *ctx, uint32_t page) {
  if (ctx->loadedPage >= 0 && uint32_t(ctx->loadedPage) == page) return kTrvOk;
  if (ctx->pageHandle.block) {
    trvCloseResource(&ctx->pageHandle);
    MemSet(&ctx->pageHandle, sizeof ctx->pageHandle, 0);
  }
  // Page numbers come from 4-bit index fields or one step past a full page.
  const int rc = page <= 0xFFFF - format::kFirstPageResource
                     ? trvGetResource(&ctx->pageHandle, ctx->database, format::kData,
                                      format::kFirstPageResource + int(page))
                     : kTrvErrNoResource;
  // After a failure -1 makes the next call try again, even for the same page.
  ctx->loadedPage = rc == kTrvOk ? int32_t(page) : -1;
  return rc;
}

}  // namespace trv::sound

using namespace trv::sound;

extern "C" {

// Reads isOpen before clearing the context, so ctx must be initialised before its first use here.
// A failed open leaves it all zero.
TRV_API int sSoundInit(GlobalContext *ctx, uint32_t identifier, SoundCallback callback, const char *path) {
  if (ctx == nullptr) return kTrvErrSoundNullContext;
  if (ctx->isOpen == 1) return kTrvErrSoundAlreadyOpen;
  MemSet(ctx, sizeof *ctx, 0);
  if (path == nullptr) return kTrvErrNullArg;
  ctx->databaseId = identifier;
  // Only the pointer is kept, and it later reaches the callback as its user argument; the string
  // must live as long as the callback may read it.
  ctx->callbackData = const_cast<char *>(path);
  const int rc = openBase(ctx, identifier, callback, path);
  if (rc != kTrvOk) releaseAll(ctx);
  return rc;
}

TRV_API int sSoundClose(GlobalContext *ctx) {
  if (ctx == nullptr) return kTrvErrSoundNullContext;
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  releaseAll(ctx);
  return kTrvOk;
}

// Reads the header without opening the base: ctx->header is overwritten, isOpen stays as it was.
// The three outputs may each be null and are written only once the version has been accepted.
TRV_API int sSoundTestBase(GlobalContext *ctx, uint32_t identifier, const char *path, int32_t *wordCount,
                           uint32_t *langCodeOut, uint8_t *headerByte) {
  if (ctx == nullptr) return kTrvErrSoundNullContext;
  // Testing borrows the header field; an open base keeps its own.
  if (ctx->isOpen == 1) return kTrvErrSoundAlreadyOpen;
  if (path == nullptr) return kTrvErrNullArg;
  HeldDatabase db;
  if (db.get() == nullptr) return kTrvErrNoMemory;
  int rc = trvOpenDictionary(db.get(), identifier, path);
  if (rc != kTrvOk) return rc;
  if ((rc = readHeader(ctx, db.get())) != kTrvOk) return rc;
  if (wordCount) *wordCount = headerWordCount(ctx);
  if (langCodeOut) *langCodeOut = langCode(ctx);
  if (headerByte) *headerByte = ctx->header[format::head::kHeaderByte16];
  return kTrvOk;
}

TRV_API int sSoundGetNumberWords(GlobalContext *ctx, int32_t *out) {
  if (ctx == nullptr) return kTrvErrSoundNullContext;
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  if (out == nullptr) return kTrvErrNullArg;
  *out = ctx->wordCount;
  return kTrvOk;
}

// out needs room for kVersionRecordSize bytes. They are zeroed first, so an error leaves zeros and
// a short record is padded with them.
TRV_API int sSoundGetSoundVersion(GlobalContext *ctx, uint8_t *out) {
  if (out == nullptr) return kTrvErrNullArg;
  constexpr uint32_t kSize = format::kVersionRecordSize;
  MemSet(out, kSize, 0);
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  HeldResource res;
  const int rc = trvGetResource(res.get(), ctx->database, format::kVers, 0);
  if (rc != kTrvOk) return rc;
  MemMove(out, res->data, res->length < kSize ? res->length : kSize);
  return kTrvOk;
}

TRV_API int sSoundGetBuild(void) { return TRV_SOUND_BUILD; }

// The table is not copied, so it must outlive its use by goToNearText. sSoundInit clears the
// context, so set it after opening.
TRV_API void sSoundSetSortTable(GlobalContext *ctx, const void *table) {
  if (ctx != nullptr) ctx->sortTable = table;
}

}  // extern "C"
