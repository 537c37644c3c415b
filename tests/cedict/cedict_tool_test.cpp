// tarvik sound find and say on a small Chinese syllable base of tones, with
// pinyin typed in every form and words in characters read through a small
// CC-CEDICT dictionary (--dict): the syllables found, one WAV of them all.
#include <gtest/gtest.h>

#include "tests/tarvik/RunTool.h"
#include "tools/dictimport/DictImport.h"

namespace {

using trvtest::runTarvik;
using trvtest::ToolRun;

class ChineseSay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new trvtest::TempDir;
    trvtools::SoundBaseOptions chin;
    chin.langCode = "chin";
    trvtest::writeBase(dir_->path(), "cmn",
                       trvtest::toneWords({"ni\u02C7", "hao\u02C7", "xi\u02C9", "an\u02C9", "xian\u02C9",
                                           "\u1E91o\u014B\u02C9", "guo\u02CA", "ma\u02D9", "l\u00FC\u02CB"},
                                          {5, 6, 4, 3, 7, 5, 6, 2, 4}),
                       chin);
    const std::string source = dir_->write("cedict_ts.u8", trvtest::bytesOf("你好 你好 [ni3 hao3] /hello/\n"
                                                                            "中國 中国 [Zhong1 guo2] /China/\n"
                                                                            "西安 西安 [Xi1 an1] /Xi'an/\n"
                                                                            "先 先 [xian1] /first/\n"));
    trvtools::dictimport::ImportReport report;
    std::string error;
    ASSERT_TRUE(trvtools::dictimport::buildFromInputs(source, "", dir_->path(), {}, {}, report, &error)) << error;
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string path(const char *name) { return dir_->path() + name; }
  static trvtest::TempDir *dir_;
};
trvtest::TempDir *ChineseSay::dir_ = nullptr;

TEST_F(ChineseSay, FindReadsPinyinAndCharactersAsTheBasesSyllables) {
  const struct {
    const char *word;
    bool dict;
    const char *line;  // "" when not found
  } kCases[] = {
      {"ni3 hao3", false, "ni3 hao3\t5+2\tniˇ+haoˇ"},
      {"Ni3Hao3", false, "Ni3Hao3\t5+2\tniˇ+haoˇ"},
      {"nǐ hǎo ma", false, "nǐ hǎo ma\t5+2+4\tniˇ+haoˇ+ma˙"},
      {"xian1", false, "xian1\t6"},                 // 先, one syllable
      {"Xi1 an1", false, "Xi1 an1\t7+0\txiˉ+anˉ"},  // 西安, two
      {"xī'ān", false, "xī'ān\t7+0\txiˉ+anˉ"},
      {"lv4", false, "lv4\t3"},
      {"lu:4", false, "lu:4\t3"},
      {"zhong1guo2", false, "zhong1guo2\t8+1\tẑoŋˉ+guoˊ"},
      {"ni3 hao4", false, ""},
      {"你好", true, "你好\t5+2\tniˇ+haoˇ"},
      {"中國", true, "中國\t8+1\tẑoŋˉ+guoˊ"},   // the traditional form leads to its entry
      {"nihao", true, "nihao\t5+2\tniˇ+haoˇ"},  // so does pinyin without tones
      {"xian", true, "xian\t7+0\txiˉ+anˉ"},     // the first entry of the key, 西安
      {"hello", true, ""},
  };
  for (const auto &c : kCases) {
    std::vector<std::string> args = {"sound", "find"};
    if (c.dict) args.insert(args.end(), {"--dict", path("zhen.prc")});
    args.insert(args.end(), {path("cmn.prc"), c.word});
    const ToolRun r = runTarvik(args);
    EXPECT_EQ(r.status, *c.line ? 0 : 1) << c.word << ": " << r.err;
    EXPECT_EQ(r.out, std::string(*c.line ? c.line : std::string(c.word) + "\tnot found") + "\n") << c.word;
  }
  // Characters need the dictionary, which says when it has no such word.
  const ToolRun noDict = runTarvik({"sound", "find", path("cmn.prc"), "你好"});
  EXPECT_EQ(noDict.status, 1);
  EXPECT_NE(noDict.err.find("'你好' is written in characters: its reading needs a dictionary (--dict DICT)"),
            std::string::npos)
      << noDict.err;
  const ToolRun unknown = runTarvik({"sound", "find", "--dict", path("zhen.prc"), path("cmn.prc"), "好人"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("'好人' is not in the dictionary"), std::string::npos) << unknown.err;
  const ToolRun missing = runTarvik({"sound", "find", "--dict", path("none.prc"), path("cmn.prc"), "你好"});
  EXPECT_EQ(missing.status, 1) << missing.err;
}

TEST_F(ChineseSay, SayWritesTheSyllablesIntoOneFile) {
  const ToolRun chars =
      runTarvik({"sound", "say", "--dict", path("zhen.prc"), path("cmn.prc"), "你好", "-o", path("a.wav")});
  ASSERT_EQ(chars.status, 0) << chars.err;
  const ToolRun typed = runTarvik({"sound", "say", path("cmn.prc"), "ni3 hao3", "-o", path("b.wav")});
  ASSERT_EQ(typed.status, 0) << typed.err;
  const std::string wav = trvtest::readFile(path("a.wav"));
  EXPECT_EQ(trvtest::readFile(path("b.wav")), wav);
  // ni and hao, of 5 and 6 frames of 320 samples, after a 44-byte header.
  EXPECT_EQ(wav.size(), 44u + (5 + 6) * 320 * 2);
  // Into a folder, one file a word, named as given.
  const ToolRun folder =
      runTarvik({"sound", "say", "--dict", path("zhen.prc"), path("cmn.prc"), "你好", "xi1 an1", "-o", path("out/")});
  ASSERT_EQ(folder.status, 0) << folder.err;
  EXPECT_EQ(trvtest::readFile(path("out/你好.wav")), wav);
  EXPECT_EQ(trvtest::readFile(path("out/xi1 an1.wav")).size(), 44u + (4 + 3) * 320 * 2);
}

}  // namespace
