// Words without an entry reached through their base forms, from Hunspell
// dictionaries of the test's own (found through TARVIK_HUNSPELL_PATH): in
// the layer (define's fallback and the base strategy), the command-line tool
// and the DICT server; nothing where the language has no Hunspell dictionary.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "tests/dictserve/ServeFixture.h"
#include "tests/queryindex/QueryFixture.h"
#include "tools/dictserve/DictClient.h"
#include "tools/query/Query.h"

namespace {

using namespace tarvik::query;
using querytest::build;
using trvtest::TempDir;

// An English and a German Hunspell dictionary: a plural rule, and irregular
// forms as Hunspell's stem fields.
std::string writeHunspell(const TempDir &dir) {
  dir.write("hunspell/en_US.aff", trvtest::bytesOf("SET UTF-8\n\nSFX S Y 1\nSFX S 0 s .\n"));
  dir.write("hunspell/en_US.dic", trvtest::bytesOf("4\nhouse/S\ngo\nwent st:go\ncat/S\n"));
  dir.write("hunspell/de_DE.aff", trvtest::bytesOf("SET UTF-8\n"));
  dir.write("hunspell/de_DE.dic", trvtest::bytesOf("4\nHaus\nHäuser st:Haus\ngehen\nging st:gehen\n"));
  return dir.path() + "hunspell";
}

class BaseForms : public ::testing::Test {
 protected:
  void SetUp() override {
#if !TARVIK_HUNSPELL
    GTEST_SKIP() << "built without Hunspell (a cross build)";
#endif
    setenv("TARVIK_HUNSPELL_PATH", writeHunspell(dir_).c_str(), 1);
    ende_ = build(dir_, "freedict-eng-deu", {"go", "house", "home"});
    deen_ = build(dir_, "freedict-deu-eng", {"Haus", "gehen", "Katze"});
  }
  void TearDown() override { unsetenv("TARVIK_HUNSPELL_PATH"); }

  // The articles of word as "HEADWORD(reach via)" lines.
  std::string defined(const std::string &file, const std::string &word) {
    Catalogue c;
    EXPECT_TRUE(c.add(file).ok() && c.finish().ok());
    Session s(c);
    Definition d;
    EXPECT_TRUE(s.define(Scope::all(), word, SIZE_MAX, d).ok());
    std::string t;
    for (const Article &a : d.articles) t += a.headword + "(" + std::to_string(int(a.reach)) + " " + a.via + ")\n";
    return t;
  }

  TempDir dir_;
  std::string ende_, deen_;
};

TEST_F(BaseForms, AWordWithoutAnEntryLeadsToItsBaseForms) {
  const std::string base = std::to_string(int(Reach::kBaseForm));
  EXPECT_EQ(defined(ende_, "went"), "go(" + base + " go)\n");
  EXPECT_EQ(defined(ende_, "houses"), "house(" + base + " house)\n");
  EXPECT_EQ(defined(deen_, "Häuser"), "Haus(" + base + " Haus)\n");
  EXPECT_EQ(defined(deen_, "ging"), "gehen(" + base + " gehen)\n");
  // A word with an entry is answered by it alone; a base form without an
  // entry, or a word Hunspell does not know, gives nothing.
  EXPECT_EQ(defined(ende_, "house"), "house(0 )\n");
  EXPECT_EQ(defined(ende_, "cats"), "");
  EXPECT_EQ(defined(ende_, "wents"), "");

  Catalogue c;
  ASSERT_TRUE(c.add(ende_).ok() && c.finish().ok());
  Session s(c);
  for (const auto &[word, expected] : {std::pair<std::string, std::string>{"houses", "house"}, {"house", "house"},
                                       {"went", "go"}, {"cats", ""}}) {
    MatchList m;
    ASSERT_TRUE(s.match(Scope::all(), Strategy::kBaseForm, word, {}, m).ok());
    std::string words;
    for (const Match &x : m.matches) words += x.word;
    EXPECT_EQ(words, expected) << word;
  }
}

TEST_F(BaseForms, OffForALanguageWithoutAHunspellDictionary) {
  std::filesystem::remove(dir_.path() + "hunspell/de_DE.aff");
  EXPECT_EQ(defined(deen_, "Häuser"), "");
  EXPECT_EQ(defined(ende_, "went"), "go(" + std::to_string(int(Reach::kBaseForm)) + " go)\n");
}

TEST_F(BaseForms, TheToolAndTheServerSayABaseFormLedThere) {
  const trvtest::ProgramRun text = trvtest::runProgram(TARVIK_PROGRAM, {"dict", "lookup", ende_, "went"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "go  (base form of went)  [ende]") << text.out;
  const trvtest::ProgramRun json = trvtest::runProgram(TARVIK_PROGRAM, {"dict", "lookup", "--json", ende_, "went"});
  EXPECT_NE(json.out.find("\"baseFormOf\":\"went\""), std::string::npos) << json.out;
  const trvtest::ProgramRun match = trvtest::runProgram(TARVIK_PROGRAM, {"dict", "match", "-s", "base", ende_, "houses"});
  EXPECT_EQ(match.out, "house\n");

  tarvik::serve::Catalogue served;
  std::string error;
  ASSERT_TRUE(served.load(dir_.path() + "dicts", &error)) << error;
  servetest::ServerThread server(served);
  tarvik::serve::DictClient client;
  ASSERT_TRUE(client.connect("127.0.0.1", server.port(), &error)) << error;
  std::string answer;
  ASSERT_TRUE(client.command("DEFINE ende went", answer));
  EXPECT_NE(answer.find("151 \"go\" ende \"ende (base form of went)\""), std::string::npos) << answer;
  ASSERT_TRUE(client.command("MATCH * base Häuser", answer));
  EXPECT_NE(answer.find("deen \"Haus\""), std::string::npos) << answer;
  ASSERT_TRUE(client.command("SHOW STRAT", answer));
  EXPECT_NE(answer.find("base \"Match the base forms of a word (Hunspell)\""), std::string::npos) << answer;
}

}  // namespace
