// The command-line compiler: sources and options reach the databases, and
// the exit status and the one line on standard error tell what went wrong.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>

#include "tests/dictc/DictReader.h"
#include "tests/testsupport/TestSupport.h"

namespace {

trvtest::ProgramRun dictc(const std::vector<std::string> &args) { return trvtest::runProgram(TARVIK_DICTC, args); }

trvtools::Bytes bytes(const std::string &s) { return trvtools::Bytes(s.begin(), s.end()); }

TEST(DictCompilerTool, BuildsAPairFromTsvAndJsonl) {
  trvtest::TempDir dir;
  const std::string tsv = dir.write("de.tsv", bytes("Haus\thouse\tnoun\nÄpfel\tapples\n"));
  // The JSONL source carries its own identifier and language in its first line, while the TSV has
  // nowhere to put them, so -i deen and -l germ supply those of the TSV.
  const std::string jsonl = dir.write(
      "en.jsonl", bytes("{\"dictionary\": {\"id\": \"ende\", \"language\": \"engl\"}}\n"
                        "{\"style\": 4, \"kind\": \"link\", \"link\": \"pair\"}\n"
                        "{\"word\": \"house\", \"pieces\": [[3, \"Haus\"], [4, \"Haus\"]]}\n"));
  const trvtest::ProgramRun r = dictc({"-o", dir.path() + "out", "-i", "deen", "-l", "germ", "-V", "615",
                                       "--lengths", "all", "-q", "4", "--no-fast-tables", tsv, jsonl});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(dir.path() + "out/deen.prc\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("deen: 2 words"), std::string::npos) << r.out;
  const trvtest::DictReader de(trvtools::Bytes(bytes(trvtest::readFile(dir.path() + "out/deen.prc"))));
  const trvtest::DictReader en(trvtools::Bytes(bytes(trvtest::readFile(dir.path() + "out/ende.prc"))));
  ASSERT_TRUE(de.ok() && en.ok()) << de.error() << en.error();
  EXPECT_EQ(de.version(), 615u);
  // No pair identifier is given on the command line, so the ende in deen's header has to come from
  // the second source.
  EXPECT_EQ(de.head(16, 4), trvtools::fourcc("ende"));
  EXPECT_EQ(de.resource("Tfst", 0), nullptr);
  std::string why;
  const auto es = de.entries(false, why);
  ASSERT_TRUE(es) << why;
  // Äpfel is the second TSV line but sorts before Haus, so it is entry 0. Its first letter is the
  // single code page byte C4, and the flag is set because --lengths all gives each record a stored
  // length.
  EXPECT_EQ((*es)[0].word, "\xC4pfel");
  EXPECT_TRUE((*es)[0].flagged);
  // The third TSV column arrives as a second piece after the translation, so Haus has "house" at 0
  // and "noun" at 1.
  EXPECT_EQ((*es)[1].pieces[1].text, "noun");
  const auto ens = en.entries(false, why);
  ASSERT_TRUE(ens) << why;
  EXPECT_EQ((*ens)[0].pieces[1].link, 1);  // Haus after Äpfel
}

TEST(DictCompilerTool, StatusAndMessages) {
  trvtest::TempDir dir;
  const std::string bad = dir.write("bad.jsonl", bytes("{\"dictionary\": {\"id\": \"b\"}}\n{\"word\": 5}\n"));
  const std::string good = dir.write("good.tsv", bytes("a\tb\n"));
  struct Case {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string err;  // first line of standard error
  };
  // Status 2 stands for a command line that is refused and status 1 for sources that cannot be
  // read or compiled. The status 1 rows write to the folder x, which the check after the loop
  // looks into.
  const Case kCases[] = {
      {"help", {"--help"}, 0, ""},
      {"no output", {good}, 2, "tarvik-dictc: -o FOLDER is required"},
      {"bad version", {"-o", dir.path(), "-V", "609", good}, 2, "tarvik-dictc: --dict-version takes 610 to 618"},
      {"bad lengths", {"-o", dir.path(), "--lengths", "some", good}, 2, "tarvik-dictc: --lengths takes none, all or above:BITS"},
      {"bad source", {"-o", dir.path() + "x", bad}, 1, "tarvik-dictc: " + bad + ":2: word is not a string"},
      {"no id", {"-o", dir.path() + "x", good}, 1, "tarvik-dictc: " + good + ": no identifier (give -i or --pair-id)"},
      {"missing file", {"-o", dir.path() + "x", dir.path() + "none.tsv"}, 1,
       "tarvik-dictc: " + dir.path() + "none.tsv: cannot be read"},
  };
  for (const Case &c : kCases) {
    const trvtest::ProgramRun r = dictc(c.args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    // An empty err marks the help row, whose text is looked for on standard output instead, by the
    // name of one option.
    if (c.err.empty()) {
      EXPECT_NE(r.out.find("--quick-density"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << c.name;
      // The first newline being the last character proves that there is exactly one line and that
      // it is terminated.
      if (c.status == 1) { EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line"; }
    }
  }
  // The bad source names itself b, so its database would be x/b.prc. A source refused at its
  // second line must leave no content there.
  EXPECT_FALSE(trvtest::readFile(dir.path() + "x/b.prc").size());
}

// A million words build in well under a gigabyte: the compiler's peak
// resident memory, as the kernel measured it for the finished child, is a
// few hundred bytes an entry, source model included, so ten million stay
// under eight.
TEST(DictCompilerTool, MillionWordsBuildInUnderAGigabyte) {
  if (trvtest::kSanitized || std::getenv("TARVIK_RUN")) GTEST_SKIP() << "memory is measured on a plain build";
  constexpr size_t kWords = 1000000;
  // Linux gives ru_maxrss in KiB, so 1024 * 1024 is one GiB.
  constexpr long kLimitKiB = 1024 * 1024;
  static const char *const kSyllables[] = {"ka", "to", "ri", "men", "sa", "lo", "ver", "ung",
                                           "ab", "ein", "st", "ra", "pe", "no", "gu", "il"};
  uint32_t seed = 1;
  const auto syllables = [&](int n) {
    std::string w;
    // The top four bits of the 32-bit state are an index from 0 to 15, which fits the sixteen
    // syllables without a range check. From seed 1 the state becomes 1103527590, whose top bits
    // are 4, so the first syllable is "sa".
    for (int k = 0; k < n; ++k) w += kSyllables[(seed = seed * 1103515245u + 12345u) >> 28];
    return w;
  };
  std::string tsv;
  tsv.reserve(kWords * 44);
  // The syllables repeat but contain no digits, so appending i makes each headword distinct and
  // the tool must report all 1000000.
  for (size_t i = 0; i < kWords; ++i)
    tsv += syllables(3) + std::to_string(i) + "\t" + syllables(4) + ", " + syllables(3) + " " + syllables(2) + "\t<n>\n";
  trvtest::TempDir dir;
  const std::string path = dir.write("million.tsv", bytes(tsv));
  tsv = {};
  const trvtest::ProgramRun r = dictc({"-o", dir.path() + "out", "-i", "mill", "-u", path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("mill: 1000000 words"), std::string::npos) << r.out;
  rusage usage{};
  // RUSAGE_CHILDREN covers children that have ended and been waited for, so it is read after the
  // run. Its peak is that of the largest child, not a sum, so smaller runs by other tests in this
  // process do not add to it.
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, kLimitKiB) << "peak resident KiB";
}

}  // namespace
