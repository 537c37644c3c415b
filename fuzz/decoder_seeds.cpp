// Decoder seeds: small dictionaries of every version, both text modes and the
// features the compiler writes (fast tables or not, stored lengths, jump
// fields, links of every type, literal styles, the secondary and headword
// indexes, meta items, a pair), all under the scratch identifier. The pair
// seed names itself as its pair, so pair links resolve in the one file.
#include <cstdio>
#include <cstdlib>

#include "decoder/DictFormat.h"
#include "fuzz/DictSeeds.h"
#include "fuzz/FuzzSupport.h"
#include "support/byte_order.h"
#include "tools/dictc/DictCompiler.h"

namespace trvfuzz {

namespace {

using namespace trvtools::dictc;

const char *const kWords[] = {"apple", "apples", "apply", "banana", "band",  "bandage", "Bank",  "bank",
                              "café",  "cafe",   "daß",   "dass",   "Ärger", "ärgern",  "zebra", "zoo"};
const char *const kWide[] = {"東京", "とうきょう", "京都", "きょうと", "日本", "にほん", "本", "ほん"};

enum : unsigned {
  kText = 3,
  kExample = 4,
  kSame = 5,
  kPair = 6,
  kHead = 7,
  kRoman = 8,
  kDecimal = 9,
  kLetter = 10,
  kLiteral = 11
};

DictSource sourceOf(bool wide, bool pair) {
  DictSource s;
  s.id = "fuzz";
  s.language = wide ? "japa" : "germ";
  s.pairLanguage = "engl";
  s.unicode = wide;
  s.fullName = "fuzz seed";
  s.styles = {DictStyle::coded(kText),
              DictStyle::coded(kExample, "(", ")"),
              DictStyle::linkTo(kSame, LinkKind::kSameDict),
              DictStyle::linkTo(kHead, LinkKind::kHeadword),
              DictStyle::linkTo(kRoman, LinkKind::kRoman),
              DictStyle::linkTo(kDecimal, LinkKind::kDecimal),
              DictStyle::linkTo(kLetter, LinkKind::kLetter),
              DictStyle::literalText(kLiteral, "; ")};
  if (pair) s.styles.push_back(DictStyle::linkTo(kPair, LinkKind::kPairDict));
  const auto &list = wide ? std::vector<const char *>(std::begin(kWide), std::end(kWide))
                          : std::vector<const char *>(std::begin(kWords), std::end(kWords));
  for (size_t i = 0; i < list.size(); ++i) {
    DictEntry e;
    e.word = list[i];
    e.pieces.push_back({kRoman, ""});
    e.pieces.push_back({kText, std::string("meaning of ") + list[i]});
    e.pieces.push_back({kDecimal, ""});
    e.pieces.push_back({kExample, "an example with " + std::string(list[i])});
    e.pieces.push_back({kLiteral, ""});
    e.pieces.push_back({kLetter, ""});
    e.pieces.push_back({kHead, ""});
    e.pieces.push_back({kSame, list[(i + 3) % list.size()]});
    if (pair) e.pieces.push_back({kPair, list[(i + 1) % list.size()]});
    if (i % 4 == 0)
      for (int k = 0; k < 8; ++k) e.pieces.push_back({kText, "more text " + std::to_string(k)});
    s.entries.push_back(e);
  }
  if (wide) {
    s.secondary = {DictSecondaryItem::of("きょうと", {"京都"}), DictSecondaryItem::of("とうきょう", {"東京", "京都"}),
                   DictSecondaryItem::of("にほん", {"日本", "本"}), DictSecondaryItem::of("ほん", {"本"})};
  }
  s.meta = {{"IMG-", trvtools::Bytes(300, 0xAB)}, {"IMG-", trvtools::Bytes(40, 0x11)}};
  s.vers = trvtools::Bytes{1, 2, 3, 4, 5, 6, 7, 8};
  return s;
}

Bytes compile(const DictSource &s, const DictOptions &o) { return compileSeed(s, o, "decoder"); }

}  // namespace

std::vector<Bytes> fuzzSeeds() {
  std::vector<Bytes> seeds;
  for (uint32_t version : {610u, 614u, 615u, 616u, 618u}) {
    DictOptions o;
    o.version = version;
    o.fastTables = version != 614;
    o.lengths = version % 2 ? LengthMode::kAll : LengthMode::kNone;
    o.longKindThreshold = version == 618 ? 6 : 0;
    o.quickDensity = 4;
    o.denseDensity = 2;  // dense points between the quick-access ones: the fast searches start there
    o.headwordIndex = version >= 616;
    o.wordList = version == 616;  // the packed list the fuzzy search walks instead
    o.wordListPiece = 97;
    seeds.push_back(compile(sourceOf(false, false), o));
  }
  DictOptions wide;
  wide.quickDensity = 3;
  wide.denseDensity = 2;
  wide.headwordIndex = true;
  wide.lengths = LengthMode::kAbove;
  wide.lengthAbove = 64;
  wide.wordList = true;
  wide.wordListPiece = 61;
  seeds.push_back(compile(sourceOf(true, false), wide));

  // A pair whose first half links into the second; the seed keeps the first.
  DictSource first = sourceOf(false, true), second = sourceOf(false, true);
  second.id = "fuzy";
  second.language = "engl";
  second.pairLanguage = "germ";
  DictBuild b;
  std::string error;
  DictOptions o;
  o.quickDensity = 5;
  if (!compilePair(first, second, o, b, &error)) {
    std::fprintf(stderr, "decoder seed: %s\n", error.c_str());
    std::abort();
  }
  Bytes image = b.images.at(0).bytes;
  pairWithItself(image);
  seeds.push_back(image);
  return seeds;
}

}  // namespace trvfuzz
