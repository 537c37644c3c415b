// info, list, find and say on small tone bases: the text each prints, the
// files say writes and the exit status of every outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "tests/tarvik/RunTool.h"
#include "tests/testsupport/TestSupport.h"

using trvtest::runTarvik;
using trvtest::ToolRun;

namespace {

class ToolCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new trvtest::TempDir();
    trvtools::SoundBaseOptions engl;
    engl.author = "Tone Works";
    engl.authorWeb = "tones.example";
    engl.qualityText = "sine";
    engl.marketingName = "Tones";
    engl.sizeName = "five words";
    engl.qualityName = "pure";
    engl.languageName = "English";
    engl.auxCode = trvtools::identifier("auxc");
    engl.versionRecord = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string lang;
    ASSERT_TRUE(trvtools::makeLangText("engl", "Tones", "English", lang, nullptr));
    engl.langTexts.push_back(lang);
    ASSERT_TRUE(trvtools::makeLangText("germ", "T\xc3\xb6ne", "Englisch", lang, nullptr));
    engl.langTexts.push_back(lang);
    // Sorted: apple 0, banana 1, cherry 2, date 3, hello world 4.
    trvtest::writeBase(dir_->path(), "engl",
                       trvtest::toneWords({"cherry", "apple", "hello world", "date", "banana"}, {25, 20, 1, 9, 10}),
                       engl);

    trvtools::SoundBaseOptions chin;
    chin.langCode = "chin";
    chin.writeVersion = false;
    // Sorted: guo 0, hao 1, ma 2, ni 3, zhong 4.
    trvtest::writeBase(dir_->path(), "chin", trvtest::toneWords({"ni", "hao", "ma", "zhong", "guo"}, {5, 6, 4, 3, 7}),
                       chin);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string base(const std::string &id) { return dir_->path() + id + ".prc"; }
  static std::string path(const std::string &name) { return dir_->path() + name; }

  static trvtest::TempDir *dir_;
};

trvtest::TempDir *ToolCommands::dir_ = nullptr;

uint32_t le32(const std::string &b, size_t at) {
  uint32_t v = 0;
  for (size_t k = 0; k < 4; ++k) v |= uint32_t(uint8_t(b[at + k])) << (8 * k);
  return v;
}

// The 44-byte header of a mono 16-bit PCM file of dataBytes at rate.
void expectWavHeader(const std::string &wav, uint32_t dataBytes, uint32_t rate, const std::string &what) {
  ASSERT_EQ(wav.size(), 44 + dataBytes) << what;
  EXPECT_EQ(wav.substr(0, 4), "RIFF") << what;
  EXPECT_EQ(le32(wav, 4), 36 + dataBytes) << what;
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ") << what;
  EXPECT_EQ(le32(wav, 16), 16u) << what;
  EXPECT_EQ(le32(wav, 20), 1u | 1u << 16) << what;  // PCM, mono
  EXPECT_EQ(le32(wav, 24), rate) << what;
  EXPECT_EQ(le32(wav, 28), 2 * rate) << what;
  EXPECT_EQ(le32(wav, 32), 2u | 16u << 16) << what;  // 2 bytes a frame, 16 bits
  EXPECT_EQ(wav.substr(36, 4), "data") << what;
  EXPECT_EQ(le32(wav, 40), dataBytes) << what;
}

TEST_F(ToolCommands, InfoPrintsHeaderVersionAndLocalisedNames) {
  const ToolRun r = runTarvik({"sound", "info", base("engl")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "file:               " + base("engl") +
                "\n"
                "identifier:         engl\n"
                "format version:     6\n"
                "words:              5\n"
                "language:           engl\n"
                "sample rate:        16000 Hz\n"
                "quality:            4 (33 bytes a frame)\n"
                "words per resource: 0 (one recording a resource)\n"
                "key word:           0x5A17C0DE\n"
                "aux code:           auxc (0x63787561)\n"
                "header byte 16:     0\n"
                "author:             Tone Works\n"
                "author web:         tones.example\n"
                "quality text:       sine\n"
                "marketing name:     Tones\n"
                "size name:          five words\n"
                "quality name:       pure\n"
                "language name:      English\n"
                "version record:     01 02 03 04 05 06 07 08\n"
                "localised names:    2\n"
                "  engl  \"Tones\"  \"English\"\n"
                "  germ  \"T\xc3\xb6ne\"  \"Englisch\"\n");

  const ToolRun c = runTarvik({"sound", "info", base("chin")});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_NE(c.out.find("language:           chin (Chinese syllables)\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("version record:     none\nlocalised names:    0\n"), std::string::npos) << c.out;
}

TEST_F(ToolCommands, ListPrintsEveryWordWithItsNumber) {
  const ToolRun r = runTarvik({"sound", "list", base("engl")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\tapple\n1\tbanana\n2\tcherry\n3\tdate\n4\thello world\n");
  const ToolRun c = runTarvik({"sound", "list", base("chin")});
  EXPECT_EQ(c.out, "0\tguo\n1\thao\n2\tma\n3\tni\n4\tzhong\n");
}

TEST_F(ToolCommands, FindPrintsNumbersSyllablesOrNotFound) {
  struct Case {
    const char *name, *base, *word, *line;
  };
  const Case kCases[] = {
      {"exact", "engl", "cherry", "cherry\t2\n"},
      {"case and marks", "engl", "Hello World!", "Hello World!\t4\n"},
      {"comma is a space", "engl", "Hello, World!", "Hello, World!\tnot found\n"},
      {"parenthesis cut", "engl", "date (fruit)", "date (fruit)\t3\n"},
      {"not found", "engl", "cherries", "cherries\tnot found\n"},
      {"syllable", "chin", "ma", "ma\t2\n"},
      {"syllables", "chin", "nihao", "nihao\t3+1\tni+hao\n"},
      {"three syllables", "chin", "zhongguoma", "zhongguoma\t4+0+2\tzhong+guo+ma\n"},
      {"no split", "chin", "nihaox", "nihaox\tnot found\n"},
  };
  for (const Case &c : kCases) {
    const ToolRun r = runTarvik({"sound", "find", base(c.base), c.word});
    EXPECT_EQ(r.out, c.line) << c.name;
    const bool found = std::strstr(c.line, "not found") == nullptr;
    EXPECT_EQ(r.status, found ? 0 : 1) << c.name;
    EXPECT_EQ(r.err, found ? "" : "tarvik sound find: 1 of 1 word not found\n") << c.name;
  }
  const ToolRun many = runTarvik({"sound", "find", base("engl"), "apple", "kiwi", "banana", "fig"});
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(many.out, "apple\t0\nkiwi\tnot found\nbanana\t1\nfig\tnot found\n");
  EXPECT_EQ(many.err, "tarvik sound find: 2 of 4 words not found\n");
}

// Thousands of words over several word-list pages and hundreds of blocks:
// list's one pass and find's seeks give every word the same number.
TEST(ToolLargeBase, ListAndFindAgreeAcrossPagesAndBlocks) {
  std::vector<std::string> texts;
  uint32_t seed = 12345;
  while (texts.size() < 12000) {
    std::string w;
    for (int k = 0; k < 8; ++k) {
      seed = seed * 1103515245u + 12345u;
      w += char('a' + (seed >> 16) % 26);
    }
    texts.push_back(w);
  }
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  std::string listing;
  for (size_t i = 0; i < texts.size(); ++i) listing += std::to_string(i) + "\t" + texts[i] + "\n";

  for (const uint32_t version : {6u, 7u}) {
    const trvtest::TempDir dir;
    trvtools::SoundBaseOptions opt;
    opt.version = version;
    opt.wordsPerWave = 64;
    opt.blockSize = version == 7 ? 5 : 16;
    trvtest::writeBase(dir.path(), "big", trvtest::toneWords(texts, {1}), opt);
    const std::string base = dir.path() + "big.prc";
    const ToolRun list = runTarvik({"sound", "list", base});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(list.out == listing) << "version " << version;

    std::vector<std::string> args = {"sound", "find", base};
    args.insert(args.end(), texts.begin(), texts.end());
    const ToolRun find = runTarvik(args);
    EXPECT_EQ(find.status, 0) << find.err;
    std::string want;
    for (size_t i = 0; i < texts.size(); ++i) want += texts[i] + "\t" + std::to_string(i) + "\n";
    EXPECT_TRUE(find.out == want) << "version " << version;
  }
}

TEST_F(ToolCommands, SayWritesTheWavFileByWordNumberOrToStandardOutput) {
  const ToolRun byWord = runTarvik({"sound", "say", base("engl"), "Apple", "-o", path("apple.wav")});
  EXPECT_EQ(byWord.status, 0) << byWord.err;
  EXPECT_EQ(byWord.out + byWord.err, "");
  const std::string wav = trvtest::readFile(path("apple.wav"));
  expectWavHeader(wav, 20 * 640, 16000, "apple");

  const ToolRun byNumber = runTarvik({"sound", "say", base("engl"), "-n", "0", "--output", path("zero.wav")});
  EXPECT_EQ(byNumber.status, 0) << byNumber.err;
  EXPECT_EQ(trvtest::readFile(path("zero.wav")), wav);

  const ToolRun piped = runTarvik({"sound", "say", base("engl"), "apple", "-o", "-"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, wav);

  // Apple's 20 frames end on a chunk boundary (an empty final chunk); cherry
  // has 25 frames and "hello world" one: two chunks and a final one, and a
  // final one alone.
  ASSERT_EQ(runTarvik({"sound", "say", base("engl"), "cherry", "-o", path("cherry.wav")}).status, 0);
  expectWavHeader(trvtest::readFile(path("cherry.wav")), 25 * 640, 16000, "cherry");
  ASSERT_EQ(runTarvik({"sound", "say", base("engl"), "hello world", "-o", path("hw.wav")}).status, 0);
  expectWavHeader(trvtest::readFile(path("hw.wav")), 640, 16000, "hello world");

  // A syllable sequence is one file of its syllables in turn.
  const ToolRun nihao = runTarvik({"sound", "say", base("chin"), "nihao", "-o", path("nihao.wav")});
  EXPECT_EQ(nihao.status, 0) << nihao.err;
  const std::string both = trvtest::readFile(path("nihao.wav"));
  expectWavHeader(both, (5 + 6) * 640, 16000, "nihao");
  ASSERT_EQ(runTarvik({"sound", "say", base("chin"), "ni", "-o", path("ni.wav")}).status, 0);
  ASSERT_EQ(runTarvik({"sound", "say", base("chin"), "hao", "-o", path("hao.wav")}).status, 0);
  EXPECT_EQ(both.substr(44), trvtest::readFile(path("ni.wav")).substr(44) + trvtest::readFile(path("hao.wav")).substr(44));
}

TEST_F(ToolCommands, SayFailuresWriteNoFileAndKeepAnOldOne) {
  const std::string old = path("old.wav");
  FILE *f = std::fopen(old.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("old", f);
  std::fclose(f);
  struct Case {
    const char *name;
    std::vector<std::string> args;
    const char *err;
  };
  const Case kCases[] = {
      {"unknown word", {"kiwi"}, "tarvik sound say: 'kiwi' is not in '"},
      {"number at the count", {"-n", "5"}, "tarvik sound say: there is no word 5 in '"},
      {"number far out", {"-n", "2147483647"}, "tarvik sound say: there is no word 2147483647 in '"},
  };
  for (const Case &c : kCases) {
    for (const std::string &out : {path("new.wav"), old}) {
      std::vector<std::string> args = {"sound", "say", base("engl")};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.insert(args.end(), {"-o", out});
      const ToolRun r = runTarvik(args);
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.name << ": " << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line";
    }
    EXPECT_FALSE(trvtest::fileExists(path("new.wav"))) << c.name;
    EXPECT_EQ(trvtest::readFile(old), "old") << c.name;
  }
  const ToolRun noFolder = runTarvik({"sound", "say", base("engl"), "apple", "-o", path("no/such/x.wav")});
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_EQ(noFolder.err.rfind("tarvik sound say: cannot write '" + path("no/such/x.wav") + "'", 0), 0u) << noFolder.err;
}

}  // namespace
