/*
 * Gives the test programs scratch folders, child processes with captured output, file and UTF-16
 * text helpers, and small dictd databases. TempDir owns one folder on disk for the life of the
 * object, and the other helpers build on it. runProgram keeps a child's two output streams in a
 * TempDir of its own and reads them back through readFile once the child has ended. writeDictd
 * writes into the caller's TempDir, so the path it returns is good only while that object lives.
 * Setup failures in TempDir and runProgram are thrown as std::runtime_error.
 */
#include "tests/testsupport/TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/dictd/DictdWriter.h"

namespace fs = std::filesystem;

extern char **environ;

namespace trvtest {

TempDir::TempDir() {
  const char *root = std::getenv("TARVIK_TEST_TMP");
  fs::path base = root && *root ? fs::path(root) : fs::temp_directory_path();
  fs::create_directories(base);
  // mkdtemp replaces the six X in place, so the pattern must be a writable string; afterwards it
  // holds the real folder name.
  std::string pattern = (base / "trvXXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string &name, const trvtools::Bytes &bytes) const {
  const fs::path full = fs::path(path_) / name;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full.string();
}

std::string TempDir::mkdir(const std::string &name) const {
  const fs::path full = fs::path(path_) / name;
  fs::create_directories(full);
  return full.string();
}

int openDescriptorCount() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
    n -= 3;  // ".", ".." and the descriptor of this listing
  }
  return n;
}

ProgramRun runProgram(const std::string &program, const std::vector<std::string> &args, const std::string &input) {
  // Output goes to files, so neither stream can fill a pipe and stall.
  const TempDir scratch;
  const std::string outPath = scratch.path() + "out", errPath = scratch.path() + "err";
  // A cross build starts the program through its emulator.
  std::vector<std::string> argv;
  // The value is split at white space only, without quoting, so a path with a space in it becomes
  // two words. When unset, the program itself is argv[0].
  std::istringstream emulator(std::getenv("TARVIK_RUN") ? std::getenv("TARVIK_RUN") : "");
  for (std::string word; emulator >> word;) argv.push_back(word);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char *> cargv;
  // These pointers lead into argv's own strings, so argv must not grow or change from here until
  // the spawn.
  for (std::string &a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number directly; no child exists to wait for in this case.
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
  }
  ProgramRun run;
  // A child ended by a signal has no exit status and is reported as -1.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  // Both files are complete only after the wait, and must be read before scratch removes them on
  // return.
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

std::u16string widen(std::string_view utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t c = uint8_t(utf8[i]);
    // The lead byte sets the length. C0 and C1 could only begin overlong forms and F5 upward lies
    // past U+10FFFF, so these get 0, as stray continuation bytes do.
    const size_t n = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
    uint32_t u = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    bool ok = n > 0 && i + n <= utf8.size();
    for (size_t k = 1; ok && k < n; ++k) {
      const uint8_t t = uint8_t(utf8[i + k]);
      ok = (t & 0xC0) == 0x80;
      u = u << 6 | (t & 0x3F);
    }
    if (!ok) {
      out.push_back(u'\uFFFD');
      // Only one byte is passed over, so the following byte is tried as a new lead: C3 41 gives
      // U+FFFD and then "A".
      ++i;
      continue;
    }
    if (u > 0xFFFF) {
      // For U+1F600 the remainder is F600: its upper bits 3D give D83D and its lower ten bits 200
      // give DE00.
      out.push_back(char16_t(0xD800 + ((u - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((u - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(u));
    }
    i += n;
  }
  return out;
}

std::u16string units(const uint16_t *text) {
  std::u16string out;
  while (text && *text) out.push_back(char16_t(*text++));
  return out;
}

std::vector<int32_t> visitingOrder(size_t n) {
  std::vector<int32_t> numbers;
  // The test comes before the decrement, so the unsigned i stops at 0; n = 3 gives 2, 1, 0, and n
  // = 0 gives nothing.
  for (size_t i = n; i-- > 0;) numbers.push_back(int32_t(i));
  for (size_t i = 0; i < n; ++i) numbers.push_back(int32_t(i * 37 % n));
  return numbers;
}

std::string writeDictd(const TempDir &dir, const std::string &stem,
                       const std::vector<std::pair<std::string, std::string>> &entries) {
  const trvtools::dictd::DatabaseText db = trvtools::dictd::writeDatabase(entries);
  dir.write(stem + ".index", bytesOf(db.index));
  dir.write(stem + ".dict", bytesOf(db.dict));
  return dir.path() + stem + ".index";
}

}  // namespace trvtest
