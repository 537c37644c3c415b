// Opening and closing a dictionary: the header fields, the versions accepted,
// the pair dictionary, meta items, the error list and the version record.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "tarvik/errors.h"
#include "tests/decoder/DictFixture.h"

using namespace dicttest;

namespace {

// Three sorted words, of which "apple" and "apricot" share the prefix "ap". There are no secondary
// items, info entries or pair, so each test adds only what it checks.
Dict small() {
  Dict d;
  d.entries = {{"apple", {{3, "fruit"}}}, {"apricot", {{3, "fruit too"}}}, {"bean", {{3, "seed"}}}};
  return d;
}

TEST(DecoderOpen, AcceptsVersions610To618) {
  // 609 and 619 lie just outside the accepted range; 614 and 615 lie on either side of the change
  // in the speed-up default checked below.
  const struct {
    uint32_t version;
    int code;
  } kCases[] = {{609, kTrvErrDictVersion}, {610, 0}, {614, 0}, {615, 0}, {618, 0}, {619, kTrvErrDictVersion}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.version);
    Dict d = small();
    d.version = c.version;
    Opened o;
    EXPECT_EQ(o.open(d), c.code);
    if (c.code == 0) {
      EXPECT_EQ(+o.ctx.version, c.version);
      EXPECT_EQ(+o.ctx.wordCount, 3u);
      // No word is current after an open, so the next one decoded is word 0.
      EXPECT_EQ(+o.ctx.wordIndex, -1);
      // The page number of a stream that has not been positioned yet. Page 0 is a real page and
      // could not mark this.
      EXPECT_EQ(+o.ctx.articleStream.page, 0xFFFFFFFFu);
      // The default depends on the version: 614 opens with 0 and 615 with 1.
      EXPECT_EQ(+o.ctx.speedUp, c.version >= 615 ? 1 : 0);
      EXPECT_STREQ(reinterpret_cast<const char *>(o.ctx.fullName), "Test dictionary");
      EXPECT_NE(+o.ctx.compareTable, nullptr);
    }
  }
}

TEST(DecoderOpen, IdentifierMismatchClosesTheDatabase) {
  Dict d = small();
  // The file keeps d.id while its header claims another identifier, so the mismatch can be seen
  // only after the database is open and the header has been read.
  d.headerId = identifier("othr");
  Opened o;
  EXPECT_EQ(o.open(d), kTrvErrIdMismatch);
  // The failed open must give back what it had acquired by then. The destructor of Opened still
  // calls ExtractorClose on this context afterwards.
  EXPECT_EQ(+o.ctx.database.file, nullptr);
  EXPECT_EQ(+o.ctx.header.block, nullptr);
}

TEST(DecoderOpen, HeaderFields) {
  Dict d = small();
  d.threshold = 0;
  d.items = {{"a", {0}}, {"b", {1}}, {"c", {2}}, {"d", {0}}, {"e", {1}}};
  Opened o;
  ASSERT_EQ(o.open(d), 0);
  // A stored threshold of 0 becomes the largest value on opening, whereas the 3 further down is
  // kept as it is.
  EXPECT_EQ(+o.ctx.longKindThreshold, 0xFFFFFFFFu);
  EXPECT_EQ(+o.ctx.infoCount, 0);
  EXPECT_EQ(+o.ctx.infos, nullptr);
  // Stored little-endian: 05 00 00 00.
  EXPECT_EQ(std::memcmp(d.bytes(fourcc("HEAD")).data() + 312, "\x05\0\0\0", 4), 0);
  EXPECT_EQ(+o.ctx.secondaryCount, 5u);
  EXPECT_EQ(+o.ctx.language, identifier("engl"));
  EXPECT_EQ(+o.ctx.dictId, d.id);

  Dict withInfo = small();
  withInfo.infoCount = 2;
  withInfo.threshold = 3;
  Opened o2;
  ASSERT_EQ(o2.open(withInfo), 0);
  EXPECT_EQ(+o2.ctx.infoCount, 2);
  ASSERT_NE(+o2.ctx.infos, nullptr);
  EXPECT_EQ(str(o2.ctx.infos[1].data), "i1");
  EXPECT_EQ(+o2.ctx.longKindThreshold, 3u);
}

TEST(DecoderOpen, CloseClearsAndReopens) {
  Dict d = small();
  Opened o;
  ASSERT_EQ(o.open(d), 0);
  const uint8_t *w;
  // Moves the word stream and, with the saved code after it, leaves the context with state that
  // the close has to clear.
  ASSERT_EQ(ExtractorDecodeNextWord(&o.ctx, 0, &w), 0);
  ExtractorSaveErrorCode(&o.ctx, 7);
  EXPECT_EQ(ExtractorClose(&o.ctx), 0);
  const ExtractorContext zero{};
  // Compares the whole structure byte by byte, so a field that the close forgets fails here
  // without being named.
  EXPECT_EQ(std::memcmp(&o.ctx, &zero, sizeof zero), 0);
  // Uses the files already in the scratch folder and the same context, which shows that a closed
  // context can be opened again.
  ASSERT_EQ(ExtractorInit(&o.ctx, d.id, nullptr, nullptr, o.dir.path().c_str()), 0);
  ASSERT_EQ(ExtractorDecodeNextWord(&o.ctx, 0, &w), 0);
  // The first word again and not "apricot": no position survives the close.
  EXPECT_EQ(str(w), "apple");
}

TEST(DecoderOpen, PairOpensOnceAndSwitchesBack) {
  trvtest::TempDir dir;
  Dict a = small(), b;
  // The two dictionaries name each other and are written into one folder, which is the only path
  // given to the open.
  a.pairId = identifier("tdc2");
  b.id = identifier("tdc2");
  b.pairId = a.id;
  b.entries = {{"apfel", {}}, {"bohne", {}}};
  a.build();
  b.build();
  a.write(dir);
  b.write(dir);
  // Only its address matters: it shows which context holds the callback data after a switch.
  int marker = 0;
  ExtractorContext ctx{};
  ASSERT_EQ(ExtractorInit(&ctx, a.id, Delivery::callback, &marker, dir.path().c_str()), 0);
  ASSERT_EQ(ExtractorInitTranslations(&ctx), 0);
  ExtractorContext *pair = ctx.pair;
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(+pair->pair, &ctx);
  EXPECT_EQ(+pair->dictId, b.id);
  // A second call must keep the pair already open; the same pointer afterwards proves that it was
  // not replaced.
  ASSERT_EQ(ExtractorInitTranslations(&ctx), 0);
  EXPECT_EQ(+ctx.pair, pair);

  // The switch exchanges the dictionaries between the two contexts, while both contexts keep their
  // addresses. The caller's ctx becomes "tdc2" but retains its callback data and its link to the
  // pair, so pointers to either stay valid.
  ASSERT_EQ(ExtractorSwitchDictionaries(&ctx), 0);
  EXPECT_EQ(+ctx.dictId, b.id);
  EXPECT_EQ(+ctx.callbackData, &marker);
  EXPECT_EQ(+pair->callbackData, nullptr);
  EXPECT_EQ(+ctx.pair, pair);
  EXPECT_EQ(+pair->pair, &ctx);
  const uint8_t *w;
  // Word 1 is "apricot" in the first dictionary, so "bohne" shows that the streams were switched
  // along with the identifier.
  ASSERT_EQ(ExtractorGetWordByIndex(&ctx, 1, 0, &w), 0);
  EXPECT_EQ(str(w), "bohne");
  ASSERT_EQ(ExtractorSwitchDictionaries(&ctx), 0);
  EXPECT_EQ(+ctx.dictId, a.id);
  EXPECT_EQ(+ctx.callbackData, &marker);
  // The second dictionary has only words 0 and 1, so index 2 works only after switching back.
  ASSERT_EQ(ExtractorGetWordByIndex(&ctx, 2, 0, &w), 0);
  EXPECT_EQ(str(w), "bean");
  ExtractorClose(&ctx);

  // Without a pair identifier there is nothing to open or switch to.
  ASSERT_EQ(ExtractorInit(&ctx, identifier("tdc2"), nullptr, nullptr, dir.path().c_str()), 0);
  // Cleared by hand because this dictionary's header does name a pair. Having none is no error for
  // ExtractorInitTranslations, but it is one for the switch.
  ctx.pairDictId = 0;
  EXPECT_EQ(ExtractorInitTranslations(&ctx), 0);
  EXPECT_EQ(+ctx.pair, nullptr);
  EXPECT_EQ(ExtractorSwitchDictionaries(&ctx), kTrvErrNoPair);
  ExtractorClose(&ctx);
}

// "META" names the item type with its index and data resource types; the
// index holds (data resource, offset, size) little-endian.
void addMeta(Dict &d, const std::vector<std::tuple<uint16_t, uint16_t, uint32_t>> &index,
             const std::vector<Bytes> &data) {
  Bytes meta(16, 0);
  auto be = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) meta[at + i] = uint8_t(v >> (24 - 8 * i));
  };
  be(0, fourcc("IMG-"));
  be(4, fourcc("Iidx"));
  be(8, fourcc("Idat"));
  // The count is little-endian, unlike the three tags before it.
  for (int i = 0; i < 4; ++i) meta[12 + i] = uint8_t(index.size() >> (8 * i));
  // A 16-byte record of another type goes first, so the lookup has to step over it to find "IMG-".
  Bytes other(16, 0);
  other[0] = 'X';
  other.insert(other.end(), meta.begin(), meta.end());
  d.add(fourcc("META"), 0, other);
  // Each entry takes 8 bytes: resource number (2), offset (2) and size (4).
  Bytes ix;
  for (const auto &[r, off, size] : index) {
    ix.push_back(uint8_t(r)), ix.push_back(uint8_t(r >> 8));
    ix.push_back(uint8_t(off)), ix.push_back(uint8_t(off >> 8));
    for (int i = 0; i < 4; ++i) ix.push_back(uint8_t(size >> (8 * i)));
  }
  // Two index resources: item 2 is the first entry of the second.
  d.add(fourcc("Iidx"), 0, Bytes(ix.begin(), ix.begin() + 8));
  // Needs at least one entry in index, since the split lies 8 bytes in.
  d.add(fourcc("Iidx"), 1, Bytes(ix.begin() + 8, ix.end()));
  for (size_t i = 0; i < data.size(); ++i) d.add(fourcc("Idat"), uint16_t(i), data[i]);
}

TEST(DecoderOpen, MetaItems) {
  Dict d = small();
  d.build();
  // Items count from 1. Item 1 takes 3 bytes from offset 1 of "xabcde", giving "abc". Item 2
  // starts at offset 4 and needs 5 bytes: "de" from the first resource and "fgh" from the second.
  // Item 3 claims far more than there is, and item 4 starts at offset 7 of a 6-byte resource.
  addMeta(d, {{0, 1, 3}, {0, 4, 5}, {0, 0, 0xFFFFFFF0u}, {0, 7, 1}},
          {Bytes{'x', 'a', 'b', 'c', 'd', 'e'}, Bytes{'f', 'g', 'h'}});
  Opened o;
  ASSERT_EQ(o.open(d, nullptr, nullptr, false), 0);
  ResourceHandle res{};
  ASSERT_EQ(ExtractorGetResource(&o.ctx, &res, fourcc("IMG-"), 1), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(res.data), res.length), "abc");
  ASSERT_EQ(ExtractorReleaseResource(&res), 0);
  // Across the end of the first data resource.
  ASSERT_EQ(ExtractorGetResource(&o.ctx, &res, fourcc("IMG-"), 2), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(res.data), res.length), "defgh");
  // An item spread over two resources has to be joined in a block of its own, so its data begins
  // where the block begins.
  EXPECT_EQ(+res.data, res.block);
  ExtractorReleaseResource(&res);
  EXPECT_EQ(+res.block, nullptr);

  const struct {
    const char *name;
    uint32_t type, number;
    int code;
  } kCases[] = {{"number 0", fourcc("IMG-"), 0, kTrvErrNoResource},
                {"past the count", fourcc("IMG-"), 5, kTrvErrNoResource},
                {"an offset one past its resource's end", fourcc("IMG-"), 4, kTrvErrDictBadMetaItem},
                {"item 2 of 5 bytes", fourcc("IMG-"), 2, 0},
                {"a claimed 4 GiB", fourcc("IMG-"), 3, kTrvErrDictBadMetaItem},
                {"type not listed", fourcc("SND-"), 1, kTrvErrNoResource}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtractorGetResource(&o.ctx, &res, c.type, c.number), c.code);
    // A failed request must leave no block in the handle, which also lets the release below run
    // after each case.
    EXPECT_EQ(res.block != nullptr, c.code == 0);
    ExtractorReleaseResource(&res);
  }
  EXPECT_EQ(ExtractorReleaseResource(nullptr), kTrvErrNullArg);
}

TEST(DecoderOpen, ErrorList) {
  ExtractorContext ctx{};
  // The code is handed back as given, so a caller can record and return it in one expression.
  for (int i = 1; i <= 17; ++i) EXPECT_EQ(ExtractorSaveErrorCode(&ctx, 0x400 + i), 0x400 + i);
  // 0 means success and is not recorded, which is why the count below is still 17.
  EXPECT_EQ(ExtractorSaveErrorCode(&ctx, 0), 0);
  ASSERT_EQ(ExtractorGetNumberOfError(&ctx), 17u);
  // Codes come back in the order they were saved: index 0 holds 0x401 and index 16 holds 0x411.
  for (uint32_t i = 0; i < 17; ++i) EXPECT_EQ(ExtractorGetErrorCode(&ctx, i), int(0x401 + i));
  EXPECT_EQ(ExtractorGetErrorCode(&ctx, 17), kTrvErrErrorIndex);
  EXPECT_EQ(ExtractorClearError(&ctx), 0);
  EXPECT_EQ(ExtractorGetNumberOfError(&ctx), 0u);
  EXPECT_EQ(ExtractorGetErrorCode(&ctx, 0), kTrvErrErrorIndex);
  EXPECT_EQ(ExtractorSaveErrorCode(nullptr, 5), kTrvErrNullArg);
  // This function returns a count, so a null context gives 0 here and not an error code.
  EXPECT_EQ(ExtractorGetNumberOfError(nullptr), 0u);
  EXPECT_EQ(ExtractorClearError(nullptr), kTrvErrNullArg);
}

TEST(DecoderOpen, VersionRecordAndConstants) {
  Dict d = small();
  d.build();
  // Nine bytes on purpose: the caller's buffer holds 8, and the ninth must not be copied.
  d.add(fourcc("VERS"), 0, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
  Opened o;
  ASSERT_EQ(o.open(d, nullptr, nullptr, false), 0);
  uint8_t v[8];
  ASSERT_EQ(ExtractorGetDictionaryVersion(&o.ctx, v), 0);
  // The escapes are octal, so \10 is the byte 8.
  EXPECT_EQ(std::memcmp(v, "\1\2\3\4\5\6\7\10", 8), 0);
  // Reads the record by identifier and folder, without an open context.
  ASSERT_EQ(ExtractorGetDatabaseVersion(d.id, o.dir.path().c_str(), v), 0);
  EXPECT_EQ(v[7], 8);

  Dict bare = small();
  Opened o2;
  ASSERT_EQ(o2.open(bare), 0);
  // On an open context a dictionary without the record gives an error, and the buffer is zeroed
  // all the same.
  EXPECT_EQ(ExtractorGetDictionaryVersion(&o2.ctx, v), kTrvErrNoResource);
  EXPECT_EQ(std::memcmp(v, "\0\0\0\0\0\0\0\0", 8), 0);
  // Filled with ones so that the zeros checked below can only come from the next call, which
  // reports the absent record as success.
  std::memset(v, 1, 8);
  EXPECT_EQ(ExtractorGetDatabaseVersion(bare.id, o2.dir.path().c_str(), v), 0);
  EXPECT_EQ(std::memcmp(v, "\0\0\0\0\0\0\0\0", 8), 0);
  EXPECT_EQ(ExtractorGetDatabaseVersion(bare.id, o2.dir.path().c_str(), nullptr), kTrvErrNullArg);

  // These limits must agree with the versions that AcceptsVersions610To618 sees accepted.
  EXPECT_EQ(ExtractorGetMinimalDictionaryVersion(), 610u);
  EXPECT_EQ(ExtractorGetMaximalDictionaryVersion(), 618u);
  EXPECT_EQ(ExtractorGetInterfaceVersion(), 110u);
  EXPECT_EQ(ExtractorGetBuild(), 102u);
  // This version opens with the speed-up on, so the 0 read back shows that the setter took effect.
  EXPECT_EQ(ExtractorSetSpeedUp(&o2.ctx, 0), 0);
  EXPECT_EQ(+o2.ctx.speedUp, 0);
}

}  // namespace
