// Merger seeds: a plan and small member dictionaries compiled by the
// project's compiler, in one outer database (merge_entry.cpp reads it). The
// members share some words, hold words that collate alike but differ in
// their letters, come in several versions, in byte and Unicode form, as a
// dictionary of a pair, and as Japanese dictionaries with a secondary index
// for the filters; one plan per shape of merge, and a few that take the
// error paths (a wrong pair language, 33 dictionaries, a missing member, a
// Unicode member in a byte merge).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoder/DictFormat.h"
#include "fuzz/DictSeeds.h"
#include "fuzz/FuzzSupport.h"
#include "support/byte_order.h"
#include "tools/dictc/DictCompiler.h"

namespace trvfuzz {

namespace {

using namespace trvtools::dictc;

enum : unsigned { kText = 3, kExample = 4, kSame = 5, kPair = 6, kHead = 7 };

DictSource sourceOf(const std::string &id, const std::vector<std::string> &words, bool unicode,
                    const std::string &language = "germ") {
  DictSource s;
  s.id = id;
  s.language = language;
  s.pairLanguage = "engl";
  s.unicode = unicode;
  // A byte merge takes its two code pages from a member of exactly its pair.
  if (!unicode) s.codePages = {"windows-1252", "windows-1252"};
  s.fullName = "merge seed " + id;
  s.styles = {DictStyle::coded(kText), DictStyle::coded(kExample, "(", ")"),
              DictStyle::linkTo(kSame, LinkKind::kSameDict), DictStyle::linkTo(kHead, LinkKind::kHeadword)};
  for (size_t i = 0; i < words.size(); ++i) {
    DictEntry e;
    e.word = words[i];
    e.pieces.push_back({kText, id + ": " + words[i]});
    e.pieces.push_back({kHead, ""});
    e.pieces.push_back({kSame, words[(i + 1) % words.size()]});
    if (i % 3 == 0) e.pieces.push_back({kExample, "an example of " + words[i]});
    s.entries.push_back(e);
  }
  s.infos = {{"About " + id, {{kText, "a member of a merge"}}}};
  s.meta = {{"IMG-", trvtools::Bytes(64, uint8_t(id[3]))}};
  return s;
}

Bytes compile(const DictSource &s, const DictOptions &o) { return compileSeed(s, o, "merge"); }

DictOptions options(uint32_t version, uint32_t density) {
  DictOptions o;
  o.version = version;
  o.quickDensity = density;
  o.denseDensity = 2;  // dense points between the quick-access ones: the fast searches start there
  o.fastTables = version != 614;
  return o;
}

// Words of three members: overlaps, case and accent variants.
const std::vector<std::string> kA = {"apple", "apples", "band", "Bank", "café", "daß", "kiwi", "zebra"};
const std::vector<std::string> kB = {"apple", "apply", "bank", "bandage", "cafe", "dass", "Ärger", "zoo"};
const std::vector<std::string> kC = {"banana", "band", "Bank", "bank", "ärgern", "melon", "zebra", "zoo", "zulu"};

Bytes pairImage() {
  DictSource first = sourceOf("mgpa", kA, false), second = sourceOf("mgpb", kB, false, "engl");
  second.pairLanguage = "germ";
  first.styles.push_back(DictStyle::linkTo(kPair, LinkKind::kPairDict));
  for (size_t i = 0; i < first.entries.size(); ++i) first.entries[i].pieces.push_back({kPair, kB[i % kB.size()]});
  DictBuild b;
  std::string error;
  if (!compilePair(first, second, options(618, 3), b, &error)) {
    std::fprintf(stderr, "merge seed: %s\n", error.c_str());
    std::abort();
  }
  Bytes image = b.images.at(0).bytes;
  pairWithItself(image);
  return image;
}

Bytes japanese(const std::string &id, bool second) {
  const std::vector<std::string> words = second ? std::vector<std::string>{"京都", "本", "日本語", "ほん"}
                                                : std::vector<std::string>{"東京", "京都", "日本", "本"};
  DictSource s = sourceOf(id, words, true, "japa");
  if (second) {
    s.secondary = {DictSecondaryItem::of("きょうと", {"京都"}), DictSecondaryItem::of("にほんご", {"日本語"}),
                   DictSecondaryItem::of("ほん", {"本", "ほん"})};
  } else {
    s.secondary = {DictSecondaryItem::of("きょうと", {"京都"}), DictSecondaryItem::of("とうきょう", {"東京", "京都"}),
                   DictSecondaryItem::of("にほん", {"日本", "本"}), DictSecondaryItem::of("ほん", {"本"})};
  }
  DictOptions o = options(618, 2);
  o.headwordIndex = true;
  o.wordList = true;
  o.wordListPiece = 50;
  return compile(s, o);
}

// Operations covering every code (merge_entry.cpp's run) in an order and
// with arguments that vary with `salt`.
Bytes operations(uint32_t salt, bool filters) {
  SeedWriter w;
  uint32_t x = 2463534242u ^ (salt * 2654435761u);
  auto next = [&x] {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    return x;
  };
  // Typing first, then moving around, then the rest.
  const uint8_t order[] = {3, 0, 2, 8,  9, 1, 2, 4, 5,  6, 10, 12, 0,  7, 13, 14, 15,
                           2, 3, 1, 12, 8, 6, 4, 0, 11, 3, 2,  10, 11, 0, 12, 15};
  for (uint8_t code : order) {
    if (code == 11 && !filters) code = 15;
    w.u8(code).u16(uint16_t(next()));
  }
  return w.done();
}

Bytes outer(const Bytes &plan, const std::vector<Bytes> &images) {
  trvtools::ResourceDbWriter db("merge seed");
  db.add(trvtools::fourcc("FZOP"), 0, plan);
  for (size_t i = 0; i < images.size(); ++i) db.add(trvtools::fourcc("FZDB"), uint16_t(i), images[i]);
  return db.build();
}

Bytes plan(uint8_t flags, uint8_t countByte, std::vector<uint8_t> choices, uint32_t salt, bool filters = false) {
  SeedWriter w;
  w.u8(flags).u8(countByte);
  for (uint8_t c : choices) w.u8(c);
  w.bytes(operations(salt, filters));
  return w.done();
}

}  // namespace

std::vector<Bytes> fuzzSeeds() {
  const Bytes a = compile(sourceOf("mgaa", kA, false), options(618, 2));
  const Bytes b = compile(sourceOf("mgab", kB, false), options(615, 3));
  const Bytes c = compile(sourceOf("mgac", kC, false), options(610, 2));
  const Bytes aw = compile(sourceOf("mgaw", kA, true), options(618, 2));
  const Bytes bw = compile(sourceOf("mgbw", kB, true), options(616, 3));
  const Bytes cw = compile(sourceOf("mgcw", kC, true), options(618, 4));
  const Bytes pair = pairImage();
  const Bytes j1 = japanese("mgj1", false), j2 = japanese("mgj2", true);

  std::vector<Bytes> seeds;
  // Counts below are count byte + 1 members (merge_entry.cpp: 1 + byte % 5).
  seeds.push_back(outer(plan(0, 2, {0, 1, 2}, 1), {a, b, c}));              // byte merge of three versions
  seeds.push_back(outer(plan(1, 4, {0, 1, 2, 0, 1}, 2), {a, b, c}));        // Unicode merge of byte members
  seeds.push_back(outer(plan(1, 2, {0, 1, 2}, 3), {aw, bw, cw}));           // Unicode members
  seeds.push_back(outer(plan(1, 3, {0, 1, 2, 3}, 4), {aw, b, cw, a}));      // both kinds in one merge
  seeds.push_back(outer(plan(1, 1, {0, 1}, 5, true), {j1, j2}));            // secondary indexes, filters
  seeds.push_back(outer(plan(0, 1, {0, 1}, 6), {pair, a}));                 // a member with its pair
  seeds.push_back(outer(plan(1, 0, {0}, 7), {cw}));                         // one member
  seeds.push_back(outer(plan(0, 0, {0}, 8), {c}));                          // one byte member
  seeds.push_back(outer(plan(1, 4, {0, 1, 2, 3, 2}, 9), {aw, bw, cw, a}));  // five members
  seeds.push_back(outer(plan(1 | 16, 2, {0, 0x81, 1}, 10), {aw, bw}));      // identifier -1, speed-up off
  seeds.push_back(outer(plan(1 | 2, 1, {0, 1}, 11), {aw, bw}));             // another pair language
  seeds.push_back(outer(plan(8, 0xFF, {0}, 12), {a}));                      // 33 dictionaries
  seeds.push_back(outer(plan(4, 1, {0, 1}, 13), {a, b}));                   // a member that is missing first
  seeds.push_back(outer(plan(0, 1, {0, 1}, 14), {a, aw}));                  // a Unicode member in a byte merge
  return seeds;
}

}  // namespace trvfuzz
