/* Dictionary merger: up to 32 open dictionaries of one language pair
 * (tarvik/decoder.h) presented as one sorted word list, with an index cache,
 * positioning by index and by text, wildcard and fuzzy search, translations
 * per member dictionary, filters and language tests.
 *
 * Merged order. Every (dictionary, word) pair counts once: the merge has as
 * many words as its dictionaries together, and a headword found in k
 * dictionaries occupies k consecutive merged indexes. The group list orders
 * the dictionaries by their current words; dictionaries whose current words
 * are equal form one group (bit d of a 32-bit mask stands for dictionary d);
 * group 0 is the current headword, reported with the word of its
 * lowest-indexed member. Words compare by the merge's sort table, ties by
 * exact letters (the second sort table in a Unicode merge), so words that
 * collate alike but differ in their letters are neighbouring headwords.
 *
 * Modes. A merge in Unicode mode collates UTF-16 words with a merged wide
 * compare table and serves the W operations; a merge in byte mode collates
 * byte words with dictionary 0's byte compare table and serves the others;
 * a merged-list operation of the other mode returns kTrvErrUnicodeDict (its
 * table has another layout).
 *
 * Ownership. The caller owns the MergeContext and passes it to every call.
 * MergeInit clears it and allocates every buffer and the index cache once;
 * MergeAddDictionary opens each member into the context's dictionaries
 * array; MergeClose closes them and frees everything. Words handed out point
 * into the context (result words) or a member dictionary and stay valid
 * until the next operation on the merge. Stepping allocates nothing (a
 * positioning that jumps may load the pages it lands on). A merge is used by
 * one thread at a time; different merges are independent.
 *
 * Readiness. The merged-list operations (stepping, positioning, search,
 * translations, filters) need a ready merge: every one of its n dictionaries
 * added. Before that they return kTrvErrMergeNotReady.
 *
 * All functions return 0 or a code of tarvik/errors.h unless said
 * otherwise; codes of the decoder pass through unchanged. */
#ifndef TARVIK_MERGE_H
#define TARVIK_MERGE_H

#include "tarvik/api.h"
#include "tarvik/container.h"
#include "tarvik/decoder.h"

#define TRV_MERGE_MAX_DICTIONARIES 32
#define TRV_MERGE_WORD_UNITS 4096        /* result words and each current-word buffer, per dictionary of the merge */
#define TRV_MERGE_CACHE_CAPACITY 1000    /* cache entries */
#define TRV_MERGE_CACHE_WORD_BYTES 20    /* byte-word budget of one dictionary in a cache entry */
#define TRV_MERGE_CACHE_WORDW_BYTES 40   /* UTF-16 budget of one dictionary in a cache entry (20 units) */
#define TRV_MERGE_SYMBOL_BITMAP_BYTES 8192 /* one bit per UTF-16 code unit */

struct FuzzySearchContext;

TRV_PACK_BEGIN
/* One saved merge position of the index cache. The arrays and word slices
 * are made once by MergeCacheInit. */
typedef struct MergeCacheEntry {
  uint32_t *firstAddresses;  /* n: articleStream start (secondary list: where the item began) */
  uint32_t *secondAddresses; /* n: wordStream start (used from version 615) */
  int32_t *indexes;          /* n: each dictionary's active-list current index */
  int32_t mergedIndex;       /* the merge's current index at save time */
  uint8_t *words;            /* n x 20 bytes of the word pool: the current byte words, one after the other */
  uint16_t *wordsW;          /* n x 20 units of the wide pool (Unicode mode) */
  uint16_t translationCount; /* the merge's number of translations at save time */
  uint32_t groups[TRV_MERGE_MAX_DICTIONARIES]; /* the group list (first n used) */
} MergeCacheEntry;

/* The merge context. Fields marked borrowed point into a member dictionary. */
typedef struct MergeContext {
  ExtractorContext *dictionaries; /* n member contexts, owned */
  void *sortTable;                /* byte mode: dictionary 0's "COMP" 0 data (borrowed); Unicode: merged wide table */
  uint32_t sortTableSize;
  void *secondSortTable; /* Unicode mode: merged second wide table, or null */
  uint32_t secondSortTableSize;
  uint8_t *thisSymbols;      /* byte mode: 256 bytes, 1 where any dictionary's symbol set has the byte */
  uint8_t *pairSymbols;      /* byte mode: the same from the pair dictionaries, or null */
  uint8_t *thisSymbolBitmap; /* Unicode mode: 8192 bytes, bit u of the UTF-16 code unit u */
  uint8_t *pairSymbolBitmap; /* Unicode mode: the same from the pair dictionaries, or null */
  uint8_t *resultWord;       /* 4096 bytes: the word the byte operations return */
  uint16_t *resultWordW;     /* 4096 units: the word the W operations return */
  const void *thisUnicodeTable; /* ANSI-to-Unicode table ("UNIC" 0 data), borrowed */
  const void *pairUnicodeTable; /* "UNIC" 1 data of the same dictionary, borrowed */
  uint8_t **currentWords;       /* n pointers to byte buffers of 4096 x n bytes: dictionary d's current word */
  uint16_t **currentWordsW;     /* n pointers to UTF-16 buffers of 4096 x n units */
  uint32_t *groups;             /* n group masks */
  int32_t currentIndex;         /* merged index of the current group; -1 before the first word */
  int32_t wordCount;            /* words of all dictionaries' active lists */
  uint16_t dictionaryCount;     /* n */
  uint16_t addedCount;          /* dictionaries opened so far */
  uint16_t translationCount;    /* members of group 0 */
  TranslationCallback callback; /* given to every member at open */
  void *callbackData;
  uint32_t thisLanguage; /* four-letter language codes the members must have */
  uint32_t pairLanguage;
  const char *path;     /* folder of the dictionaries, borrowed */
  uint8_t isUnicode;    /* 0 byte mode, otherwise Unicode mode */
  uint8_t directTable;  /* non-zero: merged wide tables in the direct lookup mode; MergeInit sets 0 */
  uint8_t *fetched;     /* n bytes of work space of a step */
  uint16_t *searchLow;  /* n: work space of the quick-access point search */
  uint16_t *searchMiddle;
  uint16_t *searchHigh;
  /* The index cache. */
  uint8_t *cacheWords;   /* word pool: 1000 x n x 20 bytes */
  uint16_t *cacheWordsW; /* wide word pool: 1000 x n x 20 units */
  uint32_t cacheCapacity;
  uint32_t cacheUsed;
  MergeCacheEntry *cacheEntries; /* 1000 entries; 0 .. used-1 valid, 0 the most recently used */
} MergeContext;

/* A frozen position of the merged list (MergeGetCurrentState). */
typedef struct MergeState {
  uint32_t *groups;     /* copy of the group list, n masks */
  int32_t *indexes;     /* n: each dictionary's active-list current index */
  int32_t currentIndex; /* the merge's current index */
} MergeState;
TRV_PACK_END

#ifdef __cplusplus
#define TRV_MERGE_P TRV_PTR_SIZE
static_assert(sizeof(MergeCacheEntry) == 5 * TRV_MERGE_P + 134, "MergeCacheEntry is packed");
static_assert(offsetof(MergeCacheEntry, groups) == 5 * TRV_MERGE_P + 6, "groups follow translationCount");
static_assert(offsetof(MergeContext, currentIndex) == 14 * TRV_MERGE_P + 8, "currentIndex follows groups");
static_assert(offsetof(MergeContext, callback) == 14 * TRV_MERGE_P + 22, "callback follows translationCount");
static_assert(offsetof(MergeContext, path) == 16 * TRV_MERGE_P + 30, "path follows pairLanguage");
static_assert(offsetof(MergeContext, fetched) == 17 * TRV_MERGE_P + 32, "fetched follows directTable");
static_assert(offsetof(MergeContext, cacheWords) == 21 * TRV_MERGE_P + 32, "the cache follows the work arrays");
static_assert(sizeof(MergeContext) == 24 * TRV_MERGE_P + 40, "MergeContext is packed");
static_assert(sizeof(MergeState) == 2 * TRV_MERGE_P + 4, "MergeState is packed");
#undef TRV_MERGE_P
#endif

/* Receives the headwords of a wildcard walk: (dictionary index of the
 * headword's first member, merged index, the word when it matches or null
 * when not, user data). A non-zero result ends the walk with that code. */
typedef int (*MergeSearchCallback)(int32_t dictionaryIndex, int32_t mergedIndex, const void *word, void *user);

TRV_BEGIN_DECLS

/* ---- Lifecycle ------------------------------------------------------------ */

/* Clears ctx and prepares a merge of count dictionaries (1 to 32) of the
 * language pair (thisLanguage, pairLanguage), opened from path (not copied:
 * it must outlive ctx) with callback and callbackData, in Unicode mode when
 * unicode is non-zero. Allocates the result words, the member array, the
 * group list, the current-word buffers, the work arrays and the index cache.
 * Returns 0; kTrvErrTooManyDictionaries (count 0 or above 32; ctx left cleared);
 * kTrvErrNoMemory (what was allocated stays for MergeClose). */
TRV_API int MergeInit(MergeContext *ctx, uint32_t count, TranslationCallback callback, void *callbackData,
                      const char *path, uint32_t thisLanguage, uint32_t pairLanguage, uint8_t unicode);

/* Opens dictionary `identifier` (path + identifier + ".prc") into the next
 * slot with its pair dictionary; an identifier of 0xFFFFFFFF opens nothing.
 * A member must have the merge's language and either its pair language or
 * none (pair language equal to its own). The call that adds the n-th
 * dictionary finalises the merge: merged compare tables, symbol tables, the
 * ANSI-to-Unicode tables of a member of exactly the merge's pair, the word
 * count. Returns 0; kTrvErrNullContext; kTrvErrMergeFull (all n added);
 * the decoder's codes (slot closed, count unchanged: the slot takes the next
 * attempt); kTrvErrUnicodeDict (a Unicode dictionary in a byte merge);
 * kTrvErrLanguageMismatch; kTrvErrNoPairMatch (finalisation: no member has
 * exactly the merge's pair, or, in byte mode, none of them has both code
 * pages); kTrvErrNoMemory. */
TRV_API int MergeAddDictionary(MergeContext *ctx, uint32_t identifier);

/* Closes the added dictionaries in index order; the first failing close is
 * returned at once with nothing freed. Then frees everything and clears ctx.
 * Returns 0 (a null ctx too). */
TRV_API int MergeClose(MergeContext *ctx);

/* Builds merged wide compare table `which` (0 primary, 1 second) from every
 * member's table (Unicode mode); the second table exists only when
 * dictionary 0 has one. Returns 0, kTrvErrNoMemory or the compare-table
 * builder's codes. */
TRV_API int MergeCreateUnicodeCompareTable(MergeContext *ctx, int32_t which);

/* ---- Index cache storage ------------------------------------------------ */

/* Allocates the 1000 entries and both word pools (called by MergeInit).
 * Returns 0 or kTrvErrNoMemory. */
TRV_API int MergeCacheInit(MergeContext *ctx);
/* Frees the cache and clears its fields. */
TRV_API void MergeCacheClose(MergeContext *ctx);
/* Empties the cache; the entries keep their memory. */
TRV_API void MergeCacheClear(MergeContext *ctx);

/* ---- Snapshot --------------------------------------------------------------- */

/* *out = a new MergeState holding the group list, every dictionary's
 * active-list index and the current index. Returns 0, kTrvErrNullContext
 * (*out null), kTrvErrNullArg (null out), kTrvErrNoMemory (*out null). */
TRV_API int MergeGetCurrentState(MergeContext *ctx, MergeState **out);
/* Frees a state; null does nothing. */
TRV_API void MergeFreeState(MergeState *state);

/* ---- Getters (a null ctx gives 0, -1 for the index, or null) ------------- */

TRV_API int32_t MergeGetNumberOfWords(MergeContext *ctx);
TRV_API int32_t MergeGetCurrentIndex(MergeContext *ctx);
TRV_API uint32_t MergeGetNumberOfTranslation(MergeContext *ctx);
TRV_API const void *MergeGetSortTable(MergeContext *ctx);
TRV_API const void *MergeGetCMPTable(MergeContext *ctx);
TRV_API const void *MergeGetSecondSortTable(MergeContext *ctx);
TRV_API const uint8_t *MergeGetThisSymbolTable(MergeContext *ctx);
TRV_API const uint8_t *MergeGetPairSymbolTable(MergeContext *ctx);
/* which 0: this ANSI-to-Unicode table, 1: the pair table; else null. */
TRV_API const void *MergeGetUnicodeTable(MergeContext *ctx, int32_t which);
/* The member context for index < added count, else null. */
TRV_API ExtractorContext *MergeGetDictionary(MergeContext *ctx, uint32_t index);
/* The member's header names (tarvik/decoder.h); null for index >= n. */
TRV_API const uint8_t *MergeGetDictionaryFullName(MergeContext *ctx, uint32_t index);
TRV_API const uint8_t *MergeGetDictionaryName(MergeContext *ctx, uint32_t index);
TRV_API const uint8_t *MergeGetDictionaryThematicName(MergeContext *ctx, uint32_t index);
TRV_API const uint8_t *MergeGetDictionaryAuthorName(MergeContext *ctx, uint32_t index);
TRV_API const uint8_t *MergeGetDictionarySiteName(MergeContext *ctx, uint32_t index);
/* 111, 104, the decoder's build and its bounds of dictionary versions. */
TRV_API uint32_t MergeGetMergeBuild(void);
TRV_API uint32_t MergeGetInterfaceVersion(void);
TRV_API uint32_t MergeGetDecoderBuild(void);
TRV_API uint32_t MergeGetMinimalDictionaryVersion(void);
TRV_API uint32_t MergeGetMaximalDictionaryVersion(void);

/* *out = the member's language, pair language, identifier or pair
 * identifier. Returns 0, kTrvErrNullContext, kTrvErrNullArg (null out) or
 * kTrvErrDictionaryIndex (index >= n). */
TRV_API int MergeGetThisLanguage(MergeContext *ctx, uint32_t index, uint32_t *out);
TRV_API int MergeGetPairLanguage(MergeContext *ctx, uint32_t index, uint32_t *out);
TRV_API int MergeGetDictID(MergeContext *ctx, uint32_t index, uint32_t *out);
TRV_API int MergeGetPairDictID(MergeContext *ctx, uint32_t index, uint32_t *out);

/* ---- Pass-through to one member (kTrvErrNullContext, kTrvErrDictionaryIndex,
 * else the decoder's result) ---------------------------------------------- */

/* ExtractorGetResource on the member; number taken as 16 bits.
 * kTrvErrNullArg for a null res first. */
TRV_API int MergeGetResource(MergeContext *ctx, uint32_t index, ResourceHandle *res, uint32_t type, uint32_t number);
/* The same on the first member whose identifier is dictId; none: res
 * cleared, kTrvErrIdMismatch. */
TRV_API int MergeGetResourceByDictID(MergeContext *ctx, uint32_t dictId, ResourceHandle *res, uint32_t type,
                                     uint32_t number);
TRV_API int MergeReleaseResource(ResourceHandle *res);
TRV_API int MergeGetDictionaryVersion(MergeContext *ctx, uint32_t index, uint8_t *out);
TRV_API int MergeGetUnicodeString(MergeContext *ctx, uint32_t index, uint32_t language, uint32_t kind,
                                  uint16_t *destination, uint32_t room, uint32_t *found);
/* ExtractorSetSpeedUp on every member; returns the last one's result. */
TRV_API int32_t MergeSetSpeedUp(MergeContext *ctx, int32_t value);

/* ---- Merged error list: dictionary 0's errors first, then 1's, ... ------ */

/* Clears every member's list. Returns 0, kTrvErrNullArgument or the first
 * failing decoder result. */
TRV_API int MergeClearError(MergeContext *ctx);
/* Errors of all members (16 bits); 0 for a null ctx. */
TRV_API uint16_t MergeGetNumberOfError(MergeContext *ctx);
/* Error `number` of the merged list into *code, with its member's
 * identifier and index (both optional). Returns 0, kTrvErrNullArgument
 * (null ctx or code) or kTrvErrErrorNumber (beyond all errors). */
TRV_API int MergeGetErrorCode(MergeContext *ctx, uint32_t number, uint16_t *code, uint32_t *dictId,
                              uint32_t *dictIndex);

/* ---- Index cache ------------------------------------------------------------ */

/* Delta: 25 x n up to n = 3, else 200. Covering: 50 x n. 0 for a null ctx. */
TRV_API uint32_t MergeCacheDelta(MergeContext *ctx);
TRV_API uint32_t MergeCacheCovering(MergeContext *ctx);
/* 1 when no saved position lies within Delta below index (saving would
 * help), else 0. *entry = the entry to restore: the first within Delta, else
 * the highest within Covering, else -1. Near the start (index <= Delta) the
 * cache is not consulted: 0 and -1. */
TRV_API int MergeCacheTestForIndex(MergeContext *ctx, int32_t index, int32_t *entry);
/* Saves the current position when MergeCacheTestForIndex(index) gives 1;
 * returns MergeCacheSaveCurrent's result, else 0. */
TRV_API int MergeCacheTestAndAdd(MergeContext *ctx, int32_t index);
/* 0 saved (as entry 0; a full cache drops its last entry), 1 not saved: the
 * current words exceed 20 bytes (units) per dictionary together, 2 no cache. */
TRV_API int MergeCacheSaveCurrent(MergeContext *ctx);
/* Restores entry k (it becomes entry 0). Returns 0, kTrvErrCacheEntry (k
 * not below used) or the decoder's positioning and stepping codes. */
TRV_API int MergeCacheGotoForIndex(MergeContext *ctx, int32_t k);

/* ---- Merged word list ------------------------------------------------------ */

/* Places member index by its current word into the group list. */
TRV_API void MergeInsertDictionaryW(MergeContext *ctx, uint32_t index);
TRV_API void MergeInsertDictionary(MergeContext *ctx, uint32_t index);

/* Steps to the next headword; *out = the wide result word (byte result word),
 * null on failure. Returns 0, kTrvErrIndexRange (past the end),
 * kTrvErrNoWordLeft (no dictionary has a word left) or decoder codes. */
TRV_API int MergeGetNextWordW(MergeContext *ctx, const uint16_t **out);
TRV_API int MergeGetNextWord(MergeContext *ctx, const uint8_t **out);

/* Positions the merge so that merged index belongs to group 0. *count (when
 * given) = its number of translations; *out = the result word when index is
 * the group's first merged index, null when it lies inside the group.
 * Returns 0, kTrvErrIndexRange, or stepping and decoder codes. */
TRV_API int MergeGetWordByIndexW(MergeContext *ctx, int32_t index, uint16_t *count, const uint16_t **out);
TRV_API int MergeGetWordByIndex(MergeContext *ctx, int32_t index, uint16_t *count, const uint8_t **out);

/* *out = the merged index from which exactly count headwords remain (0 when
 * the merge has fewer words). Unicode mode. */
TRV_API int MergeGetLastIndexWithoutEnd(MergeContext *ctx, int32_t count, int32_t *out);

/* ---- Merged search ------------------------------------------------------------ */

/* Positions at the first headword not below query (sort table alone), the
 * last headword when every one is below it; the empty query at index 0.
 * *out = the wide (byte) result word, null when no dictionary has a word
 * left. Returns 0, kTrvErrNullArgument (null query), kTrvErrNoMemory, or
 * positioning and decoder codes. */
TRV_API int MergeGetWordByTextW(MergeContext *ctx, const uint16_t *query, const uint16_t **out);
TRV_API int MergeGetWordByText(MergeContext *ctx, const uint8_t *query, const uint8_t **out);

/* As MergeGetWordByTextW, then prefers the headword equal to query letter
 * for letter among those that collate alike (compared up to the first TAB).
 * *count (may be null): 1 for an exact match; else the number of headwords
 * sharing the query's first part (the list ends on the last of them); else
 * the number of collation-equal headwords stepped over (the list ends on the
 * first found). */
TRV_API int MergeGetWordByText_SmartW(MergeContext *ctx, const uint16_t *query, const uint16_t **out,
                                      int32_t *count);
/* The byte form, whole words, without a count. */
TRV_API int MergeGetWordByText_Smart(MergeContext *ctx, const uint8_t *query, const uint8_t **out);

/* Walks every headword and calls callback for each: with the word when the
 * pattern matches (either part, split at the first TAB, case ignored; the
 * byte form: the whole word, exact), else with null. A plain text matches
 * words containing it; "text" between double quotes the whole word; a
 * quote at one end anchors that end. "*" any run, "?" one character.
 * Returns 0, kTrvErrNoMemory, the callback's non-zero code, or positioning
 * codes. */
TRV_API int MergeSearchTextW(MergeContext *ctx, const uint16_t *pattern, MergeSearchCallback callback, void *user);
TRV_API int MergeSearchText(MergeContext *ctx, const uint8_t *pattern, MergeSearchCallback callback, void *user);

/* Wildcard match of a whole text: 1 match, 0 no match. The caseless form
 * also pairs ASCII, Cyrillic and Greek case partners and units of equal
 * mass in the merge's sort table. */
TRV_API int MergeCompareStrings(MergeContext *ctx, const uint8_t *pattern, const uint8_t *text);
TRV_API int MergeCompareStringsW(MergeContext *ctx, const uint16_t *pattern, const uint16_t *text);
TRV_API int MergeCompareStringsCaselessW(MergeContext *ctx, const uint16_t *pattern, const uint16_t *text);

/* Runs ExtractorFuzzySearch on every member in index order (progress data:
 * the member's index as a pointer-sized integer; index offset: the words of
 * the members before it), then positions the list at " ". Returns 0,
 * kTrvErrNullContext, kTrvErrNullArg (null state) or the first member's
 * failure. */
TRV_API int MergeFuzzySearch(MergeContext *ctx, struct FuzzySearchContext *state, int32_t packedRequired,
                             FuzzyProgress progress, void *user);

/* ---- Translations and additional entries -------------------------------- */

/* The dictId of the member holding translation j of the current headword;
 * 0 when out of range. */
TRV_API uint32_t MergeGetDictIDByTranslationIndex(MergeContext *ctx, uint32_t j);
/* Positions at merged index and *dictId = the member it denotes. Returns 0,
 * kTrvErrIndexRange (*dictId 0), kTrvErrTranslationRange or positioning
 * codes. */
TRV_API int MergeTestWord(MergeContext *ctx, int32_t index, uint32_t *dictId);
/* Delivers translation j of the current headword to the callback; *dictIndex
 * (optional) = its member. Returns 0, kTrvErrNullContext,
 * kTrvErrTranslationRange, kTrvErrNoWordLeft or decoder and callback codes. */
TRV_API int MergeGetCurrentTranslation(MergeContext *ctx, uint32_t j, uint32_t *dictIndex);
/* The same for the headword frozen in state; the member's reading position
 * is restored afterwards. kTrvErrNullState for a null state. */
TRV_API int MergeGetTranslation(MergeContext *ctx, const MergeState *state, uint32_t j, uint32_t *dictIndex);
/* The member's information count; -1 for a null ctx or index >= n. */
TRV_API int32_t MergeGetNumberOfAdditionalEntries(MergeContext *ctx, uint32_t index);
/* Delivers information text k (8 bits) of the member to the callback. */
TRV_API int MergeGetAdditionalEntryW(MergeContext *ctx, uint32_t index, uint32_t k);
TRV_API int MergeGetAdditionalEntry(MergeContext *ctx, uint32_t index, uint32_t k);
/* *out = the name of information k of the member in the wide (byte) result
 * word; the member's current word is kept. */
TRV_API int MergeGetAdditionalWordW(MergeContext *ctx, uint32_t index, uint32_t k, const uint16_t **out);
TRV_API int MergeGetAdditionalWord(MergeContext *ctx, uint32_t index, uint32_t k, const uint8_t **out);

/* ---- Filters and language tests ------------------------------------------- */

/* *out = the last member's filter state. kTrvErrNullContext, kTrvErrNullArgument. */
TRV_API int MergeGetFilterState(MergeContext *ctx, int32_t *out);
/* Applies *state to every member, recounts the words and empties the cache
 * and the group list (the next positioning starts afresh on the new lists;
 * the current index stays). */
TRV_API int MergeSetFilterState(MergeContext *ctx, const int32_t *state);
/* Lets every member choose its filter state from text; *changed = 1 when
 * any changed (the merge is then recounted and its cache emptied). */
TRV_API int MergeDoFilter(MergeContext *ctx, const uint16_t *text, int32_t *changed);
/* *out = the input type of the filter state: "chin" 0 or 5, "japa" 0;
 * otherwise unchanged. */
TRV_API int MergeGetLanguageTypeByFilter(MergeContext *ctx, uint8_t *out);
/* Characters of text belonging to the language of side (0 this language,
 * else the pair language), or -1 without ctx, text or the side's table. */
TRV_API int32_t MergeTestStringForLanguageW(MergeContext *ctx, const uint16_t *text, int32_t side);
TRV_API int32_t MergeTestStringForLanguage(MergeContext *ctx, const uint8_t *text, int32_t side);

TRV_END_DECLS

#endif
