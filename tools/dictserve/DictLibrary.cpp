/*
 * Turns a folder of dictionaries into named databases and answers the request lines of dictionary
 * protocol clients from them. Catalogue::load() opens the dictionaries and prepares the text of
 * SHOW INFO; a Responder takes its query session from that catalogue, so loading comes first.
 * answer() splits a request and dispatches it, while define() and match() turn the database name
 * into scopes, query them in turn and frame the results under a status line. A database's position
 * in the list equals its dictionary's index in the engine. MIME mode and a command count are kept
 * per Responder.
 */
#include "tools/dictserve/DictLibrary.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tools/dictserve/DictProtocol.h"
#include "tools/query/Text.h"

namespace tarvik::serve {

namespace {

// A name clients can type as one protocol word.
std::string databaseNameFault(const std::string &id) {
  // "*" and "!" are refused because scopes() gives them a meaning of their own. Bytes of 0x80 and
  // above are turned down whether char is signed or not: as negative values they fail the first
  // test, otherwise the second.
  for (const char c : id)
    if (c <= ' ' || c >= 127 || c == '"' || c == '\'' || c == '\\' || c == '*' || c == '!' || c == '/')
      return "the identifier cannot be a database name";
  return "";
}

std::string languageName(uint32_t code, const std::string &name) {
  return name.empty() ? query::codeLetters(code) : name;
}

}  // namespace

// ---- Catalogue -------------------------------------------------------------------

bool Catalogue::load(const std::string &folder, std::string *error) {
  // An empty folder means the current directory, and the path is made to end in a slash: "dicts"
  // becomes "dicts/". back() is valid because the string is not empty by then.
  folder_ = folder.empty() ? "./" : folder;
  if (folder_.back() != '/') folder_ += '/';
  // Cleared first, so a repeated load starts afresh and a failed one leaves no databases behind.
  databases_.clear();
  catalogue_ = std::make_unique<query::Catalogue>();
  query::Status s = catalogue_->addFolder(folder_, databaseNameFault);
  if (s.ok()) s = catalogue_->finish();
  // A server answers many queries: lev, fuzzy, suffix and the like from
  // indexes built at the first query of each list.
  catalogue_->buildIndexesAtOnce();
  if (!s.ok()) {
    if (error) *error = s.message;
    return false;
  }
  // What SHOW INFO says of each, read once.
  query::Session session(*catalogue_);
  // databases_ gets one entry per dictionary in the same order, so index i names both. find(),
  // scopes() and the answers rely on it; skipping a dictionary here would shift the later ones.
  for (size_t i = 0; i < catalogue_->dictionaries().size(); ++i) {
    const query::DictionaryInfo &d = catalogue_->dictionaries()[i];
    query::Description about;
    session.describe(int(i), about);
    std::string info = d.name + "\n\n";
    info += "database:    " + d.id + "\n";
    info += "words:       " + std::to_string(d.wordCount) + "\n";
    info += "languages:   " + languageName(d.language, about.languageName) + " to " +
            languageName(d.pairLanguage, about.pairLanguageName) + "\n";
    if (d.pairIdentifier != 0) info += "pair:        " + query::codeLetters(d.pairIdentifier) + "\n";
    // Held back so that it comes after the labelled lines, whatever its place among the names; one
    // that only repeats the dictionary's name is left out.
    std::string description;
    for (const auto &[label, value] : about.names) {
      if (value.empty()) continue;
      if (label == "author") info += "author:      " + value + "\n";
      if (label == "site") info += "site:        " + value + "\n";
      if (label == "thematic name") info += "subject:     " + value + "\n";
      if (label == "description" && value != d.name) description = value;
    }
    if (!description.empty()) info += "\n" + description + "\n";
    for (const query::InfoText &t : about.infoTexts) {
      std::string body;
      for (const query::Piece &p : t.pieces) body += p.text;
      info += "\n" + t.name + "\n" + body + "\n";
    }
    databases_.push_back({d.id, d.name, std::move(info)});
  }
  return true;
}

// Exact, case-sensitive comparison; the result is also the engine's dictionary index, and -1 means
// no such database.
int Catalogue::find(std::string_view name) const {
  for (size_t i = 0; i < databases_.size(); ++i)
    if (databases_[i].name == name) return int(i);
  return -1;
}

// ---- Responder --------------------------------------------------------------------

namespace {

constexpr const char kOk[] = "250 ok\r\n";
// Counted in UTF-16 units, in which a character beyond U+FFFF takes two.
constexpr size_t kMaxWildcardUnits = 64;
constexpr const char kBadCommand[] = "500 syntax error, command not recognized\r\n";
constexpr const char kBadParameters[] = "501 syntax error, illegal parameters\r\n";
constexpr const char kNoDatabase[] = "550 invalid database, use \"SHOW DB\" for list of databases\r\n";
constexpr const char kNoStrategy[] = "551 invalid strategy, use \"SHOW STRAT\" for a list of strategies\r\n";
constexpr const char kNoMatch[] = "552 no match\r\n";
constexpr const char kNoDatabases[] = "554 no databases present\r\n";

std::string hostName() {
  // Zeroed and passed one byte short, so the name ends in a zero even when gethostname() cuts it.
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0) return "localhost";
  std::string h;
  // The name goes into the banner's "<...@host>" identifier, so blanks, control and non-ASCII
  // characters and the delimiters themselves are dropped; if nothing is left it is "localhost".
  for (const char *p = buf; *p != 0; ++p)
    if (*p > ' ' && *p < 127 && *p != '<' && *p != '>' && *p != '@') h += *p;
  return h.empty() ? "localhost" : h;
}

// The 420 of a dictionary the engine cannot read (named by its database,
// never by where it lies: clients may be remote).
std::string engineTrouble(const query::Status &s, const std::string &db) {
  // Room for "0x", eight digits and the zero. A status without a code leaves the code part out,
  // and an empty db gives "a dictionary", as after a query over all of them.
  char code[16];
  std::snprintf(code, sizeof code, "0x%X", unsigned(s.code));
  return "420 server temporarily unavailable: " + (db.empty() ? std::string("a dictionary") : "the dictionary " + db) +
         " cannot be read" + (s.code != 0 ? std::string(" (code ") + code + ")" : std::string()) + "\r\n";
}

// A word of a request: UTF-8 (any plane) without control characters.
bool requestWord(const std::string &word) {
  std::u16string units;
  if (!query::toUnits(word, units)) return false;
  for (const char16_t u : units)
    if (u < 0x20 || u == 0x7F) return false;
  return true;
}

// A line of a text block that stays within the line limit; empty when it would not.
std::string fitLine(std::string line) { return line.size() + 2 > kMaxLineBytes ? "" : line + "\r\n"; }

// The status line's count, saying when the server's limit cut the answer.
std::string counted(size_t n, const char *what, bool cut, size_t limit) {
  std::string line = std::to_string(n) + " " + what;
  if (cut) line += " (more were left out: this server answers at most " + std::to_string(limit) + ")";
  return line + "\r\n";
}

}  // namespace

Responder::Responder(const Catalogue &catalogue, const ResponderSettings &settings, ServerCounters &counters)
    : catalogue_(catalogue), settings_(settings), counters_(counters), session_(catalogue.query()) {}

std::string Responder::banner() {
  // Shared by all responders of the process, so two banners made in the same second still carry
  // different identifiers; the process id and the time separate one run from another.
  static std::atomic<uint64_t> serial{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string host = hostName();
  return "220 " + host + " tarvik dict serve " + settings_.version + " <mime> <" + std::to_string(getpid()) + "." +
         std::to_string(++serial) + "." +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()) + "@" + host + ">\r\n";
}

std::string Responder::lineTooLong() { return "500 syntax error, line too long\r\n"; }

// In MIME mode the headers and their blank line go before the text block, which is why every text
// answer is built through this method.
std::string Responder::text(std::string_view body) const {
  std::string out = mime_ ? "Content-type: text/plain; charset=utf-8\r\nContent-transfer-encoding: 8bit\r\n\r\n" : "";
  return out + textBlock(body);
}

bool Responder::scopes(const std::string &name, std::vector<query::Scope> &out, bool &firstOnly) const {
  out.clear();
  // "!" becomes one scope per database in list order, and firstOnly tells the caller to stop at
  // the first that yields something. "*" is a single scope over all of them. Nothing in out, and
  // so false, means an unknown name or "!" with no databases.
  firstOnly = name == "!";
  if (name == "*") {
    out.push_back(query::Scope::all());
  } else if (name == "!") {
    for (size_t i = 0; i < catalogue_.databases().size(); ++i) out.push_back(query::Scope::dictionary(int(i)));
  } else if (const int i = catalogue_.find(name); i >= 0) {
    out.push_back(query::Scope::dictionary(i));
  }
  return !out.empty();
}

std::string Responder::status() const {
  const auto up =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - counters_.started);
  return "210 status [up " + std::to_string(up.count()) + "s, " + std::to_string(counters_.active.load()) +
         " clients, " + std::to_string(counters_.connections.load()) + " connections, " +
         std::to_string(counters_.commands.load()) + " commands; this connection " + std::to_string(commands_) +
         " commands]\r\n";
}

// Returns the complete reply to one request line, CRLF included; quit becomes true only for QUIT.
// Lines that cannot be split and blank ones are answered but not counted.
std::string Responder::answer(std::string_view line, bool &quit) {
  quit = false;
  const auto parsed = splitCommand(line);
  if (!parsed) return kBadParameters;
  const std::vector<std::string> &p = *parsed;
  // A blank line is a command too: a client waiting for its answer gets one.
  if (p.empty()) return kBadCommand;
  // Counted before dispatch, so STATUS includes itself in both counts.
  ++commands_;
  ++counters_.commands;
  std::string command = upperAscii(p[0]);
  // The abbreviations dictd takes.
  if (command == "D") command = "DEFINE";
  if (command == "M") command = "MATCH";
  if (command == "DEFINE") {
    // The size includes the command word: DEFINE, database and word make three.
    if (p.size() != 3) return kBadParameters;
    return define(p[1], p[2]);
  }
  if (command == "MATCH") {
    if (p.size() != 4) return kBadParameters;
    return match(p[1], p[2], p[3]);
  }
  if (command == "SHOW") return show(p);
  if (command == "CLIENT") return kOk;
  if (command == "STATUS") return p.size() == 1 ? status() : kBadParameters;
  if (command == "QUIT") {
    quit = true;
    return "221 bye\r\n";
  }
  if (command == "OPTION") {
    // Stays on for the rest of the conversation; no command here turns it off.
    if (p.size() == 2 && upperAscii(p[1]) == "MIME") {
      mime_ = true;
      return kOk;
    }
    return p.size() == 2 ? "503 command parameter not implemented\r\n" : kBadParameters;
  }
  if (command == "HELP") {
    return "113 help text follows\r\n" +
           text(
               "DEFINE database word         -- look up word in database (D for short)\n"
               "MATCH database strategy word -- match word in database using strategy (M)\n"
               "SHOW DB                      -- list all accessible databases\n"
               "SHOW DATABASES               -- list all accessible databases\n"
               "SHOW STRAT                   -- list available matching strategies\n"
               "SHOW STRATEGIES              -- list available matching strategies\n"
               "SHOW INFO database           -- provide information about the database\n"
               "SHOW SERVER                  -- provide site-specific information\n"
               "OPTION MIME                  -- use MIME headers\n"
               "CLIENT info                  -- identify client to server\n"
               "STATUS                       -- display timing information\n"
               "HELP                         -- display this help information\n"
               "QUIT                         -- terminate connection\n"
               "\n"
               "The database \"*\" is every database, \"!\" the first that has a match.\n"
               "The strategy \".\" is the server's default (lev).\n") +
           kOk;
  }
  if (command == "AUTH" || command == "SASLAUTH" || command == "SASLRESP") return "502 command not implemented\r\n";
  return kBadCommand;
}

std::string Responder::show(const std::vector<std::string> &p) {
  if (p.size() < 2) return kBadParameters;
  const std::string what = upperAscii(p[1]);
  if ((what == "DB" || what == "DATABASES") && p.size() == 2) {
    const auto &dbs = catalogue_.databases();
    if (dbs.empty()) return "554 no databases present\r\n";
    std::string body;
    for (const Database &d : dbs) body += d.name + " " + quoteWord(d.description) + "\n";
    return "110 " + std::to_string(dbs.size()) + " databases present\r\n" + text(body) + kOk;
  }
  if ((what == "STRAT" || what == "STRATEGIES") && p.size() == 2) {
    std::string body;
    for (const query::StrategyInfo &s : query::strategies())
      body += std::string(s.name) + " " + quoteWord(s.description) + "\n";
    return "111 " + std::to_string(query::strategies().size()) + " strategies available\r\n" + text(body) + kOk;
  }
  if (what == "INFO" && p.size() == 3) {
    const int i = catalogue_.find(p[2]);
    if (i < 0) return kNoDatabase;
    return "112 database information follows\r\n" + text(catalogue_.databases()[i].info) + kOk;
  }
  if (what == "SERVER" && p.size() == 2) {
    std::string body = "tarvik dict serve " + settings_.version + "\n";
    if (!settings_.listen.empty()) body += "listening on " + settings_.listen + "\n";
    body +=
        std::to_string(catalogue_.databases().size()) + " databases\n";  // not where they lie: clients may be remote
    body += "at most " + std::to_string(settings_.maxResults) + " results per answer\n";
    return "114 server information follows\r\n" + text(body) + kOk;
  }
  // Unknown topics and known ones with the wrong number of words both end here.
  return kBadParameters;
}

std::string Responder::define(const std::string &db, const std::string &word) {
  bool firstOnly = false;
  std::vector<query::Scope> scopes;
  // An empty list gives 554 rather than 550, so that a client can tell a server without databases
  // from a mistyped name. The name is checked before the word, so it is reported first when both
  // are bad.
  if (!this->scopes(db, scopes, firstOnly)) return catalogue_.databases().empty() ? kNoDatabases : kNoDatabase;
  if (!requestWord(word)) return kBadParameters;
  std::vector<query::Article> found;
  bool cut = false;
  for (const query::Scope &scope : scopes) {
    query::Definition d;
    // Each scope gets what is left of the limit: with 100 allowed and 30 found, the next may add
    // 70. The loop is left once the limit is reached, so the subtraction does not wrap.
    const query::Status s = session_.define(scope, word, settings_.maxResults - found.size(), d);
    // One unreadable dictionary ends the whole request, and definitions found before it are
    // dropped.
    if (!s.ok())
      return engineTrouble(s, scope.kind == query::Scope::kDictionary ? catalogue_.databases()[scope.index].name : "");
    cut = cut || d.truncated;
    for (query::Article &a : d.articles) found.push_back(std::move(a));
    if ((firstOnly && !found.empty()) || found.size() >= settings_.maxResults) break;
  }
  std::string out;
  size_t shown = 0;
  for (const query::Article &a : found) {
    const Database &base = catalogue_.databases()[size_t(a.dictionary)];
    // Reached through a base form: the description says of which word.
    const std::string description =
        a.reach == query::Reach::kBaseForm ? base.description + " (base form of " + word + ")" : base.description;
    const std::string head = fitLine("151 " + quoteWord(a.headword) + " " + base.name + " " + quoteWord(description));
    // An article whose 151 line would pass the line limit is left out and not counted, so the
    // number announced matches the blocks sent.
    if (head.empty()) continue;
    out += head + text(a.text());
    ++shown;
  }
  if (shown == 0) return kNoMatch;
  return "150 " + counted(shown, "definitions retrieved", cut, settings_.maxResults) + out + kOk;
}

std::string Responder::match(const std::string &db, const std::string &strategyName, const std::string &word) {
  bool firstOnly = false;
  std::vector<query::Scope> scopes;
  if (!this->scopes(db, scopes, firstOnly)) return catalogue_.databases().empty() ? kNoDatabases : kNoDatabase;
  std::optional<query::Strategy> strategy;
  if (strategyName == ".")
    strategy = kDefaultStrategy;
  else
    strategy = query::strategyNamed(strategyName);
  if (!strategy) return kNoStrategy;
  if (!requestWord(word)) return kBadParameters;
  // A wildcard match costs up to pattern length x word length for every
  // word walked: long patterns would let one query hold a thread for long.
  std::u16string units;
  query::toUnits(word, units);
  if (*strategy == query::Strategy::kWildcard && units.size() > kMaxWildcardUnits)
    return "501 syntax error, illegal parameters (a wildcard pattern of more than " +
           std::to_string(kMaxWildcardUnits) + " characters)\r\n";
  std::string body;
  // Counts lines, not words: a word held by three databases takes three.
  size_t lines = 0;
  bool cut = false;
  for (const query::Scope &scope : scopes) {
    query::MatchOptions options;
    options.limit = settings_.maxResults - lines;
    query::MatchList m;
    const query::Status s = session_.match(scope, *strategy, word, options, m);
    // A query the engine turns down is answered as the client's error or as no match; other
    // failures below are the server's and give 420.
    if (s.fault == query::Fault::kBadQuery) {
      // A word too long for an edit distance is as far as any from every headword.
      if (*strategy == query::Strategy::kLev || *strategy == query::Strategy::kFuzzy) return kNoMatch;
      return "501 syntax error, illegal parameters (" + query::shown(s.message, 200) + ")\r\n";
    }
    if (!s.ok())
      return engineTrouble(s, scope.kind == query::Scope::kDictionary ? catalogue_.databases()[scope.index].name : "");
    cut = cut || m.truncated;
    // One line for each database holding the word.
    for (const query::Match &w : m.matches)
      for (const int d : w.dictionaries) {
        const std::string line = catalogue_.databases()[size_t(d)].name + " " + quoteWord(w.word);
        if (line.size() + 3 > kMaxLineBytes) continue;
        // One match can give several lines, so the limit is tested again here. With 99 of 100
        // lines used and a word in two databases, the first is added and the second sets cut. The
        // break leaves only the inner loop; later words meet the same test and add nothing.
        if (lines == settings_.maxResults) {
          cut = true;
          break;
        }
        body += line + "\n";
        ++lines;
      }
    // With "!" the first database that gave a line ends the search. Leaving at the limit also
    // keeps the subtraction for options.limit from wrapping.
    if ((firstOnly && lines > 0) || lines >= settings_.maxResults) break;
  }
  if (lines == 0) return kNoMatch;
  return "152 " + counted(lines, "matches found", cut, settings_.maxResults) + text(body) + kOk;
}

}  // namespace tarvik::serve
