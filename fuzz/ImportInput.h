// The input layout of the import target, shared by its entry and its seeds:
// a byte of choices (the format in its low two bits, then strict, then
// compile), then the files of the format one after another, cut at
// kSeparator.
#ifndef TARVIK_FUZZ_IMPORTINPUT_H
#define TARVIK_FUZZ_IMPORTINPUT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"

namespace trvfuzz {

enum class ImportFormat : uint8_t { kDictd = 0, kStarDict = 1, kTsv = 2, kJsonl = 3 };
constexpr uint8_t kImportStrict = 4, kImportCompile = 8;

// Between two files: text no dictionary holds.
constexpr std::string_view kSeparator("\n\xFF\x01-8<-\x01\xFF\n", 10);

// The files of a format, the one the importer is given first.
inline std::vector<std::string> importFileNames(ImportFormat f) {
  switch (f) {
    case ImportFormat::kDictd: return {"fz.index", "fz.dict"};
    case ImportFormat::kStarDict: return {"fz.ifo", "fz.idx", "fz.dict", "fz.syn"};
    case ImportFormat::kTsv: return {"fz.tsv"};
    default: return {"fz.jsonl"};
  }
}

inline std::vector<std::string> splitParts(std::string_view all) {
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    const size_t cut = all.find(kSeparator, at);
    parts.emplace_back(all.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at));
    if (cut == std::string_view::npos) return parts;
    at = cut + kSeparator.size();
  }
}

inline Bytes importInput(ImportFormat f, uint8_t flags, const std::vector<std::string> &files) {
  std::string all(1, char(uint8_t(f) | flags));
  for (size_t i = 0; i < files.size(); ++i) all += (i ? std::string(kSeparator) : "") + files[i];
  return Bytes(all.begin(), all.end());
}

}  // namespace trvfuzz

#endif  // TARVIK_FUZZ_IMPORTINPUT_H
