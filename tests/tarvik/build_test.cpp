// tarvik sound build: folders and list files in, a base out that the other
// commands read back; every bad input named by file and line, and no base
// written or changed when the build fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tarvik/RunTool.h"
#include "tests/testsupport/TestSupport.h"

using trvtest::runTarvik;
using trvtest::ToolRun;

namespace {

// Appends the low bytes of v, lowest first, as RIFF stores its numbers: put(b, 0x1234, 2) adds
// 0x34, then 0x12.
void put(trvtools::Bytes &b, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

// A PCM WAV file of a tone.
trvtools::Bytes wav(size_t samples, uint32_t rate = 16000, uint16_t channels = 1) {
  // samples counts per channel, so a stereo file holds twice as many values.
  const std::vector<int16_t> pcm = trvtools::makeTone(samples * channels, 440, 5000);
  trvtools::Bytes b;
  const uint32_t data = uint32_t(pcm.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own tag and length: 44 header bytes less 8 make 36, plus the
  // samples. For 320 mono samples data is 640 and this field 676.
  put(b, 36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // Length of the format chunk, then its fields in their fixed order: PCM tag, channels, samples a
  // second, bytes a second, bytes for one sample of every channel, bits a sample.
  put(b, 16, 4);
  put(b, 1, 2);
  put(b, channels, 2);
  put(b, rate, 4);
  put(b, rate * 2 * channels, 4);
  put(b, 2 * channels, 2);
  put(b, 16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(b, data, 4);
  for (int16_t s : pcm) put(b, uint16_t(s), 2);
  return b;
}

trvtools::Bytes text(const std::string &s) { return trvtools::Bytes(s.begin(), s.end()); }

TEST(ToolBuild, FolderOfWavFilesMakesABaseTheOtherCommandsRead) {
  const trvtest::TempDir dir;
  dir.write("in/apple.wav", wav(3200));
  dir.write("in/Banana.wav", wav(640));
  dir.write("in/cherry.WAV", wav(10));
  dir.write("in/.hidden.wav", text("not read"));
  dir.write("in/notes.txt", text("not read"));
  const std::string base = dir.path() + "out/new/frt.prc";  // the folders are made

  const ToolRun r = runTarvik({"sound", "build", dir.path() + "in", "-o", base});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // rfind from position 0 can match only at the start, so this is a prefix test. 3200 + 640 + 10
  // samples at 16000 a second are 0.24 s, printed as 0.2.
  EXPECT_EQ(r.out.rfind("built " + base + ": 3 words, 0.2 s of speech, ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" bytes (format 6, quality 4, language engl) in "), std::string::npos) << r.out;
  // A word is its file's name without the ending, in small letters; an ending in capitals counts
  // too.
  EXPECT_EQ(runTarvik({"sound", "list", base}).out, "0\tapple\n1\tbanana\n2\tcherry\n");
  // Packed by default: all three in one resource.
  EXPECT_NE(runTarvik({"sound", "info", base}).out.find("words per resource: 32\n"), std::string::npos);

  // --id with --dir names the file that -o would spell out. Equal bytes show that the output
  // folder leaves no trace in the base.
  const ToolRun quiet = runTarvik({"sound", "build", "-q", dir.path() + "in", "--id", "frt", "--dir", dir.path()});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out + quiet.err, "");
  EXPECT_EQ(trvtest::readFile(dir.path() + "frt.prc"), trvtest::readFile(base));
  // The file is again called frt.prc, because the identifier comes from its name; only the folder
  // and the packing option differ, and auto must come to the same result as the default.
  const std::string named = dir.path() + "auto/frt.prc";
  EXPECT_EQ(runTarvik({"sound", "build", "-q", dir.path() + "in", "-o", named, "--words-per-resource", "auto"}).status,
            0);
  EXPECT_EQ(trvtest::readFile(named), trvtest::readFile(base));
}

TEST(ToolBuild, ListFileWithEveryOption) {
  const trvtest::TempDir dir;
  dir.write("rec/a.wav", wav(960));
  dir.write("rec/b.wav", wav(320));
  const std::string absolute = dir.write("elsewhere/c.wav", wav(1600));
  // Covers a comment, an empty line, a CR LF ending, a note in brackets, paths relative to the
  // list's own folder and an absolute one. The literal is split before the e of the last word
  // because e is a hex digit and would be taken into the \x9f escape.
  dir.write("words.txt", text("# German words\n"
                              "\n"
                              "\xc3\x84pfel\trec/a.wav\r\n"
                              "Haus (das)\trec/b.wav\n"
                              "stra\xc3\x9f" "e\t" + absolute + "\n"));
  const std::string base = dir.path() + "de.prc";
  const ToolRun r = runTarvik({"sound", "build", dir.path() + "words.txt", "-o", base, "--base-version", "7",
                               "--quality", "2", "--words-per-resource", "2", "--block-size", "2", "--language",
                               "germ", "--author", "A", "--author-web", "W", "--quality-text", "QT",
                               "--marketing-name", "M", "--size-name", "S", "--quality-name", "QN", "--language-name",
                               "Deutsch", "--aux-code", "abcd", "--version-record", "00ff00ff00ff00ff",
                               "--localised", "germ:Deutsch: Beispiel:Deutsch", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;

  const ToolRun info = runTarvik({"sound", "info", base});
  // The aux code is a number with its first letter in the lowest byte, so abcd shows as
  // 0x64636261. In the localised entry the first colon ends the code and the last one starts the
  // language name, which lets the marketing name keep a colon of its own.
  for (const char *line : {"format version:     7\n", "words:              3\n", "language:           germ\n",
                           "quality:            2 (20 bytes a frame)\n", "words per resource: 2\n",
                           "aux code:           abcd (0x64636261)\n", "author:             A\n",
                           "author web:         W\n", "quality text:       QT\n", "marketing name:     M\n",
                           "size name:          S\n", "quality name:       QN\n", "language name:      Deutsch\n",
                           "version record:     00 FF 00 FF 00 FF 00 FF\n", "localised names:    1\n",
                           "  germ  \"Deutsch: Beispiel\"  \"Deutsch\"\n"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
  // The note in brackets is gone, the words are in small letters, and the one starting with a
  // non-ASCII letter sorts last. find folds its argument the same way but prints it as typed.
  EXPECT_EQ(runTarvik({"sound", "list", base}).out, "0\thaus\n1\tstra\xc3\x9f" "e\n2\t\xc3\xa4pfel\n");
  EXPECT_EQ(runTarvik({"sound", "find", base, "\xc3\x84PFEL", "haus"}).out, "\xc3\x84PFEL\t2\nhaus\t0\n");
  const ToolRun say = runTarvik({"sound", "say", base, "-n", "1", "-o", "-"});
  // Number 1 is the word recorded in c.wav: 1600 samples make 5 frames of 320 samples, 640 bytes
  // each, after a 44-byte WAV header.
  EXPECT_EQ(say.out.size(), 44u + 5 * 640);
  // Builds over the existing base, so the info below also shows that a successful build replaces
  // the old file.
  EXPECT_EQ(runTarvik({"sound", "build", dir.path() + "words.txt", "-o", base, "--version-record", "none", "-q"})
                .status,
            0);
  EXPECT_NE(runTarvik({"sound", "info", base}).out.find("version record:     none\n"), std::string::npos);
}

TEST(ToolBuild, BadInputIsNamedAndLeavesNoBase) {
  const trvtest::TempDir dir;
  dir.write("ok.wav", wav(320));
  dir.write("stereo.wav", wav(320, 16000, 2));
  dir.write("slow.wav", wav(320, 8000));
  dir.write("junk.wav", text("RIFF...."));
  dir.write("bad/good.wav", wav(320));
  dir.write("bad/junk.wav", text("nothing"));
  dir.mkdir("empty");
  const std::string d = dir.path();
  struct Case {
    const char *name;
    std::string list;  // written as list.txt, when not empty
    std::vector<std::string> args;
    std::string err;  // the start of the one line on standard error
  };
  const std::string list = d + "list.txt";
  const Case kCases[] = {
      {"no tab", "ok\tok.wav\nbroken line\n", {list}, list + ":2: expected a word, a TAB and a WAV file"},
      {"no file", "ok\t\n", {list}, list + ":1: expected a word, a TAB and a WAV file"},
      {"stereo", "ok\tok.wav\n# c\nst\tstereo.wav\n", {list}, list + ":3: " + d + "stereo.wav: "},
      {"8 kHz", "slow\tslow.wav\n", {list}, list + ":1: " + d + "slow.wav: "},
      {"not a wav", "j\tjunk.wav\n", {list}, list + ":1: " + d + "junk.wav: "},
      {"missing wav", "m\tmissing.wav\n", {list}, list + ":1: " + d + "missing.wav: "},
      {"repeated word", "Apple\tok.wav\npear\tok.wav\napple!\tok.wav\n", {list},
       list + ":3: 'apple!' repeats the word 'Apple' of " + list + ":1"},
      {"digit", "ok\tok.wav\nr2d2\tok.wav\n", {list}, list + ":2: word \"r2d2\" has a digit"},
      {"uncodable", "\xe4\xb8\xad\tok.wav\n", {list}, list + ":1: word \"\xe4\xb8\xad\" has U+4E2D"},
      {"only comments", "# nothing\n\n", {list}, "'" + list + "' names no words"},
      {"empty folder", "", {d + "empty"}, "'" + d + "empty' names no words"},
      {"bad file in folder", "", {d + "bad"}, d + "bad/junk.wav: "},
      {"missing input", "", {d + "nothing"}, "cannot read '" + d + "nothing': no such file or folder"},
      {"text too long", "ok\tok.wav\n", {list, "--author", std::string(64, 'a')}, "cannot build '"},
  };
  const std::string base = d + "out.prc";
  for (const Case &c : kCases) {
    // Cases that pass a folder or a missing path leave the previous list.txt lying there; their
    // arguments do not name it.
    if (!c.list.empty()) dir.write("list.txt", text(c.list));
    std::vector<std::string> args = {"sound", "build"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", base});
    const ToolRun r = runTarvik(args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err.rfind("tarvik sound build: " + c.err, 0), 0u) << c.name << ": " << r.err;
    // A fault of the input is one line, then the count; other failures one line.
    const size_t nl = r.err.find('\n');
    // True when text follows the first newline. With no newline at all nl is npos, nl + 1 wraps to
    // 0, and the whole text is compared with the count line and fails.
    if (nl + 1 != r.err.size()) {
      EXPECT_EQ(r.err.substr(nl + 1), "tarvik sound build: 1 fault in '" + c.args[0] + "'; no base written\n")
          << c.name;
    }
    EXPECT_FALSE(trvtest::fileExists(base)) << c.name;
  }

  // A failed build leaves the base it would have replaced as it was.
  dir.write("list.txt", text("ok\tok.wav\n"));
  ASSERT_EQ(runTarvik({"sound", "build", list, "-o", base, "-q"}).status, 0);
  const std::string before = trvtest::readFile(base);
  // The first line is still good, so the failure comes from a list that is only partly bad.
  dir.write("list.txt", text("ok\tok.wav\nj\tjunk.wav\n"));
  EXPECT_EQ(runTarvik({"sound", "build", list, "-o", base}).status, 1);
  EXPECT_EQ(trvtest::readFile(base), before);
}

// One run names every bad line (up to a cap), a byte-order mark is no fault,
// a recording too long for a resource is named with its line and length, and
// an output folder that cannot be written is named as the cause.
TEST(ToolBuild, EveryFaultInOneRunAndTheRealCause) {
  const trvtest::TempDir dir;
  const std::string d = dir.path();
  dir.write("ok.wav", wav(320));
  // Quality 4 codes 33 bytes a frame: 1985 frames fit 65535 bytes (39.7 s).
  dir.write("long.wav", wav(1986 * 320));
  std::string many = "\xEF\xBB\xBF" "first\tok.wav\n";
  for (int i = 0; i < 25; ++i) many += "bad line\n";
  many += "long\tlong.wav\n";
  const std::string list = dir.write("list.txt", text(many));
  const ToolRun r = runTarvik({"sound", "build", list, "-o", d + "out.prc"});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines;
  // Splits at newlines; text after the last newline would be dropped.
  for (size_t at = 0, nl; (nl = r.err.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(r.err.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 22u) << r.err;
  EXPECT_EQ(lines[0], "tarvik sound build: " + list + ":2: expected a word, a TAB and a WAV file");
  EXPECT_EQ(lines[19], "tarvik sound build: " + list + ":21: expected a word, a TAB and a WAV file");
  EXPECT_EQ(lines[20], "tarvik sound build: ... and 6 more");
  EXPECT_EQ(lines[21], "tarvik sound build: 26 faults in '" + list + "'; no base written");
  EXPECT_FALSE(trvtest::fileExists(d + "out.prc"));

  // A shorter list, so that the fault of the long recording is not hidden behind the cap. 1986
  // frames of 33 bytes are 65538, just over the limit, and at 20 ms a frame last 39.72 seconds.
  dir.write("list.txt", text("\xEF\xBB\xBF" "first\tok.wav\nlong\tlong.wav\n"));
  const ToolRun tooLong = runTarvik({"sound", "build", list, "-o", d + "out.prc"});
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_EQ(tooLong.err.substr(0, tooLong.err.find('\n')),
            "tarvik sound build: " + list + ":2: " + d +
                "long.wav: the recording is 39.72 seconds, longer than the 39.70 seconds a recording holds at "
                "quality 4");
  // The same list at a lower quality fits, and the mark before "first" is
  // no part of the word.
  const ToolRun low = runTarvik({"sound", "build", list, "-o", d + "out.prc", "--quality", "2", "-q"});
  // Quality 2 takes 20 bytes a frame, so the same 1986 frames need only 39720 bytes.
  EXPECT_EQ(low.status, 0) << low.err;
  EXPECT_EQ(runTarvik({"sound", "find", d + "out.prc", "first"}).out, "first\t0\n");

  dir.write("file", text("x"));
  // The input is a WAV file instead of a folder or a list, and the output lies under a plain file.
  // Only the status is checked, so either may be the one reported.
  const ToolRun notFolder = runTarvik({"sound", "build", d + "ok.wav", "-o", d + "file/out.prc"});
  EXPECT_EQ(notFolder.status, 1);
  dir.mkdir("words");
  dir.write("words/ok.wav", wav(320));
  // Here the input is good, which leaves the output path as the only cause and lets the whole
  // message be compared.
  const ToolRun underFile = runTarvik({"sound", "build", d + "words", "-o", d + "file/out.prc", "-q"});
  EXPECT_EQ(underFile.status, 1);
  EXPECT_EQ(underFile.err,
            "tarvik sound build: cannot build '" + d + "file/out.prc': '" + d + "file' is not a folder\n");
  if (geteuid() != 0) {  // root writes anywhere
    const std::string locked = dir.mkdir("locked");
    // Mode 0555 lets the folder be read and entered, but no file can be created in it.
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    const ToolRun r2 = runTarvik({"sound", "build", d + "words", "-o", locked + "/out.prc", "-q"});
    EXPECT_EQ(r2.status, 1);
    EXPECT_NE(r2.err.find("the folder '" + locked + "' cannot be written: Permission denied"), std::string::npos)
        << r2.err;
    // Deleting a file needs write permission on its folder, so the mode is put back in case
    // something was left inside.
    chmod(locked.c_str(), 0755);
  }
}

// These runs end with status 2, not the 1 of a failed build. No scratch folder is needed: the
// names are placeholders, and the options are refused before a base is written.
TEST(ToolBuild, BadOptionsAreUsageErrors) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    const char *err;
  };
  // Base version 3 and quality 8 lie one step outside their ranges. "0102" is too short for a
  // version record, which takes 16 hex digits for eight bytes. "engl:Name" lacks the third part,
  // while "EN:a:b" has all three parts but a code that is not accepted.
  const Case kCases[] = {
      {"no input", {"-o", "x.prc"}, "missing INPUT"},
      {"no output", {"in"}, "missing -o BASE"},
      {"both outputs", {"in", "-o", "x.prc", "--id", "x"}, "give either -o BASE or --id ID"},
      {"long id", {"in", "--id", "toolong"}, "the base's identifier"},
      {"version 3", {"in", "-o", "x.prc", "--base-version", "3"}, "--base-version must be a number from 4 to 7"},
      {"quality 8", {"in", "-o", "x.prc", "--quality", "8"}, "--quality must be a number from 1 to 7"},
      {"packing", {"in", "-o", "x.prc", "--words-per-resource", "256"}, "--words-per-resource must be"},
      {"language", {"in", "-o", "x.prc", "--language", "en"}, "--language must be four letters"},
      {"version record", {"in", "-o", "x.prc", "--version-record", "0102"}, "--version-record must be 16"},
      {"localised", {"in", "-o", "x.prc", "--localised", "engl:Name"}, "--localised takes CODE:MARKETING:LANGUAGE"},
      {"localised code", {"in", "-o", "x.prc", "--localised", "EN:a:b"}, "--localised 'EN:a:b': language code"},
  };
  for (const Case &c : kCases) {
    std::vector<std::string> args = {"sound", "build"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun r = runTarvik(args);
    EXPECT_EQ(r.status, 2) << c.name;
    // Only the start and the end of the message are fixed here; the wording between them is left
    // open.
    EXPECT_EQ(r.err.rfind(std::string("tarvik sound build: ") + c.err, 0), 0u) << c.name << ": " << r.err;
    EXPECT_TRUE(r.err.ends_with(" (see 'tarvik sound build --help')\n")) << c.name << ": " << r.err;
  }
}

}  // namespace
