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
 * Speed. An open context maps its file read-only and reads its stream pages
 * there, and searches start from the file's dense sample points ("Qsub",
 * "Isub") where it has them; the answers are those of reading through the
 * container. Replace a dictionary that is open by writing a new file and
 * renaming it over the old one (as the compiler does): a file shortened in
 * place under an open context is outside the mapping's reach and stops the
 * process. The stream pages (CompressedData) then hold no blocks of their
 * own: release them with ExtractorCloseCompressedData or trvCloseResource,
 * never MemPtrFree.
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

/* ---- Fuzzy search over the word list ---- */

struct FuzzySearchContext;

/* Progress of a fuzzy walk over the word list: (progress data, index offset
 * + word number, 0, user data) after each word. A non-zero return ends the
 * walk with that code. */
typedef int (*FuzzyProgress)(void *data, int32_t index, int32_t reserved, void *user);

/* Offers every word of the dictionary to a fuzzy search (tarvik/fuzzy.h),
 * tagged with ctx->dictId. A dictionary with a packed word list is walked
 * through FuzzySearchByZLIBWordlist (no progress calls; the stop flag is not
 * read). Otherwise words 0 .. wordCount-1 of the main list are decoded in
 * order until the state's stop flag is found set before a word: a UTF-16
 * search scores each half of a word split at its first TAB (StrWSplitByDelimiter)
 * and records the whole word, then calls progress when given; a byte search
 * scores the word (no progress calls). Returns 0; kTrvErrNullContext (null
 * ctx); kTrvErrNullArg (null state); kTrvErrNoPackedList (packedRequired set
 * and no packed list); kTrvErrNoMemory; the decoding codes; the progress
 * function's own code; FuzzySearchByZLIBWordlist's codes. */
TRV_API int ExtractorFuzzySearch(ExtractorContext *ctx, struct FuzzySearchContext *state, int32_t packedRequired,
                                 void *progressData, int32_t indexOffset, FuzzyProgress progress, void *user);

/* ---- Search by text, information, filters ---- */

/* Quick-access entries. The searches use the low 16 bits of
 * quickIndexCount (of secondaryQuickCount for the "Iqat" entries) as the
 * entry count. While filterState is set, ExtractorQAGetItemIndex,
 * ExtractorQAGetItemTextW and ExtractorJumpByQAIndex (types other than 1)
 * work on the "Iqat" entries of the secondary index instead. */

/* *out = the word number of entry k (the item number of "Iqat" entry k
 * while filterState is set). Returns 0, kTrvErrNullArg, kTrvErrIndexRange
 * (k outside the entries; *out unwritten) or kTrvErrNoSecondaryIndex. */
TRV_API int ExtractorQAGetItemIndex(ExtractorContext *ctx, int32_t k, int32_t *out);

/* Copies the 8-byte text of entry k as StrNCopy(destination, text, room)
 * does (destination: room bytes; the text is cut at 8 bytes). Returns 0,
 * kTrvErrNullArg, kTrvErrIndexRange or kTrvErrUnicodeDict (a Unicode
 * dictionary's texts are UTF-16; nothing written). */
TRV_API int ExtractorQAGetItemText(ExtractorContext *ctx, int32_t k, uint8_t *destination, uint32_t room);

/* The text of entry k in UTF-16, at most 8 units, terminated, into a
 * destination of room bytes (18 hold any entry text): the "Iqat" text while
 * filterState is set, the UTF-16 text of a Unicode dictionary, else the
 * bytes through code page 0 (ExtractorOldQATextToUnicode). Returns 0,
 * kTrvErrNullArg, kTrvErrIndexRange, kTrvErrNoSecondaryIndex, or
 * kTrvErrNoRoom (the units that fit written, terminated). */
TRV_API int ExtractorQAGetItemTextW(ExtractorContext *ctx, int32_t k, uint16_t *destination, uint32_t room);

/* The text of a quick-access entry (8 bytes, or 8 UTF-16 units in a Unicode
 * dictionary; shorter texts end at a 0) in UTF-16 into a destination of
 * room bytes, terminated: copied in a Unicode dictionary, otherwise
 * converted through code page 0 (widened as Latin-1 without one). At most
 * 8 bytes or units of source are read. Returns 0, kTrvErrNullArg or
 * kTrvErrNoRoom (the units that fit written, terminated). */
TRV_API int ExtractorOldQATextToUnicode(ExtractorContext *ctx, const void *source, uint16_t *destination,
                                        uint32_t room);

/* The UTF-16 form of ExtractorGetWordByIndex: *out = ctx->wordW. While
 * filterState is set and type is not 4, index numbers the secondary index:
 * the item is made current (ExtractorGetSIByIndex) and *out = its text;
 * with type 1 the item's first value names the word that is then decoded
 * with its translation (*out = wordW). Returns as ExtractorGetWordByIndex,
 * plus the codes of the secondary index. */
TRV_API int ExtractorGetWordByIndexW(ExtractorContext *ctx, int32_t index, int32_t type, const uint16_t **out);

/* Positions the decoder just before the word of entry k (k = -1: before word
 * 0, word and wordW emptied), so that the next decode yields that word.
 * From version 615 only types 1 and 3 also position the translation stream;
 * with other types it stays where it is, and so does articleIndex, which
 * keeps telling where that stream stands. While filterState is set and type
 * is not 1, k is an "Iqat" entry and the secondary index is positioned
 * before its item. Returns 0, kTrvErrNullArg, kTrvErrIndexRange (k not -1
 * and outside the entries), kTrvErrNoSecondaryIndex, kTrvErrBadJump (an
 * address past its page, recorded) or the container's code. */
TRV_API int ExtractorJumpByQAIndex(ExtractorContext *ctx, int32_t k, int32_t type);

/* Jumps (ExtractorJumpByQAIndex with type) to the last entry not after text
 * (UTF-16, collation of ctx->compareTable), or, for a null text, to the last
 * entry whose word number is not above number; to -1 when the first entry is
 * after it already. The "Iqat" entries are searched when the jump will use
 * them (filterState set, type not 1). Returns the jump's result. */
TRV_API int ExtractorQAGoToNearest(ExtractorContext *ctx, const uint16_t *text, int32_t number, int32_t type);

/* Makes the first word not before text (bytes in the dictionary's code
 * page, collation of the "COMP" 0 byte table) the current word, the last
 * word when every word is before it; *out = ctx->word. The empty text gives
 * ExtractorGetWordByIndex(ctx, 0, type, out); otherwise type is not used and
 * the words are decoded with type 2. Returns 0, kTrvErrNullArgument (null
 * text, *out null), kTrvErrNullArg, kTrvErrUnicodeDict (a Unicode
 * dictionary), kTrvErrIndexRange (an empty list), kTrvErrBadJump or the
 * decoding codes (*out null on every failure). */
TRV_API int ExtractorGetWordByText(ExtractorContext *ctx, const uint8_t *text, int32_t type, const uint8_t **out);

/* The same for a UTF-16 text (collation of ctx->compareTable); *out =
 * ctx->wordW. While filterState is set the secondary item is selected
 * instead (ExtractorGetSIByText) and *out = ctx->secondaryTextW. Returns as
 * ExtractorGetWordByText without kTrvErrUnicodeDict, plus the codes of the
 * secondary index. */
TRV_API int ExtractorGetWordByTextW(ExtractorContext *ctx, const uint16_t *text, int32_t type, const uint16_t **out);

/* Language codes and dictionary strings. Dictionary string kinds: */
#define TRV_DICT_STRING_DESCRIPTION 0     /* extended header: the long description; else as 2 */
#define TRV_DICT_STRING_FULL_NAME 2
#define TRV_DICT_STRING_SHORT_NAME 3
#define TRV_DICT_STRING_THEMATIC_NAME 4
#define TRV_DICT_STRING_PAIR_NAME 5       /* else "English-Russian" from the default names */
#define TRV_DICT_STRING_SHORT_PAIR_NAME 6 /* else "En-Ru" */
#define TRV_DICT_STRING_LANGUAGE_NAME 7   /* else the default name of the language */
#define TRV_DICT_STRING_PAIR_LANGUAGE_NAME 8
#define TRV_DICT_STRING_AUTHOR_NAME 9
#define TRV_DICT_STRING_SITE_NAME 10
#define TRV_DICT_STRING_BYTES 128 /* room for any dictionary string with its terminator */

/* Writes the English name of a language code ("russ" -> "Russian"; 0 is
 * "English"): the whole name for length 0, else exactly length characters
 * (StrNCopy: a shorter name is zero-padded), then a terminator. Returns 0;
 * kTrvErrNullArgument (null destination); kTrvErrUnknownLanguageCode
 * (destination emptied); kTrvErrDestinationTooSmall when room is not 0 and
 * the length taken (length, or the name's for length 0) is not below room
 * (for a given length checked before the lookup). */
TRV_API int ExtractorGetDefaultLanguageName(uint32_t code, uint32_t length, uint8_t *destination, uint32_t room);

/* *out = ctx->language, pairLanguage, pairDictId. Returns 0 or
 * kTrvErrNullArgument. */
TRV_API int ExtractorGetThisLanguage(ExtractorContext *ctx, uint32_t *out);
TRV_API int ExtractorGetPairLanguage(ExtractorContext *ctx, uint32_t *out);
TRV_API int ExtractorGetPairDictID(ExtractorContext *ctx, uint32_t *out);

/* The header string of a kind (TRV_DICT_STRING_...) as bytes into a
 * destination of TRV_DICT_STRING_BYTES. Returns 0; kTrvErrNullArgument (null
 * ctx or destination, or no header loaded); kTrvErrUnknownStringKind (1 or
 * above 10; destination emptied); kTrvErrUnknownLanguageCode from the default
 * names of kinds 5 to 8. */
TRV_API int ExtractorGetDictString(ExtractorContext *ctx, uint32_t kind, uint8_t *destination);

/* The string of a kind from the first "LANG" record of the language,
 * copied with StrWNCopy into a destination of room bytes, *found = the
 * language; without such a record the header string
 * (ExtractorGetUnicodeDefault) and *found = 0. found may be null. Returns 0,
 * kTrvErrNullArgument, kTrvErrDictBadLang (the record lacks the kind's
 * string), kTrvErrUnknownStringKind (above 10) or the header string's
 * codes. */
TRV_API int ExtractorGetUnicodeString(ExtractorContext *ctx, uint32_t language, uint32_t kind, uint16_t *destination,
                                      uint32_t room, uint32_t *found);

/* The header string of a kind widened as Latin-1 (StrANSI2UnicodeDefault)
 * into a destination of room bytes; header is a loaded "HEAD" 0 (the
 * context's header). Returns 0, kTrvErrNullArgument, kTrvErrNoMemory or the
 * codes of ExtractorGetDictString. */
TRV_API int ExtractorGetUnicodeDefault(const ResourceHandle *header, uint32_t kind, uint16_t *destination,
                                       uint32_t room);

/* Text of this dictionary (UTF-8 in a Unicode dictionary, else the bytes of
 * code page 0) in UTF-16 into a destination of room bytes, terminated (cut
 * to fit). */
TRV_API void ExtractorStr2UTF16(ExtractorContext *ctx, const uint8_t *source, uint16_t *destination, uint32_t room);

/* Information texts ("INFO" 0 .. infoCount-1): a name line, then a body of
 * pieces led by style marks ("/" and two digits: that style; "/" and one
 * digit: the previous style, the digit dropped; "/" and another character:
 * the previous style; "//": one "/"; text before the first mark: style 1).
 * The previous style before the first piece is treeCount. */

/* The name line of information n (up to the first 0, CR or LF) into
 * ctx->word; the W form also into ctx->wordW (at most 255 units). Returns 0,
 * kTrvErrNullArg or kTrvErrNoInfo (n not below infoCount, or an empty
 * resource). */
TRV_API int ExtractorGetInfoName(ExtractorContext *ctx, int32_t n);
TRV_API int ExtractorGetInfoNameW(ExtractorContext *ctx, int32_t n);

/* Delivers the body of information n to ctx->callback: (ctx, null,
 * TRV_TRANSLATION_START), (ctx, piece, style) per piece, (ctx, null,
 * TRV_TRANSLATION_END). A non-zero result of any call ends the delivery and
 * is returned (kTrvErrStopDelivery too). The W form delivers UTF-16 pieces
 * (UTF-8 converted in a Unicode dictionary, else through the code page of
 * the tree the style names, code page 0 for a style that names no tree), a
 * piece of more than 4091 bytes in parts of at most 4091 bytes (whole UTF-8
 * characters). Without a callback nothing is delivered. Returns 0,
 * kTrvErrNullArg, kTrvErrNoInfo, kTrvErrNoMemory or the callback's code. */
TRV_API int ExtractorGetInfoText(ExtractorContext *ctx, int32_t n);
TRV_API int ExtractorGetInfoTextW(ExtractorContext *ctx, int32_t n);

/* From a database file alone (no context): opens path + identifier, reads
 * "HEAD" 0 and copies each field asked for (null outputs are skipped): the
 * pair identifier and language codes as stored, the word count, the names
 * into 64-byte (full, author, site) and 32-byte (short, thematic, both
 * language names) destinations, terminated. The language names come from
 * the extended header when the version is 616 or more or the header is
 * extended, else from the default names (empty for an unknown code). The
 * database is closed again in every case. Returns 0, kTrvErrNullArg (null
 * path), the container's codes, kTrvErrDictShortResource (a header shorter
 * than its version's layout) or kTrvErrIdMismatch. */
TRV_API int ExtractorGetDictionaryMainData(uint32_t identifier, uint32_t *pairIdentifier, uint8_t *fullName,
                                           uint8_t *shortName, uint8_t *thematicName, uint32_t *language,
                                           uint32_t *pairLanguage, uint32_t *wordCount, uint8_t *authorName,
                                           uint8_t *siteName, uint8_t *languageName, uint8_t *pairLanguageName,
                                           const char *path);

/* The full name only, into 64 bytes. Returns as above. */
TRV_API int ExtractorGetDictionaryFullName(uint32_t identifier, uint8_t *fullName, const char *path);

/* The dictionary's colour: no dictionary stores one, so every dictionary
 * reports black (0, 0, 0). Null outputs are skipped. Returns 0 or
 * kTrvErrNullArgument (null ctx). */
TRV_API int ExtractorGetRGB(ExtractorContext *ctx, uint8_t *red, uint8_t *green, uint8_t *blue);

/* Filters: which list the UTF-16 operations show (filterState: 0 the main
 * list, non-zero the secondary index), chosen from what the user typed, for
 * Japanese ("japa") and Chinese ("chin") dictionaries. A filter reads the
 * text up to its end or first TAB and decides by the first unit of class A
 * or B, passing over the others: Japanese A (Latin letters, kana U+3042 to
 * U+30FE) gives 0, B (U+3100 to U+FAFF) 1; Chinese B (U+3000 to U+FAFF) gives
 * 0, A (any other unit with a collation mass in ctx->compareTable) 1. A
 * text without such a unit keeps the current state. */

/* filterState = *state. Returns 0, kTrvErrNullContext or kTrvErrNullArgument. */
TRV_API int ExtractorSetFilterState(ExtractorContext *ctx, const int32_t *state);

/* Applies the filter of the dictionary's language to text (null: no unit)
 * and stores the state; *changed (when given) = 1 when it changed, else 0.
 * Other languages keep the state. Returns 0 or kTrvErrNullContext. */
TRV_API int ExtractorDoFilter(ExtractorContext *ctx, const uint16_t *text, int32_t *changed);

/* The state the text calls for, not stored (0 for a null ctx). */
TRV_API int32_t ExtrctorDoFilterForJapanese(ExtractorContext *ctx, const uint16_t *text);
TRV_API int32_t ExtrctorDoFilterForChinese(ExtractorContext *ctx, const uint16_t *text);

TRV_END_DECLS

#endif
