// The mapped database against the container: on every shape of file, every
// resource it lends or copies is the one trvGetResource loads, byte for byte
// and with the same length, and what the container finds none of it finds
// none of either.
#include <gtest/gtest.h>

#include <cstring>

#include "support/mapped_db.h"
#include "tarvik/container.h"
#include "tarvik/errors.h"
#include "tests/testsupport/TestSupport.h"

namespace {

using trvtools::Bytes;
using trvtools::fourcc;
using trvtools::identifier;
using trvtools::ResourceDbWriter;

constexpr uint32_t kData = fourcc("DATA"), kPage = fourcc("PAGE");

Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 13);
  return b;
}

// Pages 0..5, a gap, pages 7..8 elsewhere in the directory, other types
// between them, an empty resource, one of 65536 + 100 bytes (its length
// modulo 65536) and the last running to the end of the file.
Bytes ordinary() {
  ResourceDbWriter w;
  for (uint16_t p = 0; p < 6; ++p) w.add(kPage, p, pattern(100 + p, uint8_t(p)));
  w.add(kData, 0, pattern(7, 1));
  w.add(kData, 1, Bytes{});
  w.add(kPage, 7, pattern(65536 + 100, 7));
  w.add(kPage, 8, pattern(3, 8));
  w.add(kData, 9, pattern(9, 9));
  return w.build();
}

// Cut within the last resource: its missing bytes read as zeros, so the
// mapping does not lend it.
Bytes truncated() {
  Bytes b = ordinary();
  b.resize(b.size() - 4);
  return b;
}

// Cut within the directory: the entries the file holds are the directory.
Bytes cutDirectory() {
  Bytes b = ordinary();
  b.resize(78 + 10 * 4 + 3);
  return b;
}

struct Case {
  const char *name;
  Bytes file;
  bool maps;
};

TEST(MappedDatabase, AnswersAsTheContainer) {
  ResourceDbWriter twice;
  twice.add(kData, 3, pattern(5, 1));
  twice.add(kData, 3, pattern(6, 2));
  const Case kCases[] = {{"ordinary", ordinary(), true},
                         {"truncated", truncated(), true},
                         {"directory cut", cutDirectory(), true},
                         {"empty", ResourceDbWriter().build(), true},
                         {"duplicate", twice.build(), false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    trvtest::TempDir dir;
    dir.write("test.prc", c.file);
    DatabaseHandle db{};
    ASSERT_EQ(trvOpenDictionary(&db, identifier("test"), dir.path().c_str()), kTrvOk);
    trv::MappedDatabase mapped;
    ASSERT_EQ(mapped.map(&db), c.maps);
    if (!c.maps) {
      trvCloseDictionary(&db);
      continue;
    }
    for (uint32_t type : {kPage, kData, fourcc("NONE")}) {
      for (uint32_t number = 0; number < 12; ++number) {
        SCOPED_TRACE(number);
        ResourceHandle plain{}, lent{}, copied{};
        const int want = trvGetResource(&plain, &db, type, int(number));
        const int lentRc = mapped.lend(&lent, type, number), copiedRc = mapped.copy(&copied, type, number);
        trv::MappedDatabase::Resource r{};
        EXPECT_EQ(mapped.find(type, number, r), want == kTrvOk);
        if (want != kTrvOk) {
          EXPECT_EQ(lentRc, want);
          EXPECT_EQ(copiedRc, want);
          continue;
        }
        EXPECT_EQ(r.length, plain.length);
        const Bytes bytes(plain.data, plain.data + plain.length);
        for (auto [rc, h] : {std::pair{lentRc, &lent}, std::pair{copiedRc, &copied}}) {
          if (rc == trv::MappedDatabase::kNotLent) {
            EXPECT_FALSE(r.whole) << "only a resource past the end of the file is not lent";
            continue;
          }
          ASSERT_EQ(rc, kTrvOk);
          EXPECT_EQ(Bytes(h->data, h->data + h->length), bytes);
        }
        EXPECT_TRUE(lentRc == kTrvOk ? lent.block == trv::borrowedBlock() : lent.block == nullptr);
        // Releasing a lent handle frees nothing; a load into it replaces it.
        trvCloseResource(&lent);
        ASSERT_EQ(trvGetResource(&lent, &db, type, int(number)), kTrvOk);
        EXPECT_EQ(Bytes(lent.data, lent.data + lent.length), bytes);
        for (ResourceHandle *h : {&plain, &lent, &copied}) trvCloseResource(h);
      }
    }
    trvCloseDictionary(&db);
  }
}

}  // namespace
