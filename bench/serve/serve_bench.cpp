// `tarvik dict serve` beside dictd, the reference server of the protocol, on
// the same FreeDict English-German data: the same client (our blocking
// client, one thread per connection), the same queries, over one connection
// and over 64 at once. Each benchmark reports queries per second and the
// 99th percentile of a query's round trip; ours also its throughput as a
// multiple of dictd's (run just before it). A last pair counts how many
// words with two typing errors find their word: our fuzzy strategy against
// dictd's lev, which reaches one edit.
//
// Both servers run as programs of their own on loopback ports picked free:
// ours compiled by our importers into the build's bench-data folder (once),
// dictd as the unprivileged user nobody with a configuration in a scratch
// folder. Without dictd (package dictd) or the FreeDict data the benchmarks
// say so and skip. When the 3M-word synthetic dictionary is built
// (tools/synth/build-synth.sh BUILD 3M), both also serve it as "s3m": dictd
// from a database of the same entries written at start (tools/dictd's
// writer), for the s3m rows.
//
// One process per query beside sdcv (BM_OneShot) on FreeDict.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/dictimport/DictImport.h"
#include "tools/dictd/DictdWriter.h"
#include "tools/dictserve/DictClient.h"
#include "tools/synth/SynthDict.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kSource = "/usr/share/dictd/freedict";

uint16_t freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

pid_t spawn(std::vector<std::string> argv, const std::string &log) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    std::vector<char *> args;
    for (std::string &a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits until a server greets on port; false after `seconds`.
bool greets(uint16_t port, int seconds = 10) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    tarvik::serve::DictClient c;
    if (c.connect("127.0.0.1", port, nullptr, 1000) && tarvik::serve::statusCode(c.banner()) == 220) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

struct Servers {
  std::string why;  // empty when both run
  uint16_t ours = 0, dictd = 0;
  pid_t oursPid = -1, dictdPid = -1;
  std::string scratch;
  std::vector<std::string> words;  // headwords of the English side, in index order
  // The 3M-word synthetic dictionary beside them (s3m), when it is built:
  // plain lower-case headwords of it, spread over the list.
  std::vector<std::string> synthWords;

  // Writes the synthetic dictionary's entries as a dictd database into the
  // scratch folder (keys as dictfmt writes them: lower case, letters, digits
  // and spaces), and its plain words into synthWords. False without it.
  bool writeSynth() {
    const std::string prc = std::string(TARVIK_BENCH_BUILD) + "synth/s3m.prc";
    if (!fs::exists(prc)) return false;
    const trvtools::synth::SynthDictionary synth(3000000);
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(synth.size());
    trvtools::synth::SynthEntry e;
    for (uint64_t i = 0; i < synth.size(); ++i) {
      synth.entry(i, e);
      std::string key;
      for (const char c : e.headword) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 || std::isalnum(u) || c == ' ') key += char(std::tolower(u));
      }
      entries.emplace_back(key, e.headword + "\n" + e.pronunciation + "\n" + e.translations + "\n");
      const bool plain = e.headword.size() >= 5 && e.headword.size() <= 20 &&
                         std::all_of(e.headword.begin(), e.headword.end(), [](char c) { return c >= 'a' && c <= 'z'; });
      if (plain && i % 1499 == 0) synthWords.push_back(e.headword);
    }
    const trvtools::dictd::DatabaseText text = trvtools::dictd::writeDatabase(entries);
    std::ofstream(scratch + "s3m.index") << text.index;
    std::ofstream(scratch + "s3m.dict") << text.dict;
    fs::create_directories(scratch + "ours");
    fs::create_symlink(prc, scratch + "ours/s3m.prc");
    return true;
  }

  Servers() {
    if (!fs::exists(kSource + "-eng-deu.index") || !fs::exists(kSource + "-deu-eng.index")) {
      why = "FreeDict English-German is not installed (dict-freedict-eng-deu, dict-freedict-deu-eng)";
      return;
    }
    if (access("/usr/sbin/dictd", X_OK) != 0) {
      why = "dictd is not installed (package dictd)";
      return;
    }
    const std::string data = std::string(TARVIK_BENCH_DATA) + "serve/";
    if (!fs::exists(data + "ende.prc") || !fs::exists(data + "deen.prc")) {
      std::fprintf(stderr, "compiling the FreeDict pair into %s (about a minute) ...\n", data.c_str());
      fs::create_directories(data);
      trvtools::dictimport::ImportReport report;
      trvtools::dictc::DictOptions options;
      options.wordList = true;
      if (!trvtools::dictimport::buildFromInputs(kSource + "-eng-deu.index", kSource + "-deu-eng.index", data, {},
                                                 options, report, &why))
        return;
    }
    char pattern[] = "/tmp/trv-serve-bench-XXXXXX";
    scratch = std::string(mkdtemp(pattern)) + "/";
    chmod(scratch.c_str(), 0777);  // dictd, as nobody, writes its pid file and log here
    std::ofstream(scratch + "dictd.conf") << "global {\n  listen_to 127.0.0.1\n}\naccess { allow * }\n"
                                          << "database ende {\n  data \"" << kSource << "-eng-deu.dict.dz\"\n"
                                          << "  index \"" << kSource << "-eng-deu.index\"\n}\n"
                                          << "database deen {\n  data \"" << kSource << "-deu-eng.dict.dz\"\n"
                                          << "  index \"" << kSource << "-deu-eng.index\"\n}\n";
    // Ours serves a folder of links to both: the pair and, when built, the synthetic dictionary.
    std::string served = data;
    if (writeSynth()) {
      std::ofstream(scratch + "dictd.conf", std::ios::app)
          << "database s3m {\n  data \"" << scratch << "s3m.dict\"\n  index \"" << scratch << "s3m.index\"\n}\n";
      for (const char *id : {"ende", "deen"}) fs::create_symlink(data + id + ".prc", scratch + "ours/" + id + ".prc");
      served = scratch + "ours/";
    }
    dictd = freePort();
    dictdPid = spawn({"setpriv",
                      "--reuid=nobody",
                      "--regid=nogroup",
                      "--clear-groups",
                      "/usr/sbin/dictd",
                      "-c",
                      scratch + "dictd.conf",
                      "-p",
                      std::to_string(dictd),
                      "--listen-to",
                      "127.0.0.1",
                      "--pid-file",
                      scratch + "dictd.pid",
                      "-d",
                      "nodetach",
                      "-L",
                      scratch + "dictd.log",
                      "--locale",
                      "C.UTF-8",
                      "--limit",
                      "200",
                      "--depth",
                      "256"},
                     scratch + "dictd.out");
    ours = freePort();
    oursPid = spawn({TARVIK_PROGRAM, "dict", "serve", served, "--port", std::to_string(ours), "--max-clients", "200"},
                    scratch + "ours.out");
    // dictd reads a large index before it listens.
    if (!greets(dictd, synthWords.empty() ? 10 : 120)) why = "dictd does not answer (see " + scratch + "dictd.out)";
    if (!greets(ours)) why = "tarvik dict serve does not answer (see " + scratch + "ours.out)";
    // Our server builds a list's index at its first lev, fuzzy, suffix or
    // wildcard query (about half a second): before the clock runs.
    tarvik::serve::DictClient warm;
    std::string answer;
    if (why.empty() && warm.connect("127.0.0.1", ours, &why))
      for (const char *db : {"ende", "deen", "s3m"}) warm.command(std::string("MATCH ") + db + " lev x", answer, 60000);
    std::ifstream index(kSource + "-eng-deu.index");
    for (std::string line; std::getline(index, line);) {
      const std::string w = line.substr(0, line.find('\t'));
      const bool plain = w.size() >= 3 && w.size() <= 20 &&
                         std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
      if (plain) words.push_back(w);
    }
  }
  ~Servers() {
    for (const pid_t pid : {oursPid, dictdPid})
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    if (!scratch.empty()) {
      std::error_code ec;
      fs::remove_all(scratch, ec);
    }
  }
};

Servers &servers() {
  static Servers s;
  return s;
}

// Every step-th plain headword, count of them.
std::vector<std::string> sample(size_t count, size_t step) {
  const auto &w = servers().words;
  std::vector<std::string> out;
  for (size_t i = 0; out.size() < count && i < w.size(); i += step) out.push_back(w[i]);
  return out;
}

enum class Kind { kShow, kExact, kPrefix, kDefine, kLev, kFuzzy, kExactConnect, kSuffix, kLeadingWildcard };

// The word with its middle letter replaced: one edit.
std::string oneEdit(std::string w) {
  w[w.size() / 2] = w[w.size() / 2] == 'e' ? 'a' : 'e';
  return w;
}

std::vector<std::string> queries(Kind kind, bool ours, const std::string &db = "ende") {
  std::vector<std::string> q;
  for (const std::string &w : db == "ende" ? sample(2000, 37) : servers().synthWords) {
    const std::string end = w.substr(w.size() > 5 ? w.size() - 5 : 0);
    switch (kind) {
      case Kind::kShow:  // nothing looked up: the servers' own cost of a round trip
        q.push_back("SHOW STRAT");
        break;
      case Kind::kExact:
      case Kind::kExactConnect:
        q.push_back("MATCH ende exact \"" + w + "\"");
        break;
      case Kind::kPrefix:
        q.push_back("MATCH ende prefix \"" + w.substr(0, std::max<size_t>(3, w.size() - 2)) + "\"");
        break;
      case Kind::kDefine:
        q.push_back("DEFINE ende \"" + w + "\"");
        break;
      case Kind::kLev:
        q.push_back("MATCH " + db + " lev \"" + oneEdit(w) + "\"");
        break;
      case Kind::kFuzzy:
        q.push_back("MATCH " + db + " fuzzy \"" + w + "\"");
        break;
      case Kind::kSuffix:
        q.push_back("MATCH " + db + " suffix \"" + end + "\"");
        break;
      case Kind::kLeadingWildcard:  // dictd has no wildcards: its regular expressions
        q.push_back(ours ? "MATCH " + db + " wild \"*" + end + "\"" : "MATCH " + db + " re \"" + end + "$\"");
        break;
    }
  }
  return q;
}

struct Run {
  double seconds = 0;
  size_t answered = 0, failed = 0;
  std::vector<double> latencies;  // microseconds
};

// clients connections at once, each asking perClient queries of the list
// (each from its own offset); the clock runs from the first query to the last answer.
// With connectEach, every query is a connection of its own as the dict
// program makes it: connect, greeting, the query, QUIT.
Run drive(uint16_t port, const std::vector<std::string> &qs, int clients, int perClient, bool connectEach) {
  Run run;
  std::mutex m;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  Clock::time_point start, end;
  for (int t = 0; t < clients; ++t)
    threads.emplace_back([&, t] {
      tarvik::serve::DictClient c;
      std::string why;
      const bool connected = connectEach || c.connect("127.0.0.1", port, &why);
      if (!connected) std::fprintf(stderr, "client %d: %s\n", t, why.c_str());
      ++ready;
      while (!go) std::this_thread::yield();
      std::vector<double> mine;
      mine.reserve(size_t(perClient));
      size_t failed = connected ? 0 : size_t(perClient);
      std::string a;
      for (int i = 0; connected && i < perClient; ++i) {
        const auto t0 = Clock::now();
        const std::string &q = qs[(size_t(t) * 131 + size_t(i)) % qs.size()];
        bool ok = true;
        if (connectEach) {
          ok = c.connect("127.0.0.1", port, &why) && c.command(q, a, 60000) && c.command("QUIT", a, 60000);
          c.close();
        } else {
          ok = c.command(q, a, 60000);
        }
        if (!ok) {
          std::fprintf(stderr, "client %d: no answer to query %d %s\n", t, i, why.c_str());
          failed += size_t(perClient - i);
          break;
        }
        mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      }
      std::lock_guard<std::mutex> lock(m);
      run.answered += mine.size();
      run.failed += failed;
      run.latencies.insert(run.latencies.end(), mine.begin(), mine.end());
    });
  while (ready < clients) std::this_thread::yield();
  start = Clock::now();
  go = true;
  for (std::thread &t : threads) t.join();
  end = Clock::now();
  run.seconds = std::chrono::duration<double>(end - start).count();
  return run;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

std::map<std::string, double> dictdRate;  // by workload name: dictd's queries per second

void serve(benchmark::State &state, bool ours, Kind kind, int clients, const std::string &db) {
  Servers &s = servers();
  if (!s.why.empty() || (db == "s3m" && s.synthWords.empty())) {
    state.SkipWithError(s.why.empty() ? "no synthetic dictionary: run tools/synth/build-synth.sh BUILD 3M" : s.why.c_str());
    return;
  }
  const std::vector<std::string> qs = queries(kind, ours, db);
  // Suffix and wildcard answers run to hundreds of lines each.
  const bool longAnswers = kind == Kind::kSuffix || kind == Kind::kLeadingWildcard;
  const bool connectEach = kind == Kind::kExactConnect;
  // dictd's suffix and re walk its whole index: on 3M words fewer of them.
  const int perClient = db == "s3m" ? (longAnswers ? 10 : 200)
                        : clients == 1 ? (longAnswers ? 200 : connectEach ? 300 : 1000)
                                       : (longAnswers ? 20 : connectEach ? 20 : 100);
  Run all;
  for (auto _ : state) {
    Run r = drive(ours ? s.ours : s.dictd, qs, clients, perClient, connectEach);
    state.SetIterationTime(r.seconds);
    all.seconds += r.seconds;
    all.answered += r.answered;
    all.failed += r.failed;
    all.latencies.insert(all.latencies.end(), r.latencies.begin(), r.latencies.end());
  }
  if (all.failed != 0) state.SkipWithError("queries failed");
  const double qps = double(all.answered) / all.seconds;
  state.counters["qps"] = qps;
  state.counters["p99_us"] = percentile(all.latencies, 0.99);
  state.counters["p50_us"] = percentile(all.latencies, 0.50);
  const std::string key = db + "/" + std::to_string(int(kind)) + "/" + std::to_string(clients);
  if (!ours) dictdRate[key] = qps;
  if (ours && dictdRate.count(key)) state.counters["x_dictd"] = qps / dictdRate[key];
}

// A headword with two typing errors: its second letter replaced by the
// next one of the alphabet, and its last two letters swapped (or, when
// they are equal, the last one dropped).
std::string twoEdits(std::string w) {
  w[1] = w[1] == 'z' ? 'a' : char(w[1] + 1);
  const size_t n = w.size();
  if (w[n - 1] != w[n - 2])
    std::swap(w[n - 1], w[n - 2]);
  else
    w.pop_back();
  return w;
}

void twoEditRecall(benchmark::State &state, bool ours) {
  Servers &s = servers();
  if (!s.why.empty()) {
    state.SkipWithError(s.why.c_str());
    return;
  }
  std::vector<std::string> words;
  for (const std::string &w : sample(100000, 401))
    if (w.size() >= 5 && words.size() < 200) words.push_back(w);
  size_t found = 0, asked = 0;
  for (auto _ : state) {
    tarvik::serve::DictClient c;
    if (!c.connect("127.0.0.1", ours ? s.ours : s.dictd)) {
      state.SkipWithError("cannot connect");
      return;
    }
    found = asked = 0;
    std::string a;
    for (const std::string &w : words) {
      const std::string q = "MATCH ende " + std::string(ours ? "fuzzy" : "lev") + " \"" + twoEdits(w) + "\"";
      if (!c.command(q, a, 60000)) break;
      ++asked;
      if (a.find("\r\nende \"" + w + "\"\r\n") != std::string::npos) ++found;
    }
  }
  state.counters["words"] = double(asked);
  state.counters["found_pct"] = asked ? 100.0 * double(found) / double(asked) : 0;
}

// One process per query, as a desktop user runs a console reader: sdcv on
// the same articles converted to StarDict (bench/common's
// freedict-to-stardict, once into bench-data/stardict), and our tool's fuzzy
// (the nearest ten; a one-shot query walks the list). The words have one
// edit; found counts those whose word is among the answers.
void oneShot(benchmark::State &state, bool sdcv) {
  Servers &s = servers();
  if (!s.why.empty()) {
    state.SkipWithError(s.why.c_str());
    return;
  }
  const std::string stardict = std::string(TARVIK_BENCH_DATA) + "stardict/";
  if (sdcv) {
    if (access("/usr/bin/sdcv", X_OK) != 0) {
      state.SkipWithError("sdcv is not installed (package sdcv)");
      return;
    }
    if (!fs::exists(stardict + "eng-deu.ifo")) {
      fs::create_directories(stardict);
      const std::string convert = std::string(TARVIK_STARDICT_CONVERTER) + " " + kSource + "-eng-deu.index " +
                                  kSource + "-eng-deu.dict.dz " + stardict + " eng-deu > /dev/null";
      if (std::system(convert.c_str()) != 0) {
        state.SkipWithError("freedict-to-stardict failed");
        return;
      }
    }
  }
  const std::vector<std::string> words = sample(20, 4001);
  size_t found = 0, asked = 0;
  std::vector<double> latencies;
  for (auto _ : state) {
    for (const std::string &w : words) {
      const std::string out = s.scratch + "one-shot.out";
      const std::string command =
          sdcv ? "sdcv -n --data-dir " + stardict + " '" + oneEdit(w) + "' > " + out + " 2>&1"
               : std::string(TARVIK_PROGRAM) + " dict fuzzy " + TARVIK_BENCH_DATA + "serve/ende.prc '" + oneEdit(w) +
                     "' > " + out + " 2>&1";
      const auto t0 = Clock::now();
      std::system(command.c_str());
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      std::ifstream in(out);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ++asked;
      if (text.find((sdcv ? "-->" : "\t") + w + "\n") != std::string::npos) ++found;
    }
  }
  state.counters["p50_us"] = percentile(latencies, 0.50);
  state.counters["found_pct"] = asked ? 100.0 * double(found) / double(asked) : 0;
}

const struct {
  const char *name;
  Kind kind;
} kKinds[] = {{"show_strat", Kind::kShow}, {"exact", Kind::kExact},     {"prefix", Kind::kPrefix},
              {"define", Kind::kDefine},   {"lev", Kind::kLev},         {"exact_connection_each", Kind::kExactConnect},
              {"suffix", Kind::kSuffix},   {"*bcde", Kind::kLeadingWildcard}};

int registerAll() {
  auto timed = [](const std::string &name, bool ours, Kind kind, int clients, const std::string &db) {
    benchmark::RegisterBenchmark(name.c_str(), serve, ours, kind, clients, db)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  };
  for (const auto &k : kKinds)
    for (const int clients : {1, 64})
      for (const bool ours : {false, true})
        timed(std::string("BM_Serve/") + (ours ? "ours" : "dictd") + "/" + k.name + "/clients:" + std::to_string(clients),
              ours, k.kind, clients, "ende");
  benchmark::RegisterBenchmark("BM_OneShot/sdcv/one_edit", oneShot, true)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_OneShot/ours_fuzzy/one_edit", oneShot, false)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  // Our fuzzy strategy (two edits, nearest first).
  for (const int clients : {1, 64})
    timed("BM_Serve/ours/fuzzy/clients:" + std::to_string(clients), true, Kind::kFuzzy, clients, "ende");
  // The same on the 3M-word synthetic dictionary, one connection.
  for (const auto &k : kKinds)
    if (k.kind == Kind::kLev || k.kind == Kind::kSuffix || k.kind == Kind::kLeadingWildcard)
      for (const bool ours : {false, true})
        timed(std::string("BM_Serve/") + (ours ? "ours" : "dictd") + "/s3m/" + k.name + "/clients:1", ours, k.kind, 1,
              "s3m");
  timed("BM_Serve/ours/s3m/fuzzy/clients:1", true, Kind::kFuzzy, 1, "s3m");
  benchmark::RegisterBenchmark("BM_TwoEditRecall/dictd_lev", twoEditRecall, false)->Iterations(1);
  benchmark::RegisterBenchmark("BM_TwoEditRecall/ours_fuzzy", twoEditRecall, true)->Iterations(1);
  return 0;
}
const int kRegistered = registerAll();

}  // namespace
