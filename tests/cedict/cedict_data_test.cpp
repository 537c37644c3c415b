// CC-CEDICT whole, as the cedict.data fixture compiled it: 500 entries drawn
// with a fixed seed, found by their characters and by their reading in every
// form, with tone numbers, without tones and with tone marks, through the
// engine's exported functions, through the filter and through `tarvik dict
// lookup`; the syllable split of 500 readings against the syllables the data
// names; a spoken word as long as its syllables together.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "tarvik/errors.h"
#include "tarvik/sound.h"
#include "tests/cedict/CedictTestSupport.h"
#include "tests/tarvik/RunTool.h"
#include "tools/dictimport/Cedict.h"
#include "tools/pinyin/Pinyin.h"
#include "tools/resdb/ResourceDbWriter.h"

namespace {

using trvtools::dictimport::CedictLine;
namespace py = trvtools::pinyin;

constexpr size_t kSample = 500;
constexpr uint32_t kSeed = 28;
const std::string kData = TARVIK_CEDICT_DATA;

bool compiled() { return trvtest::fileExists(kData + "zhen.prc") && trvtest::fileExists(kData + "cmn.prc"); }
#define REQUIRE_DATA()                                                                                      \
  if (!compiled())                                                                                          \
  GTEST_SKIP() << "no CC-CEDICT compiled in " << kData                                                      \
               << " (scripts/setup.sh fetches the data; the cedict.data fixture of a native build without " \
                  "sanitizers compiles it)"

std::vector<CedictLine> allLines() {
  std::vector<CedictLine> lines;
  std::vector<std::string> refused;
  std::string why;
  EXPECT_TRUE(trvtools::dictimport::readCedictLines(TARVIK_CEDICT_SOURCE, 0, lines, refused, why)) << why;
  return lines;
}

// The lines the dictionary holds: every one (a character beyond U+FFFF is
// stored as its two surrogates).
std::vector<CedictLine> storedLines() { return allLines(); }

// kSample different lines that pass `keep`, drawn with a fixed seed.
std::vector<const CedictLine *> sample(const std::vector<CedictLine> &lines, bool (*keep)(const CedictLine &)) {
  std::mt19937 rng(kSeed);
  std::set<size_t> taken;
  std::vector<const CedictLine *> out;
  for (size_t tries = 0; out.size() < kSample && tries < 100 * kSample; ++tries) {
    const size_t i = rng() % lines.size();
    if (keep(lines[i]) && taken.insert(i).second) out.push_back(&lines[i]);
  }
  EXPECT_EQ(out.size(), kSample);
  return out;
}

bool any(const CedictLine &) { return true; }

// The reading in the forms a user types, made from the source's text: with
// its tone numbers (and "u:" as CC-CEDICT writes ü, or v), without tones,
// with tone marks; spaced and joined. The "," and "·" of names are left out.
std::vector<std::string> typedForms(const std::string &reading) {
  std::vector<std::string> numbered, toneless, marked;
  std::istringstream words(reading);
  for (std::string w; words >> w;) {
    if (w == "," || w == "\xC2\xB7") continue;
    for (char &c : w) c = char(std::tolower(uint8_t(c)));
    numbered.push_back(w);
    toneless.push_back(w.back() >= '1' && w.back() <= '5' ? w.substr(0, w.size() - 1) : w);
  }
  std::istringstream shown(py::withToneMarks(reading));
  for (std::string w; shown >> w;)
    if (w != "," && w != "\xC2\xB7") marked.push_back(w);
  std::vector<std::string> out;
  for (const auto *forms : {&numbered, &toneless, &marked}) {
    std::string spaced, joined;
    for (const std::string &w : *forms) spaced += (spaced.empty() ? "" : " ") + w, joined += w;
    out.push_back(spaced);
    out.push_back(joined);
    if (spaced.find("u:") != std::string::npos) {
      for (size_t at; (at = spaced.find("u:")) != std::string::npos;) spaced.replace(at, 2, "v");
      out.push_back(spaced);
    }
  }
  return out;
}

// Misses, reported as the first few and a count.
struct Misses {
  std::vector<std::string> all;
  void add(std::string m) { all.push_back(std::move(m)); }
  std::string text() const {
    std::string out = std::to_string(all.size()) + " misses:";
    for (size_t i = 0; i < all.size() && i < 10; ++i) out += "\n  " + all[i];
    return out;
  }
};

struct OpenDict {
  ExtractorContext ctx{};
  OpenDict() { EXPECT_EQ(ExtractorInit(&ctx, trvtools::identifier("zhen"), nullptr, nullptr, kData.c_str()), kTrvOk); }
  ~OpenDict() { ExtractorClose(&ctx); }
};

bool isHan(const std::string &word) {
  const std::u16string u = trvtest::widen(word);
  return !u.empty() && u[0] >= 0x3000 && u[0] <= 0xFAFF;
}

TEST(CedictData, EntriesFoundByCharactersAndPinyinThroughTheEngine) {
  REQUIRE_DATA();
  const std::vector<CedictLine> lines = storedLines();
  OpenDict d;
  Misses misses;
  size_t queries = 0;
  for (const CedictLine *l : sample(lines, any)) {
    std::vector<std::string> asked = typedForms(l->pinyin);
    asked.push_back(l->simplified);
    asked.push_back(l->traditional);
    for (const std::string &q : asked) {
      ++queries;
      // What a lookup that follows the first equal secondary item finds;
      // following every equal item finds the same (the toneless and the
      // numbered keys, which sort first among equals, carry every word).
      const std::set<std::string> first = cedicttest::found(&d.ctx, q, cedicttest::Items::kFirst);
      if (!first.count(l->simplified)) misses.add(l->where + ": '" + q + "' does not find " + l->simplified);
      if (cedicttest::found(&d.ctx, q, cedicttest::Items::kEvery) != first)
        misses.add(l->where + ": '" + q + "' finds more through every equal item");
    }
    // The filter shows the keys for pinyin and the headwords for characters
    // (a headword that starts with a Latin letter, "OK绷", shows the keys).
    for (const std::string &q : {asked[1], asked[3], l->simplified}) {
      if (q == l->simplified && !isHan(q)) continue;
      if (!cedicttest::filtered(&d.ctx, q).count(l->simplified))
        misses.add(l->where + ": '" + q + "' through the filter does not show " + l->simplified);
    }
  }
  EXPECT_TRUE(misses.all.empty()) << misses.text();
  EXPECT_GT(queries, 7 * kSample);
}

TEST(CedictData, EntriesFoundThroughTheCommandLine) {
  REQUIRE_DATA();
  const std::vector<CedictLine> lines = storedLines();
  // One process answers every query, one JSON array a line.
  std::string input;
  std::vector<std::pair<std::string, std::string>> asked;  // query, the headword it must find
  for (const CedictLine *l : sample(lines, any)) {
    const std::vector<std::string> forms = typedForms(l->pinyin);
    for (const std::string &q : {l->simplified, l->traditional, forms[0], forms[3]}) {
      input += q + "\n";
      asked.emplace_back(q, l->simplified);
    }
  }
  trvtest::TempDir dir;
  const trvtest::ToolRun r = trvtest::runTarvik({"dict", "lookup", "--json", kData + "zhen.prc"},
                                                dir.write("queries.txt", trvtest::bytesOf(input)));
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  std::istringstream out(r.out);
  Misses misses;
  size_t n = 0;
  for (std::string line; std::getline(out, line); ++n) {
    ASSERT_LT(n, asked.size());
    std::set<std::string> words;
    for (const auto &e : nlohmann::json::parse(line)) words.insert(e.at("word").get<std::string>());
    if (!words.count(asked[n].second)) misses.add("'" + asked[n].first + "' does not find " + asked[n].second);
  }
  EXPECT_EQ(n, asked.size());
  EXPECT_TRUE(misses.all.empty()) << misses.text();
}

// A reading the base speaks: its words are syllables (and pauses), at most
// as many as a split holds.
bool speakable(const CedictLine &l) {
  size_t count = 0;
  for (const py::Token &t : py::readingTokens(l.pinyin)) {
    if (t.text == "," || t.text == "\xC2\xB7") continue;
    if (!t.isSyllable || !py::isSpeakable(t.syllable)) return false;
    ++count;
  }
  return count > 0 && count < TRV_SOUND_CHINESE_RESULTS;
}

struct OpenBase {
  GlobalContext ctx{};
  OpenBase() { EXPECT_EQ(sSoundInit(&ctx, trvtools::identifier("cmn"), nullptr, kData.c_str()), kTrvOk); }
  ~OpenBase() { sSoundClose(&ctx); }
  // The number of one stored syllable, looked up alone.
  int32_t number(const std::u16string &syllable) {
    int32_t n = -1;
    EXPECT_EQ(sSoundGetIndexByTextW(&ctx, reinterpret_cast<const uint16_t *>(syllable.c_str()), &n), kTrvOk);
    return n;
  }
};

std::vector<py::Syllable> syllablesOf(const std::string &reading) {
  std::vector<py::Syllable> out;
  for (const py::Token &t : py::readingTokens(reading))
    if (t.isSyllable) out.push_back(t.syllable);
  return out;
}

TEST(CedictData, EverySyllableIsInTheBaseAndTheSplitFindsTheDatasSyllables) {
  REQUIRE_DATA();
  OpenBase base;
  Misses misses;
  std::set<std::u16string> seen;
  for (const CedictLine &l : allLines())
    if (speakable(l))
      for (const py::Syllable &s : syllablesOf(l.pinyin))
        if (const std::u16string f = py::soundForm(s); seen.insert(f).second && base.number(f) < 0)
          misses.add(l.where + ": the syllable of '" + l.pinyin + "' is not in the base");
  EXPECT_EQ(int32_t(seen.size()), base.ctx.wordCount);

  const std::vector<CedictLine> lines = storedLines();
  for (const CedictLine *l : sample(lines, speakable)) {
    const std::vector<py::Syllable> syllables = syllablesOf(l->pinyin);
    std::vector<int32_t> want;
    for (const py::Syllable &s : syllables) want.push_back(base.number(py::soundForm(s)));
    want.resize(TRV_SOUND_CHINESE_RESULTS, -1);
    std::u16string text = py::soundText(syllables);
    std::vector<int32_t> got(TRV_SOUND_CHINESE_RESULTS, -1);
    const uint16_t *t = reinterpret_cast<const uint16_t *>(text.c_str());
    if (sSoundSearchChinese(&base.ctx, t, got.data(), 0) != 1 || got != want)
      misses.add(l->where + ": '" + l->pinyin + "' does not split into its syllables");
    int32_t number = -1;
    EXPECT_EQ(sSoundTestWordW(&base.ctx, t, &number), kTrvOk);
    if (number != base.ctx.wordCount) misses.add(l->where + ": '" + l->pinyin + "' is no syllable sequence");
  }
  EXPECT_TRUE(misses.all.empty()) << misses.text();
}

TEST(CedictData, ASpokenWordIsItsSyllablesInTurn) {
  REQUIRE_DATA();
  trvtest::TempDir dir;
  const std::string base = kData + "cmn.prc", dict = kData + "zhen.prc";
  const struct {
    const char *word, *reading;
  } kWords[] = {{"你好", "ni3 hao3"}, {"中华人民共和国", "Zhong1 hua2 Ren2 min2 Gong4 he2 guo2"}};
  OpenBase b;
  for (const auto &w : kWords) {
    const trvtest::ToolRun said =
        trvtest::runTarvik({"sound", "say", "--dict", dict, base, w.word, "-o", dir.path() + "w.wav"});
    ASSERT_EQ(said.status, 0) << said.err;
    const std::string wav = trvtest::readFile(dir.path() + "w.wav");
    // Pinyin gives the same sound without the dictionary.
    const trvtest::ToolRun typed = trvtest::runTarvik({"sound", "say", base, w.reading, "-o", dir.path() + "p.wav"});
    ASSERT_EQ(typed.status, 0) << typed.err;
    EXPECT_EQ(trvtest::readFile(dir.path() + "p.wav"), wav) << w.word;
    // A 44-byte header and the samples of every syllable, one after another.
    size_t samples = 0;
    for (const py::Syllable &s : syllablesOf(w.reading)) {
      const int32_t n = b.number(py::soundForm(s));
      const trvtest::ToolRun one =
          trvtest::runTarvik({"sound", "say", base, "-n", std::to_string(n), "-o", dir.path() + "s.wav"});
      ASSERT_EQ(one.status, 0) << one.err;
      samples += trvtest::readFile(dir.path() + "s.wav").size() - 44;
    }
    EXPECT_EQ(wav.size(), 44 + samples) << w.word;
  }
}

}  // namespace
