// The packed public records lay out as their headers document, under the C
// and the C++ compiler alike, on every target width; and the engine handles
// them at any address, as they sit inside other packed records.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <span>
#include <string>

#include "tarvik/errors.h"
#include "tests/layout/records.h"
#include "tests/testsupport/TestSupport.h"

using trvtools::fourcc;
using trvtools::identifier;
using trvtools::ResourceDbWriter;

namespace {

#define MEASURE_RECORD(r, packed) {#r, sizeof(r), alignof(r), packed},
const TrvLayoutField kFieldsCxx[] = {TRV_LAYOUT_FIELDS(TRV_LAYOUT_MEASURE_FIELD)};
const TrvLayoutRecord kRecordsCxx[] = {TRV_LAYOUT_RECORDS(MEASURE_RECORD)};

struct View {
  const char *language;
  std::span<const TrvLayoutField> fields;
  std::span<const TrvLayoutRecord> records;
};

// Each field has its documented size and starts where the previous one ends;
// a record is exactly its fields, and a packed one may sit at any address.
void expectDocumentedLayout(const View &v) {
  const std::string width = std::to_string(sizeof(void *) * 8) + "-bit pointers";
  for (const TrvLayoutRecord &r : v.records) {
    SCOPED_TRACE(std::string(v.language) + ", " + width + ": " + r.record);
    size_t next = 0, fields = 0;
    for (const TrvLayoutField &f : v.fields) {
      if (std::strcmp(f.record, r.record) != 0) continue;
      EXPECT_EQ(f.size, f.documentedSize) << f.field;
      EXPECT_EQ(f.offset, next) << f.field;
      next += f.documentedSize;
      ++fields;
    }
    EXPECT_GT(fields, 0u) << "no fields listed";
    EXPECT_EQ(r.size, next);
    if (r.packed) {
      EXPECT_EQ(r.align, 1u);
    }
  }
}

TEST(Layout, RecordsAreTheirDocumentedFieldsInOrder) {
  expectDocumentedLayout({"C++", kFieldsCxx, kRecordsCxx});
  expectDocumentedLayout({"C", {trvLayoutFieldsC, trvLayoutFieldCountC},
                          {trvLayoutRecordsC, trvLayoutRecordCountC}});
  EXPECT_EQ(trvLayoutFieldCountC, std::size(kFieldsCxx));
}

// The handles at every offset within a word: the container reads and writes
// them through the record, never through an aligned pointer to a field.
TEST(Layout, HandlesWorkAtAnyAddress) {
  trvtest::TempDir dir;
  ResourceDbWriter w;
  w.add(fourcc("DATA"), 7, "packed records");
  ASSERT_TRUE(w.writeFile(ResourceDbWriter::fileName(dir.path(), identifier("algn"))));

  alignas(16) unsigned char dbSpace[sizeof(DatabaseHandle) + 16];
  alignas(16) unsigned char resSpace[sizeof(ResourceHandle) + 16];
  for (size_t shift = 0; shift < 8; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    auto *db = new (dbSpace + shift) DatabaseHandle{};
    auto *res = new (resSpace + shift) ResourceHandle{};
    ASSERT_EQ(trvOpenDictionary(db, identifier("algn"), dir.path().c_str()), 0);
    EXPECT_EQ(+db->resourceCount, 1u);
    ASSERT_EQ(trvGetResource(res, db, fourcc("DATA"), 7), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(+res->data), +res->length), "packed records");
    EXPECT_EQ(trvGetResource(res, db, fourcc("DATA"), 8), kTrvErrNoResource);
    trvCloseResource(res);
    trvCloseDictionary(db);
    EXPECT_EQ(+db->file, nullptr);
  }
}

}  // namespace
