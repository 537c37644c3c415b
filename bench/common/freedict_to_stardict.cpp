// freedict-to-stardict: writes a dictd database (Debian's FreeDict files) as a
// StarDict dictionary (NAME.ifo, NAME.idx, NAME.dict), so that sdcv and our
// tools can be measured on the same articles. Every dictd entry becomes one
// StarDict entry with its article text as stored (type "m", plain text).
//
//   freedict-to-stardict INDEX DICT FOLDER NAME
//   e.g. /usr/share/dictd/freedict-eng-deu.index ...eng-deu.dict.dz build/x/stardict eng-deu
//
// The index is sorted as StarDict readers search it: ASCII letters compared
// without case, then byte for byte; entries of one headword keep their order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "tools/dictd/DictdReader.h"

namespace {

int asciiLower(uint8_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// StarDict's order: g_ascii_strcasecmp, then strcmp.
int stardictCompare(const std::string &a, const std::string &b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int d = asciiLower(uint8_t(a[i])) - asciiLower(uint8_t(b[i]));
    if (d) return d;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

void putBe32(std::string &out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(char(v >> (8 * i)));
}

bool writeFile(const std::string &path, const std::string &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: freedict-to-stardict INDEX DICT FOLDER NAME\n");
    return 2;
  }
  trvtools::dictd::Database db;
  std::string why;
  if (!trvtools::dictd::readDatabase(argv[1], argv[2], db, why)) {
    std::fprintf(stderr, "freedict-to-stardict: %s\n", why.c_str());
    return 1;
  }
  std::vector<size_t> order(db.articles.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return stardictCompare(db.articles[a].headword, db.articles[b].headword) < 0;
  });
  std::string dict, idx;
  size_t words = 0;
  for (size_t i : order) {
    const auto &a = db.articles[i];
    if (a.headword.empty() || a.headword.size() >= 256) continue;  // StarDict words are 1 to 255 bytes
    idx += a.headword;
    idx.push_back('\0');
    putBe32(idx, uint32_t(dict.size()));
    putBe32(idx, uint32_t(a.text.size()));
    dict += a.text;
    ++words;
  }
  const std::string folder = argv[3], name = argv[4];
  std::filesystem::create_directories(folder);
  const std::string ifo = "StarDict's dict ifo file\nversion=2.4.2\nwordcount=" + std::to_string(words) +
                          "\nidxfilesize=" + std::to_string(idx.size()) + "\nbookname=" + name +
                          "\nsametypesequence=m\n";
  const std::string base = folder + "/" + name;
  if (!writeFile(base + ".dict", dict) || !writeFile(base + ".idx", idx) || !writeFile(base + ".ifo", ifo)) {
    std::fprintf(stderr, "freedict-to-stardict: cannot write %s.*\n", base.c_str());
    return 1;
  }
  std::printf("%s.ifo: %zu entries\n", base.c_str(), words);
  return 0;
}
