// Filters: the character classes of both filters, the state they store,
// and the switch between the two lists of real dictionaries: Japanese from
// FreeDict (readings as the main list, written forms in the secondary
// index) and a small Chinese sample (Han headwords, pinyin keys).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tarvik/collation.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tests/decoder/DictFixture.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/dictc/DictCompiler.h"
#include "tools/dictd/DictdReader.h"

namespace {

using trvtest::units;
using trvtest::widen;

using namespace trvtools::dictc;
using trvtools::identifier;

const uint16_t *p16(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }

struct Compiled {
  trvtest::TempDir dir;
  ExtractorContext ctx{};
  ~Compiled() { ExtractorClose(&ctx); }
  void open(const DictSource &s, TranslationCallback cb = nullptr, void *data = nullptr) {
    DictBuild build;
    std::string error;
    ASSERT_TRUE(compileDictionary(s, DictOptions{}, build, &error)) << error;
    ASSERT_TRUE(writeDictionaries(dir.path(), build, &error)) << error;
    ASSERT_EQ(ExtractorInit(&ctx, identifier(s.id.c_str()), cb, data, dir.path().c_str()), kTrvOk);
  }
};

// Han headwords with their pinyin in the secondary index.
DictSource chineseSample() {
  const std::pair<const char *, const char *> kWords[] = {
      {"中国", "zhongguo"}, {"中文", "zhongwen"}, {"你好", "nihao"},    {"学生", "xuesheng"}, {"老师", "laoshi"},
      {"朋友", "pengyou"},  {"北京", "beijing"},  {"上海", "shanghai"}, {"谢谢", "xiexie"},   {"再见", "zaijian"},
      {"汉字", "hanzi"},    {"日本", "riben"},    {"时事", "shishi"},   {"事实", "shishi"},   {"你们", "nimen"},
  };
  DictSource s;
  s.id = "zhen";
  s.language = "chin";
  s.unicode = true;
  std::map<std::string, std::vector<std::string>> keys;
  for (const auto &[han, pinyin] : kWords) {
    s.entries.push_back({han, {{3, std::string("meaning of ") + pinyin}}, {}, ""});
    keys[pinyin].push_back(han);
  }
  for (const auto &[key, words] : keys) s.secondary.push_back(DictSecondaryItem::of(key, words));
  return s;
}

TEST(Filters, CharacterClassesOfBothFilters) {
  Compiled zh;
  zh.open(chineseSample());
  ExtractorContext &ctx = zh.ctx;
  const int32_t keep = -1;  // the current state
  const struct {
    const char16_t *text;
    int32_t japanese, chinese;
  } kCases[] = {
      {u"", keep, keep},
      {u"\u3042", 0, 0},        // hiragana a: kana; in the CJK range for Chinese
      {u"\u30A2\u30FE", 0, 0},  // katakana
      {u"\u3041", keep, 0},     // small a: below the kana class
      {u"\u30FF", keep, 0},     // past it
      {u"\u6F22", 1, 0},        // Han
      {u"\u3100", 1, 0},        // first unit of class B
      {u"\uFAFF", 1, 0},        // last unit of class B
      {u"\uFB00", keep, keep},  // past both ranges, no collation mass
      {u"123", keep, 1},        // digits: passed over by the Japanese filter, known to the collation
      {u"1a", 0, 1},            // the letter decides
      {u"ni", 0, 1},
      {u"\u0007", keep, keep},        // no class, no collation mass
      {u"\u6F22\u304B\u306A", 1, 0},  // only the first classified unit counts
      {u"\u304B\u306A\u6F22", 0, 0},
      {u"\u0007\u00B6\u6F22", 1, 0},  // units of neither class first
      {u"\u0007\u6F22", 1, 0},
      {u"\t\u6F22", keep, keep},  // a TAB ends the text
      {u"\u0007\t12", keep, keep},
  };
  for (int32_t current : {0, 1, 5}) {
    ASSERT_EQ(ExtractorSetFilterState(&ctx, &current), kTrvOk);
    for (const auto &c : kCases) {
      const std::u16string t = c.text;
      EXPECT_EQ(ExtrctorDoFilterForJapanese(&ctx, p16(t)), c.japanese == keep ? current : c.japanese)
          << testing::PrintToString(t) << " from " << current;
      EXPECT_EQ(ExtrctorDoFilterForChinese(&ctx, p16(t)), c.chinese == keep ? current : c.chinese)
          << testing::PrintToString(t) << " from " << current;
      EXPECT_EQ(+ctx.filterState, current);  // not stored
    }
  }
  EXPECT_EQ(ExtractorSetFilterState(nullptr, nullptr), kTrvErrNullContext);
  EXPECT_EQ(ExtractorSetFilterState(&ctx, nullptr), kTrvErrNullArgument);
  EXPECT_EQ(ExtractorDoFilter(nullptr, p16(u"a"), nullptr), kTrvErrNullContext);
}

TEST(Filters, StoreTheStateOnlyForTheirLanguages) {
  // A dictionary of another language is never switched.
  dicttest::Dict d;
  d.entries.push_back({"ant", {{3, "a"}}, false});
  dicttest::Opened o;
  ASSERT_EQ(o.open(d), kTrvOk);
  int32_t changed = 7;
  ASSERT_EQ(ExtractorDoFilter(&o.ctx, p16(u"\u6F22"), &changed), kTrvOk);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(+o.ctx.filterState, 0);
  // A Chinese one is, and reports a change only when there is one.
  Compiled zh;
  zh.open(chineseSample());
  const struct {
    const char16_t *text;
    int32_t state, changed;
  } kSteps[] = {{u"ni", 1, 1}, {u"ni", 1, 0}, {u"123", 1, 0}, {u"\u4F60", 0, 1}, {u"\u4F60", 0, 0}, {nullptr, 0, 0}};
  for (const auto &s : kSteps) {
    const std::u16string t = s.text ? s.text : u"";
    ASSERT_EQ(ExtractorDoFilter(&zh.ctx, s.text ? p16(t) : nullptr, &changed), kTrvOk);
    EXPECT_EQ(+zh.ctx.filterState, s.state) << testing::PrintToString(t);
    EXPECT_EQ(changed, s.changed) << testing::PrintToString(t);
  }
  EXPECT_EQ(ExtractorDoFilter(&zh.ctx, p16(u"ni"), nullptr), kTrvOk);
}

// The delivered translation's word, to tell which word a request decoded.
struct Started {
  std::vector<std::u16string> words;
};
int recordStart(ExtractorContext *ctx, const void *text, int32_t code) {
  if (code == TRV_TRANSLATION_START)
    static_cast<Started *>(ctx->callbackData)->words.push_back(units(static_cast<const uint16_t *>(text)));
  return 0;
}

TEST(Filters, ChineseSampleSwitchesBetweenItsLists) {
  Started started;
  Compiled zh;
  zh.open(chineseSample(), recordStart, &started);
  ExtractorContext &ctx = zh.ctx;
  uint32_t count = 0;
  ASSERT_EQ(ExtractorGetNumberOfWords(&ctx, &count), kTrvOk);
  EXPECT_EQ(count, 15u);
  const uint16_t *w = nullptr;
  // Pinyin shows the keys.
  ASSERT_EQ(ExtractorDoFilter(&ctx, p16(u"shi"), nullptr), kTrvOk);
  ASSERT_EQ(ExtractorGetNumberOfWords(&ctx, &count), kTrvOk);
  EXPECT_EQ(count, 14u);
  ASSERT_EQ(ExtractorGetWordByTextW(&ctx, p16(u"shi"), 0, &w), kTrvOk);
  EXPECT_EQ(units(w), u"shishi");
  int32_t values = 0, word = -1;
  ASSERT_EQ(ExtractorGetCurrentSI(&ctx, nullptr, nullptr, &values), kTrvOk);
  EXPECT_EQ(values, 2);
  std::set<std::u16string> han;
  for (int32_t v = 0; v < values; ++v) {
    ASSERT_EQ(ExtractorGetCurrentSIValue(&ctx, v, &word), kTrvOk);
    const uint16_t *h = nullptr;
    ASSERT_EQ(ExtractorGetWordByIndexW(&ctx, word, 4, &h), kTrvOk);  // type 4: the main list
    han.insert(units(h));
  }
  EXPECT_EQ(han, (std::set<std::u16string>{u"\u65F6\u4E8B", u"\u4E8B\u5B9E"}));
  // Han shows the headwords.
  ASSERT_EQ(ExtractorDoFilter(&ctx, p16(u"\u5317"), nullptr), kTrvOk);
  EXPECT_EQ(+ctx.filterState, 0);
  ASSERT_EQ(ExtractorGetWordByTextW(&ctx, p16(u"\u5317\u4EAC"), 0, &w), kTrvOk);
  EXPECT_EQ(units(w), u"\u5317\u4EAC");
}

// Up to `limit` readings of the FreeDict Japanese-English data, each with
// the written forms its article lists (those with a kanji).
bool japaneseSource(DictSource &s, size_t limit, std::string &why) {
  const std::string index = "/usr/share/dictd/freedict-jpn-eng.index",
                    dict = "/usr/share/dictd/freedict-jpn-eng.dict.dz";
  if (!std::filesystem::exists(index)) {
    why = "FreeDict Japanese-English is not installed";
    return false;
  }
  trvtools::dictd::Database db;
  if (!trvtools::dictd::readDatabase(index, dict, db, why, 12000)) return false;
  auto isKana = [](char16_t u) { return u >= 0x3041 && u <= 0x30FE; };
  auto isKanji = [](char16_t u) { return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF); };
  std::map<std::string, std::set<std::string>> forms;  // written form -> readings
  std::set<std::string> seen;
  s.id = "jaen";
  s.language = "japa";
  s.unicode = true;
  for (const auto &a : db.articles) {
    const std::u16string h = widen(a.headword);
    if (h.empty() || !std::all_of(h.begin(), h.end(), isKana) || !seen.insert(a.headword).second) continue;
    const size_t eol = a.text.find('\n');
    const std::string first = a.text.substr(0, eol);
    std::string rest = eol == std::string::npos ? "" : a.text.substr(eol + 1);
    std::replace(rest.begin(), rest.end(), '\n', ' ');
    size_t cut = std::min<size_t>(rest.size(), 200);
    while (cut > 0 && cut < rest.size() && (uint8_t(rest[cut]) & 0xC0) == 0x80) --cut;
    s.entries.push_back({a.headword, {{3, rest.substr(0, cut)}}, {}, ""});
    for (size_t at = 0; at < first.size();) {
      size_t end = first.find(", ", at);
      if (end == std::string::npos) end = first.size();
      std::string item = first.substr(at, end - at);
      at = end + 2;
      item = item.substr(0, item.find(" /"));
      const std::u16string u = widen(item);
      if (!u.empty() && u[0] != u'(' && u[0] != u' ' && std::any_of(u.begin(), u.end(), isKanji) &&
          u.find(u' ') == std::u16string::npos && u.size() <= 24)
        forms[item].insert(a.headword);
    }
    if (s.entries.size() == limit) break;
  }
  for (const auto &[form, readings] : forms)
    s.secondary.push_back(DictSecondaryItem::of(form, std::vector<std::string>(readings.begin(), readings.end())));
  return true;
}

TEST(Filters, JapaneseFromFreeDictSwitchesBetweenReadingsAndWrittenForms) {
  DictSource source;
  std::string why;
  if (!japaneseSource(source, 3000, why)) GTEST_SKIP() << why;
  ASSERT_GT(source.entries.size(), 1000u);
  ASSERT_GT(source.secondary.size(), 500u);
  Started started;
  Compiled ja;
  ja.open(source, recordStart, &started);
  ExtractorContext &ctx = ja.ctx;
  std::map<std::u16string, std::set<std::u16string>> readingsOf;
  for (const DictSecondaryItem &i : source.secondary)
    for (const std::string &r : i.words) readingsOf[widen(i.text)].insert(widen(r));

  // Kana: the readings, the main list.
  const std::u16string reading = widen(source.entries[source.entries.size() / 2].word);
  int32_t changed = 0;
  ASSERT_EQ(ExtractorDoFilter(&ctx, p16(reading), &changed), kTrvOk);
  EXPECT_EQ(+ctx.filterState, 0);
  EXPECT_EQ(changed, 0);
  const uint16_t *w = nullptr;
  ASSERT_EQ(ExtractorGetWordByTextW(&ctx, p16(reading), 0, &w), kTrvOk);
  EXPECT_EQ(units(w), reading);

  // Kanji: the written forms. Every one is found by its text (or an equal
  // one: kana of both kinds collate alike) and leads to its readings.
  const auto kanjiFirst = std::find_if(source.secondary.begin(), source.secondary.end(),
                                       [](const DictSecondaryItem &i) { return uint8_t(i.text[0]) >= 0xE4; });
  ASSERT_NE(kanjiFirst, source.secondary.end());
  const std::u16string form = widen(kanjiFirst->text);
  ASSERT_EQ(ExtractorDoFilter(&ctx, p16(form), &changed), kTrvOk);
  EXPECT_EQ(+ctx.filterState, 1);
  EXPECT_EQ(changed, 1);
  uint32_t count = 0;
  ASSERT_EQ(ExtractorGetNumberOfWords(&ctx, &count), kTrvOk);
  EXPECT_EQ(count, source.secondary.size());
  for (const auto &entry : readingsOf) {
    const std::u16string &text = entry.first;
    ASSERT_EQ(ExtractorGetWordByTextW(&ctx, p16(text), 0, &w), kTrvOk);
    const std::u16string found = units(w);
    ASSERT_EQ(int16_t(StrWCMP(w, p16(text), ctx.compareTable)), 0) << testing::PrintToString(text);
    int32_t values = 0, item = -1, word = -1;
    ASSERT_EQ(ExtractorGetCurrentSI(&ctx, &item, nullptr, &values), kTrvOk);
    std::set<std::u16string> got;
    for (int32_t v = 0; v < values; ++v) {
      ASSERT_EQ(ExtractorGetCurrentSIValue(&ctx, v, &word), kTrvOk);
      const uint16_t *h = nullptr;
      ASSERT_EQ(ExtractorGetWordByIndexW(&ctx, word, 4, &h), kTrvOk);
      got.insert(units(h));
    }
    ASSERT_EQ(got, readingsOf[found]) << testing::PrintToString(found);
  }
  // By number the items come in collation order; with type 1 the first
  // reading's translation is delivered.
  std::u16string previous;
  for (int32_t i = 0; i < int32_t(count); i += 7) {
    ASSERT_EQ(ExtractorGetWordByIndexW(&ctx, i, 0, &w), kTrvOk);
    const std::u16string text = units(w);
    EXPECT_LE(int16_t(StrWCMP(p16(previous), p16(text), ctx.compareTable)), 0);
    previous = text;
    started.words.clear();
    ASSERT_EQ(ExtractorGetWordByIndexW(&ctx, i, 1, &w), kTrvOk);
    ASSERT_EQ(started.words.size(), 1u);
    EXPECT_TRUE(readingsOf[text].count(started.words[0])) << testing::PrintToString(text);
    EXPECT_EQ(w, ctx.wordW);
  }
  // The quick-access operations use the secondary points.
  const int32_t points = int32_t(ctx.secondaryQuickCount & 0xFFFF);
  ASSERT_GT(points, 2);
  for (int32_t k = 0; k < points; ++k) {
    int32_t number = -1;
    uint16_t text[9];
    ASSERT_EQ(ExtractorQAGetItemIndex(&ctx, k, &number), kTrvOk);
    ASSERT_EQ(ExtractorQAGetItemTextW(&ctx, k, text, sizeof text), kTrvOk);
    ASSERT_EQ(ExtractorJumpByQAIndex(&ctx, k, 0), kTrvOk);
    ASSERT_EQ(ExtractorDecodeNextWordW(&ctx, 0, &w), kTrvOk);
    EXPECT_EQ(+ctx.secondaryIndex, number);
    EXPECT_EQ(units(w).substr(0, 8), units(text));
    ASSERT_EQ(ExtractorQAGoToNearest(&ctx, nullptr, number, 2), kTrvOk);
    ASSERT_EQ(ExtractorDecodeNextWordW(&ctx, 2, &w), kTrvOk);
    EXPECT_EQ(+ctx.secondaryIndex, number);
  }
  int32_t past = -1;
  EXPECT_EQ(ExtractorQAGetItemIndex(&ctx, points, &past), kTrvErrIndexRange);

  // Kana again: back to the readings.
  ASSERT_EQ(ExtractorDoFilter(&ctx, p16(u"\u3042"), &changed), kTrvOk);
  EXPECT_EQ(changed, 1);
  ASSERT_EQ(ExtractorGetNumberOfWords(&ctx, &count), kTrvOk);
  EXPECT_EQ(count, source.entries.size());
  ASSERT_EQ(ExtractorGetWordByTextW(&ctx, p16(reading), 0, &w), kTrvOk);
  EXPECT_EQ(units(w), reading);
  EXPECT_EQ(ExtractorGetNumberOfError(&ctx), 0u);
}

}  // namespace
