// The same questions asked of the library, of tarvik dict and of the DICT
// server on the FreeDict dictionaries (eng-deu, deu-eng, jpn-eng) give the
// same answers; and a lookup of a dictd key gives every article the dictd
// files hold under that key. The dictionaries are compiled once by fixture
// tests (about a minute and a half) in normal builds only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testsupport/TestSupport.h"
#include "tools/dictd/DictdReader.h"
#include "tools/dictserve/DictLibrary.h"
#include "tools/dictserve/DictProtocol.h"
#include "tools/query/Engine.h"
#include "tools/query/Query.h"
#include "tools/query/Text.h"

using namespace tarvik::query;

namespace {

struct Sample {
  const char *db;
  const char *folder;
  const char *source;  // the dictd database, without ".index"
};
void PrintTo(const Sample &s, std::ostream *os) { *os << s.db; }

const Sample kSamples[] = {{"ende", TARVIK_SERVE_DATA, "/usr/share/dictd/freedict-eng-deu"},
                           {"deen", TARVIK_SERVE_DATA, "/usr/share/dictd/freedict-deu-eng"},
                           {"jpen", TARVIK_QUERY_DATA, "/usr/share/dictd/freedict-jpn-eng"}};

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// An article as the importer keeps it: a reference's braces go, the blank
// end goes.
std::string asImported(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
    if (close != std::string::npos && close < text.find('\n', i)) {
      out.append(text, i + 1, close - i - 1);
      i = close;
    } else {
      out += text[i];
    }
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A text as the DICT protocol's framing leaves it comparable: no line ends.
std::string unframed(std::string text) {
  std::string out;
  for (const char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// The units of a text from unit `from`, at most n units, as UTF-8.
std::string slice(const std::string &utf8, size_t from, size_t n) {
  std::u16string u;
  toUnits(utf8, u);
  return from >= u.size() ? "" : toUtf8(std::u16string_view(u).substr(from, n));
}

struct Answers {
  std::vector<std::string> words;  // matches in order, or "HEADWORD\tTEXT" of articles
};

// The server's answer to a line as a list: each 151's headword and text, or
// each match line's word (one database asked).
std::vector<std::string> serverSays(tarvik::serve::Responder &r, const std::string &line) {
  bool quit = false;
  const std::vector<std::string> answer = linesOf(r.answer(line, quit));
  std::vector<std::string> out;
  if (answer.empty()) return out;
  const bool define = answer[0].rfind("150 ", 0) == 0, match = answer[0].rfind("152 ", 0) == 0;
  for (size_t i = 1; i < answer.size(); ++i) {
    std::string l = answer[i];
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (define && l.rfind("151 \"", 0) == 0) {
      const auto p = tarvik::serve::splitCommand(l);
      std::string text;
      for (++i; i < answer.size() && answer[i] != ".\r"; ++i) {
        std::string t = answer[i].substr(0, answer[i].size() - 1);
        text += t.rfind("..", 0) == 0 ? t.substr(1) : t;
      }
      out.push_back((p && p->size() > 1 ? (*p)[1] : "?") + "\t" + text);
    } else if (match && l != ".") {
      if (l.rfind("250 ", 0) == 0) break;
      const auto p = tarvik::serve::splitCommand(l);
      out.push_back(p && p->size() == 2 ? (*p)[1] : "?");
    }
  }
  return out;
}

class FreeDictHosts : public ::testing::TestWithParam<Sample> {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the FreeDict dictionaries are compiled in normal builds only";
#endif
    if (std::getenv("TARVIK_RUN") && *std::getenv("TARVIK_RUN")) GTEST_SKIP() << "not under an emulator";
    const Sample &s = GetParam();
    file_ = std::string(s.folder) + s.db + ".prc";
    if (access(file_.c_str(), R_OK) != 0 || access((std::string(s.source) + ".index").c_str(), R_OK) != 0)
      GTEST_SKIP() << file_ << " is not compiled (the FreeDict packages installed? the fixtures compile them)";
  }
  std::string file_;
};

// tarvik dict with args and the queries on standard input, one a line: the
// answer lines.
std::vector<std::string> toolSays(const trvtest::TempDir &dir, std::vector<std::string> args,
                                  const std::vector<std::string> &queries) {
  std::string input;
  for (const std::string &q : queries) input += q + "\n";
  args.insert(args.begin(), "dict");
  const trvtest::ProgramRun r =
      trvtest::runProgram(TARVIK_PROGRAM, args, dir.write("queries.txt", trvtest::bytesOf(input)));
  return linesOf(r.out);
}

TEST_P(FreeDictHosts, EveryHostGivesTheSameAnswers) {
  const Sample &sample = GetParam();
  trvtools::dictd::Database source;
  std::string error;
  ASSERT_TRUE(trvtools::dictd::readDatabase(std::string(sample.source) + ".index",
                                            std::string(sample.source) + ".dict.dz", source, error))
      << error;
  // Every k-th key of the index, with the articles dictd holds under it.
  std::map<std::string, std::vector<std::string>> articlesOf;
  for (const trvtools::dictd::Article &a : source.articles) articlesOf[a.headword].push_back(asImported(a.text));
  std::vector<std::string> keys;
  const size_t step = articlesOf.size() / 250 + 1;
  size_t n = 0;
  for (const auto &[key, texts] : articlesOf) {
    std::u16string units;
    if (n++ % step != 0 || key.empty() || !toUnits(key, units)) continue;
    if (key.find_first_of("\"\\\r\n\t") != std::string::npos) continue;
    keys.push_back(key);
  }
  ASSERT_GT(keys.size(), 200u);

  Catalogue catalogue;
  ASSERT_TRUE(catalogue.addFile(file_).ok());
  ASSERT_TRUE(catalogue.finish().ok());
  Session session(catalogue);
  tarvik::serve::Catalogue served;
  ASSERT_TRUE(served.load(sample.folder, &error)) << error;
  const int db = served.find(sample.db);
  ASSERT_GE(db, 0);
  tarvik::serve::ServerCounters counters;
  tarvik::serve::ResponderSettings settings;
  settings.maxResults = 1000000;
  tarvik::serve::Responder server(served, settings, counters);
  const trvtest::TempDir dir;

  // Lookups: the library's articles, the tool's and the server's are one
  // list; dictd's articles of the key are all among them.
  const std::vector<std::string> tool = toolSays(dir, {"lookup", "--json", file_}, keys);
  ASSERT_EQ(tool.size(), keys.size());
  // The text of every article of the dictionary, read when first needed.
  std::set<std::string> everyText;
  auto holds = [&](const std::string &text) {
    if (everyText.empty()) {
      OpenDictionary o;
      EXPECT_EQ(o.open(catalogue.dictionaries()[0]), 0);
      std::u16string headword;
      for (int32_t i = 0; i < o.wordCount(); ++i) {
        Article a;
        EXPECT_EQ(o.article(i, headword, a.pieces), 0);
        everyText.insert(a.text());
      }
    }
    return everyText.count(text) != 0;
  };
  size_t known = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    Definition d;
    ASSERT_TRUE(session.define(Scope::dictionary(0), keys[i], SIZE_MAX, d).ok()) << keys[i];
    std::vector<std::string> library, framed;
    std::set<std::string> texts;
    for (const Article &a : d.articles) {
      library.push_back(a.headword + "\t" + a.text());
      framed.push_back(a.headword + "\t" + unframed(a.text()));
      texts.insert(a.text());
    }
    std::vector<std::string> cli;
    for (const auto &r : nlohmann::json::parse(tool[i]))
      cli.push_back(r["word"].get<std::string>() + "\t" + r["definition"].get<std::string>());
    EXPECT_EQ(cli, library) << keys[i];
    std::vector<std::string> said =
        serverSays(server, "DEFINE " + std::string(sample.db) + " " + tarvik::serve::quoteWord(keys[i]));
    for (std::string &s : said) s = s.substr(0, s.find('\t') + 1) + unframed(s.substr(s.find('\t') + 1));
    EXPECT_EQ(said, framed) << keys[i];
    bool throughOtherForm = false;
    for (const Article &a : d.articles) throughOtherForm = throughOtherForm || a.reach == Reach::kOtherForm;
    for (const std::string &t : articlesOf[keys[i]]) {
      if (texts.count(t)) continue;
      // The compiled file's other forms name a headword, not an entry: of a
      // headword of several entries, the form leads to the first. The
      // article is then in the dictionary, under its own headword.
      if (throughOtherForm && holds(t)) {
        ++known;
        continue;
      }
      ADD_FAILURE() << sample.db << " '" << keys[i] << "': no article " << t.substr(0, 120);
    }
  }
  if (known > 0)
    std::printf(
        "%s: %zu of %zu keys' articles reached only under their own headword (other forms name the first "
        "entry of a headword)\n",
        sample.db, known, keys.size());

  // Matches, strategy by strategy: walks of the whole list on a few
  // queries, the others on many.
  const struct {
    const char *strategy;
    size_t every;  // one query of so many keys
    std::string (*query)(const std::string &key);
  } kStrategies[] = {
      {"exact", 4, [](const std::string &k) { return k; }},
      {"prefix", 4, [](const std::string &k) { return slice(k, 0, 3); }},
      {"nprefix", 8, [](const std::string &k) { return "2#5#" + slice(k, 0, 2); }},
      {"first", 8, [](const std::string &k) { return k.substr(0, k.find(' ')); }},
      {"wild", 8, [](const std::string &k) { return slice(k, 0, 1) + "?" + slice(k, 2, 2) + "*"; }},
      {"suffix", 250, [](const std::string &k) { return slice(k, k.size() > 4 ? 1 : 0, 5); }},
      {"substring", 250, [](const std::string &k) { return slice(k, 1, 3); }},
      {"re", 250, [](const std::string &k) { return "^" + slice(k, 0, 2) + ".*" + slice(k, 3, 1) + "$"; }},
      {"soundex", 250, [](const std::string &k) { return k; }},
      {"word", 250, [](const std::string &k) { return k.substr(0, k.find(' ')); }},
      {"lev", 250, [](const std::string &k) { return slice(k, 1, 40); }},
      {"fuzzy", 250, [](const std::string &k) { return slice(k, 0, 1) + slice(k, 2, 40); }},
  };
  for (const auto &s : kStrategies) {
    std::vector<std::string> queries;
    for (size_t i = 0; i < keys.size(); i += s.every)
      if (std::string q = s.query(keys[i]); !q.empty() && q.find_first_of("\"\\") == std::string::npos)
        queries.push_back(q);
    const std::vector<std::string> cli = toolSays(dir, {"match", "--json", "-s", s.strategy, file_}, queries);
    ASSERT_EQ(cli.size(), queries.size()) << s.strategy;
    const Strategy strategy = *strategyNamed(s.strategy);
    for (size_t i = 0; i < queries.size(); ++i) {
      MatchList m;
      ASSERT_TRUE(session.match(Scope::dictionary(0), strategy, queries[i], {}, m).ok()) << s.strategy;
      std::vector<std::string> library, fromTool;
      for (const Match &x : m.matches) library.push_back(x.word);
      for (const auto &r : nlohmann::json::parse(cli[i]))
        fromTool.push_back(r.is_string() ? r.get<std::string>() : r["word"].get<std::string>());
      EXPECT_EQ(fromTool, library) << s.strategy << " '" << queries[i] << "'";
      const std::vector<std::string> said = serverSays(
          server, "MATCH " + std::string(sample.db) + " " + s.strategy + " " + tarvik::serve::quoteWord(queries[i]));
      EXPECT_EQ(said, library) << s.strategy << " '" << queries[i] << "'";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FreeDict, FreeDictHosts, ::testing::ValuesIn(kSamples),
                         [](const auto &info) { return std::string(info.param.db); });

}  // namespace
