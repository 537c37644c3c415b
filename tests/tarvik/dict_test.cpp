// tarvik dict, run as a user runs it: a small dictd source written here is
// built with `dict build`, then every command is checked by what it prints
// and how it exits; 1,000 entries of the real FreeDict data, when
// installed, must look up to the article text their source holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/tarvik/RunTool.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/dictimport/DictImport.h"

using trvtest::bytesOf;
using trvtest::runTarvik;
using trvtest::writeDictd;
using trvtest::ToolRun;

namespace {

// Empty text is ruled out first, because size() - 1 would wrap to npos, which is also what find
// gives for no newline.
bool oneLine(const std::string &s) { return !s.empty() && s.find('\n') == s.size() - 1; }

// tarvik with args and standard input from a file.
ToolRun runWithInput(const std::vector<std::string> &args, const std::string &inputFile) {
  const trvtest::ProgramRun r = trvtest::runProgram(TARVIK_PROGRAM, args, inputFile);
  return {r.status, r.out, r.err};
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  // getline drops the newline, and a final one starts no further line, so the number of elements
  // is the number of printed lines: two ended lines give two and empty text none. An empty line in
  // the middle is kept.
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The articles of the small dictionary, each under its index keys.
struct Article {
  std::vector<std::string> keys;
  std::string text;
};
// The tests take articles by their place here (0 is apple, 1 colour, 2 Hello!, 5 house) and expect
// seven words in this order from list, so a new article or another order changes expected values
// in several tests. The key 'hello' differs from its headword 'Hello!', which stands in the
// article's first line.
const std::vector<Article> kArticles = {
    {{"apple"}, "apple /ˈæpl/ <n>\nApfel <masc>\n"},
    {{"colour", "color"}, "colour <n>\nFarbe <fem>\n"},
    {{"hello"}, "Hello! <interj>\nHallo!\n"},
    {{"home"}, "home <n>\nHeim <neut>, Zuhause\n"},
    {{"hose"}, "hose <n>\nSchlauch <masc>\n"},
    {{"house"}, "house /haʊs/ <n>\n1. Haus <neut>\n2. Gebäude\n see: {home}\n"},
    {{"house music"}, "house music <n>\nHouse-Musik <fem>\n"},
};
// The article text the dictionary gives back: the braces of a reference go
// (a "{" with no "}" after it on its line stays).
std::string shown(const std::string &source) {
  std::string text;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '{') {
      // The closing brace must come before the line's end. On a last line without a newline nl is
      // npos, which is greater than any position found, so the test still holds. 'see: {home}'
      // becomes 'see: home', and i moves to the brace so that the loop's step goes past it.
      const size_t close = source.find('}', i), nl = source.find('\n', i);
      if (close != std::string::npos && close < nl) {
        text += source.substr(i + 1, close - i - 1);
        i = close;
        continue;
      }
    }
    text += source[i];
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// One dictionary is built for the whole suite, and the tests share it and the folder it lies in.
// The set-up keeps the build's result without a check of its own, so a test starts by asserting
// build_->status; otherwise a failed build would show up as many odd failures later. Tests may add
// files to the folder, such as out/deen.prc, but must leave out/ende.prc as it is.
class DictTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new trvtest::TempDir();
    std::vector<std::pair<std::string, std::string>> entries;
    for (const Article &a : kArticles)
      for (const std::string &k : a.keys) entries.push_back({k, a.text});
    writeDictd(*dir_, "src/freedict-eng-deu", entries);
    dir_->mkdir("out");
    build_ = new ToolRun(runTarvik(
        {"dict", "build", dir_->path() + "src/freedict-eng-deu.index", "--dir", dir_->path() + "out", "--word-list"}));
  }
  static void TearDownTestSuite() {
    delete build_;
    delete dir_;
  }
  // The build gets no -o, so the identifier 'ende' comes from the source's name, freedict-eng-deu.
  // The file also carries it inside: a copy under another name is refused, as
  // FailuresExitWithOneLine checks.
  static std::string dict() { return dir_->path() + "out/ende.prc"; }
  static std::string scratch() { return dir_->path(); }
  static trvtest::TempDir *dir_;
  static ToolRun *build_;
};
trvtest::TempDir *DictTool::dir_ = nullptr;
ToolRun *DictTool::build_ = nullptr;

TEST_F(DictTool, BuildsAndDescribes) {
  ASSERT_EQ(build_->status, 0) << build_->err;
  // Eight index entries make seven words: colour and color share one text, so the article is kept
  // once and the other key goes to the secondary index, which is why that shows 1 item below.
  EXPECT_NE(build_->out.find("built " + dir_->path() + "out/ende.prc: 7 entries, 0 refused"), std::string::npos)
      << build_->out;
  const ToolRun info = runTarvik({"dict", "info", dict()});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char *field :
       {"identifier:         ende\n", "words:              7\n", "language:           engl (English)\n",
        "pair language:      germ (German)\n", "text:               Unicode (UTF-8)\n", "secondary index:    1 items\n",
        "packed word list:   yes\n", "format version:     618\n", "information texts:  0\n"})
    EXPECT_NE(info.out.find(field), std::string::npos) << field << "\n" << info.out;
}

TEST_F(DictTool, LookupShowsTheSourceArticle) {
  ASSERT_EQ(build_->status, 0) << build_->err;
  const ToolRun r = runTarvik({"dict", "lookup", dict(), "house", "apple"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Not a terminal: plain text, the link shown as its word.
  EXPECT_EQ(r.out.find('\033'), std::string::npos);
  EXPECT_NE(r.out.find("house  ["), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(shown(kArticles[5].text) + "\n\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(shown(kArticles[0].text) + "\n\n"), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("house /haʊs/"), r.out.find("apple /ˈæpl/"));

  // The output is captured and not a terminal, so colour has to be forced. The link to home is
  // underlined blue (4;34) and the pronunciation cyan (36).
  const ToolRun colour = runTarvik({"dict", "lookup", "--color=always", dict(), "house"});
  EXPECT_NE(colour.out.find("\033[4;34mhome\033[0m"), std::string::npos) << colour.out;
  EXPECT_NE(colour.out.find("\033[36m/haʊs/\033[0m"), std::string::npos) << colour.out;

  // A key of the secondary index leads to its word.
  const ToolRun color = runTarvik({"dict", "lookup", dict(), "color"});
  EXPECT_EQ(color.status, 0);
  EXPECT_NE(color.out.find(shown(kArticles[1].text)), std::string::npos) << color.out;

  const ToolRun missing = runTarvik({"dict", "lookup", dict(), "apple", "pear"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "tarvik dict lookup: no entry for 'pear'\n");
  EXPECT_NE(missing.out.find("apple /ˈæpl/"), std::string::npos);
}

TEST_F(DictTool, JsonParsesBack) {
  ASSERT_EQ(build_->status, 0) << build_->err;
  // Three queries must give three lines whatever their result, so that line and query can be
  // paired by position: house has one result (house music is another word) and pear an empty
  // array. The miss makes the status 1 all the same.
  const ToolRun r = runTarvik({"dict", "lookup", "--json", dict(), "house", "pear", "Hello!"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 3u) << r.out;
  const auto house = nlohmann::json::parse(out[0]);
  ASSERT_EQ(house.size(), 1u);
  EXPECT_EQ(house[0]["word"], "house");
  EXPECT_EQ(house[0]["definition"], shown(kArticles[5].text));
  EXPECT_FALSE(house[0]["dict"].get<std::string>().empty());
  // The raw text is searched because nlohmann::json keeps an object's keys sorted and would hide
  // the order in which the tool wrote them. Position 1 is right behind the bracket that opens the
  // array.
  EXPECT_EQ(out[0].find("{\"dict\":"), 1u) << "fields in the order dict, word, definition";
  EXPECT_EQ(nlohmann::json::parse(out[1]), nlohmann::json::array());
  EXPECT_EQ(nlohmann::json::parse(out[2])[0]["definition"], shown(kArticles[2].text));

  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"dict", "match", "--json", dict(), "ho*"}, {"dict", "fuzzy", "--json", dict(), "hous"}}) {
    const ToolRun m = runTarvik(args);
    EXPECT_EQ(m.status, 0) << args[1];
    EXPECT_TRUE(nlohmann::json::parse(m.out).is_array()) << m.out;
  }
}

TEST_F(DictTool, QueriesFromStandardInput) {
  ASSERT_EQ(build_->status, 0) << build_->err;
  // Input as an editor may save it: a byte-order mark, a line ended by CR LF and an empty line.
  // The mark and the CR must not become part of 'house', and the empty line is no query, so three
  // answers come back and not four.
  const std::string input = dir_->write("queries.txt", bytesOf("\xEF\xBB\xBFhouse\r\n\npear\napple\n"));
  const ToolRun r = runWithInput({"dict", "lookup", "-j", dict()}, input);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 3u) << r.out;
  EXPECT_EQ(nlohmann::json::parse(out[0])[0]["word"], "house");
  EXPECT_EQ(nlohmann::json::parse(out[1]).size(), 0u);
  EXPECT_EQ(nlohmann::json::parse(out[2])[0]["word"], "apple");
  EXPECT_EQ(r.err, "tarvik dict lookup: no entry for 'pear'\n");

  // For patterns from standard input, match puts the pattern and a tab before the word, since the
  // hits of several patterns run together; with one pattern on the command line it prints the
  // words alone. 'ho?e' finds home and hose but not house, which has one letter too many.
  const std::string patterns = dir_->write("patterns.txt", bytesOf("ho?e\nap*\n"));
  const ToolRun m = runWithInput({"dict", "match", dict()}, patterns);
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(m.out, "ho?e\thome\nho?e\those\nap*\tapple\n");
}

// One query that cannot be asked, or finds nothing, never ends a batch: each
// line of standard input gets its answer line, and each failure one line of
// standard error that shows the query safely (control bytes escaped, a long
// query cut short).
TEST_F(DictTool, BadQueriesNeverEndABatch) {
  ASSERT_EQ(build_->status, 0) << build_->err;
  const std::string huge(100000, 'q');
  // With --json a query that fails still gets its line, so three queries give three answers; plain
  // match prints hits alone, so its two patterns give one line, apple. The expected errors are
  // parts of the messages, in which the bytes FF FE and the escape byte appear as written-out hex.
  const struct {
    std::vector<std::string> args;
    std::string input;
    size_t answers;
    std::vector<std::string> errors;  // in order, one line each
  } kCases[] = {
      {{"lookup", "--json"}, "house\n\xFF\xFE bad\nhome\n", 3, {"the word '\\xFF\\xFE bad' is not UTF-8 text"}},
      {{"fuzzy", "--json"}, "hous\n" + std::string(70, 'a') + "\nhome\n", 3, {"is too long for an edit distance"}},
      {{"match", "--json", "-s", "re"}, "^hou\n(\nho.e\n", 3, {"is not a regular expression"}},
      {{"match", "--json"}, "ho*\n" + huge + "\nap*\n", 3, {"nothing matches 'qqqq"}},
      {{"match"}, "h\x1B[31m*\nap*\n", 1, {"nothing matches 'h\\x1B[31m*'"}},
  };
  for (const auto &c : kCases) {
    std::vector<std::string> args{"dict"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(dict());
    const ToolRun r = runWithInput(args, dir_->write("batch.txt", bytesOf(c.input)));
    EXPECT_EQ(r.status, 1) << c.args[0] << r.err.substr(0, 300);
    EXPECT_EQ(lines(r.out).size(), c.answers) << c.args[0] << r.out.substr(0, 300);
    if (c.args.size() > 1 && c.args[1] == "--json") {
      for (const std::string &l : lines(r.out)) EXPECT_TRUE(nlohmann::json::parse(l).is_array()) << l;
    }
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << c.args[0];
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << c.args[0];
    // The query of 100,000 bytes is what makes this limit count: the message may quote no more
    // than its beginning.
    EXPECT_LT(r.err.size(), 500u) << c.args[0];
    const std::vector<std::string> errors = lines(r.err);
    // This has to stop the test when it fails, because the loop after it reads c.errors by the
    // index of the printed line.
    ASSERT_EQ(errors.size(), c.errors.size()) << r.err;
    for (size_t i = 0; i < errors.size(); ++i)
      EXPECT_NE(errors[i].find(c.errors[i]), std::string::npos) << errors[i];
  }
}

// Colours on a terminal, unless the user asks for none (NO_COLOR, a dumb
// terminal); --color always and never decide whatever the terminal is.
TEST_F(DictTool, ColoursOnlyWhereWanted) {
  ASSERT_EQ(build_->status, 0) << build_->err;
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to run the tool on a terminal";
  if (std::getenv("TARVIK_RUN") && *std::getenv("TARVIK_RUN")) GTEST_SKIP() << "the terminal is the host's";
  const struct {
    std::string environment, option;
    bool colour;
  } kCases[] = {{"TERM=xterm", "", true},           {"TERM=xterm NO_COLOR=1", "", false},
                {"TERM=dumb", "", false},           {"TERM=xterm NO_COLOR=1", "--color=always", true},
                {"TERM=xterm", "--color=never", false}};
  for (const auto &c : kCases) {
    // script hands this line to a shell, which splits it into words, so an empty option leaves
    // just a wider gap. The paths are not quoted and must hold no blanks.
    const std::string command = "env " + c.environment + " " + TARVIK_PROGRAM + " dict lookup " + c.option + " " +
                                dict() + " house";
    // script runs the command on a pseudo-terminal: -e makes it exit with the command's own
    // status, which the next check relies on, -q drops its start and end messages, and /dev/null
    // takes the place of its log file.
    const trvtest::ProgramRun r = trvtest::runProgram("/usr/bin/script", {"-qec", command, "/dev/null"});
    EXPECT_EQ(r.status, 0) << command << r.out;
    EXPECT_NE(r.out.find("house"), std::string::npos) << command << r.out;
    EXPECT_EQ(r.out.find("\033[1m") != std::string::npos, c.colour) << command << r.out;
  }
}

TEST_F(DictTool, ListFromAWordOrANumber) {
  ASSERT_EQ(build_->status, 0) << build_->err;
  const ToolRun all = runTarvik({"dict", "list", dict()});
  ASSERT_EQ(all.status, 0) << all.err;
  // The number is the word's position in collation order, which ignores case and marks: 'Hello!'
  // sorts as hello, between colour and home. color is missing from this list because it is a key
  // of the secondary index.
  EXPECT_EQ(all.out, "0\tapple\n1\tcolour\n2\tHello!\n3\thome\n4\those\n5\thouse\n6\thouse music\n");
  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  // --from starts at the first word that does not sort before its value: 'hos' lies after home and
  // before hose, so the list starts at number 4. A value past the last word, like zebra, gives an
  // empty list and is still a success, unlike a number past the end, which is checked below.
  const Case cases[] = {
      {{"--from", "hos"}, "4\those\n5\thouse\n6\thouse music\n"},
      {{"--from", "house", "--count", "1"}, "5\thouse\n"},
      {{"--from", "zebra"}, ""},
      {{"-n", "6"}, "6\thouse music\n"},
      {{"--secondary"}, "0\tcolor\tcolour\n"},
      {{"--secondary", "--from", "d"}, ""},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args{"dict", "list", dict()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun r = runTarvik(args);
    EXPECT_EQ(r.status, 0) << c.options[0] << r.err;
    EXPECT_EQ(r.out, c.out) << c.options[0] << " " << (c.options.size() > 1 ? c.options[1] : "");
  }
  // A number past the last word names no word.
  const ToolRun past = runTarvik({"dict", "list", dict(), "-n", "7"});
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.out, "");
  EXPECT_NE(past.err.find("has 7 words: there is no word 7"), std::string::npos) << past.err;
}

// Wildcards over the word list against a brute-force model over every word
// (the headwords and the other written form "color").
bool model(const std::string &p, const std::string &w) {
  if (p.empty()) return w.empty();
  // The star is tried before the test for an empty word, because it may stand for nothing at all.
  // It either goes away or takes one byte and stays. With 'ho?se' the '?' takes the u of house;
  // for hose it takes the s, and the next s meets e, which fails.
  if (p[0] == '*') return model(p.substr(1), w) || (!w.empty() && model(p, w.substr(1)));
  if (w.empty()) return false;
  // The cast keeps bytes of 0x80 and above from reaching tolower as negative values, for which it
  // is undefined. The '?' takes one byte, which is one letter in the ASCII words compared here.
  const bool same = p[0] == '?' || std::tolower(uint8_t(p[0])) == std::tolower(uint8_t(w[0]));
  return same && model(p.substr(1), w.substr(1));
}

TEST_F(DictTool, MatchAgreesWithAModel) {
  ASSERT_EQ(build_->status, 0) << build_->err;
  // These stand in the order match prints them, since the expected text is put together from this
  // list; color comes from the secondary index and stands just before colour.
  const std::vector<std::string> words = {"apple", "color", "colour", "Hello!", "home", "hose", "house", "house music"};
  for (const char *pattern : {"ho*", "ho?se", "*e", "house*", "?o*", "h*o*", "x*", "*", "house", "hel*", "h?llo"}) {
    std::string expected;
    // Marks are folded away in a search, so 'Hello!' is tried without its mark too: 'h?llo' fails
    // against the six bytes of 'Hello!' and matches 'Hello'.
    for (const std::string &w : words)
      if (model(pattern, w) || (w == "Hello!" && model(pattern, "Hello"))) expected += w + "\n";
    const ToolRun r = runTarvik({"dict", "match", dict(), pattern});
    EXPECT_EQ(r.out, expected) << pattern;
    EXPECT_EQ(r.status, expected.empty() ? 1 : 0) << pattern;
    if (expected.empty()) {
      EXPECT_TRUE(oneLine(r.err)) << pattern;
    }
  }
}

TEST_F(DictTool, FuzzyRanksByDistance) {
  ASSERT_EQ(build_->status, 0) << build_->err;
  const ToolRun r = runTarvik({"dict", "fuzzy", dict(), "hous", "--count", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 3u) << r.out;
  // hous needs one added letter to become house, but two changes for home (u to m, s to e) or hose
  // (drop u, add e). The order of words at the same distance is left open, so the checks of the
  // next two lines read the distance alone.
  EXPECT_EQ(out[0], "1\thouse");
  EXPECT_EQ(out[1].substr(0, 2), "2\t");  // home, hose
  EXPECT_EQ(out[2].substr(0, 2), "2\t");
  const ToolRun exact = runTarvik({"dict", "fuzzy", dict(), "apple", "--max-distance", "0"});
  EXPECT_EQ(exact.out, "0\tapple\n");
  const ToolRun none = runTarvik({"dict", "fuzzy", dict(), "zzzzzzzz", "--max-distance", "1"});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(oneLine(none.err)) << none.err;
}

TEST_F(DictTool, FailuresExitWithOneLine) {
  ASSERT_EQ(build_->status, 0) << build_->err;
  const std::string good = trvtest::readFile(dict());
  // The first third of a good file: its beginning is in order, but much of the data is gone, which
  // must count as damage (4) and not as a file that cannot be opened (1).
  const std::string truncated = dir_->write("bad/trnc.prc", bytesOf(good.substr(0, good.size() / 3)));
  const std::string renamed = dir_->write("bad/xxxx.prc", bytesOf(good));  // the file says "ende"
  const std::string other = dir_->write("bad/othr.prc", bytesOf(std::string(4096, 'x')));
  // A plain file whose name is used below as a folder in two output paths, such as
  // src/words.tsv/x, so that no folder can be made there.
  dir_->write("src/words.tsv", bytesOf("Haus\thouse\n"));
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Status 2 is for a command line that is wrong in itself, 1 for files that cannot be found or
  // made and for a query that cannot be answered, 4 for a file that is there but is damaged, no
  // dictionary or under the wrong identifier. One damaged dictionary among several -d makes the
  // whole lookup fail with 4.
  const Case cases[] = {
      {{"dict", "info", dir_->path() + "nowhere/ende.prc"}, 1},
      {{"dict", "lookup", truncated, "house"}, 4},
      {{"dict", "info", renamed}, 4},
      {{"dict", "list", other}, 4},
      {{"dict", "lookup", "-d", dict(), "-d", truncated, "house"}, 4},
      {{"dict", "list", dict(), "--secondary", "-n", "x"}, 2},
      {{"dict", "info"}, 2},
      {{"dict", "info", dict(), "extra"}, 2},
      {{"dict", "lookup", "noprc", "house"}, 2},
      {{"dict", "lookup", dict(), "--bogus"}, 2},
      {{"dict", "nosuch"}, 2},
      {{"dict"}, 2},
      {{"dict", "fuzzy", dict(), std::string(70, 'a')}, 1},
      {{"dict", "build"}, 2},
      {{"dict", "build", dir_->path() + "src/none.index", "--dir", dir_->path() + "missing"}, 1},
      {{"dict", "build", dir_->path() + "src/freedict-eng-deu.index", "--dir", dir_->path() + "src/words.tsv/x"}, 1},
      {{"dict", "build", dir_->path() + "src/freedict-eng-deu.dict", "--dir", dir_->path() + "missing"}, 1},
      {{"dict", "build", dir_->path() + "src/freedict-eng-deu.index", "-o", dir_->path() + "out/x.txt"}, 2},
      {{"dict", "build", dir_->path() + "src/freedict-eng-deu.index", "--format-version", "600"}, 2},
  };
  for (const Case &c : cases) {
    const ToolRun r = runTarvik(c.args);
    std::string shownArgs;
    for (const std::string &a : c.args) shownArgs += a.substr(0, 40) + " ";
    EXPECT_EQ(r.status, c.status) << shownArgs << r.err;
    EXPECT_TRUE(oneLine(r.err)) << shownArgs << "[" << r.err << "]";
    EXPECT_EQ(r.err.rfind("tarvik dict", 0), 0u) << shownArgs << r.err;
  }
  // A failed build writes nothing.
  EXPECT_FALSE(trvtest::fileExists(dir_->path() + "missing"));
  // Inputs and outputs that cannot be used are named for what they are.
  dir_->write("lonely/words.index", bytesOf("house\tA\tB\n"));
  // The message must name what is wrong on disk. In the last case the output path runs through
  // src/words.tsv, and the reason names that file, the part that is in the way, rather than the
  // whole path.
  const struct {
    std::vector<std::string> args;
    std::string says;
  } kNamed[] = {
      {{"dict", "build", dir_->path() + "src", "--dir", dir_->path() + "missing"}, "is a folder: give a dictionary's file"},
      {{"dict", "build", dir_->path() + "lonely/words.index", "--dir", dir_->path() + "missing"},
       "has no text beside it: neither " + dir_->path() + "lonely/words.dict.dz nor"},
      {{"dict", "build", dir_->path() + "src/freedict-eng-deu.index", "-o", dir_->path() + "src/words.tsv/a/x.prc"},
       "'" + dir_->path() + "src/words.tsv' is a file"},
  };
  for (const auto &c : kNamed) {
    const ToolRun r = runTarvik(c.args);
    EXPECT_EQ(r.status, 1) << c.says << r.err;
    EXPECT_TRUE(oneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // This is asked again because two of the cases just run name this folder for their output; a
  // build that fails on its input must not have made it.
  EXPECT_FALSE(trvtest::fileExists(dir_->path() + "missing"));
  for (const char *command : {"build", "info", "list", "lookup", "match", "fuzzy"}) {
    const ToolRun help = runTarvik({"dict", command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.out.rfind(std::string("usage: tarvik dict ") + command + " ", 0), 0u) << command;
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos) << command;
  }
}

TEST_F(DictTool, TsvWithTheCommandLinesSettings) {
  const std::string tsv = dir_->write("src/words.tsv", bytesOf("Haus\thouse\nApfel\tapple\n"));
  // The name words.tsv tells no language pair and --dir gives just a folder, so there is nothing
  // to take an identifier from, which is a usage error. In the next run -o supplies it with the
  // file name deen.prc.
  const ToolRun noId = runTarvik({"dict", "build", tsv, "--dir", dir_->path() + "out"});
  EXPECT_EQ(noId.status, 2) << noId.err;
  const ToolRun r = runTarvik({"dict", "build", tsv, "-o", dir_->path() + "out/deen.prc", "-l", "germ",
                               "--pair-language", "engl", "--code-page", "windows-1252", "--name", "Kleines"});
  ASSERT_EQ(r.status, 0) << r.err;
  const ToolRun info = runTarvik({"dict", "info", dir_->path() + "out/deen.prc"});
  EXPECT_NE(info.out.find("language:           germ (German)\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("text:               single-byte"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("full name:          Kleines\n"), std::string::npos) << info.out;
  const ToolRun look = runTarvik({"dict", "lookup", "-j", dir_->path() + "out/deen.prc", "Haus"});
  EXPECT_EQ(nlohmann::json::parse(look.out)[0]["definition"], "Haus\nhouse") << look.out;
}

// Two sources of opposite direction: a reference to a word only the other
// direction has becomes a link into it, shown as that word once the pair
// dictionary opens beside the first.
TEST(DictToolPair, LinksIntoThePair) {
  const trvtest::TempDir dir;
  auto dictd = [&dir](const std::string &name, const std::string &key, const std::string &article) {
    return writeDictd(dir, name, {{key, article}});
  };
  // 'Haus' is a headword in the German source alone, so the reference cannot be resolved inside
  // ende.prc; both sources go to one run so that each can link into the other.
  const std::string en = dictd("freedict-eng-deu", "house", "house <n>\nHaus <neut>\n see: {Haus}\n");
  const std::string de = dictd("freedict-deu-eng", "haus", "Haus <neut>\nhouse <n>\n see: {house}\n");
  const ToolRun build = runTarvik({"dict", "build", en, de, "--dir", dir.path() + "out"});
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_NE(build.out.find("built " + dir.path() + "out/ende.prc and " + dir.path() + "out/deen.prc: 2 entries"),
            std::string::npos)
      << build.out;
  const ToolRun info = runTarvik({"dict", "info", dir.path() + "out/ende.prc"});
  EXPECT_NE(info.out.find("pair dictionary:    deen (open)\n"), std::string::npos) << info.out;
  const ToolRun look = runTarvik({"dict", "lookup", "--color=always", dir.path() + "out/ende.prc", "house"});
  EXPECT_EQ(look.status, 0) << look.err;
  // Underlined cyan marks a link into the pair dictionary; a link inside the same dictionary is
  // underlined blue.
  EXPECT_NE(look.out.find("\033[4;36mHaus\033[0m"), std::string::npos) << look.out;

  // Without its pair the dictionary still opens, and says what is missing.
  ASSERT_EQ(std::rename((dir.path() + "out/deen.prc").c_str(), (dir.path() + "deen.prc").c_str()), 0);
  // deen.prc now lies one folder up, no longer beside ende.prc. info still prints its description
  // on standard output, but the status is 1 and standard error holds the reason.
  const ToolRun alone = runTarvik({"dict", "info", dir.path() + "out/ende.prc"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.out.find("pair dictionary:    deen (cannot be opened)\n"), std::string::npos) << alone.out;
  EXPECT_TRUE(oneLine(alone.err)) << alone.err;
  const ToolRun unlinked = runTarvik({"dict", "lookup", dir.path() + "out/ende.prc", "house"});
  EXPECT_EQ(unlinked.status, 1);
  EXPECT_TRUE(oneLine(unlinked.err)) << unlinked.err;
  EXPECT_NE(unlinked.err.find("deen.prc cannot be opened"), std::string::npos) << unlinked.err;
}

// The real FreeDict data: every headword of the first 1,000 index entries
// looks up to the article text of the dictd source, and so does every index
// key, as dictd finds it (case and punctuation folded: "hello" for "Hello!").
TEST(DictToolFreeDict, HeadwordsLookUpToTheirSourceArticles) {
  const std::string base = "/usr/share/dictd/freedict-eng-deu";
  if (!trvtest::fileExists(base + ".index")) GTEST_SKIP() << "dict-freedict-eng-deu is not installed";
  const trvtest::TempDir dir;
  const ToolRun build =
      runTarvik({"dict", "build", base + ".index", "--limit", "1000", "--dir", dir.path(), "--quiet"});
  ASSERT_EQ(build.status, 0) << build.err;

  std::string data, error;
  ASSERT_TRUE(trvtools::dictimport::detail::readFileMaybeGzip(base + ".dict.dz", data, error)) << error;
  const std::string index = trvtest::readFile(base + ".index");
  std::set<std::string> articles;
  std::istringstream in(index);
  // Offsets and lengths in a dictd index are base-64 numbers, highest digit first, with A to Z as
  // 0 to 25, a to z as 26 to 51, 0 to 9 as 52 to 61, then + and / as 62 and 63. 'BA' is 1 * 64 + 0
  // = 64.
  auto decode = [](const std::string &s) {
    size_t v = 0;
    for (const char c : s)
      v = v * 64 + (std::isupper(uint8_t(c))   ? c - 'A'
                    : std::islower(uint8_t(c)) ? c - 'a' + 26
                    : std::isdigit(uint8_t(c)) ? c - '0' + 52
                    : c == '+'                 ? 62
                                               : 63);
    return v;
  };
  size_t read = 0;
  std::map<std::string, std::set<std::string>> articlesOfKey;
  for (std::string l; read < 1000 && std::getline(in, l);) {
    // Information entries are passed over before the count, so that these are the same 1,000
    // entries that --limit 1000 took; if the two counts differed, the comparison of articles at
    // the end would fail.
    if (l.rfind("00database", 0) == 0) continue;
    ++read;
    // A line is key, offset and length, parted by tabs. The assertion stops at a line without a
    // second tab, from which the substr calls below would cut the wrong fields.
    const size_t t1 = l.find('\t'), t2 = l.find('\t', t1 + 1);
    ASSERT_NE(t2, std::string::npos);
    const std::string text = shown(data.substr(decode(l.substr(t1 + 1, t2 - t1 - 1)), decode(l.substr(t2 + 1))));
    articles.insert(text);
    if (t1 > 0) articlesOfKey[l.substr(0, t1)].insert(text);  // an empty key (a mark alone) cannot be asked for
  }

  const ToolRun list = runTarvik({"dict", "list", dir.path() + "ende.prc"});
  ASSERT_EQ(list.status, 0) << list.err;
  std::string queries;
  // The set drops a headword that is listed twice and fixes the order in which the queries are
  // written; the answers are later matched to the words in that same order.
  std::set<std::string> words;
  for (const std::string &l : lines(list.out)) words.insert(l.substr(l.find('\t') + 1));
  for (const std::string &w : words) queries += w + "\n";
  const std::string input = dir.write("words.txt", bytesOf(queries));
  const ToolRun look = runWithInput({"dict", "lookup", "--json", dir.path() + "ende.prc"}, input);
  EXPECT_EQ(look.status, 0) << look.err.substr(0, 500);
  const std::vector<std::string> answers = lines(look.out);
  // The iterator w moves on one word for each answer line, so more answers than words would take
  // it past the end; the test stops here instead.
  ASSERT_EQ(answers.size(), words.size());
  std::set<std::string> seen;
  auto w = words.begin();
  for (const std::string &a : answers) {
    const auto results = nlohmann::json::parse(a);
    EXPECT_FALSE(results.empty()) << *w;
    for (const auto &r : results) {
      const std::string text = r["definition"];
      EXPECT_TRUE(articles.count(text)) << *w << ": " << text.substr(0, 200);
      EXPECT_EQ(text.rfind(r["word"].get<std::string>(), 0), 0u) << text.substr(0, 200);
      seen.insert(text);
    }
    ++w;
  }
  // The definitions were each checked to be a source article, so equal counts mean that the
  // headwords together reach every article and none was lost in the build.
  EXPECT_EQ(seen.size(), articles.size());

  std::string keys;
  for (const auto &[key, texts] : articlesOfKey) keys += key + "\n";
  const ToolRun byKey =
      runWithInput({"dict", "lookup", "--json", dir.path() + "ende.prc"}, dir.write("keys.txt", bytesOf(keys)));
  EXPECT_EQ(byKey.status, 0) << byKey.err.substr(0, 500);
  const std::vector<std::string> keyAnswers = lines(byKey.out);
  ASSERT_EQ(keyAnswers.size(), articlesOfKey.size());
  auto k = articlesOfKey.begin();
  for (const std::string &a : keyAnswers) {
    // The answer may hold more than the key's own articles, since a lookup finds all words that
    // collate equal and other keys can fold to the same form; so the check is that each source
    // article is among the results.
    std::set<std::string> found;
    for (const auto &r : nlohmann::json::parse(a)) found.insert(r["definition"].get<std::string>());
    for (const std::string &text : k->second) EXPECT_TRUE(found.count(text)) << k->first << ": " << text.substr(0, 80);
    ++k;
  }
}

// The headwords of one JSON answer line, in order.
std::vector<std::string> wordsOf(const std::string &jsonLine) {
  // Repeats stay and the order is kept, because the test below compares the ranking and not just
  // which words were found.
  std::vector<std::string> words;
  for (const auto &r : nlohmann::json::parse(jsonLine)) words.push_back(r["word"]);
  return words;
}

// FreeDict keys fold case and drop punctuation: every article under a key is
// kept, and a lookup finds all that collate equal, the exact spelling first.
TEST(DictToolCollation, EntriesThatDifferInCaseOrPunctuationAllAnswer) {
  const trvtest::TempDir dir;
  const std::string index = writeDictd(dir, "freedict-eng-deu",
                                       {{"hello", "Hello! <interj>\nHallo!\n"},
                                        {"hello", "Hello? <interj>\nJa, bitte?\n"},
                                        {"hello", "hello <n>\nGruß <masc>\n"},
                                        {"bank", "bank <n>\nBank <fem>\n"},
                                        {"bank", "Bank <n>\nBankhaus <neut>\n"},
                                        {"coop", "coop <n>\nKäfig <masc>\n"},
                                        {"coop", "co-op <n>\nKonsum <masc>\n"},
                                        {"ae unit", "A+E unit <n>\nNotaufnahme <fem>\n"}});
  const ToolRun build = runTarvik({"dict", "build", "-q", index, "--dir", dir.path() + "out"});
  ASSERT_EQ(build.status, 0) << build.err;
  const std::string dict = dir.path() + "out/ende.prc";
  // The eight entries lie under just four keys, so an article replaced by another of the same key
  // would show here as a missing word.
  EXPECT_EQ(lines(runTarvik({"dict", "list", dict}).out).size(), 8u);
  struct Case {
    const char *query;
    std::vector<std::string> words;
  };
  // An exact spelling leads and the rest follow in list order, which is 'Hello!', 'Hello?',
  // 'hello'. For 'Hello?' that gives 'Hello?', 'Hello!', 'hello'; 'HELLO' and 'hello!!' have no
  // exact spelling, so the list order stands unchanged.
  const Case cases[] = {
      {"hello", {"hello", "Hello!", "Hello?"}},
      {"Hello?", {"Hello?", "Hello!", "hello"}},
      {"HELLO", {"Hello!", "Hello?", "hello"}},
      {"hello!!", {"Hello!", "Hello?", "hello"}},
      {"coop", {"coop", "co-op"}},
      {"co-op", {"co-op", "coop"}},
      {"Bank", {"Bank", "bank"}},
      {"bank", {"bank", "Bank"}},
      {"ae unit", {"A+E unit"}},
  };
  for (const Case &c : cases) {
    const ToolRun r = runTarvik({"dict", "lookup", "--json", dict, c.query});
    EXPECT_EQ(r.status, 0) << c.query << r.err;
    EXPECT_EQ(wordsOf(r.out), c.words) << c.query;
  }
  // A pattern folds marks away as a lookup does.
  EXPECT_EQ(runTarvik({"dict", "match", dict, "hello!"}).out, "Hello!\nHello?\nhello\n");
  // The dash is dropped from the pattern too, so 'co-*' works like 'co*' and finds both spellings.
  EXPECT_EQ(runTarvik({"dict", "match", dict, "co-*"}).out, "co-op\ncoop\n");
  EXPECT_EQ(runTarvik({"dict", "match", dict, "h?llo"}).out, "Hello!\nHello?\nhello\n");
}

// Several dictionaries through the merger: two English-German dictionaries
// (a dictd source and a table) and a German-English one.
class DictToolMerge : public ::testing::Test {
 protected:
  // The folder en holds two dictionaries of one language pair and nothing else, so that -d with
  // the folder must equal naming both files; the German-English one lies in a folder of its own,
  // since it would bring in a second pair. hello and house are in both English-German sources,
  // water is in the table alone, and house has two rows there.
  static void SetUpTestSuite() {
    dir_ = new trvtest::TempDir();
    const std::string index = writeDictd(*dir_, "freedict-eng-deu",
                                         {{"hello", "Hello! <interj>\nHallo!\n"},
                                          {"hello", "hello <n>\nGruß <masc>\n"},
                                          {"house", "house <n>\nHaus <neut>\n"},
                                          {"hose", "hose <n>\nSchlauch <masc>\n"},
                                          {"apple", "apple <n>\nApfel <masc>\n"},
                                          {"us", "United States (US)\nVereinigte Staaten\n"}});
    const std::string tsv = dir_->write("src/phrases.tsv", bytesOf("hello\tGuten Tag!\nhouse\tdas Haus\nwater\tWasser\n"
                                                                   "house\tHäuschen\n"));
    const std::string de = dir_->write("src/words.tsv", bytesOf("Haus\thouse\n"));
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"dict", "build", "-q", index, "--dir", dir_->path() + "en"},
                                               {"dict", "build", "-q", "-u", tsv, "-o", dir_->path() + "en/engp.prc",
                                                "-l", "engl", "--pair-language", "germ", "--name", "Phrases"},
                                               {"dict", "build", "-q", "-u", de, "-o", dir_->path() + "de/deen.prc",
                                                "-l", "germ", "--pair-language", "engl"}}) {
      const ToolRun r = runTarvik(args);
      ASSERT_EQ(r.status, 0) << r.err;
    }
  }
  static void TearDownTestSuite() { delete dir_; }
  // This runs a small merge before each test of the suite. The tests are skipped on that one
  // message alone; when the probe fails for another reason the test goes ahead and reports it.
  void SetUp() override {
    // The merger reports itself not ready until its operations are written.
    const ToolRun probe = runTarvik({"dict", "list", "-d", a(), "-d", b(), "--count", "1"});
    if (probe.err.find("the merge is not ready") != std::string::npos) GTEST_SKIP() << probe.err;
  }
  static std::string a() { return dir_->path() + "en/ende.prc"; }
  static std::string b() { return dir_->path() + "en/engp.prc"; }
  static trvtest::TempDir *dir_;
};
trvtest::TempDir *DictToolMerge::dir_ = nullptr;

// The merged answer is every dictionary's own answer, each headword once,
// the exact spelling first; -d FOLDER gives the same.
TEST_F(DictToolMerge, LookupGathersEveryDictionarysTranslations) {
  using Result = std::tuple<std::string, std::string, std::string>;  // dict, word, definition
  auto result = [](const nlohmann::json &r) {
    return Result{r["dict"].get<std::string>(), r["word"].get<std::string>(), r["definition"].get<std::string>()};
  };
  for (const char *query : {"hello", "house", "water", "apple", "us", "pear"}) {
    // A multiset counts equal results, so a translation that the merge gives twice is noticed, as
    // well as one that it drops.
    std::multiset<Result> expected;
    for (const std::string &d : {a(), b()}) {
      const ToolRun one = runTarvik({"dict", "lookup", "--json", d, query});
      for (const auto &r : nlohmann::json::parse(one.out)) expected.insert(result(r));
    }
    for (const std::vector<std::string> &dicts :
         std::vector<std::vector<std::string>>{{"-d", a(), "-d", b()}, {"-d", dir_->path() + "en"}}) {
      std::vector<std::string> args{"dict", "lookup", "--json"};
      args.insert(args.end(), dicts.begin(), dicts.end());
      args.push_back(query);
      const ToolRun merged = runTarvik(args);
      EXPECT_EQ(merged.status, expected.empty() ? 1 : 0) << query << merged.err;
      const auto results = nlohmann::json::parse(merged.out);
      std::multiset<Result> got;
      std::vector<std::string> order;
      for (const auto &r : results) {
        got.insert(result(r));
        // Neighbours with the same headword are recorded once. If a headword came back after
        // another one, as in hello, Hello!, hello, order would have three items against two in the
        // set, and the check below would fail.
        if (order.empty() || order.back() != r["word"].get<std::string>()) order.push_back(r["word"]);
      }
      EXPECT_EQ(got, expected) << query << " " << dicts.size();
      // Each headword's translations stand together, the exact spelling first.
      EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), order.size()) << query;
      // us is an index key and not a headword: the article it leads to opens with 'United States
      // (US)', so the first word cannot equal the query.
      if (!order.empty() && std::string(query) != "us") {
        EXPECT_EQ(order[0], query);
      }
    }
  }
  // Plain text: the headword once, each dictionary's article under its name.
  const ToolRun plain = runTarvik({"dict", "lookup", "-d", a(), "-d", b(), "house"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.rfind("house\n[", 0), 0u) << plain.out;
  // A table's article opens with its headword line, as a dictd article does.
  EXPECT_NE(plain.out.find("[Phrases]\nhouse\ndas Haus\n\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("[Phrases]\nhouse\nHäuschen\n\n"), std::string::npos) << plain.out;
  // The heading at the very start has no newline before it, so this text is found only if the
  // heading is printed again for a second dictionary. The table's articles have a house line as
  // well, but a translation follows it and not a bracket.
  EXPECT_EQ(plain.out.find("\nhouse\n["), std::string::npos) << plain.out;
}

TEST_F(DictToolMerge, ListMatchAndFuzzyShowEachWordOnce) {
  // The union of both lists is the model. Equal sets show that no word is missing or new, and the
  // equal count then rules out a word listed twice; hello and house, which are in both
  // dictionaries, put that to the test.
  std::set<std::string> all;
  for (const std::string &d : {a(), b()})
    for (const std::string &l : lines(runTarvik({"dict", "list", d}).out)) all.insert(l.substr(l.find('\t') + 1));
  const ToolRun list = runTarvik({"dict", "list", "-d", a(), "-d", b()});
  ASSERT_EQ(list.status, 0) << list.err;
  std::vector<std::string> words;
  for (const std::string &l : lines(list.out)) words.push_back(l.substr(l.find('\t') + 1));
  EXPECT_EQ(std::set<std::string>(words.begin(), words.end()), all);
  EXPECT_EQ(words.size(), all.size()) << list.out;

  const ToolRun match = runTarvik({"dict", "match", "--json", "-d", a(), "-d", b(), "ho*"});
  ASSERT_EQ(match.status, 0) << match.err;
  const auto found = nlohmann::json::parse(match.out);
  ASSERT_EQ(found.size(), 2u) << match.out;
  EXPECT_EQ(found[0]["word"], "hose");
  EXPECT_EQ(found[1]["word"], "house");
  EXPECT_EQ(found[1]["dicts"].size(), 2u) << match.out;

  const ToolRun fuzzy = runTarvik({"dict", "fuzzy", "--json", "-d", a(), "-d", b(), "hous", "--count", "2"});
  ASSERT_EQ(fuzzy.status, 0) << fuzzy.err;
  const auto near = nlohmann::json::parse(fuzzy.out);
  // house is in both dictionaries at distance 1. Were it counted once for each, it would fill both
  // places of --count 2; the last check makes sure that the second place goes to another word.
  ASSERT_EQ(near.size(), 2u) << fuzzy.out;
  EXPECT_EQ(near[0]["word"], "house");
  EXPECT_EQ(near[0]["distance"], 1);
  EXPECT_EQ(near[0]["dicts"].size(), 2u) << fuzzy.out;
  EXPECT_NE(near[1]["word"], "house");

  const ToolRun info = runTarvik({"dict", "info", "-d", a(), "-d", b()});
  EXPECT_EQ(info.status, 0) << info.err;
  // The 10 is the sum over the dictionaries, six dictd entries and four table rows, before equal
  // headwords are joined; the merged list itself is shorter.
  EXPECT_EQ(info.out.rfind("merge:              2 dictionaries\nwords:              10 ", 0), 0u) << info.out;
}

// Dictionaries of several pairs are answered pair by pair, each pair merged;
// only a list, which is of one pair, refuses them.
TEST_F(DictToolMerge, DictionariesOfSeveralPairsAreAnsweredPairByPair) {
  const std::string de = dir_->path() + "de/deen.prc";
  const std::vector<std::string> both = {"-d", dir_->path() + "en", "-d", dir_->path() + "de"};
  auto with = [&](std::vector<std::string> args, const std::vector<std::string> &tail) {
    // Position 2 is right after 'dict' and the command, so the -d options come before --json and
    // the queries. args is a copy, so the caller's list stays as it was.
    args.insert(args.begin() + 2, both.begin(), both.end());
    args.insert(args.end(), tail.begin(), tail.end());
    return runTarvik(args);
  };
  const ToolRun look = with({"dict", "lookup", "--json"}, {"house", "Haus"});
  ASSERT_EQ(look.status, 0) << look.err;
  const std::vector<std::string> out = lines(look.out);
  ASSERT_EQ(out.size(), 2u) << look.out;
  std::set<std::string> dicts;
  for (const auto &r : nlohmann::json::parse(out[0])) dicts.insert(r["dict"].get<std::string>());
  EXPECT_EQ(dicts.size(), 2u) << out[0];  // the English-German pair, merged
  const auto haus = nlohmann::json::parse(out[1]);
  ASSERT_FALSE(haus.empty());
  EXPECT_EQ(haus[0]["definition"], "Haus\nhouse") << out[1];  // the German-English dictionary
  const ToolRun info = with({"dict", "info"}, {});
  EXPECT_EQ(info.status, 0) << info.err;
  // The German-English pair has one dictionary and still gets a merge block of its own; the
  // newline in front shows that the block does not open the output.
  EXPECT_NE(info.out.find("\nmerge:              1 dictionary\n"), std::string::npos) << info.out;
  const ToolRun list = with({"dict", "list"}, {});
  // Status 3 is kept apart from a usage error (2) and a damaged dictionary (4): these dictionaries
  // can be read, but not listed together.
  EXPECT_EQ(list.status, 3) << list.err;
  EXPECT_TRUE(oneLine(list.err)) << list.err;
  EXPECT_NE(list.err.find("language pairs"), std::string::npos) << list.err;
  // One dictionary given with -d is read directly, as DICT.
  EXPECT_EQ(runTarvik({"dict", "lookup", "-d", a(), "house"}).out, runTarvik({"dict", "lookup", a(), "house"}).out);
}

}  // namespace
