// `tarvik dict lookup` beside sdcv, the StarDict console reader, on the same
// FreeDict English-German articles: 10,000 headwords of the dictd index (every
// 41st entry) answered in one run with the words on standard input, and one
// word answered by a program started for it alone (a one-shot lookup). Ours
// reads the pair compiled by the importers as `tarvik dict build` does (in
// the build's bench-data/freedict folder, compiled again when the compiler
// library is newer), sdcv the same articles written as a StarDict dictionary
// by freedict-to-stardict (bench-data/stardict). Both print to /dev/null;
// the time is the wall clock of the whole program, per word.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/FreeDictPair.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
const std::string &kSource = trvbench::kFreeDict;
constexpr size_t kWords = 10000;

// Runs argv with standard input from `input` and output to /dev/null; the
// exit status, or -1.
int run(const std::vector<std::string> &argv, const std::string &input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int status = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Data {
  std::string why, ours, stardict, words, oneWord;

  Data() {
    const std::string data = TARVIK_BENCH_DATA;
    if (run({"sdcv", "--version"}, "/dev/null") != 0) {
      why = "sdcv is not installed (package sdcv)";
      return;
    }
    const std::string folder = data + "freedict/";
    ours = folder + "ende.prc";
    if (!trvbench::freeDictPair(folder, TARVIK_DICTC_LIBRARY, why)) return;
    stardict = data + "stardict";
    if (!fs::exists(stardict + "/eng-deu.ifo") &&
        run({TARVIK_FREEDICT_TO_STARDICT, kSource + "eng-deu.index", kSource + "eng-deu.dict.dz", stardict, "eng-deu"},
            "/dev/null") != 0) {
      why = "freedict-to-stardict failed";
      return;
    }
    words = data + "lookup-words.txt";
    oneWord = data + "lookup-one-word.txt";
    std::ifstream index(kSource + "eng-deu.index");
    std::ofstream out(words), one(oneWord);
    size_t n = 0, line = 0;
    for (std::string l; n < kWords && std::getline(index, l);) {
      const std::string w = l.substr(0, l.find('\t'));
      if (w.rfind("00", 0) == 0 || ++line % 41) continue;
      out << w << '\n';
      if (n++ == kWords / 2) one << w << '\n';
    }
  }
};

Data &data() {
  static Data d;
  return d;
}

void lookUp(benchmark::State &state, bool ours, bool oneWord) {
  const Data &d = data();
  if (!d.why.empty()) return state.SkipWithError(d.why.c_str());
  const std::string &input = oneWord ? d.oneWord : d.words;
  const std::vector<std::string> argv =
      ours ? std::vector<std::string>{TARVIK_PROGRAM, "dict", "lookup", "--color", "never", d.ours}
           : std::vector<std::string>{"sdcv", "-x", "-e", "-0", "-1", "--data-dir", d.stardict};
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int status = run(argv, input);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    if (status < 0) return state.SkipWithError("the program did not run to its end");
    state.SetIterationTime(took.count());
  }
  const double words = oneWord ? 1 : double(kWords);
  state.counters["per_word"] =
      benchmark::Counter(words * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
  for (bool oneWord : {false, true})
    for (bool ours : {false, true})
      benchmark::RegisterBenchmark(
          (std::string("BM_Lookup/") + (ours ? "tarvik" : "sdcv") + (oneWord ? "/one_word" : "/10000_words")).c_str(),
          lookUp, ours, oneWord)
          ->UseManualTime()
          ->Iterations(oneWord ? 50 : 5)
          ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
