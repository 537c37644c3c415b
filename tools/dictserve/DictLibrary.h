// What the server serves and how it answers: the dictionaries of a folder
// (a query-layer catalogue, read once and shared read-only by every
// connection) and the protocol's answers for one connection, asked of the
// query layer through a session of the connection's own (a session is used
// by one thread at a time; a connection is served by one thread at a time).
#ifndef TARVIK_TOOLS_DICTSERVE_DICTLIBRARY_H
#define TARVIK_TOOLS_DICTSERVE_DICTLIBRARY_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/query/Query.h"

namespace tarvik::serve {

struct Database {
  std::string name;         // the dictionary's identifier, the database name clients give
  std::string description;  // full name, else short name, else the identifier
  std::string info;         // the text of SHOW INFO
};

// The dictionaries of a folder: every FOLDER/ID.prc that opens as one and
// whose identifier a client can type as a database name. Database i is
// dictionary i of the catalogue.
class Catalogue {
 public:
  // False (with the reason) when the folder cannot be listed; files that are
  // not dictionaries are named in skipped(). No dictionary at all is no
  // failure: the server then answers that none is present.
  bool load(const std::string &folder, std::string *error);

  const std::string &folder() const { return folder_; }
  const std::vector<Database> &databases() const { return databases_; }
  const std::vector<std::string> &skipped() const { return catalogue_->skipped(); }
  // The index of the database of that name, -1 when there is none.
  int find(std::string_view name) const;
  // The databases of one language pair, in database order: what "*" serves
  // as one merged list each.
  const std::vector<query::Group> &pairs() const { return catalogue_->groups(); }
  const query::Catalogue &query() const { return *catalogue_; }

 private:
  std::string folder_;
  std::unique_ptr<query::Catalogue> catalogue_ = std::make_unique<query::Catalogue>();
  std::vector<Database> databases_;
};

// What MATCH with the strategy "." uses.
constexpr query::Strategy kDefaultStrategy = query::Strategy::kLev;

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
  // The answer to one command line (without its line end). quit is set when
  // the connection is to close after it.
  std::string answer(std::string_view line, bool &quit);
  // The answer to a line over the limit.
  static std::string lineTooLong();

 private:
  std::string define(const std::string &db, const std::string &word);
  std::string match(const std::string &db, const std::string &strategy, const std::string &word);
  std::string show(const std::vector<std::string> &p);
  std::string text(std::string_view body) const;  // a text block, with MIME headers once asked for
  std::string status() const;
  // The scopes a database name stands for: a database, "*" every pair
  // merged, "!" each database in turn until one answers (firstOnly).
  bool scopes(const std::string &name, std::vector<query::Scope> &out, bool &firstOnly) const;

  const Catalogue &catalogue_;
  const ResponderSettings &settings_;
  ServerCounters &counters_;
  query::Session session_;
  bool mime_ = false;
  uint64_t commands_ = 0;
};

}  // namespace tarvik::serve

#endif
