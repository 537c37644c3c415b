// The command line itself: help for every command, usage errors (status 2)
// and bases that cannot be opened (status 1, or 4 when the file is not a
// readable sound base), each with a one-line reason.
#include <gtest/gtest.h>

#include "tests/tarvik/RunTool.h"
#include "tests/testsupport/TestSupport.h"

using trvtest::runTarvik;
using trvtest::ToolRun;

namespace {

// The first newline must also be the last byte, so text with a second line or without a final
// newline fails. Empty text has to be ruled out first: size() - 1 would wrap round to npos there,
// the very value find returns when there is no newline, and nothing at all would pass as one line.
bool oneLine(const std::string &s) { return !s.empty() && s.find('\n') == s.size() - 1; }

// The manual page names every option that a command's help names.
TEST(ToolCli, ManPageNamesEveryOption) {
  const std::string page = trvtest::readFile(TARVIK_MANPAGE);
  ASSERT_FALSE(page.empty()) << TARVIK_MANPAGE;
  const struct {
    const char *area;
    std::vector<const char *> commands;
  } kAreas[] = {{"sound", {"build", "info", "list", "find", "say"}},
                {"dict", {"build", "info", "list", "lookup", "match", "fuzzy", "serve"}},
                {"web", {""}}};
  // An empty command stands for the area itself: for web the page is searched for '.B tarvik web'
  // and the help comes from 'tarvik web --help'.
  for (const auto &a : kAreas)
    for (const char *command : a.commands) {
      EXPECT_NE(page.find(*command ? std::string(".B ") + command : std::string(".B tarvik ") + a.area), std::string::npos)
          << a.area << " " << command;
      const std::string help =
          (*command ? runTarvik({a.area, command, "--help"}) : runTarvik({a.area, "--help"})).out;
      EXPECT_NE(help.find("usage: "), std::string::npos) << a.area << " " << command;
      // The first hit, a line that starts with two blanks and a dash, marks where the option list
      // begins, so the text above it is passed over. That hit points at a newline and is dropped
      // by the compare below; from there the search goes from one '--' to the next. In
      // '--max-distance N' the end falls on the blank, which leaves '--max-distance'. A bare '--'
      // is shorter than three bytes and is skipped.
      for (size_t at = help.find("\n  -"); at != std::string::npos; at = help.find("--", at + 2)) {
        const size_t end = help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
        if (help.compare(at, 2, "--") != 0) continue;
        std::string option = help.substr(at, end - at);
        if (option.size() < 3 || option == "--help") continue;
        std::string escaped;
        // The page's source writes a minus sign as a backslash and a dash, so the option is put
        // into that form before the search.
        for (const char c : option) escaped += c == '-' ? "\\-" : std::string(1, c);
        EXPECT_NE(page.find(escaped), std::string::npos) << a.area << " " << command << ": " << option;
      }
    }
}

TEST(ToolCli, EveryCommandHasHelp) {
  for (const char *command : {"build", "info", "list", "find", "say"}) {
    for (const char *flag : {"--help", "-h"}) {
      const ToolRun r = runTarvik({"sound", command, flag});
      EXPECT_EQ(r.status, 0) << command;
      EXPECT_EQ(r.out.rfind(std::string("usage: tarvik sound ") + command + " ", 0), 0u) << command << ": " << r.out;
      EXPECT_NE(r.out.find("Exit status:"), std::string::npos) << command;
      EXPECT_EQ(r.err, "") << command;
    }
  }
  // Help needs no base, nor the other operands.
  EXPECT_EQ(runTarvik({"sound", "say", "no/such.prc", "--help"}).status, 0);

  const ToolRun top = runTarvik({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_EQ(top.out.rfind("usage: tarvik ", 0), 0u);
  const ToolRun sound = runTarvik({"sound", "--help"});
  EXPECT_EQ(sound.status, 0);
  for (const char *command : {"build", "info", "list", "find", "say"})
    EXPECT_NE(sound.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
  const ToolRun version = runTarvik({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tarvik ", 0), 0u);
  // The build number is part of the expected text, so a change to it in the tool must be made here
  // too.
  EXPECT_NE(version.out.find("(sound engine build 35)\n"), std::string::npos) << version.out;
}

TEST(ToolCli, UsageErrorsExitWithTwoAndOneLine) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    const char *err;
  };
  // The bases named here are not created: a usage error must be found before the base is opened,
  // or the run would end with status 1 for a missing file. In '-n -1' the value starts with a dash
  // and is still taken as the value of -n, so the message is about the number and not about an
  // unknown option.
  const Case kCases[] = {
      {"nothing", {}, "tarvik: missing AREA (see 'tarvik --help')\n"},
      {"unknown area", {"maps"}, "tarvik: unknown area 'maps' (see 'tarvik --help')\n"},
      {"no command", {"sound"}, "tarvik sound: missing COMMAND (see 'tarvik sound --help')\n"},
      {"unknown command", {"sound", "play"}, "tarvik sound: unknown command 'play' (see 'tarvik sound --help')\n"},
      {"unknown option", {"sound", "list", "--all", "a.prc"},
       "tarvik sound list: unknown option '--all' (see 'tarvik sound list --help')\n"},
      {"missing value", {"sound", "say", "a.prc", "w", "-o"},
       "tarvik sound say: option -o needs a value (see 'tarvik sound say --help')\n"},
      {"missing base", {"sound", "info"}, "tarvik sound info: missing BASE (see 'tarvik sound info --help')\n"},
      {"two bases", {"sound", "list", "a.prc", "b.prc"},
       "tarvik sound list: too many operands (see 'tarvik sound list --help')\n"},
      {"many words to a file", {"sound", "say", "a.prc", "w1", "w2", "-o", "f"},
       "tarvik sound say: many words need -o FOLDER/ (a folder, one WAV file a word) (see 'tarvik sound say "
       "--help')\n"},
      {"number and word", {"sound", "say", "a.prc", "w", "-n", "1", "-o", "f"},
       "tarvik sound say: -n NUMBER takes no WORD (see 'tarvik sound say --help')\n"},
      {"word and word list", {"sound", "find", "a.prc", "w", "-f", "list"},
       "tarvik sound find: WORD and --words exclude each other (see 'tarvik sound find --help')\n"},
      {"say without -o", {"sound", "say", "a.prc", "w"},
       "tarvik sound say: missing -o FILE (see 'tarvik sound say --help')\n"},
      {"bad number", {"sound", "say", "a.prc", "-n", "x1", "-o", "f"},
       "tarvik sound say: NUMBER must be a number from 0 to 2147483647, not 'x1' (see 'tarvik sound say --help')\n"},
      {"negative number", {"sound", "say", "a.prc", "-n", "-1", "-o", "f"},
       "tarvik sound say: NUMBER must be a number from 0 to 2147483647, not '-1' (see 'tarvik sound say --help')\n"},
      {"not a .prc", {"sound", "info", "base.db"},
       "tarvik sound info: BASE must name a .prc file, not 'base.db' (see 'tarvik sound info --help')\n"},
      {"identifier too long", {"sound", "info", "dir/english.prc"},
       "tarvik sound info: the base's identifier (the file name before \".prc\") must be 1 to 4 bytes, not "
       "'english' (see 'tarvik sound info --help')\n"},
      {"empty identifier", {"sound", "list", "dir/.prc"},
       "tarvik sound list: the base's identifier (the file name before \".prc\") must be 1 to 4 bytes, not '' "
       "(see 'tarvik sound list --help')\n"},
  };
  for (const Case &c : kCases) {
    const ToolRun r = runTarvik(c.args);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
  }
}

TEST(ToolCli, BasesThatCannotBeOpenedExitWithTheirStatusAndOneLine) {
  const trvtest::TempDir dir;
  // The big-endian resource count at byte 76 reads 0x4141, which is 16705. At ten bytes a
  // directory entry that needs 167,050 bytes after the 78-byte header, far beyond the 200 there
  // are; the message expected below quotes the count and the file size.
  dir.write("junk.prc", trvtools::Bytes(200, 0x41));  // not a resource database
  trvtools::ResourceDbWriter noHeader;                // a database without a sound header
  noHeader.add(trvtools::fourcc("DATA"), 7, std::string_view("x"));
  ASSERT_TRUE(noHeader.writeFile(dir.path() + "nohd.prc"));
  trvtools::ResourceDbWriter badVersion;
  // With every byte 9, a version field of any width and place reads as 9 or more, outside 4 to 7,
  // so the test does not depend on where in the header it stands.
  badVersion.add(trvtools::fourcc("DATA"), 1000, trvtools::Bytes(1088, 9));
  ASSERT_TRUE(badVersion.writeFile(dir.path() + "v9.prc"));
  dir.mkdir("dirx.prc");

  struct Case {
    const char *name, *file, *reason;
    int status;
  };
  // The names keep to identifiers of one to four bytes, such as 'dirx' and 'v9'. A longer one
  // would be refused as a usage error with status 2 before the file was looked at.
  const Case kCases[] = {
      {"missing", "none.prc", "No such file or directory", 1},
      {"folder", "dirx.prc", "it is a folder", 1},
      {"junk", "junk.prc", "directory of 16705 resources runs past the end of the file (200 bytes)", 4},
      {"no header", "nohd.prc", "code 0x203", 4},
      {"version 9", "v9.prc", "version is not 4 to 7", 4},
  };
  for (const Case &c : kCases) {
    const std::string base = dir.path() + c.file;
    // The four commands must refuse a bad base in the same way. say gets its -o as well, since
    // without it the run would stop at a usage error; the check after the loops shows that no WAV
    // file was left behind.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"sound", "info", base}, {"sound", "list", base}, {"sound", "find", base, "w"},
          {"sound", "say", base, "w", "-o", dir.path() + "w.wav"}}) {
      const ToolRun r = runTarvik(args);
      EXPECT_EQ(r.status, c.status) << c.name << " " << args[1];
      EXPECT_TRUE(oneLine(r.err)) << c.name << " " << args[1] << ": " << r.err;
      EXPECT_NE(r.err.find("cannot open base '" + base + "': "), std::string::npos) << c.name << ": " << r.err;
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.name << ": " << r.err;
      EXPECT_EQ(r.out, "") << c.name;
    }
  }
  EXPECT_FALSE(trvtest::fileExists(dir.path() + "w.wav"));
}

}  // namespace
