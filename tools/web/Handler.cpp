// One request in, one response out: the checks every request passes, the
// page's files and the JSON API. The API's answers are the objects
// `tarvik dict … --json` prints for the same question.
#include <arpa/inet.h>
#include <httplib.h>
#include <strings.h>

#include <algorithm>
#include <mutex>
#include "tools/common/AnswerJson.h"
#include "tools/query/Text.h"
#include "tools/web/Assets.h"
#include "tools/web/Web.h"

namespace tarvik::web {

using json = trvtools::json;
using query::Fault;
using query::Status;

namespace {

// The headers every answer carries: nothing is sniffed, framed or fetched
// from elsewhere; scripts come only from the page's own files.
const std::pair<std::string, std::string> kSafetyHeaders[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; media-src 'self'; "
     "img-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
};

// Compact, with UTF-8 left as it is. Bytes that are not UTF-8 become U+FFFD; under the library's
// default they would throw, and one bad byte in a dictionary would cost the whole answer.
std::string dump(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Fits text between tags and inside quoted attributes. It is one pass over the input, so the & of
// an entity just written is not escaped again: a<b gives a&lt;b. The bytes of a longer UTF-8
// character never equal these ASCII ones and pass through.
std::string escapeHtml(std::string_view text) {
  std::string out;
  for (const char c : text) switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  return out;
}

// Serves the title of the error page; a status not listed still gets a usable word.
const char *reasonOf(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

Response jsonAnswer(const json &j, int status = 200) {
  Response r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  r.body = dump(j) + "\n";
  // Covers API errors too, which are built here as well: a browser keeps none of them.
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

// An error: JSON for the API, a small page for everything else, every text
// in it escaped.
Response failure(bool api, int status, const std::string &message, bool damaged = false) {
  if (api) {
    json j = {{"error", message}};
    // Present only when true, so a client tests for the key.
    if (damaged) j["damaged"] = true;
    return jsonAnswer(j, status);
  }
  Response r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  // Made of a number and fixed words, so unlike the message it needs no escaping.
  const std::string title = std::to_string(status) + " " + reasonOf(status);
  r.body = "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title><link rel=\"stylesheet\" href=\"/style.css\"></head>\n<body><main class=\"error-page\"><h1>" +
           title + "</h1><p>" + escapeHtml(message) +
           "</p><p><a href=\"/\">Back to the dictionary</a></p></main></body></html>\n";
  return r;
}

// Turns a fault of the query layer into an HTTP status: 400 or 404 where the question is at fault,
// 500 where a file is, 503 for the rest. Callers come here only after ok() has said no.
Response failure(bool api, const Status &s) {
  switch (s.fault) {
    case Fault::kBadQuery:
    case Fault::kPairMismatch: return failure(api, 400, s.message);
    case Fault::kOutOfRange: return failure(api, 404, s.message);
    case Fault::kDamaged: return failure(api, 500, "a dictionary is damaged: " + s.message, true);
    case Fault::kCannotOpen: return failure(api, 500, s.message);
    default: return failure(api, 503, s.message);
  }
}

// Strict UTF-8 without control characters: what every query value must be.
bool cleanText(std::string_view text) {
  std::u16string units;
  // The conversion doubles as the UTF-8 check; the units serve only for the test below.
  if (!query::toUnits(text, units)) return false;
  // A space (0x20) passes, a tab (0x09) and DEL (0x7F) do not.
  return std::none_of(units.begin(), units.end(), [](char16_t u) { return u < 0x20 || u == 0x7F; });
}

// The path of a target: only the characters the page's own names use, no
// "..", no empty segment, nothing encoded (an encoded slash or dot names no
// file of ours either).
bool plainPath(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  // Refuses two dots anywhere, so a name like /a..b is turned down too.
  if (path.find("..") != std::string_view::npos || path.find("//") != std::string_view::npos) return false;
  // The percent sign is not in the set, which is what keeps encoded characters out: /%2e%2e/x
  // fails at its second character. The path is never decoded, so the text checked here is the text
  // looked up later.
  return std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '-' || c == '_';
  });
}

const char *reachName(query::Reach r) {
  switch (r) {
    case query::Reach::kExact: return "exact";
    case query::Reach::kCollation: return "collation";
    case query::Reach::kOtherForm: return "other-form";
    case query::Reach::kBaseForm: return "base-form";
    default: return "other";
  }
}

// Query sessions kept for the next request: a session holds its open
// dictionaries, so a warm one answers at once.
class SessionPool {
 public:
  // Keeps the reference, so the catalogue has to outlive the pool.
  explicit SessionPool(const query::Catalogue &c) : catalogue_(c) {}
  class Lease {
   public:
    Lease(SessionPool &pool, std::unique_ptr<query::Session> s) : pool_(pool), s_(std::move(s)) {}
    // Gives the session back on every way out, early returns and exceptions included, so the
    // routes need no clean-up of their own.
    ~Lease() { pool_.put(std::move(s_)); }
    // Two copies would return one session twice. take() can still return a Lease by value, because
    // the object is built directly in the caller's variable.
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    query::Session &operator*() { return *s_; }
    query::Session *operator->() { return s_.get(); }

   private:
    SessionPool &pool_;
    std::unique_ptr<query::Session> s_;
  };
  // Hands out the session returned last, or a new one when none is free, so a request never waits
  // for another to finish. The pool therefore grows to the largest number of leases held at one
  // time, and it does not shrink.
  Lease take() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (!free_.empty()) {
        auto s = std::move(free_.back());
        free_.pop_back();
        return Lease(*this, std::move(s));
      }
    }
    // The lock is released by now, so making a session does not hold up other requests.
    return Lease(*this, std::make_unique<query::Session>(catalogue_));
  }

 private:
  void put(std::unique_ptr<query::Session> s) {
    const std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(std::move(s));
  }
  const query::Catalogue &catalogue_;
  // Guards free_ alone; a session that is out belongs to its lease and needs no lock.
  std::mutex lock_;
  std::vector<std::unique_ptr<query::Session>> free_;
};

// The decoded query of a request: every value checked, the last one of a
// name counting.
struct Params {
  httplib::Params all;
  const std::string *get(const std::string &name) const {
    // A multimap keeps equal names in the order they were added, so the last of the range is the
    // last in the query: n=5&n=9 gives 9. The pointer returned is good while this Params lives.
    auto [from, to] = all.equal_range(name);
    if (from == to) return nullptr;
    return &std::prev(to)->second;
  }
};

}  // namespace

struct Handler::Impl {
  // Members are initialised in the order they are declared, so catalogue has to stay ahead of
  // sessions, which is built from it.
  Impl(const Shelf &s, const HandlerOptions &o) : shelf(s), catalogue(s.catalogue()), options(o), sessions(catalogue) {}

  // Only referred to: the shelf, and the catalogue inside it, must outlive the handler.
  const Shelf &shelf;
  const query::Catalogue &catalogue;
  HandlerOptions options;
  // mutable because the const routes borrow from it; the pool's own lock covers requests running
  // at the same time.
  mutable SessionPool sessions;

  Response route(const std::string &path, const Params &p) const;
  Response dictionaries() const;
  Response complete(const Params &p) const;
  Response define(const Params &p) const;
  Response match(const Params &p) const;
  Response sound(const Params &p) const;

  // n=COUNT: at most maxResults; `fallback` when not given. Null for a bad count.
  std::optional<size_t> count(const Params &p, size_t fallback) const {
    const std::string *n = p.get("n");
    // The fallback is capped as well: with maxResults at 10, the 20 that complete asks for becomes
    // 10.
    if (n == nullptr) return std::min(fallback, options.maxResults);
    // Six digits at most, so the number is no more than 999999 and stoul cannot overflow. Signs
    // and blanks, which stoul would take, fail the digit test.
    if (n->empty() || n->size() > 6 || !std::all_of(n->begin(), n->end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    const size_t v = size_t(std::stoul(*n));
    // Catches every spelling of zero, "000" included.
    if (v == 0) return std::nullopt;
    return std::min(v, options.maxResults);
  }

  // The URL of a word's recording in a base of `language`, null when none holds it.
  json soundUrl(uint32_t language, const std::string &word, const Readings &readings) const {
    // Null stands in the JSON for no recording. The lookup takes the same readings as the page's
    // later request will, since sound() repeats it from the language and the word.
    if (shelf.findSound(language, word, readings) < 0) return nullptr;
    // The values are encoded because a word may hold & or =, which would end it early in the
    // query.
    return "/api/sound?lang=" + httplib::detail::encode_query_param(query::codeLetters(language)) +
           "&word=" + httplib::detail::encode_query_param(word);
  }
};

Handler::Handler(const Shelf &shelf, const HandlerOptions &options)
    : impl_(std::make_unique<Impl>(shelf, options)) {}
// Defined here, where Impl is complete; unique_ptr cannot delete a type that is only declared.
Handler::~Handler() = default;

bool isLoopback(std::string_view host) {
  if (strcasecmp(std::string(host).c_str(), "localhost") == 0 || host == "::1") return true;
  in_addr a{};
  return inet_pton(AF_INET, std::string(host).c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

namespace {

// The host a Host field names, without its port ("[::1]:8080" gives "::1").
std::string_view hostOf(std::string_view field) {
  if (field.starts_with('[')) {
    const size_t close = field.find(']');
    // In "[::1]:8080" the bracket closes at 4, so three characters from 1 on are taken. Without a
    // closing bracket the whole field is returned, which isLoopback does not accept.
    return close == std::string_view::npos ? field : field.substr(1, close - 1);
  }
  // "localhost:8080" is cut at 9; with no colon find gives npos and the whole field stays.
  return field.substr(0, field.find(':'));
}

}  // namespace

// Runs the checks in order, the first that fails giving the answer, and only then reads the query
// and calls route. It is const and keeps the state of a request in local variables, so what
// requests share is the shelf and the session pool.
Response Handler::handle(const Request &request) const {
  const std::string &target = request.target;
  const size_t mark = target.find('?');
  const std::string path = target.substr(0, mark);
  // Settled before the checks, so that most refusals already take the form the client expects.
  const bool api = path.starts_with("/api/");
  Response r;
  try {
    if (target.size() > kMaxTarget) {
      r = failure(api, 414, "the request target is longer than " + std::to_string(kMaxTarget) + " bytes");
    } else if (request.headers.size() > kMaxHeaders) {
      r = failure(api, 431, "more than " + std::to_string(kMaxHeaders) + " header fields");
    } else if (impl_->options.loopbackHostsOnly &&
               std::any_of(request.headers.begin(), request.headers.end(), [](const auto &h) {
                 return strcasecmp(h.first.c_str(), "Host") == 0 && !isLoopback(hostOf(h.second));
               })) {
      r = failure(api, 421, "this page answers to localhost only (it listens on loopback)");
    } else if (request.method != "GET" && request.method != "HEAD") {
      r = failure(api, 405, "only GET and HEAD are answered");
      // HTTP requires a 405 to name the methods that are allowed. HEAD goes through the same steps
      // as GET from here on.
      r.headers.emplace_back("Allow", "GET, HEAD");
    } else if (!plainPath(path)) {
      r = failure(false, 400, "no such path: the page's files are named plainly");
    } else {
      Params p;
      bool bad = false;
      // The value is compared as text, so only a plain "0" passes.
      for (const auto &[name, value] : request.headers)
        if (strcasecmp(name.c_str(), "Content-Length") == 0 && value != "0") bad = true;
      if (bad) {
        r = failure(api, 413, "a request here carries no body");
      } else {
        // Decodes names and values, which is why the checks come after it: q=%0A is harmless as
        // text but turns into a line break, and the size limit counts decoded bytes.
        if (mark != std::string::npos) httplib::detail::parse_query_text(target.substr(mark + 1), p.all);
        // Looks at every pair, also at repeated names that Params::get would pass over.
        for (const auto &[name, value] : p.all)
          if (!cleanText(name) || !cleanText(value) || value.size() > kMaxQueryBytes) bad = true;
        r = bad ? failure(api, 400,
                          "a query value is not UTF-8 text, holds control characters or is longer than " +
                              std::to_string(kMaxQueryBytes) + " bytes")
                : impl_->route(path, p);
      }
    }
  } catch (const std::bad_alloc &) {
    // r is replaced whole, so nothing of a half-made answer remains.
    r = failure(api, 503, "out of memory");
  } catch (const std::exception &e) {
    r = failure(api, 500, e.what());
  }
  // Added in one place after the try, so answers from the handlers above carry them too. A route
  // that set one of these itself would send it twice.
  for (const auto &h : kSafetyHeaders) r.headers.push_back(h);
  return r;
}

// Paths are matched exactly. An unknown one below /api/ goes on to the page's files, matches none
// and ends as a JSON 404.
Response Handler::Impl::route(const std::string &path, const Params &p) const {
  if (path == "/api/dictionaries") return dictionaries();
  if (path == "/api/complete") return complete(p);
  if (path == "/api/define") return define(p);
  if (path == "/api/match") return match(p);
  if (path == "/api/sound") return sound(p);
  const std::string name = path == "/" ? "/index.html" : path;
  // The name is compared with the compiled-in table only, so no path reaches the file system.
  for (const Asset &a : pageAssets())
    if (a.path == name) {
      Response r;
      r.contentType = std::string(a.contentType);
      r.body = std::string(a.body);
      // A browser may keep the file but has to ask again before using it, so a page from an
      // earlier program is not mixed with newer files.
      r.headers.emplace_back("Cache-Control", "no-cache");
      return r;
    }
  return failure(path.starts_with("/api/"), 404, "there is nothing at " + path);
}

Response Handler::Impl::dictionaries() const {
  json dicts = json::array(), groups = json::array(), sounds = json::array(), strategies = json::array();
  for (const query::DictionaryInfo &d : catalogue.dictionaries())
    dicts.push_back({{"id", d.id},
                     {"name", d.name},
                     {"language", query::codeLetters(d.language)},
                     {"pair_language", query::codeLetters(d.pairLanguage)},
                     {"words", d.wordCount},
                     {"group", d.group}});
  for (const query::Group &g : catalogue.groups())
    groups.push_back({{"language", query::codeLetters(g.language)},
                      {"pair_language", query::codeLetters(g.pairLanguage)},
                      {"members", g.members}});
  for (const SoundBaseInfo &s : shelf.sounds())
    sounds.push_back({{"id", s.id}, {"name", s.name}, {"language", query::codeLetters(s.language)}, {"words", s.wordCount}});
  for (const query::StrategyInfo &s : query::strategies())
    strategies.push_back({{"name", s.name}, {"description", s.description}});
  // The class of each style an imported dictionary uses, for the page.
  json styles = json::object();
  // Styles called "text" are left out, so a number missing from the object means plain text. JSON
  // keys are strings, hence to_string.
  for (int32_t style = 0; style < 256; ++style)
    if (const std::string name = query::styleName(style); name != "text") styles[std::to_string(style)] = name;
  return jsonAnswer({{"dictionaries", dicts},
                     {"groups", groups},
                     {"styles", styles},
                     {"sounds", sounds},
                     {"strategies", strategies},
                     {"problems", shelf.problems()}});
}

Response Handler::Impl::complete(const Params &p) const {
  const std::string *q = p.get("q");
  // The count applies to each group, so with n at 20 and two groups up to 40 words come back.
  const auto n = count(p, 20);
  if (q == nullptr) return failure(true, 400, "complete needs q=PREFIX");
  if (!n) return failure(true, 400, "n must be a count from 1");
  // The next n words of each group (each direction of a pair), group by
  // group: someone typing a word wants both directions' words at once.
  query::MatchList all;
  // An empty prefix is answered with an empty list and borrows no session; a missing q is an error
  // above.
  if (!q->empty()) {
    auto session = sessions.take();
    for (size_t g = 0; g < catalogue.groups().size(); ++g) {
      query::MatchList m;
      // One failing group fails the whole answer, unlike the suggestions in define.
      if (const Status s = session->complete(query::Scope::group(int(g)), *q, *n, m); !s.ok()) return failure(true, s);
      all.matches.insert(all.matches.end(), m.matches.begin(), m.matches.end());
      // Set as soon as one group has more words than were asked for.
      all.truncated = all.truncated || m.truncated;
    }
  }
  return jsonAnswer({{"query", *q}, {"words", trvtools::matchesJson(catalogue, all, false)}, {"truncated", all.truncated}});
}

Response Handler::Impl::define(const Params &p) const {
  const std::string *q = p.get("q");
  if (q == nullptr || q->empty()) return failure(true, 400, "define needs q=WORD");
  // Held to the end: the sound lookups and the suggestions below use the same session.
  auto session = sessions.take();
  query::Definition d;
  if (const Status s = session->define(query::Scope::all(), *q, options.maxArticles, d); !s.ok())
    return failure(true, s);
  json articles = json::array(), about = json::array();
  for (const query::Article &a : d.articles) {
    const query::DictionaryInfo &info = catalogue.dictionaries()[size_t(a.dictionary)];
    articles.push_back(trvtools::articleJson(catalogue, a, *q));
    // Added once for each article, so entry i of about describes entry i of articles.
    about.push_back({{"dictionary", info.id},
                     {"group", a.group},
                     {"language", query::codeLetters(info.language)},
                     {"reach", reachName(a.reach)},
                     {"sound", soundUrl(info.language, a.headword, {&*session, a.group})}});
  }
  json answer = {{"query", *q}, {"articles", articles}, {"about", about}, {"truncated", d.truncated}};
  if (d.articles.empty()) {
    // Did you mean: the nearest words of every group, two edits at most,
    // nearest first and the groups taking turns among words as near. A query
    // the fuzzy search cannot take (too long) simply has none.
    query::MatchOptions o;
    // The limit holds for each group, so one group can fill the list when the others have nothing.
    o.limit = options.suggestions;
    struct Near {
      int32_t distance;
      // The place in its own group's list, counted from 0.
      size_t rank;
      std::string word;
    };
    std::vector<Near> near;
    for (size_t g = 0; g < catalogue.groups().size(); ++g) {
      query::MatchList m;
      // A group that cannot be searched is passed over; the answer stands without it.
      if (!session->match(query::Scope::group(int(g)), query::Strategy::kFuzzy, *q, o, m).ok()) continue;
      for (size_t i = 0; i < m.matches.size(); ++i) near.push_back({m.matches[i].distance, i, m.matches[i].word});
    }
    // If one group gives distances 1, 2 and the next 1, 1, the order is: first group's 1, second
    // group's 1, second group's other 1, first group's 2. Equal distance and rank keep the order
    // of the groups, which needs the stable sort.
    std::stable_sort(near.begin(), near.end(), [](const Near &a, const Near &b) {
      return a.distance != b.distance ? a.distance < b.distance : a.rank < b.rank;
    });
    json words = json::array();
    // Two groups may offer the same word, so only its first and nearest place is kept.
    for (const Near &w : near)
      if (words.size() < options.suggestions && std::find(words.begin(), words.end(), w.word) == words.end())
        words.push_back(w.word);
    // The key exists only when there are no articles, and its list may be empty.
    answer["suggestions"] = std::move(words);
  }
  return jsonAnswer(answer);
}

Response Handler::Impl::match(const Params &p) const {
  const std::string *q = p.get("q");
  const std::string *name = p.get("s");
  const auto n = count(p, options.maxResults);
  if (q == nullptr || q->empty()) return failure(true, 400, "match needs q=PATTERN");
  if (!n) return failure(true, 400, "n must be a count from 1");
  // A request without s is a "wild" match. That name has to stay known to strategyNamed, because
  // the error below reads name, which is null when s is missing.
  const auto strategy = query::strategyNamed(name ? *name : "wild");
  if (!strategy) return failure(true, 400, "no strategy '" + query::shown(*name) + "'");
  // Tells matchesJson that these matches come from one of the two strategies named here.
  const bool ranked = *strategy == query::Strategy::kLev || *strategy == query::Strategy::kFuzzy;
  query::MatchOptions o;
  o.limit = *n;
  query::MatchList m;
  // Borrowed after the checks, so a bad request takes no session from the pool.
  auto session = sessions.take();
  if (const Status s = session->match(query::Scope::all(), *strategy, *q, o, m); !s.ok()) return failure(true, s);
  return jsonAnswer({{"query", *q},
                     {"strategy", name ? *name : "wild"},
                     {"matches", trvtools::matchesJson(catalogue, m, ranked)},
                     {"truncated", m.truncated}});
}

Response Handler::Impl::sound(const Params &p) const {
  const std::string *word = p.get("word");
  const std::string *lang = p.get("lang");
  const std::string *base = p.get("base");
  // The last comparison is true when both lang and base are given and when neither is; exactly one
  // is wanted.
  if (word == nullptr || word->empty() || (lang == nullptr) == (base == nullptr))
    return failure(true, 400, "sound needs word=WORD and lang=LANGUAGE or base=ID");
  int b = -1;
  const std::vector<SoundBaseInfo> &sounds = shelf.sounds();
  // A word in characters is read through a dictionary of the base's language.
  auto session = sessions.take();
  // Takes the first group whose language fits. Without one the Readings stay empty and the lookup
  // goes on without a dictionary.
  const auto readingsFor = [&](uint32_t language) {
    for (size_t g = 0; g < catalogue.groups().size(); ++g)
      if (catalogue.groups()[g].language == language) return Readings{&*session, int(g)};
    return Readings{};
  };
  Readings readings;
  if (base != nullptr) {
    // Stops at the first base with this ID; b below 0 means none so far.
    for (size_t i = 0; i < sounds.size() && b < 0; ++i)
      if (sounds[i].id == *base) b = int(i);
    if (b < 0) return failure(true, 404, "no sound base '" + query::shown(*base) + "'");
    readings = readingsFor(sounds[size_t(b)].language);
  } else {
    uint32_t code = 0;
    // The first letter goes into the lowest byte: "abcd" becomes 0x64636261. The bound of 4 keeps
    // the shift below 32 bits.
    for (size_t i = 0; i < lang->size() && i < 4; ++i) code |= uint32_t(uint8_t((*lang)[i])) << (8 * i);
    readings = readingsFor(code);
    // The length is tested first, so a shorter or longer name never reaches findSound, even though
    // code already holds its first bytes.
    if (lang->size() != 4 || (b = shelf.findSound(code, *word, readings)) < 0)
      return failure(true, 404, "no sound base of '" + query::shown(*lang) + "' holds '" + query::shown(*word) + "'");
  }
  std::vector<uint8_t> image;
  if (const Status s = shelf.wav(b, *word, image, readings); !s.ok()) {
    // Handled apart from the other faults, because failure() would call the damaged file a
    // dictionary.
    if (s.fault == Fault::kDamaged) return failure(true, 500, "a sound base is damaged: " + s.message, true);
    return failure(true, s);
  }
  Response r;
  r.contentType = "audio/wav";
  r.body.assign(image.begin(), image.end());
  // A recording may be kept for an hour, unlike the JSON answers, so playing a word again need not
  // fetch it.
  r.headers.emplace_back("Cache-Control", "max-age=3600");
  return r;
}

}  // namespace tarvik::web
