// Dictionary information: language names, every header string of both
// header sizes (from an open context and from a closed database file), the
// localised strings of "LANG", and the information texts with their style
// marks, bytes and UTF-16.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tests/decoder/DictFixture.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/dictc/DictCompiler.h"

namespace {

using trvtest::units;
using trvtest::widen;

using namespace trvtools::dictc;
using trvtools::identifier;

// Reads up to the first zero byte and leaves bytes from 0x80 up as they are, so a Latin-1 é
// compares equal to "\xE9". The buffer must be terminated.
std::string str(const uint8_t *s) { return reinterpret_cast<const char *>(s); }
TEST(LanguageNames, DefaultNamesLengthsAndRoom) {
  const struct {
    const char *name;
    // A length of 0 takes the whole name, and a room of 0 turns the size check off. The terminator
    // counts: "Russian" has 7 letters, so a room of 7 is refused both for length 7 and for length
    // 0.
    uint32_t code, length, room;
    int rc;
    // "?" means the call left the buffer as it was, "" that it wrote an empty string. An unknown
    // code empties the buffer, but with length 40 in a room of 32 the size error comes first and
    // nothing is written.
    std::string want;
  } kCases[] = {
      {"whole", identifier("russ"), 0, 32, kTrvOk, "Russian"},
      {"two letters", identifier("russ"), 2, 32, kTrvOk, "Ru"},
      {"length at room", identifier("russ"), 7, 7, kTrvErrDestinationTooSmall, "?"},
      {"whole name at room", identifier("russ"), 0, 7, kTrvErrDestinationTooSmall, "?"},
      {"unchecked room", identifier("czec"), 0, 0, kTrvOk, "Czech"},
      {"padded past the name", identifier("dani"), 9, 0, kTrvOk, "Danish"},
      {"code 0", 0, 0, 32, kTrvOk, "English"},
      {"last of the table", identifier("cast"), 0, 32, kTrvOk, "Casteliano"},
      {"unknown", identifier("xxxx"), 0, 32, kTrvErrUnknownLanguageCode, ""},
      {"unknown, length too long", identifier("xxxx"), 40, 32, kTrvErrDestinationTooSmall, "?"},
  };
  for (const auto &c : kCases) {
    // The "?" is there to be seen again after a refused call. The array must also hold the cases
    // with room 0, where nothing limits the write.
    uint8_t out[48] = {'?', 0};
    EXPECT_EQ(ExtractorGetDefaultLanguageName(c.code, c.length, out, c.room), c.rc) << c.name;
    EXPECT_EQ(str(out), c.want) << c.name;
  }
  EXPECT_EQ(ExtractorGetDefaultLanguageName(0, 0, nullptr, 32), kTrvErrNullArgument);
}

// A dictionary with every header string set, and a "LANG" record.
DictSource stringsSource(const std::string &id) {
  DictSource s;
  s.id = id;
  s.language = "engl";
  s.pairLanguage = "russ";
  s.fullName = "Full name \xC3\xA9";  // é, widened as Latin-1
  s.shortName = "Short";
  s.thematicName = "Theme";
  s.author = "Author";
  s.site = "example.org";
  // 63 + 11 = 74 characters, more than the 64-byte buffers used for the other long strings. The
  // extended header must give all of them back as kind 0.
  s.description = std::string(63, 'd') + "second half";
  s.pairName = "Pair name";
  // Differs on purpose from the default name "English", so the result shows whether a name came
  // from the header or from the built-in table. The same goes for "Russisch" and "en-ru".
  s.languageName = "Englisch";
  s.pairLanguageName = "Russisch";
  s.shortPairName = "en-ru";
  // Only kinds 2 and 5 are set for "germ"; the tests rely on kind 3 being empty there and on no
  // other language having a record.
  s.langs.push_back({"germ", {{2, "W\xC3\xB6rterbuch"}, {5, "Englisch-Russisch"}}});
  s.entries.push_back({"word", {{3, "t"}}, {}, ""});
  return s;
}

// Each test gets its own folder and a zeroed context. TearDown closes that context even when the
// test never opened it or has closed it already, so ExtractorClose has to accept both.
class HeaderStrings : public ::testing::Test {
 protected:
  trvtest::TempDir dir;
  ExtractorContext ctx{};
  // Compiles and writes the dictionary, then opens it from the fixture's folder with no callback,
  // as only header strings are read. A test that opens twice must close in between, because ctx is
  // reused. The return type is void because the ASSERT macros need it.
  void open(const std::string &id, bool extended) {
    DictOptions o;
    o.version = extended ? 618 : 615;
    o.extendedHeader = extended;
    DictBuild build;
    std::string error;
    ASSERT_TRUE(compileDictionary(stringsSource(id), o, build, &error)) << error;
    ASSERT_TRUE(writeDictionaries(dir.path(), build, &error)) << error;
    ASSERT_EQ(ExtractorInit(&ctx, identifier(id.c_str()), nullptr, nullptr, dir.path().c_str()), kTrvOk);
  }
  void TearDown() override { ExtractorClose(&ctx); }
  // The buffer has no starting value, so ExtractorGetDictString must leave a terminated string in
  // it even when it fails; for unknown kinds the tests expect "".
  std::string kind(uint32_t k, int *rc = nullptr) {
    uint8_t out[TRV_DICT_STRING_BYTES];
    const int code = ExtractorGetDictString(&ctx, k, out);
    if (rc) *rc = code;
    return str(out);
  }
};

TEST_F(HeaderStrings, EveryKindOfBothHeaders) {
  // Kept in a named string because kKinds stores its c_str() pointer, which must stay valid
  // through both rounds.
  const std::string description = std::string(63, 'd') + "second half";
  const struct {
    uint32_t kind;
    // What the base header lacks is made up from other data: kind 0 falls back to the full name,
    // kinds 7 and 8 to the default language names, kind 5 joins those names to "English-Russian"
    // and kind 6 their first two letters to "En-Ru".
    const char *extended, *base;
  } kKinds[] = {
      {0, description.c_str(), "Full name \xE9"},
      {2, "Full name \xE9", "Full name \xE9"},
      {3, "Short", "Short"},
      {4, "Theme", "Theme"},
      {5, "Pair name", "English-Russian"},
      {6, "en-ru", "En-Ru"},
      {7, "Englisch", "English"},
      {8, "Russisch", "Russian"},
      {9, "Author", "Author"},
      {10, "example.org", "example.org"},
  };
  for (bool extended : {true, false}) {
    SCOPED_TRACE(extended ? "extended" : "base");
    // Separate identifiers keep the two files apart in the one folder, so the second round cannot
    // open the first round's dictionary.
    const std::string id = extended ? "strx" : "strb";
    open(id, extended);
    for (const auto &k : kKinds) {
      int rc;
      EXPECT_EQ(kind(k.kind, &rc), extended ? k.extended : k.base) << "kind " << k.kind;
      EXPECT_EQ(rc, kTrvOk);
      // The same widened as Latin-1, when no "LANG" record is asked for.
      uint16_t wide[130];
      // Starts non-zero so that the 0 expected below proves the call wrote it. "fren" has no
      // record, hence the text comes from the header and no language is reported.
      uint32_t found = 7;
      ASSERT_EQ(ExtractorGetUnicodeString(&ctx, identifier("fren"), k.kind, wide, sizeof wide, &found), kTrvOk);
      EXPECT_EQ(found, 0u);
      const std::string bytes = extended ? k.extended : k.base;
      std::u16string want;
      // The cast to uint8_t comes first because a signed char would extend its sign and turn 0xE9
      // into 0xFFE9.
      for (char c : bytes) want.push_back(char16_t(uint8_t(c)));
      EXPECT_EQ(units(wide), want) << "kind " << k.kind;
    }
    // The gap between kinds 0 and 2, the first number after the last kind, and the largest value.
    for (uint32_t bad : {1u, 11u, 0xFFFFFFFFu}) {
      int rc;
      EXPECT_EQ(kind(bad, &rc), "");
      EXPECT_EQ(rc, kTrvErrUnknownStringKind) << bad;
    }
    // The localised record.
    uint16_t wide[70];
    uint32_t found = 0;
    ASSERT_EQ(ExtractorGetUnicodeString(&ctx, identifier("germ"), 2, wide, sizeof wide, &found), kTrvOk);
    EXPECT_EQ(units(wide), u"W\u00F6rterbuch");
    EXPECT_EQ(found, identifier("germ"));
    // A kind left unset in an existing record gives an empty string and success; it does not fall
    // back to the header's "Short".
    ASSERT_EQ(ExtractorGetUnicodeString(&ctx, identifier("germ"), 3, wide, sizeof wide, nullptr), kTrvOk);
    EXPECT_EQ(units(wide), u"");
    // The room is counted in bytes: 8 bytes are four units, all taken by letters, so no terminator
    // fits and the comparison uses a fixed length of 4.
    ASSERT_EQ(ExtractorGetUnicodeString(&ctx, identifier("germ"), 5, wide, 8, nullptr), kTrvOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(wide), 4), u"Engl");  // StrWNCopy: cut, open
    uint32_t code = 0;
    EXPECT_EQ(ExtractorGetThisLanguage(&ctx, &code), kTrvOk);
    EXPECT_EQ(code, identifier("engl"));
    EXPECT_EQ(ExtractorGetPairLanguage(&ctx, &code), kTrvOk);
    EXPECT_EQ(code, identifier("russ"));
    // The source names no pair dictionary. As code still holds "russ" from the call before, the 0
    // must have been written by this one.
    EXPECT_EQ(ExtractorGetPairDictID(&ctx, &code), kTrvOk);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ExtractorGetThisLanguage(&ctx, nullptr), kTrvErrNullArgument);
    EXPECT_EQ(ExtractorGetDictString(&ctx, 2, nullptr), kTrvErrNullArgument);
    EXPECT_EQ(ExtractorGetUnicodeString(&ctx, 0, 2, nullptr, 8, nullptr), kTrvErrNullArgument);
    // Starting from 1, the sum is 0 only if all three were set to 0; the addition is done in int
    // and cannot wrap.
    uint8_t r = 1, g = 1, b = 1;
    EXPECT_EQ(ExtractorGetRGB(&ctx, &r, &g, &b), kTrvOk);
    EXPECT_EQ(r + g + b, 0);
    // Frees the context for the next round, and after the last one leaves it closed for the checks
    // below the loop.
    ExtractorClose(&ctx);
  }
  EXPECT_EQ(ExtractorGetDictString(&ctx, 2, nullptr), kTrvErrNullArgument);
  uint8_t out[TRV_DICT_STRING_BYTES];
  EXPECT_EQ(ExtractorGetDictString(&ctx, 2, out), kTrvErrNullArgument);  // closed: no header
  EXPECT_EQ(ExtractorGetRGB(nullptr, nullptr, nullptr, nullptr), kTrvErrNullArgument);
}

// Works by identifier and folder alone and never opens the fixture's context. The descriptor count
// taken first is compared at the end, after successes and failures alike.
TEST_F(HeaderStrings, MainDataFromAClosedDatabase) {
  const int descriptors = trvtest::openDescriptorCount();
  for (bool extended : {true, false}) {
    SCOPED_TRACE(extended ? "extended" : "base");
    const std::string id = extended ? "mdx1" : "mdb1";
    DictOptions o;
    // Here the version alone selects the header, as extendedHeader keeps its default: 616 gives
    // the stored "Englisch", 612 the default "English".
    o.version = extended ? 616 : 612;
    DictBuild build;
    std::string error;
    ASSERT_TRUE(compileDictionary(stringsSource(id), o, build, &error)) << error;
    ASSERT_TRUE(writeDictionaries(dir.path(), build, &error)) << error;
    uint32_t pair = 9, language = 0, pairLanguage = 0, words = 0;
    // pair starts at 9 because 0 is the expected answer; the other numbers start at 0 because
    // theirs are not.
    uint8_t full[64], shortName[32], theme[32], author[64], site[64], lang[32], pairLang[32];
    ASSERT_EQ(ExtractorGetDictionaryMainData(identifier(id.c_str()), &pair, full, shortName, theme, &language,
                                             &pairLanguage, &words, author, site, lang, pairLang, dir.path().c_str()),
              kTrvOk);
    EXPECT_EQ(pair, 0u);
    EXPECT_EQ(language, identifier("engl"));
    EXPECT_EQ(pairLanguage, identifier("russ"));
    EXPECT_EQ(words, 1u);
    EXPECT_EQ(str(full), "Full name \xE9");
    EXPECT_EQ(str(shortName), "Short");
    EXPECT_EQ(str(theme), "Theme");
    EXPECT_EQ(str(author), "Author");
    EXPECT_EQ(str(site), "example.org");
    EXPECT_EQ(str(lang), extended ? "Englisch" : "English");
    EXPECT_EQ(str(pairLang), extended ? "Russisch" : "Russian");
    // Only what is asked for.
    ASSERT_EQ(ExtractorGetDictionaryMainData(identifier(id.c_str()), nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, &words, nullptr, nullptr, nullptr, nullptr, dir.path().c_str()),
              kTrvOk);
    uint8_t name[64] = {};
    ASSERT_EQ(ExtractorGetDictionaryFullName(identifier(id.c_str()), name, dir.path().c_str()), kTrvOk);
    EXPECT_EQ(str(name), "Full name \xE9");
  }
  // A file whose header names another dictionary, and no file at all.
  std::filesystem::copy_file(dir.path() + "mdx1.prc", dir.path() + "othr.prc");
  // The copy can be opened as "othr", but its header still says "mdx1", which gives the mismatch;
  // "none" has no file and fails earlier, at opening.
  uint8_t name[64];
  EXPECT_EQ(ExtractorGetDictionaryFullName(identifier("othr"), name, dir.path().c_str()), kTrvErrIdMismatch);
  EXPECT_EQ(ExtractorGetDictionaryFullName(identifier("none"), name, dir.path().c_str()), kTrvErrCannotOpen);
  EXPECT_EQ(ExtractorGetDictionaryFullName(identifier("mdx1"), name, nullptr), kTrvErrNullArg);
  EXPECT_EQ(trvtest::openDescriptorCount(), descriptors);  // closed on every path
}

// Information texts of a hand-made dictionary: each case is one "INFO"
// resource and the calls its delivery makes.
using dicttest::Dict;
using dicttest::fourcc;
using dicttest::Opened;

struct Call {
  int code;
  std::string text;
  bool operator==(const Call &o) const { return code == o.code && text == o.text; }
};

// Reached through the context's callbackData, so the object must outlive the open context. Tests
// reset it by assigning to it, which keeps its address.
struct Recorder {
  std::vector<Call> calls;
  bool wide = false;
  // answerAt counts calls from 1. The default of -1 matches no call, so each one is answered with
  // 0 and delivery goes on.
  int answerAt = -1, answer = 0;
};

// A null text is recorded as an empty string, so the two cannot be told apart in the list. The
// call is stored before the answer is chosen, so the call that stops the delivery is recorded too.
int record(ExtractorContext *ctx, const void *text, int32_t code) {
  auto &r = *static_cast<Recorder *>(ctx->callbackData);
  std::string s;
  if (text && r.wide) {
    // Units below 0x100 become one byte, so ASCII pieces compare equal to the byte version; a
    // higher unit shows up as "#".
    for (const uint16_t *u = static_cast<const uint16_t *>(text); *u; ++u) s.push_back(*u < 0x100 ? char(*u) : '#');
  } else if (text) {
    s = static_cast<const char *>(text);
  }
  r.calls.push_back({code, s});
  return int(r.calls.size()) == r.answerAt ? r.answer : 0;
}

std::string describe(const std::vector<Call> &calls) {
  std::string out;
  // Cut to 20 characters because one case delivers thousands.
  for (const Call &c : calls) out += std::to_string(c.code) + ":" + c.text.substr(0, 20) + " | ";
  return out;
}

TEST(InfoTexts, StyleMarksAndLineBreaks) {
  Dict d;  // six trees: the previous style before the first piece is 6
  const std::string big(5000, 'x');
  const struct {
    const char *name;
    // A std::string, so that a case can carry a zero byte; that case passes its length, 13, since
    // a plain literal would end at the zero.
    std::string resource;
    std::string title;
    // A slash and two digits set the style, and a double slash is a literal one. An incomplete
    // mark keeps the previous style: "/5abc" loses its digit and arrives as 6, "/3" leaves an
    // empty piece, and "/b" after "/09a" stays 9. Text before the first mark has style 1.
    std::vector<Call> pieces;
  } kCases[] = {
      {"two pieces", "Preface\n/05Hello//world/12Bye", "Preface", {{5, "Hello/world"}, {12, "Bye"}}},
      {"no line break", "Only a name /05x", "Only a name /05x", {}},
      {"text before the first mark", "N\r\nplain/07styled", "N", {{1, "plain"}, {7, "styled"}}},
      {"one digit dropped", "N\n/5abc/3/42def", "N", {{6, "abc"}, {6, ""}, {42, "def"}}},
      {"mark with a letter", "N\r/xyz/09a/b", "N", {{6, "xyz"}, {9, "a"}, {9, "b"}}},
      {"slashes", "N\n//lead//", "N", {{1, "/lead/"}}},
      {"trailing slash", "N\n/00a/", "N", {{0, "a"}}},
      {"empty body", "N\n", "N", {}},
      {"stops at a zero byte", std::string("N\n/04ab\0/05cd", 13), "N", {{4, "ab"}}},
      {"long piece", "N\n/03" + big, "N", {{3, big}}},
  };
  d.entries.push_back({"ant", {{3, "a"}}, false});
  d.build();
  for (size_t i = 0; i < std::size(kCases); ++i)
    d.add(fourcc("INFO"), uint16_t(i), trvtools::Bytes(kCases[i].resource.begin(), kCases[i].resource.end()));
  Recorder rec;
  Opened o;
  ASSERT_EQ(o.open(d, record, &rec, false), kTrvOk);
  // The unary plus hands the macro a plain value instead of a reference to the member.
  ASSERT_EQ(+o.ctx.infoCount, std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const auto &c = kCases[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ExtractorGetInfoName(&o.ctx, int32_t(i)), kTrvOk);
    EXPECT_EQ(str(o.ctx.word), c.title);
    ASSERT_EQ(ExtractorGetInfoNameW(&o.ctx, int32_t(i)), kTrvOk);
    EXPECT_EQ(units(o.ctx.wordW), std::u16string(c.title.begin(), c.title.end()));
    // Even a resource with no pieces is framed by a start and an end call, both without text.
    std::vector<Call> want{{TRV_TRANSLATION_START, ""}};
    want.insert(want.end(), c.pieces.begin(), c.pieces.end());
    want.push_back({TRV_TRANSLATION_END, ""});
    rec = Recorder{};
    ASSERT_EQ(ExtractorGetInfoText(&o.ctx, int32_t(i)), kTrvOk);
    EXPECT_EQ(rec.calls, want) << describe(rec.calls);
    // UTF-16: the same pieces, a long one in parts of 4091 bytes.
    if (c.pieces.size() == 1 && c.pieces[0].text.size() > 4091) {
      // 5000 bytes arrive as 4091 + 909, both with style 3. The list copies its elements before
      // the assignment, so want may be used in its own replacement.
      want = {want[0], {3, big.substr(0, 4091)}, {3, big.substr(4091)}, want.back()};
    }
    rec = Recorder{};
    // Set after the reset, which would clear it.
    rec.wide = true;
    ASSERT_EQ(ExtractorGetInfoTextW(&o.ctx, int32_t(i)), kTrvOk);
    EXPECT_EQ(rec.calls, want) << describe(rec.calls);
  }
  // The callback ends the delivery with its code, at the start or at a piece.
  for (int at : {1, 2, 3}) {
    // Case 0 makes four calls: start, two pieces, end. Stopping at 1, 2 or 3 must return the
    // callback's code unchanged, be it a library code or an arbitrary one, and no end call may
    // follow.
    rec = Recorder{};
    rec.answerAt = at;
    rec.answer = at == 2 ? kTrvErrStopDelivery : 0x7777;
    EXPECT_EQ(ExtractorGetInfoText(&o.ctx, 0), rec.answer);
    EXPECT_EQ(rec.calls.size(), size_t(at));
  }
  // The first index past the end; together with -1 it covers both sides of the range.
  const int32_t n = int32_t(std::size(kCases));
  EXPECT_EQ(ExtractorGetInfoName(&o.ctx, n), kTrvErrNoInfo);
  EXPECT_EQ(ExtractorGetInfoText(&o.ctx, -1), kTrvErrNoInfo);
  EXPECT_EQ(ExtractorGetInfoTextW(&o.ctx, n), kTrvErrNoInfo);
}

// Pieces in UTF-16 through the code page of the tree their style names, and
// UTF-8 in a Unicode dictionary (long pieces cut between characters).
TEST(InfoTexts, WidePiecesByCodePage) {
  for (bool unicode : {false, true}) {
    SCOPED_TRACE(unicode ? "unicode" : "code pages");
    trvtest::TempDir dir;
    DictSource s;
    s.id = "info";
    s.language = "germ";
    s.unicode = unicode;
    if (!unicode) s.codePages = {"windows-1252", "windows-1251"};
    DictStyle cyrillic = DictStyle::coded(4);
    // An index into codePages, so style 4 is read as windows-1251, while style 3 stays with
    // windows-1252.
    if (!unicode) cyrillic.codePage = 1;
    s.styles = {DictStyle::coded(3), cyrillic};
    s.entries.push_back({"Wort", {{3, "t"}, {4, "\xD0\xB4\xD0\xB0"}}, {}, ""});
    std::string longText;
    for (int i = 0; i < 2100; ++i) longText += "\xC3\xA4";  // 4200 bytes of UTF-8
    s.infos.push_back({"Vorwort \xC3\xA4", {{3, "K\xC3\xA4se"}, {4, "\xD0\xB4\xD0\xB0"}, {3, "x"}}});
    if (unicode) s.infos.push_back({"Lang", {{3, longText}}});
    DictOptions o;
    DictBuild build;
    std::string error;
    ASSERT_TRUE(compileDictionary(s, o, build, &error)) << error;
    ASSERT_TRUE(writeDictionaries(dir.path(), build, &error)) << error;
    struct Wide {
      std::vector<std::pair<int, std::u16string>> calls;
    } got;
    ExtractorContext ctx{};
    // Captures nothing, so that it converts to a plain function pointer; the results travel
    // through callbackData instead.
    auto cb = [](ExtractorContext *c, const void *text, int32_t code) {
      static_cast<Wide *>(c->callbackData)->calls.push_back({code, units(static_cast<const uint16_t *>(text))});
      return 0;
    };
    ASSERT_EQ(ExtractorInit(&ctx, identifier("info"), cb, &got, dir.path().c_str()), kTrvOk);
    ASSERT_EQ(ExtractorGetInfoNameW(&ctx, 0), kTrvOk);
    EXPECT_EQ(units(ctx.wordW), u"Vorwort \u00E4");
    ASSERT_EQ(ExtractorGetInfoTextW(&ctx, 0), kTrvOk);
    // The outer -2 and -1 are the start and end calls. The second "x" in style 3 shows that the
    // code page is switched back after the Cyrillic piece.
    const std::vector<std::pair<int, std::u16string>> want = {
        {-2, u""}, {3, u"K\u00E4se"}, {4, u"\u0434\u0430"}, {3, u"x"}, {-1, u""}};
    EXPECT_EQ(got.calls, want);
    if (unicode) {
      got.calls.clear();
      ASSERT_EQ(ExtractorGetInfoTextW(&ctx, 1), kTrvOk);
      ASSERT_EQ(got.calls.size(), 4u);
      // The 4091-byte limit would split a two-byte ä, so the part ends at 4090 bytes, or 2045
      // units; the other 55 come in the next call.
      EXPECT_EQ(got.calls[1].second.size(), 2045u);  // 4090 bytes: whole characters only
      EXPECT_EQ(got.calls[1].second.size() + got.calls[2].second.size(), 2100u);
    }
    ExtractorClose(&ctx);
  }
}

TEST(InfoCorrupt, ShortLangRecordAndShortExtendedHeader) {
  Dict d;
  d.version = 616;  // a 616 header must be extended: this one is 320 bytes
  d.entries.push_back({"ant", {{3, "a"}}, false});
  d.build();
  trvtools::Bytes lang = {'g', 'e', 'r', 'm'};
  // After the 4-byte code each kind takes 128 bytes, so kind 2 starts at 4 + 256 = 260 and kind 3
  // would start at 388, exactly where the record ends.
  lang.resize(4 + 128 * 3, 0);  // kinds 0 to 2 only
  lang[4 + 256] = 'A';
  d.add(fourcc("LANG"), 0, lang);
  d.add(fourcc("INFO"), 0, {});
  Opened o;
  // Opening accepts the short header; only the full name lookup at the end reports it.
  ASSERT_EQ(o.open(d, nullptr, nullptr, false), kTrvOk);
  uint16_t wide[70];
  EXPECT_EQ(ExtractorGetUnicodeString(&o.ctx, identifier("germ"), 2, wide, sizeof wide, nullptr), kTrvOk);
  EXPECT_EQ(units(wide), u"A");
  EXPECT_EQ(ExtractorGetUnicodeString(&o.ctx, identifier("germ"), 3, wide, sizeof wide, nullptr), kTrvErrDictBadLang);
  // An unknown kind is reported as such, although the record is too short for it as well.
  EXPECT_EQ(ExtractorGetUnicodeString(&o.ctx, identifier("germ"), 11, wide, sizeof wide, nullptr),
            kTrvErrUnknownStringKind);
  EXPECT_EQ(ExtractorGetInfoName(&o.ctx, 0), kTrvErrNoInfo);  // an empty resource
  uint8_t name[64];
  EXPECT_EQ(ExtractorGetDictionaryFullName(d.id, name, o.dir.path().c_str()), kTrvErrDictShortResource);
}

}  // namespace
