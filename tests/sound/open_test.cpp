// Opening, testing and closing sound bases; the header, index and tree as the
// context holds them; the result codes of every entry point on null, closed
// and already-open contexts.
#include <cstring>

#include "support/byte_order.h"
#include "tests/sound/SoundFixture.h"

using namespace soundtest;

namespace {

// Both word counts are written with different values, 7 in the 16-bit field and 99 in the 32-bit
// one, so the result shows which field was read. Versions 4 and 5 must report 7, versions 6 and 7
// must report 99.
TEST(SoundOpen, HeaderFieldsOfEveryVersion) {
  struct Case {
    uint32_t version;
    uint16_t count16;
    uint32_t count32;
    int32_t want;
  } cases[] = {{4, 7, 99, 7}, {5, 7, 99, 7}, {6, 7, 99, 99}, {7, 7, 99, 99}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    Base b;
    HandBase h;
    h.version = c.version;
    h.words({"a", "b"});
    // The default header is built first and then patched in place. Building it after the patches
    // would put the default values back.
    h.header = h.defaultHeader();
    trv::putLe16(h.header.data() + head::kWordCount16, c.count16);
    trv::putLe32(h.header.data() + head::kWordCount32, c.count32);
    h.header[head::kHeaderByte16] = 0xA5;
    h.write(b.dir);

    // sSoundTestBase fills the three out values and must leave its context closed with no database
    // kept. The open further down uses b.ctx, so the two calls share nothing but the base on disk.
    GlobalContext scratch{};
    int32_t count = 0;
    uint32_t lang = 0;
    uint8_t byte16 = 0;
    ASSERT_EQ(sSoundTestBase(&scratch, kId, b.dir.path().c_str(), &count, &lang, &byte16), 0);
    EXPECT_EQ(count, c.want);
    EXPECT_EQ(lang, identifier("engl"));
    EXPECT_EQ(byte16, 0xA5);
    // The unary plus yields a temporary, so the macro binds its reference to a copy and not to the
    // context member. It also promotes an 8-bit field to int, which a failure then prints as a
    // number.
    EXPECT_EQ(+scratch.isOpen, 0);
    EXPECT_EQ(+scratch.database, nullptr);

    ASSERT_EQ(b.open(), 0);
    EXPECT_EQ(+b.ctx.isOpen, 1);
    EXPECT_EQ(+b.ctx.wordCount, c.want);
    // The key for the index depends on both the base id and a word of the hand-made base: it is
    // their exclusive or. The same base opened under another id would get another key.
    EXPECT_EQ(+b.ctx.indexKey, kId ^ h.keyWord);
    EXPECT_EQ(+b.ctx.databaseId, kId);
    // Opening brings in the tree and the index but no page of words. The value -1 marks that
    // state, since 0 would name the first page.
    EXPECT_EQ(+b.ctx.loadedPage, -1);
    EXPECT_EQ(+b.ctx.treeLength, h.tree.size());
    EXPECT_EQ(0, std::memcmp(b.ctx.tree, h.tree.data(), h.tree.size()));
    EXPECT_EQ(std::string(static_cast<const char *>(b.ctx.callbackData)), b.dir.path());
    EXPECT_EQ(+b.ctx.isChinese, 0);
    int32_t n = 0;
    EXPECT_EQ(sSoundGetNumberWords(&b.ctx, &n), 0);
    EXPECT_EQ(n, c.want);
    // Version 7 keeps 12-byte records, the others 8-byte ones; a sentinel of
    // 0xFF key bytes follows the last.
    const uint8_t *records = c.version == 7 ? b.ctx.index12 : b.ctx.index8;
    // One of the two index pointers is set and the other stays null, so code that picks the wrong
    // one for the version meets a null pointer instead of records of the wrong size.
    EXPECT_EQ(+(c.version == 7 ? b.ctx.index8 : b.ctx.index12), nullptr);
    // With one record in the index, the sentinel key sits at bytes 12 to 19 in version 7 and at
    // bytes 8 to 11 in the other versions. The sentinel is not part of indexCount, which stays 1.
    const size_t rec = c.version == 7 ? 12 : 8, key = c.version == 7 ? 8 : 4;
    ASSERT_EQ(+b.ctx.indexCount, 1u);
    EXPECT_EQ(0, std::memcmp(records, h.index.data(), rec));
    for (size_t i = 0; i < key; ++i) EXPECT_EQ(records[rec + i], 0xFF);
  }
}

// The index resource is stretched to 100 bytes, a multiple of neither record size. Version 7 gets
// 100 / 12 = 8 records and version 6 gets 100 / 8 = 12; both leave 4 bytes over, which must not
// count as a record.
TEST(SoundOpen, IndexRecordCountRoundsDown) {
  for (uint32_t version : {6u, 7u}) {
    Base b;
    HandBase h;
    h.version = version;
    h.words({"a"});
    h.index.resize(100);
    h.write(b.dir);
    ASSERT_EQ(b.open(), 0);
    EXPECT_EQ(+b.ctx.indexCount, version == 7 ? 8u : 12u);
  }
}

TEST(SoundOpen, RefusesBadBasesAndLeavesTheContextClear) {
  struct Case {
    const char *name;
    // The lambdas capture nothing, so they convert to plain function pointers. They run after
    // h.words() and before h.write(), which means they alter a base that is otherwise complete.
    void (*change)(HandBase &);
    int want;
  } cases[] = {
      {"version 3", [](HandBase &h) { h.version = 3; }, kTrvErrSoundVersion},
      {"version 8", [](HandBase &h) { h.version = 8; }, kTrvErrSoundVersion},
      {"one-byte header", [](HandBase &h) { h.header = Bytes{0}; }, kTrvErrSoundVersion},
      {"tree of 256 bytes", [](HandBase &h) { h.tree.resize(256); }, kTrvErrSoundBadTree},
  };
  // The count is taken before the first open and compared after each failure. An error path that
  // leaves the base file open would raise it and fail the test.
  const int descriptors = trvtest::openDescriptorCount();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Base b;
    HandBase h;
    h.words({"a", "b"});
    c.change(h);
    h.write(b.dir);
    // The isOpen byte becomes 0x5A here, yet the open must report the fault of the base and not
    // kTrvErrSoundAlreadyOpen. The comparison with a zeroed context then shows that a failed open
    // clears the stale bytes too.
    std::memset(&b.ctx, 0x5A, sizeof b.ctx);  // stale bytes, not open
    EXPECT_EQ(b.open(), c.want);
    GlobalContext zero{};
    EXPECT_EQ(0, std::memcmp(&b.ctx, &zero, sizeof zero));
    EXPECT_EQ(trvtest::openDescriptorCount(), descriptors);
  }

  // One resource is left out in each round while the other two are valid, so kTrvErrNoResource can
  // come from that one alone. The file is put together directly with ResourceDbWriter to control
  // which resources go in.
  for (int missing : {format::kHeaderResource, format::kTreeResource, format::kIndexResource}) {
    SCOPED_TRACE(missing);
    Base b;
    HandBase h;
    h.words({"a"});
    trvtools::ResourceDbWriter out;
    if (missing != format::kHeaderResource) out.add(kData, format::kHeaderResource, h.defaultHeader());
    if (missing != format::kTreeResource) out.add(kData, format::kTreeResource, h.tree);
    if (missing != format::kIndexResource) out.add(kData, format::kIndexResource, h.index);
    ASSERT_TRUE(out.writeFile(trvtools::ResourceDbWriter::fileName(b.dir.path(), kId)));
    EXPECT_EQ(b.open(), kTrvErrNoResource);
    EXPECT_EQ(+b.ctx.isOpen, 0);
    EXPECT_EQ(trvtest::openDescriptorCount(), descriptors);
  }
  // Nothing was written to this directory, so the failure is about the file itself and has a
  // different code from a file that lacks a resource. A null path on a usable context is told
  // apart again as kTrvErrNullArg.
  Base none;
  EXPECT_EQ(none.open(), kTrvErrCannotOpen);
  EXPECT_EQ(sSoundInit(&none.ctx, kId, nullptr, nullptr), kTrvErrNullArg);
}

TEST(SoundOpen, LongAndShortHeaders) {
  Base b;
  HandBase h;
  h.words({"a"});
  h.header = h.defaultHeader();
  // Byte 1087 is marked before the header grows to 1200 bytes. Finding 0x66 there afterwards shows
  // that the cut keeps everything up to and including that offset, and the key check shows that
  // the extra bytes did no harm to it.
  h.header[1087] = 0x66;
  h.header.resize(1200, 0x77);  // past its field: cut
  h.write(b.dir);
  ASSERT_EQ(b.open(), 0);
  EXPECT_EQ(b.ctx.header[1087], 0x66);
  EXPECT_EQ(+b.ctx.indexKey, kId ^ h.keyWord);
  // The context has to be closed before it can take the shortened header, because opening an open
  // context is refused.
  sSoundClose(&b.ctx);

  // Cut before the 32-bit word count: the rest reads as zero.
  h.header.resize(600);
  h.write(b.dir);
  ASSERT_EQ(b.open(), 0);
  EXPECT_EQ(+b.ctx.wordCount, 0);
  const char *name = nullptr;
  // A text beyond the 600 bytes is reported as success with an empty string, not as an error or a
  // null pointer, so callers may use the result directly.
  EXPECT_EQ(sSoundGetMarketingName(&b.ctx, &name), 0);
  EXPECT_STREQ(name, "");
}

TEST(SoundOpen, HeaderTextsThatFillTheirFieldAreCut) {
  Base b;
  HandBase h;
  h.words({"a"});
  h.header = h.defaultHeader();
  std::fill(h.header.begin() + head::kAuthor, h.header.begin() + head::kWordCount32,
            uint8_t('x'));  // every text, no terminator
  h.write(b.dir);
  ASSERT_EQ(b.open(), 0);
  // The seven getters share one signature, which lets a single loop check them. Each text must
  // stop at 63 characters; without that limit a field with no terminator would run on into the
  // next one.
  int (*getters[])(GlobalContext *, const char **) = {sSoundGetAuthor,       sSoundGetAuthorWeb,
                                                       sSoundGetQualityText,  sSoundGetMarketingName,
                                                       sSoundGetSizeName,     sSoundGetQualityName,
                                                       sSoundGetLanguageName};
  for (auto get : getters) {
    const char *text = nullptr;
    ASSERT_EQ(get(&b.ctx, &text), 0);
    EXPECT_EQ(std::string(text), std::string(63, 'x'));
  }
  // The Unicode getter converts into a buffer of the caller and must apply the same limit of 63
  // characters before it adds its terminator.
  uint16_t name[TRV_SOUND_NAME_UNITS];
  ASSERT_EQ(sSoundGetUnicodeMarketingName(&b.ctx, identifier("engl"), nullptr, name), 0);
  EXPECT_EQ(utf8(reinterpret_cast<const char16_t *>(name)), std::string(63, 'x'));
}

TEST(SoundOpen, ChineseFlagCloseAndReopen) {
  Base b;
  HandBase h;
  h.lang = "chin";
  h.words({"hao", "ni"});
  h.write(b.dir);
  ASSERT_EQ(b.open(), 0);
  EXPECT_EQ(+b.ctx.isChinese, 1);
  // A refused second open must leave the first one working: the context is still open and still
  // has its two words. Clearing the context here, as a failed first open does, would lose the base
  // in use.
  EXPECT_EQ(b.open(), kTrvErrSoundAlreadyOpen);
  EXPECT_EQ(+b.ctx.isOpen, 1);
  EXPECT_EQ(+b.ctx.wordCount, 2);
  // The copy holds the same pointers as b.ctx, so it serves for comparison and must not be closed
  // itself. Equal bytes afterwards show that the refused sSoundTestBase replaced no pointer and no
  // field.
  GlobalContext scratch = b.ctx;
  EXPECT_EQ(sSoundTestBase(&b.ctx, kId, b.dir.path().c_str(), nullptr, nullptr, nullptr),
            kTrvErrSoundAlreadyOpen);
  EXPECT_EQ(0, std::memcmp(&scratch, &b.ctx, sizeof scratch));

  // A lookup yields -1 or a number from 0 up, so a leftover -2 would reveal that nothing was
  // written.
  int32_t number = -2;
  ASSERT_EQ(sSoundTestWord(&b.ctx, "ni", &number), 0);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(sSoundClose(&b.ctx), 0);
  // Closing wipes the whole context, including isOpen. That is why a second close reports
  // kTrvErrSoundNotOpen, and why the same context can be opened again straight away.
  GlobalContext zero{};
  EXPECT_EQ(0, std::memcmp(&b.ctx, &zero, sizeof zero));
  EXPECT_EQ(sSoundClose(&b.ctx), kTrvErrSoundNotOpen);
  ASSERT_EQ(b.open(), 0);
  ASSERT_EQ(sSoundTestWord(&b.ctx, "hao", &number), 0);
  EXPECT_EQ(number, 0);
}

TEST(SoundOpen, VersionRecord) {
  Base b;
  HandBase h;
  h.words({"a"});
  h.write(b.dir);
  ASSERT_EQ(b.open(), 0);
  uint8_t version[8];
  // The 0x33 fill makes the reset visible: a base without a version record gives an error code,
  // but the eight bytes must still come back as zeros.
  std::memset(version, 0x33, sizeof version);
  EXPECT_EQ(sSoundGetSoundVersion(&b.ctx, version), kTrvErrNoResource);
  for (uint8_t v : version) EXPECT_EQ(v, 0);
  EXPECT_EQ(sSoundGetSoundVersion(&b.ctx, nullptr), kTrvErrNullArg);
  sSoundClose(&b.ctx);

  // This base does carry a version record, and its eight bytes must come back in the order they
  // were given. The build number needs no context at all.
  trvtools::SoundBaseOptions opt;
  opt.versionRecord = {1, 2, 3, 4, 5, 6, 7, 8};
  auto c = compiled(silent({"a"}), opt);
  ASSERT_EQ(sSoundGetSoundVersion(&c->ctx, version), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(version[i], i + 1);
  EXPECT_EQ(sSoundGetBuild(), 35);
}

// Every entry point refuses a null or closed context with its code, and
// writes nothing through its out pointers but the documented resets.
TEST(SoundOpen, NullAndClosedContexts) {
  // An all-zero context counts as closed. It is used for the whole table and compared with zeros
  // at the end, so a call that scribbles in it before refusing is caught.
  GlobalContext closed{};
  uint16_t wbuf[TRV_SOUND_NAME_UNITS];
  int32_t n = 7;
  uint32_t u = 7;
  const char *text = "x";
  const std::u16string word = u"x";
  int32_t results[TRV_SOUND_CHINESE_RESULTS];
  struct Case {
    const char *name;
    // Two codes are kept per call because the entry points differ: some have a separate code for a
    // null context, while others answer kTrvErrSoundNotOpen for both. Merging the two columns
    // would lose that difference.
    int nullCode, closedCode;
    int (*call)(GlobalContext *, void *);
  };
  // The table holds plain function pointers, so its lambdas cannot capture the local buffers. They
  // receive them through this struct, passed as a void pointer and cast back.
  struct Args {
    uint16_t *wbuf;
    int32_t *n;
    uint32_t *u;
    const char *text;
    const uint16_t *word;
    int32_t *results;
  } args{wbuf, &n, &u, text, w(word), results};
  const Case cases[] = {
      {"Close", kTrvErrSoundNullContext, kTrvErrSoundNotOpen, [](GlobalContext *c, void *) { return sSoundClose(c); }},
      {"GetNumberWords", kTrvErrSoundNullContext, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) { return sSoundGetNumberWords(c, static_cast<Args *>(a)->n); }},
      {"GetSoundVersion", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) {
         uint8_t v[8];
         (void)a;
         return sSoundGetSoundVersion(c, v);
       }},
      {"GoToNearText", kTrvErrSoundNullContext, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) { return sSoundGoToNearText(c, static_cast<Args *>(a)->text); }},
      {"GoToNearIndex", kTrvErrSoundNullContext, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *) { return sSoundGoToNearIndex(c, 0); }},
      {"NextWord", kTrvErrSoundNullContext, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *) { return sSoundNextWord(c, nullptr); }},
      {"TestWord", kTrvErrSoundNullContext, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) { return sSoundTestWord(c, static_cast<Args *>(a)->text, static_cast<Args *>(a)->n); }},
      {"GetIndexByTextW", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) {
         return sSoundGetIndexByTextW(c, static_cast<Args *>(a)->word, static_cast<Args *>(a)->n);
       }},
      {"TestWordW", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) { return sSoundTestWordW(c, static_cast<Args *>(a)->word, static_cast<Args *>(a)->n); }},
      {"GetWordByIndexW", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) { return sSoundGetWordByIndexW(c, 0, static_cast<Args *>(a)->wbuf); }},
      {"PlaySoundByIndex", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *) { return sSoundPlaySoundByIndex(c, 0, 1, nullptr); }},
      {"GetWordByNumber", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *) { return sSoundGetWordByNumber(c, 0); }},
      {"GetWord", kTrvErrSoundNullContext, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) { return sSoundGetWord(c, static_cast<Args *>(a)->text); }},
      {"GetWordW", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) { return sSoundGetWordW(c, static_cast<Args *>(a)->word); }},
      {"PlayByTextW", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) {
         return sSoundPlayByTextW(c, static_cast<Args *>(a)->word, static_cast<Args *>(a)->n, 1);
       }},
      {"GetWAVSizeByNumber", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) { return sSoundGetWAVSizeByNumber(c, 0, static_cast<Args *>(a)->u); }},
      {"GetWAVSize", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) { return sSoundGetWAVSize(c, static_cast<Args *>(a)->text, static_cast<Args *>(a)->u); }},
      {"GetWAVSizeW", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) { return sSoundGetWAVSizeW(c, static_cast<Args *>(a)->word, static_cast<Args *>(a)->u); }},
      {"GetLangCode", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) { return sSoundGetLangCode(c, static_cast<Args *>(a)->u); }},
      {"GetUnicodeMarketingName", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) {
         return sSoundGetUnicodeMarketingName(c, 0, nullptr, static_cast<Args *>(a)->wbuf);
       }},
      {"GetUnicodeLanguageName", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *a) {
         return sSoundGetUnicodeLanguageName(c, 0, nullptr, static_cast<Args *>(a)->wbuf);
       }},
      {"About", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen, [](GlobalContext *c, void *) { return sSoundAbout(c, 1); }},
      {"Author", kTrvErrSoundNotOpen, kTrvErrSoundNotOpen,
       [](GlobalContext *c, void *) {
         // The getter must set its out pointer to null even when it refuses. The lambda folds that
         // into its result: if the pointer still says "set", it returns -1 in place of the code.
         const char *t = "set";
         const int rc = sSoundGetAuthor(c, &t);
         return t == nullptr ? rc : -1;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(nullptr, &args), c.nullCode);
    EXPECT_EQ(c.call(&closed, &args), c.closedCode);
  }
  // These two stand outside the table because a closed context is their normal input, so they have
  // no code for it.
  EXPECT_EQ(sSoundInit(nullptr, kId, nullptr, "/"), kTrvErrSoundNullContext);
  EXPECT_EQ(sSoundTestBase(nullptr, kId, "/", nullptr, nullptr, nullptr), kTrvErrSoundNullContext);
  // The Chinese search answers a closed context with 0 and not with an error code. The two calls
  // after it give no result to compare; what counts is that they return when handed null pointers.
  EXPECT_EQ(sSoundSearchChinese(&closed, w(word), results, 0), 0);
  sSoundSetSortTable(nullptr, nullptr);
  sSoundStringPreprocess(nullptr, nullptr, nullptr);
  GlobalContext zero{};
  EXPECT_EQ(0, std::memcmp(&closed, &zero, sizeof zero));
}

TEST(SoundOpen, CharacterTable) {
  uint8_t t[TRV_SOUND_ASCII_TABLE_SIZE];
  ASSERT_EQ(InitASCIItable(t), 0);
  // The table has three bytes per character: class, lower case, upper case. For 'A', which is 65,
  // they are at 195, 196 and 197. Class 0 is a letter, 1 a space, 2 the rest. Latin-1 pairs lie 32
  // apart, as 192 and 224 do, but 215 and 247 are signs, and 223 and 255 have no partner and map
  // to themselves.
  struct Case {
    int c, cls, lower, upper;
  } cases[] = {{'A', 0, 'a', 'A'},   {'z', 0, 'z', 'Z'}, {'5', 2, '5', '5'}, {' ', 1, ' ', ' '},
               {9, 1, 9, 9},         {13, 1, 13, 13},    {14, 2, 14, 14},    {160, 1, 160, 160},
               {170, 0, 170, 170},   {181, 0, 181, 181}, {186, 0, 186, 186}, {192, 0, 224, 192},
               {214, 0, 246, 214},   {215, 2, 215, 215}, {222, 0, 254, 222}, {223, 0, 223, 223},
               {224, 0, 224, 192},   {247, 2, 247, 247}, {254, 0, 254, 222}, {255, 0, 255, 255},
               {0, 2, 0, 0},         {'[', 2, '[', '['}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(t[3 * c.c], c.cls);
    EXPECT_EQ(t[3 * c.c + 1], c.lower);
    EXPECT_EQ(t[3 * c.c + 2], c.upper);
  }
  EXPECT_EQ(InitASCIItable(nullptr), kTrvErrNullArg);
}

}  // namespace
