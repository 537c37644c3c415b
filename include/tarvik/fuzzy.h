/* Fuzzy search: finds the words closest to an inexactly typed pattern by the
 * optimal string alignment distance (Levenshtein with transpositions of
 * adjacent characters, each character in at most one edit), keeping the best
 * in a caller-owned context. Characters compare by exact byte or unit value.
 *
 * A search is: FuzzySearchInit or FuzzySearchInitW with the pattern (this
 * fixes byte or UTF-16 words for the whole search); any number of walks that
 * offer candidates (FuzzySearchCandidate / FuzzySearchCandidateW, the
 * dictionary walk ExtractorFuzzySearch of tarvik/decoder.h, or
 * FuzzySearchByZLIBWordlist over a dictionary's packed "WLST" list); reading
 * results[0 .. count-1] (or resultsW); FuzzySearchClose.
 *
 * Ownership. The context owns its result array from initialisation to
 * FuzzySearchClose. Initialising clears the record without releasing an
 * earlier array: close a context before initialising it again. The stop flag
 * is the one field another thread may write during a walk (a byte store; the
 * walk reads it before each word).
 *
 * Packed "WLST" list: resources "WLST" 0, 1, ... of the dictionary database,
 * joined, are two zlib header bytes (skipped) and raw deflate data (window up
 * to 32 KiB; the trailer is not read). Inflated, they are front-coded words:
 * a prefix P (a byte, or a little-endian 16-bit unit in a Unicode
 * dictionary), then the word's further characters, then a 0; the word is the
 * first P - 1 characters of the previous one followed by those characters.
 * Words run across inflated chunks and resources. The list is inflated in
 * window-sized chunks scanned in place; it never exists whole in memory.
 *
 * All lengths of words and patterns count the terminator. */
#ifndef TARVIK_FUZZY_H
#define TARVIK_FUZZY_H

#include "tarvik/api.h"
#include "tarvik/container.h"

#define TRV_FUZZY_WORD_UNITS 64     /* a result word or a pattern, terminator included */
#define TRV_FUZZY_MAX_LENGTH 63     /* longest pattern or candidate length (terminator counted) */
#define TRV_FUZZY_MATRIX_SIDE 64    /* the distance matrix is 64 x 64 */
#define TRV_FUZZY_NO_LIMIT 0xFFFFF  /* maximum distance that stands for "no limit" */
#define TRV_FUZZY_READER_UNITS 4096 /* the word buffers of the "WLST" reader */

struct ExtractorContext;

TRV_PACK_BEGIN
/* A result of a byte search. Bytes of word after its terminator are undefined. */
typedef struct FuzzyResult {
  uint8_t word[TRV_FUZZY_WORD_UNITS];
  int32_t distance;
  int32_t tag; /* the caller's number of the word's source: the dictId of its dictionary */
} FuzzyResult;

/* A result of a UTF-16 search. */
typedef struct FuzzyResultW {
  uint16_t word[TRV_FUZZY_WORD_UNITS];
  int32_t distance;
  int32_t tag;
} FuzzyResultW;

/* The fuzzy search context. Results 0 .. count-1 are sorted by ascending
 * distance; equal distances stand in the order they arrived. */
typedef struct FuzzySearchContext {
  FuzzyResult *results;   /* capacity entries (byte search), owned */
  FuzzyResultW *resultsW; /* capacity entries (UTF-16 search), owned */
  int32_t capacity;       /* the most results kept */
  int32_t count;          /* results held */
  int32_t maxDistance;    /* a candidate this far or farther is rejected; falls during a search */
  int32_t minDistance;    /* a candidate nearer than this is rejected; 0 after initialisation */
  /* matrix[i][j]: row = candidate position, column = pattern position; row
   * and column 0 hold 0 .. 63 from initialisation on. */
  int32_t matrix[TRV_FUZZY_MATRIX_SIDE][TRV_FUZZY_MATRIX_SIDE];
  uint8_t isWide;    /* 1: UTF-16 search, 0: byte search */
  uint8_t stop;      /* non-zero: the dictionary walk ends before its next word */
  uint8_t mergeFlag; /* set by the merged search; not read by this unit */
  uint8_t pattern[TRV_FUZZY_WORD_UNITS];
  uint16_t patternW[TRV_FUZZY_WORD_UNITS];
  int32_t patternLength;   /* characters + 1, at most 63 */
  uint8_t patternSet[256]; /* byte search: entry b is 1 when byte b is in the pattern */
} FuzzySearchContext;

/* Input state of the "WLST" inflater (FuzzyIn). */
typedef struct FuzzyInput {
  uint32_t nextResource;   /* "WLST" number to load next (low 16 bits used) */
  ResourceHandle resource; /* the "WLST" resource being inflated */
  struct ExtractorContext *dictionary;
} FuzzyInput;

/* Reader state of the "WLST" walk: the current inflated chunk and the word
 * being assembled, kept across chunks. */
typedef struct FuzzyReader {
  FuzzySearchContext *context; /* receives the candidates */
  uint8_t *chunk;              /* current chunk (byte lists) */
  uint16_t *chunkW;            /* current chunk (UTF-16 lists) */
  uint32_t chunkLength;        /* bytes, or units of a UTF-16 list */
  uint8_t *position;           /* next unread byte */
  uint16_t *positionW;         /* next unread unit */
  uint8_t resume;              /* 1: the chunk ended inside a word */
  uint8_t word[TRV_FUZZY_READER_UNITS];
  uint16_t wordW[TRV_FUZZY_READER_UNITS]; /* the UTF-16 word, or the UTF-16 form of word */
  uint32_t wordLength;                    /* characters assembled; once a word is complete, its length + 1 */
  struct ExtractorContext *dictionary;
} FuzzyReader;
TRV_PACK_END

#ifdef __cplusplus
#define TRV_FZ_P TRV_PTR_SIZE
static_assert(sizeof(FuzzyResult) == 72 && sizeof(FuzzyResultW) == 136, "result entries are packed");
static_assert(offsetof(FuzzySearchContext, capacity) == 2 * TRV_FZ_P, "capacity follows the arrays");
static_assert(offsetof(FuzzySearchContext, matrix) == 2 * TRV_FZ_P + 16, "matrix follows minDistance");
static_assert(offsetof(FuzzySearchContext, isWide) == 2 * TRV_FZ_P + 16400, "isWide follows matrix");
static_assert(offsetof(FuzzySearchContext, pattern) == 2 * TRV_FZ_P + 16403, "pattern follows the flags");
static_assert(offsetof(FuzzySearchContext, patternW) == 2 * TRV_FZ_P + 16467, "patternW follows pattern");
static_assert(offsetof(FuzzySearchContext, patternLength) == 2 * TRV_FZ_P + 16595, "patternLength follows patternW");
static_assert(sizeof(FuzzySearchContext) == 2 * TRV_FZ_P + 16855, "FuzzySearchContext is packed");
static_assert(offsetof(FuzzyInput, dictionary) == 2 * TRV_FZ_P + 8, "dictionary follows resource");
static_assert(sizeof(FuzzyInput) == 3 * TRV_FZ_P + 8, "FuzzyInput is packed");
static_assert(offsetof(FuzzyReader, chunkLength) == 3 * TRV_FZ_P, "chunkLength follows chunkW");
static_assert(offsetof(FuzzyReader, resume) == 5 * TRV_FZ_P + 4, "resume follows positionW");
static_assert(offsetof(FuzzyReader, wordW) == 5 * TRV_FZ_P + 4101, "wordW follows word");
static_assert(offsetof(FuzzyReader, dictionary) == 5 * TRV_FZ_P + 12297, "dictionary follows wordLength");
static_assert(sizeof(FuzzyReader) == 6 * TRV_FZ_P + 12297, "FuzzyReader is packed");
#undef TRV_FZ_P
#endif

TRV_BEGIN_DECLS

/* Clears ctx and prepares a byte (Init) or UTF-16 (InitW) search for pattern
 * with room for `capacity` results; a maxDistance of 0 stands for
 * TRV_FUZZY_NO_LIMIT. Returns 0; kTrvErrNullArg (null ctx or pattern);
 * kTrvErrNoMemory (the result array; ctx cleared but capacity kept);
 * kTrvErrPatternTooLong (63 characters or more; ctx cleared). A capacity
 * below 1 keeps no result. */
TRV_API int FuzzySearchInit(FuzzySearchContext *ctx, const uint8_t *pattern, int32_t capacity, int32_t maxDistance);
TRV_API int FuzzySearchInitW(FuzzySearchContext *ctx, const uint16_t *pattern, int32_t capacity, int32_t maxDistance);

/* Releases both result arrays and clears ctx. Returns 0 (a null ctx too). */
TRV_API int FuzzySearchClose(FuzzySearchContext *ctx);

/* Scores one candidate of `length` (characters + 1) and enters it when it is
 * among the best: before results farther away, after those as near. A
 * candidate longer than 63, as near as maxDistance or farther, nearer than
 * minDistance, or equal (as text) to a result of its distance is dropped; a
 * candidate that finds the list full of results as good sets maxDistance to
 * the last one's distance. The stored word is cut at length - 1 and
 * terminated. A null or too small ctx, word or length does nothing. */
TRV_API void FuzzySearchCandidate(FuzzySearchContext *ctx, const uint8_t *word, int32_t length, int32_t tag);

/* The same for a UTF-16 search. The result records display (displayLength)
 * when it is given, else word: a caller may score a part of an entry and
 * record the whole entry. A duplicate is a result of the same distance, the
 * same recorded text and the same tag. Both lengths must be at most 63. */
TRV_API void FuzzySearchCandidateW(FuzzySearchContext *ctx, const uint16_t *word, int32_t length,
                                   const uint16_t *display, int32_t displayLength, int32_t tag);

/* The distance between word and pattern (lengths with terminator), computed
 * in matrix: 64 x 64 int32 in row order, at any address (the context's
 * matrix), whose row 0 and column 0 hold 0, 1, 2, ... Returns -1, touching
 * nothing, for a null argument or a length outside 1 .. 64. */
TRV_API int32_t FuzzySearchSimple(const uint8_t *word, const uint8_t *pattern, int32_t wordLength,
                                  int32_t patternLength, void *matrix);
TRV_API int32_t FuzzySearchSimpleW(const uint16_t *word, const uint16_t *pattern, int32_t wordLength,
                                   int32_t patternLength, void *matrix);

/* Offers every word of the dictionary's "WLST" list to ctx: a byte search
 * through FuzzySearchCandidate, a UTF-16 one through FuzzySearchCandidateW
 * (words of a single-byte dictionary widened through "UNIC" 0). The walk
 * ends with the deflate stream; a dictionary without "WLST" resources gives
 * no candidate and 0.
 * Returns 0; kTrvErrNullContext (null dictionary); kTrvErrNullArg (null
 * ctx); kTrvErrNoMemory (the window); kTrvErrInflateState,
 * kTrvErrInflateData (corrupt deflate data, resources that end before the
 * stream does, a prefix of 0 or longer than the previous word, a word of
 * 4096 characters or more), kTrvErrInflateMemory, kTrvErrInflateOutput (an
 * inflated chunk of a UTF-16 list with an odd byte count),
 * kTrvErrInflateVersion; a container code other than kTrvErrNoResource met
 * while loading the list. Results offered before a failure stay in ctx. */
TRV_API int FuzzySearchByZLIBWordlist(struct ExtractorContext *dictionary, FuzzySearchContext *ctx);

/* Input step: releases the resource held, loads "WLST" nextResource of the
 * dictionary into it and hands out its data and length (a length of 0, the
 * end of the input, on failure). Returns 0, kTrvErrNullArg, or the
 * container's code. */
TRV_API int FuzzyIn(FuzzyInput *input, const uint8_t **data, uint32_t *length);

/* Output steps: make data (length bytes) the reader's current chunk and offer
 * every word completed in it (FuzzyOut: FuzzySearchCandidate; FuzzyOutW:
 * FuzzySearchCandidateW, chunks of a Unicode dictionary taken as units).
 * Returns 0; kTrvErrNullArg; kTrvErrOddChunk (FuzzyOutW, a Unicode
 * dictionary's chunk of odd length); kTrvErrInflateData (a corrupt word). */
TRV_API int FuzzyOut(FuzzyReader *reader, uint8_t *data, uint32_t length);
TRV_API int FuzzyOutW(FuzzyReader *reader, uint8_t *data, uint32_t length);

/* Assembles the next word of the current chunk into word (GetNextWordW: into
 * wordW; over units in a Unicode dictionary, else over bytes widened through
 * "UNIC" 0 when complete). Returns 1 when a word is complete (wordLength =
 * its length + 1), 0 when the chunk is used up (resume set when it ended
 * inside a word), -1 for a corrupt word (a prefix of 0, a prefix that keeps
 * more than the previous word, a word that would not fit the 4096 units of
 * the buffers; nothing is written outside them) or a null reader. */
TRV_API int FuzzySearchGetNextWord(FuzzyReader *reader);
TRV_API int FuzzySearchGetNextWordW(FuzzyReader *reader);

TRV_END_DECLS

#endif
