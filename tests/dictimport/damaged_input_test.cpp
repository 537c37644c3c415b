// Damaged inputs, as byte-flipping found them: text that is not UTF-8 is
// refused before it is cut into pieces (a run of continuation bytes once
// made the cutting loop for ever), and data cut short is damage in both
// importers, never a quiet import of what is left.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dictimport/ImportTestSupport.h"

namespace {

using namespace trvtools::dictimport;
using trvtools::dictc::DictPiece;
using trvtools::dictc::DictSource;

// Every piece holds 1 to 255 bytes, the pieces give back the text, and none
// ends inside a character of text that is UTF-8.
void expectCut(const std::vector<DictPiece> &pieces, const std::string &text, const char *name) {
  std::string joined;
  for (const DictPiece &p : pieces) {
    EXPECT_GE(p.text.size(), 1u) << name;
    EXPECT_LE(p.text.size(), 255u) << name;
    if (detail::checkText(text).empty()) {
      EXPECT_EQ(detail::checkText(p.text), "") << name << ": a piece ends inside a character";
    }
    joined += p.text;
  }
  EXPECT_EQ(joined, text) << name;
}

TEST(ImportPieces, EveryCutMovesOnAndKeepsCharactersWhole) {
  const std::string e3 = "\xE2\x82\xAC";  // three bytes
  struct Case {
    const char *name;
    std::string before;  // already in the last piece, of the same style
    std::string text;
  };
  const Case kCases[] = {
      {"a two-byte character across the 255th byte", "", std::string(254, 'a') + "\xC3\xA4" + "b"},
      {"a three-byte character ending at the 255th byte", "", std::string(252, 'a') + e3 + "b"},
      {"a three-byte character starting at the 255th byte", "", std::string(254, 'a') + e3},
      {"a piece with one byte of room left", std::string(254, 'x'), e3 + "yz"},
      {"continuation bytes only", "", std::string(600, '\x80')},
      {"a run of continuation bytes after a first byte", "", "a" + std::string(300, '\xBF') + "b"},
      {"a run after a piece with room", "abc", "d" + std::string(300, '\x80')},
  };
  for (const Case &c : kCases) {
    std::vector<DictPiece> pieces;
    if (!c.before.empty()) pieces.push_back({kTranslation, c.before});
    detail::appendText(pieces, kTranslation, c.text);
    expectCut(pieces, c.before + c.text, c.name);
  }
}

std::string gzipped(const trvtest::TempDir &dir, const std::string &stem) {
  const std::string plain = dir.path() + stem + ".dict";
  dir.write(stem + ".dict.dz", importtest::bytes(importtest::gzip(trvtest::readFile(plain), false)));
  std::filesystem::remove(plain);
  return dir.path() + stem + ".dict.dz";
}

TEST(ImportDamage, TextThatIsNotUtf8IsRefusedBeforeItIsCut) {
  const std::string run = "x" + std::string(300, '\x80');  // 255 and more continuation bytes after a first byte
  trvtest::TempDir dir;
  const std::string index = trvtest::writeDictd(dir, "d", {{"good", "good\ngut\n"}, {"bad", "bad\n" + run + "\n"}});
  importtest::StarDictWriter star;
  star.types = "m";
  const std::string htmlIfo = [&] {
    importtest::StarDictWriter html;
    html.types = "h";
    return html.write(dir, "h", {{"good", "<b>gut</b>"}, {"bad", "<i>" + run + "</i>"}});
  }();
  const std::string ifo = star.write(dir, "s", {{"good", "gut"}, {"bad", run}});
  struct Case {
    std::string input, refusal;
  };
  const Case kCases[] = {
      {index, "d.index:1: invalid UTF-8 at byte 5"},
      {ifo, "s.idx:2: invalid UTF-8 at byte 1"},
      {htmlIfo, "h.idx:2: invalid UTF-8 at byte 4"},
  };
  for (const Case &c : kCases) {
    DictSource s;
    ImportReport report;
    std::string error;
    ASSERT_TRUE(importDictionary(c.input, {}, s, report, &error)) << error;
    EXPECT_EQ(report.refused, std::vector<std::string>{c.refusal});
    ASSERT_EQ(s.entries.size(), 1u) << c.input;
    EXPECT_EQ(s.entries[0].word, "good");
  }
}

// A data file cut short: the gzip stream without its end (its trailer, or
// more), a plain dictd or StarDict data file cut inside its last article.
TEST(ImportDamage, DataCutShortFailsTheImport) {
  trvtest::TempDir dir;
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<importtest::StarDictWord> words;
  for (int i = 0; i < 10; ++i) {
    const std::string w = "word" + std::to_string(i);
    entries.push_back({w, w + "\ntranslation " + std::to_string(i) + "\n"});
    words.push_back({w, "translation " + std::to_string(i)});
  }
  importtest::StarDictWriter star;
  star.types = "m";
  const std::string dictdPlain = trvtest::writeDictd(dir, "dp", entries);
  const std::string dictdGzip = trvtest::writeDictd(dir, "dg", entries);
  const std::string dictdGzipData = gzipped(dir, "dg");
  const std::string starPlain = star.write(dir, "sp", words);
  star.dict = 2;
  const std::string starGzip = star.write(dir, "sg", words);
  const size_t gzipSize = std::filesystem::file_size(dictdGzipData);
  const size_t starGzipSize = std::filesystem::file_size(dir.path() + "sg.dict.dz");
  struct Case {
    const char *name;
    std::string input, file;
    size_t size;
    const char *error;
  };
  const Case kCases[] = {
      {"dictd: the gzip trailer cut", dictdGzip, dictdGzipData, gzipSize - 8, "dg.dict.dz: corrupt or truncated gzip"},
      {"dictd: the gzip length cut", dictdGzip, dictdGzipData, gzipSize - 2, "dg.dict.dz: corrupt or truncated gzip"},
      {"dictd: plain data cut", dictdPlain, dir.path() + "dp.dict", 50, "dp.index:"},
      {"StarDict: the gzip trailer cut", starGzip, dir.path() + "sg.dict.dz", starGzipSize - 8,
       "sg.dict.dz: corrupt or truncated gzip"},
      {"StarDict: plain data cut", starPlain, dir.path() + "sp.dict", 50,
       "sp.idx:4: the article lies past the end of sp.dict (50 bytes; cut short?)"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    DictSource s;
    ImportReport report;
    std::string error;
    const std::string whole = trvtest::readFile(c.file);
    ASSERT_TRUE(importDictionary(c.input, {}, s, report, &error)) << error;
    EXPECT_EQ(s.entries.size(), 10u);
    std::filesystem::resize_file(c.file, c.size);
    EXPECT_FALSE(importDictionary(c.input, {}, s, report, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    std::filesystem::remove(c.file);
    dir.write(std::filesystem::path(c.file).filename().string(), importtest::bytes(whole));
  }
}

// The limits of one entry at their edge: a StarDict field whose size runs
// one byte past its article, a dictd article of exactly as many pieces as a
// translation holds (20479) and of one more.
TEST(ImportDamage, EntriesAtTheirLimits) {
  trvtest::TempDir dir;
  importtest::StarDictWriter star;
  star.types = "Wm";  // a sized field, then text to the article's end
  const std::string ifo = star.write(dir, "f", {{"fits", importtest::be(3, 4) + "abc" + "hi"},
                                                {"over", importtest::be(6, 4) + "abc" + "hi"}});
  std::string body(1, 'w');  // the headword line: one piece; each line after it two
  for (int i = 0; i < 10239; ++i) body += "\nx";
  const std::string index = trvtest::writeDictd(dir, "d", {{"w", body + "\n"}, {"v", "v\nx [y]" + body.substr(3) + "\n"}});
  struct Case {
    std::string input;
    size_t entries;
    std::vector<std::string> refused;
  };
  const Case kCases[] = {
      {ifo, 1, {"f.idx:2: field 1 runs past the article"}},
      {index, 1, {"d.index:1: 20480 pieces; a translation holds at most 20479"}},
  };
  for (const Case &c : kCases) {
    DictSource s;
    ImportReport report;
    std::string error;
    ASSERT_TRUE(importDictionary(c.input, {}, s, report, &error)) << error;
    EXPECT_EQ(s.entries.size(), c.entries) << c.input;
    EXPECT_EQ(report.refused, c.refused) << c.input;
  }
}

// What the text checks take and refuse, at each edge of UTF-8 that the
// engine can store: the shortest forms, the surrogates, the plane's end,
// and a headword's length.
TEST(ImportPieces, TextChecksAtTheirEdges) {
  struct Case {
    const char *name;
    std::string text;
    bool ok;
  };
  const Case kCases[] = {
      {"U+0080, the first two-byte form", "\xC2\x80", true},
      {"an overlong two-byte form", "\xC1\xBF", false},
      {"U+0800, the first three-byte form", "\xE0\xA0\x80", true},
      {"an overlong three-byte form", "\xE0\x9F\xBF", false},
      {"U+D7FF, before the surrogates", "\xED\x9F\xBF", true},
      {"U+D800, the first surrogate", "\xED\xA0\x80", false},
      {"U+DFFF, the last surrogate", "\xED\xBF\xBF", false},
      {"U+FFFF, the plane's last", "\xEF\xBF\xBF", true},
      {"a sequence cut at the end", "a\xE2\x82", false},
  };
  for (const Case &c : kCases) EXPECT_EQ(detail::checkText(c.text).empty(), c.ok) << c.name;
  EXPECT_EQ(detail::checkWord(std::string(1023, 'w')), "");
  EXPECT_EQ(detail::checkWord(std::string(1024, 'w')), "a headword of 1024 bytes; at most 1023");
}

}  // namespace
