// Writes the web page's test shelf into OUT (a CTest fixture, run once per
// build tree): OUT/shelf/ holds two English-German dictionaries of one pair
// (a JSON Lines source with links, a misspelling's target and a <script> in
// an article; a TSV phrase book) and an English sound base of tones;
// OUT/damaged/ holds a copy of each cut short; OUT/wiped/ the dictionary
// and the base with its recordings wiped.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/testsupport/TestSupport.h"
#include "tools/soundbase/SoundBaseCompiler.h"

namespace {

constexpr const char *kEnglish = R"({"dictionary": {"id": "ende", "language": "engl", "pairLanguage": "germ", "unicode": true, "fullName": "Web test English-German", "punctuationIgnorable": true}}
{"style": 12, "kind": "link", "link": "word"}
{"word": "house", "pieces": [[4, "house"], [5, " /haʊs/"], [6, " <n>"], [11, "\n"], [3, "Haus, Gebäude"], [11, "\n"], [8, "\"my house\" – mein Haus"], [11, "\nsee also: "], [12, "home"]]}
{"word": "houseboat", "pieces": [[4, "houseboat"], [11, "\n"], [3, "Hausboot"]]}
{"word": "household", "pieces": [[4, "household"], [11, "\n"], [3, "Haushalt"]]}
{"word": "housework", "pieces": [[4, "housework"], [11, "\n"], [3, "Hausarbeit"]]}
{"word": "home", "pieces": [[4, "home"], [11, "\n"], [3, "Heim, Zuhause"], [11, "\nsee also: "], [12, "house"]]}
{"word": "hello", "pieces": [[4, "hello"], [11, "\n"], [3, "hallo"]]}
{"word": "necessary", "pieces": [[4, "necessary"], [11, "\n"], [3, "notwendig"]]}
{"word": "script", "pieces": [[4, "script"], [11, "\n"], [3, "<script>document.body.dataset.injected = 'yes'</script><img src=x onerror=\"document.body.dataset.injected = 'yes'\">"]]}
)";

constexpr const char *kPhrases = "hello\tGuten Tag!\nhouse\tdas Haus\ngood morning\tGuten Morgen!\n";

void writeText(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool run(const std::string &tarvik, const std::vector<std::string> &args) {
  const trvtest::ProgramRun r = trvtest::runProgram(tarvik, args);
  if (r.status == 0) return true;
  std::fprintf(stderr, "make_web_data: tarvik failed (%d): %s%s\n", r.status, r.out.c_str(), r.err.c_str());
  return false;
}

void cutShort(const std::string &from, const std::string &to) {
  const std::string bytes = trvtest::readFile(from);
  writeText(to, bytes.substr(0, bytes.size() / 2));
}

// A copy whose recordings are wiped: every byte from the first "WAVE"
// resource on is zero, so the word list still opens and each word decodes
// to silence.
void wipeRecordings(const std::string &from, const std::string &to) {
  std::string bytes = trvtest::readFile(from);
  const auto byte = [&](size_t at) { return size_t(uint8_t(bytes[at])); };
  const size_t count = byte(76) << 8 | byte(77);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = 78 + 10 * i;
    if (bytes.compare(entry, 4, "WAVE") != 0) continue;
    const size_t start = byte(entry + 6) << 24 | byte(entry + 7) << 16 | byte(entry + 8) << 8 | byte(entry + 9);
    std::fill(bytes.begin() + ptrdiff_t(start), bytes.end(), '\0');
    break;
  }
  writeText(to, bytes);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_web_data TARVIK OUT\n");
    return 2;
  }
  const std::string tarvik = argv[1], out = std::string(argv[2]) + "/";
  namespace fs = std::filesystem;
  fs::remove_all(out);
  for (const char *d : {"src", "shelf", "damaged", "wiped"}) fs::create_directories(out + d);
  writeText(out + "src/ende.jsonl", kEnglish);
  writeText(out + "src/phrases.tsv", kPhrases);
  if (!run(tarvik, {"dict", "build", "-q", out + "src/ende.jsonl", "-o", out + "shelf/ende.prc"})) return 1;
  if (!run(tarvik, {"dict", "build", "-q", "-u", out + "src/phrases.tsv", "-o", out + "shelf/engp.prc", "--language",
                    "engl", "--pair-language", "germ", "--name", "Phrase book"}))
    return 1;
  // Tones of 40 and 25 frames (0.8 s and 0.5 s): the recordings' lengths.
  std::vector<trvtools::SoundWord> words;
  words.push_back({"hello", trvtools::makeTone(40 * 320, 440.0, 8000.0)});
  words.push_back({"house", trvtools::makeTone(25 * 320, 330.0, 8000.0)});
  trvtools::SoundBaseOptions options;
  options.marketingName = "Tones";
  std::string error;
  if (!trvtools::writeSoundBase(out + "shelf/", trvtools::identifier("engl"), words, options, &error)) {
    std::fprintf(stderr, "make_web_data: %s\n", error.c_str());
    return 1;
  }
  cutShort(out + "shelf/ende.prc", out + "damaged/ende.prc");
  cutShort(out + "shelf/engl.prc", out + "damaged/engl.prc");
  fs::copy_file(out + "shelf/ende.prc", out + "wiped/ende.prc");
  wipeRecordings(out + "shelf/engl.prc", out + "wiped/engl.prc");
  return 0;
}
