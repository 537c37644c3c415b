// The resource container against files made by the project's writer.
#include <gtest/gtest.h>

#include <cstring>

#include "tarvik/container.h"
#include "tarvik/errors.h"
#include "tarvik/support.h"
#include "tests/testsupport/TestSupport.h"

using trvtools::Bytes;
using trvtools::fourcc;
using trvtools::identifier;
using trvtools::ResourceDbWriter;

namespace {

constexpr uint32_t kData = fourcc("DATA");
constexpr uint32_t kWave = fourcc("WAVE");

Bytes bytesOf(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

class Container : public ::testing::Test {
 protected:
  void TearDown() override {
    trvCloseResource(&res_);
    trvCloseDictionary(&db_);
  }
  void open(const ResourceDbWriter &w, uint32_t id = identifier("test")) {
    ASSERT_TRUE(w.writeFile(ResourceDbWriter::fileName(dir_.path(), id)));
    ASSERT_EQ(trvOpenDictionary(&db_, id, dir_.path().c_str()), 0);
  }
  Bytes loaded() const { return Bytes(res_.data, res_.data + res_.length); }

  trvtest::TempDir dir_;
  DatabaseHandle db_{};
  ResourceHandle res_{};
};

TEST_F(Container, LoadsEachResourceWithItsLength) {
  ResourceDbWriter w;
  w.add(kData, 1000, bytesOf(40, 1));
  w.add(kWave, 0, bytesOf(3, 2));
  w.add(kData, 1001, Bytes{});
  w.add(kData, 1002, bytesOf(9, 3));  // last: runs to the end of the file
  open(w);
  EXPECT_EQ(+db_.resourceCount, 4);

  struct Case { uint32_t type; int number; Bytes want; } cases[] = {
      {kData, 1000, bytesOf(40, 1)}, {kWave, 0, bytesOf(3, 2)},
      {kData, 1001, {}},             {kData, 1002, bytesOf(9, 3)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.number);
    ASSERT_EQ(trvGetResource(&res_, &db_, c.type, c.number), 0);
    EXPECT_EQ(+res_.data, +res_.block);
    EXPECT_EQ(loaded(), c.want);
  }
}

TEST_F(Container, FirstDuplicateWinsAndGetDataBasePageSwapsArguments) {
  ResourceDbWriter w;
  w.add(kData, 7, "first");
  w.add(kData, 7, "second");
  open(w);
  ASSERT_EQ(GetDataBasePage(&res_, &db_, 7, kData), 0);
  EXPECT_EQ(std::string(res_.data, res_.data + res_.length), "first");
}

TEST_F(Container, LengthIsModulo65536) {
  ResourceDbWriter w;
  w.add(kData, 1, bytesOf(65536 + 100, 5));
  w.add(kData, 2, bytesOf(70000, 9));  // last entry, to the end of the file
  open(w);
  ASSERT_EQ(trvGetResource(&res_, &db_, kData, 1), 0);
  EXPECT_EQ(+res_.length, 100u);
  EXPECT_EQ(loaded(), bytesOf(100, 5));
  ASSERT_EQ(trvGetResource(&res_, &db_, kData, 2), 0);
  EXPECT_EQ(+res_.length, 70000u - 65536u);
}

TEST_F(Container, MissingResourceKeepsTheOldBlock) {
  ResourceDbWriter w;
  w.add(kData, 1, "kept");
  open(w);
  ASSERT_EQ(trvGetResource(&res_, &db_, kData, 1), 0);
  const ResourceHandle before = res_;
  struct Case { uint32_t type; int number; } misses[] = {
      {kData, 2}, {kWave, 1}, {kData, -1}, {kData, 65536 + 1}};
  for (const Case &c : misses) {
    EXPECT_EQ(trvGetResource(&res_, &db_, c.type, c.number), kTrvErrNoResource) << c.number;
    EXPECT_EQ(std::memcmp(&res_, &before, sizeof res_), 0);
  }
  EXPECT_EQ(loaded(), Bytes({'k', 'e', 'p', 't'}));
}

TEST_F(Container, EmptyDirectoryFindsNothing) {
  open(ResourceDbWriter());
  EXPECT_EQ(+db_.resourceCount, 0);
  EXPECT_EQ(trvGetResource(&res_, &db_, kData, 0), kTrvErrNoResource);
}

TEST_F(Container, NotOpenAndClosedDatabases) {
  EXPECT_EQ(trvGetResource(&res_, &db_, kData, 0), kTrvErrNotOpenDb);
  open(ResourceDbWriter());
  EXPECT_EQ(trvCloseDictionary(&db_), 0);
  EXPECT_EQ(+db_.file, nullptr);
  EXPECT_EQ(trvCloseDictionary(&db_), 0);
  EXPECT_EQ(trvCloseDictionary(nullptr), 0);
  EXPECT_EQ(trvGetResource(&res_, &db_, kData, 0), kTrvErrNotOpenDb);
  ResourceHandle empty{};
  EXPECT_EQ(trvCloseResource(&empty), 0);
}

TEST_F(Container, BlocksOutliveTheDatabase) {
  ResourceDbWriter w;
  w.add(kData, 3, "abc");
  open(w);
  ASSERT_EQ(trvGetResource(&res_, &db_, kData, 3), 0);
  trvCloseDictionary(&db_);
  EXPECT_EQ(loaded(), Bytes({'a', 'b', 'c'}));
}

TEST_F(Container, FileNameStopsAtZeroIdentifierByte) {
  ResourceDbWriter w;
  w.add(kData, 1, "ab");
  // Bytes, lowest first: a, b, 0, x.
  const uint32_t id = uint32_t('a') | uint32_t('b') << 8 | uint32_t('x') << 24;
  ASSERT_TRUE(w.writeFile(dir_.path() + "ab.prc"));
  ASSERT_EQ(trvOpenDictionary(&db_, id, dir_.path().c_str()), 0);
  ASSERT_EQ(trvGetResource(&res_, &db_, kData, 1), 0);
}

TEST_F(Container, OpenFailures) {
  EXPECT_EQ(trvOpenDictionary(&db_, identifier("none"), dir_.path().c_str()), kTrvErrCannotOpen);
  EXPECT_EQ(+db_.file, nullptr);
  // A path that cannot fit the name buffer is refused, never composed.
  for (size_t len : {1015u, 1016u, 5000u}) {
    std::string path(len, 'p');
    path.back() = '/';
    DatabaseHandle db{};
    EXPECT_EQ(trvOpenDictionary(&db, identifier("test"), path.c_str()), kTrvErrCannotOpen) << len;
    EXPECT_EQ(+db.file, nullptr);
  }
}

// A directory as long as one can be (65,535 entries), scanned in pieces:
// every resource, first, middle or last and on either side of wherever the
// pieces meet, is found with the length its successor gives, and the first of
// two equal entries still wins when they lie at opposite ends.
TEST_F(Container, ManyResourcesEachWithItsLength) {
  ResourceDbWriter w;
  const int n = 65534;
  // Filled whole rather than byte by byte: gcc 12 at -O3 misjudges such a loop here.
  auto payload = [](int i) { return Bytes(size_t(i % 13), uint8_t(i)); };
  for (int i = 0; i < n; ++i) w.add(kData, uint16_t(i), payload(i));
  w.add(kData, 5, "late duplicate");
  open(w);
  EXPECT_EQ(+db_.resourceCount, 65535);
  for (int i : {0, 1, 5, 255, 256, 257, 511, 512, 513, 6399, 6400, 6401, 12543, 12544, 32767, 65532, 65533}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(trvGetResource(&res_, &db_, kData, i), 0);
    EXPECT_EQ(loaded(), payload(i));
  }
  EXPECT_EQ(trvGetResource(&res_, &db_, kData, n), kTrvErrNoResource);
  EXPECT_EQ(trvGetResource(&res_, &db_, kWave, 0), kTrvErrNoResource);

  // Cut inside the entry after a match, at several places: that match runs to
  // the end of the file, and nothing past the cut is found.
  for (int last : {255, 511, 6399, 12543, 40000}) {
    SCOPED_TRACE(last);
    Bytes image = w.build();
    image.resize(78 + size_t(last + 1) * 10 + 4);
    dir_.write("cuts.prc", image);
    DatabaseHandle db{};
    ResourceHandle r{};
    ASSERT_EQ(trvOpenDictionary(&db, identifier("cuts"), dir_.path().c_str()), 0);
    ASSERT_EQ(trvGetResource(&r, &db, kData, last), 0);
    EXPECT_EQ(Bytes(r.data, r.data + r.length), Bytes(r.length, 0));  // its bytes lie past the cut
    EXPECT_EQ(trvGetResource(&r, &db, kData, last + 1), kTrvErrNoResource);
    ASSERT_EQ(trvGetResource(&r, &db, kData, last / 2), 0);  // its length still comes from its successor
    EXPECT_EQ(+r.length, payload(last / 2).size());
    trvCloseResource(&r);
    trvCloseDictionary(&db);
  }
}

TEST_F(Container, TruncatedFileReadsAsZero) {
  ResourceDbWriter w;
  w.add(kData, 1, bytesOf(8, 1));
  w.add(kData, 2, bytesOf(64, 2));
  Bytes image = w.build();
  image.resize(image.size() - 60);  // the last resource loses 60 of its 64 bytes
  dir_.write("test.prc", image);
  ASSERT_EQ(trvOpenDictionary(&db_, identifier("test"), dir_.path().c_str()), 0);
  ASSERT_EQ(trvGetResource(&res_, &db_, kData, 1), 0);
  EXPECT_EQ(loaded(), bytesOf(8, 1));
  ResourceHandle last{};
  ASSERT_EQ(trvGetResource(&last, &db_, kData, 2), 0);
  EXPECT_EQ(+last.length, 4u);  // to the end of the (shorter) file
  trvCloseResource(&last);
  last = {};

  // A directory that claims more entries than the file holds: entries past the
  // end are not found, and an offset beyond the file gives zero bytes.
  Bytes lying = w.build();
  lying[76] = 0x01;  // 256 + 2 entries claimed
  lying[78 + 10 + 6] = 0x7F;  // resource 2 starts far beyond the end
  dir_.write("lyin.prc", lying);
  DatabaseHandle db{};
  ASSERT_EQ(trvOpenDictionary(&db, identifier("lyin"), dir_.path().c_str()), 0);
  EXPECT_EQ(trvGetResource(&last, &db, kData, 99), kTrvErrNoResource);
  ASSERT_EQ(trvGetResource(&last, &db, kData, 1), 0);
  EXPECT_EQ(Bytes(last.data, last.data + last.length), bytesOf(8, 1));
  ASSERT_EQ(trvGetResource(&last, &db, kData, 2), 0);
  EXPECT_EQ(Bytes(last.data, last.data + last.length), Bytes(last.length, 0));
  trvCloseResource(&last);
  trvCloseDictionary(&db);

  // A file too short for the count keeps the cleared count of 0.
  dir_.write("shrt.prc", Bytes(50, 0));
  DatabaseHandle shortDb{};
  ASSERT_EQ(trvOpenDictionary(&shortDb, identifier("shrt"), dir_.path().c_str()), 0);
  EXPECT_EQ(+shortDb.resourceCount, 0);
  trvCloseDictionary(&shortDb);
}

}  // namespace
