/* The records' layout as a C host compiled against the public headers sees it. */
#include "tests/layout/records.h"

#define MEASURE_RECORD(r, packed) {#r, sizeof(r), _Alignof(r), packed},

const TrvLayoutField trvLayoutFieldsC[] = {TRV_LAYOUT_FIELDS(TRV_LAYOUT_MEASURE_FIELD)};
const size_t trvLayoutFieldCountC = sizeof trvLayoutFieldsC / sizeof trvLayoutFieldsC[0];
const TrvLayoutRecord trvLayoutRecordsC[] = {TRV_LAYOUT_RECORDS(MEASURE_RECORD)};
const size_t trvLayoutRecordCountC = sizeof trvLayoutRecordsC / sizeof trvLayoutRecordsC[0];
