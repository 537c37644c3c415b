// The dictionary server: one event loop (Asio) per thread; each connection
// is served in order by the thread of its loop with its own engine contexts,
// so no context is ever used by two threads at once.
//
// Limits: a command line of at most 1024 bytes (a longer one is answered
// with 500 and the connection kept), a time limit per client (waiting for
// a command, or for an answer to be taken), a cap on connected clients (the
// next one gets 420 and is closed) and on the results of one answer.
#ifndef TARVIK_TOOLS_DICTSERVE_DICTSERVER_H
#define TARVIK_TOOLS_DICTSERVE_DICTSERVER_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/dictserve/DictLibrary.h"

namespace tarvik::serve {

struct ServeOptions {
  std::string address = "127.0.0.1";  // loopback only unless asked otherwise
  uint16_t port = 2628;               // 0: any free port (see Server::port)
  size_t maxClients = 100;
  size_t maxResults = 1000;
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
  unsigned threads = 0;  // 0: one per core, at most 16
  std::string version;
};

class Server {
 public:
  // Binds and listens; null (with the reason) when the address cannot be
  // had. The catalogue must outlive the server.
  static std::unique_ptr<Server> listen(const Catalogue &catalogue, const ServeOptions &options, std::string *error);
  ~Server();
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;

  uint16_t port() const;
  // Serves until stop() (or, with handleSignals, SIGINT or SIGTERM), then
  // closes every connection and returns once they are all gone. With
  // handleSignals the two signals are blocked in the calling thread while it
  // runs (and in every thread it starts) and taken by a thread of its own.
  void run(bool handleSignals);
  // Blocks SIGINT and SIGTERM in the calling thread (and the threads it
  // starts afterwards), so that one that comes while a program loads and
  // listens waits for run(true) and stops it, rather than killing the
  // program. Call it before starting any thread.
  static void holdStopSignals();
  // Any thread, any time (also before run): run() returns soon after.
  void stop();
  // Connections being served now.
  int activeClients() const;
  const ServerCounters &counters() const;

  struct Impl;  // the event loop and its connections

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::serve

#endif
