/* Collation: the two compare-table layouts, the comparisons that define the
 * order of every word list, and the construction and folding of wide compare
 * tables. Included by tarvik/locale.h.
 *
 * Results of the comparisons are -1, 0 or 1 (left sorts before, equal, after).
 *
 * Table bounds. A compare table usually comes from a dictionary file, so its
 * counts are untrusted. The comparisons take no table length: they read only
 * what the table's own header declares (1028 + 32 x records bytes of a byte
 * table, 20 + 4 x simple + 16 x complex bytes of a wide table) and check every
 * index found in an entry against those counts. Whoever hands a table from a
 * file to them must first check that the block holds what its header declares;
 * CmpCreateASCII2Unicode does so for the tables it builds or copies, and
 * trvByteCmpTableFits / trvWideCmpTableFits below do it for any block. */
#ifndef TARVIK_COLLATION_H
#define TARVIK_COLLATION_H

#include "tarvik/api.h"

/* Byte compare table: a 4-byte aligned block of unsigned 32-bit host-order
 * words.
 *   entries[256]  per byte value: 0xFFFFFFFF ignorable; 0..255 index of the
 *                 first record to try; above 255 the byte's own mass
 *   count         number of records (low 16 bits used)
 *   records       CmpByteRecord[count], sorted by masked low bound */
#define TRV_BYTE_CMP_ENTRIES 256
#define TRV_BYTE_CMP_RECORDS_OFFSET 1028 /* bytes: entries and the count */

typedef struct CmpByteRecord {
  uint32_t low;       /* key range, compared after AND with mask */
  uint32_t high;
  uint32_t mask;      /* 0 ends the record list */
  uint32_t length;    /* text bytes the element covers, 1 to 4 */
  uint32_t masses[4]; /* masses[1] == 0: range record; else up to 4 masses */
} CmpByteRecord;

/* Wide compare table: a header, simple entries, complex entries, all fields
 * little-endian (host order on the little-endian targets of this engine). */
TRV_PACK_BEGIN
typedef struct CmpWideHeader {
  uint32_t headerLength; /* 20 */
  uint32_t lookupMode;   /* 2: entry u is the unit u; else sorted by unit */
  uint32_t reserved8;
  uint16_t simpleCount;
  uint16_t complexCount;
  uint16_t endOfKey;     /* a unit that ends a text like its terminator; 0 none */
  uint16_t reserved18;
} CmpWideHeader;

/* mass 0: ignorable; bit 15 set: the unit starts complex characters and bits
 * 0..14 index its first complex entry; else the unit's own mass. */
typedef struct CmpSimpleEntry {
  uint16_t unit;
  uint16_t mass;
} CmpSimpleEntry;

/* A run of up to four units (shorter runs end with 0) that sorts as one
 * element, with up to four masses (the list ends at the first 0). */
typedef struct CmpComplexEntry {
  uint16_t units[4];
  uint16_t masses[4];
} CmpComplexEntry;
TRV_PACK_END

#define TRV_WIDE_CMP_HEADER_LENGTH 20
#define TRV_WIDE_CMP_DIRECT 2       /* lookupMode of a directly indexed table */
#define TRV_WIDE_CMP_SORTED 1       /* lookupMode written by conversion */
#define TRV_CMP_COMPLEX_FLAG 0x8000 /* simple mass of a complex start unit */
#define TRV_CMP_NO_COMPLEX 0xFFFF   /* mass of an unmatched complex start */

#ifdef __cplusplus
static_assert(sizeof(CmpByteRecord) == 32, "byte compare record is 32 bytes");
static_assert(offsetof(CmpByteRecord, masses) == 16, "masses follow length");
static_assert(sizeof(CmpWideHeader) == TRV_WIDE_CMP_HEADER_LENGTH, "wide header is 20 bytes");
static_assert(offsetof(CmpWideHeader, simpleCount) == 12, "simple count at 12");
static_assert(offsetof(CmpWideHeader, complexCount) == 14, "complex count at 14");
static_assert(offsetof(CmpWideHeader, endOfKey) == 16, "end-of-key unit at 16");
static_assert(sizeof(CmpSimpleEntry) == 4, "simple entry is 4 bytes");
static_assert(sizeof(CmpComplexEntry) == 16, "complex entry is 16 bytes");
static_assert(offsetof(CmpComplexEntry, masses) == 8, "masses follow units");
#endif

/* Non-zero when a block of length bytes holds the whole byte compare table
 * its count declares. Not exported: a helper for readers of "COMP" data. */
static inline int trvByteCmpTableFits(const void *table, uint32_t length) {
  if (!table || length < TRV_BYTE_CMP_RECORDS_OFFSET) return 0;
  uint32_t count = ((const uint32_t *)table)[TRV_BYTE_CMP_ENTRIES] & 0xFFFF;
  return (uint64_t)length >= TRV_BYTE_CMP_RECORDS_OFFSET + 32 * (uint64_t)count;
}

/* Non-zero when a block of length bytes holds the header and all the simple
 * and complex entries that header declares. */
static inline int trvWideCmpTableFits(const void *table, uint32_t length) {
  if (!table || length < TRV_WIDE_CMP_HEADER_LENGTH) return 0;
  const CmpWideHeader *h = (const CmpWideHeader *)table;
  uint64_t need = TRV_WIDE_CMP_HEADER_LENGTH + 4 * (uint64_t)h->simpleCount + 16 * (uint64_t)h->complexCount;
  return (uint64_t)length >= need;
}

TRV_BEGIN_DECLS

/* ---- Byte strings under a byte compare table ---------------------------- */

/* Compares two byte strings under table (see the layout above). Ignorable
 * bytes are skipped; a text whose masses begin the other's sorts first. A null
 * table gives StrCmp(left, right). Neither text may be null. */
TRV_API int StrCMP(const uint8_t *left, const uint8_t *right, const void *table);

/* StrCMP without skipping ignorable bytes (they must agree byte for byte) and
 * without looking at pending masses at the end. *leftOffset and *rightOffset
 * receive how many bytes of each text agree (where the last agreeing element
 * ended). table must not be null; the offsets must not be null. */
TRV_API int StrPartCMP(const uint8_t *left, const uint8_t *right, const void *table,
                       int32_t *leftOffset, int32_t *rightOffset);

/* Reads the element at text whose per-byte entry is firstRecord (0 to 255):
 * *length receives the bytes it covers (1 to 4, never past the terminator) and
 * masses[4] its masses (a list ending at the first 0). records must point at
 * the record list of a byte compare table: the record count is read from the
 * word just before it, and no record at or past that count is read. A text
 * matching no record gets one byte with mass 1 of the first record. */
TRV_API void GetCmp(const uint8_t *text, uint32_t firstRecord, uint32_t *length,
                    const CmpByteRecord *records, uint32_t *masses);

/* Compares entries[left] with entries[right] (the 256 per-byte entries of a
 * byte compare table) as unsigned 32-bit numbers, or left with right when
 * entries is null. An ignorable byte sorts after every other. */
TRV_API int ChrCMP(uint8_t left, uint8_t right, const uint32_t *entries);

/* ---- UTF-16 strings under a wide compare table -------------------------- */

/* Compares two UTF-16 strings under table (a CmpWideHeader and its entries).
 * Units of mass 0, and units without an entry, are ignorable; the header's
 * end-of-key unit ends a text like its terminator. A null table gives
 * StrWCmp(left, right). Neither text may be null. */
TRV_API int StrWCMP(const uint16_t *left, const uint16_t *right, const void *table);

/* The mass of unit among count simple entries: mode 2 indexes entry unit
 * directly (a unit at or above count has none); any other mode binary-searches
 * entries sorted by unit. Returns def when the unit has no entry. */
TRV_API uint16_t GetMass(uint16_t unit, const CmpSimpleEntry *entries, uint32_t count, uint32_t mode,
                         uint16_t def);

/* Matches the complex character at text (a non-empty UTF-16 text) against the
 * complex entries from index first on while their first unit is text[0]; the
 * longest match wins, the first on a tie. masses[4] receives its masses and
 * the result is the units it covers; without a match masses are 0xFFFF, 0, 0,
 * 0 and the result is 1. This exported form has no entry count: the caller
 * guarantees that the run of entries starting with text[0] ends inside the
 * table. The comparisons above never call it; they bound the walk by the
 * header's count. */
TRV_API uint16_t GetComplex(const uint16_t *text, uint32_t first, uint16_t *masses,
                            const CmpComplexEntry *entries);

/* The effective length of text under table, up to its terminator or
 * end-of-key unit: a one-unit element counts 1, a complex character the units
 * it covers plus one for each mass after its first, an ignorable unit 0.
 * StrWLen(text) with a null table. */
TRV_API uint32_t StrWEffectiveLen(const uint16_t *text, const void *table);

/* Copies text into output without its ignorable units, up to the terminator
 * or the end-of-key unit (not copied), and terminates it; output needs room
 * for StrWLen(text) + 1 units. A null table gives an empty output; a null
 * text or output writes nothing. Returns 0. */
TRV_API int StrSimpleW(const uint16_t *text, uint16_t *output, const void *table);

/* ---- Building and folding wide compare tables --------------------------- */

/* Makes a new wide compare table (a MemPtrNew block the caller frees) and
 * stores it and its length in *tableOut and *lengthOut.
 * isUnicode non-zero: source already is a wide table of sourceLength bytes and
 * is copied. Otherwise source is a byte compare table of sourceLength bytes,
 * converted through ansiTable (256 entries of two little-endian units, the
 * first unit of entry b giving byte b's unit; 1024 bytes).
 * Returns 0; kTrvErrNullArg for a null source, tableOut or lengthOut (or a
 * null ansiTable when converting); kTrvErrNoMemory; kTrvErrCannotCombine when a
 * record covers a range of keys; kTrvErrBadCompareTable when sourceLength
 * cannot hold what the source declares. On every failure but a failed copy
 * allocation, both outputs are set to 0. */
TRV_API int CmpCreateASCII2Unicode(const void *source, uint32_t sourceLength, void **tableOut,
                                   uint32_t *lengthOut, uint8_t isUnicode, const void *ansiTable);

/* Stable sort of count simple entries by ascending unit. Returns 0 or
 * kTrvErrNullArg. */
TRV_API int CmpSortSimple(CmpSimpleEntry *entries, uint32_t count);

/* Stable sort of count complex entries by descending unit sequence (as
 * StrWNCmp over four units): a run sorts before its own beginning and entries
 * with one first unit stand together. Returns 0 or kTrvErrNullArg. */
TRV_API int CmpSortComplex(CmpComplexEntry *entries, uint32_t count);

/* For the first complex entry i of each first unit, gives every simple entry of
 * that unit the mass 0x8000 + i (an i above 0x7FFF cannot be marked and is
 * left). Counts come from header. Returns 0 or kTrvErrNullArg. */
TRV_API int CmpUpdateIndexes(const CmpWideHeader *header, CmpSimpleEntry *simple,
                             const CmpComplexEntry *complex);

/* Lists in units the units of the count entries whose mass is mass, in entry
 * order, up to *capacity; *capacity becomes the number listed. Returns 0. */
TRV_API int CmpGetCharsByMass(const CmpSimpleEntry *entries, uint32_t count, uint16_t mass,
                              uint16_t *units, uint16_t *capacity);

/* Histogram of the masses of unitCount units in the count entries: slot 0 has
 * mass 0 and counts units without an entry or of mass 0; other masses take the
 * next slot in order of first appearance while slots remain (*capacity slots,
 * slot 0 included); a unit finding no slot is not counted. *capacity becomes
 * the number of slots used. Returns 0. */
TRV_API int CmpGetMassesByChars(const CmpSimpleEntry *entries, uint32_t count, const uint16_t *units,
                                uint32_t unitCount, uint16_t *masses, uint16_t *counts, uint16_t *capacity);

/* The smallest simple mass above mass, or 0 when there is none (0xFFFF
 * counts as none). */
TRV_API uint16_t CmpGetNextMass(const CmpWideHeader *header, const CmpSimpleEntry *simple, uint16_t mass);

/* Folds the source table into the destination, held as a header and two heap
 * blocks (*simple, *complex; MemPtrNew blocks that may be replaced, the old
 * one released). The destination's simple entries are left unsorted: sort them
 * with CmpSortSimple when done. Returns 0, kTrvErrNoMemory or
 * kTrvErrCannotCombine (a source class spread over three or more destination
 * masses, or more entries than a 16-bit count holds); on failure the
 * destination stays valid, partly folded. */
TRV_API int CmpAddTable(CmpWideHeader *header, CmpSimpleEntry **simple, CmpComplexEntry **complex,
                        const CmpWideHeader *srcHeader, const CmpSimpleEntry *srcSimple,
                        const CmpComplexEntry *srcComplex);

/* Gives the unitCount units the mass in the destination: units it already
 * has with a non-zero mass keep theirs, entries of mass 0 are replaced. With
 * open set (and a unit left to insert) every simple and complex mass at or
 * above mass first grows by one. Returns 0, kTrvErrNoMemory or
 * kTrvErrCannotCombine (the simple count would pass 65535). */
TRV_API int CmpInsertCharsAfterMass(CmpWideHeader *header, CmpSimpleEntry **simple, CmpComplexEntry *complex,
                                    uint16_t mass, const uint16_t *units, uint32_t unitCount, uint8_t open);

/* Appends each source complex entry the destination lacks (same four units),
 * with masses converted by CmpConvertMasses, then sorts the destination's
 * complex entries and marks their start units. Returns 0, kTrvErrNoMemory or
 * kTrvErrCannotCombine (the complex count would pass 65535). */
TRV_API int CmpInsertComplexChars(CmpWideHeader *header, CmpSimpleEntry *simple, CmpComplexEntry **complex,
                                  const CmpWideHeader *srcHeader, const CmpSimpleEntry *srcSimple,
                                  const CmpComplexEntry *srcComplex);

/* Converts the four source masses srcMasses of a complex entry into
 * destination masses in masses (which the caller has filled with srcMasses):
 * each becomes the most frequent destination mass of the source units of that
 * mass. Returns 0, kTrvErrNoMemory, or kTrvErrCannotCombine when a mass has no
 * source units (masses from there on keep their values). */
TRV_API int CmpConvertMasses(const CmpWideHeader *header, const CmpSimpleEntry *simple, uint16_t *masses,
                             const CmpWideHeader *srcHeader, const CmpSimpleEntry *srcSimple,
                             const uint16_t *srcMasses);

TRV_END_DECLS

#endif
