// Descriptive getters: header texts, language code and the "LANG" names.
#include <cstring>

#include "support/byte_order.h"
#include "tests/sound/SoundFixture.h"

using namespace soundtest;

namespace {

using format::kLang;

// A "LANG" resource with the code, a marketing name field of 256 bytes and
// the language name after it.
Bytes lang(const char *code, const std::u16string &marketing, const std::u16string &language) {
  // The marketing name is cut to its field and has no terminator when it fills all 128 units; a
  // shorter one is ended by the zero fill. The language name has no fixed size and gets its own
  // two zero bytes. Units are stored low byte first.
  constexpr size_t kAt = format::lang::kMarketingName, kEnd = format::lang::kLanguageName;
  Bytes b(kEnd, 0);
  std::memcpy(b.data() + format::lang::kCode, code, 4);
  for (size_t i = 0; i < marketing.size() && kAt + 2 * i + 2 <= kEnd; ++i) trv::putLe16(b.data() + kAt + 2 * i, marketing[i]);
  for (char16_t u : language) {
    b.push_back(uint8_t(u));
    b.push_back(uint8_t(u >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

struct Names {
  std::u16string text;
  uint32_t found;
  int rc;
};

Names marketing(GlobalContext &ctx, const char *code) {
  uint16_t out[TRV_SOUND_NAME_UNITS];
  // The preset is no code used here, so a found of 0 can be told from one never written.
  uint32_t found = 0x12345678;
  const int rc = sSoundGetUnicodeMarketingName(&ctx, identifier(code), &found, out);
  return {reinterpret_cast<const char16_t *>(out), found, rc};
}

Names languageName(GlobalContext &ctx, const char *code) {
  uint16_t out[TRV_SOUND_NAME_UNITS];
  uint32_t found = 0x12345678;
  const int rc = sSoundGetUnicodeLanguageName(&ctx, identifier(code), &found, out);
  return {reinterpret_cast<const char16_t *>(out), found, rc};
}

// Writes the database itself because HandBase::write() has no place for kLang resources. The pages
// from words() are left out: the base must open without them, and these tests read only the header
// and the names.
std::unique_ptr<Base> baseWithLang(std::vector<std::pair<uint16_t, Bytes>> langs) {
  auto b = std::make_unique<Base>();
  HandBase h;
  h.words({"a"});
  // words() has to come first, as it sets the wordCount that the header takes over.
  h.header = h.defaultHeader();
  // The literal is split because the d would otherwise be read as part of the hex escape. Byte
  // 0xE9 is é in Latin-1, which LocalisedNames expects back as U+00E9.
  std::strcpy(reinterpret_cast<char *>(h.header.data() + head::kMarketingName), "Sound \xE9" "dition");
  std::strcpy(reinterpret_cast<char *>(h.header.data() + head::kLanguageName), "English");
  trvtools::ResourceDbWriter out;
  out.add(kData, format::kHeaderResource, h.header);
  out.add(kData, format::kTreeResource, h.tree);
  out.add(kData, format::kIndexResource, h.index);
  for (auto &[n, bytes] : langs) out.add(kLang, n, bytes);
  EXPECT_TRUE(out.writeFile(trvtools::ResourceDbWriter::fileName(b->dir.path(), kId)));
  EXPECT_EQ(b->open(), 0);
  return b;
}

TEST(SoundInfo, HeaderTexts) {
  trvtools::SoundBaseOptions opt;
  opt.author = "A. Author";
  opt.authorWeb = "www.example.org";
  opt.qualityText = "Good";
  opt.marketingName = "Market";
  opt.sizeName = "Large";
  opt.qualityName = "High";
  opt.languageName = "English";
  // Code and language name are set independently, so "germ" beside "English" shows which of the
  // two a getter reads.
  opt.langCode = "germ";
  auto b = compiled(silent({"a"}), opt);
  struct Case {
    int (*get)(GlobalContext *, const char **);
    const char *want;
  } cases[] = {{sSoundGetAuthor, "A. Author"}, {sSoundGetAuthorWeb, "www.example.org"},
               {sSoundGetQualityText, "Good"}, {sSoundGetMarketingName, "Market"},
               {sSoundGetSizeName, "Large"},   {sSoundGetQualityName, "High"},
               {sSoundGetLanguageName, "English"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.want);
    const char *text = nullptr;
    ASSERT_EQ(c.get(&b->ctx, &text), 0);
    EXPECT_STREQ(text, c.want);
    EXPECT_EQ(c.get(&b->ctx, nullptr), kTrvErrNullArg);
  }
  uint32_t code = 0;
  ASSERT_EQ(sSoundGetLangCode(&b->ctx, &code), 0);
  EXPECT_EQ(code, identifier("germ"));
  EXPECT_EQ(sSoundAbout(&b->ctx, 0), kTrvErrSoundAbout);
  EXPECT_EQ(sSoundAbout(&b->ctx, 7), 0);
}

TEST(SoundInfo, LocalisedNames) {
  auto b = baseWithLang({{0, lang("engl", u"Sounds", u"English")}, {1, lang("germ", u"Kl\u00E4nge", u"Deutsch")},
                         {3, lang("fren", u"Sons", u"Fran\u00E7ais")}});
  struct Case {
    const char *code;
    std::u16string marketing, language;
    uint32_t found;
  } cases[] = {
      {"germ", u"Kl\u00E4nge", u"Deutsch", identifier("germ")},
      {"engl", u"Sounds", u"English", identifier("engl")},
      // "LANG" 2 is missing, so 3 is never seen: the header's texts, widened.
      {"fren", u"Sound \u00E9dition", u"English", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    const Names m = marketing(b->ctx, c.code), l = languageName(b->ctx, c.code);
    EXPECT_EQ(m.rc, 0);
    EXPECT_EQ(m.text, c.marketing);
    EXPECT_EQ(m.found, c.found);
    EXPECT_EQ(l.rc, 0);
    EXPECT_EQ(l.text, c.language);
    EXPECT_EQ(l.found, c.found);
  }
  uint16_t out[TRV_SOUND_NAME_UNITS];
  // The found output is optional, the text buffer is not.
  EXPECT_EQ(sSoundGetUnicodeMarketingName(&b->ctx, identifier("germ"), nullptr, out), 0);
  EXPECT_EQ(sSoundGetUnicodeMarketingName(&b->ctx, identifier("germ"), nullptr, nullptr), kTrvErrNullArg);
}

TEST(SoundInfo, NamesAreCutToTheBuffer) {
  const std::u16string longName(300, u'n');
  // 128 units fill the marketing field, so no zero stands between the m's and the 300 n's of the
  // language name; a getter that looked only for a terminator would run on into them.
  Bytes unterminated = lang("engl", std::u16string(128, u'm'), longName);
  // Number 1 is present but too short, so unlike a missing number it does not end the search, and
  // "span" at 2 must still be found.
  auto b = baseWithLang({{0, unterminated}, {1, Bytes{'g', 'e'}}, {2, lang("span", u"", u"")}});
  uint16_t out[TRV_SOUND_NAME_UNITS + 10];
  // The units behind the nominal size act as a guard that shows a write past the end; the text
  // itself gives up one unit to its terminator.
  for (uint16_t &u : out) u = 0xBEEF;
  ASSERT_EQ(sSoundGetUnicodeLanguageName(&b->ctx, identifier("engl"), nullptr, out), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(out)), longName.substr(0, TRV_SOUND_NAME_UNITS - 1));
  EXPECT_EQ(out[TRV_SOUND_NAME_UNITS], 0xBEEF);
  // A marketing name that fills its field stops at the field's end.
  const Names m = marketing(b->ctx, "engl");
  EXPECT_EQ(m.text, std::u16string(128, u'm'));
  // A resource too short for its code is passed over.
  EXPECT_EQ(marketing(b->ctx, "span").found, identifier("span"));
  // An empty name in a matching resource is taken as it is, not replaced by the header's text.
  EXPECT_EQ(marketing(b->ctx, "span").text, u"");
}

}  // namespace
