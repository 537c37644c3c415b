/*
 * Runs the tarvik program for the tool's tests and makes the bases they read: toneWords builds the
 * recordings in memory and writeBase stores them as a file.
 */
#include "tests/tarvik/RunTool.h"

#include <sys/stat.h>

#include <gtest/gtest.h>


#include "tests/testsupport/TestSupport.h"

namespace trvtest {

ToolRun runTarvik(const std::vector<std::string> &args, const std::string &input) {
  return runProgram(TARVIK_PROGRAM, args, input);
}

bool fileExists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::vector<trvtools::SoundWord> toneWords(const std::vector<std::string> &texts, const std::vector<int> &frames) {
  std::vector<trvtools::SoundWord> words;
  // The frame counts are used in turn, so frames may be shorter than texts but not empty: with {5,
  // 2} the third word gets 5 * 320 = 1600 samples.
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
