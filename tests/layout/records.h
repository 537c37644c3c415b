/* The packed public records, field by field in declaration order, with each
 * field's size as its header documents it (TRV_P: the pointer width). The C
 * and the C++ view measure this one list, so a host written in either
 * language sees the layout the engine was built with. */
#ifndef TARVIK_TESTS_LAYOUT_RECORDS_H
#define TARVIK_TESTS_LAYOUT_RECORDS_H

#include <stddef.h>

#include "tarvik/collation.h"
#include "tarvik/container.h"
#include "tarvik/sound.h"

#define TRV_P sizeof(void *)

/* F(record, field, documented size) */
#define TRV_LAYOUT_FIELDS(F)                            \
  F(DatabaseHandle, file, TRV_P)                        \
  F(DatabaseHandle, resourceCount, 2)                   \
  F(ResourceHandle, data, TRV_P)                        \
  F(ResourceHandle, block, TRV_P)                       \
  F(ResourceHandle, length, 4)                          \
  F(GlobalContext, header, TRV_SOUND_HEADER_SIZE)       \
  F(GlobalContext, indexKey, 4)                         \
  F(GlobalContext, currentWord, TRV_SOUND_WORD_SIZE)    \
  F(GlobalContext, bitPosition, 4)                      \
  F(GlobalContext, page, 4)                             \
  F(GlobalContext, wordNumber, 4)                       \
  F(GlobalContext, wordCount, 4)                        \
  F(GlobalContext, isOpen, 1)                           \
  F(GlobalContext, pageHandle, 2 * TRV_P + 4)           \
  F(GlobalContext, loadedPage, 4)                       \
  F(GlobalContext, indexCount, 4)                       \
  F(GlobalContext, index8, TRV_P)                       \
  F(GlobalContext, index12, TRV_P)                      \
  F(GlobalContext, databaseId, 4)                       \
  F(GlobalContext, tree, TRV_SOUND_TREE_SIZE)           \
  F(GlobalContext, treeLength, 1)                       \
  F(GlobalContext, callback, TRV_P)                     \
  F(GlobalContext, database, TRV_P)                     \
  F(GlobalContext, callbackData, TRV_P)                 \
  F(GlobalContext, sortTable, TRV_P)                    \
  F(GlobalContext, isChinese, 1)                        \
  F(DecodeRequest, data, TRV_P)                         \
  F(DecodeRequest, length, 4)                           \
  F(DecodeRequest, quality, 4)                          \
  F(DecodeRequest, callback, TRV_P)                     \
  F(DecodeRequest, sampleRate, 4)                       \
  F(DecodeRequest, callbackData, TRV_P)                 \
  F(DecodeRequest, last, 1)                             \
  F(DecodeRequest, position, 4)                         \
  F(CmpByteRecord, low, 4)                              \
  F(CmpByteRecord, high, 4)                             \
  F(CmpByteRecord, mask, 4)                             \
  F(CmpByteRecord, length, 4)                           \
  F(CmpByteRecord, masses, 16)                          \
  F(CmpWideHeader, headerLength, 4)                     \
  F(CmpWideHeader, lookupMode, 4)                       \
  F(CmpWideHeader, reserved8, 4)                        \
  F(CmpWideHeader, simpleCount, 2)                      \
  F(CmpWideHeader, complexCount, 2)                     \
  F(CmpWideHeader, endOfKey, 2)                         \
  F(CmpWideHeader, reserved18, 2)                       \
  F(CmpSimpleEntry, unit, 2)                            \
  F(CmpSimpleEntry, mass, 2)                            \
  F(CmpComplexEntry, units, 8)                          \
  F(CmpComplexEntry, masses, 8)

/* R(record, 1 when packed; 0 for a 4-byte aligned table record) */
#define TRV_LAYOUT_RECORDS(R)                           \
  R(DatabaseHandle, 1)                                  \
  R(ResourceHandle, 1)                                  \
  R(GlobalContext, 1)                                   \
  R(DecodeRequest, 1)                                   \
  R(CmpByteRecord, 0)                                   \
  R(CmpWideHeader, 1)                                   \
  R(CmpSimpleEntry, 1)                                  \
  R(CmpComplexEntry, 1)

TRV_BEGIN_DECLS

typedef struct TrvLayoutField {
  const char *record, *field;
  size_t offset, size, documentedSize;
} TrvLayoutField;

typedef struct TrvLayoutRecord {
  const char *record;
  size_t size, align;
  int packed;
} TrvLayoutRecord;

/* The layout as the C compiler sees it (layout_c.c). */
extern const TrvLayoutField trvLayoutFieldsC[];
extern const size_t trvLayoutFieldCountC;
extern const TrvLayoutRecord trvLayoutRecordsC[];
extern const size_t trvLayoutRecordCountC;

TRV_END_DECLS

#define TRV_LAYOUT_MEASURE_FIELD(r, f, s) {#r, #f, offsetof(r, f), sizeof(((r *)0)->f), (s)},

#endif
