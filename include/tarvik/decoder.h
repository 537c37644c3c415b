/* Dictionary decoder: opens a compressed dictionary database (a resource
 * database, tarvik/container.h) into a caller-owned ExtractorContext and
 * decodes its word list, translations, links and secondary index.
 *
 * Texts live in bit streams spread over numbered page resources ("ARRY",
 * "HWRD", ...; every page but the last 32768 bytes). A bit address is
 * page << 18 | byte << 3 | bit, bit 0 being the most significant of its byte.
 * Strings are coded with prefix-code trees; a string ends with the symbol
 * whose last byte is 0.
 *
 * Ownership. The caller owns the context and passes it to every call. An open
 * context owns every handle and block it names (trees, pages, buffers,
 * compare tables, the pair context) from ExtractorInit to ExtractorClose,
 * which releases them all and clears the record. Texts handed out (word,
 * wordW, pieces, secondary texts) point into the context and stay valid until
 * the next operation on it. A context is used by one thread at a time.
 *
 * Trust. The file is untrusted. ExtractorInit checks the trees, fast tables,
 * quick-access tables and compare data whole, once; decoding then checks only
 * what depends on the stream. A corrupt file gives one of the
 * kTrvErrDict... codes of tarvik/errors.h, never a read or write outside a
 * block. Decoded text is bounded by its buffer: a word by the 4096 bytes of
 * `word` (from the shared prefix on), a piece by 256 (pieceBuffer holds 320:
 * the piece with its tree's prefix and suffix texts), a kind string by
 * 20480, a secondary-index text by 4096; a string that would not fit ends the
 * decode with kTrvErrDictTextOverflow.
 *
 * All functions return 0 or a code of tarvik/errors.h unless said
 * otherwise; codes of the container pass through (kTrvErrNoResource for a
 * page the stream lacks). */
#ifndef TARVIK_DECODER_H
#define TARVIK_DECODER_H

#include "tarvik/api.h"
#include "tarvik/container.h"

#define TRV_DECODER_WORD_BYTES 4096            /* word, secondaryText */
#define TRV_DECODER_WORDW_BYTES 8192           /* wordW, secondaryTextW */
#define TRV_DECODER_KIND_BYTES 20480           /* each kind buffer */
#define TRV_DECODER_PIECE_BYTES 256            /* a decoded piece */
#define TRV_DECODER_PIECE_BUFFER_BYTES 320     /* pieceBuffer: a piece with its prefix and suffix */
#define TRV_DECODER_PIECEW_BYTES 40960         /* pieceBufferW */
#define TRV_DECODER_SYMBOLS_BYTES 256          /* inline symbol set of a single-byte dictionary */
#define TRV_DECODER_SYMBOLS_UNICODE_BYTES 8192 /* symbol bitmap of a Unicode dictionary */

/* Decode types of ExtractorDecodeNextWord and ExtractorGetWordByIndex. */
#define TRV_DECODE_WORD 0        /* the word; the translation record passed over */
#define TRV_DECODE_TRANSLATION 1 /* the word and its translation, delivered to the callback */
#define TRV_DECODE_WORD_ONLY 2   /* the word; the translation stream untouched (from version 615) */
#define TRV_DECODE_SKIP 3        /* the word; the translation record always skipped whole */
#define TRV_DECODE_SILENT 4      /* as 2 from version 615; before, the translation passed silently */

/* Callback codes (third argument of TranslationCallback). */
#define TRV_TRANSLATION_START (-2) /* text: the word (UTF-16 in the W operations) */
#define TRV_TRANSLATION_END (-1)   /* text: null */
/* 0 and above: a piece (text: the piece) decoded with that tree (its style). */

struct ExtractorContext;

/* Receives a translation piece by piece: (context, text, code) as above.
 * ctx->callbackData is the host's state. Return 0 to go on, kTrvErrStopDelivery
 * to have the rest of the translation decoded silently (the decode still
 * succeeds), or any other code to abort the decode with it. */
typedef int (*TranslationCallback)(struct ExtractorContext *ctx, const void *text, int32_t code);

TRV_PACK_BEGIN
/* One bit stream over the pages of one resource type. Invariant: the low
 * bitCount bits of the byte at position - 1 of the current page are unread
 * and held left-aligned in bits; every byte from position on is unread. A
 * page of 0xFFFFFFFF stands before page 0. */
typedef struct CompressedData {
  uint32_t type;          /* resource type of the pages */
  uint32_t position;      /* next unread byte of the current page */
  uint32_t page;          /* current page, 0xFFFFFFFF when none is loaded */
  uint8_t bits;           /* unread bits of the last byte taken, left-aligned */
  uint8_t bitCount;       /* 0 to 8 */
  uint32_t start;         /* bit address where the current item began */
  ResourceHandle current; /* the current page */
  ResourceHandle next;    /* the following page, when read ahead */
} CompressedData;

/* The decoder context. The merger reads (and when restoring, writes) some
 * fields directly. Multi-byte fields are in host order. */
typedef struct ExtractorContext {
  ResourceHandle *trees;         /* "TREE" 0 .. treeCount-1 */
  ResourceHandle *fastTrees;     /* "Tfst" of the same index; empty when absent */
  ResourceHandle *infos;         /* "INFO" 0 .. infoCount-1, or null */
  ResourceHandle quickIndex;     /* "QIDX" 0; data points at entry 0 */
  ResourceHandle compareData[2]; /* "COMP" 0, 1 */
  ResourceHandle phonetics;      /* "PHON" 0 */
  ResourceHandle codePages[3];   /* "UNIC" 0, 1, 2 */
  ResourceHandle header;         /* "HEAD" 0 */
  DatabaseHandle database;
  uint32_t wordCount;
  uint8_t treeCount;
  uint8_t infoCount;
  uint32_t dictId;     /* four-character codes: first letter lowest */
  uint32_t pairDictId; /* 0 when there is no pair dictionary */
  uint32_t language;
  uint32_t pairLanguage;
  uint32_t quickIndexCount;      /* "QIDX" entries */
  struct ExtractorContext *pair; /* the pair dictionary's context, or null */
  int32_t wordIndex;             /* current (last decoded) word; -1 before the first */
  int32_t articleIndex;          /* current translation; -1 before the first */
  CompressedData articleStream;  /* "ARRY" (before version 615 the words too) */
  CompressedData wordStream;     /* "HWRD" (from version 615) */
  uint8_t *word;                 /* current word, 4096 bytes (UTF-8 in a Unicode dictionary) */
  uint16_t *wordW;               /* its UTF-16 form, 8192 bytes */
  const char *path;              /* folder given to ExtractorInit (not copied) */
  uint16_t linkCounters[3];      /* Roman, decimal, letter item numbers */
  union {
    uint8_t table[TRV_DECODER_SYMBOLS_BYTES]; /* "SYMB" of a single-byte dictionary */
    uint8_t *bitmap;                          /* "SYMB" of a Unicode dictionary: an owned 8192-byte block */
  } symbols;
  uint32_t linkIndexBits; /* width of a link word number and of a secondary value */
  uint32_t lengthBits;    /* width of a translation length field */
  uint32_t version;
  uint32_t longKindThreshold; /* kind strings this long carry a jump field; 0xFFFFFFFF: none */
  uint32_t jumpBits;          /* width of that jump field */
  uint8_t authorName[64];
  uint8_t siteName[64];
  uint8_t fullName[64];
  uint8_t shortName[32];
  uint8_t thematicName[32];
  TranslationCallback callback;
  void *callbackData;
  int32_t speedUp;  /* non-zero: skip translations by their stored lengths */
  uint16_t *errors; /* the error list (MemPtrNew block) */
  uint16_t errorCount;
  uint16_t errorCapacity;
  uint8_t isUnicode;
  uint8_t hasHeadwordIndex;
  uint8_t hasSecondaryIndex;
  uint8_t countBits; /* width of a secondary-index value count */
  uint8_t headwordIndexBits;
  uint8_t hasPackedWordList;
  uint32_t secondaryQuickCount;       /* "Iqat" entries */
  uint32_t secondaryCount;            /* secondary-index items */
  int32_t secondaryIndex;             /* current item; -1 before the first */
  ResourceHandle secondaryQuick;      /* "Iqat" 0; data points at entry 0 */
  ResourceHandle secondaryTree;       /* "Ittr" 0 */
  ResourceHandle secondaryPrefixTree; /* "Isht" 0 */
  int32_t firstValue;                 /* value number of the current item's first value */
  int32_t valueCount;                 /* values of the current item */
  CompressedData secondaryTextStream; /* "Icka" */
  CompressedData countStream;         /* "Icnt" */
  CompressedData valueStream;         /* "Ival" */
  uint8_t *secondaryText;             /* current item text, UTF-8, 4096 bytes (null without the index) */
  uint16_t *secondaryTextW;           /* the same in UTF-16, 8192 bytes */
  CompressedData headwordIndexStream; /* "Ihvl" */
  void *compareTable;                 /* wide compare table from "COMP" 0, owned */
  uint32_t compareTableSize;
  void *compareTable2; /* from "COMP" 1 in a Unicode dictionary, owned; else null */
  uint32_t compareTable2Size;
  uint8_t *kindBuffers[2]; /* kind string per nesting level, 20480 bytes each */
  uint32_t depth;          /* translation nesting, 0 outside a translation */
  uint8_t *pieceBuffer;    /* current piece, 256 bytes */
  uint16_t *pieceBufferW;  /* its UTF-16 form, 40960 bytes */
  int32_t filterState;     /* non-zero: the secondary index stands in for the word list */
} ExtractorContext;
TRV_PACK_END

#ifdef __cplusplus
#define TRV_DEC_P TRV_PTR_SIZE
static_assert(sizeof(CompressedData) == 26 + 4 * TRV_DEC_P, "CompressedData is packed");
static_assert(offsetof(CompressedData, start) == 14, "start follows bitCount");
static_assert(offsetof(CompressedData, current) == 18, "current follows start");
static_assert(offsetof(CompressedData, next) == 22 + 2 * TRV_DEC_P, "next follows current");
static_assert(offsetof(ExtractorContext, quickIndex) == 3 * TRV_DEC_P, "quickIndex follows infos");
static_assert(offsetof(ExtractorContext, compareData) == 5 * TRV_DEC_P + 4, "compareData follows quickIndex");
static_assert(offsetof(ExtractorContext, phonetics) == 9 * TRV_DEC_P + 12, "phonetics follows compareData");
static_assert(offsetof(ExtractorContext, codePages) == 11 * TRV_DEC_P + 16, "codePages follow phonetics");
static_assert(offsetof(ExtractorContext, header) == 17 * TRV_DEC_P + 28, "header follows codePages");
static_assert(offsetof(ExtractorContext, database) == 19 * TRV_DEC_P + 32, "database follows header");
static_assert(offsetof(ExtractorContext, wordCount) == 20 * TRV_DEC_P + 34, "wordCount follows database");
static_assert(offsetof(ExtractorContext, treeCount) == 20 * TRV_DEC_P + 38, "treeCount follows wordCount");
static_assert(offsetof(ExtractorContext, dictId) == 20 * TRV_DEC_P + 40, "dictId follows infoCount");
static_assert(offsetof(ExtractorContext, quickIndexCount) == 20 * TRV_DEC_P + 56, "quickIndexCount follows codes");
static_assert(offsetof(ExtractorContext, pair) == 20 * TRV_DEC_P + 60, "pair follows quickIndexCount");
static_assert(offsetof(ExtractorContext, wordIndex) == 21 * TRV_DEC_P + 60, "wordIndex follows pair");
static_assert(offsetof(ExtractorContext, articleStream) == 21 * TRV_DEC_P + 68, "articleStream follows articleIndex");
static_assert(offsetof(ExtractorContext, wordStream) == 25 * TRV_DEC_P + 94, "wordStream follows articleStream");
static_assert(offsetof(ExtractorContext, word) == 29 * TRV_DEC_P + 120, "word follows wordStream");
static_assert(offsetof(ExtractorContext, linkCounters) == 32 * TRV_DEC_P + 120, "linkCounters follow path");
static_assert(offsetof(ExtractorContext, symbols) == 32 * TRV_DEC_P + 126, "symbols follow linkCounters");
static_assert(offsetof(ExtractorContext, linkIndexBits) == 32 * TRV_DEC_P + 382, "symbols are 256 bytes");
static_assert(offsetof(ExtractorContext, authorName) == 32 * TRV_DEC_P + 402, "authorName follows jumpBits");
static_assert(offsetof(ExtractorContext, callback) == 32 * TRV_DEC_P + 658, "callback follows thematicName");
static_assert(offsetof(ExtractorContext, speedUp) == 34 * TRV_DEC_P + 658, "speedUp follows callbackData");
static_assert(offsetof(ExtractorContext, errors) == 34 * TRV_DEC_P + 662, "errors follow speedUp");
static_assert(offsetof(ExtractorContext, isUnicode) == 35 * TRV_DEC_P + 666, "isUnicode follows errorCapacity");
static_assert(offsetof(ExtractorContext, secondaryQuickCount) == 35 * TRV_DEC_P + 672, "flags are six bytes");
static_assert(offsetof(ExtractorContext, secondaryQuick) == 35 * TRV_DEC_P + 684,
              "secondaryQuick follows secondaryIndex");
static_assert(offsetof(ExtractorContext, firstValue) == 41 * TRV_DEC_P + 696, "firstValue follows the trees");
static_assert(offsetof(ExtractorContext, secondaryTextStream) == 41 * TRV_DEC_P + 704, "streams follow valueCount");
static_assert(offsetof(ExtractorContext, secondaryText) == 53 * TRV_DEC_P + 782, "secondaryText follows valueStream");
static_assert(offsetof(ExtractorContext, headwordIndexStream) == 55 * TRV_DEC_P + 782,
              "headwordIndexStream follows texts");
static_assert(offsetof(ExtractorContext, compareTable) == 59 * TRV_DEC_P + 808,
              "compareTable follows headwordIndexStream");
static_assert(offsetof(ExtractorContext, kindBuffers) == 61 * TRV_DEC_P + 816, "kindBuffers follow compareTable2Size");
static_assert(offsetof(ExtractorContext, depth) == 63 * TRV_DEC_P + 816, "depth follows kindBuffers");
static_assert(offsetof(ExtractorContext, filterState) == 65 * TRV_DEC_P + 820, "filterState follows pieceBufferW");
static_assert(sizeof(ExtractorContext) == 65 * TRV_DEC_P + 824, "ExtractorContext is packed");
#undef TRV_DEC_P
#endif

TRV_BEGIN_DECLS

/* ---- Open, close, resources, pair, error list, versions ----------------- */

/* Clears ctx and opens path + identifier + ".prc" into it: header, "QIDX",
 * trees and fast tables, symbol set, compare data, code pages, "PHON",
 * "INFO" texts and, with the secondary index, "Iqat", "Ittr", "Isht"; makes
 * the buffers and the wide compare table(s); prepares every stream before
 * page 0 (counters -1); stores path (not copied: it must outlive ctx),
 * callback and callbackData; sets speedUp as ExtractorSetSpeedUp(ctx, 1).
 * Returns 0; kTrvErrNullArg (null ctx or path); the container's codes;
 * kTrvErrIdMismatch (header identifier differs; the database is then closed);
 * kTrvErrDictVersion (version outside 610..618); kTrvErrNoMemory;
 * kTrvErrDictShortResource, kTrvErrDictBadHeader, kTrvErrDictBadTree,
 * kTrvErrDictBadFastTable, kTrvErrDictBadQuickIndex,
 * kTrvErrDictBadCompareData (a resource failed its check at open); the
 * compare-table builder's codes. On failure ctx holds what was acquired:
 * call ExtractorClose on it. */
TRV_API int ExtractorInit(ExtractorContext *ctx, uint32_t identifier, TranslationCallback callback, void *callbackData,
                          const char *path);

/* Opens the pair dictionary (ctx->pairDictId, same path, no callback) into a
 * new context owned by ctx and links the two. Returns 0 doing nothing when a
 * pair is open already or pairDictId is 0; kTrvErrNullArg; kTrvErrNoMemory;
 * the pair's ExtractorInit failure (pair left null). */
TRV_API int ExtractorInitTranslations(ExtractorContext *ctx);

/* Releases everything ctx holds, its pair context included, and clears it so
 * it can be opened again. A null ctx is a no-op. Returns 0. */
TRV_API int ExtractorClose(ExtractorContext *ctx);

/* Exchanges the contents of ctx and of its pair context, so that ctx decodes
 * the pair dictionary; path, callback and callbackData stay with ctx.
 * Switching twice restores the first dictionary. Returns 0, kTrvErrNullArg,
 * kTrvErrNoPair (no pair context) or kTrvErrNoMemory. */
TRV_API int ExtractorSwitchDictionaries(ExtractorContext *ctx);

/* The first stage of ExtractorInit: clears ctx, opens the database and reads
 * "HEAD" into the header fields. Returns 0, kTrvErrNullArg, the container's
 * codes, kTrvErrDictShortResource (a header under 320 bytes) or
 * kTrvErrIdMismatch (header released, database closed). */
TRV_API int ExtractorInformationInit(ExtractorContext *ctx, uint32_t identifier, const char *path);

/* Releases the header and closes the database. Returns 0 (null ctx too). */
TRV_API int ExtractorInformationClose(ExtractorContext *ctx);

/* Assembles meta item `number` (from 1) of itemType (a resource type code,
 * first letter most significant, e.g. "IMG-") from the "META" directory into
 * a new MemPtrNew block: res->data and res->block are the block, res->length
 * the item size (which may exceed 65535). Release it with
 * ExtractorReleaseResource. Returns 0; kTrvErrNullArg; the container's codes
 * (kTrvErrNoResource also for no "META" naming the type, and for a number of
 * 0 or above the item count); kTrvErrDictBadMetaItem when the item's data
 * resources hold fewer bytes than its size (checked before allocating);
 * kTrvErrNoMemory. res is cleared first and holds nothing on failure. */
TRV_API int ExtractorGetResource(ExtractorContext *ctx, ResourceHandle *res, uint32_t itemType, uint32_t number);

/* Releases a handle filled by ExtractorGetResource and clears it. Returns 0
 * or kTrvErrNullArg. */
TRV_API int ExtractorReleaseResource(ResourceHandle *res);

/* Releases both pages of a stream and clears the record. Returns 0 or
 * kTrvErrNullArg. */
TRV_API int ExtractorCloseCompressedData(CompressedData *stream);

/* Opens the database, copies the first 8 bytes of "VERS" 0 to out (zero
 * padded), closes it. Without "VERS" out is zeroed and 0 returned.
 * Returns 0, kTrvErrNullArg (null out or path) or the container's open code. */
TRV_API int ExtractorGetDatabaseVersion(uint32_t identifier, const char *path, uint8_t *out);

/* The same for an open context; without "VERS" out is zeroed and the
 * container's code returned. kTrvErrNullArg for a null ctx or out. */
TRV_API int ExtractorGetDictionaryVersion(ExtractorContext *ctx, uint8_t *out);

/* Format versions accepted (610, 618), the interface version (110) and the
 * build number (102). */
TRV_API uint32_t ExtractorGetMinimalDictionaryVersion(void);
TRV_API uint32_t ExtractorGetMaximalDictionaryVersion(void);
TRV_API uint32_t ExtractorGetInterfaceVersion(void);
TRV_API uint32_t ExtractorGetBuild(void);

/* Stores value in ctx->speedUp, or 0 below version 615, and returns value
 * (0 for a null ctx). */
TRV_API int32_t ExtractorSetSpeedUp(ExtractorContext *ctx, int32_t value);

/* Appends a non-zero code (its low 16 bits) to the error list and returns it;
 * 0 for code 0; kTrvErrNullArg for a null ctx. A code that finds no room
 * (memory exhausted, or 65535 codes held) is returned but not kept. */
TRV_API int ExtractorSaveErrorCode(ExtractorContext *ctx, int code);

/* The code at index of the error list; kTrvErrErrorIndex when index is not
 * below the count; kTrvErrNullArg for a null ctx. */
TRV_API int ExtractorGetErrorCode(ExtractorContext *ctx, uint32_t index);

/* Codes in the error list; 0 for a null ctx. */
TRV_API uint32_t ExtractorGetNumberOfError(ExtractorContext *ctx);

/* Empties the error list and releases it. Returns 0 or kTrvErrNullArg. */
TRV_API int ExtractorClearError(ExtractorContext *ctx);

/* ---- Bit streams and trees ------------------------------------------------ */

/* Positions stream at a bit address; 0xFFFFFFFF does nothing. Returns 0,
 * kTrvErrNullArg, the container's code for a missing page, or
 * kTrvErrDictBadAddress when the byte lies past the end of its page. */
TRV_API int ExtractorGoTo(ExtractorContext *ctx, CompressedData *stream, uint32_t address);

/* Reads the next `count` bits, first most significant, into *out (with more
 * than 32 the last 32 read). Returns 0, kTrvErrNullArg or the container's
 * code for a missing page (*out then unwritten). */
TRV_API int ExtractorGetWord(ExtractorContext *ctx, CompressedData *stream, uint32_t count, uint32_t *out);

/* Decodes one string from stream with tree (one of ctx's tree handles) and,
 * when flag is 1, writes it with its terminator at out; any other flag
 * advances the stream alike and writes nothing. fast (null or empty: none)
 * is the tree's fast table. A link tree decodes a link piece
 * (ExtractorDecodeLink); a literal tree copies its body, not touching the
 * stream. This form takes no size: when out lies in one of ctx's buffers
 * (word, pieceBuffer, a kind buffer, secondaryText) the room is what is left
 * of that buffer from out on, otherwise 256 bytes.
 * Returns 0, kTrvErrNullArg, the container's code, kTrvErrDictTextOverflow,
 * or the link piece's codes. */
TRV_API int ExtractorDecodeTree(ExtractorContext *ctx, ResourceHandle *tree, CompressedData *stream, uint8_t *out,
                                int32_t flag, ResourceHandle *fast);

/* The coded-tree decoding with a fast table that assembles each window byte
 * by byte, used near page ends (same arguments, results and room rule as
 * ExtractorDecodeTree; tree must be a coded tree). */
TRV_API int ExtractorDecodeTreeSlow(ExtractorContext *ctx, ResourceHandle *tree, CompressedData *stream, uint8_t *out,
                                    int32_t flag, ResourceHandle *fast);

/* The coded-tree decoding by walking the node area bit by bit (no fast
 * table; otherwise as ExtractorDecodeTree). */
TRV_API int ExtractorDecodeTreeOldAlg(ExtractorContext *ctx, ResourceHandle *tree, CompressedData *stream, uint8_t *out,
                                      int32_t flag);

/* Plausibility of a decoded piece: (length + 1) & 0xFFFF must not exceed
 * 256. Records and returns kTrvErrTextTooLong when it does, kTrvErrNullArg
 * for a null text (recorded too); 0 otherwise (kTrvErrNullArg unrecorded for
 * a null ctx). */
TRV_API int ExtractorTestDecodedBuffer(ExtractorContext *ctx, const uint8_t *text);

/* The same for a kind string, with a bound of 20480. */
TRV_API int ExtractorTestWordType(ExtractorContext *ctx, const uint8_t *text);

/* ---- Word list ------------------------------------------------------------- */

/* Decodes the word after ctx->wordIndex with a decode type (TRV_DECODE_...;
 * type 1 delivers the translation to the callback) and sets *out to
 * ctx->word. On failure *out is null and the counters are unchanged.
 * Returns 0, kTrvErrNullArg, the container's code, kTrvErrDictBadPrefix,
 * kTrvErrDictTextOverflow, kTrvErrDictBadTreeNumber, kTrvErrNestingDepth,
 * the link pieces' codes or the callback's own code. */
TRV_API int ExtractorDecodeNextWord(ExtractorContext *ctx, int32_t type, const uint8_t **out);

/* The same with *out = ctx->wordW (UTF-16; the callback too gets UTF-16).
 * With filterState set and a type other than 1 and 3 it steps the secondary
 * index instead (ExtractorGetNextSI) and *out = ctx->secondaryTextW. */
TRV_API int ExtractorDecodeNextWordW(ExtractorContext *ctx, int32_t type, const uint16_t **out);

/* Makes word `index` current, decoding with `type`, through the quick-access
 * index for any backward or distant move; *out = ctx->word. Returns 0,
 * kTrvErrIndexRange (index not below wordCount; *out null), kTrvErrBadJump,
 * or the codes of ExtractorDecodeNextWord. */
TRV_API int ExtractorGetWordByIndex(ExtractorContext *ctx, int32_t index, int32_t type, const uint8_t **out);

/* *out = secondaryCount while filterState is set, else wordCount. Returns 0
 * or kTrvErrNullArgument. */
TRV_API int ExtractorGetNumberOfWords(ExtractorContext *ctx, uint32_t *out);

/* Counters to -1 and both streams at bit address 0: the next decode gives
 * word 0. */
TRV_API void ExtractorPositionReset(ExtractorContext *ctx);

/* After a translation whose decode failed or was broken off: advances both
 * counters and puts the streams back at their `start`. Returns 0,
 * kTrvErrNullArg or the positioning failure. */
TRV_API int ExtractorRestoreAfterBreakTranslation(ExtractorContext *ctx);

/* *out = the headword number of word `index` from the "Ihvl" stream.
 * Returns 0; kTrvErrNullArg; kTrvErrNoHeadwordIndex; kTrvErrIndexRange with
 * *out = -1 for an index outside 0..wordCount-1; kTrvErrDictBadAddress; the
 * container's code. */
TRV_API int ExtractorGetHeadwordIndex(ExtractorContext *ctx, int32_t index, int32_t *out);

/* Checks that a translation address (and from version 615 a word address)
 * lies inside an existing page. Returns 0, kTrvErrNullArg, the container's
 * code, or kTrvErrBadJump (also recorded in the error list). */
TRV_API int ExtractorTestJump(ExtractorContext *ctx, uint32_t translationAddress, uint32_t wordAddress);

/* ---- Translations, links, secondary index --------------------------------- */

/* Decodes one link piece with a link tree (flag and room as in
 * ExtractorDecodeTree). Types 1 and 2 read a word number (linkIndexBits
 * bits) and, when flag is 1, write that word of this dictionary (ctx's
 * position, counters and word kept) or of the pair dictionary; 3 the current
 * word; 4, 5, 6 the next Roman, decimal and letter item numbers (counters in
 * ctx->linkCounters); others the empty text. Returns 0, kTrvErrNullArg, the
 * container's code, kTrvErrIndexRange (word number at or past the word
 * count), kTrvErrNoPair (type 2 without a pair context),
 * kTrvErrDictTextOverflow, or the nested decode's codes. */
TRV_API int ExtractorDecodeLink(ExtractorContext *ctx, ResourceHandle *tree, CompressedData *stream, uint8_t *out,
                                int32_t flag);

/* Steps to the next secondary-index item (text, value range, UTF-16 text).
 * Returns 0, kTrvErrNullArg, kTrvErrNoSecondaryIndex, the container's code,
 * kTrvErrDictBadPrefix or kTrvErrDictTextOverflow. */
TRV_API int ExtractorGetNextSI(ExtractorContext *ctx);

/* Makes item `index` current. Returns 0, kTrvErrNullArg,
 * kTrvErrNoSecondaryIndex, kTrvErrIndexRange (outside 0..secondaryCount-1)
 * or the stepping codes. */
TRV_API int ExtractorGetSIByIndex(ExtractorContext *ctx, int32_t index);

/* Makes the first item whose text is not before text (collation order of
 * ctx->compareTable) current, the last item when all are before it; the
 * empty text selects item 0. Returns as ExtractorGetSIByIndex. */
TRV_API int ExtractorGetSIByText(ExtractorContext *ctx, const uint16_t *text);

/* Each non-null output receives secondaryIndex, secondaryTextW and
 * valueCount. Returns 0, kTrvErrNullArg, kTrvErrNoSecondaryIndex or
 * kTrvErrIndexRange (no current item). */
TRV_API int ExtractorGetCurrentSI(ExtractorContext *ctx, int32_t *index, const uint16_t **text, int32_t *count);

/* *out = the word number that is value `number` of the current item.
 * Returns 0, kTrvErrNullArg, kTrvErrNoSecondaryIndex, kTrvErrIndexRange (no
 * current item, or number not below valueCount), kTrvErrDictBadAddress or
 * the container's code. */
TRV_API int ExtractorGetCurrentSIValue(ExtractorContext *ctx, int32_t number, int32_t *out);

/* *out = the value count of any item. Returns 0, kTrvErrNullArg,
 * kTrvErrNoSecondaryIndex, kTrvErrDictBadAddress or the container's code. */
TRV_API int ExtractorGetSICount(ExtractorContext *ctx, int32_t index, int32_t *out);

/* Recognises a meta-item reference in a UTF-16 piece: a text starting with
 * "<" (not "</") that holds, after its tag name, ID= and (after an optional
 * quotation mark) IMG- and four hexadecimal digits. Both outputs are set to 0
 * first; for a reference *type = "IMG-" (0x494D472D) and *number = the
 * digits' value. Returns 0 (also for no reference), kTrvErrNullArgument, or
 * kTrvErrBadHex when the digits cannot be read. */
TRV_API int ExtractorGetMetaResourceInfo(const uint16_t *text, uint32_t *type, uint16_t *number);

TRV_END_DECLS

#endif
