#include "tests/tarvik/RunTool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/testsupport/TestSupport.h"

extern char **environ;

namespace trvtest {

ToolRun runTarvik(const std::vector<std::string> &args) {
  // Output goes to files, so neither stream can fill a pipe and stall.
  const TempDir scratch;
  const std::string outPath = scratch.path() + "out", errPath = scratch.path() + "err";
  // A cross build starts the program through its emulator.
  std::vector<std::string> argv;
  std::istringstream emulator(std::getenv("TARVIK_RUN") ? std::getenv("TARVIK_RUN") : "");
  for (std::string word; emulator >> word;) argv.push_back(word);
  argv.push_back(TARVIK_PROGRAM);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char *> cargv;
  for (std::string &a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
  }
  ToolRun run;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool fileExists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::vector<trvtools::SoundWord> toneWords(const std::vector<std::string> &texts, const std::vector<int> &frames) {
  std::vector<trvtools::SoundWord> words;
  for (size_t i = 0; i < texts.size(); ++i)
    words.push_back({texts[i], trvtools::makeTone(size_t(frames[i % frames.size()]) * 320, 300.0 + 50.0 * double(i),
                                                  8000.0)});
  return words;
}

void writeBase(const std::string &folder, const std::string &id, const std::vector<trvtools::SoundWord> &words,
               const trvtools::SoundBaseOptions &options) {
  std::string error;
  ASSERT_TRUE(trvtools::writeSoundBase(folder, trvtools::identifier(id), words, options, &error)) << error;
}

}  // namespace trvtest
