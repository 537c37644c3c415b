// The three FreeDict dictionaries Debian ships, a few hundred articles each:
// the styles their layouts show, references that resolve, and the pieces
// giving back the article text; compiled and decoded, the same pieces.
// TARVIK_FREEDICT_FULL=1 imports the whole dictionaries as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <unordered_set>

#include "tests/dictimport/ImportTestSupport.h"
#include "tools/dictd/DictdReader.h"

namespace {

using namespace trvtools::dictimport;
using trvtools::dictc::DictSource;

const std::string kFolder = "/usr/share/dictd/";

// Returns the index path and hands back the article file's path through dict, because readDatabase
// takes both while the importer is given the index alone.
std::string paths(const std::string &name, std::string &dict) {
  dict = kFolder + name + ".dict.dz";
  return kFolder + name + ".index";
}

// The article as the pieces must give it back: the braces of references
// gone, trailing blanks and line breaks dropped.
std::string expectedText(std::string t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '{') {
      const size_t end = t.find_first_of("}{\n", i + 1);
      // A reference is unwrapped only when a closing brace comes before another opening brace or a
      // line break, with something in between. "{home}" gives "home", "{}" stays as it is, and
      // "{a{b}" gives "{ab", since the first brace is copied and the scan starts again at the
      // second. Setting i to end lets the loop's own step pass the closing brace.
      if (end != std::string::npos && t[end] == '}' && end > i + 1) {
        out.append(t, i + 1, end - i - 1);
        i = end;
        continue;
      }
    }
    out.push_back(t[i]);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

struct Dict {
  const char *name;
  std::set<unsigned> styles;  // styles the layout must show in the sample
};

// A style listed here has to turn up within the sample of 400, so a style too rare in the first
// articles would fail the test even if the importer handles it.
const Dict kDicts[] = {
    {"freedict-eng-deu", {kHeadword, kPronunciation, kPartOfSpeech, kTranslation, kNote, kLabel, kPlain, kLink}},
    {"freedict-deu-eng", {kHeadword, kPronunciation, kPartOfSpeech, kTranslation, kNote, kLabel, kPlain, kLink}},
    {"freedict-jpn-eng", {kHeadword, kPronunciation, kPartOfSpeech, kTranslation, kSenseNumber, kLabel, kPlain}},
};

// GoogleTest finds this by argument type and prints the name as the parameter, not the raw bytes
// of the struct.
void PrintTo(const Dict &d, std::ostream *os) { *os << d.name; }

class FreeDict : public ::testing::TestWithParam<Dict> {};

TEST_P(FreeDict, ImportsCompilesAndDecodes) {
  std::string dictPath;
  const std::string index = paths(GetParam().name, dictPath);
  if (!std::ifstream(index).good()) GTEST_SKIP() << index << " is not installed";
  ImportOptions options;
  options.limit = 400;
  DictSource s;
  ImportReport report;
  std::string error;
  ASSERT_TRUE(importDictionary(index, options, s, report, &error)) << error;
  // The streamed front() is evaluated only when the check fails, that is when refused has an
  // element, so it is not called on an empty vector.
  EXPECT_TRUE(report.refused.empty()) << report.refused.front();
  // Guards the loops below, which would pass without checking anything if the import gave no
  // entries.
  ASSERT_GT(s.entries.size(), 100u);

  // The pieces give back the article text.
  trvtools::dictd::Database db;
  // Read with the importer's own limit, so both sides cover the same stretch of the dictionary.
  ASSERT_TRUE(trvtools::dictd::readDatabase(index, dictPath, db, error, options.limit)) << error;
  std::unordered_set<std::string> articles;
  for (const auto &a : db.articles) articles.insert(expectedText(a.text));
  std::set<unsigned> styles;
  // Filled completely before any piece is looked at, because an article may link to a headword
  // that comes later.
  std::unordered_set<std::string> words;
  for (const auto &e : s.entries) words.insert(e.word);
  for (const auto &e : s.entries) {
    EXPECT_TRUE(articles.count(importtest::joined(e.pieces))) << e.where << "\n" << importtest::joined(e.pieces);
    for (const auto &p : e.pieces) {
      styles.insert(p.style);
      if (p.style == kLink) {
        EXPECT_TRUE(words.count(p.text)) << e.where << " links to " << p.text;
      }
    }
  }
  for (unsigned st : GetParam().styles) EXPECT_TRUE(styles.count(st)) << "style " << st << " never found";
  for (const auto &i : s.secondary) EXPECT_TRUE(words.count(i.words.at(0))) << i.where;

  trvtest::TempDir dir;
  ASSERT_TRUE(buildFromInputs(index, "", dir.path(), options, {}, report, &error)) << error;
  // The expectation comes from the imported source, so this compares the compiled form with the
  // import, while the loop above compared the import with the raw articles.
  std::vector<importtest::Delivered> got = importtest::decodeAll(dir.path(), s.id, error),
                                     want = importtest::expectedOf(s);
  ASSERT_TRUE(error.empty()) << error;
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  // Both lists are sorted, so order does not count but duplicates do. The sizes must agree first,
  // or want[i] could run past its end.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(got[i] == want[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Debian, FreeDict, ::testing::ValuesIn(kDicts), [](const ::testing::TestParamInfo<Dict> &i) {
  // Skips the nine characters of "freedict-", and the dash left over becomes an underscore because
  // GoogleTest allows no dashes in test names: "freedict-eng-deu" becomes "eng_deu".
  std::string s = i.param.name + 9;
  for (char &c : s)
    if (c == '-') c = '_';
  return s;
});

// The two German-English directions as a pair: every pair link names a word
// of the other direction, and the decoder delivers it from there.
TEST(FreeDictPair, PairLinksResolveInTheOtherDirection) {
  std::string d1, d2;
  const std::string en = paths("freedict-eng-deu", d1), de = paths("freedict-deu-eng", d2);
  if (!std::ifstream(en).good() || !std::ifstream(de).good()) GTEST_SKIP() << "FreeDict is not installed";
  ImportOptions options;
  // Only the variable's presence counts: setting it to 0 or to nothing also asks for the full run.
  const bool full = std::getenv("TARVIK_FREEDICT_FULL") != nullptr;
  options.limit = full ? 0 : 400;
  DictSource a, b;
  ImportReport report;
  std::string error;
  ASSERT_TRUE(importPair(en, de, options, a, b, report, &error)) << error;
  EXPECT_EQ(a.pairLanguage, "germ");
  EXPECT_EQ(b.pairLanguage, "engl");
  // Looks at one direction only, so it is called twice with the sources swapped. The text of a
  // pair link must equal a headword of the other source exactly.
  auto check = [](const DictSource &self, const DictSource &other) {
    std::unordered_set<std::string> otherWords;
    for (const auto &e : other.entries) otherWords.insert(e.word);
    for (const auto &e : self.entries)
      for (const auto &p : e.pieces)
        if (p.style == kPairLink) {
          EXPECT_TRUE(otherWords.count(p.text)) << e.where;
        }
  };
  check(a, b);
  check(b, a);
  trvtest::TempDir dir;
  ASSERT_TRUE(buildFromInputs(en, de, dir.path(), options, {}, report, &error)) << error;
  // One build wrote both directions into the same folder, and the id selects which of them is
  // decoded.
  for (const DictSource *s : {&a, &b}) {
    std::vector<importtest::Delivered> got = importtest::decodeAll(dir.path(), s->id, error),
                                       want = importtest::expectedOf(*s);
    ASSERT_TRUE(error.empty()) << error;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_TRUE(got == want) << s->id;
  }
}

}  // namespace
