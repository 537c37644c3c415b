// Debian's FreeDict English-German pair compiled as `tarvik dict build`
// compiles it (the importers: secondary index, links into the pair, the
// packed word list), into a folder of the build's bench-data, again when
// the compiler library is newer than the files. Shared by the benchmarks
// that look words up in it.
#ifndef TARVIK_BENCH_COMMON_FREEDICT_PAIR_H
#define TARVIK_BENCH_COMMON_FREEDICT_PAIR_H

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/dictimport/DictImport.h"

namespace trvbench {

inline const std::string kFreeDict = "/usr/share/dictd/freedict-";

// folder ends in "/"; compilerLibrary is the compiler's library file. False
// with a reason when FreeDict is not installed or the build fails.
inline bool freeDictPair(const std::string &folder, const std::string &compilerLibrary, std::string &why) {
  namespace fs = std::filesystem;
  if (!fs::exists(kFreeDict + "eng-deu.index") || !fs::exists(kFreeDict + "deu-eng.index")) {
    why = "FreeDict English-German is not installed (dict-freedict-eng-deu, dict-freedict-deu-eng)";
    return false;
  }
  std::error_code ec;
  const auto compiler = fs::last_write_time(compilerLibrary, ec);
  const auto made = fs::last_write_time(folder + "ende.prc", ec);
  if (!ec && made >= compiler && fs::exists(folder + "deen.prc")) return true;
  std::fprintf(stderr, "compiling the FreeDict pair into %s ...\n", folder.c_str());
  fs::create_directories(folder);
  trvtools::dictimport::ImportReport report;
  trvtools::dictc::DictOptions options;
  options.wordList = true;
  return trvtools::dictimport::buildFromInputs(kFreeDict + "eng-deu.index", kFreeDict + "deu-eng.index", folder, {},
                                               options, report, &why);
}

}  // namespace trvbench

#endif
