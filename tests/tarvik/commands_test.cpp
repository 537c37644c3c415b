// info, list, find and say on small tone bases: the text each prints, the
// files say writes and the exit status of every outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "tests/tarvik/RunTool.h"
#include "tests/testsupport/TestSupport.h"

using trvtest::runTarvik;
using trvtest::ToolRun;

namespace {

// Runs the tool as a separate command against two small sound bases and compares its exit status,
// both output streams and the files it leaves. The bases are written once for the whole suite:
// "engl" holds five English words with the optional texts filled in, and "chin" holds five
// syllables with no version record. Tests that damage, link or overwrite a base do so on a copy in
// a folder of their own, because the others read the shared two. Recordings differ in frame count,
// so the length of a WAV file tells which word was spoken.
class ToolCommands : public ::testing::Test {
 protected:
  // The assertions in here leave this function early when they fail, which is why the set-up sits
  // in a void function. The words are handed over unsorted on purpose: the number of a word is its
  // place in the sorted list, not its place in the call.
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
    // Info prints this as 0x63787561: 'a' (0x61) ends up in the lowest byte and 'c' (0x63) in the
    // highest.
    engl.auxCode = trvtools::identifier("auxc");
    engl.versionRecord = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string lang;
    ASSERT_TRUE(trvtools::makeLangText("engl", "Tones", "English", lang, nullptr));
    // push_back stores a copy, so the same string can take the German text next.
    engl.langTexts.push_back(lang);
    ASSERT_TRUE(trvtools::makeLangText("germ", "T\xc3\xb6ne", "Englisch", lang, nullptr));
    engl.langTexts.push_back(lang);
    // Sorted: apple 0, banana 1, cherry 2, date 3, hello world 4.
    trvtest::writeBase(dir_->path(), "engl",
                       trvtest::toneWords({"cherry", "apple", "hello world", "date", "banana"}, {25, 20, 1, 9, 10}),
                       engl);

    trvtools::SoundBaseOptions chin;
    chin.langCode = "chin";
    // Without the record, info has to print "none" where the English base shows eight bytes.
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

  // Static because the suite set-up runs before any test object exists. Tests also put their WAV
  // files here, so a new test must not create "new.wav" in it: the failure test expects that name
  // to stay absent.
  static trvtest::TempDir *dir_;
};

trvtest::TempDir *ToolCommands::dir_ = nullptr;

// Reads four bytes with the lowest first, so 80 3E 00 00 gives 0x3E80, or 16000. The cast through
// uint8_t stops a byte above 0x7F from being sign-extended into the higher bits. There is no
// bounds check, so the caller must know that at + 4 bytes exist.
uint32_t le32(const std::string &b, size_t at) {
  uint32_t v = 0;
  for (size_t k = 0; k < 4; ++k) v |= uint32_t(uint8_t(b[at + k])) << (8 * k);
  return v;
}

// The 44-byte header of a mono 16-bit PCM file of dataBytes at rate.
void expectWavHeader(const std::string &wav, uint32_t dataBytes, uint32_t rate, const std::string &what) {
  // The size is asserted first because the reads below index up to byte 43. A failure leaves only
  // this helper, and the calling test carries on.
  ASSERT_EQ(wav.size(), 44 + dataBytes) << what;
  EXPECT_EQ(wav.substr(0, 4), "RIFF") << what;
  // RIFF counts what follows its own first 8 bytes, so the 44-byte header adds 36: 12800 bytes of
  // sound give 12836.
  EXPECT_EQ(le32(wav, 4), 36 + dataBytes) << what;
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ") << what;
  EXPECT_EQ(le32(wav, 16), 16u) << what;
  // One 32-bit read covers two 16-bit fields, the first in the low half, so 1 and 1 read as
  // 0x10001. The same trick below gives 0x100002 for 2 and 16.
  EXPECT_EQ(le32(wav, 20), 1u | 1u << 16) << what;  // PCM, mono
  EXPECT_EQ(le32(wav, 24), rate) << what;
  // Bytes a second: one channel of 2-byte samples, so 16000 Hz gives 32000.
  EXPECT_EQ(le32(wav, 28), 2 * rate) << what;
  EXPECT_EQ(le32(wav, 32), 2u | 16u << 16) << what;  // 2 bytes a frame, 16 bits
  EXPECT_EQ(wav.substr(36, 4), "data") << what;
  EXPECT_EQ(le32(wav, 40), dataBytes) << what;
}

// The English base is compared as one whole text, which pins the order of the fields, the column
// they line up in and the absence of extra lines. A new field in the tool's output therefore has
// to be added here too.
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

  // The second base is checked just for what differs. The last search spans two lines, so "none"
  // must be followed directly by the count of zero names.
  const ToolRun c = runTarvik({"sound", "info", base("chin")});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_NE(c.out.find("language:           chin (Chinese syllables)\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("version record:     none\nlocalised names:    0\n"), std::string::npos) << c.out;
}

// Banana was given last to the writer but comes out as 1, its sorted place. The number printed
// here is the one that find prints and that say takes with -n.
TEST_F(ToolCommands, ListPrintsEveryWordWithItsNumber) {
  const ToolRun r = runTarvik({"sound", "list", base("engl")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\tapple\n1\tbanana\n2\tcherry\n3\tdate\n4\thello world\n");
  const ToolRun c = runTarvik({"sound", "list", base("chin")});
  EXPECT_EQ(c.out, "0\tguo\n1\thao\n2\tma\n3\tni\n4\tzhong\n");
}

// The first column repeats the query as typed, even when matching ignored its capitals or marks. A
// run of syllables prints the numbers joined by "+" and then the syllables, so "nihao" is 3+1 and
// ni+hao, while a single syllable prints like an ordinary word.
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
    // The expected status and error text are worked out from the expected line, so a row in the
    // table cannot contradict itself. One missing word is enough for status 1.
    const bool found = std::strstr(c.line, "not found") == nullptr;
    EXPECT_EQ(r.status, found ? 0 : 1) << c.name;
    EXPECT_EQ(r.err, found ? "" : "tarvik sound find: 1 of 1 word not found\n") << c.name;
  }
  // A miss does not stop the run: banana is still answered after kiwi. The count of 2 of 4 also
  // switches the message to the plural.
  const ToolRun many = runTarvik({"sound", "find", base("engl"), "apple", "kiwi", "banana", "fig"});
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(many.out, "apple\t0\nkiwi\tnot found\nbanana\t1\nfig\tnot found\n");
  EXPECT_EQ(many.err, "tarvik sound find: 2 of 4 words not found\n");
}

// Thousands of words over several word-list pages and hundreds of blocks:
// list's one pass and find's seeks give every word the same number.
TEST(ToolLargeBase, ListAndFindAgreeAcrossPagesAndBlocks) {
  std::vector<std::string> texts;
  // The fixed seed makes the same words on each run, with the arithmetic wrapping at 32 bits. The
  // letters come from bit 16 upwards because the low bits of this kind of generator repeat after
  // short periods.
  uint32_t seed = 12345;
  while (texts.size() < 12000) {
    std::string w;
    for (int k = 0; k < 8; ++k) {
      seed = seed * 1103515245u + 12345u;
      w += char('a' + (seed >> 16) % 26);
    }
    texts.push_back(w);
  }
  // Sorting has to come first, since unique drops only neighbours that are equal. After both steps
  // the index in texts is the number the tool must give, and the list may hold slightly fewer than
  // 12000 words.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  std::string listing;
  for (size_t i = 0; i < texts.size(); ++i) listing += std::to_string(i) + "\t" + texts[i] + "\n";

  // Both format versions are written from the same words and must give the same listing. With 64
  // words to a resource, 12000 words need 188 resources, so numbers have to be right across many
  // of them.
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
    // Compared inside EXPECT_TRUE so that a mismatch reports the version instead of printing two
    // texts of 12000 lines.
    EXPECT_TRUE(list.out == listing) << "version " << version;

    std::vector<std::string> args = {"sound", "find", base};
    // The words go to find as arguments of a single run, about 108 KB of them at nine bytes each,
    // so one process has to jump around the whole base.
    args.insert(args.end(), texts.begin(), texts.end());
    const ToolRun find = runTarvik(args);
    EXPECT_EQ(find.status, 0) << find.err;
    // Find puts the word before the number, the reverse of list, so the listing above cannot be
    // reused.
    std::string want;
    for (size_t i = 0; i < texts.size(); ++i) want += texts[i] + "\t" + std::to_string(i) + "\n";
    EXPECT_TRUE(find.out == want) << "version " << version;
  }
}

// A frame decodes to 640 bytes, which is 320 samples of 2 bytes or 20 ms at 16 kHz. Expected sizes
// below are the frame counts from the suite set-up times 640.
TEST_F(ToolCommands, SayWritesTheWavFileByWordNumberOrToStandardOutput) {
  const ToolRun byWord = runTarvik({"sound", "say", base("engl"), "Apple", "-o", path("apple.wav")});
  EXPECT_EQ(byWord.status, 0) << byWord.err;
  // A successful say prints nothing on either stream; joining the two checks both at once.
  EXPECT_EQ(byWord.out + byWord.err, "");
  const std::string wav = trvtest::readFile(path("apple.wav"));
  expectWavHeader(wav, 20 * 640, 16000, "apple");

  // Number 0 is apple, so this file must match the one made by word byte for byte. The long option
  // name is used here to cover it as well.
  const ToolRun byNumber = runTarvik({"sound", "say", base("engl"), "-n", "0", "--output", path("zero.wav")});
  EXPECT_EQ(byNumber.status, 0) << byNumber.err;
  EXPECT_EQ(trvtest::readFile(path("zero.wav")), wav);

  // With "-" the sound goes to standard output, and the exact comparison means that no message may
  // be mixed into it.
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
  // Ni has 5 frames and hao 6, so the file holds 11 x 640 = 7040 bytes of sound under a single
  // header.
  expectWavHeader(both, (5 + 6) * 640, 16000, "nihao");
  ASSERT_EQ(runTarvik({"sound", "say", base("chin"), "ni", "-o", path("ni.wav")}).status, 0);
  ASSERT_EQ(runTarvik({"sound", "say", base("chin"), "hao", "-o", path("hao.wav")}).status, 0);
  // Past the 44-byte headers the joined file must be the two single files end to end. So nothing
  // is put between the syllables, and hao comes out the same after ni as it does alone.
  EXPECT_EQ(both.substr(44), trvtest::readFile(path("ni.wav")).substr(44) + trvtest::readFile(path("hao.wav")).substr(44));
}

// Each failure is tried with an output that does not exist and with one that does. The first must
// not appear and the second must keep its three bytes, so the tool may not open or empty the
// output before it knows there is something to write.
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
  // The messages are given as beginnings because the path of the base follows them. Numbers run
  // from 0 to 4, so 5 is the first one outside, and 2147483647 is the largest signed 32-bit value.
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
      // Searching backwards from position 0 can match only there, so this is a test for a prefix.
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.name << ": " << r.err;
      // The first line break must be the last character. The prefix check before it is needed as
      // well, because for an empty text both sides would be the largest size_t and agree.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line";
    }
    EXPECT_FALSE(trvtest::fileExists(path("new.wav"))) << c.name;
    EXPECT_EQ(trvtest::readFile(old), "old") << c.name;
  }
  // The folder does not exist, so the failure comes from the output side. The message has to name
  // the path as the user gave it.
  const ToolRun noFolder = runTarvik({"sound", "say", base("engl"), "apple", "-o", path("no/such/x.wav")});
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_EQ(noFolder.err.rfind("tarvik sound say: cannot write '" + path("no/such/x.wav") + "'", 0), 0u) << noFolder.err;
}

// A base cut short opens, because the container reads what lies past the end
// as zeros; the tool finds the cut in the directory and says the base is
// damaged (status 4) instead of listing it or speaking silence.
TEST_F(ToolCommands, CutShortBasesAreDamagedForEveryCommand) {
  const std::string whole = trvtest::readFile(base("engl"));
  // Makes sure that the file is big enough for the four cuts to fall in different regions.
  ASSERT_GT(whole.size(), 2000u);
  // The last directory entry's offset: a cut before it leaves a resource
  // outside the file.
  const size_t count = size_t(uint8_t(whole[76])) << 8 | uint8_t(whole[77]);
  // The header takes 78 bytes and each directory entry 10: a 4-byte type, a 2-byte number and a
  // 4-byte offset, so + 6 reaches the offset. With 20 entries the last offset would be at 78 + 190
  // + 6 = 274.
  const size_t lastAt = 78 + 10 * (count - 1) + 6;
  // Offsets in the directory have their highest byte first, the reverse of the WAV fields.
  const size_t lastOffset = size_t(uint8_t(whole[lastAt])) << 24 | size_t(uint8_t(whole[lastAt + 1])) << 16 |
                            size_t(uint8_t(whole[lastAt + 2])) << 8 | uint8_t(whole[lastAt + 3]);
  struct Case {
    const char *name;
    size_t size;
    const char *reason;
  };
  // Each size lands in a different part: 60 is less than the 78-byte header, minus 5 splits the
  // last directory entry, half the file falls among the recordings, and the last one ends before
  // the final resource starts.
  const Case kCases[] = {
      {"inside the header", 60, "shorter than its header"},
      {"inside the directory", 78 + 10 * count - 5, "runs past the end of the file"},
      {"among the recordings", whole.size() / 2, "outside the file"},
      {"before the last resource", lastOffset - 1, "outside the file"},
  };
  const trvtest::TempDir dir;
  for (const Case &c : kCases) {
    // The same name is written for each case, so every cut replaces the one before it.
    const std::string cut =
        dir.write("engl.prc", trvtools::Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(c.size)));
    // The first list names its type and the other three take theirs from it. The four commands
    // must all report the damage, including find and say for words whose own data might still be
    // there.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"sound", "info", cut}, {"sound", "list", cut}, {"sound", "find", cut, "apple"},
          {"sound", "say", cut, "cherry", "-o", dir.path() + "w.wav"}}) {
      const ToolRun r = runTarvik(args);
      EXPECT_EQ(r.status, 4) << c.name << " " << args[1];
      EXPECT_NE(r.err.find("it is damaged: "), std::string::npos) << c.name << ": " << r.err;
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.name << ": " << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line";
      // Nothing may have been printed before the damage was noticed, so the check has to come
      // before the first line of output.
      EXPECT_EQ(r.out, "") << c.name << " " << args[1];
    }
  }
  EXPECT_FALSE(trvtest::fileExists(dir.path() + "w.wav"));
}

// A recording whose bytes were wiped (the directory still whole) decodes to
// silence: say reports the damage and writes nothing.
TEST_F(ToolCommands, ARecordingThatDecodesToNothingIsDamage) {
  const trvtest::TempDir dir;
  trvtools::SoundBaseOptions opt;
  trvtest::writeBase(dir.path(), "wipe", trvtest::toneWords({"one", "two"}, {4, 4}), opt);
  std::string bytes = trvtest::readFile(dir.path() + "wipe.prc");
  // Wipe the first recording: the span from "WAVE" 0's offset to the next.
  const auto offsetAt = [&](size_t entry) {
    // Entry 0 has its offset at 78 + 6 = 84.
    const size_t at = 78 + 10 * entry + 6;
    return size_t(uint8_t(bytes[at])) << 24 | size_t(uint8_t(bytes[at + 1])) << 16 |
           size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
  };
  const size_t count = size_t(uint8_t(bytes[76])) << 8 | uint8_t(bytes[77]);
  // The search looks for type "WAVE" with number 0. Its key holds two zero bytes, so the length 6
  // is passed or the string would end at the first of them. The loop leaves one entry after the
  // match, because the next offset marks where the recording ends.
  size_t entry = 0;
  while (entry + 1 < count && bytes.substr(78 + 10 * entry, 6) != std::string("WAVE\0\0", 6)) ++entry;
  // Fails too when nothing matched, since the loop then stops with entry + 1 equal to count.
  ASSERT_LT(entry + 1, count);
  const size_t first = offsetAt(entry), second = offsetAt(entry + 1);
  ASSERT_LT(first, second);
  // Overwriting keeps the file's size and its directory as they were, so the checks that catch a
  // cut file have nothing to find and the fault shows up only on decoding.
  std::fill(bytes.begin() + std::ptrdiff_t(first), bytes.begin() + std::ptrdiff_t(second), '\0');
  const std::string wiped = dir.write("wipe.prc", trvtools::Bytes(bytes.begin(), bytes.end()));
  const ToolRun r = runTarvik({"sound", "say", wiped, "-n", "0", "-o", dir.path() + "w.wav"});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("decodes to nothing"), std::string::npos) << r.err;
  EXPECT_FALSE(trvtest::fileExists(dir.path() + "w.wav"));
  // The second recording is untouched and must still be spoken: one bad recording does not condemn
  // the base. This run creates w.wav, so it has to follow the check that the file is absent.
  EXPECT_EQ(runTarvik({"sound", "say", wiped, "-n", "1", "-o", dir.path() + "w.wav"}).status, 0);
}

// say never writes over the base it reads, by whatever name; other files are
// replaced unless --no-clobber.
TEST_F(ToolCommands, SayNeverWritesOverTheBaseAndHonoursNoClobber) {
  // Works on a copy, because a failure here would destroy the base that the other tests share.
  const trvtest::TempDir dir;
  const std::string original = trvtest::readFile(base("engl"));
  const std::string copy = dir.write("engl.prc", trvtools::Bytes(original.begin(), original.end()));
  ASSERT_EQ(symlink(copy.c_str(), (dir.path() + "link.wav").c_str()), 0);
  // A hard link is a second name for the same file, which comparing or resolving paths would not
  // reveal.
  ASSERT_EQ(link(copy.c_str(), (dir.path() + "hard.wav").c_str()), 0);
  // The folder must exist for "sub/../engl.prc" to resolve.
  dir.mkdir("sub");
  struct Case {
    const char *name;
    std::string output;
  };
  const Case kCases[] = {
      {"the base itself", copy},
      {"another path", dir.path() + "sub/../engl.prc"},
      {"a symbolic link", dir.path() + "link.wav"},
      {"a hard link", dir.path() + "hard.wav"},
  };
  for (const Case &c : kCases) {
    const ToolRun r = runTarvik({"sound", "say", copy, "apple", "-o", c.output});
    // Status 5 stands for a refused overwrite, apart from 1 for a word or folder that is not
    // there.
    EXPECT_EQ(r.status, 5) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("is an input file: not written over"), std::string::npos) << c.name << ": " << r.err;
    EXPECT_TRUE(trvtest::readFile(copy) == original) << c.name;
  }

  const std::string old = dir.write("old.wav", trvtools::Bytes{'o', 'l', 'd'});
  const ToolRun kept = runTarvik({"sound", "say", copy, "apple", "--no-clobber", "-o", old});
  EXPECT_EQ(kept.status, 5);
  EXPECT_EQ(kept.err, "tarvik sound say: '" + old + "' exists (--no-clobber): not written over\n");
  EXPECT_EQ(trvtest::readFile(old), "old");
  // With nothing at that path, --no-clobber does not get in the way. The file made here then
  // serves as the expected content for the replacement below.
  const ToolRun fresh = runTarvik({"sound", "say", copy, "apple", "--no-clobber", "-o", dir.path() + "new.wav"});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  const ToolRun replaced = runTarvik({"sound", "say", copy, "apple", "-o", old});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(trvtest::readFile(old), trvtest::readFile(dir.path() + "new.wav"));
  expectWavHeader(trvtest::readFile(old), 20 * 640, 16000, "replaced");

  // A folder the output cannot be made in is named, not a temporary file.
  const ToolRun noFolder = runTarvik({"sound", "say", copy, "apple", "-o", dir.path() + "none/x.wav"});
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_NE(noFolder.err.find("the folder '" + dir.path() + "none' cannot be used"), std::string::npos)
      << noFolder.err;
  EXPECT_EQ(noFolder.err.find(".tmp"), std::string::npos) << noFolder.err;
}

// Many words into a folder, one file a word, with names safe as paths.
TEST_F(ToolCommands, SayManyWordsIntoAFolder) {
  const trvtest::TempDir dir;
  trvtools::SoundBaseOptions opt;
  trvtest::writeBase(dir.path(), "odd", trvtest::toneWords({"a/b", ".dot", "plain", "back\\slash"}, {2, 3, 4, 5}), opt);
  const std::string odd = dir.path() + "odd.prc";
  dir.mkdir("out");
  const ToolRun r = runTarvik({"sound", "say", odd, "a/b", ".dot", "plain", "back\\slash", "kiwi", "-o",
                               dir.path() + "out/"});
  // One unknown word makes the status 1, yet the four words before it are still written.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarvik sound say: 'kiwi' is not in '" + odd + "'\n");
  struct Want {
    const char *file;
    uint32_t frames;
  };
  // A slash and a backslash become "_", and a leading dot gets "_" in front of it. The frame
  // counts 2 to 5 show that each name received its own word and not a neighbour's.
  for (const Want &w : {Want{"a_b.wav", 2}, Want{"_.dot.wav", 3}, Want{"plain.wav", 4}, Want{"back_slash.wav", 5}})
    expectWavHeader(trvtest::readFile(dir.path() + "out/" + w.file), w.frames * 640, 16000, w.file);

  // From standard input (with a byte-order mark and CRLF), into an existing
  // folder named without "/", refusing what exists under --no-clobber.
  const std::string words = dir.write("words.txt", trvtools::Bytes{});
  {
    FILE *f = std::fopen(words.c_str(), "wb");
    std::fputs("\xEF\xBB\xBFplain\r\n\r\nfresh\nkiwi\n", f);
    std::fclose(f);
  }
  // The base is rewritten with other lengths, plain now having 6 frames instead of 4. From here on
  // the length of plain.wav tells whether it was kept or replaced.
  trvtest::writeBase(dir.path(), "odd", trvtest::toneWords({"plain", "fresh"}, {6, 7}), opt);
  const ToolRun in = runTarvik({"sound", "say", "--no-clobber", odd, "-o", dir.path() + "out"}, words);
  // Two things went wrong, an existing file and an unknown word, and the refusal's 5 wins over the
  // 1. Neither stops fresh from being written.
  EXPECT_EQ(in.status, 5) << in.err;
  EXPECT_NE(in.err.find("plain.wav' exists (--no-clobber)"), std::string::npos) << in.err;
  EXPECT_NE(in.err.find("'kiwi' is not in"), std::string::npos) << in.err;
  expectWavHeader(trvtest::readFile(dir.path() + "out/plain.wav"), 4 * 640, 16000, "kept");
  expectWavHeader(trvtest::readFile(dir.path() + "out/fresh.wav"), 7 * 640, 16000, "fresh");
  const ToolRun file = runTarvik({"sound", "say", odd, "-f", words, "-o", dir.path() + "out/"});
  EXPECT_EQ(file.status, 1) << file.err;
  expectWavHeader(trvtest::readFile(dir.path() + "out/plain.wav"), 6 * 640, 16000, "replaced");
  // A missing FOLDER/ is made; the words file is an input, never an output.
  const ToolRun made = runTarvik({"sound", "say", odd, "fresh", "-o", dir.path() + "made/"});
  EXPECT_EQ(made.status, 0) << made.err;
  expectWavHeader(trvtest::readFile(dir.path() + "made/fresh.wav"), 7 * 640, 16000, "made");
  // The words file sits exactly where the output for its own word "plain" would go, so speaking it
  // would overwrite the input.
  const std::string own = dir.write("made/plain.wav", trvtools::Bytes{'p', 'l', 'a', 'i', 'n', '\n'});
  const ToolRun self = runTarvik({"sound", "say", odd, "-o", dir.path() + "made/"}, own);
  EXPECT_EQ(self.status, 5) << self.err;
  EXPECT_EQ(trvtest::readFile(own), "plain\n");
}

// Words from standard input or a file, find going on past a word it cannot
// code, and the JSON forms parsed back.
TEST_F(ToolCommands, WordsFromInputAndJsonOutput) {
  const trvtest::TempDir dir;
  const std::string words = dir.write("w.txt", trvtools::Bytes{});
  {
    FILE *f = std::fopen(words.c_str(), "wb");
    // The literal is split after the byte-order mark because the letters "ba" are hex digits and
    // would be read as part of the escape. The input also has a CRLF, a byte that is not valid
    // UTF-8 and an empty line, which is not counted as a word.
    std::fputs("\xEF\xBB\xBF" "banana\r\nbad\xFF\n\nkiwi\ndate\n", f);
    std::fclose(f);
  }
  // The stray byte 0xFF is printed as the character U+00FF, which is C3 BF in UTF-8, so the output
  // stays valid text.
  const std::string want = "banana\t1\nbad\xC3\xBF\tnot found\nkiwi\tnot found\ndate\t3\n";
  for (const bool fromFile : {false, true}) {
    const ToolRun r = fromFile ? runTarvik({"sound", "find", base("engl"), "--words", words})
                               : runTarvik({"sound", "find", base("engl")}, words);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, want) << fromFile;
    EXPECT_NE(r.err.find("is not UTF-8 text"), std::string::npos) << r.err;
    // The uncoded word is counted among those not found: "bad" and "kiwi" make 2 of 4, and one of
    // these could not be coded.
    EXPECT_NE(r.err.find("2 of 4 words not found (1 not coded)\n"), std::string::npos) << r.err;
  }
  EXPECT_EQ(runTarvik({"sound", "find", base("engl"), "-f", "-"}, words).out, want);

  using nlohmann::json;
  const ToolRun found = runTarvik({"sound", "find", "--json", base("engl"), "cherry", "kiwi", "bad\xFF"});
  EXPECT_EQ(found.status, 1);
  std::vector<json> lines;
  // Each answer is a JSON value on a line of its own, so the text is split at the line breaks and
  // parsed piece by piece.
  for (size_t at = 0, nl; (nl = found.out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(json::parse(found.out.substr(at, nl - at)));
  ASSERT_EQ(lines.size(), 3u) << found.out;
  EXPECT_EQ(lines[0], json::parse(R"({"word": "cherry", "number": 2})"));
  EXPECT_EQ(lines[1], json::parse(R"({"word": "kiwi", "number": null})"));
  // A word that cannot be coded has a null number like a missing one, and the error text tells the
  // two apart.
  EXPECT_TRUE(lines[2]["number"].is_null());
  EXPECT_TRUE(lines[2]["error"].is_string());
  const ToolRun syl = runTarvik({"sound", "find", "-j", base("chin"), "nihao", "ma"});
  // Compared as text and not as parsed values, which also fixes the order of the fields and the
  // lack of spaces. A single syllable has a plain number and no syllables array.
  EXPECT_EQ(syl.out, "{\"word\":\"nihao\",\"syllables\":[{\"number\":3,\"word\":\"ni\"},{\"number\":1,\"word\":"
                     "\"hao\"}]}\n{\"word\":\"ma\",\"number\":2}\n");

  const ToolRun list = runTarvik({"sound", "list", "--json", base("engl")});
  EXPECT_EQ(list.status, 0) << list.err;
  const char *kWords[] = {"apple", "banana", "cherry", "date", "hello world"};
  size_t n = 0;
  for (size_t at = 0, nl; (nl = list.out.find('\n', at)) != std::string::npos; at = nl + 1, ++n) {
    const json j = json::parse(list.out.substr(at, nl - at));
    // Must stay ahead of the lookup in kWords, which has five elements.
    ASSERT_LT(n, 5u);
    EXPECT_EQ(j, (json{{"number", n}, {"word", kWords[n]}}));
  }
  // Catches a listing that stops early, which the loop alone would accept.
  EXPECT_EQ(n, 5u);

  const ToolRun info = runTarvik({"sound", "info", "--json", base("engl")});
  EXPECT_EQ(info.status, 0) << info.err;
  // Values keep their JSON types: counts and rates are numbers, the Chinese flag is a boolean, and
  // the version record is an array of bytes or null when the base has none.
  const json j = json::parse(info.out);
  EXPECT_EQ(j["words"], 5);
  EXPECT_EQ(j["language"], "engl");
  EXPECT_EQ(j["chinese"], false);
  EXPECT_EQ(j["sample_rate"], 16000);
  EXPECT_EQ(j["author"], "Tone Works");
  EXPECT_EQ(j["aux_code"], "auxc");
  EXPECT_EQ(j["version_record"], json::parse("[1,2,3,4,5,6,7,8]"));
  EXPECT_EQ(j["localised_names"][1], json::parse(R"({"language": "germ", "marketing_name": "Töne",
                                                     "language_name": "Englisch"})"));
  EXPECT_TRUE(json::parse(runTarvik({"sound", "info", "-j", base("chin")}).out)["version_record"].is_null());
}

}  // namespace
