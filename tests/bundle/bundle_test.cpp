// Bundle operations against bundle databases made by the project's writer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tarvik/bundle.h"
#include "tarvik/errors.h"
#include "tests/testsupport/TestSupport.h"

using trvtools::Bytes;
using trvtools::fourcc;
using trvtools::identifier;
using trvtools::ResourceDbWriter;

namespace {

constexpr uint32_t kBundle = identifier("bndl");
constexpr uint32_t kEngl = identifier("engl");
constexpr uint32_t kGerm = identifier("germ");
constexpr uint32_t kFren = identifier("fren");

// "HEAD": count at 12 (big-endian), name field at 16; length 144 unless cut.
Bytes head(uint16_t count, const std::string &name, size_t length = 144) {
  // Filled at full size and then cut, so a short one keeps the same leading bytes: at length 13
  // only the high byte of the count is left.
  Bytes b(144, 0);
  b[12] = uint8_t(count >> 8);
  b[13] = uint8_t(count);
  // 128 bytes fill the field from 16 to 143 exactly; a name that long leaves no terminator.
  std::memcpy(b.data() + 16, name.data(), std::min<size_t>(name.size(), 128));
  b.resize(length);
  return b;
}

// "LANG": language code, then the name in machine-order units and a
// terminator (left off when asked).
Bytes lang(const char *code, const std::u16string &name, bool terminated = true) {
  Bytes b(code, code + 4);
  std::u16string units = name;
  if (terminated) units.push_back(0);
  const size_t at = b.size();
  b.resize(at + 2 * units.size());
  std::memcpy(b.data() + at, units.data(), 2 * units.size());
  return b;
}

// "COMP" records: identifier then four bytes of its own.
Bytes comp(std::initializer_list<std::pair<const char *, uint32_t>> records) {
  Bytes b;
  for (const auto &[id, extra] : records) {
    b.insert(b.end(), id, id + 4);
    // Low byte first, so 0x04030201 is stored as 01 02 03 04.
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(extra >> (8 * k)));
  }
  return b;
}

// UTF-16 units as the engine takes them.
using Units = std::vector<uint16_t>;
Units units(std::u16string_view text) { return Units(text.begin(), text.end()); }
const Units kUntouched(64, 0xAAAA);

Bytes cat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every test checks that its operations left no file open behind them.
class Bundle : public ::testing::Test {
 protected:
  // Taken after the members exist and compared before they are destroyed, so a descriptor held by
  // dir_ would count on both sides.
  void SetUp() override { descriptors_ = trvtest::openDescriptorCount(); }
  void TearDown() override { EXPECT_EQ(trvtest::openDescriptorCount(), descriptors_) << "a bundle left open"; }

  void write(const ResourceDbWriter &w) { ASSERT_TRUE(w.writeFile(ResourceDbWriter::fileName(dir_.path(), kBundle))); }
  // A bundle of three components in "HEAD", two whole records in a 20-byte
  // "COMP" (the trailing four bytes name "tail"), and localised names.
  void writeStandard() {
    // HEAD claims three components while COMP holds two whole records, 20 / 8 = 2, so a test can
    // tell which of them an operation goes by.
    ResourceDbWriter w;
    w.add(fourcc("HEAD"), 0, head(3, "Caf\xE9 bundle"));
    w.add(fourcc("COMP"), 0, cat(comp({{"engl", 0x04030201}, {"germ", 0x08070605}}), Bytes{'t', 'a', 'i', 'l'}));
    w.add(fourcc("LANG"), 0, lang("germ", u"B\u00fcndel"));
    w.add(fourcc("LANG"), 1, lang("fren", u"Paquet"));
    // Number 2 is left out so that this name lies behind a gap in the numbering.
    w.add(fourcc("LANG"), 3, lang("ital", u"after a gap"));
    write(w);
  }
  const char *path() const { return dir_.path().c_str(); }
  // The name into a buffer of 64 units filled with 0xAAAA first.
  Units unicodeName(uint32_t language, uint32_t size, int want = 0) {
    Units out = kUntouched;
    EXPECT_EQ(BundleGetUnicodeName(kBundle, language, out.data(), size, path()), want);
    return out;
  }

  // Each operation once, with room enough for any result.
  std::vector<std::pair<const char *, std::function<int()>>> everyOperation() {
    // The calls run only when a test invokes them, and write into the fixture's members, so the
    // fixture must outlive the returned list. size_ starts at 128, the room in bytes_.
    return {
        {"IsComponentOf", [this] { return BundleIsComponentOf(kBundle, kEngl, path()); }},
        {"GetComponentCount", [this] { return BundleGetComponentCount(kBundle, &count_, path()); }},
        {"GetComponents", [this] { return BundleGetComponents(kBundle, bytes_, &size_, path()); }},
        {"GetComponent", [this] { return BundleGetComponent(kBundle, 0, bytes_, path()); }},
        {"GetName", [this] { return BundleGetName(kBundle, bytes_, path()); }},
        {"GetUnicodeName", [this] { return BundleGetUnicodeName(kBundle, kEngl, units_, sizeof units_, path()); }},
    };
  }

  trvtest::TempDir dir_;
  int descriptors_ = 0;
  uint8_t bytes_[128] = {};
  uint16_t units_[64] = {};
  uint16_t count_ = 0, size_ = sizeof bytes_;
};

// The identifier tail sits at byte 16, where a record would need bytes 16 to 23 of a 20-byte
// resource; 0x04030201 is present, but only in the second half of a record. Neither counts as a
// member.
TEST_F(Bundle, MembershipComparesTheFirstFourBytesOfWholeRecords) {
  writeStandard();
  struct Case { const char *name; uint32_t id; int want; } cases[] = {
      {"first record", kEngl, 0},
      {"second record", kGerm, 0},
      {"trailing partial record", identifier("tail"), kTrvErrNotComponent},
      {"bytes 4-7 of a record", 0x04030201, kTrvErrNotComponent},
      {"absent", kFren, kTrvErrNotComponent},
  };
  for (const Case &c : cases) EXPECT_EQ(BundleIsComponentOf(kBundle, c.id, path()), c.want) << c.name;
}

TEST_F(Bundle, CountComesFromHeadNotFromTheRecords) {
  writeStandard();
  uint16_t count = 0;
  EXPECT_EQ(BundleGetComponentCount(kBundle, &count, path()), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(BundleGetComponentCount(kBundle, nullptr, path()), kTrvErrNullArgument);
}

// size goes in as the room in bytes and comes back as the bytes copied: room 1000 gives 16, while
// room 9 gives one record and the first byte of the next.
TEST_F(Bundle, ListCopiesAtMostTheRoomAndReportsAShorterList) {
  ResourceDbWriter w;
  w.add(fourcc("COMP"), 0, comp({{"engl", 0x11}, {"russ", 0x22}}));  // 16 bytes
  write(w);
  const Bytes list = comp({{"engl", 0x11}, {"russ", 0x22}});
  struct Case { uint16_t room, wantSize; } cases[] = {{4, 4}, {1000, 16}, {16, 16}, {9, 9}, {0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.room);
    Bytes out(64, 0xAA);
    uint16_t size = c.room;
    ASSERT_EQ(BundleGetComponents(kBundle, out.data(), &size, path()), 0);
    EXPECT_EQ(size, c.wantSize);
    Bytes want(64, 0xAA);
    std::copy(list.begin(), list.begin() + c.wantSize, want.begin());
    EXPECT_EQ(out, want);
  }
  uint16_t size = 8;
  uint8_t out[8];
  EXPECT_EQ(BundleGetComponents(kBundle, nullptr, &size, path()), kTrvErrNullArgument);
  EXPECT_EQ(BundleGetComponents(kBundle, out, nullptr, path()), kTrvErrNullArgument);
}

TEST_F(Bundle, SingleComponentStopsAtTheLastWholeRecord) {
  writeStandard();
  const Bytes records = comp({{"engl", 0x04030201}, {"germ", 0x08070605}});
  for (uint32_t i = 0; i < 2; ++i) {
    Bytes out(8, 0);
    ASSERT_EQ(BundleGetComponent(kBundle, i, out.data(), path()), 0);
    EXPECT_EQ(out, Bytes(records.begin() + 8 * i, records.begin() + 8 * i + 8)) << i;
  }
  // Index 2 would start in the four trailing bytes and run past the resource.
  for (uint32_t index : {2u, 3u, 0x20000000u, 0xFFFFFFFFu}) {
    // 0x20000000 * 8 is 0 in 32 bits, so a range check on the wrapped offset would let it through
    // as record 0; the refusal must also leave out alone.
    Bytes out(8, 0xAA);
    EXPECT_EQ(BundleGetComponent(kBundle, index, out.data(), path()), kTrvErrBundleIndex) << index;
    EXPECT_EQ(out, Bytes(8, 0xAA));
  }
  EXPECT_EQ(BundleGetComponent(kBundle, 0, nullptr, path()), kTrvErrNullArgument);
}

TEST_F(Bundle, NameIsTheWholeFieldAsStored) {
  ResourceDbWriter w;
  Bytes h = head(1, "Name");
  // 16 + 127 = 143 is the last byte of the field and of the resource, so a copy that stopped at
  // the terminator would miss it.
  h[16 + 127] = 'z';  // bytes after the terminator come along
  w.add(fourcc("HEAD"), 0, h);
  write(w);
  Bytes out(128, 0xAA);
  ASSERT_EQ(BundleGetName(kBundle, out.data(), path()), 0);
  EXPECT_EQ(out, Bytes(h.begin() + 16, h.end()));
  EXPECT_EQ(BundleGetName(kBundle, nullptr, path()), kTrvErrNullArgument);
}

// A language without a LANG of its own gets the HEAD name, each byte widened to one unit: 0xE9
// becomes U+00E9. The ital case shows that the search ends at the first missing number.
TEST_F(Bundle, LocalisedNameOrTheHeadNameWidened) {
  writeStandard();
  struct Case { const char *name; uint32_t language; std::u16string want; } cases[] = {
      {"first LANG", kGerm, u"B\u00fcndel"},
      {"second LANG", kFren, u"Paquet"},
      {"no LANG: HEAD widened", kEngl, u"Caf\u00e9 bundle"},
      {"LANG after a gap is not seen", identifier("ital"), u"Caf\u00e9 bundle"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Units want = units(c.want);
    want.push_back(0);
    want.resize(64, 0xAAAA);
    EXPECT_EQ(unicodeName(c.language, 128), want);
  }
}

// An odd byte is dropped: size 7 gives 7 / 2 = 3 units, Paq. At 12 the six letters use all the
// room and no terminator follows; at 14 the seventh unit takes it. Size 1 leaves no room and still
// succeeds.
TEST_F(Bundle, LocalisedNameIsTerminatedOnlyWhenThereIsRoom) {
  writeStandard();
  // size in bytes; room is size / 2 units. "Paquet" has six units.
  struct Case { uint32_t language, size; std::u16string_view want; } cases[] = {
      {kFren, 7, u"Paq"},       {kFren, 12, u"Paquet"}, {kFren, 14, {u"Paquet\0", 7}},
      {kFren, 0, u""},          {kEngl, 1, u""},        {kEngl, 9, u"Caf\u00e9"},
      {kEngl, 10, u"Caf\u00e9 "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << "/" << c.size);
    Units want = units(c.want);
    want.resize(64, 0xAAAA);
    EXPECT_EQ(unicodeName(c.language, c.size), want);
  }
}

// Without HEAD, a matching LANG is still enough; only the fallback for engl reports the missing
// resource, and it leaves the buffer alone.
TEST_F(Bundle, HeadIsNeededOnlyWhenNoNameMatches) {
  ResourceDbWriter w;
  w.add(fourcc("LANG"), 0, lang("germ", u"Nur"));
  write(w);
  Units want = units({u"Nur\0", 4});
  want.resize(64, 0xAAAA);
  EXPECT_EQ(unicodeName(kGerm, 32), want);
  EXPECT_EQ(unicodeName(kEngl, 32, kTrvErrNoResource), kUntouched);
  EXPECT_EQ(BundleGetUnicodeName(kBundle, kGerm, nullptr, 32, path()), kTrvErrNullArgument);
}

// The bundle opens but has no HEAD, COMP or LANG. For the Unicode name a missing LANG is not the
// error; the missing HEAD behind it is.
TEST_F(Bundle, MissingResourcesPassTheContainersCode) {
  ResourceDbWriter w;
  w.add(fourcc("DATA"), 0, Bytes(4, 0));
  write(w);
  for (const auto &[name, op] : everyOperation()) EXPECT_EQ(op(), kTrvErrNoResource) << name;
}

// No write() here, so the folder holds no bundle and opening it fails before any resource is asked
// for.
TEST_F(Bundle, MissingBundleGives0x202FromEveryOperation) {
  for (const auto &[name, op] : everyOperation()) EXPECT_EQ(op(), kTrvErrCannotOpen) << name;
}

TEST_F(Bundle, ShortOrUnterminatedResourcesAreRefused) {
  uint16_t count = 0xAAAA;
  Bytes name(128, 0xAA);
  Units wide = kUntouched;
  const auto countOp = [&](const char *p) { return BundleGetComponentCount(kBundle, &count, p); };
  const auto nameOp = [&](const char *p) { return BundleGetName(kBundle, name.data(), p); };
  const auto wideOp = [&](uint32_t language) {
    // language is copied, since the parameter is gone once wideOp returns; wide is shared by
    // reference so that one check at the end covers these calls.
    return [&wide, language](const char *p) { return BundleGetUnicodeName(kBundle, language, wide.data(), 128, p); };
  };
  // 13 and 143 are one byte short of what the operation needs: the count ends at byte 13 and the
  // name at byte 143. The LANG cases have a usable HEAD, so the error shows that a broken LANG is
  // not passed over for the HEAD name.
  struct Case {
    const char *name;
    Bytes headBytes;  // empty: no "HEAD"
    Bytes langBytes;  // empty: no "LANG"
    std::function<int(const char *)> op;
  } cases[] = {
      {"count in a 13-byte HEAD", head(1, "x", 13), {}, countOp},
      {"name in a 143-byte HEAD", head(1, "x", 143), {}, nameOp},
      {"fallback on a 143-byte HEAD", head(1, "x", 143), {}, wideOp(kEngl)},
      {"fallback on an unterminated name field", head(1, std::string(128, 'n')), {}, wideOp(kEngl)},
      {"LANG of three bytes", head(1, "x"), Bytes{'g', 'e', 'r'}, wideOp(kGerm)},
      {"matching LANG without terminator", head(1, "x"), lang("germ", u"open", false), wideOp(kGerm)},
      {"matching LANG ending in half a unit", head(1, "x"), cat(lang("germ", u"ab", false), Bytes{0}), wideOp(kGerm)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, since kBundle gives the same file name every time.
    trvtest::TempDir dir;
    ResourceDbWriter w;
    if (!c.headBytes.empty()) w.add(fourcc("HEAD"), 0, c.headBytes);
    if (!c.langBytes.empty()) w.add(fourcc("LANG"), 0, c.langBytes);
    ASSERT_TRUE(w.writeFile(ResourceDbWriter::fileName(dir.path(), kBundle)));
    EXPECT_EQ(c.op(dir.path().c_str()), kTrvErrBundleCorrupt);
  }
  // Nothing was written on any of these.
  EXPECT_EQ(count, 0xAAAA);
  EXPECT_EQ(name, Bytes(128, 0xAA));
  EXPECT_EQ(wide, kUntouched);
}

}  // namespace
