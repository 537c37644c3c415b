// The web page of `tarvik web`: a page for people and a JSON API over the
// query layer, for the dictionaries and sound bases of some folders.
//
// Three pieces, each usable alone:
// - a Shelf: the dictionaries (a query::Catalogue) and the sound bases of the
//   folders, loaded once and then only read;
// - a Handler: one HTTP request in, one response out, with no socket (tests
//   and fuzz targets call it directly); it checks everything a request
//   brings (method, header count, target, UTF-8 of every query value) before
//   it answers;
// - a Server: the handler on sockets, through cpp-httplib, with the limits
//   of WebOptions.
//
// Threads. A Shelf is read by any number of threads once loaded. Handler::
// handle may be called from any number of threads at once: each call takes a
// query session from a pool (a session serves one call at a time) and locks
// a sound base while it decodes from it. The shelf outlives the handler, the
// handler the server. Nothing here throws out of handle(): a failure is a
// response (4xx or 5xx with a JSON or HTML body saying why).
#ifndef TARVIK_TOOLS_WEB_WEB_H
#define TARVIK_TOOLS_WEB_WEB_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/query/Query.h"

namespace tarvik::web {

// ---- The dictionaries and the sound bases ------------------------------------------

struct SoundBaseInfo {
  std::string file, id;
  std::string name;        // the marketing name, else the language name, else the id
  uint32_t language = 0;   // first letter in the lowest byte, as dictionaries have it
  int32_t wordCount = 0;
  bool chinese = false;    // a base of pinyin syllables: words are split into them
};

// Where a Chinese base finds the reading of a word in characters: a session
// and the group of a Chinese dictionary in it (none: pinyin only).
struct Readings {
  query::Session *session = nullptr;
  int group = -1;
};

class Shelf {
 public:
  Shelf();
  ~Shelf();
  Shelf(const Shelf &) = delete;
  Shelf &operator=(const Shelf &) = delete;

  // Adds every FOLDER/ID.prc of a folder: sound bases to the sounds, every
  // other file to the catalogue. Files that open as neither are named in
  // problems(), the damaged ones too. Fails only when the folder cannot be
  // read. Call for each folder, then finish().
  query::Status addFolder(const std::string &folder);
  query::Status finish();

  const query::Catalogue &catalogue() const;
  const std::vector<SoundBaseInfo> &sounds() const;
  // "FILE: reason", one for each file passed over (damaged, not a dictionary).
  const std::vector<std::string> &problems() const;

  // The first sound base of `language` that holds `word` (as the base looks
  // words up: case and punctuation aside; in a Chinese base, pinyin with or
  // without tones, or characters by their reading), -1 when none does.
  int findSound(uint32_t language, std::string_view word, const Readings &readings = {}) const;
  // The recording of `word` in base `base` as a WAV file (a 44-byte header,
  // 16-bit mono PCM), the bytes `tarvik sound say` writes (a Chinese word:
  // its syllables in turn). kOutOfRange when the base lacks the word,
  // kDamaged when the base fails to decode it or it decodes to silence.
  query::Status wav(int base, std::string_view word, std::vector<uint8_t> &out, const Readings &readings = {}) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// ---- One request, one response -----------------------------------------------------

struct Request {
  std::string method;  // "GET", "HEAD", …
  std::string target;  // as the request line has it: "/api/define?q=Haus"
  std::vector<std::pair<std::string, std::string>> headers;
};

struct Response {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
};

// Limits a request must keep; the server refuses larger ones before the
// handler sees them, and the handler checks them again for callers without
// a server.
constexpr size_t kMaxTarget = 4096;      // bytes of the request target (414 beyond)
constexpr size_t kMaxHeaders = 64;       // header fields (431 beyond)
constexpr size_t kMaxQueryBytes = 1024;  // bytes of one decoded query value (400 beyond)
constexpr size_t kMaxBody = 1024;        // a GET carries none; 413 beyond

struct HandlerOptions {
  size_t maxResults = 100;   // completions and matches in one answer (a request asks for fewer)
  size_t maxArticles = 200;  // articles of one define
  size_t suggestions = 8;    // "did you mean" words when a define finds nothing
  // Answer only requests whose Host names this machine's loopback
  // (localhost, 127.0.0.0/8, [::1]): a page of another site that rebinds its
  // name to 127.0.0.1 then cannot read the API. Set when the server listens
  // on loopback; a request without a Host field is not a browser's and passes.
  bool loopbackHostsOnly = false;
};

// Whether an address or host name is this machine's loopback.
bool isLoopback(std::string_view host);

class Handler {
 public:
  Handler(const Shelf &shelf, const HandlerOptions &options = {});
  ~Handler();
  Handler(const Handler &) = delete;
  Handler &operator=(const Handler &) = delete;

  // Any thread. The routes:
  //   /                      the page (also /index.html); /app.js, /style.css
  //   /api/dictionaries      the dictionaries, groups, sound bases and strategies
  //   /api/complete?q=&n=    completions of a prefix: n of each group
  //   /api/define?q=         the articles of a word; suggestions when none
  //   /api/match?q=&s=&n=    the words that match by a strategy
  //   /api/sound?lang=&word= the recording as audio/wav (also base=ID)
  Response handle(const Request &request) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// ---- The server ----------------------------------------------------------------------

struct WebOptions {
  std::string address = "127.0.0.1";  // loopback only unless asked otherwise
  uint16_t port = 8080;               // 0: any free port (see Server::port)
  unsigned threads = 64;              // connections served at once; more wait their turn
  std::chrono::seconds timeout{10};   // reading a request, writing an answer, an idle kept connection
};

class Server {
 public:
  // Binds and listens; null (with the reason) when the address cannot be had.
  static std::unique_ptr<Server> listen(const Handler &handler, const WebOptions &options, std::string *error);
  ~Server();
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;

  uint16_t port() const;
  // Serves until stop(), then returns once every connection is closed.
  void run();
  // Any thread, any time after listen(): run() returns soon after.
  void stop();

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::web

#endif
