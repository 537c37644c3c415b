// Ctrl-C (or a TERM) while a build writes leaves no file of its own and
// every old file as it was. The test stops the build where it wants it: the
// temporary file is made a pipe with one page of room that nobody drains,
// so once a byte has arrived the build is held inside its write for as
// long as the test likes, on two cores as on fifteen; only then does the
// signal go. (Reading the pipe would let the build run on to its end.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/tarvik/RunTool.h"
#include "tests/testsupport/TestSupport.h"

namespace {

using trvtest::bytesOf;

// A mono 16 kHz WAV file of a tone.
trvtools::Bytes toneWav(size_t samples, int pitch) {
  auto put = [](trvtools::Bytes &b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  trvtools::Bytes b;
  b.reserve(44 + 2 * samples);
  for (const char c : std::string("RIFF")) b.push_back(uint8_t(c));
  put(b, uint32_t(36 + 2 * samples), 4);
  for (const char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
  put(b, 16, 4), put(b, 1, 2), put(b, 1, 2), put(b, 16000, 4), put(b, 32000, 4), put(b, 2, 2), put(b, 16, 2);
  for (const char c : std::string("data")) b.push_back(uint8_t(c));
  put(b, uint32_t(2 * samples), 4);
  for (size_t i = 0; i < samples; ++i) put(b, uint32_t(int16_t(((i * size_t(pitch)) % 200) * 100 - 10000)), 2);
  return b;
}

// Random letters: text that compresses little, so the files are many pages.
std::string letters(uint32_t &seed, size_t n) {
  std::string out;
  for (size_t k = 0; k < n; ++k) out += char('a' + (seed = seed * 1103515245u + 12345u) % 26);
  return out;
}

std::map<std::string, std::string> folderContents(const std::string &folder) {
  std::map<std::string, std::string> files;
  for (const auto &e : std::filesystem::directory_iterator(folder))
    files[e.path().filename().string()] = trvtest::readFile(e.path().string());
  return files;
}

// Runs tarvik with args, holds it once it has written into the temporary
// file of `held` (a pipe by then), sends sig and returns how it ended.
int interrupted(const std::vector<std::string> &cliArgs, const std::string &held, int sig) {
  std::vector<std::string> args{TARVIK_PROGRAM};
  args.insert(args.end(), cliArgs.begin(), cliArgs.end());
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The program starts only once its temporary file (named by its process
  // number) is a pipe, or it might make the file first.
  int go[2];
  EXPECT_EQ(pipe2(go, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // The signals as an interactive shell leaves them, whatever this test inherited.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    char ready;
    if (read(go[0], &ready, 1) == 1) execv(TARVIK_PROGRAM, argv.data());
    _exit(127);
  }
  close(go[0]);
  const std::string temporary = held + ".tmp-" + std::to_string(pid);
  int pipe = -1;
  if (mkfifo(temporary.c_str(), 0600) == 0) pipe = open(temporary.c_str(), O_RDONLY | O_NONBLOCK);
  // One page of room: the build blocks in its first write that does not fit.
  if (pipe >= 0) fcntl(pipe, F_SETPIPE_SZ, 4096);
  if (pipe >= 0) (void)!write(go[1], "x", 1);  // else the closed pipe ends the child
  close(go[1]);
  int status = 0;
  if (pipe < 0) {
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "cannot make the pipe " << temporary;
    return -1;
  }
  // Until the first byte has arrived (nothing is ever read, so the build
  // cannot get past its writes), or the build ends without writing. The
  // bound only keeps a broken build from hanging the suite.
  bool arrived = false;
  pid_t ended = 0;
  for (int waited = 0; waited < 300 && !arrived && ended == 0; ++waited) {
    pollfd ready{pipe, POLLIN, 0};
    arrived = poll(&ready, 1, 1000) > 0 && (ready.revents & POLLIN);
    if (!arrived) ended = waitpid(pid, &status, WNOHANG);
  }
  if (arrived) {
    kill(pid, sig);
    waitpid(pid, &status, 0);
  } else if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(pipe);
  std::remove(temporary.c_str());  // only when the test failed: the build removes it
  EXPECT_TRUE(arrived) << "the build ended before it wrote: " << status;
  return status;
}

TEST(ToolInterrupt, AnInterruptedBuildLeavesNothing) {
  if (std::getenv("TARVIK_RUN") != nullptr) GTEST_SKIP() << "the temporary name holds the emulator's process id";
  const trvtest::TempDir dir;
  std::string tsv;
  uint32_t seed = 1;
  for (int i = 0; i < 300; ++i) {
    tsv += "w" + std::to_string(i);
    for (int piece = 0; piece < 4; ++piece) tsv += '\t' + letters(seed, 250);
    tsv += '\n';
  }
  const std::string source = dir.write("big.tsv", bytesOf(tsv));
  std::string list;
  for (int i = 0; i < 40; ++i) {
    const std::string word = std::string(1, char('a' + i % 26)) + char('a' + i / 26);
    list += word + "\t" + dir.write("wav/" + word + ".wav", toneWav(16000, 3 + i)) + "\n";
  }
  const std::string words = dir.write("words.txt", bytesOf(list));
  const std::string out = dir.mkdir("out") + "/";
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  const Case cases[] = {
      {{"dict", "build", "-q", source, "-o", out + "big.prc"}, out + "big.prc"},
      {{"sound", "build", "-q", words, "-o", out + "engl.prc"}, out + "engl.prc"},
  };
  for (const Case &c : cases) {
    for (const int sig : {SIGINT, SIGTERM}) {
      const int status = interrupted(c.args, c.file, sig);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << c.args[0] << " " << status;
      std::vector<std::string> left;
      for (const auto &e : std::filesystem::directory_iterator(out)) left.push_back(e.path().filename().string());
      EXPECT_TRUE(left.empty()) << c.args[0] << " left behind: " << (left.empty() ? "" : left[0]);
    }
  }
}

// A pair build interrupted while it writes the second file, the first one
// written whole: the old pair stays, both files as they were.
TEST(ToolInterrupt, AnInterruptedPairBuildKeepsTheOldPair) {
  if (std::getenv("TARVIK_RUN") != nullptr) GTEST_SKIP() << "the temporary name holds the emulator's process id";
  const trvtest::TempDir dir;
  uint32_t seed = 5;
  auto pair = [&](const std::string &stem, size_t articles) {
    std::vector<std::pair<std::string, std::string>> en{{"house", "house\nHaus\n"}}, de;
    for (size_t i = 0; i < articles; ++i)
      de.push_back({"w" + std::to_string(i), "w" + std::to_string(i) + "\n" + letters(seed, 400) + "\n"});
    return std::vector<std::string>{trvtest::writeDictd(dir, stem + "/freedict-eng-deu", {en}),
                                    trvtest::writeDictd(dir, stem + "/freedict-deu-eng", de)};
  };
  const std::vector<std::string> before = pair("old", 1), after = pair("new", 400);
  const std::string out = dir.path() + "out/";
  ASSERT_EQ(trvtest::runTarvik({"dict", "build", "-q", before[0], before[1], "--dir", out}).status, 0);
  const std::map<std::string, std::string> old = folderContents(out);
  ASSERT_EQ(old.size(), 2u);
  for (const int sig : {SIGINT, SIGTERM}) {
    const int status = interrupted({"dict", "build", "-q", after[0], after[1], "--dir", out}, out + "deen.prc", sig);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(folderContents(out) == old) << "the old pair was changed";
  }
}

}  // namespace
