// tarvik-pinyin: the pinyin conversions of the Chinese dictionary and the
// Chinese syllable base on the command line, and the list of the syllables
// CC-CEDICT's readings use, which the sample scripts have spoken and compiled
// into a syllable base.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/dictimport/Cedict.h"
#include "tools/pinyin/Pinyin.h"

namespace {

namespace py = trvtools::pinyin;

constexpr const char *kUsage =
    "usage: tarvik-pinyin syllables CEDICT\n"
    "       tarvik-pinyin marks READING...\n"
    "       tarvik-pinyin keys READING...\n"
    "       tarvik-pinyin sound TEXT...\n"
    "\n"
    "syllables  every syllable with its tone that the readings of CEDICT (the\n"
    "           CC-CEDICT text file or the cc-cedict package's data/all.js) use,\n"
    "           one a line: the form a Chinese syllable base stores, a TAB and\n"
    "           the text espeak-ng's cmn-latn-pinyin voice reads (\"niˇ\\tni3\"),\n"
    "           sorted by stored form; unspeakable ones (\"xx5\") left out\n"
    "marks      a reading with tone numbers (\"Huang2 di4\") with tone marks\n"
    "keys       the secondary-index keys of a reading, one a line\n"
    "sound      the text a syllable base speaks for pinyin with tone numbers or\n"
    "           tone marks (\"ni3 hao3\", \"nǐ hǎo\")\n";

// Returns the exit status: 0, or 1 after a message on stderr.
int syllables(const char *path) {
  std::vector<trvtools::dictimport::CedictLine> lines;
  std::vector<std::string> refused;
  std::string why;
  if (!trvtools::dictimport::readCedictLines(path, 0, lines, refused, why)) {
    std::fprintf(stderr, "tarvik-pinyin: %s\n", why.c_str());
    return 1;
  }
  // The split looks syllables up at most five units long.
  constexpr size_t kLongest = 5;
  // The map both sorts and removes repeats. Its keys are UTF-8, so the order is that of the bytes,
  // not an alphabetical one for a reader.
  std::map<std::string, std::string> spoken;  // stored form -> espeak text
  for (const auto &l : lines)
    for (const py::Token &t : py::readingTokens(l.pinyin)) {
      // Commas, single Latin letters without a number and unknown readings are passed over
      // silently; they are not errors.
      if (!t.isSyllable || !py::isSpeakable(t.syllable)) continue;
      const std::u16string stored = py::soundForm(t.syllable);
      // A longer form could never be found by the split, so the list is refused as a whole.
      // "zhuang4" just fits: its stored form "ẑuaŋˋ" has five units.
      if (stored.size() > kLongest) {
        std::fprintf(stderr, "tarvik-pinyin: %s: the syllable '%s' is %zu units long stored; at most %zu\n",
                     l.where.c_str(), t.text.c_str(), stored.size(), kLongest);
        return 1;
      }
      // Capitals play no part in either form, so "Huang2" and "huang2" land on the same entry and
      // the first stays.
      spoken.emplace(py::utf8(stored), py::espeakForm(t.syllable));
    }
  // Output is built only after every reading has passed, so a refusal above leaves stdout empty
  // instead of cut short.
  std::string out;
  for (const auto &[stored, espeak] : spoken) out += stored + "\t" + espeak + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Every command needs at least one argument. Wrong usage exits with 2, a failed conversion with
  // 1.
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  // With more than one path, syllables falls through to the loop, where it matches no command and
  // gets the usage text.
  if (command == "syllables" && argc == 3) return syllables(argv[2]);
  int status = 0;
  // Each argument is a reading of its own, so one with spaces must be quoted in the shell.
  for (int i = 2; i < argc; ++i) {
    if (command == "marks") {
      std::printf("%s\n", py::withToneMarks(argv[i]).c_str());
    } else if (command == "keys") {
      for (const std::string &k : py::searchKeys(argv[i])) std::printf("%s\n", k.c_str());
    } else if (command == "sound") {
      std::vector<py::Syllable> s;
      std::string why;
      if (py::parsePinyin(argv[i], s, why)) {
        std::printf("%s\n", py::utf8(py::soundText(s)).c_str());
      } else {
        std::fprintf(stderr, "tarvik-pinyin: %s\n", why.c_str());
        // A text that is not pinyin does not stop the rest: the others are still printed, and the
        // status tells that one failed.
        status = 1;
      }
    } else {
      // Reached on the first argument, so an unknown command prints no results before the usage
      // text.
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  return status;
}
