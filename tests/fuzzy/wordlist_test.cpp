// The dictionary-level fuzzy search, through the decoded word list and
// through the packed "WLST" list, against the brute-force model over the
// whole list; the "WLST" bytes the compiler writes, read back by zlib's own
// one-shot inflater; and corrupt lists, which end with a code.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tarvik/container.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/fuzzy.h"
#include "tests/fuzzy/FuzzyModel.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/dictc/DictCompiler.h"

namespace {

using fuzzytest::Candidate;
using fuzzytest::expectResults;
using fuzzytest::modelResults;
using fuzzytest::U;
using trvtools::Bytes;
using trvtools::fourcc;
using trvtools::identifier;
using namespace trvtools::dictc;

// Builds small databases in temporary directories, searches them, and compares the result list
// with the one fuzzytest::modelResults gives for the same words. compiled turns the words of
// makeWords into an image, withWordList can swap its packed list for a hand-made one, and open
// writes the image and initialises the context. unpack decodes the packed list a second way, so
// the expected words do not come from the walk under test. Search contexts keep their results and
// their lowered limit, so each run starts with a fresh Search. The last test needs no database and
// feeds plain chunks straight to the reader.
constexpr uint32_t kWlst = fourcc("WLST");

// Words with long and short shared prefixes, repeats, and (Unicode) letters
// beyond Latin-1.
std::vector<std::string> makeWords(size_t count, bool unicode, uint32_t seed) {
  // One letter per entry, as a UTF-8 string of one or more bytes. The table sizes, 12 and 8, are
  // repeated in the modulo below and must change with it.
  static const char *const kLatin[] = {"a", "b", "c", "d", "e", "h", "k", "o", "s", "t", "\xC3\xA4", "\xC3\xA9"};
  static const char *const kWide[] = {"a", "b", "e", "o", "\xD0\xB6", "\xD0\xB4", "\xCE\xBB", "\xE4\xB8\xAD"};
  std::mt19937 rng(seed);
  std::vector<std::vector<const char *>> letters;  // words as letters, so a shared start is whole letters
  for (size_t i = 0; i < count; ++i) {
    std::vector<const char *> w;
    // The first word has no earlier one to borrow from, and rng() % 0 would be undefined. About a
    // third of the others start with up to four letters of an earlier word, which gives front
    // coding something to share.
    if (i && rng() % 3 == 0) {
      const auto &from = letters[rng() % i];
      w.assign(from.begin(), from.begin() + ptrdiff_t(std::min<size_t>(from.size(), 4)));
    }
    // 2 to 13 new letters follow, so a word has at most 4 + 13 = 17 letters and stays well below
    // the length at which candidates are no longer scored.
    for (size_t n = 2 + rng() % 12; n; --n) w.push_back(unicode ? kWide[rng() % 8] : kLatin[rng() % 12]);
    letters.push_back(w);
  }
  std::vector<std::string> out;
  for (const auto &w : letters) {
    std::string t;
    for (const char *l : w) t += l;
    out.push_back(t);
  }
  // Needs a count of at least 4; the result holds count + 1 words.
  out.push_back(out[3]);  // an equal word
  return out;
}

// The destructor body runs before the members are destroyed, so the context is closed while its
// directory still exists.
struct Built {
  trvtest::TempDir dir;
  ExtractorContext ctx{};
  ~Built() { ExtractorClose(&ctx); }
};

// Compiles the words, each with a one-letter translation, to the bytes of the first image. A
// helper that returns a value cannot use ASSERT, so a failed compile is recorded and may yield
// empty bytes, which open then writes as they are. The id "fzy1" has to agree with the file name
// and identifier in open.
Bytes compiled(const std::vector<std::string> &words, bool unicode, bool wordList, uint32_t piece) {
  DictSource s;
  s.id = "fzy1";
  s.unicode = unicode;
  for (const std::string &w : words) s.entries.push_back({w, {DictPiece{3, "t"}}, std::nullopt, ""});
  DictOptions o;
  o.wordList = wordList;
  o.wordListPiece = piece;
  DictBuild b;
  std::string why;
  EXPECT_TRUE(compileDictionary(s, o, b, &why)) << why;
  return b.images.empty() ? Bytes() : b.images[0].bytes;
}

// The database image with its "WLST" resources replaced by `lists` (none
// when empty).
Bytes withWordList(const Bytes &image, const std::vector<Bytes> &lists) {
  // Reads n bytes at an offset, most significant first: 01 02 gives 0x0102 = 258.
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | image[at + size_t(i)];
    return v;
  };
  const uint32_t count = be(76, 2);
  trvtools::ResourceDbWriter w("fzy1", fourcc("dict"), fourcc("Trvk"));
  for (uint32_t i = 0; i < count; ++i) {
    // The table starts at byte 78 with 10 bytes per entry: type (4), number (2), offset (4).
    const size_t e = 78 + 10 * i;
    const uint32_t type = be(e, 4), number = be(e + 4, 2), from = be(e + 6, 4);
    // An entry stores no length, so a resource ends where the next one starts. The next entry's
    // offset lies at e + 10 + 6 = e + 16; the last resource runs to the end of the image.
    const uint32_t to = i + 1 < count ? be(e + 16, 4) : uint32_t(image.size());
    if (type != kWlst) w.add(type, uint16_t(number), Bytes(image.begin() + from, image.begin() + to));
  }
  // The new lists are numbered from 0 without gaps, as wordListBytes and the compiled lists have
  // them. The writer lays the database out afresh, so the old offsets are not carried over.
  for (size_t k = 0; k < lists.size(); ++k) w.add(kWlst, uint16_t(k), lists[k]);
  return w.build();
}

int open(Built &b, const Bytes &image) {
  b.dir.write("fzy1.prc", image);
  return ExtractorInit(&b.ctx, identifier("fzy1"), nullptr, nullptr, b.dir.path().c_str());
}

// Inflates a whole zlib stream (header and trailer checked) and splits it
// into front-coded words of the unit size.
std::vector<std::u16string> unpack(const Bytes &packed, bool units16, bool whole = true, size_t *size = nullptr) {
  Bytes plain;
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = const_cast<Bytef *>(packed.data());
  z.avail_in = uInt(packed.size());
  unsigned char buf[4096];
  int rc;
  do {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_SYNC_FLUSH);
    // Only the filled part of the buffer is taken: its size less what inflate left unused.
    plain.insert(plain.end(), buf, buf + (sizeof buf - z.avail_out));
  } while (rc == Z_OK && (z.avail_in || !z.avail_out));
  inflateEnd(&z);
  if (size) *size = plain.size();
  if (whole) {
    EXPECT_EQ(rc, Z_STREAM_END) << "the stream and its trailer are complete";
  }
  std::vector<std::u16string> words;
  std::u16string cur;
  const size_t step = units16 ? 2 : 1;
  size_t i = 0;
  while (i + step <= plain.size()) {
    // Unicode units are stored low byte first.
    auto unit = [&](size_t at) { return units16 ? char16_t(plain[at] | plain[at + 1] << 8) : char16_t(plain[at]); };
    const size_t p = unit(i);
    // The leading unit P is one more than the number of units kept from the previous word. After
    // "ab", the units 2, 'c', 0 keep one unit and give "ac". P = 0 is not a valid prefix; here it
    // merely keeps nothing.
    std::u16string w = cur.substr(0, p ? p - 1 : 0);
    size_t j = i + step;
    bool done = false;
    for (; j + step <= plain.size(); j += step) {
      if (unit(j) == 0) {
        done = true;
        break;
      }
      w.push_back(unit(j));
    }
    if (!done) break;  // a word cut by the end of the data
    words.push_back(w);
    cur = w;
    i = j + step;
  }
  return words;
}

Bytes wordListBytes(ExtractorContext &ctx) {
  Bytes all;
  ResourceHandle h{};
  // Joins the resources in number order until the first number that is not found, which restores
  // the single stream. Each handle is closed and cleared before it is used again.
  for (int k = 0; trvGetResource(&h, &ctx.database, kWlst, k) == 0; ++k) {
    all.insert(all.end(), h.data, h.data + h.length);
    trvCloseResource(&h);
    h = ResourceHandle{};
  }
  return all;
}

// Scored and displayed text are the same here. The tag is the dictionary id, which the walks
// record with each result.
std::vector<Candidate> offers(const std::vector<std::u16string> &list, int32_t tag) {
  std::vector<Candidate> out;
  for (const std::u16string &w : list) out.emplace_back(w, w, tag);
  return out;
}

struct Search {
  FuzzySearchContext ctx{};
  ~Search() { FuzzySearchClose(&ctx); }
  int init(bool wide, const std::u16string &pattern, int32_t capacity, int32_t maxDistance) {
    if (wide) return FuzzySearchInitW(&ctx, U(pattern.c_str()), capacity, maxDistance);
    std::string b;
    // Keeps the low byte of each unit, so a byte search is meaningful only for patterns whose
    // units are below 256.
    for (char16_t c : pattern) b.push_back(char(c));
    return FuzzySearchInit(&ctx, reinterpret_cast<const uint8_t *>(b.c_str()), capacity, maxDistance);
  }
};

// The compiler's "WLST" is one zlib stream of the whole list, front-coded, cut
// into many resources; both walks give the model's results over it.
TEST(FuzzyWordList, BothWalksMatchTheModel) {
  struct Case {
    const char *name;
    bool unicode;
    size_t words;
    uint32_t piece;
  };
  const Case kCases[] = {
      {"single-byte, a resource per byte", false, 120, 1},
      {"single-byte, several windows", false, 9000, 113},
      {"Unicode, several windows", true, 6000, 4001},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> words = makeWords(c.words, c.unicode, 5);
    // The same words twice, without and with the packed list. Both databases have the id "fzy1",
    // so one tag fits the results of both.
    Built plain, packed;
    ASSERT_EQ(open(plain, compiled(words, c.unicode, false, c.piece)), 0);
    ASSERT_EQ(open(packed, compiled(words, c.unicode, true, c.piece)), 0);
    EXPECT_EQ(+plain.ctx.hasPackedWordList, 0);
    ASSERT_EQ(+packed.ctx.hasPackedWordList, 1);
    const int32_t tag = int32_t(packed.ctx.dictId);

    // The decoder's list in both forms.
    std::vector<std::u16string> bytesList, wideList;
    for (uint32_t i = 0; i < plain.ctx.wordCount; ++i) {
      const uint8_t *w = nullptr;
      ASSERT_EQ(ExtractorGetWordByIndex(&plain.ctx, int32_t(i), TRV_DECODE_WORD, &w), 0);
      bytesList.push_back(fuzzytest::widen(reinterpret_cast<const char *>(w)));
    }
    // Back to the first word, since the loop below decodes from the current position onwards.
    ExtractorPositionReset(&plain.ctx);
    for (uint32_t i = 0; i < plain.ctx.wordCount; ++i) {
      const uint16_t *w = nullptr;
      ASSERT_EQ(ExtractorDecodeNextWordW(&plain.ctx, TRV_DECODE_WORD, &w), 0);
      wideList.push_back(reinterpret_cast<const char16_t *>(w));
    }
    // The repeated word that makeWords appends must survive compilation as an entry of its own.
    ASSERT_EQ(wideList.size(), words.size());

    // The written bytes, read by zlib's own inflater: the list, in its units.
    const Bytes stream = wordListBytes(packed.ctx);
    EXPECT_GT(stream.size() / c.piece, 1u) << "the stream spans resources";
    size_t plainBytes = 0;
    const std::vector<std::u16string> unpacked = unpack(stream, c.unicode, true, &plainBytes);
    EXPECT_EQ(unpacked, c.unicode ? wideList : bytesList);
    // Deflate refers back at most 32768 bytes, so more than twice that makes the window wrap. The
    // case of 120 words is far too small for it.
    if (c.words > 1000) {
      EXPECT_GT(plainBytes, 2u * 32768) << "the list spans several inflate windows";
    }

    // A listed word, the same word with its first letter dropped and an x added (two edits away at
    // most), a short pattern, and the empty one, whose distance to a word is the word's length.
    const std::vector<std::u16string> patterns = {wideList[7], wideList[7].substr(1) + u"x", u"ab", u""};
    for (const std::u16string &pattern : patterns) {
      for (bool wide : {false, true}) {
        // Letters outside Latin-1 do not survive the narrowing in Search::init. The x is not in
        // the accepted set either, so over a Unicode list the second pattern is searched only as
        // UTF-16.
        if (wide == false && c.unicode && pattern.find_first_not_of(u"abcdeo") != std::u16string::npos) continue;
        SCOPED_TRACE(std::string(wide ? "UTF-16" : "bytes") + " search for " + fuzzytest::show(pattern));
        const int32_t capacity = 25, maxDistance = 4;
        // The byte walk over a Unicode list reads its units as bytes.
        const std::vector<Candidate> list = offers(wide ? wideList : bytesList, tag);
        const auto want = modelResults(list, pattern, capacity, maxDistance, wide);
        // Guards against a comparison of two empty lists, which would prove nothing. The limit of
        // 4 admits distances 0 to 3.
        EXPECT_FALSE(want.empty());
        Search a, b;
        ASSERT_EQ(a.init(wide, pattern, capacity, maxDistance), 0);
        // The loops above left the context at the end of its list, yet the search has to cover all
        // words from the first.
        ASSERT_EQ(ExtractorFuzzySearch(&plain.ctx, &a.ctx, 0, nullptr, 0, nullptr, nullptr), 0);
        expectResults(a.ctx, want);
        // The packed Unicode list consists of two-byte units, so only the UTF-16 search is run
        // over it.
        if (c.unicode && !wide) continue;
        ASSERT_EQ(b.init(wide, pattern, capacity, maxDistance), 0);
        ASSERT_EQ(ExtractorFuzzySearch(&packed.ctx, &b.ctx, 1, nullptr, 0, nullptr, nullptr), 0);
        expectResults(b.ctx, want);
      }
    }
  }
}

// Records the calls of a search and can end it in two ways: by returning `with` on call number
// stopAt, or by setting the stop flag on call number flagAt. Calls count from 1, so the default of
// -1 never matches.
struct Progress {
  int calls = 0, stopAt = -1, with = 0, flagAt = -1;
  std::vector<int32_t> indexes;
  FuzzySearchContext *state = nullptr;
  static int call(void *data, int32_t index, int32_t zero, void *user) {
    auto &p = *static_cast<Progress *>(data);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(user, &p);
    p.indexes.push_back(index);
    ++p.calls;
    if (p.calls == p.flagAt) {  // the flag set from another thread, between two words
      // The thread is joined before the function returns, so the flag is certain to be set when
      // the walk continues and the test does not depend on timing.
      std::thread([s = p.state] { __atomic_store_n(&s->stop, uint8_t(1), __ATOMIC_RELAXED); }).join();
    }
    return p.calls == p.stopAt ? p.with : 0;
  }
};

TEST(FuzzyWordList, ProgressStopFlagAndRequiredPackedList) {
  const std::vector<std::string> words = makeWords(200, false, 9);
  Built d;
  ASSERT_EQ(open(d, compiled(words, false, false, 100)), 0);
  std::vector<std::u16string> list;
  for (uint32_t i = 0; i < d.ctx.wordCount; ++i) {
    const uint16_t *w = nullptr;
    ASSERT_EQ(ExtractorDecodeNextWordW(&d.ctx, TRV_DECODE_WORD, &w), 0);
    list.push_back(reinterpret_cast<const char16_t *>(w));
  }
  const int32_t tag = int32_t(d.ctx.dictId);
  auto firstWords = [&](size_t n) {
    return offers(std::vector<std::u16string>(list.begin(), list.begin() + ptrdiff_t(n)), tag);
  };

  {  // a progress function that answers 5 on the third word
    Search s;
    Progress p;
    p.stopAt = 3;
    p.with = 5;
    ASSERT_EQ(s.init(true, u"", 50, 0), 0);
    EXPECT_EQ(ExtractorFuzzySearch(&d.ctx, &s.ctx, 0, &p, 100, Progress::call, &p), 5);
    // The start index of 100 is counted up by one per word. The third word was offered before its
    // progress call, so it belongs to the results although that call ended the search.
    EXPECT_EQ(p.indexes, (std::vector<int32_t>{100, 101, 102}));
    expectResults(s.ctx, modelResults(firstWords(3), std::u16string(), 50, 0, true));
  }
  {  // the stop flag set from another thread after word 10
    Search s;
    Progress p;
    p.flagAt = 11;
    p.state = &s.ctx;
    ASSERT_EQ(s.init(true, u"ab", 50, 0), 0);
    // Unlike a non-zero progress answer, a stop ends with code 0. With the start index 0, call 11
    // reports index 10; that word still counts and the twelfth is not reached.
    EXPECT_EQ(ExtractorFuzzySearch(&d.ctx, &s.ctx, 0, &p, 0, Progress::call, &p), 0);
    EXPECT_EQ(p.calls, 11);
    expectResults(s.ctx, modelResults(firstWords(11), u"ab", 50, 0, true));
  }
  {  // a byte walk with the flag already set offers nothing
    Search s;
    ASSERT_EQ(s.init(false, u"ab", 50, 0), 0);
    __atomic_store_n(&s.ctx.stop, uint8_t(1), __ATOMIC_RELAXED);
    EXPECT_EQ(ExtractorFuzzySearch(&d.ctx, &s.ctx, 0, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(+s.ctx.count, 0);
  }
  Search s;
  ASSERT_EQ(s.init(false, u"ab", 5, 0), 0);
  // This database was compiled without a packed list, so a search that demands one is refused and
  // does not fall back to the decoded words.
  EXPECT_EQ(ExtractorFuzzySearch(&d.ctx, &s.ctx, 1, nullptr, 0, nullptr, nullptr), kTrvErrNoPackedList);
  EXPECT_EQ(ExtractorFuzzySearch(nullptr, &s.ctx, 0, nullptr, 0, nullptr, nullptr), kTrvErrNullContext);
  EXPECT_EQ(ExtractorFuzzySearch(&d.ctx, nullptr, 0, nullptr, 0, nullptr, nullptr), kTrvErrNullArg);
  EXPECT_EQ(FuzzySearchByZLIBWordlist(nullptr, &s.ctx), kTrvErrNullContext);
  EXPECT_EQ(FuzzySearchByZLIBWordlist(&d.ctx, nullptr), kTrvErrNullArg);
}

Bytes zlibOf(const Bytes &plain) {
  uLongf n = compressBound(uLong(plain.size()));
  Bytes out(n);
  EXPECT_EQ(compress2(out.data(), &n, plain.data(), uLong(plain.size()), 9), Z_OK);
  out.resize(n);
  return out;
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Words written straight into "WLST", valid or not: the walk ends with the
// expected code, keeps what it offered before, and (under the sanitizers)
// touches nothing outside its buffers.
TEST(FuzzyWordList, CorruptListsEndWithACode) {
  // These two only supply valid databases of either kind; their own word lists are replaced in
  // each case below.
  const Bytes single = compiled(makeWords(20, false, 3), false, true, 1000);
  const Bytes wide = compiled(makeWords(20, true, 3), true, true, 1000);
  // The explicit lengths keep the zero bytes, at which a plain C string would end. 4095 letters
  // and the terminator make exactly 4096 units; 5000 letters are too many.
  Bytes longWord = text(std::string("\x01", 1) + std::string(5000, 'a') + std::string("\0", 1));
  Bytes edgeWord = text(std::string("\x01", 1) + std::string(4095, 'a') + std::string("\0", 1));
  // The first word is "a" in two-byte units. The literal is split because a hex escape would take
  // the following a as another digit. The second word starts with 0x1389 = 5001.
  Bytes overPrefix =
      text(std::string("\x01\x00"
                       "a\x00\x00\x00",
                       6));
  overPrefix.insert(overPrefix.end(), {0x89, 0x13, 'b', 0, 0, 0});  // P - 1 = 5000 units
  // A list that inflates over more than one window, cut in the middle of its
  // deflate data: damage, after the words inflated before.
  Bytes many;
  std::mt19937 rng(21);
  // Each word is written out in full with P = 1 and takes about 6.5 bytes on average, so the 8000
  // words fill some 52000 bytes, more than one window of 32768.
  for (int i = 0; i < 8000; ++i) {
    many.push_back(1);
    for (size_t n = 1 + rng() % 8; n; --n) many.push_back(uint8_t('a' + rng() % 8));
    many.push_back(0);
  }
  Bytes cut = zlibOf(many);
  cut.resize(cut.size() * 3 / 4);

  struct Case {
    const char *name;
    bool unicode;
    std::vector<Bytes> lists;
    int want;
    std::vector<std::u16string> offered;  // words that reached the list first (pattern "", no limit)
  };
  // In the case of a prefix past the previous word, P = 4 asks for three units where "ab" has two.
  // The word of 4095 units passes the walk but is too long to be scored, so no result is expected.
  // The odd chunk of 7 bytes is refused as a whole: even its complete first word is not offered.
  const std::vector<Case> kCases = {
      {"bad deflate", false, {{0x78, 0xDA, 0xFF, 0xFF, 0xFF, 0xFF}}, kTrvErrInflateData, {}},
      {"a prefix of 0",
       false,
       {zlibOf(text(std::string("\x01"
                                "abc\0"
                                "\x00"
                                "x\0",
                                8)))},
       kTrvErrInflateData,
       {u"abc"}},
      {"a prefix past the previous word",
       false,
       {zlibOf(text(std::string("\x01"
                                "ab\0"
                                "\x04"
                                "x\0",
                                7)))},
       kTrvErrInflateData,
       {u"ab"}},
      {"a word over 4096 units", false, {zlibOf(longWord)}, kTrvErrInflateData, {}},
      {"a word of 4095 units fits", false, {zlibOf(edgeWord)}, 0, {}},
      {"a prefix past the buffer", true, {zlibOf(overPrefix)}, kTrvErrInflateData, {u"a"}},
      {"an odd chunk in a Unicode list",
       true,
       {zlibOf(text(std::string("\x01\x00"
                                "a\x00\x00\x00\x01",
                                7)))},
       kTrvErrInflateOutput,
       {}},
      {"a stream cut short",
       false,
       {Bytes(cut.begin(), cut.begin() + 3), Bytes(cut.begin() + 3, cut.end())},
       kTrvErrInflateData,
       {}},
      {"header only", false, {{0x78, 0xDA}}, kTrvErrInflateData, {}},
      {"an empty resource", false, {{}}, 0, {}},
      {"no list at all", false, {}, 0, {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Built d;
    ASSERT_EQ(open(d, withWordList(c.unicode ? wide : single, c.lists)), 0);
    for (bool wideSearch : {false, true}) {
      if (c.unicode && !wideSearch) continue;
      Search s;
      ASSERT_EQ(s.init(wideSearch, u"", 10, 0), 0);
      // Called directly, the walk takes a database without any list as an empty one and returns 0,
      // where ExtractorFuzzySearch answers kTrvErrNoPackedList when a packed list is required.
      EXPECT_EQ(FuzzySearchByZLIBWordlist(&d.ctx, &s.ctx), c.want);
      if (std::string(c.name) == "a stream cut short") {
        Bytes joined;
        for (const Bytes &b : c.lists) joined.insert(joined.end(), b.begin(), b.end());
        // What reached the walk before the damage is worked out by zlib's inflater from the same
        // joined bytes. About three quarters of the 8000 words should survive; the bounds make
        // sure that the cut fell inside the list and not near its start.
        const auto before = unpack(joined, false, false);
        EXPECT_GT(before.size(), 4000u);
        EXPECT_LT(before.size(), 8000u);
        expectResults(s.ctx, modelResults(offers(before, int32_t(d.ctx.dictId)), std::u16string(), 10, 0, wideSearch));
      } else {
        expectResults(s.ctx,
                      modelResults(offers(c.offered, int32_t(d.ctx.dictId)), std::u16string(), 10, 0, wideSearch));
      }
    }
  }
}

// Chunks of every small size give the candidates of the unbroken list: a
// word, or its prefix unit, may end or start anywhere.
TEST(FuzzyWordList, WordsAcrossChunksAsUnbroken) {
  for (bool unicode : {false, true}) {
    SCOPED_TRACE(unicode ? "Unicode" : "single-byte");
    // Only the id and the unit size are filled in, as the reader is fed by hand and no database is
    // opened.
    ExtractorContext dict{};
    dict.dictId = identifier("chnk");
    dict.isUnicode = unicode;
    Bytes plain;
    std::vector<std::u16string> words;
    std::u16string previous;
    std::mt19937 rng(3);
    for (int i = 0; i < 300; ++i) {
      // Keeps anything from nothing to the whole previous word. With "abc" before it, keep = 2 and
      // a new d are written as 3, 'd', 0 and give "abd".
      const size_t keep = previous.empty() ? 0 : rng() % (previous.size() + 1);
      std::u16string w = previous.substr(0, keep);
      for (size_t n = rng() % 6; n; --n) w.push_back(char16_t('a' + rng() % 6));
      // A word can be empty only when keep is 0, so the z is written as a new letter after P = 1
      // and the coding stays consistent.
      if (w.empty()) w = u"z";
      auto put = [&](char16_t u) {
        plain.push_back(uint8_t(u));
        if (unicode) plain.push_back(uint8_t(u >> 8));
      };
      put(char16_t(keep + 1));
      for (size_t k = keep; k < w.size(); ++k) put(w[k]);
      put(0);
      words.push_back(w);
      previous = w;
    }
    for (bool wideSearch : {false, true}) {
      if (unicode && !wideSearch) continue;
      const auto want = modelResults(offers(words, int32_t(dict.dictId)), u"abc", 40, 3, wideSearch);
      // The last size passes the list in one piece; the others split it within words and between a
      // prefix unit and its letters.
      for (size_t step : {size_t(2), size_t(3), size_t(5), size_t(8), plain.size()}) {
        // An odd chunk of a Unicode list is an error, as the test above shows, so only whole units
        // are passed.
        if (unicode && step % 2) continue;
        SCOPED_TRACE("chunks of " + std::to_string(step));
        Search s;
        ASSERT_EQ(s.init(wideSearch, u"abc", 40, 3), 0);
        // One reader takes all chunks of a run, because it has to carry an unfinished word from
        // one call to the next. It starts zeroed for each chunk size.
        FuzzyReader reader{};
        reader.context = &s.ctx;
        reader.dictionary = &dict;
        for (size_t at = 0; at < plain.size(); at += step) {
          // The last chunk may be shorter than the step.
          const uint32_t n = uint32_t(std::min(step, plain.size() - at));
          const int rc =
              wideSearch ? FuzzyOutW(&reader, plain.data() + at, n) : FuzzyOut(&reader, plain.data() + at, n);
          ASSERT_EQ(rc, 0);
        }
        expectResults(s.ctx, want);
      }
    }
  }
}

}  // namespace
