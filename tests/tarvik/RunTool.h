// Runs the built tarvik program and captures what it says, for the tool's
// tests; and writes the small tone bases they read.
#ifndef TARVIK_TESTS_TARVIK_RUNTOOL_H
#define TARVIK_TESTS_TARVIK_RUNTOOL_H

#include <string>
#include <vector>

#include "tests/testsupport/TestSupport.h"
#include "tools/soundbase/SoundBaseCompiler.h"

namespace trvtest {

using ToolRun = ProgramRun;

// tarvik with args; standard input is the file `input` (/dev/null when empty).
ToolRun runTarvik(const std::vector<std::string> &args, const std::string &input = "");

bool fileExists(const std::string &path);

// Words with tone recordings of frames[i] * 320 samples.
std::vector<trvtools::SoundWord> toneWords(const std::vector<std::string> &texts, const std::vector<int> &frames);

// Writes folder + id + ".prc"; fails the test on error.
void writeBase(const std::string &folder, const std::string &id, const std::vector<trvtools::SoundWord> &words,
               const trvtools::SoundBaseOptions &options);

}  // namespace trvtest

#endif
