/*
 * Compiles small dictionaries into a scratch folder, opens them as one merge, and works out
 * separately what the merged list should be. A MergeSet has to run compile, then open, then
 * buildModel: open needs the dictionaries on disk, and buildModel takes its sort tables from the
 * opened merge context. The words come from a separate extractor context for each member and go to
 * Model, which sorts and groups them, while the Recorder handed to the merge stores what the
 * callback receives. Words travel in a wide and a byte form, and the merge's mode decides which is
 * compared.
 */
#include "tests/merge/MergeFixture.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "tarvik/collation.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"

namespace mergetest {

using namespace trvtools::dictc;

std::string bytes(const uint8_t *s) { return s ? reinterpret_cast<const char *>(s) : ""; }

std::u16string latin(const uint8_t *s) {
  std::u16string out;
  for (; s && *s; ++s) out.push_back(char16_t(*s));
  return out;
}

namespace {

// Calls the W or the byte form of a merge operation that gives out a word.
template <class Wide, class Bytes>
int wordCall(bool wide, std::u16string *word, bool *isNull, Wide callWide, Bytes callBytes) {
  int rc;
  bool null;
  if (wide) {
    const uint16_t *w = reinterpret_cast<const uint16_t *>(1);
    rc = callWide(&w);
    // Noted separately because latin gives the same empty string for null and for an empty word.
    null = w == nullptr;
    *word = trvtest::units(w);
  } else {
    const uint8_t *w = reinterpret_cast<const uint8_t *>(1);
    rc = callBytes(&w);
    null = w == nullptr;
    *word = latin(w);
  }
  if (isNull) *isNull = null;
  return rc;
}

}  // namespace

int wordByIndex(MergeContext *ctx, bool wide, int32_t i, uint16_t *count, std::u16string *word, bool *isNull) {
  return wordCall(
      wide, word, isNull, [&](const uint16_t **w) { return MergeGetWordByIndexW(ctx, i, count, w); },
      [&](const uint8_t **w) { return MergeGetWordByIndex(ctx, i, count, w); });
}

int nextWord(MergeContext *ctx, bool wide, std::u16string *word, bool *isNull) {
  return wordCall(
      wide, word, isNull, [&](const uint16_t **w) { return MergeGetNextWordW(ctx, w); },
      [&](const uint8_t **w) { return MergeGetNextWord(ctx, w); });
}

// The alphabet must not be empty, as its letter count is a divisor, and it must offer well over
// count distinct words of one to six letters, or the loop would not end.
std::vector<std::string> generatedWords(uint32_t seed, size_t count, const std::string &alphabet) {
  // The alphabet's characters (UTF-8 sequences).
  std::vector<std::string> letters;
  for (size_t i = 0; i < alphabet.size();) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so "ä" (C3 A4) gives n = 2 and stays
    // one letter.
    size_t n = 1;
    while (i + n < alphabet.size() && (uint8_t(alphabet[i + n]) & 0xC0) == 0x80) ++n;
    letters.push_back(alphabet.substr(i, n));
    i += n;
  }
  // The set drops repeats, so the loop runs until count distinct words exist, and the result comes
  // back in byte order.
  std::set<std::string> out;
  uint32_t x = seed * 2654435761u + 12345u;
  auto next = [&] {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same words on each run. The next
    // line skips the lowest 8 bits, which repeat after short periods in such a generator.
    x = x * 1103515245u + 12345u;
    return (x >> 8) & 0xFFFF;
  };
  while (out.size() < count) {
    std::string w;
    const size_t length = 1 + next() % 6;
    for (size_t i = 0; i < length; ++i) w += letters[next() % letters.size()];
    out.insert(w);
  }
  return {out.begin(), out.end()};
}

int Recorder::callback(ExtractorContext *ctx, const void *text, int32_t code) {
  auto &r = *static_cast<Recorder *>(ctx->callbackData);
  Delivery d{+ctx->dictId, code, {}};
  if (text) {
    // wide must match the merge's mode, because it alone decides how the untyped text is read.
    if (r.wide) {
      d.text = trvtest::units(static_cast<const uint16_t *>(text));
    } else {
      for (const uint8_t *p = static_cast<const uint8_t *>(text); *p; ++p) d.text.push_back(char16_t(*p));
    }
  }
  r.calls.push_back(d);
  // The call is stored before this test, so stopAfter = 0 stops on the first call, when the size
  // is 1. Later calls return 0 again.
  if (r.stopAfter >= 0 && int(r.calls.size()) == r.stopAfter + 1) return r.stopWith;
  return 0;
}

// Keeps the calls whose code is zero or more. A from at or past the end gives an empty list.
std::vector<Delivery> Recorder::pieces(size_t from) const {
  std::vector<Delivery> out;
  for (size_t i = from; i < calls.size(); ++i)
    if (calls[i].code >= 0) out.push_back(calls[i]);
  return out;
}

// Without a TAB, find returns npos and substr gives the whole text.
std::u16string firstPart(const std::u16string &s) { return s.substr(0, s.find(u'\t')); }

// The sort table decides first and the second compare only breaks ties, so 0 means that neither
// sees a difference. The casts read the low 16 bits of a result as signed: 0xFFFF counts as -1.
int Model::full(const std::u16string &aw, const std::string &ab, const std::u16string &bw,
                const std::string &bb) const {
  if (unicode_) {
    int r = int16_t(StrWCMP(p16(aw), p16(bw), table_));
    if (r == 0) r = int16_t(StrWCMP(p16(aw), p16(bw), second_));
    return r;
  }
  int r = int16_t(StrCMP(p8(ab), p8(bb), table_));
  if (r == 0) r = int16_t(StrCmp(p8(ab), p8(bb)));
  return r;
}

// Leaves out the tie-break of full, so several neighbouring headwords can all compare as 0 with
// one query.
int Model::primary(const Head &h, const std::u16string &w, const std::string &b) const {
  return unicode_ ? int16_t(StrWCMP(p16(h.word), p16(w), table_)) : int16_t(StrCMP(p8(h.bytes), p8(b), table_));
}

void Model::build(const std::vector<std::vector<std::u16string>> &wide,
                  const std::vector<std::vector<std::string>> &narrow, bool unicode, const void *table,
                  const void *second) {
  unicode_ = unicode;
  table_ = table;
  second_ = second;
  struct Pair {
    uint32_t dict;
    std::u16string w;
    std::string b;
  };
  std::vector<Pair> all;
  for (uint32_t d = 0; d < wide.size(); ++d)
    for (size_t i = 0; i < wide[d].size(); ++i)
      all.push_back({d, wide[d][i], narrow[d].size() > i ? narrow[d][i] : ""});
  // Equal words are ordered by dictionary index, which keeps the members of a headword ascending.
  std::stable_sort(all.begin(), all.end(), [&](const Pair &a, const Pair &b) {
    const int r = full(a.w, a.b, b.w, b.b);
    return r != 0 ? r < 0 : a.dict < b.dict;
  });
  heads_.clear();
  headOf_.assign(all.size(), 0);
  words_ = int32_t(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    // Dictionary 0 with "a", "b" and dictionary 1 with "b" sort to a, b, b. That gives heads "a"
    // (start 0) and "b" (start 1, members 0 and 1), headOf_ = 0, 1, 1 and words_ = 3.
    if (heads_.empty() || full(heads_.back().word, heads_.back().bytes, all[i].w, all[i].b) != 0) {
      heads_.push_back({all[i].w, all[i].b, {}, int32_t(i)});
    }
    heads_.back().members.push_back(all[i].dict);
    headOf_[i] = heads_.size() - 1;
  }
}

// Needs a Unicode model, since the byte form passed to primary is empty; textPositionBytes is the
// counterpart for byte models. A non-empty query needs at least one headword, as the fallback is
// the last index.
size_t Model::textPosition(const std::u16string &q) const {
  if (q.empty()) return 0;
  for (size_t h = 0; h < heads_.size(); ++h)
    if (primary(heads_[h], q, {}) >= 0) return h;
  return heads_.size() - 1;
}

size_t Model::textPositionBytes(const std::string &q) const {
  if (q.empty()) return 0;
  for (size_t h = 0; h < heads_.size(); ++h)
    if (primary(heads_[h], {}, q) >= 0) return h;
  return heads_.size() - 1;
}

MergeSet::MergeSet(std::vector<Member> m, bool unicodeMerge, std::string lang, std::string pairLang)
    : members(std::move(m)), unicode(unicodeMerge), language(std::move(lang)), pairLanguage(std::move(pairLang)) {
  recorder.wide = unicode;
}

// The body runs before the fields are destroyed, so the merge closes while the recorder and folder
// it was given still exist.
MergeSet::~MergeSet() {
  if (opened) MergeClose(&ctx);
}

bool MergeSet::compile(std::string *error) {
  for (const Member &m : members) {
    DictSource s;
    s.id = m.id;
    s.language = m.language;
    s.pairLanguage = m.pairLanguage;
    s.unicode = m.unicode;
    s.fullName = "Merge member " + m.id;
    s.shortName = m.id;
    // The id prefix shows which member a delivered piece came from, even when several members hold
    // the same word.
    for (const std::string &w : m.words) s.entries.push_back({w, {{3, m.id + ":" + w}}, {}, ""});
    s.secondary = m.secondary;
    s.infos = m.infos;
    s.meta = m.meta;
    s.secondTableLanguage = m.secondTableLanguage;
    if (!m.unicode) {
      s.codePages = m.codePages;
      if (s.codePages.empty()) {
        const std::string own = m.language == "russ"   ? "windows-1251"
                                : m.language == "gree" ? "windows-1253"
                                                       : "windows-1252";
        // The first page follows the member's language and the second is fixed: "russ" gets 1251
        // and 1252, "germ" gets 1252 twice.
        s.codePages = {own, "windows-1252"};
      }
    }
    DictOptions o;
    o.version = m.version;
    o.quickDensity = m.density;
    o.denseDensity = m.denseDensity;
    o.wordList = m.wordList;
    DictBuild build;
    // The reverse dictionary swaps the two languages and holds three fixed words whose pieces
    // start with "r:". Its id is one character longer, so a paired member's own id should have at
    // most 3.
    if (m.pair) {
      DictSource r;
      r.id = m.id + "r";
      r.language = m.pairLanguage;
      r.pairLanguage = m.language;
      r.unicode = m.unicode;
      for (const char *w : {"house", "tree", "word"}) r.entries.push_back({w, {{3, std::string("r:") + w}}, {}, ""});
      if (!compilePair(s, r, o, build, error)) return false;
    } else if (!compileDictionary(s, o, build, error)) {
      return false;
    }
    if (!writeDictionaries(dir.path(), build, error)) return false;
  }
  return true;
}

int MergeSet::open() {
  int rc = MergeInit(&ctx, uint32_t(members.size()), Recorder::callback, &recorder, dir.path().c_str(),
                     identifier(language), identifier(pairLanguage), unicode ? 1 : 0);
  // Set before rc is checked, so the destructor calls MergeClose even after a failed MergeInit.
  opened = true;
  if (rc != kTrvOk) return rc;
  for (const Member &m : members) {
    // Dictionaries are added in the order of members, because the model uses positions in that
    // vector as dictionary indexes.
    rc = MergeAddDictionary(&ctx, identifier(m.id));
    if (rc != kTrvOk) return rc;
  }
  return kTrvOk;
}

bool MergeSet::buildModel(std::string *error, int32_t filter) {
  std::vector<std::vector<std::u16string>> wide(members.size());
  std::vector<std::vector<std::string>> narrow(members.size());
  for (size_t d = 0; d < members.size(); ++d) {
    ExtractorContext c{};
    if (ExtractorInit(&c, identifier(members[d].id), nullptr, nullptr, dir.path().c_str()) != kTrvOk) {
      *error = "cannot open " + members[d].id;
      ExtractorClose(&c);
      return false;
    }
    if (filter != 0 && unicode) ExtractorSetFilterState(&c, &filter);
    // Asked for after the filter is set, so that the count belongs to the active list.
    uint32_t count = 0;
    ExtractorGetNumberOfWords(&c, &count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t *w = nullptr;
      if (unicode) {
        if (ExtractorGetWordByIndexW(&c, int32_t(i), TRV_DECODE_WORD, &w) != kTrvOk) {
          *error = "cannot read word " + std::to_string(i) + " of " + members[d].id;
          ExtractorClose(&c);
          return false;
        }
        wide[d].push_back(trvtest::units(w));
      }
      // A Unicode merge compares wide words only, so its byte forms may be missing, as they are
      // under a filter. A byte merge takes both forms from here and therefore needs byte members.
      if (!c.isUnicode && (filter == 0 || !unicode)) {
        const uint8_t *b = nullptr;
        if (ExtractorGetWordByIndex(&c, int32_t(i), TRV_DECODE_WORD, &b) != kTrvOk) {
          *error = "cannot read byte word " + std::to_string(i) + " of " + members[d].id;
          ExtractorClose(&c);
          return false;
        }
        narrow[d].push_back(bytes(b));
        if (!unicode) wide[d].push_back(latin(b));
      }
    }
    ExtractorClose(&c);
  }
  model.build(wide, narrow, unicode, MergeGetSortTable(&ctx), unicode ? MergeGetSecondSortTable(&ctx) : nullptr);
  // A member's own order must be the merged order, or the k-way merge is
  // not the sorted union; and no member may hold two words the merge sees
  // as one headword.
  for (size_t d = 0; d < members.size(); ++d)
    for (size_t i = 1; i < wide[d].size(); ++i) {
      const std::string b0 = narrow[d].size() > i ? narrow[d][i - 1] : "",
                        b1 = narrow[d].size() > i ? narrow[d][i] : "";
      // Can only run after build, which stores the tables that full uses. A result of 0 is refused
      // as well as a positive one.
      if (model.full(wide[d][i - 1], b0, wide[d][i], b1) >= 0) {
        *error = "member " + members[d].id + " is not strictly in merged order at " + std::to_string(i);
        return false;
      }
    }
  return true;
}

}  // namespace mergetest
