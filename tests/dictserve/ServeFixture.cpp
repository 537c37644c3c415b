/*
 * Compiles small dictd sources into dictionary folders and runs servers for the tests, either on a
 * thread of the test process or as a separate program. ServerThread and ServeProgram both let the
 * system choose the port and then report it, and both end their server in the destructor. Build
 * failures are recorded with ADD_FAILURE, which does not stop the test, so the caller still gets
 * control back.
 */
#include "tests/dictserve/ServeFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "tools/dictimport/DictImport.h"

namespace servetest {

namespace {

using trvtest::bytesOf;

// A dictd database of the articles, named as FreeDict names its files.
std::string writeSource(const trvtest::TempDir &dir, const std::string &name, const std::vector<Article> &articles) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const Article &a : articles) entries.push_back({a.word, a.text});
  return trvtest::writeDictd(dir, "src/" + name, entries);
}

}  // namespace

// Numbered words are added until the byte count reaches 2500, which gives 2508 bytes ending with
// Wort237, as ä takes two bytes in UTF-8. The static is built once, on the first call.
const std::string &longLine() {
  static const std::string line = [] {
    std::string s;
    for (int i = 0; s.size() < 2500; ++i) s += "Wort" + std::to_string(i) + " ä ";
    return s;
  }();
  return line;
}

const std::vector<Article> &englishArticles() {
  // In the dots article one line opens with two dots and another is a single dot. The DICT
  // protocol ends a text with a lone dot and doubles a leading one, so these lines exercise that
  // escaping.
  static const std::vector<Article> articles = {
      {"00-database-short", "00-database-short\n     English - German test dictionary\n"},
      {"apple", "apple /ˈæpl/ <n>\nApfel <masc>\n"},
      {"café", "café <n>\nCafé <neut>\n"},
      {"dots", "dots <n>\n.. two dots open this line\n.\nPunkte <pl>\n"},
      {"home", "home <n>\nHeim <neut>, Zuhause\n"},
      {"hose", "hose <n>\nSchlauch <masc>\n"},
      {"house", "house /haʊs/ <n>\n1. Haus <neut>\n2. Gebäude\n see: {home}\n"},
      {"houseboat", "houseboat <n>\nHausboot <neut>\n"},
      {"long", "long <adj>\n" + longLine() + "\nlang\n"},
  };
  return articles;
}

std::string buildSmallPair(const trvtest::TempDir &dir) {
  const std::string en = writeSource(dir, "freedict-eng-deu", englishArticles());
  const std::string de =
      writeSource(dir, "freedict-deu-eng",
                 {{"00-database-short", "00-database-short\n     German - English test dictionary\n"},
                  {"apfel", "Apfel <masc>\napple <n>\n"},
                  {"haus", "Haus <neut>\nhouse <n>\n see: {house}\n"},
                  {"hausboot", "Hausboot <neut>\nhouseboat <n>\n"}});
  const std::string out = dir.mkdir("serve") + "/";
  trvtools::dictimport::ImportReport report;
  trvtools::dictc::DictOptions options;
  options.wordList = true;
  std::string error;
  if (!trvtools::dictimport::buildFromInputs(en, de, out, {}, options, report, &error))
    ADD_FAILURE() << "cannot build the small pair: " << error;
  dir.write("serve/junk.prc", bytesOf("not a dictionary"));
  return out;
}

void buildSecondEnglish(const trvtest::TempDir &dir, const std::string &folder) {
  const std::string index = writeSource(dir, "second/freedict-eng-deu",
                                       {{"00-database-short", "00-database-short\n     English - German, second\n"},
                                        {"boat", "boat <n>\nBoot <neut>\n"},
                                        {"house", "house <n>\nHaus <neut> (the second dictionary)\n"},
                                        {"houseboat", "houseboat <n>\nWohnboot <neut>\n"},
                                        {"hut", "hut <n>\nHütte <fem>\n"}});
  trvtools::dictc::DictSource source;
  trvtools::dictimport::ImportReport report;
  std::string error;
  trvtools::dictc::DictBuild build;
  trvtools::dictc::DictOptions options;
  options.wordList = true;
  if (!trvtools::dictimport::importDictionary(index, {}, source, report, &error)) {
    ADD_FAILURE() << error;
    return;
  }
  // The id must be set after the import has filled the source and before the compile reads it.
  source.id = "enx";
  if (!trvtools::dictc::compileDictionary(source, options, build, &error) ||
      !trvtools::dictc::writeDictionaries(folder, build, &error))
    ADD_FAILURE() << "cannot build enx: " << error;
}

ServerThread::ServerThread(const tarvik::serve::Catalogue &catalogue, tarvik::serve::ServeOptions options) {
  options.address = "127.0.0.1";
  options.port = 0;
  if (options.version.empty()) options.version = "test";
  std::string error;
  server_ = tarvik::serve::Server::listen(catalogue, options, &error);
  if (!server_) {
    ADD_FAILURE() << error;
    return;
  }
  port_ = server_->port();
  // Started last, when the port is known, so a client may connect as soon as the constructor
  // returns.
  thread_ = std::thread([this] { server_->run(false); });
}

ServerThread::~ServerThread() {
  // Without a server the thread was never started, and joining it would throw. Otherwise stop()
  // must come first, because join() waits for run() to return.
  if (!server_) return;
  server_->stop();
  thread_.join();
}

bool ServerThread::waitIdle(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (server_->activeClients() != 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int greedyClient(uint16_t port, int requests) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 2048;
  // Set before connect, because TCP settles its window scaling in the handshake; Linux doubles the
  // value to 4096.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  std::string many;
  // Each request is 18 bytes and asks for more than 2500, so 100 requests call for over 250,000
  // bytes. Nothing here reads the answers, and the caller must close the socket.
  for (int i = 0; i < requests; ++i) many += "DEFINE ende long\r\n";
  (void)!send(fd, many.data(), many.size(), MSG_NOSIGNAL);
  return fd;
}

ServeProgram::ServeProgram(const std::string &folder) {
  std::vector<std::string> argv;
  // TARVIK_RUN is split at whitespace and put before the program: "a b" gives a, b,
  // TARVIK_PROGRAM, dict and so on. Unset, it adds nothing.
  std::istringstream emulator(std::getenv("TARVIK_RUN") ? std::getenv("TARVIK_RUN") : "");
  for (std::string w; emulator >> w;) argv.push_back(w);
  for (const char *a : {TARVIK_PROGRAM, "dict", "serve", "--port", "0"}) argv.push_back(a);
  argv.push_back(folder);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // The copy made by dup2 does not inherit close-on-exec, so standard output survives execvp
    // while both original pipe ends close.
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    std::vector<char *> args;
    for (std::string &a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its write end, or the read below would never see the end of the pipe if
  // the program exits without printing a line.
  close(out[1]);
  char ch;
  while (said_.find('\n') == std::string::npos && read(out[0], &ch, 1) == 1) said_ += ch;
  close(out[0]);
  std::smatch m;
  if (std::regex_search(said_, m, std::regex("^serving [0-9]+ dictionaries of .* on 127.0.0.1 port ([0-9]+)\n")))
    port_ = uint16_t(std::stoi(m[1]));
}

ServeProgram::~ServeProgram() {
  // pid_ is -1 once wait() has collected the program, and kill with -1 would signal every process
  // it may reach.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ServeProgram::signal(int sig) const {
  if (pid_ > 0) kill(pid_, sig);
}

int ServeProgram::wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  int status = -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The process is collected, so its number may be reused and must not be signalled again.
  pid_ = -1;
  return status;
}

}  // namespace servetest
