// tarvik dict build where a build can lose data or mislead: a table as a
// user writes one (a byte-order mark, several columns, text beyond the code
// page), an output that is one of the inputs, a pair build that fails
// half-way, and a packed word list cut short in a built dictionary.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tarvik/RunTool.h"
#include "tests/testsupport/TestSupport.h"

namespace {

using trvtest::bytesOf;
using trvtest::readFile;
using trvtest::runTarvik;
using trvtest::ToolRun;
using trvtest::writeDictd;

std::vector<std::string> filesIn(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DictBuildTable, ArticlesOfATableAsAUserWritesIt) {
  const trvtest::TempDir dir;
  // An editor's byte-order mark, and a line of three columns.
  const std::string tsv = dir.write("t.tsv", bytesOf("\xEF\xBB\xBF" "Apfel\tapple\tfruit\nHaus\thouse\n"));
  const std::string dict = dir.path() + "out/deen.prc";
  const ToolRun build = runTarvik({"dict", "build", "-q", tsv, "-o", dict, "-l", "germ"});
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(runTarvik({"dict", "list", dict}).out, "0\tApfel\n1\tHaus\n");
  const ToolRun look = runTarvik({"dict", "lookup", "--json", dict, "Apfel"});
  ASSERT_EQ(look.status, 0) << look.err;
  // The headword line opens the article, and each column has a line of its own.
  EXPECT_EQ(nlohmann::json::parse(look.out)[0]["definition"], "Apfel\napple\nfruit") << look.out;

  // Text a single-byte dictionary cannot hold: the message says how to keep it.
  const std::string cjk = dir.write("c.tsv", bytesOf("水\twater\n"));
  const ToolRun single = runTarvik({"dict", "build", "-q", cjk, "-o", dir.path() + "out/jaen.prc"});
  EXPECT_EQ(single.status, 1);
  EXPECT_NE(single.err.find("U+6C34"), std::string::npos) << single.err;
  EXPECT_NE(single.err.find("-u"), std::string::npos) << single.err;
  EXPECT_EQ(runTarvik({"dict", "build", "-q", "-u", cjk, "-o", dir.path() + "out/jaen.prc"}).status, 0);
}

// A FreeDict database's entries for readers (maintainer, edition, licence)
// are kept as the dictionary's information texts.
TEST(DictBuildDictd, DatabaseEntriesBecomeInformationTexts) {
  const trvtest::TempDir dir;
  const std::string index =
      writeDictd(dir, "freedict-eng-deu",
                 {{"00databaseshort", "English - German test ver. 0.1\n"},
                  {"00databaseinfo", "English - German test\n\nMaintainer: Some One\n\nEdition: 0.1\n"},
                  {"00databaseurl", "https://example.org/\n"},
                  {"00databaseutf8", "\n"},
                  {"house", "house\nHaus\n"}});
  const std::string dict = dir.path() + "ende.prc";
  ASSERT_EQ(runTarvik({"dict", "build", "-q", index, "-o", dict}).status, 0);
  const ToolRun info = runTarvik({"dict", "info", dict});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char *text : {"information texts:  3\n", "  short\n    English - German test ver. 0.1\n",
                           "    Maintainer: Some One\n", "    Edition: 0.1\n", "  url\n    https://example.org/\n"})
    EXPECT_NE(info.out.find(text), std::string::npos) << text << "\n" << info.out;
}

// An output that is an input, by any name, is refused before anything is
// written (status 5), and the input stays as it was.
TEST(DictBuildOutput, NeverWritesOverAnInput) {
  const trvtest::TempDir dir;
  const std::string jsonl = dir.write("src.prc", bytesOf("{\"word\": \"a\", \"pieces\": [[3, \"b\"]]}\n"));
  const std::string index = writeDictd(dir, "freedict-eng-deu", {{"house", "house\nHaus\n"}});
  const std::string data = dir.path() + "freedict-eng-deu.dict";
  dir.mkdir("links");
  ASSERT_EQ(symlink(jsonl.c_str(), (dir.path() + "links/sym.prc").c_str()), 0);
  ASSERT_EQ(link(data.c_str(), (dir.path() + "links/ende.prc").c_str()), 0);
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string input;
  };
  const Case kCases[] = {
      {"the source itself", {jsonl, "-o", jsonl}, jsonl},
      {"the source by another path", {jsonl, "-o", dir.path() + "links/../src.prc"}, jsonl},
      {"a symbolic link to the source", {jsonl, "-o", dir.path() + "links/sym.prc"}, jsonl},
      {"a hard link to the text beside the index", {index, "--dir", dir.path() + "links"}, data},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string before = readFile(c.input);
    std::vector<std::string> args{"dict", "build", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun r = runTarvik(args);
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(c.input), before);
  }
  EXPECT_EQ(filesIn(dir.path() + "links"), (std::vector<std::string>{"ende.prc", "sym.prc"}));
}

// The soft file-size limit of this process and its children, for a scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

// A pair build that fails after the first file is written leaves the old
// pair as it was, and no file of its own: the second file too big for the
// file-size limit, or its name taken by a folder (the rename fails after
// the first file was renamed, which is put back).
TEST(DictBuildPair, AFailedPairBuildLeavesTheOldPair) {
  const trvtest::TempDir dir;
  auto sources = [&](const std::string &stem, size_t articles) {
    std::vector<std::pair<std::string, std::string>> en{{"house", "house\nHaus\n"}}, de;
    uint32_t seed = 7;
    for (size_t i = 0; i < articles; ++i) {
      std::string text;
      for (int k = 0; k < 400; ++k) text += char('a' + (seed = seed * 1103515245u + 12345u) % 26);
      de.push_back({"w" + std::to_string(i), "w" + std::to_string(i) + "\n" + text + "\n"});
    }
    return std::pair{writeDictd(dir, stem + "/freedict-eng-deu", en), writeDictd(dir, stem + "/freedict-deu-eng", de)};
  };
  const auto [oldEn, oldDe] = sources("old", 1);
  const auto [newEn, newDe] = sources("new", 400);
  // The sizes of the new pair, built where nothing is in the way.
  const ToolRun sizes = runTarvik({"dict", "build", "-q", newEn, newDe, "--dir", dir.path() + "sizes"});
  ASSERT_EQ(sizes.status, 0) << sizes.err;
  const size_t first = std::filesystem::file_size(dir.path() + "sizes/ende.prc");
  const size_t second = std::filesystem::file_size(dir.path() + "sizes/deen.prc");
  ASSERT_LT(first + 4096, second);

  struct Case {
    const char *name;
    bool limited, folder;
    const char *reason;
  };
  const Case kCases[] = {
      {"the second file reaches the file-size limit", true, false, "File too large"},
      {"the second file's name is a folder", false, true, "deen.prc"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.path() + "out-" + (c.limited ? "limit" : "folder") + "/";
    ASSERT_EQ(runTarvik({"dict", "build", "-q", oldEn, oldDe, "--dir", out}).status, 0);
    const std::string oldFirst = readFile(out + "ende.prc"), oldSecond = readFile(out + "deen.prc");
    if (c.folder) {
      std::filesystem::remove(out + "deen.prc");
      std::filesystem::create_directory(out + "deen.prc");
      std::filesystem::create_directory(out + "deen.prc/inside");  // a folder that is not empty
    }
    ToolRun r;
    {
      const FileSizeLimit limit(c.limited ? rlim_t(first + 1024) : RLIM_INFINITY);
      r = runTarvik({"dict", "build", "-q", newEn, newDe, "--dir", out});
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(readFile(out + "ende.prc"), oldFirst) << "the first file was replaced";
    if (!c.folder) {
      EXPECT_EQ(readFile(out + "deen.prc"), oldSecond);
    }
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"deen.prc", "ende.prc"}));
  }
}

// A built dictionary whose packed word list ends before its deflate stream
// does (the list resource cut, the file otherwise whole): `fuzzy` says the
// dictionary is damaged (status 4) rather than answering from what is left.
TEST(DictBuildDamage, AWordListCutShortIsDamage) {
  const trvtest::TempDir dir;
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 3000; ++i) {
    const std::string w = "w" + std::to_string(i * 7919 % 100000) + "zebra";
    entries.push_back({w, w + "\nx\n"});
  }
  const std::string index = writeDictd(dir, "freedict-eng-deu", entries);
  const std::string dict = dir.path() + "out/ende.prc";
  ASSERT_EQ(runTarvik({"dict", "build", "-q", index, "-o", dict, "--word-list"}).status, 0);
  const ToolRun whole = runTarvik({"dict", "fuzzy", dict, "w1zebra"});
  ASSERT_EQ(whole.status, 0) << whole.err;

  // The same file with the "WLST" resources' bytes cut to half.
  const std::string image = readFile(dict);
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(image[at + size_t(i)]);
    return v;
  };
  const uint32_t count = be(76, 2);
  std::vector<std::pair<uint32_t, uint16_t>> keys;
  std::vector<std::string> bodies;
  size_t wordList = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = 78 + 10 * i;
    const uint32_t from = be(e + 6, 4), to = i + 1 < count ? be(e + 16, 4) : uint32_t(image.size());
    keys.push_back({be(e, 4), uint16_t(be(e + 4, 2))});
    bodies.push_back(image.substr(from, to - from));
    if (keys.back().first == trvtools::fourcc("WLST")) wordList += bodies.back().size();
  }
  ASSERT_GT(wordList, 100u);
  trvtools::ResourceDbWriter w(image.substr(0, image.find('\0')), be(60, 4), be(64, 4));
  size_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (keys[i].first == trvtools::fourcc("WLST")) {
      if (kept >= wordList / 2) continue;
      bodies[i].resize(std::min(bodies[i].size(), wordList / 2 - kept));
      kept += bodies[i].size();
    }
    w.add(keys[i].first, keys[i].second, std::string_view(bodies[i]));
  }
  std::string error;
  ASSERT_TRUE(w.writeFile(dict, &error)) << error;
  // Only a description reads the packed list whole; the searches walk the word list.
  const ToolRun cut = runTarvik({"dict", "info", dict});
  EXPECT_EQ(cut.status, 4) << cut.out << cut.err;
  EXPECT_NE(cut.err.find("packed word list"), std::string::npos) << cut.err;
}

}  // namespace
