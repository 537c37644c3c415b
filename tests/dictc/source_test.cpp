// The source readers and the model checks: faults name the file and line (or
// the word), and what the format cannot hold is refused before anything is
// written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dictc/DictReader.h"
#include "tools/dictc/DictCompiler.h"

using namespace trvtools::dictc;

namespace {

// One source line of each kind goes through parseJsonl, then through compileDictionary, and the
// compiled image is read back with DictReader, so a mistake in either half shows up. The first
// line ends in CRLF and the second is blank, and both must be accepted.
TEST(DictSources, JsonlExpressesTheModel) {
  const std::string text =
      "{\"dictionary\": {\"id\": \"svde\", \"language\": \"swed\", \"pairLanguage\": \"germ\", \"fullName\": "
      "\"Svenska\","
      " \"codePages\": [\"windows-1252\", \"windows-1250\"], \"vers\": \"0102030405060708\"}}\r\n"
      "\n"
      "{\"style\": 4, \"kind\": \"link\", \"link\": \"word\"}\n"
      "{\"style\": 5, \"kind\": \"literal\", \"text\": \"se\", \"prefix\": \"<\", \"suffix\": \">\"}\n"
      "{\"style\": 6, \"codePage\": 1}\n"
      "{\"word\": \"öga\", \"pieces\": [[3, \"Auge\"], [5], {\"style\": 4, \"text\": \"åka\"}, [6, \"ł\"]]}\n"
      "{\"word\": \"åka\", \"pieces\": [[3, \"fahren\"]], \"headwordIndex\": 9}\n"
      "{\"secondary\": \"aka\", \"words\": [\"åka\"]}\n"
      "{\"info\": \"Om\", \"text\": \"Hej\"}\n"
      "{\"meta\": \"IMG-\", \"hex\": \"00ff\"}\n"
      "{\"lang\": \"germ\", \"texts\": {\"2\": \"Schwedisch\"}}\n";
  DictSource s;
  std::string why;
  ASSERT_TRUE(parseJsonl(text, "sv.jsonl", s, &why)) << why;
  EXPECT_EQ(s.id, "svde");
  EXPECT_EQ(s.codePages.size(), 2u);
  ASSERT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(s.entries[0].where, "sv.jsonl:6");
  // The piece written as [5], with a style and no text, counts as one of the four.
  EXPECT_EQ(s.entries[0].pieces.size(), 4u);
  EXPECT_EQ(s.entries[1].headwordIndex, std::optional<uint32_t>(9));
  DictBuild b;
  ASSERT_TRUE(compileDictionary(s, DictOptions{}, b, &why)) << why;
  const trvtest::DictReader r(b.images[0].bytes);
  ASSERT_TRUE(r.ok()) << r.error();
  const auto es = r.entries(true, why);
  ASSERT_TRUE(es) << why;
  ASSERT_EQ(es->size(), 2u);
  EXPECT_EQ((*es)[0].word, "\xE5ka");  // å before ö in Swedish
  // Index 1 is now öga: it comes first in the source but second in the compiled list. Its link
  // holds 0, the place of åka in that sorted list, not the headwordIndex of 9 that the source gave
  // åka.
  EXPECT_EQ((*es)[1].pieces[2].link, 0);
  EXPECT_EQ((*es)[1].pieces[3].text, "\xB3");  // ł in windows-1250, the code page of style 6
  EXPECT_EQ(r.resource("TREE", 6)->at(12), 1u);
  // The table has four bytes per character code, so the entry for 0xB3 starts at byte 716. Its
  // first byte is the low byte of U+0142.
  EXPECT_EQ(r.resource("UNIC", 1)->at(4 * 0xB3), 0x42);  // U+0142
  EXPECT_EQ(*r.metaItem("IMG-", 1), (trvtools::Bytes{0, 0xFF}));
}

TEST(DictSources, TsvColumnsArePieces) {
  DictSource s;
  s.id = "tsv1";
  std::string why;
  ASSERT_TRUE(parseTsv("# comment\nhouse\tHaus\t\tnoun\n\ncat\tKatze\n", "w.tsv", s, &why)) << why;
  ASSERT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(s.entries[0].where, "w.tsv:2");
  ASSERT_EQ(s.entries[0].pieces.size(), 2u);
  // Columns after the headword take styles 3, 4, 5 and so on. Here Haus is style 3, the empty
  // column would be style 4 and gives no piece, and noun is style 5.
  EXPECT_EQ(s.entries[0].pieces[1].style, 5u);  // the empty column keeps the numbering
  EXPECT_EQ(s.entries[0].pieces[1].text, "noun");
}

TEST(DictSources, FaultsNameTheirPlace) {
  struct Case {
    const char *name, *text, *want;
    bool tsv;
  };
  // Some of the wanted texts are only the start of the message, so the rest of its wording can
  // change without breaking the test.
  const Case kCases[] = {
      {"not json", "{\"word\": \"a\"}\n{oops\n", "f:2: not a JSON object", false},
      {"unknown key", "{\"word\": \"a\", \"peices\": []}\n", "f:1: unknown key \"peices\"", false},
      {"bad piece", "{\"word\": \"a\", \"pieces\": [\"x\"]}\n", "f:1: a piece is", false},
      {"style range", "{\"word\": \"a\", \"pieces\": [[300, \"x\"]]}\n", "f:1: piece style is not a whole number",
       false},
      {"no kind", "{\"lang\": \"germ\", \"texts\": {\"12\": \"x\"}}\n", "f:1: texts maps kinds", false},
      {"unknown line", "{\"entry\": 1}\n", "f:1: a line holds one of", false},
      {"link kind", "{\"style\": 4, \"kind\": \"link\", \"link\": \"url\"}\n", "f:1: link is word", false},
      {"tsv no tab", "a\tb\nlonely\n", "f:2: no TAB after the headword", true},
  };
  for (const Case &c : kCases) {
    DictSource s;
    std::string why;
    const bool ok = c.tsv ? parseTsv(c.text, "f", s, &why) : parseJsonl(c.text, "f", s, &why);
    EXPECT_FALSE(ok) << c.name;
    // A result of 0 from rfind with position 0 means that the message begins with the wanted text.
    // The place must therefore come first, not just appear somewhere.
    EXPECT_EQ(why.rfind(c.want, 0), 0u) << c.name << ": " << why;
  }
}

// Each case takes a fresh copy of a small source, changes it or the options in one respect, and
// expects the compile to fail with a message about that change. A new case should break one rule
// only, or another check may answer first.
TEST(DictSources, RefusesWhatTheFormatCannotHold) {
  // The entries carry a made-up place in their last field. Several wanted messages repeat it, such
  // as t.jsonl:3 for Haus and t.jsonl:4 for Baum, so changing a place here means changing those
  // texts too.
  auto base = [] {
    DictSource s;
    s.id = "test";
    s.language = "germ";
    s.entries = {{"Haus", {{3, "house"}}, {}, "t.jsonl:3"}, {"Baum", {{3, "tree"}}, {}, "t.jsonl:4"}};
    return s;
  };
  struct Case {
    const char *name;
    // This is a plain function pointer, so the lambdas in the table cannot capture anything and
    // must work through their two parameters.
    void (*change)(DictSource &, DictOptions &);
    const char *want;
  };
  // Several cases sit just past a limit: a piece of 256 bytes where 255 is the most, and a
  // resource of 65536 bytes where 65535 is the most. The information text has 70000 letters, and
  // the message counts 70007 bytes because seven more are stored with it.
  const Case kCases[] = {
      {"missing link target",
       [](DictSource &s, DictOptions &) {
         DictStyle l;
         l.number = 4;
         l.kind = StyleKind::kLink;
         s.styles = {l};
         // The piece has to use number 4, the style declared as a link just above, or its text
         // would not be looked up as a word.
         s.entries[0].pieces.push_back({4, "Hund"});
       },
       "t.jsonl:3: word \"Haus\": link to \"Hund\": no such word"},
      {"pair link without pair",
       [](DictSource &s, DictOptions &) {
         DictStyle l;
         l.number = 4;
         l.kind = StyleKind::kLink;
         // compileDictionary gets a single source, so a link into the pair has nothing to point
         // to.
         l.link = LinkKind::kPairDict;
         s.styles = {l};
         s.entries[0].pieces.push_back({4, "dog"});
       },
       "has no pair"},
      {"secondary below 618",
       [](DictSource &s, DictOptions &o) {
         o.version = 617;
         s.secondary = {{"haus", {"Haus"}, ""}};
       },
       "a secondary index needs version 618"},
      {"secondary target",
       [](DictSource &s, DictOptions &) {
         s.secondary = {{"x", {"Hund"}, "t.jsonl:9"}};
       },
       "t.jsonl:9: secondary item \"x\": no word \"Hund\""},
      {"character outside the code page", [](DictSource &s, DictOptions &) { s.entries[1].word = "Бук"; },
       "t.jsonl:4: word \"Бук\" character U+0411 cannot be written in windows-1252"},
      {"long piece", [](DictSource &s, DictOptions &) { s.entries[0].pieces[0].text.assign(256, 'x'); },
       "a piece of 256 bytes"},
      {"base header at 616", [](DictSource &, DictOptions &o) { o.version = 616, o.extendedHeader = false; },
       "from version 616"},
      {"unknown language", [](DictSource &s, DictOptions &) { s.language = "klin"; }, "language \"klin\""},
      {"header not Latin-1", [](DictSource &s, DictOptions &) { s.author = "Пётр"; }, "author"},
      {"oversize information",
       [](DictSource &s, DictOptions &) {
         s.infos = {{"big", {{1, std::string(70000, 'a')}}}};
       },
       "information \"big\": 70007 bytes; a resource holds 65535"},
      {"oversize resource", [](DictSource &s, DictOptions &) { s.phon = trvtools::Bytes(65536); },
       "resource \"PHON\" 0 has 65536 bytes"},
      {"code limit too small",
       [](DictSource &s, DictOptions &o) {
         // Codes of at most 2 bits can tell four characters apart, while Hausboot alone has seven
         // different ones, so no code can meet the limit.
         o.codeLengthLimit = 2;
         s.entries[0].word = "Hausboot";
       },
       "cannot be coded in at most 2 bits"},
      {"jump field too narrow", [](DictSource &, DictOptions &o) { o.longKindThreshold = 1, o.jumpBits = 1; },
       "does not fit a jump field of 1 bits"},
  };
  for (const Case &c : kCases) {
    DictSource s = base();
    DictOptions o;
    c.change(s, o);
    DictBuild b;
    std::string why;
    EXPECT_FALSE(compileDictionary(s, o, b, &why)) << c.name;
    // The text is searched for anywhere, because some messages put the place or the word before
    // the part that is wanted.
    EXPECT_NE(why.find(c.want), std::string::npos) << c.name << ": " << why;
    // A failed compile must leave no image behind, so a caller cannot write out half a result.
    EXPECT_TRUE(b.images.empty()) << c.name;
  }
}

// Progress: each dictionary's stages in turn, each from 0 to its total.
TEST(DictSources, ProgressReportsEveryStageOfEachDictionary) {
  DictSource first, second;
  first.id = "frst";
  first.language = "germ";
  second.id = "scnd";
  second.language = "engl";
  // The two sources differ in size, 5000 and 7 entries, so the totals in the calls show which
  // dictionary a stage belongs to.
  for (int i = 0; i < 5000; ++i) first.entries.push_back({"w" + std::to_string(i), {{3, "t"}}, {}, ""});
  for (int i = 0; i < 7; ++i) second.entries.push_back({"x" + std::to_string(i), {{3, "t"}}, {}, ""});
  struct Call {
    std::string stage;
    size_t done, total;
  };
  std::vector<Call> calls;
  DictOptions o;
  // The callback gets the stage as a char pointer and stores it as a string, so the record does
  // not depend on how long that pointer stays valid.
  o.progress = [&](const char *stage, size_t done, size_t total) { calls.push_back({stage, done, total}); };
  DictBuild b;
  std::string error;
  ASSERT_TRUE(compilePair(first, second, o, b, &error)) << error;
  std::vector<std::string> stages;  // "stage total" of each run from 0 to its end
  // The calls are split into runs, where a done value of 0 opens a run. Inside a run the stage
  // must stay the same and done must grow strictly, so a repeated value fails as well.
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call &c = calls[i];
    if (c.done == 0) stages.push_back(c.stage + " " + std::to_string(c.total));
    ASSERT_LE(c.done, c.total);
    if (i > 0 && c.done > 0) {
      EXPECT_EQ(c.stage, calls[i - 1].stage);
      EXPECT_GT(c.done, calls[i - 1].done);
    }
    // A run ends at the last call or just before the next 0, and there done must have reached the
    // total.
    if (i + 1 == calls.size() || calls[i + 1].done == 0) {
      EXPECT_EQ(c.done, c.total) << c.stage;
    }
  }
  // The order is part of the check: both dictionaries are checked before either is encoded.
  EXPECT_EQ(stages, (std::vector<std::string>{"check 5000", "check 7", "encode 5000", "encode 7"}));
}

}  // namespace
