// Compiled dictionaries read back by the independent reader: header fields,
// words in collation order from both the node walk and the fast tables, the
// quick-access entries, translations with every piece kind, stored lengths
// and jump fields, pages, pairs, the secondary index, meta items and the
// headword index.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/dictc/DictReader.h"
#include "tools/dictc/DictCompiler.h"

using namespace trvtools::dictc;
using trvtest::DictReader;
using trvtest::Entry;

namespace {

DictPiece piece(unsigned style, std::string text = "") { return {style, std::move(text)}; }

DictStyle style(unsigned n, StyleKind kind, LinkKind link = LinkKind::kSameDict, std::string literal = "") {
  DictStyle s;
  s.number = n;
  s.kind = kind;
  s.link = link;
  s.literal = std::move(literal);
  return s;
}

// German headwords in the order a German reader expects; equal words keep
// their raw byte order (Apfel before Äpfel, Strasse before Straße).
const std::vector<std::string> kGermanOrder = {"Apfel", "Äpfel", "Arzt", "Bach", "Straße", "Strauß", "zahm", "Zug"};

// The source shared by most tests here: eight German words plus extra filler words. Tests address
// entries by their place in this source, but results by their place in kGermanOrder, so changing
// either list shifts the numbers they expect.
DictSource german(bool unicode, size_t extra = 40) {
  DictSource s;
  s.id = "deen";
  s.language = "germ";
  s.pairLanguage = "engl";
  s.unicode = unicode;
  s.fullName = "Deutsch-Englisch";
  s.author = "Jörg";
  s.styles = {style(4, StyleKind::kLink), style(5, StyleKind::kLiteral, {}, "siehe"),
              style(6, StyleKind::kLink, LinkKind::kRoman), style(7, StyleKind::kLink, LinkKind::kDecimal),
              style(8, StyleKind::kLink, LinkKind::kLetter), style(9, StyleKind::kLink, LinkKind::kHeadword)};
  // Style 10 is added apart from the others because its prefix and suffix have to be set
  // afterwards. It is the highest number here, which gives eleven style numbers counting from 0.
  s.styles.push_back(style(10, StyleKind::kCoded));
  s.styles.back().prefix = "(";
  s.styles.back().suffix = ")";
  // Source order is not dictionary order.
  for (const char *w : {"Zug", "Straße", "Äpfel", "Bach", "zahm", "Apfel", "Strauß", "Arzt"})
    s.entries.push_back({w, {piece(3, "t:" + std::string(w))}, {}, ""});
  // Entry 1 is Straße in the loop above. It uses each style declared here at least once, and the
  // piece of style 4 names Strauß as its target, which the compiler has to turn into a word
  // number.
  s.entries[1].pieces = {piece(6), piece(3, "street"), piece(6), piece(7), piece(8), piece(10, "Verkehr"),
                         piece(9), piece(5), piece(4, "Strauß")};
  s.entries[3].pieces = {};  // a translation without pieces
  for (size_t i = 0; i < extra; ++i) {
    // Starting at 1000 keeps the numbers at four digits for up to 9000 fillers, so their text
    // order is also their numeric order. With extra at 6000 they run from Wort1000 to Wort6999.
    const std::string w = "Wort" + std::to_string(1000 + i);
    s.entries.push_back({w, {piece(3, "word number " + std::to_string(i))}, {}, ""});
  }
  return s;
}

// The fillers sort between Strauß and zahm, so the first six German words keep the numbers 0 to 5
// whatever extra is, while zahm and Zug move to the end.
std::vector<std::string> expectedWords(size_t extra) {
  std::vector<std::string> w(kGermanOrder.begin(), kGermanOrder.begin() + 6);
  for (size_t i = 0; i < extra; ++i) w.push_back("Wort" + std::to_string(1000 + i));
  w.push_back("zahm");
  w.push_back("Zug");
  return w;
}

// Stored bytes of the reader's words as UTF-8 again.
std::string fromLatin(const std::string &s, bool unicode) { return unicode ? s : trvtest::utf8FromLatin1(s); }

// A failed compile is recorded as a test failure and leaves no image to index, so the reader gets
// empty bytes instead. Callers assert ok() before they use the result.
DictReader compile(const DictSource &s, const DictOptions &o) {
  DictBuild b;
  std::string why;
  EXPECT_TRUE(compileDictionary(s, o, b, &why)) << why;
  return DictReader(b.images.empty() ? trvtools::Bytes() : b.images[0].bytes);
}

TEST(DictFormat, EveryVersionDecodesBackToTheSortedList) {
  struct Case {
    uint32_t version;
    bool unicode, fast;
  };
  // The versions lie on both sides of 615, where the HWRD stream appears, and of 616, where HEAD
  // grows from 320 to 608 bytes. Fast tables are left out in two rows, where both decoding passes
  // below take the node walk.
  const Case kCases[] = {{610, false, true}, {614, false, false}, {615, false, true}, {616, false, true},
                         {618, false, false}, {612, true, true}, {618, true, true}};
  const size_t extra = 40;
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.version) + (c.unicode ? " unicode" : " bytes"));
    DictOptions o;
    o.version = c.version;
    o.fastTables = c.fast;
    o.quickDensity = 8;
    const DictReader r = compile(german(c.unicode, extra), o);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.version(), c.version);
    EXPECT_EQ(r.head(4, 4), 8 + extra);
    EXPECT_EQ(r.unicode(), c.unicode);
    EXPECT_EQ(r.resource("HEAD")->size(), c.version >= 616 ? 608u : 320u);
    EXPECT_EQ(r.head(28, 4), trvtools::fourcc("deen"));
    EXPECT_EQ(r.head(8, 4), trvtools::fourcc("germ"));
    EXPECT_EQ(r.headText(172), "Deutsch-Englisch");
    // The author stays in ISO-8859-1 in Unicode dictionaries too, so ö is the one byte F6 in all
    // of these cases.
    EXPECT_EQ(r.headText(44), "J\xF6rg");  // ISO-8859-1
    EXPECT_EQ(r.head(43, 1), 11u);
    EXPECT_EQ(r.resource("HWRD") != nullptr, c.version >= 615);
    EXPECT_EQ(r.resource("SYMB")->size(), c.unicode ? 8192u : 256u);
    EXPECT_EQ(r.resource("UNIC") != nullptr, !c.unicode);
    EXPECT_EQ(r.resource("Tfst", 0) != nullptr, c.fast);

    std::string why;
    const auto walked = r.entries(false, why);
    ASSERT_TRUE(walked) << why;
    const auto fast = r.entries(true, why);
    ASSERT_TRUE(fast) << why;
    std::vector<std::string> words;
    for (size_t i = 0; i < walked->size(); ++i) {
      words.push_back(fromLatin((*walked)[i].word, c.unicode));
      EXPECT_EQ((*fast)[i].word, (*walked)[i].word);
      EXPECT_EQ((*fast)[i].pieces.size(), (*walked)[i].pieces.size());
    }
    EXPECT_EQ(words, expectedWords(extra));
    // Styles without a fast table are passed over, so a missing table is no failure here; the
    // check for table 0 above covers whether they were written at all.
    for (unsigned t = 0; t < 11; ++t)
      if (const trvtools::Bytes *f = r.resource("Tfst", t)) { EXPECT_TRUE(r.checkFastTable(*r.resource("TREE", t), *f, why)) << t << ": " << why; }

    // Quick access: word 0 first, sorted, every entry's text and addresses
    // those of its word, and decoding from it yields that word.
    const std::vector<trvtest::Quick> q = r.quick();
    // With 48 words and a density of 8 there must be at least 6 entries. More are allowed, as the
    // density sets a largest spacing here and not an exact one.
    ASSERT_GE(q.size(), (8 + extra) / 8);
    EXPECT_EQ(q[0].word, 0u);
    for (size_t k = 0; k < q.size(); ++k) {
      if (k) { EXPECT_GT(q[k].word, q[k - 1].word); }
      const Entry &e = (*walked)[q[k].word];
      // Before version 615 there is no separate headword stream, so the one address an entry has
      // is that of the word's own record. From 615 on the article and the word have an address
      // each, and both are checked.
      EXPECT_EQ(q[k].articleAt, c.version >= 615 ? e.articleAt : e.wordAt);
      if (c.version >= 615) { EXPECT_EQ(q[k].wordAt, e.wordAt); }
      if (c.unicode) {
        const std::string &w = words[q[k].word];
        // Counting the bytes that are not UTF-8 continuation bytes gives the characters, and each
        // character in these words is one UTF-16 unit. Äpfel has 6 bytes but 5 units, so its entry
        // must hold 5.
        const size_t units = size_t(std::count_if(w.begin(), w.end(), [](char ch) { return (uint8_t(ch) & 0xC0) != 0x80; }));
        EXPECT_EQ(q[k].units.size(), std::min<size_t>(8, units));
      } else {
        // Shorter words are stored with padding, which the reader strips, so Bach compares as 4
        // bytes. Wort1000 fills all 8 and has no padding.
        EXPECT_EQ(q[k].bytes, e.word.substr(0, 8));
      }
      EXPECT_EQ(r.wordAtQuick(k, why), std::optional(e.word)) << k << ": " << why;
    }
  }
}

TEST(DictFormat, TranslationPiecesLinksLengthsAndJumps) {
  struct Case {
    const char *name;
    LengthMode lengths;
    uint32_t above, threshold;
  };
  const Case kCases[] = {{"plain", LengthMode::kNone, 0, 0},
                         {"all lengths", LengthMode::kAll, 0, 0},
                         {"long ones", LengthMode::kAbove, 40, 0},
                         {"jump fields", LengthMode::kNone, 0, 3},
                         {"both", LengthMode::kAll, 0, 1}};
  for (const Case &c : kCases) {
    for (bool unicode : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (unicode ? " unicode" : ""));
      DictOptions o;
      o.lengths = c.lengths;
      o.lengthAbove = c.above;
      o.longKindThreshold = c.threshold;
      o.version = unicode ? 618 : 615;
      const DictReader r = compile(german(unicode, 3), o);
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r.head(268, 4), c.threshold);
      std::string why;
      const auto es = r.entries(false, why);  // the reader checks length and jump fields against the bodies
      ASSERT_TRUE(es) << why;
      // Word 4 is Straße for any number of fillers, because those sort after Strauß.
      const Entry &strasse = (*es)[4];
      ASSERT_EQ(fromLatin(strasse.word, unicode), "Straße");
      // The kind string holds one byte for each piece, its style number, in the order in which
      // german() lists the pieces. The tenth style shows as 0A.
      EXPECT_EQ(strasse.kind, std::string("\x06\x03\x06\x07\x08\x0A\x09\x05\x04"));
      ASSERT_EQ(strasse.pieces.size(), 9u);
      // These links carry a type and no target: 4 for roman, 5 for decimal, 6 for letter and 3 for
      // headword. The link at the end of the article is the one with a word number to check.
      EXPECT_EQ(strasse.pieces[0].linkType, 4u);
      EXPECT_EQ(strasse.pieces[1].text, "street");
      EXPECT_EQ(strasse.pieces[3].linkType, 5u);
      EXPECT_EQ(strasse.pieces[4].linkType, 6u);
      // The text comes back without its parentheses, since prefix and suffix are kept once in the
      // style's tree resource and not in each piece. They are checked there further down.
      EXPECT_EQ(strasse.pieces[5].text, "Verkehr");
      EXPECT_EQ(strasse.pieces[6].linkType, 3u);
      EXPECT_EQ(strasse.pieces[7].text, "siehe");
      EXPECT_EQ(strasse.pieces[8].link, 5);  // Strauß is word 5
      EXPECT_TRUE((*es)[3].kind.empty());   // Bach
      for (const Entry &e : *es) {
        const bool wantFlag = c.lengths == LengthMode::kAll || (c.lengths == LengthMode::kAbove && e.kind.size() > 2);
        if (c.lengths != LengthMode::kAbove) { EXPECT_EQ(e.flagged, wantFlag) << e.word; }
      }
      // With a bound of 40 bits the test checks the two clear cases, the nine pieces of Straße,
      // which must have a stored length, and the empty article of Bach, which must not.
      if (c.lengths == LengthMode::kAbove) {
        EXPECT_TRUE(strasse.flagged);
        EXPECT_FALSE((*es)[3].flagged);
      }
      const trvtools::Bytes &prefixTree = *r.resource("TREE", 10);
      // The prefix begins at byte 20 of the tree resource and the suffix at 52. The 32 bytes
      // between them match the limit of 31 bytes for a prefix plus a terminator.
      EXPECT_EQ(std::string(prefixTree.begin() + 20, prefixTree.begin() + 21), "(");
      EXPECT_EQ(std::string(prefixTree.begin() + 52, prefixTree.begin() + 53), ")");
      EXPECT_EQ(r.resource("TREE", 6)->at(14), 4u);
      EXPECT_EQ(trvtest::be(*r.resource("TREE", 5), 8, 4), 1u);
    }
  }
}

TEST(DictFormat, StreamsSpanPagesAndEndShort) {
  for (bool unicode : {false, true}) {
    SCOPED_TRACE(unicode ? "unicode" : "bytes");
    DictSource s = german(unicode, 0);
    uint32_t seed = 12345;
    const auto letters = [&seed](int n) {
      std::string w;
      // The modulo is taken before the addition, so the result lies between a and z. From seed
      // 12345 the state becomes 3554416254, its upper half is 54236, a multiple of 26, and the
      // first letter is a. The fixed seed makes each run build the same text.
      for (int k = 0; k < n; ++k) w += char('a' + ((seed = seed * 1103515245u + 12345u) >> 16) % 26);
      return w;
    };
    // Random letters: text that no choice of symbols makes short.
    for (size_t i = 0; i < 6000; ++i)
      s.entries.push_back({letters(14), {piece(3, "Übersetzung " + letters(8)), piece(10, "x")}, {}, ""});
    DictOptions o;
    o.quickDensity = 16;
    const DictReader r = compile(s, o);
    ASSERT_TRUE(r.ok()) << r.error();
    for (const char *type : {"ARRY", "HWRD"}) {
      // Pages are numbered from 0, so finding number 1 proves that the stream needed a second
      // page.
      ASSERT_TRUE(r.resource(type, 1)) << type << " has one page";
      EXPECT_EQ(r.resource(type, 0)->size(), 32768u);
      EXPECT_TRUE(r.stream(type)) << type;
    }
    std::string why;
    const auto es = r.entries(true, why);
    ASSERT_TRUE(es) << why;
    EXPECT_EQ(es->size(), 6008u);
    size_t onLaterPages = 0;
    const auto q = r.quick();
    for (size_t k = 0; k < q.size(); ++k) {
      // A page of 32768 bytes holds 2 to the 18th bits, so shifting a bit address right by 18
      // gives its page number. Address 300000, for example, is on page 1. Without entries on later
      // pages the loop would not test addresses that cross a page boundary.
      onLaterPages += (q[k].articleAt >> 18) > 0;
      ASSERT_EQ(r.wordAtQuick(k, why), std::optional((*es)[q[k].word].word)) << k << ": " << why;
    }
    EXPECT_GT(onLaterPages, 0u);
  }
}

TEST(DictFormat, PairsLinkIntoEachOther) {
  DictSource de = german(false, 0);
  de.styles.push_back(style(11, StyleKind::kLink, LinkKind::kPairDict));
  de.entries[0].pieces.push_back(piece(11, "train"));  // Zug
  DictSource en;
  en.id = "ende";
  en.language = "engl";
  en.styles = {style(4, StyleKind::kLink, LinkKind::kPairDict)};
  for (const char *w : {"train", "apple", "street"}) en.entries.push_back({w, {piece(3, w), piece(4, "Zug")}, {}, ""});
  // All three English words link to Zug at first; this sends apple to Apfel instead, so that the
  // links checked below have different targets, word 0 and word 7.
  en.entries[1].pieces[1].text = "Apfel";
  DictBuild b;
  std::string why;
  // The images come back in the order of the arguments, German first. Each dictionary links into
  // the other, so neither can be finished until the word numbers of both are known.
  ASSERT_TRUE(compilePair(de, en, DictOptions{}, b, &why)) << why;
  ASSERT_EQ(b.images.size(), 2u);
  const DictReader rde(b.images[0].bytes), ren(b.images[1].bytes);
  ASSERT_TRUE(rde.ok() && ren.ok());
  EXPECT_EQ(rde.head(16, 4), trvtools::fourcc("ende"));
  EXPECT_EQ(ren.head(16, 4), trvtools::fourcc("deen"));
  EXPECT_EQ(ren.head(12, 4), trvtools::fourcc("germ"));  // the pair's language by default
  const auto des = rde.entries(false, why), ens = ren.entries(false, why);
  ASSERT_TRUE(des && ens) << why;
  EXPECT_EQ(des->back().word, "Zug");
  EXPECT_EQ(des->back().pieces.back().link, 2);  // apple, street, train
  EXPECT_EQ((*ens)[0].word, "apple");
  EXPECT_EQ((*ens)[0].pieces[1].link, 0);  // Apfel
  EXPECT_EQ((*ens)[2].pieces[1].link, 7);  // Zug
}

TEST(DictFormat, SecondaryIndexMetaItemsAndHeadwordIndex) {
  DictSource s = german(true, 0);
  s.secondary = {{"strasse", {"Straße"}, ""}, {"apfel", {"Apfel", "Äpfel"}, ""}, {"zug", {"Zug"}, ""},
                 {"äpfelchen", {"Äpfel"}, ""}};
  for (int i = 0; i < 40; ++i) s.secondary.push_back({"key" + std::to_string(100 + i), {"Bach"}, ""});
  // The item is larger than the 65535 bytes that one resource may hold, so it has to be split. Its
  // bytes change at each step (7, 38, 69 and so on), so that a byte lost or repeated at the join
  // shows.
  trvtools::Bytes big(70000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 31 + 7);
  // Items are numbered from 1 within their type and in source order. The SND- item in between does
  // not count for IMG-, so the last one here is IMG- item 3.
  s.meta = {{"IMG-", {1, 2, 3}}, {"IMG-", big}, {"SND-", {9}}, {"IMG-", {4, 5}}};
  s.entries[2].headwordIndex = 77;  // Äpfel
  s.infos = {{"Vorwort", {piece(1, "a/b"), piece(12, "Ende")}}};
  s.langs = {{"germ", {{2, "Wörterbuch"}}}};
  s.vers = trvtools::Bytes{1, 2, 3, 4, 5, 6, 7, 8};
  s.phon = trvtools::Bytes{42};
  DictOptions o;
  o.quickDensity = 8;
  const DictReader r = compile(s, o);
  ASSERT_TRUE(r.ok()) << r.error();

  std::string why;
  const auto items = r.secondary(why);
  ASSERT_TRUE(items) << why;
  ASSERT_EQ(items->size(), 44u);
  EXPECT_EQ(r.head(316, 1), 1u);
  EXPECT_EQ((*items)[0].text, "apfel");
  // The values are word numbers in dictionary order: Apfel is 0 and Äpfel is 1. Two keys may lead
  // to the same word, as äpfelchen also gives 1.
  EXPECT_EQ((*items)[0].values, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ((*items)[1].text, "äpfelchen");
  EXPECT_EQ((*items)[1].values, (std::vector<uint32_t>{1}));
  EXPECT_EQ(items->back().text, "zug");
  EXPECT_EQ(items->back().values, (std::vector<uint32_t>{7}));
  // "Iqat": item 0 first, sorted by item, first values the running sums, texts the items'.
  const trvtools::Bytes &iqat = *r.resource("Iqat");
  // The count is big-endian but the 28-byte records after it are little-endian, hence the two
  // different helpers.
  const uint32_t n = trvtest::be(iqat, 0, 4);
  ASSERT_GE(n, 5u);
  for (uint32_t k = 0; k < n; ++k) {
    const size_t at = 4 + 28 * k;
    const uint32_t item = trvtest::le(iqat, at, 4);
    if (k) { EXPECT_GT(item, trvtest::le(iqat, at - 28, 4)); }
    uint32_t first = 0;
    // An entry's first value is the number of values that all items before it hold. The first item
    // has two values and the second has one, so an entry for item 2 must say 3.
    for (uint32_t i = 0; i < item; ++i) first += uint32_t((*items)[i].values.size());
    EXPECT_EQ(trvtest::le(iqat, at + 4, 4), first);
    EXPECT_EQ(trvtest::le(iqat, at + 12, 2), uint32_t((*items)[item].text[0]));
  }

  EXPECT_EQ(r.metaItem("IMG-", 1), std::optional(trvtools::Bytes{1, 2, 3}));
  EXPECT_EQ(r.metaItem("IMG-", 2), std::optional(big));  // over two data resources
  EXPECT_EQ(r.metaItem("IMG-", 3), std::optional(trvtools::Bytes{4, 5}));
  EXPECT_EQ(r.metaItem("SND-", 1), std::optional(trvtools::Bytes{9}));
  EXPECT_FALSE(r.metaItem("IMG-", 4));

  EXPECT_EQ(r.head(317, 1), 1u);
  // Äpfel, word 1, keeps the index given in the source. The other seven words are numbered from 0
  // in dictionary order without leaving a gap for it, so word 2 gets 1.
  EXPECT_EQ(r.headwordIndexes(), (std::vector<uint32_t>{0, 77, 1, 2, 3, 4, 5, 6}));

  const trvtools::Bytes &info = *r.resource("INFO");
  // The title ends with a newline, and each piece starts with a slash and its style number in two
  // digits. A slash inside a text is doubled, so a/b becomes a//b and cannot be taken for the
  // start of a piece.
  EXPECT_EQ(std::string(info.begin(), info.end()), "Vorwort\n/01a//b/12Ende");
  const trvtools::Bytes &lang = *r.resource("LANG");
  EXPECT_EQ(lang.size(), 4u + 128 * 11);
  EXPECT_EQ(std::string(lang.begin(), lang.begin() + 4), "germ");
  // After the 4-byte language code each style name has a slot of 128 bytes, so style 2 begins at 4
  // + 256. The second 16-bit unit of Wörterbuch is 2 bytes further on.
  EXPECT_EQ(trvtest::le(lang, 4 + 256 + 2, 2), 0xF6u);  // ö
  EXPECT_EQ(*r.resource("VERS"), (trvtools::Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(*r.resource("PHON"), trvtools::Bytes{42});
}

TEST(DictFormat, SameInputSameBytes) {
  for (bool unicode : {false, true}) {
    DictBuild a, b;
    std::string why;
    DictOptions o;
    o.lengths = LengthMode::kAll;
    // The source is made anew for each build, so the two results share no objects and must agree
    // by content alone.
    ASSERT_TRUE(compileDictionary(german(unicode), o, a, &why)) << why;
    ASSERT_TRUE(compileDictionary(german(unicode), o, b, &why)) << why;
    EXPECT_EQ(a.images[0].bytes, b.images[0].bytes);
  }
}

TEST(DictFormat, QuickDensityGrowsToFitOneResource) {
  // These are 6008 words, too many for one entry each within the 65535 bytes of a resource. At
  // density 2 about 3004 entries remain, which is why more than 3000 are expected below.
  DictSource s = german(false, 6000);
  DictOptions o;
  o.quickDensity = 1;
  DictBuild b;
  std::string why;
  ASSERT_TRUE(compileDictionary(s, o, b, &why)) << why;
  const DictReader r(b.images[0].bytes);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_LE(r.resource("QIDX")->size(), 65535u);
  EXPECT_GT(r.quick().size(), 3000u);
  const bool told = std::any_of(b.summary.begin(), b.summary.end(),
                                [](const std::string &l) { return l.find("density grown from 1 to 2") != std::string::npos; });
  EXPECT_TRUE(told);
}

}  // namespace
