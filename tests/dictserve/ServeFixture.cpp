/*
 * Builds small dictd sources from fixed articles, compiles them through the importers and serves
 * the result from a thread inside the test process. The articles feed writeSource, whose index
 * path goes to the importer, and the compiled files land in a folder that a test can load as a
 * catalogue. That catalogue is then given to ServerThread, which listens before its thread starts
 * and stops the server before joining. Build and listen errors are recorded as test failures
 * without ending the test, so callers carry on after them.
 */
#include "tests/dictserve/ServeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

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

const std::string &longLine() {
  // Built once, on first use. The growing number makes each stretch of the line different, and the
  // two-byte ä puts multi-byte characters along its whole length.
  static const std::string line = [] {
    std::string s;
    for (int i = 0; s.size() < 2500; ++i) s += "Wort" + std::to_string(i) + " ä ";
    return s;
  }();
  return line;
}

const std::vector<Article> &englishArticles() {
  // The dots article has lines that begin with a dot, which the DICT protocol must double on the
  // wire because a lone dot ends a text.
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
  // Lands beside the compiled pair, because out is the same "serve" folder.
  dir.write("serve/junk.prc", bytesOf("not a dictionary"));
  return out;
}

void buildSecondEnglish(const trvtest::TempDir &dir, const std::string &folder) {
  // Its own subfolder keeps this source from overwriting the small pair's, which has the same file
  // name.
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
  // Set after the import, which fills source, and before the compile, so that this dictionary is
  // kept apart from the small pair's "ende".
  source.id = "enx";
  if (!trvtools::dictc::compileDictionary(source, options, build, &error) ||
      !trvtools::dictc::writeDictionaries(folder, build, &error))
    ADD_FAILURE() << "cannot build enx: " << error;
}

ServerThread::ServerThread(const tarvik::serve::Catalogue &catalogue, tarvik::serve::ServeOptions options) {
  // Address and port override whatever the caller passed; port 0 lets the system choose a free
  // one. The version is filled in only when empty.
  options.address = "127.0.0.1";
  options.port = 0;
  if (options.version.empty()) options.version = "test";
  std::string error;
  server_ = tarvik::serve::Server::listen(catalogue, options, &error);
  // No thread is started on failure and port() stays 0; server() and waitIdle() must not be used
  // then, as both dereference server_.
  if (!server_) {
    ADD_FAILURE() << error;
    return;
  }
  port_ = server_->port();
  thread_ = std::thread([this] { server_->run(false); });
}

ServerThread::~ServerThread() {
  if (!server_) return;
  // Stopping comes first, since join waits for run to return. Without the join, destroying a
  // running std::thread would end the process.
  server_->stop();
  thread_.join();
}

bool ServerThread::waitIdle(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The count is read before the clock, so a server that is already idle gives true even with a
  // timeout of 0.
  while (server_->activeClients() != 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace servetest
