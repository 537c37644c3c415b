// Helpers shared by the test binaries: scratch folders and descriptor counts.
#ifndef TARVIK_TESTS_TESTSUPPORT_H
#define TARVIK_TESTS_TESTSUPPORT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/resdb/ResourceDbWriter.h"

namespace trvtest {

// A build under the address sanitizer, whose shadow memory and quarantine
// swell every process: peak memory is measured on plain builds only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A fresh folder, removed with everything in it when the object goes. path()
// ends with "/" as the engine's folder arguments do.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  // Writes bytes to path() + name, making parent folders; returns the full path.
  std::string write(const std::string &name, const trvtools::Bytes &bytes) const;
  // Makes path() + name as a folder (and its parents).
  std::string mkdir(const std::string &name) const;

 private:
  std::string path_;
};

// The bytes of a text, for TempDir::write.
inline trvtools::Bytes bytesOf(std::string_view text) { return trvtools::Bytes(text.begin(), text.end()); }

// A dictd database at path() + stem (".index" and ".dict"), written as
// dictfmt writes one: the articles one after another, each text once however
// many keys stand for it, and the index sorted by key with offsets and
// lengths in base 64. entries are (key, article text). Returns the index's
// path.
std::string writeDictd(const TempDir &dir, const std::string &stem,
                       const std::vector<std::pair<std::string, std::string>> &entries);

// Every number below n twice: from the last down to 0, then scattered (i * 37
// mod n), so that each is reached from before and from after it.
std::vector<int32_t> visitingOrder(size_t n);

// Open file descriptors of this process.
int openDescriptorCount();

// What a program said and how it ended.
struct ProgramRun {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out, err;
};

// Runs program with args, standard input from the file `input` (/dev/null
// when empty), and captures its output. A cross build starts it through its
// emulator ($TARVIK_RUN).
ProgramRun runProgram(const std::string &program, const std::vector<std::string> &args,
                      const std::string &input = "");

// The file's bytes ("" when it cannot be read).
std::string readFile(const std::string &path);

// UTF-8 as UTF-16 units (characters above U+FFFF as surrogate pairs); a
// malformed sequence gives U+FFFD per byte. The models of the dictionary
// tests compare in UTF-16, as the W operations deliver.
std::u16string widen(std::string_view utf8);
// A terminated UTF-16 text of the engine (null: empty).
std::u16string units(const uint16_t *text);

}  // namespace trvtest

#endif
