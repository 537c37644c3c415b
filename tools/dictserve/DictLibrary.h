// What the server serves: the dictionaries of a folder (read once, shared
// read-only by every connection), one connection's engine contexts (opened
// when first used, closed with the connection: a context is used by one
// thread at a time), and the answers to the protocol's commands.
#ifndef TARVIK_TOOLS_DICTSERVE_DICTLIBRARY_H
#define TARVIK_TOOLS_DICTSERVE_DICTLIBRARY_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::serve {

struct Database {
  std::string name;  // the dictionary's identifier, the database name clients give
  uint32_t identifier = 0;
  std::string description;  // full name, else short name, else the identifier
  std::string info;         // the text of SHOW INFO
  int32_t wordCount = 0;
  uint32_t language = 0, pairLanguage = 0;
  bool unicode = false;
};

// The dictionaries of a folder: every FOLDER/ID.prc that opens as one.
class Catalogue {
 public:
  // False (with the reason) when the folder cannot be listed; files that are
  // not dictionaries are named in skipped(). No dictionary at all is no
  // failure: the server then answers that none is present.
  bool load(const std::string &folder, std::string *error);

  const std::string &folder() const { return folder_; }
  const std::vector<Database> &databases() const { return databases_; }
  const std::vector<std::string> &skipped() const { return skipped_; }
  // The index of the database of that name, -1 when there is none.
  int find(std::string_view name) const;
  // The databases of one language pair and text kind, in database order:
  // what "*" serves as one merged list each.
  const std::vector<std::vector<int>> &pairs() const { return pairs_; }

 private:
  std::string folder_;  // ends with "/"; the contexts keep a pointer to it
  std::vector<Database> databases_;
  std::vector<std::vector<int>> pairs_;
  std::vector<std::string> skipped_;
};

class OpenDictionary;
class OpenMerge;

enum class Strategy { kExact, kPrefix, kWild, kLev, kFuzzy };

struct StrategyInfo {
  const char *name;
  const char *description;
  Strategy strategy;
};
std::span<const StrategyInfo> strategies();
// What MATCH with the strategy "." uses.
constexpr Strategy kDefaultStrategy = Strategy::kLev;

struct Definition {
  int db;
  std::string word;  // the headword, UTF-8
  std::string text;  // the article as plain text
};

struct Match {
  int db;
  std::string word;
};

// One connection's view of the catalogue.
class Session {
 public:
  Session(const Catalogue &catalogue, size_t maxResults);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // Append what database db gives for a word (UTF-16 units), at most
  // maxResults in all. Return 0 or the engine's code for a dictionary that
  // cannot be read.
  int define(int db, const std::u16string &word, std::vector<Definition> &out);
  int match(int db, Strategy strategy, const std::u16string &word, std::vector<Match> &out);
  // The same over every database: each language pair as one merged list
  // (a pair whose merge cannot be made, database by database).
  int defineAll(const std::u16string &word, std::vector<Definition> &out);
  int matchAll(Strategy strategy, const std::u16string &word, std::vector<Match> &out);

 private:
  OpenDictionary *open(int db, int *code);
  OpenMerge *merge(size_t pair);
  int mergedDefine(OpenMerge &m, const std::vector<int> &members, const std::u16string &word,
                   std::vector<Definition> &out);
  int mergedMatch(OpenMerge &m, const std::vector<int> &members, Strategy strategy, const std::u16string &word,
                  std::vector<Match> &out);
  // Entries that members' secondary indexes lead to (the merged list holds headwords only).
  int secondaryDefinitions(const std::vector<int> &members, const std::u16string &word, std::vector<Definition> &out);

  const Catalogue &catalogue_;
  size_t maxResults_;
  std::vector<std::unique_ptr<OpenDictionary>> open_;
  std::vector<std::unique_ptr<OpenMerge>> merges_;
  std::vector<bool> unmergeable_;
};

// Counters of the whole server, written by every connection.
struct ServerCounters {
  std::atomic<uint64_t> connections{0}, commands{0};
  std::atomic<int> active{0};
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

struct ResponderSettings {
  size_t maxResults = 1000;
  std::string version;  // shown by SHOW SERVER
  std::string listen;   // ADDRESS:PORT, shown by SHOW SERVER
};

// The protocol's answers for one connection.
class Responder {
 public:
  Responder(const Catalogue &catalogue, const ResponderSettings &settings, ServerCounters &counters);

  // The 220 greeting with its capabilities and message id.
  std::string banner();
  // The answer to one command line (without its line end); empty for a
  // blank line. quit is set when the connection is to close after it.
  std::string answer(std::string_view line, bool &quit);
  // The answer to a line over the limit.
  static std::string lineTooLong();

 private:
  std::string define(const std::string &db, const std::string &word);
  std::string match(const std::string &db, const std::string &strategy, const std::string &word);
  std::string show(const std::vector<std::string> &p);
  std::string text(std::string_view body) const;  // a text block, with MIME headers once asked for
  std::string status() const;
  // The databases a name stands for ("*" all, "!" all until one answers); empty: unknown.
  std::vector<int> databases(const std::string &name, bool &firstOnly) const;

  const Catalogue &catalogue_;
  const ResponderSettings &settings_;
  ServerCounters &counters_;
  Session session_;
  bool mime_ = false;
  uint64_t commands_ = 0;
};

// UTF-8 (checked with isRequestText) as UTF-16 units.
std::u16string toUnits(std::string_view utf8);

}  // namespace tarvik::serve

#endif
