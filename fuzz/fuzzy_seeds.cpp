// Fuzzy seeds: the "WLST" lists the compiler writes for a few word lists,
// byte and Unicode, each under several choices of search, split and code
// page, and the same lists already inflated for the raw mode.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz/DictSeeds.h"
#include "fuzz/FuzzSupport.h"
#include "tools/dictc/DictCompiler.h"

namespace trvfuzz {

namespace {

using namespace trvtools::dictc;

const char *const kWords[] = {"apple", "apples", "apply", "banana", "band",  "bandage", "Bank", "bank",
                              "café",  "cafe",   "daß",   "dass",   "zebra", "zoo",     "zoom", "zoos"};
const char *const kWide[] = {"東京", "とうきょう", "京都", "きょうと", "日本", "にほん", "本", "ほん", "apple"};

// The "WLST" bytes of a compiled dictionary, joined.
Bytes wordList(bool unicode) {
  DictSource s;
  s.id = "fuzz";
  s.language = unicode ? "japa" : "germ";
  s.unicode = unicode;
  for (const char *w : unicode ? std::vector<const char *>(std::begin(kWide), std::end(kWide))
                               : std::vector<const char *>(std::begin(kWords), std::end(kWords)))
    s.entries.push_back({w, {DictPiece{3, "x"}}, std::nullopt, ""});
  DictOptions o;
  o.wordList = true;
  const Bytes img = compileSeed(s, o, "fuzzy");
  // Reads n bytes from an offset as one big-endian number, the order the image's directory uses.
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | img[at + size_t(i)];
    return v;
  };
  Bytes out;
  const uint32_t count = be(76, 2);
  for (uint32_t i = 0; i < count; ++i) {
    // Directory entries start at byte 78 and take ten bytes: type, 16-bit number, 32-bit offset.
    // Entry 2 is at 98, its offset at 104.
    const size_t e = 78 + 10 * i;
    if (be(e, 4) != trvtools::fourcc("WLST")) continue;
    // No length is stored, so a resource ends at the next entry's offset (e + 16) or, for the
    // last, at the image's end. This relies on offsets rising in directory order.
    const uint32_t from = be(e + 6, 4), to = i + 1 < count ? be(e + 16, 4) : uint32_t(img.size());
    // Joined in directory order, since inflated() needs the pieces as one zlib stream.
    out.insert(out.end(), img.begin() + from, img.begin() + to);
  }
  return out;
}

Bytes inflated(const Bytes &packed) {
  Bytes out(1 << 16);
  uLongf n = uLongf(out.size());
  // n goes in as the room and comes back as the inflated length; a list above 65536 bytes aborts.
  if (uncompress(out.data(), &n, packed.data(), uLong(packed.size())) != Z_OK) std::abort();
  out.resize(n);
  return out;
}

}  // namespace

std::vector<Bytes> fuzzSeeds() {
  std::vector<Bytes> seeds;
  for (bool unicode : {false, true}) {
    const Bytes packed = wordList(unicode), plain = inflated(packed);
    for (uint8_t mode : {0, 2, 8, 10, 4, 6, 12}) {
      if (unicode) mode |= 1;
      // Unicode lists go only with the wide search (bit 2): 2, 10 and 6 become 3, 11 and 7.
      if (unicode && !(mode & 2)) continue;
      const Bytes pattern = unicode ? utf16Bytes(u"日本") : textBytes("bandag");
      // Fields follow the order fuzzOne reads them: mode, capacity, distance, split, pattern,
      // list. It adds 1 to the split, giving 7-byte raw chunks or up to three resources.
      seeds.push_back(SeedWriter()
                          .u8(mode)
                          .u8(5)
                          .u8(3)
                          .u8(mode & 4 ? 6 : 2)
                          .piece(pattern)
                          .bytes(mode & 4 ? plain : packed)
                          .done());
    }
  }
  return seeds;
}

}  // namespace trvfuzz
