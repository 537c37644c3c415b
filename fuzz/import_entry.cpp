// The importers of foreign dictionaries: a dictd database, a StarDict
// dictionary, a TSV table or a JSON Lines source, written as files into the
// scratch folder and read the way `tarvik dict build` reads them. The first
// byte picks the format and the options; the files follow, cut at
// kSeparator. An import either fails with a reason or gives a source whose
// every entry the compiler can take: a headword that checks, pieces of 1 to
// 255 bytes of UTF-8 (for dictd and StarDict), fewer than 20480 of them,
// and secondary items that lead to headwords of the source. Some inputs are
// compiled as well.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ImportInput.h"
#include "tools/dictc/DictCompiler.h"
#include "tools/dictimport/DictImport.h"

namespace trvfuzz {

namespace {

namespace imp = trvtools::dictimport;
namespace dictc = trvtools::dictc;

void writeFile(const std::string &name, std::string_view bytes) {
  const std::string path = scratchFolder() + name;
  FILE *f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  FUZZ_CHECK(std::fclose(f) == 0);
}

// What the importers promise of a source they made (a JSON Lines source is
// the compiler's own, taken as it stands): entries of 1 to 20479 pieces of 1
// to 255 bytes; from dictd and StarDict also headwords and texts that check
// and secondary items that lead to headwords.
void checkImported(const dictc::DictSource &s, ImportFormat format) {
  if (format == ImportFormat::kJsonl) return;
  const bool checked = format != ImportFormat::kTsv;  // a table's text is the compiler's to check
  std::unordered_set<std::string> words;
  for (const dictc::DictEntry &e : s.entries) {
    words.insert(e.word);
    FUZZ_CHECK(!e.pieces.empty() && e.pieces.size() < 20480);
    if (checked) FUZZ_CHECK(imp::detail::checkWord(e.word).empty());
    for (const dictc::DictPiece &p : e.pieces) {
      FUZZ_CHECK(!p.text.empty() && p.text.size() <= 255);
      FUZZ_CHECK(p.style >= imp::kTranslation && p.style <= imp::kPairLink);
      if (checked) FUZZ_CHECK(imp::detail::checkText(p.text).empty());
    }
  }
  if (!checked) return;
  for (const dictc::DictSecondaryItem &i : s.secondary) {
    FUZZ_CHECK(!i.words.empty());
    for (const std::string &w : i.words) FUZZ_CHECK(words.count(w) == 1);
  }
}

}  // namespace

int fuzzOne(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const ImportFormat format = ImportFormat(choice & 3);
  const std::vector<std::string> files = splitParts(std::string_view(reinterpret_cast<const char *>(data + 1), size - 1));
  // No file of an earlier input may stand in for a missing one.
  for (const char *name : {"fz.index", "fz.dict", "fz.ifo", "fz.idx", "fz.syn", "fz.tsv", "fz.jsonl"})
    unlink((scratchFolder() + name).c_str());
  const std::vector<std::string> names = importFileNames(format);
  for (size_t i = 0; i < files.size() && i < names.size(); ++i) writeFile(names[i], files[i]);

  imp::ImportOptions options;
  options.strict = (choice & 4) != 0;
  dictc::DictSource source;
  imp::ImportReport report;
  std::string error;
  if (!imp::importDictionary(scratchFolder() + names[0], options, source, report, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  checkImported(source, format);
  if ((choice & 8) && source.entries.size() <= 64) {
    if (source.id.empty()) source.id = "fz";
    dictc::DictBuild build;
    if (!dictc::compileDictionary(source, {}, build, &error))
      FUZZ_CHECK(!error.empty());
    else
      FUZZ_CHECK(build.images.size() == 1 && !build.images[0].bytes.empty());
  }
  return 0;
}

}  // namespace trvfuzz
