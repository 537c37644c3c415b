// The dictd importer on small hand-made databases: each layout feature as
// pieces, references resolved or left as text, the secondary keys, every
// refusal named by its index line, the pair, and the build road.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dictimport/ImportTestSupport.h"

namespace {

using namespace trvtools::dictimport;
using importtest::show;
using trvtools::dictc::DictSource;

// Works out the last digit first and puts each further one in front: 64 gives A, then B before it,
// so BA. The loop body runs once even for 0, which must give A and not an empty string.
std::string number(uint64_t v) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  do out.insert(out.begin(), kDigits[v % 64]), v /= 64;
  while (v);
  return out;
}

// A dictd database of (key, article) in this order; an article equal to an
// earlier one is stored once, as dictd stores an article under several keys.
std::string dictdSource(const trvtest::TempDir &dir, const std::string &name,
                       const std::vector<std::pair<std::string, std::string>> &articles, bool gz = false) {
  std::string index, dict;
  // The offset of each article text already stored, taken before the text is appended. A repeated
  // text adds an index line with the old offset and no data.
  std::map<std::string, size_t> at;
  for (const auto &[key, text] : articles) {
    if (!at.count(text)) at[text] = dict.size(), dict += text;
    // Line n of the index is the n-th pair given; tests that expect a place such as t.index:6
    // count on it.
    index += key + "\t" + number(at[text]) + "\t" + number(text.size()) + "\n";
  }
  dir.write(name + (gz ? ".dict.dz" : ".dict"), importtest::bytes(gz ? importtest::gzip(dict, true) : dict));
  return dir.write(name + ".index", importtest::bytes(index));
}

// The first entry with exactly this headword, or null. The pointer goes into s.entries, so it must
// not be used after that list changes.
trvtools::dictc::DictEntry *find(DictSource &s, const std::string &word) {
  for (auto &e : s.entries)
    if (e.word == word) return &e;
  return nullptr;
}

TEST(DictdImport, SplitsEachLayoutIntoStyledPieces) {
  struct Case {
    const char *name, *article, *word, *pieces;
  };
  // K is a reference that found its word. Heim and Häuser are added to the database of each case,
  // so they link, while Gebäude has no entry and stays O. Braces go, except where one is never
  // closed. Separators are pieces too, so the texts joined give the article back without its last
  // newline and the dropped braces.
  const Case kCases[] = {
      {"headword, pronunciation, part of speech; translation with grammar and label",
       "Haus /haʊs/ <n>\nhouse <n>, home [Br.]\n", "Haus",
       "H[Haus] _[ ] P[/haʊs/] _[ ] S[<n>] _[\n] T[house ] S[<n>] T[, home ] L[[Br.]]"},
      {"synonyms, see-also, notes and examples; a missing target stays text",
       "Haus /h/\n   Synonym: {Heim}\n see: {Häuser}, {Gebäude}\n         Note: building\n"
       "      \"ein Haus bauen\"  - build a house\n [fig.] Zuhause\n",
       "Haus",
       "H[Haus] _[ ] P[/h/] _[\n   ] O[Synonym:] _[ ] K[Heim] _[\n ] O[see:] _[ ] K[Häuser] _[, ] O[Gebäude] "
       "_[\n         ] O[Note: building] _[\n      ] X[\"ein Haus bauen\"  - build a house] _[\n ] L[[fig.]] "
       "T[ Zuhause]"},
      {"a headword with slashes and brackets of its own", "jdn./etw. (spontan) suchen /zuːxən/\nlook for\n",
       "jdn./etw. (spontan) suchen", "H[jdn./etw. (spontan) suchen] _[ ] P[/zuːxən/] _[\n] T[look for]"},
      {"alternatives split by a spaced slash stay in the headword", "Haus / Heim /haʊs haɪm/ <n>\nhome\n",
       "Haus / Heim", "H[Haus / Heim] _[ ] P[/haʊs haɪm/] _[ ] S[<n>] _[\n] T[home]"},
      {"the Japanese layout: tagged forms, sense numbers, part-of-speech lines, references with a reading",
       " [news1]  自家用 /ji/,  (irregular)  自家 /j/,  [news1] じかよう /dʑi/\n1. (noun (common) (futsuumeishi))\n"
       " (transitive verb)\n{Heim}for home use\n2. {Heim・ほん・1}private\n",
       "自家用",
       "_[ ] L[[news1]] _[  ] H[自家用] _[ ] P[/ji/] _[,  ] O[(irregular)] _[  ] H[自家] _[ ] P[/j/] _[,  ] "
       "L[[news1]] _[ ] H[じかよう] _[ ] P[/dʑi/] _[\n] N[1.] _[ ] S[(noun (common) (futsuumeishi))] _[\n ] "
       "S[(transitive verb)] _[\n] K[Heim] T[for home use] _[\n] N[2.] _[ ] K[Heim] T[・ほん・1private]"},
      {"a first line without pronunciation; a broken reference stays as written", "Heim <n>\nhome {unclosed\n", "Heim",
       "H[Heim] _[ ] S[<n>] _[\n] T[home {unclosed]"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    trvtest::TempDir dir;
    const std::string index =
        dictdSource(dir, "t", {{"haus", c.article}, {"heim", "Heim /h/\nhome\n"}, {"häuser", "Häuser /h/\nhouses\n"}});
    DictSource s;
    ImportReport report;
    std::string error;
    ASSERT_TRUE(importDictionary(index, {}, s, report, &error)) << error;
    EXPECT_TRUE(report.refused.empty());
    // The article is stored under the key haus, but the entry carries the word of the article's
    // own first line. In the last case the added article is headed Heim too; find returns the
    // first match, so the article under test has to stay the first index line.
    const trvtools::dictc::DictEntry *e = find(s, c.word);
    ASSERT_NE(e, nullptr) << c.word;
    EXPECT_EQ(show(e->pieces), c.pieces);
  }
}

TEST(DictdImport, LongTextSplitsAtCharacterBoundaries) {
  trvtest::TempDir dir;
  std::string longText;
  // 100 one-byte and 200 two-byte characters make 500 bytes, so each copy needs two pieces of at
  // most 255.
  for (int i = 0; i < 300; ++i) longText += i % 3 ? "ä" : "x";  // mixed one- and two-byte characters
  // A long translation, and a long reference to a missing word, left as text.
  const std::string article = "w /w/\n" + longText + "\n see: {" + longText + "}";
  DictSource s;
  ImportReport report;
  std::string error;
  ASSERT_TRUE(importDictionary(dictdSource(dir, "t", {{"w", article + "\n"}}), {}, s, report, &error)) << error;
  ASSERT_EQ(s.entries.size(), 1u);
  size_t translations = 0, notes = 0;
  for (const auto &p : s.entries[0].pieces) {
    EXPECT_LE(p.text.size(), 255u);
    EXPECT_TRUE(detail::checkText(p.text).empty()) << "a piece ends inside a character";
    translations += p.style == kTranslation;
    notes += p.style == kNote;
  }
  EXPECT_EQ(translations, 2u);
  EXPECT_EQ(notes, 3u) << "the label and the target's two pieces";
  // Splitting loses nothing but the braces of the reference and the last newline.
  EXPECT_EQ(importtest::joined(s.entries[0].pieces), "w /w/\n" + longText + "\n see: " + longText);
  trvtest::TempDir out;
  EXPECT_TRUE(buildFromInputs(dir.path() + "t.index", "", out.path(), {}, {}, report, &error)) << error;
}

// The decoder delivers a linked word as one piece of at most 255 bytes: a
// reference to a longer word stays text, and the compiler refuses such a link.
TEST(DictdImport, LinksOnlyToWordsAPieceCanHold) {
  trvtest::TempDir dir;
  // The two sides of the limit. Both words have entries of their own, so length alone decides
  // between link and text.
  const std::string fits(255, 'f'), tooLong(256, 'l');
  const std::string index = dictdSource(dir, "t",
                                       {{"a", "a /a/\n see: {" + fits + "}, {" + tooLong + "}\n"},
                                        {fits, fits + "\nx\n"},
                                        {tooLong, tooLong + "\ny\n"}});
  DictSource s;
  ImportReport report;
  std::string error;
  ASSERT_TRUE(importDictionary(index, {}, s, report, &error)) << error;
  // Plain text is itself cut at 255 bytes, so the 256 letters show as one piece of 255 and one of
  // 1.
  EXPECT_EQ(show(find(s, "a")->pieces),
            "H[a] _[ ] P[/a/] _[\n ] O[see:] _[ ] K[" + fits + "] _[, ] O[" + tooLong.substr(1) + "] O[l]");
  const std::string out = dir.mkdir("out") + "/";
  ASSERT_TRUE(buildFromInputs(index, "", out, {}, {}, report, &error)) << error;
  std::vector<importtest::Delivered> got = importtest::decodeAll(out, "t", error), want = importtest::expectedOf(s);
  ASSERT_TRUE(error.empty()) << error;
  // decodeAll follows the word list and expectedOf the source, so both are sorted before they are
  // compared.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_TRUE(got == want);

  std::vector<trvtools::dictc::DictPiece> &pieces = find(s, "a")->pieces;
  // Takes off the last two pieces, which are the long word as text, and links to it instead.
  // pieces refers into s, so the compile below sees the change; the target exists, so only its
  // length is left to refuse.
  pieces.resize(pieces.size() - 2);
  pieces.push_back({kLink, tooLong});
  trvtools::dictc::DictBuild build;
  EXPECT_FALSE(trvtools::dictc::compileDictionary(s, {}, build, &error));
  EXPECT_NE(error.find("a link to a word of 256 bytes; at most 255"), std::string::npos) << error;
}

TEST(DictdImport, OtherKeysAndFormsBecomeSecondaryItems) {
  trvtest::TempDir dir;
  const std::string jp = "自家用 /ji/, 自家 /j/, じかよう /dʑi/\nfor home use\n";
  // Six keys for three different articles: the first three lines share one stored text, and so do
  // the last two.
  const std::string index = dictdSource(dir, "t",
                                       {{"自家用", jp},
                                        {"じかよう", jp},
                                        {"自家", jp},
                                        {"camandroller gear", "cam-and-roller gear /k/\nSchneckenrolle\n"},
                                        {"i wont", "I won't. /aɪ/\nIch nicht.\n"},
                                        {"alias", "I won't. /aɪ/\nIch nicht.\n"}});
  DictSource s;
  ImportReport report;
  std::string error;
  ASSERT_TRUE(importDictionary(index, {}, s, report, &error)) << error;
  ASSERT_EQ(s.entries.size(), 3u) << "one entry per article";
  std::vector<std::string> items;
  for (const auto &i : s.secondary) {
    ASSERT_EQ(i.words.size(), 1u);
    items.push_back(i.text + ">" + i.words[0] + "@" + i.where);
  }
  // Keys that only fold case and punctuation away ("i wont") add nothing.
  EXPECT_EQ(items, (std::vector<std::string>{"自家>自家用@t.index:1", "じかよう>自家用@t.index:1",
                                             "alias>I won't.@t.index:6"}));
}

TEST(DictdImport, RefusesBadEntriesByIndexLine) {
  trvtest::TempDir dir;
  // Positions count from 0 over the whole article: "utf /u/" and its newline take 8 bytes, so the
  // broken sequence is at byte 8. In emoji the four-byte character at 10 is accepted, and the
  // overlong form at 15, after a space, is refused.
  const std::string index = dictdSource(dir, "bad",
                                       {{"good", "good /g/\ngut\n"},
                                        {"utf", "utf /u/\n\xC3(\n"},
                                        {"emoji", "emoji /e/\n\xF0\x9F\x98\x80 \xF0\x8F\xBF\xBF\n"},
                                        {std::string(1100, 'a'), std::string(1100, 'a') + "\nlang\n"},
                                        {"fine", "fine /f/\nfein\n"}});
  DictSource s;
  ImportReport report;
  std::string error;
  ASSERT_TRUE(importDictionary(index, {}, s, report, &error)) << error;
  EXPECT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(report.refused, (std::vector<std::string>{"bad.index:2: invalid UTF-8 at byte 8",
                                                      "bad.index:3: invalid UTF-8 at byte 15",
                                                      "bad.index:4: a headword of 1100 bytes; at most 1023"}));
  ImportOptions strict;
  // With strict, the first refusal ends the import and becomes the error; without it the good
  // entries still came through.
  strict.strict = true;
  EXPECT_FALSE(importDictionary(index, strict, s, report, &error));
  EXPECT_EQ(error, "bad.index:2: invalid UTF-8 at byte 8");
}

TEST(DictdImport, FailsOnUnreadableInput) {
  trvtest::TempDir dir;
  DictSource s;
  ImportReport report;
  std::string error;
  EXPECT_FALSE(importDictionary(dir.path() + "none.index", {}, s, report, &error));
  EXPECT_NE(error.find("none.index"), std::string::npos) << error;
  // Twelve bytes are the fixed gzip header and the length of its extra field, with nothing of that
  // field after them. The index asks for offset 0 (A) and length 3 (D), which fits abc, so the
  // failure has to come from the data file.
  dir.write("cut.dict.dz", importtest::bytes(importtest::gzip("abc", true).substr(0, 12)));
  dir.write("cut.index", importtest::bytes("abc\tA\tD\n"));
  EXPECT_FALSE(importDictionary(dir.path() + "cut.index", {}, s, report, &error));
  EXPECT_FALSE(error.empty());
}

TEST(DictdImport, ReadsDictzipAndGuessesFreeDictSettings) {
  trvtest::TempDir dir;
  const std::string index =
      dictdSource(dir, "freedict-eng-deu",
                  {{"00databaseshort", "00-database-short\n     English - German test\n"},
                   {"00databaseinfo", "English - German test\r\n\nMaintainer: Someone\n\nEdition: 1.0\n  GPL\n\n"},
                   {"00databaseurl", "https://example.org/\n"},
                   {"00databaseutf8", "\n"},
                   {"00databasealphabet", "abc\n"},
                   {"house", "house /h/\nHaus\n"}},
                  true);
  DictSource s;
  ImportReport report;
  std::string error;
  ASSERT_TRUE(importDictionary(index, {}, s, report, &error)) << error;
  // No options are given, so these values are worked out from the input. The identifier ende does
  // not depend on the information entries: the pair test below has none and gets it too.
  EXPECT_EQ(s.language, "engl");
  EXPECT_EQ(s.pairLanguage, "germ");
  EXPECT_EQ(s.id, "ende");
  EXPECT_EQ(s.fullName, "English - German test");
  EXPECT_EQ(s.site, "https://example.org/");
  // The entries written for readers are the information texts, by dictd's names.
  std::vector<std::string> infos;
  // The texts are tidied: short loses its heading line and indent, info its carriage return and
  // closing blank lines, while blank lines and indents inside stay. The keys ending in utf8 and
  // alphabet give no text.
  for (const auto &i : s.infos) infos.push_back(i.name + "=" + importtest::joined(i.pieces));
  EXPECT_EQ(infos, (std::vector<std::string>{"short=English - German test",
                                             "info=English - German test\n\nMaintainer: Someone\n\nEdition: 1.0\n  GPL",
                                             "url=https://example.org/"}));
  EXPECT_TRUE(s.unicode);
  // Six index lines but one entry: the 00database keys do not become words.
  ASSERT_EQ(s.entries.size(), 1u);
  EXPECT_EQ(show(s.entries[0].pieces), "H[house] _[ ] P[/h/] _[\n] T[Haus]");
}

// A reference to a word only the other direction has is a pair link, and the
// decoder delivers that word of the pair.
TEST(DictdImport, PairLinksReachTheOtherDirection) {
  trvtest::TempDir dir;
  const std::string en =
      dictdSource(dir, "freedict-eng-deu",
                 {{"house", "house /h/\nHaus\n see: {home}, {Haus}, {nowhere}\n"}, {"home", "home /h/\nHeim\n"}});
  const std::string de = dictdSource(dir, "freedict-deu-eng",
                                    {{"haus", "Haus /h/\nhouse\n see: {Heim}, {house}\n"}, {"heim", "Heim\nhome\n"}});
  DictSource a, b;
  ImportReport report;
  std::string error;
  ASSERT_TRUE(importPair(en, de, {}, a, b, report, &error)) << error;
  // home has an entry in its own direction and gives K, Haus only in the other and gives Q,
  // nowhere in neither and stays O.
  EXPECT_EQ(show(find(a, "house")->pieces),
            "H[house] _[ ] P[/h/] _[\n] T[Haus] _[\n ] O[see:] _[ ] K[home] _[, ] Q[Haus] _[, ] O[nowhere]");
  EXPECT_EQ(show(find(b, "Haus")->pieces),
            "H[Haus] _[ ] P[/h/] _[\n] T[house] _[\n ] O[see:] _[ ] K[Heim] _[, ] Q[house]");

  const std::string out = dir.mkdir("out");
  // Built again from the two files; a and b serve only as the expectation. Both dictionaries go to
  // one folder, where decodeAll can open the pair that the Q pieces need.
  ASSERT_TRUE(buildFromInputs(en, de, out + "/", {}, {}, report, &error)) << error;
  std::vector<importtest::Delivered> got = importtest::decodeAll(out + "/", "ende", error);
  ASSERT_TRUE(error.empty()) << error;
  std::vector<importtest::Delivered> want = importtest::expectedOf(a);
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_TRUE(got == want);
  got = importtest::decodeAll(out + "/", "deen", error);
  want = importtest::expectedOf(b);
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_TRUE(got == want);
}

TEST(DictdImport, BuildReportsProgressAndWritesNothingOnFailure) {
  trvtest::TempDir dir;
  std::vector<std::pair<std::string, std::string>> many;
  // Enough entries that the parse reports at least once before its end.
  for (int i = 0; i < 5000; ++i) many.push_back({"w" + std::to_string(i), "w" + std::to_string(i) + " /w/\nx\n"});
  const std::string index = dictdSource(dir, "many", many);
  std::vector<Progress> seen;
  ImportOptions options;
  // The callback holds a reference to seen, so seen must outlive the build.
  options.progress = [&](const Progress &p) { seen.push_back(p); };
  // File names are added straight to this path, hence the slash.
  const std::string out = dir.mkdir("out") + "/";
  ImportReport report;
  std::string error;
  trvtools::dictc::DictOptions dictOptions;
  ASSERT_TRUE(buildFromInputs(index, "", out, options, dictOptions, report, &error)) << error;
  bool parseEnd = false, mid = false;
  for (const Progress &p : seen) {
    if (p.phase == "parse" && p.done == 5000 && p.total == 5000) parseEnd = true;
    // Each report below 5000 overwrites mid, so the last of them decides: it needs a speed above 0
    // and a time left that is not negative.
    if (p.phase == "parse" && p.done < 5000) mid = p.perSecond > 0 && p.secondsLeft >= 0;
  }
  EXPECT_TRUE(parseEnd);
  EXPECT_TRUE(mid) << "a long phase reports before its end";
  EXPECT_FALSE(report.summary.empty());
  EXPECT_TRUE(std::filesystem::exists(out + "many.prc")) << "the identifier is the file name's first four characters";

  // Every entry refused: the compile fails and nothing is written.
  const std::string bad = dictdSource(dir, "bad", {{"a", "a /a/\n\xF4\x90\x80\x80\n"}});
  const std::string out2 = dir.mkdir("out2") + "/";
  // Emptied so that the count of 1 below belongs to this build. The bytes F4 90 80 80 would be
  // U+110000, one past the last Unicode code point, so the only entry is refused.
  report = {};
  EXPECT_FALSE(buildFromInputs(bad, "", out2, {}, dictOptions, report, &error));
  EXPECT_EQ(report.refused.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(out2));
  // Both directions named alike.
  EXPECT_FALSE(buildFromInputs(index, index, out2, {}, dictOptions, report, &error));
  // The folder was still empty after the first failure, so this checks the second one alone.
  EXPECT_TRUE(std::filesystem::is_empty(out2));
}

// The compiler's own sources go in through its readers.
TEST(DictdImport, CompilerSourcesPassThrough) {
  trvtest::TempDir dir;
  const std::string tsv = dir.write("w.tsv", importtest::bytes("Haus\thouse\tnoun\n"));
  DictSource s;
  s.id = "tsvd";
  ImportReport report;
  std::string error;
  ASSERT_TRUE(importDictionary(tsv, {}, s, report, &error)) << error;
  ASSERT_EQ(s.entries.size(), 1u);
  // A table's columns are lines of an imported article, under its headword line.
  EXPECT_EQ(show(s.entries[0].pieces), "H[Haus] _[\n] T[house] _[\n] T[noun]");
  const std::string bad = dir.write("w.jsonl", importtest::bytes("{\"word\": \"a\", \"peices\": []}\n"));
  // The key is misspelt. Here an unknown key fails the whole import and names its line, whereas a
  // bad dictd entry is refused and the rest goes on.
  EXPECT_FALSE(importDictionary(bad, {}, s, report, &error));
  EXPECT_NE(error.find("w.jsonl:1: unknown key"), std::string::npos) << error;
}

}  // namespace
