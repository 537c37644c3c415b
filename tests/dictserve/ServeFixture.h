// What the server tests share: a small dictionary pair compiled at test time
// through the importers, and a server run in this process on a free
// loopback port.
#ifndef TARVIK_TESTS_DICTSERVE_SERVEFIXTURE_H
#define TARVIK_TESTS_DICTSERVE_SERVEFIXTURE_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/testsupport/TestSupport.h"
#include "tools/dictserve/DictServer.h"

namespace servetest {

// The articles of the small English-German dictionary, by headword.
struct Article {
  std::string word, text;
};
const std::vector<Article> &englishArticles();
// A line of the "long" article, longer than a protocol line may be.
const std::string &longLine();

// Writes the small pair (ende.prc, deen.prc) and a file that is not a
// dictionary (junk.prc) into dir/serve/; returns that folder. Fails the
// test (ADD_FAILURE) when the build fails.
std::string buildSmallPair(const trvtest::TempDir &dir);

// Writes a second English-German dictionary, "enx" (no pair), into folder
// (ending with "/"): some headwords shared with the small pair, some not.
void buildSecondEnglish(const trvtest::TempDir &dir, const std::string &folder);

// A server on 127.0.0.1 and a port the system picks, run by a thread of its
// own until the object goes.
class ServerThread {
 public:
  ServerThread(const tarvik::serve::Catalogue &catalogue, tarvik::serve::ServeOptions options = {});
  ~ServerThread();
  uint16_t port() const { return port_; }
  tarvik::serve::Server &server() { return *server_; }
  // Waits (bounded) until no client is served; false when some still are.
  bool waitIdle(int timeoutMs = 10000);

 private:
  std::unique_ptr<tarvik::serve::Server> server_;
  std::thread thread_;
  uint16_t port_ = 0;
};

// A socket with a small receive buffer, connected to the server at port,
// that has asked for far more than it will take (requests times the long
// article): the server is soon held writing to it. -1 when it cannot connect.
int greedyClient(uint16_t port, int requests);

// `tarvik dict serve --port 0 FOLDER` as a program of its own, started and
// read up to its "serving" line (so it is listening); killed when the object
// goes and it still runs.
class ServeProgram {
 public:
  explicit ServeProgram(const std::string &folder);
  ~ServeProgram();
  ServeProgram(const ServeProgram &) = delete;
  ServeProgram &operator=(const ServeProgram &) = delete;
  bool listening() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  const std::string &said() const { return said_; }  // its standard output until the port
  void signal(int sig) const;
  // Its wait status once it ends; killed (and -1) when it has not ended
  // within the bound, which only keeps a broken server from hanging the suite.
  int wait(int timeoutMs = 30000);

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string said_;
};

}  // namespace servetest

#endif
