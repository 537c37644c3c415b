// The dictd reader: base-64 numbers, index lines, plain and gzip texts, and
// the faults of a damaged database.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "tests/testsupport/TestSupport.h"
#include "tools/dictd/DictdReader.h"

namespace {

using trvtools::dictd::Database;
using trvtools::dictd::decodeNumber;
using trvtools::dictd::readDatabase;

// A digit is worth 0 for A up to 63 for /, the first weighing most: CUkDq is 2, 20, 36, 3, 42, so
// 2*64^4 + 20*64^3 + 36*64^2 + 3*64 + 42 = 38945002. The refused nine digits are all A, so it is
// their count that is refused and not a large value.
TEST(DictdNumber, Digits) {
  struct Case {
    const char *digits;
    bool ok;
    uint64_t value;
  };
  const Case kCases[] = {
      {"A", true, 0}, {"B", true, 1},   {"/", true, 63},         {"BA", true, 64}, {"CUkDq", true, 38945002},
      {"", false, 0}, {"A-", false, 0}, {"AAAAAAAAA", false, 0},
  };
  for (const Case &c : kCases) {
    // No case expects 12345, so a decoder that reports success without storing a number fails the
    // comparison below.
    uint64_t v = 12345;
    EXPECT_EQ(decodeNumber(c.digits, v), c.ok) << c.digits;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.digits;
    }
  }
}

// The stream is a temporary, so the file is complete and closed when the statement ends. Binary
// mode keeps a newline one byte, as the offsets in the index need.
void writeFile(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void writeGzip(const std::string &path, const std::string &bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(gzwrite(f, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
  // Closing writes what zlib still buffers and the trailer; until then the file is not a whole
  // gzip stream.
  gzclose(f);
}

// In the index Y is 24, K 10, i 34 and L 11, so the articles lie end to end and the last stops at
// 45, the size of text. A change to text means new numbers there.
class DictdFiles : public ::testing::Test {
 protected:
  trvtest::TempDir tmp;
  const std::string dir = tmp.path();
  const std::string text = "00-database-info\nA test\nbook\nBuch\nhouse\nHaus\n";
  // Offsets 0 (24 bytes), 24 ("book\nBuch\n", 10), 34 ("house\nHaus\n", 11).
  const std::string index = "00databaseinfo\tA\tY\nbook\tY\tK\nhouse\ti\tL\n";
};

TEST_F(DictdFiles, ReadsPlainAndGzipTexts) {
  writeFile(dir + "a.index", index);
  writeFile(dir + "a.dict", text);
  writeGzip(dir + "a.dict.dz", text);
  for (const char *dict : {"a.dict", "a.dict.dz"}) {
    Database db;
    std::string error;
    ASSERT_TRUE(readDatabase(dir + "a.index", dir + dict, db, error)) << error;
    ASSERT_EQ(db.articles.size(), 2u) << dict;
    EXPECT_EQ(db.articles[0].headword, "book");
    EXPECT_EQ(db.articles[0].text, "book\nBuch\n");
    EXPECT_EQ(db.articles[1].text, "house\nHaus\n");
    EXPECT_EQ(db.articles[1].line, 3u);
    ASSERT_EQ(db.meta.size(), 1u);
    EXPECT_EQ(db.meta[0].text, "00-database-info\nA test\n");
  }
  Database first;
  std::string error;
  // The limit of 1 still yields an article although a metadata line comes first, so metadata does
  // not use it up.
  ASSERT_TRUE(readDatabase(dir + "a.index", dir + "a.dict", first, error, 1));
  EXPECT_EQ(first.articles.size(), 1u);
}

TEST_F(DictdFiles, RefusesDamage) {
  writeFile(dir + "b.dict", text);
  struct Case {
    const char *index;
    const char *reason;
  };
  const Case kCases[] = {
      {"book\tY\n", "b.index:1: expected headword, offset and length"},
      {"book\tY\tK\nhouse\ti!\tL\n", "b.index:2: offset or length is not a dictd number"},
      {"book\tY\tBA\n", "b.index:1: article lies past the end"},
      {"house\ti\tM\n", "b.index:1: article lies past the end"},  // one byte past the last article's end
  };
  for (const Case &c : kCases) {
    writeFile(dir + "b.index", c.index);
    Database db;
    std::string error;
    EXPECT_FALSE(readDatabase(dir + "b.index", dir + "b.dict", db, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  Database db;
  std::string error;
  EXPECT_FALSE(readDatabase(dir + "none.index", dir + "b.dict", db, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

// A gzip text that ends early or fails its check is damage: its trailer
// cut (which inflating alone does not notice), the stream cut inside, the
// check or the length altered. The reason is read before the stream closes.
TEST_F(DictdFiles, RefusesDamagedGzip) {
  writeFile(dir + "c.index", index);
  writeGzip(dir + "c.dict.dz", text);
  const std::string whole = trvtest::readFile(dir + "c.dict.dz");
  // This puts the half-way cut at byte 15 or later, past the ten header bytes and before the
  // trailer.
  ASSERT_GT(whole.size(), 30u);
  auto flipped = [&](size_t fromEnd) {
    std::string b = whole;
    // XOR with a nonzero value changes any byte. The trailer is a four-byte CRC, then a four-byte
    // length, so 8 from the end is the CRC's first byte and 1 the length's last.
    b[b.size() - fromEnd] = char(b[b.size() - fromEnd] ^ 0x55);
    return b;
  };
  struct Case {
    const char *name;
    std::string bytes;
  };
  const Case kCases[] = {
      {"the whole trailer cut", whole.substr(0, whole.size() - 8)},
      {"the length cut", whole.substr(0, whole.size() - 3)},
      {"the last byte cut", whole.substr(0, whole.size() - 1)},
      {"cut inside the stream", whole.substr(0, whole.size() / 2)},
      {"the check altered", flipped(8)},
      {"the length altered", flipped(1)},
  };
  for (const Case &c : kCases) {
    writeFile(dir + "c.dict.dz", c.bytes);
    Database db;
    std::string error;
    EXPECT_FALSE(readDatabase(dir + "c.index", dir + "c.dict.dz", db, error)) << c.name;
    EXPECT_NE(error.find("c.dict.dz: corrupt or truncated gzip data"), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
