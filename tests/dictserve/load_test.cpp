// The server under load on the real FreeDict English-German pair: 64
// clients at once, 1,000 mixed queries each, every answer equal to the one
// a responder of this process gives alone; afterwards the server holds no
// more descriptors and no more memory than before.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/dictserve/ServeFixture.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/dictserve/DictClient.h"
#include "tools/dictserve/DictLibrary.h"

namespace {

size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Every step-th headword of a FreeDict index (its first column).
std::vector<std::string> headwords(const std::string &index, size_t step, size_t count) {
  std::vector<std::string> words;
  std::ifstream in(index);
  size_t n = 0;
  for (std::string line; words.size() < count && std::getline(in, line); ++n) {
    if (n % step != 0) continue;
    const std::string w = line.substr(0, line.find('\t'));
    if (!w.empty() && w.find_first_of("\"\\") == std::string::npos && w.size() < 40) words.push_back(w);
  }
  return words;
}

TEST(DictServeLoad, SixtyFourClientsOfAThousandQueriesOnFreeDict) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "not under the sanitizers: the FreeDict pair is compiled only in normal builds, and the "
                  "concurrency runs there on the small pair (DictServe.ConcurrentClientsGetTheAnswersOfOneAlone)";
#endif
  if (std::getenv("TARVIK_RUN") && *std::getenv("TARVIK_RUN"))
    GTEST_SKIP() << "not under an emulator: minutes there; the small pair's concurrency test runs instead";
  // A build without the pair of its own (ThreadSanitizer's) may name another's.
  const std::string data = std::getenv("TARVIK_SERVE_DATA") ? std::getenv("TARVIK_SERVE_DATA") : TARVIK_SERVE_DATA;
  if (access((data + "ende.prc").c_str(), R_OK) != 0 || access((data + "deen.prc").c_str(), R_OK) != 0)
    GTEST_SKIP() << "the FreeDict pair is not compiled in " << data
                 << " (dict-freedict-eng-deu and -deu-eng installed? the test dictserve.freedict_data compiles it)";
  tarvik::serve::Catalogue catalogue;
  std::string error;
  ASSERT_TRUE(catalogue.load(data, &error)) << error;
  ASSERT_EQ(catalogue.databases().size(), 2u);

  // The mix: lookups and exact matches of headwords of both directions,
  // prefixes, wildcards, lookups in every database; a fuzzy walk of the
  // whole word list is rare (one a client), as it is the one query that
  // costs a walk of every word.
  std::vector<std::string> en = headwords("/usr/share/dictd/freedict-eng-deu.index", 997, 120);
  std::vector<std::string> de = headwords("/usr/share/dictd/freedict-deu-eng.index", 997, 120);
  std::vector<std::string> queries, rare;
  for (size_t i = 0; i < en.size() && i < de.size(); ++i) {
    const std::string &e = en[i], &d = de[i];
    queries.push_back("DEFINE ende \"" + e + "\"");
    queries.push_back("DEFINE deen \"" + d + "\"");
    if (i % 4 == 0) queries.push_back("DEFINE * \"" + d + "\"");
    queries.push_back("MATCH ende exact \"" + e + "\"");
    queries.push_back("MATCH deen exact \"" + d + "\"");
    queries.push_back("MATCH deen prefix \"" + d.substr(0, std::min<size_t>(d.size(), 5)) + "\"");
    if (e.size() > 4) queries.push_back("MATCH ende wild \"" + e.substr(0, 3) + "?" + e.substr(4) + "*\"");
  }
  queries.push_back("SHOW DB");
  queries.push_back("SHOW INFO ende");
  queries.push_back("DEFINE ende \"zzzzzz\"");
  // Short words: the walk's cost grows with the word's length.
  for (const std::string &d : de)
    if (d.size() >= 4 && d.size() <= 6 && rare.size() < 4) rare.push_back("MATCH deen lev \"" + d + "\"");

  tarvik::serve::ServerCounters counters;
  tarvik::serve::ResponderSettings settings;
  settings.version = "test";
  std::map<std::string, std::string> expected;
  {
    tarvik::serve::Responder alone(catalogue, settings, counters);
    for (const auto *list : {&queries, &rare})
      for (const std::string &q : *list) {
        bool quit = false;
        expected[q] = alone.answer(q, quit);
        ASSERT_NE(tarvik::serve::statusCode(expected[q]), 420) << q << ": " << expected[q];
      }
  }

  tarvik::serve::ServeOptions options;
  options.maxClients = 100;
  servetest::ServerThread server(catalogue, options);

  // Rounds of kClients clients at once, each asking `count` queries of the
  // mix (and one rare one midway); counts what went wrong.
  constexpr int kClients = 64;
#if defined(TARVIK_TSAN)
  // Every access checked: the same 64 clients at once, fewer queries each,
  // and one in eight asks for a walk of the whole list.
  constexpr int kQueries = 40, kRareEvery = 8;
#elif defined(NDEBUG)
  constexpr int kQueries = 1000, kRareEvery = 1;
#else
  constexpr int kQueries = 150, kRareEvery = 1;  // an unoptimised engine: seconds, not a minute
#endif
  std::atomic<int> wrong{0}, failed{0};
  std::atomic<uint64_t> answered{0};
  auto round = [&](int count) {
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t)
      clients.emplace_back([&, t] {
        tarvik::serve::DictClient c;
        // A greeting waits for its loop's other connections, whose queries
        // may walk a whole list (seconds under the sanitizers): the same
        // bound as an answer's.
        if (!c.connect("127.0.0.1", server.port(), nullptr, 60000)) return void(++failed);
        for (int i = 0; i < count; ++i) {
          const std::string &q = i == count / 2 && t % kRareEvery == 0
                                     ? rare[size_t(t) % rare.size()]
                                     : queries[(size_t(t) * 7919 + size_t(i) * 104729) % queries.size()];
          std::string a;
          if (!c.command(q, a, 60000)) return void(++failed);
          if (a != expected.at(q)) ++wrong;
          ++answered;
        }
      });
    for (std::thread &t : clients) t.join();
  };
  // A first round makes what the server and the clients keep for their life
  // (threads' allocation arenas, the event loop's caches) before the measure.
  round(2);
  ASSERT_TRUE(server.waitIdle());
  const int fdsBefore = trvtest::openDescriptorCount();
  [[maybe_unused]] const size_t heapBefore = heapInUse();
  answered = 0;
  round(kQueries);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(answered.load(), uint64_t(kClients) * kQueries);
  ASSERT_TRUE(server.waitIdle());
  EXPECT_EQ(trvtest::openDescriptorCount(), fdsBefore);
  // 64 connections hold several megabytes of contexts: what is left must be
  // far less than one connection's share. (ThreadSanitizer's allocator is
  // not the one the C library counts.)
#ifndef TARVIK_TSAN
  const size_t heapAfter = heapInUse();
  EXPECT_LT(heapAfter, heapBefore + (1u << 20)) << "before " << heapBefore << ", after " << heapAfter;
#endif
}

}  // namespace
