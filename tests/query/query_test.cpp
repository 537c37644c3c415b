// The query layer as a host sees it, on dictionaries compiled here through
// the importers: every strategy against a model written from the words
// alone, defines and their order, groups, failures; and the folding it
// matches with against the engine's own comparison.
#include "tools/query/Query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tarvik/collation.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/dictimport/DictImport.h"
#include "tools/query/Engine.h"
#include "tools/query/Pattern.h"
#include "tools/query/Text.h"

using namespace tarvik::query;

namespace {

// ---- Texts ----------------------------------------------------------------------

TEST(QueryText, Utf8AndUnitsBothWays) {
  // Where ok is false, units holds what was decoded before the bad sequence: the cut "ab\xE2\x82"
  // still gives "ab". U+2000B shows the pair arithmetic: less 0x10000 it is 0x1000B, whose upper
  // ten bits give D840 and whose lower ten give DC0B.
  const struct {
    const char *name;
    std::string utf8;
    bool ok;
    std::u16string units;
  } kCases[] = {
      {"ascii", "house", true, u"house"},
      {"two and three bytes", "Straße 食", true, u"Straße 食"},
      {"beyond U+FFFF", "\xF0\xA0\x80\x8B", true, u"\xD840\xDC0B"},
      {"overlong", "\xC0\xAF", false, u""},
      {"encoded surrogate", "\xED\xA0\x80", false, u""},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, u""},
      {"cut short", "ab\xE2\x82", false, u"ab"},
      {"stray continuation", "\x80", false, u""},
  };
  for (const auto &c : kCases) {
    std::u16string units;
    EXPECT_EQ(toUnits(c.utf8, units), c.ok) << c.name;
    EXPECT_EQ(units, c.units) << c.name;
    // Turning the units back is asked of valid input alone, since a rejected text has lost its bad
    // bytes and cannot come back the same.
    if (c.ok) {
      EXPECT_EQ(toUtf8(units), c.utf8) << c.name;
    }
  }
  EXPECT_EQ(toUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");  // a lone surrogate
  // Control bytes and bytes that are no UTF-8 come out as \xHH, so an escape sequence in a query
  // cannot act on a terminal. The next check holds the cut: 64 characters and an ellipsis.
  EXPECT_EQ(shown("a\x1B[31mb\xFF"), "a\\x1B[31mb\\xFF");
  EXPECT_EQ(shown(std::string(100, 'x')), std::string(64, 'x') + "…");
  // Line end and tab stay, and other control characters become one question mark per character,
  // not per byte: C2 9B is the single character U+009B, so with the 07 before it there are two
  // marks.
  EXPECT_EQ(printable("line\n\ttab\x07\xC2\x9B end"), "line\n\ttab?? end");
  // The lowest byte is the first letter: 65 6E 67 6C reads "engl". In the next case the top byte
  // is zero and adds no letter, which leaves the three of "enx".
  EXPECT_EQ(codeLetters(0x6C676E65), "engl");
  EXPECT_EQ(codeLetters(0x786E65), "enx");
}

// The first character is kept whatever it is ("1000", "ü160"), and an empty word has an empty
// code. Equal neighbouring codes count once, and an h between them parts them while a space does
// not: "hash key" has s, h, k and gives H220, "hex key" has x and k side by side and gives H200.
// By the same rule the s and c of Ashcraft both count, giving A226.
TEST(QueryText, SoundexAsDictdCodesIt) {
  const struct {
    const char16_t *word;
    const char *code;
  } kCases[] = {
      {u"Robert", "R163"},   {u"Rupert", "R163"},  {u"Tymczak", "T522"}, {u"Pfister", "P236"}, {u"Ashcraft", "A226"},
      {u"hash key", "H220"}, {u"hex key", "H200"}, {u"123", "1000"},     {u"über", "ü160"},    {u"", ""}};
  for (const auto &c : kCases) EXPECT_EQ(soundex(c.word), c.code) << toUtf8(c.word);
}

// ---- Small dictionaries -------------------------------------------------------------

// Articles of an English-German dictionary: (keys, text). Keys after the
// first are other written forms (the secondary index).
struct Source {
  // Keys are in the folded spelling of a dictd index, so two articles may share one: "co-op" and
  // "coop" both stand under "coop".
  std::vector<std::string> keys;
  // The spelling a dictionary lists comes from here and not from the key: the article under "a
  // dolls house" is listed as "A Doll's House". The line end that closes the text is gone from the
  // compiled article.
  std::string text;
};
// The tests lean on particular words: "house" has two articles, the three hellos fall together in
// the collation but are written differently, and "color" is another form of "colour". A new word
// beginning with h, or one close to a tested query, changes expected lists further down.
const std::vector<Source> kEnglish = {
    {{"apple"}, "apple <n>\nApfel <masc>\n"},
    {{"a dolls house"}, "A Doll's House <n>\nNora oder Ein Puppenheim\n"},
    {{"cafe"}, "café <n>\nCafé <neut>\n"},
    {{"colour", "color"}, "colour <n>\nFarbe <fem>\n"},
    {{"coop"}, "co-op <n>\nGenossenschaft <fem>\n"},
    {{"coop"}, "coop <n>\nKäfig <masc>\n"},
    {{"hello"}, "Hello! <interj>\nHallo!\n"},
    {{"hello"}, "Hello? <interj>\nJa, bitte?\n"},
    {{"hello"}, "hello <n>\nGruß <masc>\n"},
    {{"hose"}, "hose <n>\nSchlauch <masc>\n"},
    {{"house"}, "house <n>\nHaus <neut>\n"},
    {{"house"}, "house <v>\nunterbringen <v>\n"},
    {{"house music"}, "house music <n>\nHouse-Musik <fem>\n"},
    {{"houseboat"}, "houseboat <n>\nHausboot <neut>\n"},
    {{"jello"}, "jello <n>\nWackelpudding <masc>\n"},
    {{"mesozoic"}, "Mesozoic <adj>\nmesozoisch <adj>\n"},
    {{"song of songs"}, "'Song of Songs' <n>\nHohelied <neut>\n"},
    {{"the house of commons"}, "the House of Commons <n>\nUnterhaus <neut>\n"},
    {{"warehouse"}, "warehouse <n>\nLager <neut>\n"},
};
// "house" and "apple" are also in the first dictionary, and their texts end in "(the second)" so
// that a test can tell which dictionary an article came from. "hut" is here alone.
const std::vector<Source> kSecondEnglish = {
    {{"house"}, "house <n>\nHaus <neut> (the second)\n"},
    {{"hut"}, "hut <n>\nHütte <fem>\n"},
    {{"apple"}, "apple <n>\nApfel <masc> (the second)\n"},
};
const std::vector<Source> kGerman = {
    {{"haus"}, "Haus <neut>\nhouse <n>\n"},
    {{"strasse"}, "Straße <fem>\nstreet <n>\n"},
};
// The FreeDict Japanese layout: the written forms on the first line.
const std::vector<Source> kJapanese = {
    {{"橋", "はし"}, "橋 /haɕi/, はし /haɕi/\n(noun)\nbridge\n"},
    {{"箸", "はし"}, "箸 /haɕi/, はし /haɕi/\n(noun)\nchopsticks\n"},
    {{"端", "はし"}, "端 /haɕi/, はし /haɕi/\n(noun)\nedge\n"},
    {{"馬氏", "ばし"}, "馬氏 /baɕi/, ばし /baɕi/\n(noun)\nMr Ma\n"},
    {{"食べる", "たべる"}, "食べる /tabeɾɯ/, たべる /tabeɾɯ/\n(verb)\nto eat\n"},
    {{"食べ物", "たべもの"}, "食べ物 /tabemono/, たべもの /tabemono/\n(noun)\nfood\n"},
    {{"タペストリー"}, "タペストリー /tapesutoɾiː/\n(noun)\ntapestry\n"},
    // A character beyond U+FFFF (CJK extension B), stored as its two surrogates.
    {{"𤭯", "はそう"}, "𤭯 /hasoː/, はそう /hasoː/\n(noun)\nwash basin\n"},
    {{"𠮟る", "しかる"}, "𠮟る /ɕikaɾɯ/, しかる /ɕikaɾɯ/\n(verb)\nto scold\n"},
};

std::string writeSource(const trvtest::TempDir &dir, const std::string &name, const std::vector<Source> &articles) {
  std::vector<std::pair<std::string, std::string>> entries;
  // An article with several keys is written once under each key with the same text. The importer
  // has to bring these together again: "color" must lead to the one article of "colour".
  for (const Source &a : articles)
    for (const std::string &k : a.keys) entries.push_back({k, a.text});
  // A name may carry a folder, as "second/freedict-eng-deu" does; that keeps the second source
  // from overwriting the first although both have the same base name.
  return trvtest::writeDictd(dir, "src/" + name, entries);
}

// Compiles a dictd source into folder as dictionary id.
void build(const std::string &index, const std::string &folder, const std::string &id) {
  trvtools::dictc::DictSource source;
  trvtools::dictimport::ImportReport report;
  std::string error;
  // A failing ASSERT returns from this function alone, not from its caller, so the suite's setup
  // goes on to the next dictionary. The first failure reported is the one to read.
  ASSERT_TRUE(trvtools::dictimport::importDictionary(index, {}, source, report, &error)) << error;
  // The message indexes refused[0], which is evaluated when the assertion fails, and then the list
  // has an entry.
  ASSERT_TRUE(report.refused.empty()) << report.refused[0];
  // The id has to be set between import and compiling. It also names the file, "ende" becoming
  // ende.prc, and a catalogue refuses a file whose name and id differ.
  source.id = id;
  trvtools::dictc::DictBuild out;
  ASSERT_TRUE(trvtools::dictc::compileDictionary(source, {}, out, &error)) << error;
  ASSERT_TRUE(trvtools::dictc::writeDictionaries(folder, out, &error)) << error;
}

// The dictionaries are compiled once for the suite and shared by its tests, so a test must leave
// the en, de and ja folders as they are. The test that needs broken files writes them to a folder
// of its own, "bad".
class Query : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new trvtest::TempDir();
    const std::string en = dir_->mkdir("en") + "/", de = dir_->mkdir("de") + "/", ja = dir_->mkdir("ja") + "/";
    build(writeSource(*dir_, "freedict-eng-deu", kEnglish), en, "ende");
    // This one goes into the same folder as "ende" and has the same language pair, which gives the
    // catalogue a group of two members.
    build(writeSource(*dir_, "second/freedict-eng-deu", kSecondEnglish), en, "enx");
    build(writeSource(*dir_, "freedict-deu-eng", kGerman), de, "deen");
    build(writeSource(*dir_, "freedict-jpn-eng", kJapanese), ja, "jpen");
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string file(const std::string &name) { return dir_->path() + name; }

  // A catalogue of the given files and folders, finished.
  static std::unique_ptr<Catalogue> catalogue(const std::vector<std::string> &paths) {
    // Dictionaries are numbered in the order they are added: with en/ende.prc and ja/jpen.prc
    // given in that order, Scope::dictionary(1) is the Japanese one. Tests that use such numbers
    // depend on the order of their paths.
    auto c = std::make_unique<Catalogue>();
    for (const std::string &p : paths) EXPECT_TRUE(c->add(file(p)).ok()) << p;
    EXPECT_TRUE(c->finish().ok());
    return c;
  }
  static trvtest::TempDir *dir_;
};
trvtest::TempDir *Query::dir_ = nullptr;

std::vector<std::string> wordsOf(const MatchList &m) {
  std::vector<std::string> w;
  for (const Match &x : m.matches) w.push_back(x.word);
  return w;
}

// A headword is repeated for each of its articles, so a define of "house" in the first dictionary
// gives "house" twice.
std::vector<std::string> headwordsOf(const Definition &d) {
  std::vector<std::string> w;
  for (const Article &a : d.articles) w.push_back(a.headword);
  return w;
}

// ---- The folding ----------------------------------------------------------------------

// Two texts compare equal in the engine's collation exactly when their
// collation keys are equal; matching keys only split those classes.
TEST_F(Query, FoldingAgreesWithTheEnginesComparison) {
  // Both dictionaries are tried because the comparison runs on the compare table of the opened
  // file. All ordered pairs are taken, a text with itself included.
  for (const char *name : {"en/ende.prc", "ja/jpen.prc"}) {
    auto c = catalogue({name});
    OpenDictionary d;
    ASSERT_EQ(d.open(c->dictionaries()[0]), 0);
    std::vector<std::u16string> texts;
    for (int32_t i = 0; i < d.wordCount(); ++i) {
      std::u16string w;
      ASSERT_EQ(d.word(i, w), 0);
      texts.push_back(w);
    }
    for (const char16_t *t : {u"Straße", u"STRASSE", u"strasse", u"Cafe", u"CO-OP", u"hello!!", u"ae unit", u"A+E unit",
                              u"a b", u"ab", u"ハシ", u"ばし", u"はし", u"たへる", u"タベル", u""})
      texts.push_back(t);
    // Both are reused over all pairs, so fold has to replace what an earlier text left in them.
    Folded fa, fb;
    for (const std::u16string &a : texts)
      for (const std::u16string &b : texts) {
        d.folder().fold(a, fa);
        d.folder().fold(b, fb);
        const bool equal = int16_t(StrWCMP(raw(a), raw(b), d.ctx()->compareTable)) == 0;
        EXPECT_EQ(fa.collation == fb.collation, equal) << name << ": " << toUtf8(a) << " / " << toUtf8(b);
        // This holds in one direction. Equal matching keys must mean equal in the collation, but
        // texts equal in the collation may have different keys: the Japanese collation passes over
        // the first character of "𠮟る" and so takes it for "る", while matching tells them apart.
        if (fa.keys == fb.keys) {
          EXPECT_TRUE(equal) << name << ": " << toUtf8(a) << " / " << toUtf8(b);
        }
      }
  }
}

// ---- Strategies against a model ---------------------------------------------------------

// The model's folding of the English words: lower case, accents and marks
// gone, spaces kept.
std::string folded(const std::string &w) {
  // Works byte by byte, and é is the one accented letter it knows; the bytes of any other are
  // dropped. That is enough for the English words here, but a new headword with another accent
  // needs a case of its own. "A Doll's House" becomes "a dolls house", "co-op" becomes "coop".
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    // The byte is made unsigned first, because isalnum and tolower are undefined for the negative
    // values a plain char can have.
    const unsigned char c = uint8_t(w[i]);
    if (w.compare(i, 2, "é") == 0) {
      out += 'e';
      // The letter takes two bytes in UTF-8; this steps over the second.
      ++i;
    } else if (std::isalnum(c) || c == ' ') {
      out += char(std::tolower(c));
    }
  }
  return out;
}

bool glob(const std::string &p, const std::string &w) {
  if (p.empty()) return w.empty();
  // A star either stands for nothing or takes one character and stays in the pattern. For "co*p"
  // against "coop" the rest is "*p" against "op": nothing fails on the o, taking the o leaves "*p"
  // against "p", which matches.
  if (p[0] == '*') return glob(p.substr(1), w) || (!w.empty() && glob(p, w.substr(1)));
  return !w.empty() && (p[0] == '?' || p[0] == w[0]) && glob(p.substr(1), w.substr(1));
}

// Edits between two texts: insertions, deletions, replacements and swaps
// of neighbours.
int edits(const std::string &a, const std::string &b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b. Row and
  // column zero are the distances to an empty text, all deletions or all insertions.
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = int(i);
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = int(j);
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // Two neighbours in swapped order cost one edit instead of two, so "appel" is 1 from
      // "apple". A swapped pair is not edited again afterwards: "ca" to "abc" costs 3. The tests
      // on i and j keep the indices two back within the table.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

std::vector<std::string> wordsIn(const std::string &w) {
  std::vector<std::string> out;
  std::string cur;
  // The added space closes the last word. Runs of spaces give no empty words, since cur is then
  // empty.
  for (const char c : w + " ") {
    if (c != ' ') {
      cur += c;
    } else if (!cur.empty()) {
      out.push_back(cur);
      cur.clear();
    }
  }
  return out;
}

// Whether the model matches word (its headword text) to query by strategy;
// *distance for lev and fuzzy.
bool modelMatches(Strategy s, const std::string &query, const std::string &word, int *distance) {
  const std::string q = folded(query), w = folded(word);
  std::vector<std::string> qs = wordsIn(q), ws;
  for (const std::string &x : wordsIn(word))
    if (!folded(x).empty()) ws.push_back(folded(x));
  // Compares without a bounds check, so a caller must first make sure that at + qs.size() does not
  // pass the end of ws.
  auto has = [&](size_t at) { return std::equal(qs.begin(), qs.end(), ws.begin() + ptrdiff_t(at)); };
  switch (s) {
    case Strategy::kExact:
      return w == q;
    case Strategy::kPrefix:
      return w.rfind(q, 0) == 0;
    case Strategy::kSuffix:
      // The size test comes first because the subtraction is unsigned and would wrap for a query
      // longer than the word.
      return w.size() >= q.size() && w.compare(w.size() - q.size(), q.size(), q) == 0;
    case Strategy::kSubstring:
      return w.find(q) != std::string::npos;
    case Strategy::kWildcard: {
      // The pattern is built from the query itself, since folded() would drop the question marks
      // and stars. Other marks go, as they do from the word.
      std::string p;
      for (const char c : query)
        if (c == '?' || c == '*' || c == ' ' || std::isalnum(uint8_t(c))) p += char(std::tolower(uint8_t(c)));
      return glob(p, w);
    }
    case Strategy::kRegex: {
      const std::regex re(query, std::regex::extended | std::regex::icase);
      // The expression may match the word as written or the word without its marks: "o$" finds
      // "Hello!" through "Hello". Bytes from 0x80 up are kept, so accented letters stay in both.
      std::string plain;
      for (const char c : word)
        if (std::isalnum(uint8_t(c)) || c == ' ' || uint8_t(c) >= 0x80) plain += c;
      return std::regex_search(word, re) || std::regex_search(plain, re);
    }
    case Strategy::kLev:
    case Strategy::kFuzzy:
      *distance = edits(w, q);
      // One edit for lev and two for fuzzy are the limits the session must apply when the options
      // name none. The distance is set even when the answer is no; callers use it after a yes.
      return *distance <= (s == Strategy::kLev ? 1 : 2);
    case Strategy::kWord:
      // An empty query is ruled out, as has() would be true for it everywhere. "house of" is found
      // in "the House of Commons" at word 1.
      for (size_t at = 0; !qs.empty() && at + qs.size() <= ws.size(); ++at)
        if (has(at)) return true;
      return false;
    case Strategy::kFirst:
      return !qs.empty() && qs.size() <= ws.size() && has(0);
    case Strategy::kLast:
      // The size test must come before the subtraction, which would wrap if the query had more
      // words than the headword.
      return !qs.empty() && qs.size() <= ws.size() && has(ws.size() - qs.size());
    default:
      return false;
  }
}

// Every strategy over the headwords and the other forms, against the model
// over all of them, in the list's order (ranked: nearest first, then the
// list's); the walk and the finder the catalogue offers agree.
TEST_F(Query, EveryStrategyAgreesWithTheModel) {
  auto c = catalogue({"en/ende.prc"});
  std::set<std::string> words;  // the headwords and the other forms, as the dictionary lists them
  {
    Session lister(*c);
    std::vector<ListedWord> listed;
    ASSERT_TRUE(lister.list(Scope::dictionary(0), std::nullopt, 0, SIZE_MAX, listed).ok());
    for (const ListedWord &w : listed) words.insert(w.word);
    ASSERT_TRUE(lister.listOtherForms(0, std::nullopt, 0, SIZE_MAX, listed).ok());
    for (const ListedWord &w : listed) words.insert(w.word);
    // Makes sure that both lists arrived, the other forms with "color" and the headwords in their
    // written spelling; the model would otherwise be run over too few words.
    EXPECT_TRUE(words.count("color") && words.count("A Doll's House")) << words.size();
  }
  OpenDictionary d;
  ASSERT_EQ(d.open(c->dictionaries()[0]), 0);
  // The order of a list: the collation first, and for words it takes as equal the code units. So
  // "Hello!" comes before "Hello?" (0x21 before 0x3F) and both before "hello" (0x48 before 0x68).
  auto before = [&](const std::string &a, const std::string &b) {
    std::u16string x, y;
    toUnits(a, x);
    toUnits(b, y);
    const int primary = int16_t(StrWCMP(raw(x), raw(y), d.ctx()->compareTable));
    return primary != 0 ? primary < 0 : x < y;
  };
  const struct {
    Strategy strategy;
    std::vector<const char *> queries;
  } kCases[] = {
      {Strategy::kExact, {"house", "HELLO", "hello!", "Cafe", "co-op", "color", "a dolls house", "zebra"}},
      {Strategy::kPrefix, {"hou", "song", "co", "the house", "x", ""}},
      {Strategy::kSuffix, {"house", "ouse", "SONGS", "e"}},
      {Strategy::kSubstring, {"ouse", "ll", "of s", "z"}},
      {Strategy::kWildcard, {"h?llo", "*house", "ho?se*", "*", "c?f?", "co*p", "h*o*", "?"}},
      {Strategy::kRegex, {"^hou.e$", "ll", "^(a|the) ", "S$", "doll'?s"}},
      {Strategy::kLev, {"huose", "hello", "HELO", "jelo", "mesozoik", "q"}},
      {Strategy::kFuzzy, {"hoose", "mesozoik", "coluor", "appel"}},
      {Strategy::kWord, {"house", "of", "songs", "house of", "dolls"}},
      {Strategy::kFirst, {"house", "the house", "song"}},
      {Strategy::kLast, {"house", "commons", "of songs"}},
  };
  // The whole table runs twice, the second time with useReferenceOnly set, and both runs are held
  // to the same expected lists.
  for (const bool reference : {false, true}) {
    Session session(*c);
    session.useReferenceOnly(reference);
    for (const auto &k : kCases)
      for (const char *q : k.queries) {
        const bool ranked = k.strategy == Strategy::kLev || k.strategy == Strategy::kFuzzy;
        std::string what;
        for (const StrategyInfo &i : strategies())
          if (i.strategy == k.strategy) what = std::string(i.name) + " '" + q + "'";
        // The number is the distance for lev and fuzzy and -1 for the rest, which is also what
        // Match::distance must hold there. With -1 throughout, the sort below falls back to the
        // list's order alone.
        std::vector<std::pair<int, std::string>> expected;
        for (const std::string &w : words) {
          int distance = -1;
          if (modelMatches(k.strategy, q, w, &distance)) expected.emplace_back(ranked ? distance : -1, w);
        }
        std::sort(expected.begin(), expected.end(), [&](const auto &a, const auto &b) {
          return a.first != b.first ? a.first < b.first : before(a.second, b.second);
        });
        MatchList m;
        ASSERT_TRUE(session.match(Scope::dictionary(0), k.strategy, q, {}, m).ok()) << what;
        std::vector<std::pair<int, std::string>> got;
        for (const Match &x : m.matches) got.emplace_back(x.distance, x.word);
        EXPECT_EQ(got, expected) << what << (reference ? " (reference)" : "");
        EXPECT_FALSE(m.truncated) << what;
      }
  }
}

// A limit keeps the first matches of the whole answer and says more were left.
TEST_F(Query, LimitsKeepTheFirstOfTheAnswer) {
  auto c = catalogue({"en/ende.prc"});
  Session session(*c);
  for (const Strategy s : {Strategy::kPrefix, Strategy::kSuffix, Strategy::kFuzzy}) {
    const char *q = s == Strategy::kSuffix ? "e" : s == Strategy::kFuzzy ? "hoose" : "h";
    MatchList all, first;
    MatchOptions options;
    // With the distance limit lifted, fuzzy ranks a longer list, and the three kept must be its
    // nearest.
    if (s == Strategy::kFuzzy) options.maxDistance = kNoDistanceLimit;
    ASSERT_TRUE(session.match(Scope::dictionary(0), s, q, options, all).ok());
    // More than three are needed here: the limited call could not be truncated otherwise, and
    // begin() + 3 below relies on it.
    ASSERT_GT(all.matches.size(), 3u) << q;
    options.limit = 3;
    ASSERT_TRUE(session.match(Scope::dictionary(0), s, q, options, first).ok());
    EXPECT_TRUE(first.truncated) << q;
    const std::vector<std::string> whole = wordsOf(all);
    EXPECT_EQ(wordsOf(first), std::vector<std::string>(whole.begin(), whole.begin() + 3)) << q;
  }
  MatchList n;
  // The query reads skip 1, take 2, prefix "hou". The words are "house", "house music" and
  // "houseboat", so the first is passed over; "house" counts once although it has two articles.
  ASSERT_TRUE(session.match(Scope::dictionary(0), Strategy::kNPrefix, "1#2#hou", {}, n).ok());
  EXPECT_EQ(wordsOf(n), (std::vector<std::string>{"house music", "houseboat"}));
  MatchList completions;
  ASSERT_TRUE(session.complete(Scope::dictionary(0), "ho", 2, completions).ok());
  EXPECT_EQ(wordsOf(completions), (std::vector<std::string>{"hose", "house"}));
}

// A define: the headword written as the query first, then the collation's
// equals, then every other form equal to it; each article once.
TEST_F(Query, DefineFindsEveryArticleOnce) {
  auto c = catalogue({"en/ende.prc", "ja/jpen.prc"});
  Session session(*c);
  const struct {
    Scope scope;
    const char *word;
    // The two lists run in parallel: reach[i] tells how the article under headwords[i] was found.
    std::vector<std::string> headwords;
    std::vector<Reach> reach;
  } kCases[] = {
      {Scope::dictionary(0),
       "hello",
       {"hello", "Hello!", "Hello?"},
       {Reach::kExact, Reach::kCollation, Reach::kCollation}},
      {Scope::dictionary(0),
       "Hello?",
       {"Hello?", "Hello!", "hello"},
       {Reach::kExact, Reach::kCollation, Reach::kCollation}},
      {Scope::dictionary(0), "house", {"house", "house"}, {Reach::kExact, Reach::kExact}},
      {Scope::dictionary(0), "color", {"colour"}, {Reach::kOtherForm}},
      {Scope::dictionary(0), "cafe", {"café"}, {Reach::kCollation}},
      // Every reading equal to the query leads to its word; voicing counts, the kana's kind does not.
      {Scope::dictionary(1), "はし", {"橋", "箸", "端"}, {Reach::kOtherForm, Reach::kOtherForm, Reach::kOtherForm}},
      {Scope::dictionary(1), "ハシ", {"橋", "箸", "端"}, {Reach::kOtherForm, Reach::kOtherForm, Reach::kOtherForm}},
      {Scope::dictionary(1), "ばし", {"馬氏"}, {Reach::kOtherForm}},
      {Scope::dictionary(1), "たべる", {"食べる"}, {Reach::kOtherForm}},
      {Scope::dictionary(1), "食べる", {"食べる"}, {Reach::kExact}},
      {Scope::dictionary(1), "たへる", {}, {}},
      {Scope::dictionary(1), "𤭯", {"𤭯"}, {Reach::kExact}},
      {Scope::dictionary(1), "はそう", {"𤭯"}, {Reach::kOtherForm}},
      {Scope::dictionary(1), "𠮟る", {"𠮟る"}, {Reach::kExact}},
      {Scope::dictionary(1), "る", {}, {}},  // the collation passes the character over; matching does not
      {Scope::dictionary(0), "pear", {}, {}},
  };
  for (const auto &k : kCases) {
    Definition d;
    ASSERT_TRUE(session.define(k.scope, k.word, SIZE_MAX, d).ok()) << k.word;
    EXPECT_EQ(headwordsOf(d), k.headwords) << k.word;
    std::vector<Reach> reach;
    for (const Article &a : d.articles) reach.push_back(a.reach);
    EXPECT_EQ(reach, k.reach) << k.word;
  }
  Definition d;
  ASSERT_TRUE(session.define(Scope::dictionary(1), "はし", SIZE_MAX, d).ok());
  ASSERT_EQ(d.articles.size(), 3u);
  // via names the form that led to the article, here the reading, while the headword stays the
  // word itself.
  EXPECT_EQ(d.articles[1].via, "はし");
  EXPECT_EQ(d.articles[1].text(), "箸 /haɕi/, はし /haɕi/\n(noun)\nchopsticks");
  // Readings are matched as readings: they lead to their words.
  MatchList m;
  ASSERT_TRUE(session.match(Scope::dictionary(1), Strategy::kWildcard, "たべ*", {}, m).ok());
  // The matches are the readings themselves, not the words they belong to. タペストリー is left out
  // because ぺ and べ are different to matching.
  EXPECT_EQ(wordsOf(m), (std::vector<std::string>{"たべもの", "たべる"}));
  EXPECT_TRUE(m.matches[0].otherForm);
  // The collation passes over this character, so a search by collation alone would see an empty
  // prefix and take in every word. The one match shows that the character itself is compared.
  ASSERT_TRUE(session.match(Scope::dictionary(1), Strategy::kPrefix, "𠮟", {}, m).ok());
  EXPECT_EQ(wordsOf(m), std::vector<std::string>{"𠮟る"});
  Definition limited;
  ASSERT_TRUE(session.define(Scope::dictionary(1), "はし", 2, limited).ok());
  EXPECT_EQ(limited.articles.size(), 2u);
  EXPECT_TRUE(limited.truncated);
}

// Dictionaries of one pair answer as one list, each word once with every
// dictionary holding it; several pairs answer pair by pair.
TEST_F(Query, GroupsAnswerAsTheirDictionariesTogether) {
  auto c = catalogue({"en", "de"});
  ASSERT_EQ(c->dictionaries().size(), 3u);
  ASSERT_EQ(c->groups().size(), 2u);
  const int ende = c->find("ende"), enx = c->find("enx"), deen = c->find("deen");
  ASSERT_GE(ende, 0);
  EXPECT_EQ(c->groups()[size_t(c->dictionaries()[ende].group)].members, (std::vector<int>{ende, enx}));
  Session session(*c);
  MatchList m;
  ASSERT_TRUE(session.match(Scope::all(), Strategy::kPrefix, "h", {}, m).ok());
  std::vector<std::pair<std::string, std::vector<int>>> got;
  for (const Match &x : m.matches) got.emplace_back(x.word, x.dictionaries);
  const std::vector<std::pair<std::string, std::vector<int>>> expected = {
      {"Haus", {deen}},       {"Hello!", {ende}},      {"Hello?", {ende}},    {"hello", {ende}}, {"hose", {ende}},
      {"house", {ende, enx}}, {"house music", {ende}}, {"houseboat", {ende}}, {"hut", {enx}}};
  // The German-English pair comes after the English-German one in the catalogue's order.
  std::vector<std::pair<std::string, std::vector<int>>> sorted = got;
  // Compared as sets: this fixes the words and the dictionaries holding them, not their order.
  // "house" must come as one match naming both English dictionaries.
  EXPECT_EQ(std::set(sorted.begin(), sorted.end()), std::set(expected.begin(), expected.end()));
  Definition d;
  ASSERT_TRUE(session.define(Scope::all(), "house", SIZE_MAX, d).ok());
  std::vector<std::pair<int, std::string>> articles;
  for (const Article &a : d.articles) articles.emplace_back(a.dictionary, a.text());
  // Articles come dictionary by dictionary, both of the first before that of the second, and the
  // two nouns stay apart because their texts differ.
  EXPECT_EQ(articles, (std::vector<std::pair<int, std::string>>{{ende, "house <n>\nHaus <neut>"},
                                                                {ende, "house <v>\nunterbringen <v>"},
                                                                {enx, "house <n>\nHaus <neut> (the second)"}}));
  std::vector<ListedWord> listed;
  // Words of different language pairs cannot be listed as one, so the whole catalogue is refused
  // where a single group is accepted. From "hu" the group's list starts at "hut", which the second
  // dictionary alone holds.
  EXPECT_EQ(session.list(Scope::all(), std::nullopt, 0, 10, listed).fault, Fault::kPairMismatch);
  ASSERT_TRUE(session.list(Scope::group(c->dictionaries()[ende].group), "hu", 0, 10, listed).ok());
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed[0].word, "hut");
}

// A query that cannot be asked fails alone: the session answers the next.
TEST_F(Query, BadQueriesFailAlone) {
  auto c = catalogue({"en/ende.prc"});
  Session session(*c);
  MatchList m;
  // In turn: bytes that are no UTF-8, an unclosed bracket, a fuzzy query of 70 letters, which is
  // too long, an nprefix without its two numbers, and one whose first number is no number.
  const struct {
    Strategy strategy;
    std::string query;
  } kBad[] = {{Strategy::kExact, "\xFF\xFE"},
              {Strategy::kRegex, "("},
              {Strategy::kFuzzy, std::string(70, 'a')},
              {Strategy::kNPrefix, "hou"},
              {Strategy::kNPrefix, "x#1#hou"}};
  for (const auto &b : kBad) {
    const Status s = session.match(Scope::dictionary(0), b.strategy, b.query, {}, m);
    EXPECT_EQ(s.fault, Fault::kBadQuery) << b.query.substr(0, 10);
    EXPECT_LT(s.message.size(), 200u) << s.message;
    // The same session and the same result list are used again, so nothing of the failed query may
    // remain in either.
    ASSERT_TRUE(session.match(Scope::dictionary(0), Strategy::kExact, "house", {}, m).ok());
    EXPECT_EQ(wordsOf(m), std::vector<std::string>{"house"});
  }
  Definition d;
  EXPECT_EQ(session.define(Scope::dictionary(0), "\xC3", SIZE_MAX, d).fault, Fault::kBadQuery);
  // A dictionary number outside the catalogue, which has one entry here, is reported like a bad
  // query.
  EXPECT_EQ(session.define(Scope::dictionary(7), "house", SIZE_MAX, d).fault, Fault::kBadQuery);
}

TEST_F(Query, CatalogueTellsWhatCannotBeOpened) {
  const std::string good = trvtest::readFile(file("en/ende.prc"));
  dir_->write("bad/trnc.prc", trvtest::bytesOf(good.substr(0, good.size() / 3)));
  dir_->write("bad/xxxx.prc", trvtest::bytesOf(good));  // the file says "ende"
  dir_->write("bad/junk.prc", trvtest::bytesOf("not a dictionary"));
  dir_->write("bad/notes.txt", trvtest::bytesOf("not a .prc file"));
  Catalogue c;
  const struct {
    std::string file;
    // kBadQuery is for a name that cannot be a dictionary's: toolong.prc is not written at all and
    // is still refused by its name, while none.prc, equally absent, has a possible name and gives
    // kCannotOpen.
    Fault fault;
  } kCases[] = {{"bad/trnc.prc", Fault::kDamaged},   {"bad/xxxx.prc", Fault::kDamaged},
                {"bad/junk.prc", Fault::kDamaged},   {"bad/none.prc", Fault::kCannotOpen},
                {"bad/notes.txt", Fault::kBadQuery}, {"bad/toolong.prc", Fault::kBadQuery},
                {"bad/dir.prc", Fault::kCannotOpen}};
  // Has to come before the loop, which tries this folder as if it were a file.
  dir_->mkdir("bad/dir.prc");
  for (const auto &k : kCases) EXPECT_EQ(c.addFile(file(k.file)).fault, k.fault) << k.file;
  ASSERT_TRUE(c.addFolder(file("bad")).ok());
  EXPECT_TRUE(c.dictionaries().empty());
  // A folder is added successfully even when nothing in it opens. The three are its .prc files;
  // notes.txt and the folder dir.prc are not counted, nor are the addFile failures above.
  EXPECT_EQ(c.skipped().size(), 3u);
  // The same file by two names is one dictionary.
  ASSERT_TRUE(c.addFile(file("en/ende.prc")).ok());
  // The path is spelled differently but leads to the same file, so the call succeeds and adds
  // nothing.
  ASSERT_TRUE(c.addFile(file("en/../en/ende.prc")).ok());
  EXPECT_EQ(c.dictionaries().size(), 1u);
  EXPECT_TRUE(c.finish().ok());
}

// One catalogue shared by threads, each with a session of its own: every
// thread's answers are those one session gives alone.
TEST_F(Query, SessionsOnManyThreadsShareOneCatalogue) {
  auto c = catalogue({"en", "de", "ja"});
  // Puts articles and matches into one string, in order, so that a single comparison covers both.
  // Statuses are not looked at: a failing query would show as missing text.
  const auto answer = [](Session &session, const std::string &q) {
    std::string out;
    Definition d;
    session.define(Scope::all(), q, SIZE_MAX, d);
    for (const Article &a : d.articles) out += a.headword + "|" + a.text() + "\n";
    for (const Strategy s : {Strategy::kPrefix, Strategy::kWildcard, Strategy::kFuzzy, Strategy::kSuffix}) {
      MatchList m;
      session.match(Scope::all(), s, s == Strategy::kWildcard ? q + "*" : q, {}, m);
      for (const Match &x : m.matches) out += x.word + ";";
    }
    return out;
  };
  const std::vector<std::string> queries = {"house", "hello", "はし", "ハシ", "Haus", "color", "h", "co-op", "たべ"};
  std::vector<std::string> expected;
  {
    Session alone(*c);
    for (const std::string &q : queries) expected.push_back(answer(alone, q));
  }
  std::vector<std::thread> threads;
  // One counter per thread, so no lock is needed: the elements are separate objects and the vector
  // keeps its size while the threads run. A vector of bool would not do, as it packs its elements
  // together.
  std::vector<int> wrong(8, 0);
  for (size_t t = 0; t < wrong.size(); ++t)
    threads.emplace_back([&, t] {
      Session session(*c);
      for (size_t i = 0; i < 40; ++i) {
        // With nine queries a step of three takes a thread round three of them: thread 0 asks 0,
        // 3, 6, thread 1 asks 7, 1, 4, and thread 2 asks 5, 8, 2. Different threads thus ask
        // different things at once, and all nine are covered.
        const size_t k = (t * 7 + i * 3) % queries.size();
        if (answer(session, queries[k]) != expected[k]) ++wrong[t];
      }
    });
  // The counters may be read only after all threads are joined.
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

}  // namespace
