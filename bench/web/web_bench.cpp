// tarvik web over 32 merged dictionaries: FreeDict English-German split
// into the 32 members the merger benchmark compiles (bench-data/merge,
// entry i in member i mod 32; run bench/merge/merge_bench once to make
// them). Measured from a client's side on a kept loopback connection: the
// round trip of a completion (20 words of a prefix typed letter by letter)
// and of a define (a real headword), each beside its floor, the same
// question asked of the query layer directly (no HTTP, no JSON); and 64
// clients at once, each on its own connection, counting answers that were
// not 200 (there must be none). Each round trip benchmark reports its 50th
// and 99th percentile.
//
// The browser's own view of the same round trips is bench/web/browser_rtt.mjs.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tools/web/Web.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace tarvik;

constexpr int kMembers = 32;

std::string memberName(int k) {
  char name[16];
  std::snprintf(name, sizeof name, "mg%02d", k);
  return name;
}

struct Setup {
  bool ok = false;
  std::string why;
  std::string links = std::string(TARVIK_BENCH_DATA) + "web-32/";
  web::Shelf shelf;
  std::unique_ptr<web::Handler> handler;
  std::unique_ptr<web::Server> server;
  std::thread thread;
  std::vector<std::string> words;     // real headwords
  std::vector<std::string> prefixes;  // those words typed letter by letter

  Setup() {
    const std::string members = std::string(TARVIK_BENCH_DATA) + "merge/";
    std::error_code ec;
    fs::create_directories(links, ec);
    for (int k = 0; k < kMembers; ++k) {
      const std::string name = memberName(k) + ".prc";
      if (!fs::exists(members + name)) {
        why = "the 32 members are missing in " + members + ": run bench/merge/merge_bench once";
        return;
      }
      if (!fs::exists(links + name)) fs::create_symlink(fs::absolute(members + name), links + name, ec);
    }
    if (!shelf.addFolder(links).ok() || !shelf.finish().ok() || shelf.catalogue().groups().size() != 1) {
      why = "the 32 members do not load as one group";
      return;
    }
    handler = std::make_unique<web::Handler>(shelf);
    web::WebOptions o;
    o.port = 0;
    server = web::Server::listen(*handler, o, &why);
    if (!server) return;
    thread = std::thread([this] { server->run(); });
    // Headwords at fixed pseudo-random places of the merged list.
    query::Session s(shelf.catalogue());
    const int32_t count = shelf.catalogue().dictionaries()[0].wordCount * kMembers;
    uint32_t x = 2463534242u;
    while (words.size() < 200) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      std::vector<query::ListedWord> w;
      if (!s.list(query::Scope::group(0), std::nullopt, int32_t(x % uint32_t(count)), 1, w).ok() || w.empty()) continue;
      const std::string &word = w[0].word;
      if (word.size() < 3 || word.size() > 40) continue;
      words.push_back(word);
      for (size_t n = 1; n <= std::min<size_t>(word.size(), 12); ++n)
        if ((uint8_t(word[n - 1]) & 0xC0) != 0x80 && (n == word.size() || (uint8_t(word[n]) & 0xC0) != 0x80))
          prefixes.push_back(word.substr(0, n));
    }
    ok = true;
  }
  ~Setup() {
    if (server) {
      server->stop();
      thread.join();
    }
  }
};

Setup &setup() {
  static Setup s;
  return s;
}

std::string target(const char *route, const std::string &q) {
  return std::string(route) + httplib::detail::encode_query_param(q);
}

// Round trips of the targets, one after another, with their percentiles.
void roundTrips(benchmark::State &state, const std::vector<std::string> &targets) {
  httplib::Client client("127.0.0.1", setup().server->port());
  client.set_keep_alive(true);
  std::vector<double> ms;
  size_t i = 0, failed = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const auto r = client.Get(targets[i++ % targets.size()].c_str());
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!r || r->status != 200) ++failed;
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["failed"] = double(failed);
}

void BM_CompleteRoundTrip(benchmark::State &state) {
  if (!setup().ok) return state.SkipWithError(setup().why.c_str());
  std::vector<std::string> targets;
  for (const std::string &p : setup().prefixes) targets.push_back(target("/api/complete?n=20&q=", p));
  roundTrips(state, targets);
}
BENCHMARK(BM_CompleteRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompleteLayer(benchmark::State &state) {  // the floor: the layer alone
  if (!setup().ok) return state.SkipWithError(setup().why.c_str());
  query::Session s(setup().shelf.catalogue());
  size_t i = 0;
  for (auto _ : state) {
    query::MatchList m;
    s.complete(query::Scope::group(0), setup().prefixes[i++ % setup().prefixes.size()], 20, m);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_CompleteLayer)->Unit(benchmark::kMillisecond);

void BM_DefineRoundTrip(benchmark::State &state) {
  if (!setup().ok) return state.SkipWithError(setup().why.c_str());
  std::vector<std::string> targets;
  for (const std::string &w : setup().words) targets.push_back(target("/api/define?q=", w));
  roundTrips(state, targets);
}
BENCHMARK(BM_DefineRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DefineLayer(benchmark::State &state) {
  if (!setup().ok) return state.SkipWithError(setup().why.c_str());
  query::Session s(setup().shelf.catalogue());
  size_t i = 0;
  for (auto _ : state) {
    query::Definition d;
    s.define(query::Scope::all(), setup().words[i++ % setup().words.size()], 200, d);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_DefineLayer)->Unit(benchmark::kMillisecond);

// 64 clients at once, each its own kept connection, completions and defines
// in turn; items are requests, and every answer must be a 200.
void BM_SixtyFourClients(benchmark::State &state) {
  if (!setup().ok) return state.SkipWithError(setup().why.c_str());
  constexpr int kClients = 64, kEach = 50;
  std::atomic<long> failed{0};
  for (auto _ : state) {
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", setup().server->port());
        client.set_keep_alive(true);
        client.set_read_timeout(60, 0);
        for (int k = 0; k < kEach; ++k) {
          const size_t i = size_t(c * kEach + k);
          const std::string t = k % 2 ? target("/api/define?q=", setup().words[i % setup().words.size()])
                                      : target("/api/complete?n=20&q=", setup().prefixes[i % setup().prefixes.size()]);
          const auto r = client.Get(t.c_str());
          if (!r || r->status != 200) ++failed;
        }
      });
    for (std::thread &t : clients) t.join();
  }
  state.SetItemsProcessed(state.iterations() * kClients * kEach);
  state.counters["failed"] = double(failed.load());
}
BENCHMARK(BM_SixtyFourClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
