// Opening a dictionary: the header, every resource the decoding works on
// (each checked whole here, once), the buffers and compare tables; closing
// it again; the pair dictionary, meta items, the error list and versions.
#include <algorithm>
#include <bit>

#include "decoder/FastPath.h"

namespace trv::decoder {
namespace {

constexpr uint32_t kInterfaceVersion = 110;
constexpr uint32_t kBuild = 102;
constexpr uint32_t kMaxBitWidth = 32;

void copyName(uint8_t *dst, const uint8_t *src, uint32_t size) {
  std::memcpy(dst, src, size);
  dst[size - 1] = 0;  // a name filling its field is cut rather than left open
}

// The swap happens in place, so each word may pass through here once only. On a little-endian host
// a second pass would turn the bytes back to file order.
void toHostWords(uint8_t *p, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) putHostU32(p + 4 * i, be32(p + 4 * i));
}

int load(ExtractorContext *ctx, ResourceHandle *h, uint32_t type, int number) {
  return loadResource(ctx, h, type, number);
}

// A tree resource ("TREE" i, "Ittr", "Isht"): its three header words to host
// order, then the whole-tree check.
int loadTree(ExtractorContext *ctx, ResourceHandle *h, uint32_t type, int number) {
  if (const int rc = load(ctx, h, type, number); rc != kTrvOk) return rc;
  if (h->length < kTreeHeaderSize) return kTrvErrDictShortResource;
  toHostWords(h->data, 3);
  return checkTree(h);
}

// "QIDX": count, entries to host order, entries in word order below the
// word count.
int loadQuickIndex(ExtractorContext *ctx) {
  ResourceHandle *h = &ctx->quickIndex;
  // The block that carries the fast paths' state, or a plain one.
  if (openFastState(ctx) == kDeclined) {
    if (const int rc = load(ctx, h, kQidx, 0); rc != kTrvOk) return rc;
  }
  if (h->length < kQuickCountSize) return kTrvErrDictShortResource;
  ctx->quickIndexCount = be32(h->data);
  // From here data points past the count while length still includes it, which is why the size
  // check below subtracts kQuickCountSize again.
  h->data += kQuickCountSize;
  const uint32_t size = quickSize(ctx), words = size == kQuickEntryOld ? 2 : 3;
  // The product is taken in 64 bits because the count comes straight from the file. With 8-byte
  // entries a count of 0x20000000 would wrap to 0 in 32 bits and pass the check.
  if (uint64_t(ctx->quickIndexCount) * size > h->length - kQuickCountSize) return kTrvErrDictBadQuickIndex;
  uint32_t previous = 0;
  for (uint32_t k = 0; k < ctx->quickIndexCount; ++k) {
    uint8_t *e = h->data + k * size;
    toHostWords(e, words);
    const uint32_t number = hostU32(e + quick::kWordNumber);
    // Numbers must be below the word count and must not fall, but repeats are allowed: 5, 5, 9
    // passes, while 5, 9, 7 is refused at the 7. The order holds over the whole index once this
    // loop ends.
    if (number >= ctx->wordCount || number < previous) return kTrvErrDictBadQuickIndex;
    previous = number;
  }
  return kTrvOk;
}

// "Iqat" (little-endian entries after a big-endian count), "Ittr", "Isht".
int loadSecondary(ExtractorContext *ctx) {
  ResourceHandle *h = &ctx->secondaryQuick;
  if (const int rc = load(ctx, h, kIqat, 0); rc != kTrvOk) return rc;
  if (h->length < kQuickCountSize) return kTrvErrDictShortResource;
  ctx->secondaryQuickCount = be32(h->data);
  h->data += kQuickCountSize;
  if (uint64_t(ctx->secondaryQuickCount) * kSecondaryEntry > h->length - kQuickCountSize)
    return kTrvErrDictBadQuickIndex;
  uint32_t previous = 0;
  for (uint32_t k = 0; k < ctx->secondaryQuickCount; ++k) {
    // Unlike the quick index, these entries are not rewritten to host order. They stay
    // little-endian in the block, so later readers must also go through le32.
    const uint32_t item = le32(h->data + k * kSecondaryEntry + sqa::kItemNumber);
    if (item >= ctx->secondaryCount || item < previous) return kTrvErrDictBadQuickIndex;
    previous = item;
  }
  // These two buffers exist only for a dictionary with a secondary index and stay null otherwise.
  // If one allocation or a later load fails, whatever was obtained stays in the context for
  // ExtractorClose to free.
  ctx->secondaryText = static_cast<uint8_t *>(MemPtrNew(kWordBytes));
  ctx->secondaryTextW = static_cast<uint16_t *>(MemPtrNew(kWordWBytes));
  if (!ctx->secondaryText || !ctx->secondaryTextW) return kTrvErrNoMemory;
  ctx->secondaryText[0] = 0;
  ctx->secondaryTextW[0] = 0;
  if (const int rc = loadTree(ctx, &ctx->secondaryTree, kIttr, 0); rc != kTrvOk) return rc;
  return loadTree(ctx, &ctx->secondaryPrefixTree, kIsht, 0);
}

// The symbols are copied into the context, so nothing keeps pointing into the resource after
// return. Only the Unicode form owns a separate block, and ExtractorClose uses isUnicode to decide
// whether to free it, so that flag must not change while the dictionary is open.
int loadSymbols(ExtractorContext *ctx) {
  HeldResource symb;
  if (const int rc = symb.load(&ctx->database, kSymb, 0); rc != kTrvOk) return rc;
  const uint32_t need = ctx->isUnicode ? kSymbolsUnicodeBytes : kSymbolsBytes;
  if (symb.length() < need) return kTrvErrDictShortResource;
  if (ctx->isUnicode) {
    ctx->symbols.bitmap = static_cast<uint8_t *>(MemPtrNew(need));
    if (!ctx->symbols.bitmap) return kTrvErrNoMemory;
    std::memcpy(ctx->symbols.bitmap, symb.data(), need);
  } else {
    std::memcpy(ctx->symbols.table, symb.data(), need);
  }
  return kTrvOk;
}

// "COMP" 0 of a single-byte dictionary becomes a byte compare table in
// place (the container's blocks are MemPtrNew blocks, so 4-byte aligned).
int loadCompareData(ExtractorContext *ctx) {
  ResourceHandle *h = &ctx->compareData[0];
  if (const int rc = load(ctx, h, kComp, 0); rc != kTrvOk) return rc;
  if (!ctx->isUnicode) {
    // A resource of 1024 bytes gives 256 words to swap; up to three bytes left over at the end are
    // not touched. The table check comes after the swap and therefore sees host-order words.
    const uint32_t entries = (h->length / 4) & 0xFFFF;
    for (uint32_t i = entries; i-- > 0;) putHostU32(h->data + 4 * i, be32(h->data + 4 * i));
    if (!trvByteCmpTableFits(h->data, h->length)) return kTrvErrDictBadCompareData;
  } else if (!trvWideCmpTableFits(h->data, h->length)) {
    return kTrvErrDictBadCompareData;
  }
  // The second table is optional, so the load result is not looked at. Whether the block is set
  // decides, both here and in ExtractorInit, if there is a second table to use.
  load(ctx, &ctx->compareData[1], kComp, 1);
  if (ctx->isUnicode && ctx->compareData[1].block &&
      !trvWideCmpTableFits(ctx->compareData[1].data, ctx->compareData[1].length))
    return kTrvErrDictBadCompareData;
  return kTrvOk;
}

int loadOptional(ExtractorContext *ctx) {
  for (int i = 0; i < 3; ++i) {
    ResourceHandle *h = &ctx->codePages[i];
    // A missing code page is no error and leaves its handle without a block. One that is present
    // must hold 1024 bytes, which is 256 entries of 4 bytes.
    load(ctx, h, kUnic, i);
    // The converters read all 256 entries of a code page.
    if (h->block && h->length < 1024) return kTrvErrDictShortResource;
  }
  load(ctx, &ctx->phonetics, kPhon, 0);
  return kTrvOk;
}

int loadTrees(ExtractorContext *ctx) {
  const uint32_t n = ctx->treeCount;
  ctx->trees = static_cast<ResourceHandle *>(MemPtrNew(n * sizeof(ResourceHandle)));
  if (!ctx->trees) return kTrvErrNoMemory;
  // Cleared before the first load because a failure halfway leaves the remaining handles unfilled,
  // and releaseHandles still walks all treeCount of them.
  MemSet(ctx->trees, n * sizeof(ResourceHandle), 0);
  for (uint32_t i = 0; i < n; ++i) {
    if (const int rc = loadTree(ctx, &ctx->trees[i], kTree, int(i)); rc != kTrvOk) return rc;
  }
  // The word, prefix and kind trees must decode a string from the stream: a
  // link there would resolve a word while decoding one.
  for (uint32_t i = kWordTree; i <= kKindTree; ++i) {
    if (TreeView::of(&ctx->trees[i]).kind() == kLinkTree) return kTrvErrDictBadTree;
  }
  ctx->fastTrees = static_cast<ResourceHandle *>(MemPtrNew(n * sizeof(ResourceHandle)));
  if (!ctx->fastTrees) return kTrvErrNoMemory;
  MemSet(ctx->fastTrees, n * sizeof(ResourceHandle), 0);
  // Fast tables are stored little-endian and read in place.
  if constexpr (std::endian::native == std::endian::little) {
    for (uint32_t i = 0; i < n; ++i) {
      ResourceHandle *f = &ctx->fastTrees[i];
      // A tree without a fast table is normal: its handle stays empty and the loop goes on. A
      // table that is present for a coded tree but fails its check makes the whole open fail. On a
      // big-endian host the array exists, but no table is loaded into it.
      if (load(ctx, f, kTfst, int(i)) != kTrvOk) continue;
      if (!TreeView::of(&ctx->trees[i]).isCoded()) continue;  // never consulted
      if (const int rc = checkFastTable(f, &ctx->trees[i]); rc != kTrvOk) return rc;
    }
  }
  return kTrvOk;
}

int loadInfos(ExtractorContext *ctx) {
  uint32_t count = 0;
  // Counts the resources by loading them from 0 upward until one is missing, so numbers 0, 1 and 3
  // give a count of 2. The limit of 255 keeps the result within the 8-bit infoCount. The loop
  // further down then loads each one again to keep it.
  while (count < 255) {
    HeldResource probe;
    if (probe.load(&ctx->database, kInfo, int(count)) != kTrvOk) break;
    ++count;
  }
  ctx->infoCount = uint8_t(count);
  if (count == 0) return kTrvOk;
  ctx->infos = static_cast<ResourceHandle *>(MemPtrNew(count * sizeof(ResourceHandle)));
  if (!ctx->infos) return kTrvErrNoMemory;
  MemSet(ctx->infos, count * sizeof(ResourceHandle), 0);
  for (uint32_t i = 0; i < count; ++i) {
    if (const int rc = load(ctx, &ctx->infos[i], kInfo, int(i)); rc != kTrvOk) return rc;
  }
  return kTrvOk;
}

int allocateBuffers(ExtractorContext *ctx) {
  ctx->word = static_cast<uint8_t *>(MemPtrNew(kWordBytes));
  ctx->wordW = static_cast<uint16_t *>(MemPtrNew(kWordWBytes));
  ctx->kindBuffers[0] = static_cast<uint8_t *>(MemPtrNew(kKindBytes));
  ctx->kindBuffers[1] = static_cast<uint8_t *>(MemPtrNew(kKindBytes));
  ctx->pieceBuffer = static_cast<uint8_t *>(MemPtrNew(kPieceDeliveredBytes));
  ctx->pieceBufferW = static_cast<uint16_t *>(MemPtrNew(kPieceWBytes));
  // The results are tested together after all six requests. On failure the blocks that were
  // obtained stay in the context and are freed by ExtractorClose, so nothing is released here.
  if (!ctx->word || !ctx->wordW || !ctx->kindBuffers[0] || !ctx->kindBuffers[1] || !ctx->pieceBuffer ||
      !ctx->pieceBufferW)
    return kTrvErrNoMemory;
  ctx->word[0] = 0;
  ctx->wordW[0] = 0;
  ctx->kindBuffers[0][0] = ctx->kindBuffers[1][0] = 0;
  ctx->pieceBuffer[0] = 0;
  ctx->pieceBufferW[0] = 0;
  return kTrvOk;
}

void freeBlock(void *p) { MemPtrFree(p); }

// The list is taken by reference so that the caller's pointer becomes null after the release. The
// count must be the one the array was allocated with; a list that was never allocated is skipped
// whatever the count says.
void releaseHandles(ResourceHandle *&list, uint32_t n) {
  if (!list) return;
  for (uint32_t i = 0; i < n; ++i) releasePage(&list[i]);
  MemPtrFree(list);
  list = nullptr;
}

}  // namespace
}  // namespace trv::decoder

using namespace trv;
using namespace trv::decoder;

extern "C" {

TRV_API int ExtractorInformationInit(ExtractorContext *ctx, uint32_t identifier, const char *path) {
  if (!ctx || !path) return kTrvErrNullArg;
  // The record is wiped without being released first, so it must not hold an open dictionary, or
  // its blocks and database would be lost. The wipe also lets the close functions run after an
  // open that stopped partway, since fields not yet reached are zero.
  MemSet(ctx, sizeof *ctx, 0);
  if (const int rc = trvOpenDictionary(&ctx->database, identifier, path); rc != kTrvOk) return rc;
  if (const int rc = trvGetResource(&ctx->header, &ctx->database, kHead, 0); rc != kTrvOk) return rc;
  const uint8_t *h = ctx->header.data;
  if (ctx->header.length < kBaseHeaderSize) return kTrvErrDictShortResource;
  // Opening by identifier is not enough; the header must carry the same one. This failure closes
  // the database itself, while the other failures after the open leave that to the caller.
  if (le32(h + head::kDictId) != identifier) {
    ExtractorInformationClose(ctx);
    return kTrvErrIdMismatch;
  }
  // The header mixes byte orders: the version, word count, kind threshold and jump width are
  // big-endian, while the identifiers, languages and secondary count are little-endian. Choose the
  // reader field by field.
  ctx->version = be32(h + head::kVersion);
  ctx->wordCount = be32(h + head::kWordCount);
  ctx->language = le32(h + head::kLanguage);
  ctx->pairLanguage = le32(h + head::kPairLanguage);
  ctx->pairDictId = le32(h + head::kPairDictId);
  ctx->dictId = le32(h + head::kDictId);
  ctx->linkIndexBits = h[head::kLinkIndexBits];
  ctx->lengthBits = h[head::kLengthBits];
  ctx->treeCount = h[head::kTreeCount];
  ctx->longKindThreshold = be32(h + head::kLongKindThreshold);
  // A stored 0 is turned into the highest 32-bit value, so it acts as the highest threshold rather
  // than the lowest.
  if (ctx->longKindThreshold == 0) ctx->longKindThreshold = 0xFFFFFFFF;
  ctx->jumpBits = be32(h + head::kJumpBits);
  ctx->isUnicode = h[head::kUnicode];
  ctx->countBits = h[head::kCountBits];
  ctx->secondaryCount = le32(h + head::kSecondaryCount);
  ctx->hasSecondaryIndex = h[head::kHasSecondaryIndex];
  ctx->hasHeadwordIndex = h[head::kHasHeadwordIndex];
  ctx->headwordIndexBits = h[head::kHeadwordIndexBits];
  ctx->hasPackedWordList = h[head::kHasPackedWordList];
  copyName(ctx->authorName, h + head::kAuthorName, head::kAuthorNameSize);
  copyName(ctx->siteName, h + head::kSiteName, head::kSiteNameSize);
  copyName(ctx->fullName, h + head::kFullName, head::kFullNameSize);
  copyName(ctx->shortName, h + head::kShortName, head::kShortNameSize);
  copyName(ctx->thematicName, h + head::kThematicName, head::kThematicNameSize);
  return kTrvOk;
}

TRV_API int ExtractorInformationClose(ExtractorContext *ctx) {
  if (!ctx) return kTrvOk;
  // The header page goes back before the database it came from is closed. ExtractorClose keeps the
  // same order for the other resources by calling this function after releasing them.
  releasePage(&ctx->header);
  trvCloseDictionary(&ctx->database);
  MemSet(&ctx->database, sizeof ctx->database, 0);
  return kTrvOk;
}

TRV_API int ExtractorInit(ExtractorContext *ctx, uint32_t identifier, TranslationCallback callback, void *callbackData,
                          const char *path) {
  // The header comes first because the loaders below depend on it: the word count bounds the quick
  // index, isUnicode selects the symbol and compare formats, and treeCount sizes the tree arrays.
  // When any later step fails, the context is left partly filled and the caller must pass it to
  // ExtractorClose, as ExtractorInitTranslations does.
  if (const int rc = ExtractorInformationInit(ctx, identifier, path); rc != kTrvOk) return rc;
  if (ctx->version < kMinVersion || ctx->version > kMaxVersion) return kTrvErrDictVersion;
  // Every stream read is at most 32 bits, the word, prefix and kind trees
  // must exist, and words and items are numbered by 32-bit signed indexes.
  if (ctx->treeCount < kFirstPieceTree || ctx->linkIndexBits > kMaxBitWidth || ctx->lengthBits > kMaxBitWidth ||
      ctx->jumpBits > kMaxBitWidth || ctx->countBits > kMaxBitWidth || ctx->headwordIndexBits > kMaxBitWidth ||
      ctx->wordCount > uint32_t(INT32_MAX) || ctx->secondaryCount > uint32_t(INT32_MAX))
    return kTrvErrDictBadHeader;
  if (const int rc = loadQuickIndex(ctx); rc != kTrvOk) return rc;
  if (ctx->hasSecondaryIndex) {
    if (const int rc = loadSecondary(ctx); rc != kTrvOk) return rc;
  }
  if (const int rc = loadSymbols(ctx); rc != kTrvOk) return rc;
  if (const int rc = loadCompareData(ctx); rc != kTrvOk) return rc;
  if (const int rc = loadOptional(ctx); rc != kTrvOk) return rc;
  if (const int rc = loadTrees(ctx); rc != kTrvOk) return rc;
  if (const int rc = loadInfos(ctx); rc != kTrvOk) return rc;
  attachDenseLists(ctx);
  openStream(&ctx->articleStream, kArry);
  openStream(&ctx->wordStream, kHwrd);
  openStream(&ctx->headwordIndexStream, kIhvl);
  openStream(&ctx->secondaryTextStream, kIcka);
  openStream(&ctx->countStream, kIcnt);
  openStream(&ctx->valueStream, kIval);
  // Minus one marks that no word, article or secondary item is current yet, since 0 is a valid
  // index.
  ctx->wordIndex = ctx->articleIndex = ctx->secondaryIndex = -1;
  ctx->depth = 0;
  if (const int rc = allocateBuffers(ctx); rc != kTrvOk) return rc;
  // Only the pointer is kept, not the text. The host's string must stay valid as long as the
  // context may be used, because ExtractorInitTranslations opens the pair dictionary with it.
  ctx->path = path;
  ctx->callback = callback;
  ctx->callbackData = callbackData;
  // The tables come back through locals: the context's fields are packed,
  // and a pointer to them is no aligned out-parameter.
  void *table = nullptr;
  uint32_t size = 0;
  const int rc = CmpCreateASCII2Unicode(ctx->compareData[0].data, ctx->compareData[0].length, &table, &size,
                                        ctx->isUnicode, ctx->codePages[0].data);
  // Stored before the result is tested, so that a table handed back along with an error is still
  // freed by ExtractorClose.
  ctx->compareTable = table;
  ctx->compareTableSize = size;
  if (rc != kTrvOk) return rc;
  if (ctx->isUnicode && ctx->compareData[1].block) {
    table = nullptr;
    size = 0;
    const int rc2 = CmpCreateASCII2Unicode(ctx->compareData[1].data, ctx->compareData[1].length, &table, &size, 1,
                                           nullptr);
    ctx->compareTable2 = table;
    ctx->compareTable2Size = size;
    if (rc2 != kTrvOk) return rc2;
  }
  ExtractorSetSpeedUp(ctx, 1);
  return kTrvOk;
}

TRV_API int ExtractorClose(ExtractorContext *ctx) {
  if (!ctx) return kTrvOk;
  // Freed last: the streams' pages may be lent out of its mapping.
  FastState *fast = detachFastState(ctx);
  ExtractorClearError(ctx);
  freeBlock(ctx->compareTable);
  freeBlock(ctx->compareTable2);
  releasePage(&ctx->quickIndex);
  releasePage(&ctx->secondaryQuick);
  for (CompressedData *s : {&ctx->articleStream, &ctx->wordStream, &ctx->valueStream, &ctx->countStream,
                            &ctx->secondaryTextStream, &ctx->headwordIndexStream})
    ExtractorCloseCompressedData(s);
  for (ResourceHandle *h : {&ctx->compareData[0], &ctx->compareData[1], &ctx->phonetics, &ctx->codePages[0],
                            &ctx->codePages[1], &ctx->codePages[2], &ctx->secondaryTree, &ctx->secondaryPrefixTree})
    releasePage(h);
  releaseHandles(ctx->trees, ctx->treeCount);
  releaseHandles(ctx->fastTrees, ctx->treeCount);
  releaseHandles(ctx->infos, ctx->infoCount);
  ExtractorInformationClose(ctx);
  // The pair's link back is cut before the recursive call; otherwise the pair would close this
  // context again, and so on without end. The pair's record was allocated by
  // ExtractorInitTranslations and is owned here, so a host closes only the record it opened
  // itself.
  if (ExtractorContext *pair = ctx->pair) {
    pair->pair = nullptr;
    ExtractorClose(pair);
    MemPtrFree(pair);
  }
  for (void *p : {static_cast<void *>(ctx->kindBuffers[0]), static_cast<void *>(ctx->kindBuffers[1]),
                  static_cast<void *>(ctx->pieceBuffer), static_cast<void *>(ctx->pieceBufferW),
                  static_cast<void *>(ctx->secondaryText), static_cast<void *>(ctx->secondaryTextW),
                  static_cast<void *>(ctx->word), static_cast<void *>(ctx->wordW)})
    freeBlock(p);
  if (ctx->isUnicode) freeBlock(ctx->symbols.bitmap);
  releaseFastState(fast);
  MemSet(ctx, sizeof *ctx, 0);
  return kTrvOk;
}

TRV_API int ExtractorInitTranslations(ExtractorContext *ctx) {
  if (!ctx) return kTrvErrNullArg;
  // Success does not promise a pair: a dictionary that names none also returns kTrvOk, and
  // ExtractorSwitchDictionaries then answers kTrvErrNoPair. Calling again with a pair already open
  // changes nothing.
  if (ctx->pair || ctx->pairDictId == 0) return kTrvOk;
  auto *pair = static_cast<ExtractorContext *>(MemPtrNew(sizeof(ExtractorContext)));
  if (!pair) return kTrvErrNoMemory;
  // The pair is opened without callback or path argument of its own making: it borrows this
  // context's path and gets no callback, since those belong to the host's record.
  if (const int rc = ExtractorInit(pair, ctx->pairDictId, nullptr, nullptr, ctx->path); rc != kTrvOk) {
    ExtractorClose(pair);
    MemPtrFree(pair);
    return rc;
  }
  pair->pair = ctx;
  ctx->pair = pair;
  return kTrvOk;
}

TRV_API int ExtractorSwitchDictionaries(ExtractorContext *ctx) {
  if (!ctx) return kTrvErrNullArg;
  ExtractorContext *other = ctx->pair;
  if (!other) return kTrvErrNoPair;
  HeldBlock<ExtractorContext> scratch(sizeof(ExtractorContext));
  if (!scratch) return kTrvErrNoMemory;
  // The contents of the two records are exchanged, not the pointers, so the host keeps using the
  // same address and finds the other dictionary there. A second call exchanges them back.
  std::memcpy(scratch.get(), ctx, sizeof *ctx);
  std::memcpy(ctx, other, sizeof *ctx);
  std::memcpy(other, scratch.get(), sizeof *ctx);
  // The host's fields stay with the host's record.
  ctx->path = other->path;
  ctx->callback = other->callback;
  ctx->callbackData = other->callbackData;
  other->path = nullptr;
  other->callback = nullptr;
  other->callbackData = nullptr;
  // The links need setting again after the exchange. With A linked to B and B to A, swapping the
  // bytes leaves each record linked to itself.
  ctx->pair = other;
  other->pair = ctx;
  return kTrvOk;
}

TRV_API int ExtractorGetResource(ExtractorContext *ctx, ResourceHandle *res, uint32_t itemType, uint32_t number) {
  if (!ctx || !res) return kTrvErrNullArg;
  MemSet(res, sizeof *res, 0);
  uint32_t indexType = 0, dataType = 0, count = 0;
  // Searches the meta resources from 0 upward for an entry of the wanted type. Entries with a zero
  // index or data type are passed over, which also lets a zero indexType mean not found yet. If
  // nothing matches, the first meta resource that fails to load ends the search and its error is
  // returned.
  for (int m = 0; indexType == 0; ++m) {
    HeldResource meta;
    if (const int rc = meta.load(&ctx->database, kMeta, m); rc != kTrvOk) return rc;
    for (uint32_t at = 0; at + kMetaEntry <= meta.length(); at += kMetaEntry) {
      const uint8_t *e = meta.data() + at;
      if (be32(e + meta::kItemType) != itemType) continue;
      if (be32(e + meta::kIndexType) == 0 || be32(e + meta::kDataType) == 0) continue;
      indexType = be32(e + meta::kIndexType);
      dataType = be32(e + meta::kDataType);
      count = le32(e + meta::kCount);
      break;
    }
  }
  // Items are numbered from 1, so 0 is refused here. The subtraction of 1 in the index lookup
  // depends on it.
  if (number == 0 || number > count) return kTrvErrNoResource;
  // The index entry of the item.
  uint32_t dataResource = 0, offset = 0, size = 0;
  for (uint32_t i = 0, before = 0;; ++i) {
    HeldResource index;
    if (i > 0xFFFF) return kTrvErrNoResource;
    if (const int rc = index.load(&ctx->database, indexType, int(i)); rc != kTrvOk) return rc;
    const uint32_t here = index.length() / kMetaIndexEntry;
    // The index runs on over several resources, and before counts the entries already passed. With
    // 100 entries in the first and 50 in the second, item 120 skips the first and takes entry 19,
    // counted from 0, of the second. Since before grows only while the item lies beyond it, number
    // - before stays at least 1.
    if (number - before <= here) {
      const uint8_t *e = index.data() + (number - before - 1) * kMetaIndexEntry;
      // An index entry names the first data resource and the offset in it, as 16-bit values, then
      // the item's size as a 32-bit value.
      dataResource = le16(e);
      offset = le16(e + 2);
      size = le32(e + 4);
      break;
    }
    before += here;
  }
  // What the data resources hold, before anything is allocated for the
  // size the index claims.
  {
    uint64_t available = 0;
    // Adds up what is there from the offset onward, and on through the following resources, until
    // the size is covered. For 5000 bytes at offset 1000 in resources of 4000 bytes each, the
    // first gives 3000 and the second brings the sum to 7000, which is enough.
    for (uint32_t r = dataResource; available < size && r <= 0xFFFF; ++r) {
      HeldResource data;
      if (data.load(&ctx->database, dataType, int(r)) != kTrvOk) break;
      const uint32_t from = r == dataResource ? offset : 0;
      if (from > data.length()) return kTrvErrDictBadMetaItem;
      available += data.length() - from;
    }
    if (available < size) return kTrvErrDictBadMetaItem;
  }
  auto *block = static_cast<uint8_t *>(MemPtrNew(size));
  if (!block) return kTrvErrNoMemory;
  uint32_t done = 0;
  for (uint32_t r = dataResource; done < size; ++r) {
    HeldResource data;
    if (const int rc = data.load(&ctx->database, dataType, int(r)); rc != kTrvOk) {
      MemPtrFree(block);
      return rc;
    }
    const uint32_t from = r == dataResource ? offset : 0;
    // In the same example this takes 3000 bytes and then 2000. The subtraction cannot go below
    // zero for the first resource because the pass above refused an offset beyond its end.
    const uint32_t take = std::min(size - done, data.length() - from);
    std::memcpy(block + done, data.data() + from, take);
    done += take;
  }
  // The joined copy belongs to the caller, who gives it back through ExtractorReleaseResource. It
  // does not depend on the data resources it was built from.
  res->data = res->block = block;
  res->length = size;
  return kTrvOk;
}

TRV_API int ExtractorReleaseResource(ResourceHandle *res) {
  if (!res) return kTrvErrNullArg;
  releasePage(res);
  return kTrvOk;
}

TRV_API int ExtractorCloseCompressedData(CompressedData *stream) {
  if (!stream) return kTrvErrNullArg;
  releasePage(&stream->current);
  releasePage(&stream->next);
  MemSet(stream, sizeof *stream, 0);
  return kTrvOk;
}

TRV_API int ExtractorGetDatabaseVersion(uint32_t identifier, const char *path, uint8_t *out) {
  if (!out || !path) return kTrvErrNullArg;
  MemSet(out, 8, 0);
  OpenDatabase db;
  if (const int rc = db.open(identifier, path); rc != kTrvOk) return rc;
  HeldResource vers;
  // A dictionary without a version resource still counts as success here and yields eight zero
  // bytes, whereas ExtractorGetDictionaryVersion returns the load error. In both, a shorter
  // resource leaves the remaining bytes zero.
  if (vers.load(db.get(), kVers, 0) == kTrvOk) std::memcpy(out, vers.data(), std::min<uint32_t>(8, vers.length()));
  return kTrvOk;
}

TRV_API int ExtractorGetDictionaryVersion(ExtractorContext *ctx, uint8_t *out) {
  if (!ctx || !out) return kTrvErrNullArg;
  MemSet(out, 8, 0);
  HeldResource vers;
  if (const int rc = vers.load(&ctx->database, kVers, 0); rc != kTrvOk) return rc;
  std::memcpy(out, vers.data(), std::min<uint32_t>(8, vers.length()));
  return kTrvOk;
}

TRV_API uint32_t ExtractorGetMinimalDictionaryVersion(void) { return kMinVersion; }
TRV_API uint32_t ExtractorGetMaximalDictionaryVersion(void) { return kMaxVersion; }
TRV_API uint32_t ExtractorGetInterfaceVersion(void) { return kInterfaceVersion; }
TRV_API uint32_t ExtractorGetBuild(void) { return kBuild; }

TRV_API int32_t ExtractorSetSpeedUp(ExtractorContext *ctx, int32_t value) {
  if (!ctx) return 0;
  // Dictionaries older than kWordStreamVersion keep the setting at 0 whatever is asked. The return
  // value repeats the request, so read the field to learn what is in force. The version must
  // already be read, which is why ExtractorInit calls this last.
  ctx->speedUp = ctx->version < kWordStreamVersion ? 0 : value;
  return value;
}

// Hands the code back in every case with a context, even when it could not be recorded, so a
// caller can record and return an error in one statement. Zero means no error and is not stored.
TRV_API int ExtractorSaveErrorCode(ExtractorContext *ctx, int code) {
  if (!ctx) return kTrvErrNullArg;
  if (code == 0) return 0;
  if (ctx->errorCount >= ctx->errorCapacity) {
    // The list grows by 16 entries at a time, from 0 to 16 to 32. At 65520 the next step would be
    // 65536, which no longer fits the 16-bit capacity, so further codes are dropped and the
    // existing list is kept.
    const uint32_t capacity = ctx->errorCapacity + 16u;
    if (capacity > 0xFFFF) return code;
    auto *grown = static_cast<uint16_t *>(MemPtrNew(capacity * 2));
    if (!grown) return code;
    if (ctx->errors) std::memcpy(grown, ctx->errors, ctx->errorCount * 2u);
    MemPtrFree(ctx->errors);
    ctx->errors = grown;
    ctx->errorCapacity = uint16_t(capacity);
  }
  ctx->errors[ctx->errorCount] = uint16_t(code);
  ctx->errorCount = uint16_t(ctx->errorCount + 1);
  return code;
}

TRV_API int ExtractorGetErrorCode(ExtractorContext *ctx, uint32_t index) {
  if (!ctx) return kTrvErrNullArg;
  // Stored codes and this function's own errors come back through the same return value. Keep the
  // index below ExtractorGetNumberOfError to tell them apart.
  if (index >= ctx->errorCount) return kTrvErrErrorIndex;
  return ctx->errors[index];
}

TRV_API uint32_t ExtractorGetNumberOfError(ExtractorContext *ctx) { return ctx ? ctx->errorCount : 0; }

TRV_API int ExtractorClearError(ExtractorContext *ctx) {
  if (!ctx) return kTrvErrNullArg;
  MemPtrFree(ctx->errors);
  ctx->errors = nullptr;
  // The capacity is reset with the count, so the next saved code allocates a new list instead of
  // writing through the null pointer.
  ctx->errorCount = ctx->errorCapacity = 0;
  return kTrvOk;
}

}  // extern "C"
