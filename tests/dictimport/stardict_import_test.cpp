// The StarDict importer on dictionaries written here from the format's
// description: field types with and without sametypesequence, 32- and 64-bit
// offsets, plain, gzip and dictzip data, markup, the .syn file, refusals.
#include <gtest/gtest.h>

#include "tests/dictimport/ImportTestSupport.h"

namespace {

using namespace trvtools::dictimport;
using importtest::show;
using trvtools::dictc::DictSource;

using importtest::be;
using Writer = importtest::StarDictWriter;

// Writes small StarDict dictionaries into temporary folders, passes the .ifo path to
// importDictionary and compares the outcome with exact values. A good import is judged by the
// DictSource it fills, dropped entries by ImportReport::refused, and a failed import by its error
// string. One test also compiles the same .ifo through buildFromInputs and holds the decoded
// result against the imported source.
TEST(StarDictImport, FieldsBecomePieces) {
  struct Case {
    const char *name, *types;
    std::string data;
    const char *pieces;
    // The "tm" case must replace this default, because its first field ends at a zero byte:
    // "\0home" is an empty phonetic followed by the meaning "home".
    std::string other = "home";  // the second entry's data
  };
  // Each article opens with its headword line, as a dictd article does.
  const Case kCases[] = {
      {"plain meaning", "m", "house\nhome", "H[Haus] _[\n] T[house] _[\n] T[home]"},
      {"phonetic then meaning", "tm", std::string("haus\0house", 10), "H[Haus] _[\n] P[haus] _[\n] T[house]",
       std::string("\0home", 5)},
      {"typed fields; a sound is left out", "",
       std::string("mhouse\0W", 8) + be(3, 4) + "abc" +
           "x<k>Haus</k> <tr>haus</tr> <kref>Heim</kref>, <kref>none</kref>",
       "H[Haus] _[\n] T[house] _[\n] H[Haus] T[ ] P[haus] T[ ] K[Heim] T[, ] T[none]"},
      {"html: entities, line breaks, word links", "h",
       "a &lt;b&gt; &amp; &#228;&#x4E2D;<br>see <a href=\"bword://Heim\">Heim</a> <b>bold</b>",
       "H[Haus] _[\n] T[a <b> & ä中] _[\n] T[see ] K[Heim] T[ bold]"},
      {"xdxf examples and abbreviations", "x", "<abr>fig.</abr> <ex>ein Haus</ex>", "H[Haus] _[\n] L[fig.] T[ ] X[ein Haus]"},
      // An article that opens with its own key gets no headword line of ours.
      {"xdxf with its key first", "x", "<k>Haus</k>\n<dtrn>house</dtrn>", "H[Haus] _[\n] T[house]"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case runs in all six combinations of data form and offset width and must give the same
    // pieces in every one.
    for (int dict : {0, 1, 2}) {
      for (bool wide : {false, true}) {
        trvtest::TempDir dir;
        Writer w;
        w.types = c.types;
        w.dict = dict;
        w.offsets64 = wide;
        const std::string ifo = w.write(dir, "book", {{"Haus", c.data}, {"Heim", c.other}});
        DictSource s;
        ImportReport report;
        std::string error;
        ASSERT_TRUE(importDictionary(ifo, {}, s, report, &error)) << error;
        EXPECT_TRUE(report.refused.empty());
        ASSERT_EQ(s.entries.size(), 2u);
        EXPECT_EQ(s.entries[0].word, "Haus");
        EXPECT_EQ(show(s.entries[0].pieces), c.pieces) << "dict " << dict << " 64-bit " << wide;
        EXPECT_EQ(s.fullName, "Test book");
        EXPECT_EQ(s.author, "Tester");
      }
    }
  }
}

TEST(StarDictImport, SynonymsBecomeTheSecondaryIndexAndCompile) {
  trvtest::TempDir dir;
  Writer w;
  w.types = "m";
  // The numbers are zero-based positions in the index, so 0 is Haus and 1 is Heim, while the
  // expected places count .syn records from one. The words are not in alphabetical order and must
  // come out as given.
  w.syn = {{"Häuschen", 0}, {"Zuhause", 1}, {"Bude", 0}};
  const std::string ifo = w.write(dir, "syns", {{"Haus", "house"}, {"Heim", "home, see <x>"}});
  DictSource s;
  ImportReport report;
  std::string error;
  ASSERT_TRUE(importDictionary(ifo, {}, s, report, &error)) << error;
  std::vector<std::string> items;
  for (const auto &i : s.secondary) items.push_back(i.text + ">" + i.words.at(0) + "@" + i.where);
  EXPECT_EQ(items,
            (std::vector<std::string>{"Häuschen>Haus@syns.syn:1", "Zuhause>Heim@syns.syn:2", "Bude>Haus@syns.syn:3"}));
  const std::string out = dir.mkdir("out") + "/";
  ASSERT_TRUE(buildFromInputs(ifo, "", out, {}, {}, report, &error)) << error;
  // The expected side comes from s, so this checks that compiling and decoding keep what the
  // importer produced, not that the importer was right.
  std::vector<importtest::Delivered> got = importtest::decodeAll(out, "syns", error), want = importtest::expectedOf(s);
  ASSERT_TRUE(error.empty()) << error;
  // Sorting takes the order of delivery out of the comparison; a lost or doubled item still makes
  // the vectors differ.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_TRUE(got == want);
}

TEST(StarDictImport, RefusesBadEntriesByIndexNumber) {
  trvtest::TempDir dir;
  Writer w;
  w.types = "tm";
  // Synonym numbers refer to the index as written, refused entries included: 2 is the third entry,
  // nul, which is itself dropped, and 9 is beyond the three there are.
  w.syn = {{"ok", 0}, {"far", 9}, {"lost", 2}};
  const std::string ifo =
      w.write(dir, "bad", {{"Haus", std::string("h\0house", 7)}, {"", std::string("e\0empty", 7)}, {"nul", "no zero"}});
  DictSource s;
  ImportReport report;
  std::string error;
  ASSERT_TRUE(importDictionary(ifo, {}, s, report, &error)) << error;
  EXPECT_EQ(s.entries.size(), 1u);
  // The index's refusals come before those of the .syn file. With strict off, four refusals still
  // leave the import successful.
  EXPECT_EQ(report.refused,
            (std::vector<std::string>{"bad.idx:2: an empty headword", "bad.idx:3: field 1 has no terminating zero",
                                      "bad.syn:2: entry 9 is past the index's 3", "bad.syn:3: its entry was refused"}));
  ImportOptions strict;
  // With strict on, the import fails and the first refusal becomes the error text.
  strict.strict = true;
  EXPECT_FALSE(importDictionary(ifo, strict, s, report, &error));
  EXPECT_EQ(error, "bad.idx:2: an empty headword");
}

TEST(StarDictImport, FailsOnBrokenFiles) {
  struct Case {
    const char *name;
    std::string ifo, idx;
    const char *error;
  };
  // An index entry here is the word, a zero byte, a four-byte offset and a four-byte size. In the
  // second cut index the last size has only three bytes. In the final case offset 2 plus size 3 is
  // 5, one more than the 4 bytes of data.
  const Case kCases[] = {
      {"not an ifo", "Something else\n", "", "x.ifo:1: not a StarDict .ifo file"},
      {"a line without =", "StarDict's dict ifo file\nversion=2.4.2\nbookname\n", "", "x.ifo:3: expected key=value"},
      {"odd offset bits", "StarDict's dict ifo file\nidxoffsetbits=48\n", "", "x.ifo: idxoffsetbits is 48"},
      {"index cut inside an entry", "StarDict's dict ifo file\nbookname=b\n", std::string("a\0\0\0", 4),
       "x.idx:1: the index ends inside an entry"},
      {"index cut inside its last entry", "StarDict's dict ifo file\n",
       std::string("a\0", 2) + be(0, 4) + be(4, 4) + std::string("b\0", 2) + be(0, 4) + be(4, 3),
       "x.idx:2: the index ends inside an entry"},
      // The index is whole: the data file was cut.
      {"an article past the data", "StarDict's dict ifo file\n",
       std::string("a\0", 2) + be(0, 4) + be(4, 4) + std::string("b\0", 2) + be(2, 4) + be(3, 4),
       "x.idx:2: the article lies past the end of x.dict (4 bytes; cut short?)"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    trvtest::TempDir dir;
    dir.write("x.idx", importtest::bytes(c.idx));
    dir.write("x.dict", importtest::bytes("data"));
    const std::string ifo = dir.write("x.ifo", importtest::bytes(c.ifo));
    DictSource s;
    ImportReport report;
    std::string error;
    EXPECT_FALSE(importDictionary(ifo, {}, s, report, &error));
    EXPECT_EQ(error, c.error);
  }
  trvtest::TempDir dir;
  const std::string ifo = dir.write("y.ifo", importtest::bytes("StarDict's dict ifo file\n"));
  DictSource s;
  ImportReport report;
  std::string error;
  EXPECT_FALSE(importDictionary(ifo, {}, s, report, &error));
  // With no index file at all the message names the .gz form, so the test looks for that name and
  // leaves the rest of the text open.
  EXPECT_NE(error.find("y.idx.gz: cannot be opened"), std::string::npos) << error;
}

}  // namespace
