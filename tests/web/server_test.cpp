// The web page on a socket: many clients at once, each answered as the
// handler answers alone, and a client that stops mid-request is closed.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tools/web/Web.h"

namespace {

using namespace tarvik::web;

const std::string kShelf = std::string(TARVIK_WEB_DATA) + "shelf/";

// A server running on its own thread over the test shelf. The members are destroyed in reverse
// order, so the server goes before the handler it was given, and the handler before the shelf.
struct Running {
  Shelf shelf;
  std::unique_ptr<Handler> handler;
  std::unique_ptr<Server> server;
  std::thread thread;
  explicit Running(const WebOptions &o) {
    EXPECT_TRUE(shelf.addFolder(kShelf).ok());
    EXPECT_TRUE(shelf.finish().ok());
    handler = std::make_unique<Handler>(shelf);
    std::string error;
    server = Server::listen(*handler, o, &error);
    EXPECT_TRUE(server) << error;
    // When listening fails no thread is started, and tests must check server before using it.
    if (server) thread = std::thread([this] { server->run(); });
  }
  ~Running() {
    // Without a server the thread was never started, and joining it would throw.
    if (!server) return;
    // Stop has to come first, since join waits for run() to return.
    server->stop();
    thread.join();
  }
};

WebOptions anyPort() {
  WebOptions o;
  // Port 0 lets the system choose a free port, so tests running side by side don't collide; the
  // tests read the real one from port().
  o.port = 0;
  return o;
}

TEST(WebServer, ServesSixtyFourClientsAtOnce) {
  WebOptions o = anyPort();
  o.threads = 64;
  Running web(o);
  ASSERT_TRUE(web.server);
  const std::vector<std::string> targets = {"/api/complete?q=hou", "/api/define?q=house", "/api/define?q=necesary",
                                            "/api/match?s=fuzzy&q=hosue", "/api/sound?lang=engl&word=hello", "/"};
  std::vector<std::string> expected;
  // The expected bodies come straight from the handler before any client starts, so the later
  // comparison shows what the socket and the concurrency add.
  for (const std::string &t : targets) expected.push_back(web.handler->handle({"GET", t, {}}).body);
  constexpr int kClients = 64, kRounds = 5;
  std::atomic<int> good{0}, bad{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", web.server->port());
      client.set_keep_alive(true);
      client.set_read_timeout(60, 0);
      for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < targets.size(); ++k) {
          // Each client begins at a different place in the list, so different targets are asked
          // for at the same moment: client 0 starts with target 0, client 7 with 7 % 6 = 1.
          const size_t i = (k + size_t(c)) % targets.size();
          // A failed connection gives an empty result and counts as bad; the body is looked at
          // only after the status is 200.
          const auto r = client.Get(targets[i].c_str());
          (r && r->status == 200 && r->body == expected[i] ? good : bad)++;
        }
    });
  for (std::thread &t : clients) t.join();
  EXPECT_EQ(bad.load(), 0);
  // 64 clients times 5 rounds times 6 targets makes 1920 good answers, so a request that was never
  // counted would show too.
  EXPECT_EQ(good.load(), kClients * kRounds * int(targets.size()));
}

TEST(WebServer, ClosesAClientThatStopsMidRequest) {
  WebOptions o = anyPort();
  o.timeout = std::chrono::seconds(1);
  Running web(o);
  ASSERT_TRUE(web.server);
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(web.server->port());
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  // The empty line that ends the headers is left out, so the server keeps waiting for the rest of
  // the request.
  const std::string partial = "GET /api/define?q=house HTTP/1.1\r\nHost: x\r\n";
  ASSERT_EQ(send(s, partial.data(), partial.size(), 0), ssize_t(partial.size()));
  // The server gives up on the request and closes: the read ends (a safety
  // limit on the read keeps a broken server from hanging the test).
  timeval limit{60, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char buf[512];
  ssize_t n = 0;
  while ((n = recv(s, buf, sizeof buf, 0)) > 0) {
  }
  // recv gives 0 for an orderly close, but -1 when the 60 second limit runs out or the connection
  // is reset.
  EXPECT_EQ(n, 0) << "the connection was not closed";
  close(s);
}

TEST(WebServer, RefusesWhatItDoesNotServe) {
  Running web(anyPort());
  ASSERT_TRUE(web.server);
  httplib::Client client("127.0.0.1", web.server->port());
  const auto post = client.Post("/api/define?q=house", std::string(4096, 'x'), "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  const auto longTarget = client.Get(("/api/define?q=" + std::string(6000, 'a')).c_str());
  ASSERT_TRUE(longTarget);
  EXPECT_EQ(longTarget->status, 414);
}

}  // namespace
