/* The packed public records, field by field in declaration order, with each
 * field's size as its header documents it (TRV_P: the pointer width). The C
 * and the C++ view measure this one list, so a host written in either
 * language sees the layout the engine was built with. */
#ifndef TARVIK_TESTS_LAYOUT_RECORDS_H
#define TARVIK_TESTS_LAYOUT_RECORDS_H

#include <stddef.h>

#include "tarvik/collation.h"
#include "tarvik/container.h"
#include "tarvik/decoder.h"
#include "tarvik/fuzzy.h"
#include "tarvik/merge.h"
#include "tarvik/sound.h"

/* The compiler that expands the list evaluates this, so one list serves every target width: 8 with
   64-bit pointers, 4 with 32-bit ones. Use it for a pointer field instead of a number; a literal 8
   would match on one width and fail the size check on the other. */
#define TRV_P sizeof(void *)
/* Sum of the three ResourceHandle lines below, two pointers and a 4-byte length: 20 bytes with
   64-bit pointers, 12 with 32-bit ones. The parentheses matter because the list multiplies it: 3 *
   TRV_H is 60 on a 64-bit target, while the bare sum would give 3 * 2 * 8 + 4 = 52. If
   ResourceHandle changes, this has to change with it, and so does pageHandle in GlobalContext,
   which spells out the same sum. */
#define TRV_H (2 * TRV_P + 4)   /* a ResourceHandle */
/* The 18 is what CompressedData holds besides its two handles: type, position and page at 4 bytes
   each, bits and bitCount at 1 each, start at 4. With the handles that makes 58 bytes on a 64-bit
   target and 42 on a 32-bit one. The stream fields of ExtractorContext take their documented size
   from here, so a field added to CompressedData needs its own line in the list and its bytes in
   this sum; otherwise those streams fail their size check. */
#define TRV_CD (18 + 2 * TRV_H) /* a CompressedData */

/* F(record, field, documented size) */
#define TRV_LAYOUT_FIELDS(F)                         \
  F(DatabaseHandle, file, TRV_P)                     \
  F(DatabaseHandle, resourceCount, 2)                \
  F(ResourceHandle, data, TRV_P)                     \
  F(ResourceHandle, block, TRV_P)                    \
  F(ResourceHandle, length, 4)                       \
  F(GlobalContext, header, TRV_SOUND_HEADER_SIZE)    \
  F(GlobalContext, indexKey, 4)                      \
  F(GlobalContext, currentWord, TRV_SOUND_WORD_SIZE) \
  F(GlobalContext, bitPosition, 4)                   \
  F(GlobalContext, page, 4)                          \
  F(GlobalContext, wordNumber, 4)                    \
  F(GlobalContext, wordCount, 4)                     \
  F(GlobalContext, isOpen, 1)                        \
  F(GlobalContext, pageHandle, 2 * TRV_P + 4)        \
  F(GlobalContext, loadedPage, 4)                    \
  F(GlobalContext, indexCount, 4)                    \
  F(GlobalContext, index8, TRV_P)                    \
  F(GlobalContext, index12, TRV_P)                   \
  F(GlobalContext, databaseId, 4)                    \
  F(GlobalContext, tree, TRV_SOUND_TREE_SIZE)        \
  F(GlobalContext, treeLength, 1)                    \
  F(GlobalContext, callback, TRV_P)                  \
  F(GlobalContext, database, TRV_P)                  \
  F(GlobalContext, callbackData, TRV_P)              \
  F(GlobalContext, sortTable, TRV_P)                 \
  F(GlobalContext, isChinese, 1)                     \
  F(DecodeRequest, data, TRV_P)                      \
  F(DecodeRequest, length, 4)                        \
  F(DecodeRequest, quality, 4)                       \
  F(DecodeRequest, callback, TRV_P)                  \
  F(DecodeRequest, sampleRate, 4)                    \
  F(DecodeRequest, callbackData, TRV_P)              \
  F(DecodeRequest, last, 1)                          \
  F(DecodeRequest, position, 4)                      \
  F(CompressedData, type, 4)                         \
  F(CompressedData, position, 4)                     \
  F(CompressedData, page, 4)                         \
  F(CompressedData, bits, 1)                         \
  F(CompressedData, bitCount, 1)                     \
  F(CompressedData, start, 4)                        \
  F(CompressedData, current, TRV_H)                  \
  F(CompressedData, next, TRV_H)                     \
  F(ExtractorContext, trees, TRV_P)                  \
  F(ExtractorContext, fastTrees, TRV_P)              \
  F(ExtractorContext, infos, TRV_P)                  \
  F(ExtractorContext, quickIndex, TRV_H)             \
  F(ExtractorContext, compareData, 2 * TRV_H)        \
  F(ExtractorContext, phonetics, TRV_H)              \
  F(ExtractorContext, codePages, 3 * TRV_H)          \
  F(ExtractorContext, header, TRV_H)                 \
  F(ExtractorContext, database, TRV_P + 2)           \
  F(ExtractorContext, wordCount, 4)                  \
  F(ExtractorContext, treeCount, 1)                  \
  F(ExtractorContext, infoCount, 1)                  \
  F(ExtractorContext, dictId, 4)                     \
  F(ExtractorContext, pairDictId, 4)                 \
  F(ExtractorContext, language, 4)                   \
  F(ExtractorContext, pairLanguage, 4)               \
  F(ExtractorContext, quickIndexCount, 4)            \
  F(ExtractorContext, pair, TRV_P)                   \
  F(ExtractorContext, wordIndex, 4)                  \
  F(ExtractorContext, articleIndex, 4)               \
  F(ExtractorContext, articleStream, TRV_CD)         \
  F(ExtractorContext, wordStream, TRV_CD)            \
  F(ExtractorContext, word, TRV_P)                   \
  F(ExtractorContext, wordW, TRV_P)                  \
  F(ExtractorContext, path, TRV_P)                   \
  F(ExtractorContext, linkCounters, 6)               \
  F(ExtractorContext, symbols, 256)                  \
  F(ExtractorContext, linkIndexBits, 4)              \
  F(ExtractorContext, lengthBits, 4)                 \
  F(ExtractorContext, version, 4)                    \
  F(ExtractorContext, longKindThreshold, 4)          \
  F(ExtractorContext, jumpBits, 4)                   \
  F(ExtractorContext, authorName, 64)                \
  F(ExtractorContext, siteName, 64)                  \
  F(ExtractorContext, fullName, 64)                  \
  F(ExtractorContext, shortName, 32)                 \
  F(ExtractorContext, thematicName, 32)              \
  F(ExtractorContext, callback, TRV_P)               \
  F(ExtractorContext, callbackData, TRV_P)           \
  F(ExtractorContext, speedUp, 4)                    \
  F(ExtractorContext, errors, TRV_P)                 \
  F(ExtractorContext, errorCount, 2)                 \
  F(ExtractorContext, errorCapacity, 2)              \
  F(ExtractorContext, isUnicode, 1)                  \
  F(ExtractorContext, hasHeadwordIndex, 1)           \
  F(ExtractorContext, hasSecondaryIndex, 1)          \
  F(ExtractorContext, countBits, 1)                  \
  F(ExtractorContext, headwordIndexBits, 1)          \
  F(ExtractorContext, hasPackedWordList, 1)          \
  F(ExtractorContext, secondaryQuickCount, 4)        \
  F(ExtractorContext, secondaryCount, 4)             \
  F(ExtractorContext, secondaryIndex, 4)             \
  F(ExtractorContext, secondaryQuick, TRV_H)         \
  F(ExtractorContext, secondaryTree, TRV_H)          \
  F(ExtractorContext, secondaryPrefixTree, TRV_H)    \
  F(ExtractorContext, firstValue, 4)                 \
  F(ExtractorContext, valueCount, 4)                 \
  F(ExtractorContext, secondaryTextStream, TRV_CD)   \
  F(ExtractorContext, countStream, TRV_CD)           \
  F(ExtractorContext, valueStream, TRV_CD)           \
  F(ExtractorContext, secondaryText, TRV_P)          \
  F(ExtractorContext, secondaryTextW, TRV_P)         \
  F(ExtractorContext, headwordIndexStream, TRV_CD)   \
  F(ExtractorContext, compareTable, TRV_P)           \
  F(ExtractorContext, compareTableSize, 4)           \
  F(ExtractorContext, compareTable2, TRV_P)          \
  F(ExtractorContext, compareTable2Size, 4)          \
  F(ExtractorContext, kindBuffers, 2 * TRV_P)        \
  F(ExtractorContext, depth, 4)                      \
  F(ExtractorContext, pieceBuffer, TRV_P)            \
  F(ExtractorContext, pieceBufferW, TRV_P)           \
  F(ExtractorContext, filterState, 4)                \
  F(CmpByteRecord, low, 4)                           \
  F(CmpByteRecord, high, 4)                          \
  F(CmpByteRecord, mask, 4)                          \
  F(CmpByteRecord, length, 4)                        \
  F(CmpByteRecord, masses, 16)                       \
  F(CmpWideHeader, headerLength, 4)                  \
  F(CmpWideHeader, lookupMode, 4)                    \
  F(CmpWideHeader, reserved8, 4)                     \
  F(CmpWideHeader, simpleCount, 2)                   \
  F(CmpWideHeader, complexCount, 2)                  \
  F(CmpWideHeader, endOfKey, 2)                      \
  F(CmpWideHeader, reserved18, 2)                    \
  F(CmpSimpleEntry, unit, 2)                         \
  F(CmpSimpleEntry, mass, 2)                         \
  F(CmpComplexEntry, units, 8)                       \
  F(CmpComplexEntry, masses, 8)                      \
  F(FuzzyResult, word, 64)                           \
  F(FuzzyResult, distance, 4)                        \
  F(FuzzyResult, tag, 4)                             \
  F(FuzzyResultW, word, 128)                         \
  F(FuzzyResultW, distance, 4)                       \
  F(FuzzyResultW, tag, 4)                            \
  F(FuzzySearchContext, results, TRV_P)              \
  F(FuzzySearchContext, resultsW, TRV_P)             \
  F(FuzzySearchContext, capacity, 4)                 \
  F(FuzzySearchContext, count, 4)                    \
  F(FuzzySearchContext, maxDistance, 4)              \
  F(FuzzySearchContext, minDistance, 4)              \
  F(FuzzySearchContext, matrix, 64 * 64 * 4)         \
  F(FuzzySearchContext, isWide, 1)                   \
  F(FuzzySearchContext, stop, 1)                     \
  F(FuzzySearchContext, mergeFlag, 1)                \
  F(FuzzySearchContext, pattern, 64)                 \
  F(FuzzySearchContext, patternW, 128)               \
  F(FuzzySearchContext, patternLength, 4)            \
  F(FuzzySearchContext, patternSet, 256)             \
  F(FuzzyInput, nextResource, 4)                     \
  F(FuzzyInput, resource, TRV_H)                     \
  F(FuzzyInput, dictionary, TRV_P)                   \
  F(FuzzyReader, context, TRV_P)                     \
  F(FuzzyReader, chunk, TRV_P)                       \
  F(FuzzyReader, chunkW, TRV_P)                      \
  F(FuzzyReader, chunkLength, 4)                     \
  F(FuzzyReader, position, TRV_P)                    \
  F(FuzzyReader, positionW, TRV_P)                   \
  F(FuzzyReader, resume, 1)                          \
  F(FuzzyReader, word, 4096)                         \
  F(FuzzyReader, wordW, 8192)                        \
  F(FuzzyReader, wordLength, 4)                      \
  F(FuzzyReader, dictionary, TRV_P)                  \
  F(MergeCacheEntry, firstAddresses, TRV_P)          \
  F(MergeCacheEntry, secondAddresses, TRV_P)         \
  F(MergeCacheEntry, indexes, TRV_P)                 \
  F(MergeCacheEntry, mergedIndex, 4)                 \
  F(MergeCacheEntry, words, TRV_P)                   \
  F(MergeCacheEntry, wordsW, TRV_P)                  \
  F(MergeCacheEntry, translationCount, 2)            \
  F(MergeCacheEntry, groups, 32 * 4)                 \
  F(MergeContext, dictionaries, TRV_P)               \
  F(MergeContext, sortTable, TRV_P)                  \
  F(MergeContext, sortTableSize, 4)                  \
  F(MergeContext, secondSortTable, TRV_P)            \
  F(MergeContext, secondSortTableSize, 4)            \
  F(MergeContext, thisSymbols, TRV_P)                \
  F(MergeContext, pairSymbols, TRV_P)                \
  F(MergeContext, thisSymbolBitmap, TRV_P)           \
  F(MergeContext, pairSymbolBitmap, TRV_P)           \
  F(MergeContext, resultWord, TRV_P)                 \
  F(MergeContext, resultWordW, TRV_P)                \
  F(MergeContext, thisUnicodeTable, TRV_P)           \
  F(MergeContext, pairUnicodeTable, TRV_P)           \
  F(MergeContext, currentWords, TRV_P)               \
  F(MergeContext, currentWordsW, TRV_P)              \
  F(MergeContext, groups, TRV_P)                     \
  F(MergeContext, currentIndex, 4)                   \
  F(MergeContext, wordCount, 4)                      \
  F(MergeContext, dictionaryCount, 2)                \
  F(MergeContext, addedCount, 2)                     \
  F(MergeContext, translationCount, 2)               \
  F(MergeContext, callback, TRV_P)                   \
  F(MergeContext, callbackData, TRV_P)               \
  F(MergeContext, thisLanguage, 4)                   \
  F(MergeContext, pairLanguage, 4)                   \
  F(MergeContext, path, TRV_P)                       \
  F(MergeContext, isUnicode, 1)                      \
  F(MergeContext, directTable, 1)                    \
  F(MergeContext, fetched, TRV_P)                    \
  F(MergeContext, searchLow, TRV_P)                  \
  F(MergeContext, searchMiddle, TRV_P)               \
  F(MergeContext, searchHigh, TRV_P)                 \
  F(MergeContext, cacheWords, TRV_P)                 \
  F(MergeContext, cacheWordsW, TRV_P)                \
  F(MergeContext, cacheCapacity, 4)                  \
  F(MergeContext, cacheUsed, 4)                      \
  F(MergeContext, cacheEntries, TRV_P)               \
  F(MergeState, groups, TRV_P)                       \
  F(MergeState, indexes, TRV_P)                      \
  F(MergeState, currentIndex, 4)

/* R(record, 1 when packed; 0 for a 4-byte aligned table record) */
#define TRV_LAYOUT_RECORDS(R) \
  R(DatabaseHandle, 1)        \
  R(ResourceHandle, 1)        \
  R(GlobalContext, 1)         \
  R(DecodeRequest, 1)         \
  R(CompressedData, 1)        \
  R(ExtractorContext, 1)      \
  R(CmpByteRecord, 0)         \
  R(CmpWideHeader, 1)         \
  R(CmpSimpleEntry, 1)        \
  R(CmpComplexEntry, 1)        \
  R(FuzzyResult, 1)            \
  R(FuzzyResultW, 1)           \
  R(FuzzySearchContext, 1)     \
  R(FuzzyInput, 1)             \
  R(FuzzyReader, 1)            \
  R(MergeCacheEntry, 1)        \
  R(MergeContext, 1)           \
  R(MergeState, 1)

/* Both languages compile the declarations from here to TRV_END_DECLS: layout_c.c defines the
   arrays and counts as C objects, and layout_test.cpp reads them from C++. The two sides must
   agree on linkage, and on the two row types, or the test would not link or would read the rows
   wrongly. */
TRV_BEGIN_DECLS

typedef struct TrvLayoutField {
  /* Both names are the macro arguments turned into string literals, so they last as long as the
     program and nobody frees them. F(DatabaseHandle, resourceCount, 2) yields "DatabaseHandle" and
     "resourceCount". The record name is the key that ties a field row to its record row; the test
     compares it with strcmp, since equal literals from different places need not share an address. */
  const char *record, *field;
  /* The compiler measures offset and size, while documentedSize comes from the list. The test
     keeps a running sum of the documented sizes and expects each offset to equal the sum so far,
     which is why the lines must stay in declaration order. For DatabaseHandle on a 64-bit target,
     file is at 0 with size 8, resourceCount at 8 with size 2, and the sum ends at 10. An array
     field counts whole: matrix is 64 * 64 * 4 = 16384 bytes. */
  size_t offset, size, documentedSize;
} TrvLayoutField;

/* One row per record, for what the field rows cannot show: the size and alignment of the whole.
   The rows are filled by position from {name, size, alignment, packed}, in a MEASURE_RECORD macro
   that the C and the C++ source each define for themselves, one with _Alignof and the other with
   alignof. Reordering these members means changing both macros. */
typedef struct TrvLayoutRecord {
  /* Must be spelled as in the field rows. The check starts from the record rows and picks the
     fields of the same name, so a record needs lines in both lists: without field lines it fails
     with "no fields listed", and without a record line its fields are not visited. */
  const char *record;
  /* The size has to equal the sum of the documented field sizes, which brings out padding after
     the last field that no offset would reveal. DatabaseHandle sums to 10 bytes on a 64-bit
     target; with natural alignment its size would be rounded up to 16. The alignment is compared
     only for packed records, where it must be 1. */
  size_t size, align;
  /* With 1 the test also demands an alignment of 1, so the record can follow a field of odd
     length. With 0 only that demand is dropped; offsets and size are still checked. CmpByteRecord
     is the one record listed with 0: four 4-byte fields and 16 bytes of masses fill 32 bytes
     without any gap. */
  int packed;
} TrvLayoutRecord;

/* The layout as the C compiler sees it (layout_c.c). */
extern const TrvLayoutField trvLayoutFieldsC[];
/* The array above is declared without a bound, so sizeof cannot be applied to it here. The count
   is computed in layout_c.c, where the initializer completes the type, and the C++ side needs it
   to build a span. The test also compares it with the number of rows in its own table. */
extern const size_t trvLayoutFieldCountC;
/* Expanded from the same record list as the C++ table, but with sizes and alignments taken by the
   C compiler. The test runs one check over both tables, so a packing directive that only one of
   the compilers honours shows up under that language's name. */
extern const TrvLayoutRecord trvLayoutRecordsC[];
/* Needed for the same reason as the field count: it gives the span over the C rows its length. */
extern const size_t trvLayoutRecordCountC;

/* The macro that follows declares nothing; it expands wherever a table is defined, and there it
   needs the complete record types and offsetof. Its sizeof operand is not evaluated, so the null
   pointer in it is not followed. Each expansion ends in a comma, which lets the list macros simply
   put rows side by side, and an initializer may end with one. */
TRV_END_DECLS

#define TRV_LAYOUT_MEASURE_FIELD(r, f, s) {#r, #f, offsetof(r, f), sizeof(((r *)0)->f), (s)},

#endif
