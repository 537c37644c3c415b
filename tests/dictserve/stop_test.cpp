// The server program's stop on SIGINT and SIGTERM, at the points where a
// stop can fail: right after it says it listens (before it serves anyone),
// and while it is busy, held writing to clients that do not read and
// waiting for the next command of others, with a second signal on top. Each
// time every connection closes, nobody is let in afterwards, and the
// program ends with status 0, never by the signal.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/dictserve/ServeFixture.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/dictserve/DictClient.h"

namespace {

using tarvik::serve::DictClient;
using tarvik::serve::statusCode;

class DictServeStop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new trvtest::TempDir();
    folder_ = new std::string(servetest::buildSmallPair(*dir_));
  }
  static void TearDownTestSuite() {
    delete folder_;
    delete dir_;
  }
  static trvtest::TempDir *dir_;
  static std::string *folder_;
};
trvtest::TempDir *DictServeStop::dir_ = nullptr;
std::string *DictServeStop::folder_ = nullptr;

bool exitedCleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// True once the socket has something to read: the server has begun its answer.
bool answering(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 10000) == 1;
}

// True once the server has closed the socket (what it still sends is read
// and dropped).
bool closedBy(int fd) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return false;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
}

TEST_F(DictServeStop, ASignalRightAfterListeningStopsCleanly) {
  for (const int sig : {SIGINT, SIGTERM}) {
    servetest::ServeProgram program(*folder_);
    ASSERT_TRUE(program.listening()) << program.said();
    program.signal(sig);
    const int status = program.wait();
    EXPECT_TRUE(exitedCleanly(status)) << sig << ": " << status;
  }
}

TEST_F(DictServeStop, ASignalWhileBusyClosesEveryConnection) {
  for (const int sig : {SIGINT, SIGTERM}) {
    servetest::ServeProgram program(*folder_);
    ASSERT_TRUE(program.listening()) << program.said();
    // Clients that asked for far more than they take: the server is held
    // writing to each once its first bytes have come.
    std::vector<int> greedy;
    for (int i = 0; i < 8; ++i) {
      greedy.push_back(servetest::greedyClient(program.port(), 400));
      ASSERT_GE(greedy.back(), 0);
      ASSERT_TRUE(answering(greedy.back()));
    }
    // Clients that had their answer and wait with their next command.
    std::vector<std::unique_ptr<DictClient>> idle;
    for (int i = 0; i < 8; ++i) {
      idle.push_back(std::make_unique<DictClient>());
      std::string error, answer;
      ASSERT_TRUE(idle.back()->connect("127.0.0.1", program.port(), &error)) << error;
      ASSERT_TRUE(idle.back()->command("MATCH ende prefix h", answer));
      EXPECT_EQ(statusCode(answer), 152) << answer;
    }
    program.signal(sig);
    program.signal(sig);  // a second one, as an impatient user sends
    for (const auto &c : idle) {
      std::string line;
      if (c->readLine(line)) {
        EXPECT_EQ(statusCode(line), 421) << line;
      }
      EXPECT_TRUE(c->closedByServer(10000));
    }
    for (const int fd : greedy) {
      EXPECT_TRUE(closedBy(fd));
      close(fd);
    }
    const int status = program.wait();
    EXPECT_TRUE(exitedCleanly(status)) << sig << ": " << status;
    DictClient late;
    EXPECT_FALSE(late.connect("127.0.0.1", program.port(), nullptr, 2000)) << "a client let in after the stop";
  }
}

}  // namespace
