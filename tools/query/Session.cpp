/*
 * Answers queries over a catalogue of dictionaries: the articles of a word, the words matching a
 * pattern, stretches of a word list, and the description of one dictionary. Define, match and list
 * first split their scope into parts, one per group, then ask the members of each part and bring
 * their findings into one order. Dictionaries are opened and merges built at first use, then kept
 * in the session's shared state for later queries. The result is cleared at the start of a query,
 * and a failure ends it with a Status, so what was gathered before the failure can remain in the
 * result.
 */
#include <algorithm>

#include "tarvik/collation.h"
#include "tarvik/errors.h"
#include "tarvik/fuzzy.h"
#include "tarvik/locale.h"
#include "tarvik/merge.h"
#include "tools/dictimport/DictImport.h"
#include "tools/query/BaseForms.h"
#include "tools/query/CatalogueImpl.h"
#include "tools/query/Engine.h"
#include "tools/query/Text.h"

namespace tarvik::query {

namespace {

// Gives messages such as "the word 'x' is not UTF-8 text". The query goes through shown(), which
// escapes bad bytes, so even a query that failed to decode can be quoted.
Status badQuery(std::string_view what, std::string_view query, const std::string &why) {
  return {Fault::kBadQuery, 0, std::string(what) + " '" + shown(query) + "' " + why};
}

// A merge of a group's members, for listing the merged word list.
struct MergeHold {
  MergeContext ctx{};
  // Closes the context on every way out, also when a merge was only half set up because a member
  // could not be added.
  ~MergeHold() { MergeClose(&ctx); }
};

// How a group (or one dictionary) orders its words: its collation, ties by
// a second table or, without one, by the units.
struct Order {
  // Borrowed from the catalogue or from the context of an open dictionary, so an Order is for use
  // within one query and must not outlive the session's state.
  const void *primary = nullptr, *secondary = nullptr;
  int operator()(const std::u16string &a, const std::u16string &b) const {
    // Only the low 16 bits of the result are read, as a signed number: 0xFFFF counts as -1 and
    // puts a before b.
    int c = int16_t(StrWCMP(raw(a), raw(b), primary));
    if (c == 0) c = int16_t(StrWCMP(raw(a), raw(b), secondary));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
};

// What a query looks at, split into the parts answered as one list each.
struct Part {
  // The index into the catalogue's groups, orders and group folders and into the session's merges.
  // It is set for a single dictionary too, so that its matches name the right group.
  int group;
  // Dictionary numbers. Several methods read members[0] without a check, so a part needs at least
  // one.
  std::vector<int> members;
};

}  // namespace

// Joins the pieces and drops their styles. baseFormDefine compares articles by this text.
std::string Article::text() const {
  std::string t;
  for (const Piece &p : pieces) t += p.text;
  return t;
}

// The names are string literals, so the pointer stays valid for good. A style without a case of
// its own is called "text", so a newly added style needs a case here to be told apart.
const char *styleName(int32_t style) {
  using namespace trvtools::dictimport;
  switch (style) {
    case kHeadword:
      return "headword";
    case kPronunciation:
      return "pronunciation";
    case kPartOfSpeech:
      return "part-of-speech";
    case kSenseNumber:
      return "sense";
    case kExample:
      return "example";
    case kNote:
      return "note";
    case kLabel:
      return "label";
    case kLink:
      return "link";
    case kPairLink:
      return "pair-link";
    default:
      return "text";
  }
}

// The state behind a session. The vectors get one empty slot per dictionary and per group when it
// is made and are not resized afterwards, so a range check against their size is enough before a
// slot is used.
struct Session::Impl {
  explicit Impl(const Catalogue &c)
      : catalogue(c), cat(c.impl()), open(c.dictionaries().size()), merges(c.groups().size()) {}

  // Held by reference, as is its implementation below: the catalogue must outlive the session.
  const Catalogue &catalogue;
  const Catalogue::Impl &cat;
  // Null until the dictionary is first needed. Pointers handed out by dictionary() point into
  // these slots and stay good as long as the session.
  std::vector<std::unique_ptr<OpenDictionary>> open;
  // Null until a group of several dictionaries is first listed. A context remembers its place in
  // the list, so listMerged sets the place anew in each call.
  std::vector<std::unique_ptr<MergeHold>> merges;
  bool referenceOnly = false;

  const DictionaryInfo &info(int d) const { return cat.dictionaries[size_t(d)]; }

  // Opens dictionary d on first use and lends it to the caller, while the slot keeps ownership.
  // out is null after any failure, and a failed open leaves the slot empty, so the next query
  // tries again.
  Status dictionary(int d, OpenDictionary *&out) {
    out = nullptr;
    if (d < 0 || size_t(d) >= open.size()) return {Fault::kBadQuery, 0, "no dictionary " + std::to_string(d)};
    if (!open[size_t(d)]) {
      auto o = std::make_unique<OpenDictionary>();
      // A reference into the catalogue, not a copy, so the pointer passed on stays valid after
      // this call. An empty table is passed as null.
      const std::vector<uint16_t> &masses = cat.masses[size_t(d)];
      if (const int code = o->open(info(d), masses.empty() ? nullptr : masses.data()))
        return engineStatus(info(d).file, code);
      open[size_t(d)] = std::move(o);
    }
    out = open[size_t(d)].get();
    return {};
  }

  // Turns a scope into parts. With dictionary 3 in group 1, the scope of that dictionary gives {1,
  // {3}}, while the scope of group 1 gives all its members, and kAll gives one part per group in
  // catalogue order.
  Status parts(const Scope &scope, std::vector<Part> &out) const {
    out.clear();
    switch (scope.kind) {
      case Scope::kDictionary:
        if (scope.index < 0 || size_t(scope.index) >= cat.dictionaries.size())
          return {Fault::kBadQuery, 0, "no dictionary " + std::to_string(scope.index)};
        out.push_back({info(scope.index).group, {scope.index}});
        return {};
      case Scope::kGroup:
        if (scope.index < 0 || size_t(scope.index) >= cat.groups.size())
          return {Fault::kBadQuery, 0, "no group " + std::to_string(scope.index)};
        out.push_back({scope.index, cat.groups[size_t(scope.index)].members});
        return {};
      case Scope::kAll:
        for (size_t g = 0; g < cat.groups.size(); ++g) out.push_back({int(g), cat.groups[g].members});
        return {};
    }
    return {};
  }

  // Chooses the tables for a part's words. The catalogue's own order is used only where there are
  // several members and a primary table for their group; otherwise the first member's tables
  // decide, which means opening it, so this can fail.
  Status order(const Part &p, Order &out) {
    if (p.members.size() > 1 && !cat.orders[size_t(p.group)].primary.empty()) {
      const Catalogue::Impl::Order &o = cat.orders[size_t(p.group)];
      out = {o.primary.data(), o.secondary.empty() ? nullptr : o.secondary.data()};
      return {};
    }
    OpenDictionary *o = nullptr;
    if (Status s = dictionary(p.members[0], o); !s.ok()) return s;
    out = {o->ctx()->compareTable, o->ctx()->compareTable2};
    return {};
  }

  // In reference-only mode the strategy no longer chooses the finder: every search goes through
  // the same walk.
  const Finder &finder(Strategy s) const { return referenceOnly ? walkFinder() : cat.finder(s); }

  // When the engine reports a missing pair and the open dictionary knows the reason, that reason
  // replaces the general message about what was being done.
  Status engineFailure(int d, const std::string &doing, int code) {
    if (code == kTrvErrNoPair && open[size_t(d)] && !open[size_t(d)]->pairProblem().empty())
      return {Fault::kUnavailable, code, open[size_t(d)]->pairProblem()};
    return engineStatus(info(d).file + ": " + doing, code);
  }

  // Appends the articles of dictionary d for q: to main those whose headword equals q in the
  // dictionary's folding, to other those reached only through its secondary index. Both lists may
  // already hold articles of earlier members, which are left alone.
  Status memberDefine(int d, const std::u16string &q, std::vector<Article> &main, std::vector<Article> &other);
  // The base forms of word in the part's language, the word itself left out
  // unless `itself`.
  std::vector<std::string> baseForms(const Part &part, std::string_view word, bool itself) const {
    // Null for a language without rules for base forms, which then simply has none.
    const BaseForms *b = BaseForms::of(info(part.members[0]).language);
    std::vector<std::string> forms = b ? b->stems(word) : std::vector<std::string>{};
    // Compares bytes, so for "hund" the form "Hund" stays in the list.
    if (!itself) std::erase(forms, std::string(word));
    return forms;
  }
  // The fallback of define for a part where the word itself found nothing: runs memberDefine for
  // each base form and marks the results as reached by it.
  Status baseFormDefine(const Part &part, std::string_view word, std::vector<Article> &main, std::vector<Article> &other);
  // Lists the words equal to the query or to one of its base forms, part by part, up to the limit
  // in options.
  Status matchBaseForms(const std::vector<Part> &parts, std::string_view query, const MatchOptions &options,
                        MatchList &out);
  // Searches the members of one part and appends at most want words to out, each word once. more
  // is only ever raised here, when a finder left something out or the joined list had to be cut.
  Status collect(const Part &part, const Pattern::Parsed &parsed, size_t want, std::vector<Match> &out, bool &more);
  // Lists a group of several dictionaries through the engine's merge. The start is from when it is
  // given, otherwise number.
  Status listMerged(const Part &part, std::optional<std::string_view> from, int32_t number, size_t count,
                    std::vector<ListedWord> &out);
};

// Opens nothing yet, so a bad dictionary file shows up only in the first query that needs it.
Session::Session(const Catalogue &catalogue) : impl_(std::make_unique<Impl>(catalogue)) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
Session::~Session() = default;

// Counts from the next search on. Dictionaries and merges already open are kept.
void Session::useReferenceOnly(bool on) { impl_->referenceOnly = on; }

// ---- Define ----------------------------------------------------------------------------

Status Session::Impl::memberDefine(int d, const std::u16string &q, std::vector<Article> &main,
                                   std::vector<Article> &other) {
  OpenDictionary *o = nullptr;
  if (Status s = dictionary(d, o); !s.ok()) return s;
  Folded fq, fw;
  o->folder().fold(q, fq);
  // The word numbers already answered, so that a secondary item leading to one of them does not
  // give its article again.
  std::vector<int32_t> numbers;
  std::u16string headword;
  int32_t i = 0;
  if (const int code = o->lowerBound(q, i)) return engineFailure(d, "search", code);
  // The headwords equal to the query lie together from its place on.
  for (; i < o->wordCount(); ++i) {
    Article a;
    // This call also yields the headword, so the word just past the run of equals is read in full
    // before the loop can tell that the run has ended. A failure there fails the query too.
    if (const int code = o->article(i, headword, a.pieces))
      return engineFailure(d, "the article of word " + std::to_string(i), code);
    o->folder().fold(headword, fw);
    if (fw.collation != fq.collation) break;
    // Such a word collates like the query but has other keys. It is passed over instead of ending
    // the loop, because a true equal may still follow it in the run.
    if (fw.keys != fq.keys) continue;
    a.dictionary = d;
    a.group = info(d).group;
    a.headword = toUtf8(headword);
    // Exact means the same units. A headword that differs, say, only in what the folding ignores
    // is marked as found by collation.
    a.reach = headword == q ? Reach::kExact : Reach::kCollation;
    main.push_back(std::move(a));
    numbers.push_back(i);
  }
  if (!o->hasOtherForms()) return {};
  // Then every item of the secondary index equal to the query, each
  // leading to its words.
  std::vector<std::pair<int32_t, std::u16string>> targets;
  std::u16string item;
  std::vector<int32_t> words;
  int32_t j = 0;
  if (const int code = o->otherFormLowerBound(q, j)) return engineFailure(d, "secondary search", code);
  for (; j < o->otherFormCount(); ++j) {
    if (const int code = o->otherForm(j, item)) return engineFailure(d, "secondary item " + std::to_string(j), code);
    o->folder().fold(item, fw);
    if (fw.collation != fq.collation) break;
    if (fw.keys != fq.keys) continue;
    if (const int code = o->otherFormTargets(j, words))
      return engineFailure(d, "secondary item " + std::to_string(j), code);
    // A copy of the item goes with each word, since item is overwritten in the next round and is
    // needed later as the article's via.
    for (const int32_t w : words) targets.emplace_back(w, item);
  }
  for (const auto &[w, via] : targets) {
    // Also catches a word reached by two items: with targets (5, "a") and (5, "b"), article 5 is
    // read once, with "a" as its via.
    if (std::find(numbers.begin(), numbers.end(), w) != numbers.end()) continue;
    numbers.push_back(w);
    Article a;
    if (const int code = o->article(w, headword, a.pieces))
      return engineFailure(d, "the article of word " + std::to_string(w), code);
    a.dictionary = d;
    a.group = info(d).group;
    a.headword = toUtf8(headword);
    a.reach = Reach::kOtherForm;
    a.via = toUtf8(via);
    other.push_back(std::move(a));
  }
  return {};
}

// Relabels what each form found and removes repeats before the next form is tried. A failure in
// any member ends the whole attempt.
Status Session::Impl::baseFormDefine(const Part &part, std::string_view word, std::vector<Article> &main,
                                     std::vector<Article> &other) {
  for (const std::string &form : baseForms(part, word, false)) {
    std::u16string f;
    if (!toUnits(form, f)) continue;
    // Marks where this form's articles begin. Only those from here on are relabelled, but they are
    // compared with everything earlier in the same list.
    const size_t mainBefore = main.size(), otherBefore = other.size();
    for (const int d : part.members)
      if (Status s = memberDefine(d, f, main, other); !s.ok()) return s;
    for (std::vector<Article> *list : {&main, &other})
      for (size_t k = list == &main ? mainBefore : otherBefore; k < list->size(); ++k) {
        Article &a = (*list)[k];
        // Base forms that collate alike ("hund", "Hund") reach the same article once.
        const bool again = std::any_of(list->begin(), list->begin() + ptrdiff_t(k), [&](const Article &b) {
          // Number, headword and piece count are compared first, as they are cheap; text() builds
          // a new string for each side.
          return b.dictionary == a.dictionary && b.headword == a.headword && b.pieces.size() == a.pieces.size() &&
                 b.text() == a.text();
        });
        a.reach = Reach::kBaseForm;
        // The empty via marks a repeat for the erase below. Removing it at once would shift the
        // articles that k still has to visit.
        a.via = again ? std::string() : form;
      }
    // Articles kept from earlier forms carry their form in via, so this sweep over the whole lists
    // does not touch them.
    for (std::vector<Article> *list : {&main, &other})
      std::erase_if(*list, [](const Article &a) { return a.reach == Reach::kBaseForm && a.via.empty(); });
  }
  return {};
}

// Answers part by part and stops with truncated set once limit articles are out. A part falls back
// to base forms on its own, so one group can answer with the word itself and another with a base
// form.
Status Session::define(const Scope &scope, std::string_view word, size_t limit, Definition &out) {
  out = {};
  std::u16string q;
  if (!toUnits(word, q)) return badQuery("the word", word, "is not UTF-8 text");
  std::vector<Part> parts;
  if (Status s = impl_->parts(scope, parts); !s.ok()) return s;
  for (const Part &part : parts) {
    Order order;
    if (Status s = impl_->order(part, order); !s.ok()) return s;
    std::vector<Article> main, other;
    for (const int d : part.members)
      if (Status s = impl_->memberDefine(d, q, main, other); !s.ok()) return s;
    if (main.empty() && other.empty())
      if (Status s = impl_->baseFormDefine(part, word, main, other); !s.ok()) return s;
    // Each headword once, its articles dictionary by dictionary: the
    // collation's equals in list order, the headwords written as the query
    // first; those of other forms in the order the forms lead to them.
    auto keyed = [](std::vector<Article> &articles) {
      // Pairs each article with its headword in UTF-16, which is what Order compares, so that the
      // conversion is not repeated for every comparison.
      std::vector<std::pair<std::u16string, Article>> out;
      for (Article &a : articles) {
        std::u16string k;
        // Cannot fail here: the headword was written by toUtf8, which puts U+FFFD for a lone
        // surrogate and so gives well-formed text.
        toUnits(a.headword, k);
        out.emplace_back(std::move(k), std::move(a));
      }
      return out;
    };
    auto unkeyed = [](std::vector<std::pair<std::u16string, Article>> &in, std::vector<Article> &articles) {
      articles.clear();
      for (auto &k : in) articles.push_back(std::move(k.second));
    };
    auto byHeadword = [&](const auto &x, const auto &y) { return order(x.first, y.first) < 0; };
    std::vector<std::pair<std::u16string, Article>> m = keyed(main), o = keyed(other);
    // Must be stable: articles were gathered member by member, and equal headwords have to keep
    // that sequence.
    std::stable_sort(m.begin(), m.end(), byHeadword);
    // Comes after the sort and is stable as well, so the exact ones move to the front while both
    // halves stay sorted.
    std::stable_partition(m.begin(), m.end(), [](const auto &x) { return x.second.reach == Reach::kExact; });
    // Grouped by headword, in the order of each headword's first article.
    std::vector<std::pair<std::u16string, Article>> grouped;
    for (auto &x : o) {
      auto at = grouped.end();
      // Finds the place after the last article whose headword is equal. Headwords arriving as A,
      // B, A end up as A, A, B; a new headword goes to the end.
      for (auto g = grouped.begin(); g != grouped.end(); ++g)
        if (order(g->first, x.first) == 0) at = g + 1;
      grouped.insert(at, std::move(x));
    }
    unkeyed(m, main);
    unkeyed(grouped, other);
    for (std::vector<Article> *list : {&main, &other})
      for (Article &a : *list) {
        // Tested before adding, so truncated is set only if there really is another article.
        // Exactly limit articles in total leave it unset.
        if (out.articles.size() == limit) {
          out.truncated = true;
          return {};
        }
        out.articles.push_back(std::move(a));
      }
  }
  return {};
}

// ---- Match -----------------------------------------------------------------------------

Status Session::Impl::collect(const Part &part, const Pattern::Parsed &parsed, size_t want, std::vector<Match> &out,
                              bool &more) {
  // One finding in one list of one dictionary, before equal words are joined. A negative distance
  // counts as having none.
  struct Hit {
    std::u16string word;
    int dictionary;
    bool otherForm;
    int32_t distance;
  };
  std::vector<Hit> hits;
  for (const int d : part.members) {
    OpenDictionary *o = nullptr;
    if (Status s = dictionary(d, o); !s.ok()) return s;
    // Headwords come before secondary items, so that after the stable sort the headword's spelling
    // stands first among a dictionary's equals.
    for (const bool otherForms : {false, true}) {
      if (otherForms && !o->hasOtherForms()) continue;
      DictionarySource source(*o, d, otherForms);
      // Built anew for each list because the pattern is folded with the rules of this dictionary.
      const Pattern pattern(parsed, o->folder());
      std::vector<Found> found;
      bool left = false;
      // Each list is asked for up to want words by itself; the common cut is made after joining.
      // Two dictionaries with secondary indexes and want 10 are four searches of up to 10.
      if (const int code = finder(parsed.strategy).find(source, pattern, want, found, left))
        return engineFailure(d, otherForms ? "secondary search" : "search", code);
      more = more || left;
      for (Found &f : found) hits.push_back({std::move(f.word), d, otherForms, f.distance});
    }
  }
  Order order;
  if (Status s = this->order(part, order); !s.ok()) return s;
  // One match per word of the group: the dictionaries that hold it, in
  // the group's order.
  std::stable_sort(hits.begin(), hits.end(), [&](const Hit &a, const Hit &b) { return order(a.word, b.word) < 0; });
  std::vector<Match> matches;
  for (size_t i = 0; i < hits.size();) {
    Match m;
    // The spelling of the first hit stands for the whole run of equals, so it comes from the
    // earliest member holding the word.
    m.word = toUtf8(hits[i].word);
    m.group = part.group;
    m.distance = hits[i].distance;
    // Starts true and is and-ed with every hit, so it stays true only if no dictionary gave the
    // word as a headword.
    m.otherForm = true;
    size_t k = i;
    for (; k < hits.size() && order(hits[k].word, hits[i].word) == 0; ++k) {
      m.dictionaries.push_back(hits[k].dictionary);
      m.otherForm = m.otherForm && hits[k].otherForm;
      // Keeps the smallest distance that is not negative: hits with -1, 2 and 1 go from -1 to 2 to
      // 1.
      if (hits[k].distance >= 0 && (m.distance < 0 || hits[k].distance < m.distance)) m.distance = hits[k].distance;
    }
    // A dictionary can hold the word both as headword and as secondary item and would be named
    // twice. unique removes only neighbours, so the numbers are sorted first.
    std::sort(m.dictionaries.begin(), m.dictionaries.end());
    m.dictionaries.erase(std::unique(m.dictionaries.begin(), m.dictionaries.end()), m.dictionaries.end());
    matches.push_back(std::move(m));
    i = k;
  }
  // For these strategies the nearest words come first. Stable sorting leaves words of equal
  // distance in the part's order, and doing it before the cut makes the cut drop the farthest.
  if (parsed.strategy == Strategy::kLev || parsed.strategy == Strategy::kFuzzy)
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match &a, const Match &b) { return a.distance < b.distance; });
  if (matches.size() > want) {
    matches.resize(want);
    more = true;
  }
  for (Match &m : matches) out.push_back(std::move(m));
  return {};
}

Status Session::Impl::matchBaseForms(const std::vector<Part> &parts, std::string_view query,
                                     const MatchOptions &options, MatchList &out) {
  for (const Part &part : parts)
    for (const std::string &form : baseForms(part, query, true)) {
      Pattern::Parsed parsed;
      std::u16string f;
      // A form that cannot be converted or asked as an exact pattern is skipped without failing
      // the query.
      if (!toUnits(form, f) || !Pattern::parse(Strategy::kExact, f, {}, parsed).ok()) continue;
      std::vector<Match> found;
      bool more = false;
      // Asked without a bound, because forms can give the same word again; the limit counts only
      // what is left after the check for repeats.
      if (Status s = collect(part, parsed, SIZE_MAX, found, more); !s.ok()) return s;
      for (Match &m : found) {
        // Two forms that collate alike find the same words. The same word in another group is not
        // a repeat.
        const bool again = std::any_of(out.matches.begin(), out.matches.end(),
                                       [&](const Match &x) { return x.group == m.group && x.word == m.word; });
        if (again) continue;
        if (out.matches.size() == options.limit) {
          out.truncated = true;
          return {};
        }
        out.matches.push_back(std::move(m));
      }
    }
  return {};
}

// Asks the parts in order until enough matches are gathered, then drops those to be skipped.
// Nearness orders the words within a part, not across parts.
Status Session::match(const Scope &scope, Strategy strategy, std::string_view query, const MatchOptions &options,
                      MatchList &out) {
  out = {};
  std::u16string q;
  if (!toUnits(query, q)) return badQuery("the query", query, "is not UTF-8 text");
  // Handled apart, since base forms depend on the language of each part and there is no single
  // pattern to parse.
  if (strategy == Strategy::kBaseForm) {
    std::vector<Part> parts;
    if (Status s = impl_->parts(scope, parts); !s.ok()) return s;
    return impl_->matchBaseForms(parts, query, options, out);
  }
  Pattern::Parsed parsed;
  if (Status s = Pattern::parse(strategy, q, options, parsed); !s.ok())
    return badQuery("the query", query, s.message.empty() ? "cannot be asked" : "is " + s.message);
  std::vector<Part> parts;
  if (Status s = impl_->parts(scope, parts); !s.ok()) return s;
  // nprefix asks for COUNT matches after the first SKIP of the whole answer.
  const size_t limit = std::min(options.limit, parsed.count);
  // Skipped matches must be found before they can be dropped: count 5 after skip 10 needs 15. A
  // sum too large for size_t becomes SIZE_MAX instead of wrapping to a small number.
  const size_t want = limit > SIZE_MAX - parsed.skip ? SIZE_MAX : limit + parsed.skip;
  for (const Part &part : parts) {
    // Here truncated means that parts were left unsearched, not that they are known to hold a
    // match. The test also keeps the subtraction below from going under zero.
    if (out.matches.size() >= want) {
      out.truncated = true;
      break;
    }
    bool more = false;
    if (Status s = impl_->collect(part, parsed, want - out.matches.size(), out.matches, more); !s.ok()) return s;
    out.truncated = out.truncated || more;
  }
  // Skipping more than was found leaves an empty list: with skip 10 and 4 matches, 4 are erased.
  if (parsed.skip > 0)
    out.matches.erase(out.matches.begin(), out.matches.begin() + ptrdiff_t(std::min(parsed.skip, out.matches.size())));
  return {};
}

// Completion is a prefix match whose only option set here is the limit.
Status Session::complete(const Scope &scope, std::string_view prefix, size_t count, MatchList &out) {
  MatchOptions o;
  o.limit = count;
  return match(scope, Strategy::kPrefix, prefix, o, out);
}

// ---- Lists ------------------------------------------------------------------------------

Status Session::Impl::listMerged(const Part &part, std::optional<std::string_view> from, int32_t number, size_t count,
                                 std::vector<ListedWord> &out) {
  const Group &group = cat.groups[size_t(part.group)];
  auto &hold = merges[size_t(part.group)];
  if (!hold) {
    // Built aside and put into the slot only when every member was added. An early return destroys
    // it, which closes the context and leaves the slot empty for another try.
    auto h = std::make_unique<MergeHold>();
    int code = MergeInit(&h->ctx, uint32_t(group.members.size()), nullptr, nullptr,
                         cat.groupFolders[size_t(part.group)].c_str(), group.language, group.pairLanguage, 1);
    for (size_t k = 0; code == 0 && k < group.members.size(); ++k) {
      code = MergeAddDictionary(&h->ctx, info(group.members[k]).identifier);
      if (code != 0) return engineStatus(info(group.members[k]).file + ": cannot be merged", code);
    }
    if (code != 0) return engineStatus("the merge", code);
    hold = std::move(h);
  }
  MergeContext *m = &hold->ctx;
  const uint16_t *w = nullptr;
  int code = 0;
  if (from) {
    std::u16string text;
    if (!toUnits(*from, text)) return badQuery("the word", *from, "is not UTF-8 text");
    code = MergeGetWordByTextW(m, raw(text), &w);
    // The last headword stands for "every word is before it" too.
    if (code == 0 && w != nullptr && int16_t(StrWCMP(w, raw(text), MergeGetSortTable(m))) < 0) w = nullptr;
  } else {
    // Number 0 is let through for an empty list, so that asking for its start is not an error; any
    // other number past the end is.
    const int32_t words = MergeGetNumberOfWords(m);
    if (number >= words && (number > 0 || words > 0))
      return {Fault::kOutOfRange, 0,
              "the merged list has " + std::to_string(words) + " words: there is no word " + std::to_string(number)};
    uint16_t n = 0;
    code = MergeGetWordByIndexW(m, number, &n, &w);
    if (code == 0 && w == nullptr && m->groups != nullptr && m->groups[0] != 0) {
      // Inside a headword of several dictionaries: its word is its first member's.
      uint32_t first = 0;
      while (!(m->groups[0] >> first & 1u)) ++first;
      w = MergeGetDictionary(m, first)->wordW;
    }
  }
  std::u16string previous;
  // firstWord is needed because previous starts out empty: without it an empty first headword
  // would pass for a repeat. Skipped repeats do not count towards count.
  for (bool firstWord = true; code == 0 && w != nullptr && out.size() < count; firstWord = false) {
    std::u16string word = unitsOf(w);
    // A dictionary holding a word twice gives it twice in a row: one headword.
    if (firstWord || word != previous) out.push_back({MergeGetCurrentIndex(m), toUtf8(word), {}});
    // Has to happen before the next step, which replaces w. The index above is likewise read while
    // the merge still stands on this word.
    previous = std::move(word);
    code = MergeGetNextWordW(m, &w);
  }
  // These two codes are how the list ends, so the words gathered so far are the answer.
  if (code != 0 && code != kTrvErrIndexRange && code != kTrvErrNoWordLeft) return engineStatus("the merged list", code);
  return {};
}

// Lists up to count words from a given word or number on. One dictionary is read directly, several
// go through the merge, and both start numbers are places in the list actually read.
Status Session::list(const Scope &scope, std::optional<std::string_view> from, int32_t number, size_t count,
                     std::vector<ListedWord> &out) {
  out.clear();
  std::vector<Part> parts;
  if (Status s = impl_->parts(scope, parts); !s.ok()) return s;
  // kAll passes as well when the catalogue has just one group.
  if (parts.size() != 1)
    return {Fault::kPairMismatch, 0,
            "the dictionaries are of " + std::to_string(parts.size()) +
                " language pairs, and a list is of one: give the dictionaries of one pair"};
  const Part &part = parts[0];
  if (part.members.size() > 1) return impl_->listMerged(part, from, number, count, out);
  const int d = part.members[0];
  OpenDictionary *o = nullptr;
  if (Status s = impl_->dictionary(d, o); !s.ok()) return s;
  // Used as given unless from is set, in which case lowerBound replaces it with the place of the
  // text.
  int32_t first = number;
  if (from) {
    std::u16string text;
    if (!toUnits(*from, text)) return badQuery("the word", *from, "is not UTF-8 text");
    if (const int code = o->lowerBound(text, first)) return impl_->engineFailure(d, "search", code);
  } else if (number >= o->wordCount() && (number > 0 || o->wordCount() > 0)) {
    return {Fault::kOutOfRange, 0,
            impl_->info(d).file + " has " + std::to_string(o->wordCount()) + " words: there is no word " +
                std::to_string(number)};
  }
  std::u16string word;
  // Unlike the merged list, a headword held twice is listed twice here, each with its own number.
  for (int32_t i = first; i < o->wordCount() && out.size() < count; ++i) {
    if (const int code = o->word(i, word)) return impl_->engineFailure(d, "word " + std::to_string(i), code);
    out.push_back({i, toUtf8(word), {}});
  }
  return {};
}

// Lists the items of one dictionary's secondary index, each with the headwords it leads to. count
// limits the items, not the headwords.
Status Session::listOtherForms(int dictionary, std::optional<std::string_view> from, int32_t number, size_t count,
                               std::vector<ListedWord> &out) {
  out.clear();
  OpenDictionary *o = nullptr;
  if (Status s = impl_->dictionary(dictionary, o); !s.ok()) return s;
  // Checked apart from the count, so that a dictionary without the index gives an error while an
  // empty index gives an empty list.
  if (!o->ctx()->hasSecondaryIndex)
    return {Fault::kUnavailable, 0, impl_->info(dictionary).file + ": the dictionary has no secondary index"};
  const int32_t total = o->otherFormCount();
  int32_t first = number;
  if (from) {
    std::u16string text;
    if (!toUnits(*from, text)) return badQuery("the word", *from, "is not UTF-8 text");
    if (const int code = o->otherFormLowerBound(text, first))
      return impl_->engineFailure(dictionary, "secondary search", code);
  } else if (number >= total && (number > 0 || total > 0)) {
    return {Fault::kOutOfRange, 0,
            impl_->info(dictionary).file + " has " + std::to_string(total) + " secondary items: there is no item " +
                std::to_string(number)};
  }
  std::u16string text, word;
  std::vector<int32_t> words;
  for (int32_t i = first; i < total && out.size() < count; ++i) {
    const std::string doing = "secondary item " + std::to_string(i);
    if (const int code = o->otherForm(i, text)) return impl_->engineFailure(dictionary, doing, code);
    if (const int code = o->otherFormTargets(i, words)) return impl_->engineFailure(dictionary, doing, code);
    ListedWord l{i, toUtf8(text), {}};
    // The targets are word numbers and have to be looked up one by one. One that cannot be read
    // fails the whole listing.
    for (const int32_t w : words) {
      if (const int code = o->word(w, word)) return impl_->engineFailure(dictionary, doing, code);
      l.leadsTo.push_back(toUtf8(word));
    }
    out.push_back(std::move(l));
  }
  return {};
}

// ---- Description ---------------------------------------------------------------------

Status Session::describe(int dictionary, Description &out) {
  // Fields filled only under a condition, such as the version record, keep their defaults from
  // here.
  out = {};
  OpenDictionary *o = nullptr;
  if (Status s = impl_->dictionary(dictionary, o); !s.ok()) return s;
  ExtractorContext *ctx = o->ctx();
  out.formatVersion = ctx->version;
  uint8_t vers[8] = {};
  if (ExtractorGetDictionaryVersion(ctx, vers) == 0) out.versionRecord = std::vector<uint8_t>(vers, vers + 8);
  // A code of 0 and a code the engine has no name for both give an empty string, not a failure.
  auto languageName = [](uint32_t code) {
    uint8_t name[64] = {};
    if (code == 0 || ExtractorGetDefaultLanguageName(code, 0, name, sizeof name) != 0) return std::string();
    return std::string(reinterpret_cast<const char *>(name));
  };
  out.languageName = languageName(ctx->language);
  out.pairLanguageName = languageName(ctx->pairLanguage);
  // Needs both a pair named in the dictionary and no problem noted with it; a dictionary without a
  // pair therefore shows false with an empty problem text.
  out.pairOpens = ctx->pairDictId != 0 && o->pairProblem().empty();
  out.pairProblem = o->pairProblem();
  // -1 says that there is no index, which 0 could not be told apart from an index without items.
  out.secondaryItems = ctx->hasSecondaryIndex ? int32_t(ctx->secondaryCount) : -1;
  out.headwordIndex = ctx->hasHeadwordIndex != 0;
  out.packedWordList = ctx->hasPackedWordList != 0;
  if (out.packedWordList) {
    // Nothing else reads the packed list whole, so a description is where a
    // list cut short or corrupt shows as damage.
    FuzzySearchContext probe{};
    const uint16_t any[] = {u'a', 0};
    int code = FuzzySearchInitW(&probe, any, 1, 1);
    // The search is run only for its code; whatever it finds is not used.
    if (code == 0) code = ExtractorFuzzySearch(ctx, &probe, 1, nullptr, 0, nullptr, nullptr);
    // Closed before the code is looked at, so the return on failure does not leave the probe open.
    FuzzySearchClose(&probe);
    if (code != 0) return impl_->engineFailure(dictionary, "the packed word list", code);
  }
  out.storedLengths = ctx->speedUp != 0;
  // Only the low 16 bits count: 0x10005 gives 5.
  out.quickAccessEntries = ctx->quickIndexCount & 0xFFFF;
  out.styles = ctx->treeCount;
  constexpr struct {
    uint32_t kind;
    const char *label;
  } kNames[] = {{TRV_DICT_STRING_FULL_NAME, "full name"},
                {TRV_DICT_STRING_SHORT_NAME, "short name"},
                {TRV_DICT_STRING_THEMATIC_NAME, "thematic name"},
                {TRV_DICT_STRING_PAIR_NAME, "pair name"},
                {TRV_DICT_STRING_SHORT_PAIR_NAME, "short pair name"},
                {TRV_DICT_STRING_LANGUAGE_NAME, "language name"},
                {TRV_DICT_STRING_PAIR_LANGUAGE_NAME, "pair lang. name"},
                {TRV_DICT_STRING_AUTHOR_NAME, "author"},
                {TRV_DICT_STRING_SITE_NAME, "site"},
                {TRV_DICT_STRING_DESCRIPTION, "description"}};
  // Adds an entry for each kind whatever its text is, so names has a fixed length and follows the
  // table's order.
  for (const auto &n : kNames) out.names.emplace_back(n.label, o->headerString(n.kind));
  for (int32_t n = 0; n < ctx->infoCount; ++n) {
    InfoText t;
    if (const int code = o->infoText(n, t))
      return impl_->engineFailure(dictionary, "information " + std::to_string(n), code);
    out.infoTexts.push_back(std::move(t));
  }
  return {};
}

}  // namespace tarvik::query
