// The server on a small pair compiled here: Debian's dict client against it,
// the protocol's framing over raw sockets, the limits (line, time, clients),
// clients that vanish or dawdle, the stop on SIGTERM, and many clients at
// once answered as one client alone is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/dictserve/ServeFixture.h"
#include "tests/testsupport/TestSupport.h"
#include "tools/dictserve/DictClient.h"
#include "tools/dictserve/DictLibrary.h"
#include "tools/dictserve/DictProtocol.h"

using tarvik::serve::Catalogue;
using tarvik::serve::DictClient;
using tarvik::serve::ServeOptions;
using tarvik::serve::statusCode;

namespace {

// Checks the dictionary server from the client's side, mostly by sending command lines over
// loopback sockets and comparing the status codes and texts that come back. The small dictionary
// pair is compiled and its catalogue loaded once for the suite, and the tests share both. A test
// that needs a server starts its own, so settings such as the time limit or the client cap stay
// local to it. Most servers run on a thread of this process; the cut answer is checked on a bare
// responder without a socket, and the signal test starts the real program and reads its exit
// status.
class DictServe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new trvtest::TempDir();
    folder_ = new std::string(servetest::buildSmallPair(*dir_));
    catalogue_ = new Catalogue();
    std::string error;
    ASSERT_TRUE(catalogue_->load(*folder_, &error)) << error;
  }
  static void TearDownTestSuite() {
    // Deleted in the reverse order of creation, so the catalogue is gone before the directory it
    // was loaded from.
    delete catalogue_;
    delete folder_;
    delete dir_;
  }

  // A client of a server, connected and greeted.
  static void connect(DictClient &c, uint16_t port) {
    std::string error;
    // ASSERT_TRUE returns from this helper, not from the test that called it: the failure is
    // recorded, and the test goes on to its next line.
    ASSERT_TRUE(c.connect("127.0.0.1", port, &error)) << error;
  }
  static std::string ask(DictClient &c, const std::string &line) {
    std::string answer;
    // EXPECT rather than ASSERT, because ASSERT_* can stand only in a function that returns void
    // and this one returns the answer.
    EXPECT_TRUE(c.command(line, answer)) << line;
    return answer;
  }

  static trvtest::TempDir *dir_;
  static std::string *folder_;
  static Catalogue *catalogue_;
};
trvtest::TempDir *DictServe::dir_ = nullptr;
std::string *DictServe::folder_ = nullptr;
Catalogue *DictServe::catalogue_ = nullptr;

// Every line ends with CRLF, none is longer than the protocol allows, and
// no LF stands alone.
::testing::AssertionResult wellFramed(const std::string &answer) {
  // from is the start of the current line and nl its LF, so nl + 1 - from is the line's length
  // with its CRLF: for "ab\r\n" that is 3 + 1 - 0 = 4. An empty answer has no lines and passes.
  size_t from = 0;
  while (from < answer.size()) {
    const size_t nl = answer.find('\n', from);
    if (nl == std::string::npos) return ::testing::AssertionFailure() << "no line end after " << from;
    // The test for 0 comes first because an LF at the very start has no byte before it to look at.
    if (nl == 0 || answer[nl - 1] != '\r') return ::testing::AssertionFailure() << "a bare LF at " << nl;
    if (nl + 1 - from > tarvik::serve::kMaxLineBytes)
      return ::testing::AssertionFailure() << "a line of " << nl + 1 - from << " bytes";
    from = nl + 1;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(DictServe, CatalogueHasEachDictionaryByIdentifierAndSkipsOtherFiles) {
  std::vector<std::string> names;
  for (const auto &d : catalogue_->databases()) names.push_back(d.name);
  // Comparing whole vectors pins the order as well as the names: deen has to come before ende.
  EXPECT_EQ(names, (std::vector<std::string>{"deen", "ende"}));
  ASSERT_EQ(catalogue_->skipped().size(), 1u);
  EXPECT_NE(catalogue_->skipped()[0].find("junk.prc"), std::string::npos);
}

// ---- Debian's dict client ---------------------------------------------------

struct DictRun {
  int status;
  std::string out;
};

// The dict program with args (words without shell specials); output and
// errors together.
DictRun runDict(uint16_t port, const std::string &args, const trvtest::TempDir &dir) {
  const std::string out = dir.path() + "dict.out";
  // The shell parses args, which is why the wildcard case wraps its pattern in single quotes;
  // bare, the shell could expand it to file names. The > empties the file first, so a run sees
  // none of the previous run's output.
  const std::string cmd = "/usr/bin/dict -h localhost -p " + std::to_string(port) + " " + args + " >" + out + " 2>&1";
  const int r = std::system(cmd.c_str());
  // std::system gives a wait status, from which the exit code has to be unpacked. Anything but a
  // normal exit becomes -1, a status that none of the cases expects.
  return {WIFEXITED(r) ? WEXITSTATUS(r) : -1, trvtest::readFile(out)};
}

TEST_F(DictServe, DictClientDefinesMatchesAndShows) {
  // Without this check a machine that lacks the client would fail each case, with the shell's 127
  // for a command not found, instead of skipping the test.
  if (access("/usr/bin/dict", X_OK) != 0) GTEST_SKIP() << "the dict client is not installed (package dict)";
  servetest::ServerThread server(*catalogue_);
  const trvtest::TempDir scratch;
  const struct {
    const char *args;
    int status;
    std::vector<const char *> shows;
  } kCases[] = {
      {"house", 0, {"1 definition found", "[ende]", "1. Haus <neut>", "see: home"}},
      {"-d deen haus", 0, {"Haus <neut>", "house <n>"}},
      {"-d ende café", 0, {"Café <neut>"}},
      {"-m -s exact -d ende house", 0, {"ende:  house\n"}},
      {"-m -s prefix -d ende hou", 0, {"house  houseboat"}},
      {"-m -s prefix haus", 0, {"deen:  Haus  Hausboot"}},
      {"-m -s wild -d ende 'h?use*'", 0, {"house  houseboat"}},
      {"-m -s lev -d ende hoose", 0, {"hose", "house"}},
      {"-m -s lev -d ende hpuze", 20, {"No matches"}},
      {"-m -s fuzzy -d ende hpuze", 0, {"house"}},
      {"-D", 0, {"deen", "ende", "English - German"}},
      {"-S", 0, {"exact", "prefix", "wild", "lev", "fuzzy"}},
      {"-i ende", 0, {"database:    ende", "words:       8", "pair:        deen"}},
      {"-I", 0, {"tarvik dict serve", "2 databases"}},
      {"-d nope house", 39, {"not a valid database"}},
      {"-m -s nope house", 40, {"not a valid search strategy"}},
      {"-d ende zzzzqqq", 20, {"No definitions found"}},
  };
  // The misspelt words pin how far the strategies reach. "hoose" is one edit from both "hose" and
  // "house", so lev has to show the two. "hpuze" is two substitutions from "house", so lev has to
  // find nothing (status 20) while fuzzy still finds it.
  for (const auto &c : kCases) {
    const DictRun r = runDict(server.port(), c.args, scratch);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    for (const char *s : c.shows)
      EXPECT_NE(r.out.find(s), std::string::npos) << c.args << ": no '" << s << "' in\n" << r.out;
  }
}

// ---- Framing over a raw socket ------------------------------------------------

TEST_F(DictServe, GreetsWithCapabilitiesAndMessageId) {
  servetest::ServerThread server(*catalogue_);
  DictClient c;
  connect(c, server.port());
  // regex_match has to fit the whole banner, so nothing may stand before the 220 or after the
  // closing CRLF. The message id must be three dot-separated numbers, an @ and a name in angle
  // brackets.
  EXPECT_TRUE(std::regex_match(c.banner(), std::regex("220 [^ ]+ .* <mime> <[0-9]+\\.[0-9]+\\.[0-9]+@[^>]+>\r\n")))
      << c.banner();
}

TEST_F(DictServe, AnswersEachCommandWithItsCode) {
  servetest::ServerThread server(*catalogue_);
  DictClient c;
  connect(c, server.port());
  const struct {
    const char *line;
    int code;
    // A piece the answer must contain, line ends included, so that a case can pin more than one
    // line. Two matches joined by CRLF must be neighbours in that order, and a "\r\n." after the
    // last match shows that the list ends there.
    const char *holds;
  } kCases[] = {
      {"DEFINE ende house", 150, "151 \"house\" ende \"English - German"},
      {"define ENDE house", 550, ""},  // database names are exact
      {"DEFINE * house", 150, "1 definitions retrieved"},
      {"DEFINE ! haus", 150, "151 \"Haus\" deen"},
      {"DEFINE nope house", 550, "invalid database"},
      {"DEFINE ende nothing", 552, "no match"},
      {"DEFINE ende", 501, ""},
      {"DEFINE ende \"house boat\"", 552, ""},
      {"MATCH * prefix h", 152, "deen \"Haus\"\r\ndeen \"Hausboot\"\r\nende \"home\"\r\nende \"hose\"\r\n"},
      {"MATCH ende . hoose", 152, "ende \"hose\""},
      {"MATCH ende nope house", 551, "invalid strategy"},
      {"MATCH nope exact house", 550, ""},
      {"MATCH ende exact", 501, ""},
      {"SHOW DB", 110, "2 databases present\r\ndeen \"German - English"},
      {"SHOW DATABASES", 110, ""},
      {"SHOW STRAT", 111, "15 strategies available"},
      {"SHOW INFO ende", 112, "words:       8"},
      {"SHOW INFO nope", 550, ""},
      {"SHOW SERVER", 114, "tarvik dict serve test"},
      {"SHOW NOTHING", 501, ""},
      {"CLIENT test client 1.0", 250, ""},
      {"STATUS", 210, ""},
      {"HELP", 113, "DEFINE database word"},
      {"OPTION NOTHING", 503, ""},
      {"AUTH user secret", 502, ""},
      {"FROB", 500, "command not recognized"},
      {"DEFINE ende \"open", 501, ""},
      // dictd's abbreviations and strategies.
      {"D ende apple", 150, "151 \"apple\" ende"},
      {"m ende prefix hou", 152, "ende \"house\"\r\nende \"houseboat\"\r\n"},
      {"MATCH ende suffix ouse", 152, "ende \"house\"\r\n."},
      {"MATCH ende substring ouse", 152, "ende \"house\"\r\nende \"houseboat\"\r\n."},
      {"MATCH ende re ^h.*e$", 152, "ende \"home\"\r\nende \"hose\"\r\nende \"house\"\r\n."},
      {"MATCH ende regexp ^ho[ms]e$", 152, "ende \"home\"\r\nende \"hose\"\r\n."},
      {"MATCH ende re (", 501, "not a regular expression"},
      {"MATCH ende soundex hows", 152, "ende \"house\""},
      {"MATCH ende first house", 152, "ende \"house\"\r\n."},
      {"MATCH ende word house", 152, "ende \"house\"\r\n."},
      {"MATCH ende last house", 152, "ende \"house\"\r\n."},
      {"MATCH ende nprefix 1#1#hou", 152, "1 matches found\r\nende \"houseboat\"\r\n."},
      {"MATCH ende nprefix hou", 501, "SKIP#COUNT#PREFIX"},
      {"MATCH ende exact HOUSE", 152, "ende \"house\""},
      {"MATCH ende wild H?USE", 152, "ende \"house\""},
      {"MATCH ende lev HOUZE", 152, "ende \"house\""},
      {"DEFINE ende \xF0\xA0\x80\x8B", 552, ""},  // a character beyond U+FFFF that no headword has
  };
  // The cases share one connection and run in order. An answer with a line too many or too few
  // would show up in the cases after it, not just in its own.
  for (const auto &k : kCases) {
    const std::string a = ask(c, k.line);
    EXPECT_EQ(statusCode(a), k.code) << k.line << "\n" << a;
    EXPECT_NE(a.find(k.holds), std::string::npos) << k.line << "\n" << a;
    EXPECT_TRUE(wellFramed(a)) << k.line;
    // Answers with texts end with 250 ok.
    if (k.code == 150 || k.code == 152 || (k.code >= 110 && k.code <= 114)) {
      // The dot that closes the last text must stand directly before the 250. The CRLF in front of
      // the dot keeps a text line that merely ends in a dot from passing.
      EXPECT_TRUE(a.ends_with("\r\n.\r\n250 ok\r\n")) << k.line << "\n" << a;
    }
  }
  // QUIT has to be the last command on this connection, since the server hangs up after answering
  // it.
  EXPECT_EQ(ask(c, "QUIT"), "221 bye\r\n");
  EXPECT_TRUE(c.closedByServer(5000));
}

// An answer cut at --max-results says so in its status line.
TEST_F(DictServe, CutAnswersSaySo) {
  tarvik::serve::ServerCounters counters;
  tarvik::serve::ResponderSettings settings;
  settings.maxResults = 2;
  // The responder is asked directly, because the limit is one of its settings and shows in the
  // answer text itself; no server or socket is needed.
  tarvik::serve::Responder r(*catalogue_, settings, counters);
  bool quit = false;
  const std::string cut = r.answer("MATCH * prefix h", quit);
  // rfind with position 0 can match only at the start, so this tests that the answer begins with
  // the status line. The prefix "h" has at least four matches over both databases (Haus, Hausboot,
  // home, hose), so a limit of 2 has to cut.
  EXPECT_EQ(cut.rfind("152 2 matches found (more were left out: this server answers at most 2)\r\n", 0), 0u) << cut;
  // The edge of the limit: "hou" has exactly two matches in ende, house and houseboat. That fills
  // the limit of 2 without leaving anything out, so the status line must not speak of a cut.
  const std::string whole = r.answer("MATCH ende prefix hou", quit);
  EXPECT_EQ(whole.rfind("152 2 matches found\r\n", 0), 0u) << whole;
}

TEST_F(DictServe, TextIsDotStuffedAndLongLinesFitTheLimit) {
  servetest::ServerThread server(*catalogue_);
  DictClient c;
  connect(c, server.port());
  const std::string dots = ask(c, "DEFINE ende dots");
  // A text line that starts with a dot gets one more on the wire. The three dots here stand for a
  // line that opens with two, and the ".." for a line that is a single dot; the lone "." further
  // on is the end of the block.
  EXPECT_NE(dots.find("\r\n... two dots open this line\r\n..\r\nPunkte <pl>\r\n.\r\n"), std::string::npos) << dots;

  const std::string a = ask(c, "DEFINE ende long");
  ASSERT_EQ(statusCode(a), 150) << a;
  EXPECT_TRUE(wellFramed(a));
  // The cut pieces of the long line, joined, give it back.
  const size_t from = a.find("long <adj>\r\n") + 12, to = a.find("\r\nlang\r\n");
  // from lies just past the 12 bytes of "long <adj>\r\n", and to at the CRLF in front of "lang",
  // so what lies between them is the long line's pieces and the CRLFs that cut it.
  ASSERT_LT(from, to) << a;
  std::string joined = a.substr(from, to - from);
  // Only the CRLFs are taken out; a doubled dot is not undone. The comparison below therefore
  // needs a long line of which no piece starts with a dot.
  for (size_t p; (p = joined.find("\r\n")) != std::string::npos;) joined.erase(p, 2);
  EXPECT_EQ(joined, servetest::longLine());
}

TEST_F(DictServe, MimeHeadersOnceAsked) {
  servetest::ServerThread server(*catalogue_);
  DictClient c;
  connect(c, server.port());
  // The same DEFINE is asked before and after the option on one connection. The headers must be
  // missing the first time, or finding them later would not show that the option turned them on.
  EXPECT_EQ(ask(c, "DEFINE ende apple").find("Content-type"), std::string::npos);
  EXPECT_EQ(ask(c, "OPTION MIME"), "250 ok\r\n");
  const std::string a = ask(c, "DEFINE ende apple");
  // The headers belong between the 151 line and the text, with an empty line to close them; the
  // search string spans all of it to pin that order.
  EXPECT_NE(a.find("\" ende \"English - German test dictionary\"\r\nContent-type: text/plain; charset=utf-8\r\n"
                   "Content-transfer-encoding: 8bit\r\n\r\napple"),
            std::string::npos)
      << a;
}

// Bad requests are answered and the connection goes on.
TEST_F(DictServe, BadRequestsKeepTheConnection) {
  servetest::ServerThread server(*catalogue_);
  DictClient c;
  connect(c, server.port());
  // 3012 bytes before the line end, far over the limit of 1024, so the answer is 500 for the line
  // and not 552 for the word. The 1000-byte words below stay inside it: "MATCH * prefix " is 15
  // bytes, which makes 15 + 1000 + 2 = 1017 with CRLF, and they are looked up.
  const std::string longCommand = "DEFINE ende " + std::string(3000, 'x');
  // Ends at 130 bytes, which is 65 times "*a". The line is short enough, so the 501 is for the
  // pattern and not for the length.
  std::string stars;
  while (stars.size() < 130) stars += "*a";
  const struct {
    // A std::string and not a const char *, since some lines are put together from temporaries
    // whose characters would be gone after the initializer.
    std::string line;
    int code;
  } kCases[] = {
      {"DEFINE ende \xFF\xFE", 501},
      {"MATCH ende prefix \"ho\xC3\"", 501},
      {"MATCH * exact \xED\xA0\x80", 501},  // an encoded surrogate is no UTF-8
      {"MATCH * exact \xF0\xA0\x80\x8B", 552},
      {"DEFINE ende a\x01"
       "b",
       501},
      {longCommand, 500},
      {std::string(tarvik::serve::kMaxLineBytes - 2, ' '), 500},  // a blank line at the limit is answered too
      {"", 500},
      {"\xC3\x28 \xFF", 500},
      {"MATCH * wild \"" + stars + "\"", 501},
      {"DEFINE * " + std::string(1000, 'x'), 552},  // long words within the line limit are looked up
      {"MATCH * prefix " + std::string(1000, 'x'), 552},
      {"MATCH * fuzzy " + std::string(1000, 'x'), 552},
  };
  for (const auto &k : kCases) {
    std::string a;
    // ASSERT, unlike in ask(): once the connection is lost, the remaining cases would all fail for
    // that one reason.
    ASSERT_TRUE(c.command(k.line, a)) << k.line;
    EXPECT_EQ(statusCode(a), k.code) << k.line << "\n" << a;
    // A good command after each bad one shows that the bad one got exactly one answer. A second
    // one would be read here in place of the 150.
    EXPECT_EQ(statusCode(ask(c, "DEFINE ende apple")), 150) << "after " << k.line.substr(0, 40);
  }
  // A line over the limit that arrives in pieces is one 500 at its end.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(c.send(std::string(700, 'y')));
  std::string a;
  // The four sends made 2800 bytes without a line end, past the limit well before the last of
  // them. The empty command supplies the line end, and the one 500 is due now. The SHOW DB after
  // it would read a stray second 500 instead of its 110.
  ASSERT_TRUE(c.command("", a));
  EXPECT_EQ(statusCode(a), 500) << a;
  EXPECT_EQ(statusCode(ask(c, "SHOW DB")), 110);
}

TEST_F(DictServe, PipelinedCommandsAreAnsweredInOrder) {
  servetest::ServerThread server(*catalogue_);
  DictClient c;
  connect(c, server.port());
  // Four commands in one send. FROB ends with a bare LF, which has to count as a line end too, and
  // its 500 must not cost SHOW STRAT its turn.
  ASSERT_TRUE(c.send("DEFINE ende apple\r\nMATCH ende prefix hou\r\nFROB\nSHOW STRAT\r\n"));
  std::vector<int> codes;
  for (int i = 0; i < 4; ++i) {
    std::string a;
    ASSERT_TRUE(c.readAnswer(a));
    codes.push_back(statusCode(a));
  }
  EXPECT_EQ(codes, (std::vector<int>{150, 152, 500, 111}));
}

// A command sent a byte at a time is one command.
TEST_F(DictServe, SlowClientIsServed) {
  servetest::ServerThread server(*catalogue_);
  DictClient c;
  connect(c, server.port());
  for (const char ch : std::string("DEFINE ende apple\r\n")) ASSERT_TRUE(c.send(std::string(1, ch)));
  std::string a;
  ASSERT_TRUE(c.readAnswer(a));
  EXPECT_NE(a.find("Apfel <masc>"), std::string::npos) << a;
}

TEST_F(DictServe, ClientsThatVanishMidAnswerLeaveNothingBehind) {
  servetest::ServerThread server(*catalogue_);
  // Counted after the server has started, so its own descriptors are part of the baseline. Both
  // ends of the connections live in this process, so a socket left open on either side would raise
  // the count.
  const int before = trvtest::openDescriptorCount();
  for (int i = 0; i < 20; ++i) {
    const int fd = servetest::greedyClient(server.port(), 200);
    ASSERT_GE(fd, 0);
    // Takes at most 100 bytes and leaves the rest of the answers unread. Closing a TCP socket with
    // unread data normally resets the connection, so the server meets the loss while it may still
    // be writing.
    char some[100];
    (void)!recv(fd, some, sizeof some, 0);
    close(fd);
  }
  // Has to come before the count: the server closes its ends in its own time, and a connection
  // still winding down would look like a leak.
  EXPECT_TRUE(server.waitIdle());
  EXPECT_EQ(trvtest::openDescriptorCount(), before);
  DictClient c;
  connect(c, server.port());
  EXPECT_EQ(statusCode(ask(c, "DEFINE ende apple")), 150);
}

TEST_F(DictServe, TimeLimitClosesIdleAndStalledClients) {
  ServeOptions o;
  // Short, so that the test is quick; the much longer waits below leave room for a slow machine.
  o.timeout = std::chrono::milliseconds(200);
  servetest::ServerThread server(*catalogue_, o);
  DictClient idle;
  connect(idle, server.port());
  EXPECT_TRUE(idle.closedByServer(10000));
  // One that never takes its answer.
  const int fd = servetest::greedyClient(server.port(), 500);
  ASSERT_GE(fd, 0);
  // The server must go idle while fd is still open here. Closing it first would end the connection
  // from this side and show nothing about the time limit.
  EXPECT_TRUE(server.waitIdle());
  close(fd);
}

TEST_F(DictServe, ClientsOverTheCapAreTurnedAway) {
  ServeOptions o;
  o.maxClients = 2;
  servetest::ServerThread server(*catalogue_, o);
  DictClient a, b, c;
  connect(a, server.port());
  connect(b, server.port());
  // Connecting succeeds for the third client as well: it is accepted and gets a 420 in place of
  // the greeting, and after that the server closes it.
  connect(c, server.port());
  EXPECT_EQ(statusCode(c.banner()), 420) << c.banner();
  EXPECT_TRUE(c.closedByServer(5000));
  EXPECT_EQ(statusCode(ask(b, "SHOW DB")), 110);
  a.close();
  // The server notices a's close in its own time, and until it does, b and a still fill the cap
  // and d would be turned away. The ten seconds bound the wait, so a place that is never freed
  // shows up as a wrong banner for d and not as a hang.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.server().activeClients() > 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  DictClient d;
  connect(d, server.port());
  EXPECT_EQ(statusCode(d.banner()), 220) << d.banner();
}

// ---- The merged database ---------------------------------------------------------

// The lines of the answer's text blocks, sorted: what an answer says,
// whatever order it says it in.
std::vector<std::string> textLines(const std::string &answer) {
  std::vector<std::string> lines;
  std::istringstream in(answer);
  // getline takes the LF and leaves the CR, hence ".\r" for the end of a block. Lines with a
  // status code and a space are dropped, because their counts differ between one answer over all
  // databases and three separate ones: "152 4 matches found" goes. The 151 lines stay, since they
  // name the word and the database.
  for (std::string l; std::getline(in, l);)
    if (l != ".\r" && (statusCode(l) < 0 || l.size() < 4 || l[3] != ' ' || l.starts_with("151 "))) lines.push_back(l);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// "*" over two English-German dictionaries (one merged list) and the German
// side says what the databases say one by one, for every strategy.
TEST_F(DictServe, StarIsEveryDatabaseThroughTheMergedList) {
  const trvtest::TempDir dir;
  const std::string folder = dir.mkdir("three") + "/";
  for (const char *f : {"ende.prc", "deen.prc"}) std::filesystem::copy_file(*folder_ + f, folder + f);
  servetest::buildSecondEnglish(dir, folder);
  Catalogue three;
  std::string error;
  ASSERT_TRUE(three.load(folder, &error)) << error;
  ASSERT_EQ(three.pairs().size(), 2u);  // German-English alone; English-German, two dictionaries
  servetest::ServerThread server(three);
  DictClient c;
  connect(c, server.port());
  const char *kWords[] = {"house", "hou", "houseboat", "hut", "Haus", "hoose", "h?use*", "*oat", "h*t", "zzz", "boat"};
  const char *kKinds[] = {"exact", "prefix", "wild", "lev", "fuzzy"};
  for (const char *w : kWords) {
    std::vector<std::string> queries = {std::string("DEFINE * \"") + w + "\""};
    for (const char *k : kKinds) queries.push_back(std::string("MATCH * ") + k + " \"" + w + "\"");
    for (const std::string &q : queries) {
      const std::string all = ask(c, q);
      std::vector<std::string> each;
      // These must be all the databases in the folder, or the joined answers fall short of the "*"
      // answer. Duplicates are kept on both sides, so a line given once too often fails as well.
      for (const char *db : {"deen", "ende", "enx"}) {
        // The first " * " is the database's place. The words are quoted, so a star in one is not
        // mistaken for it: MATCH * wild "*oat" becomes MATCH enx wild "*oat".
        std::string one = q;
        one.replace(one.find(" * "), 3, std::string(" ") + db + " ");
        for (const std::string &l : textLines(ask(c, one))) each.push_back(l);
      }
      std::sort(each.begin(), each.end());
      EXPECT_EQ(textLines(all), each) << q << "\n" << all;
    }
  }
  // One headword of two dictionaries: a definition from each, and a line each.
  const std::string house = ask(c, "DEFINE * house");
  EXPECT_NE(house.find("151 \"house\" ende "), std::string::npos) << house;
  EXPECT_NE(house.find("151 \"house\" enx \"English - German, second\"\r\nhouse <n>\r\nHaus <neut> (the second"),
            std::string::npos)
      << house;
  EXPECT_NE(ask(c, "MATCH * exact house").find("ende \"house\"\r\nenx \"house\"\r\n"), std::string::npos);
  // The fuzzy answer over the merged list is one list, nearest first.
  const std::string near = ask(c, "MATCH * fuzzy huose");
  // "huose" is "house" with two letters swapped, and "hut" is further away. A "house" missing from
  // the answer fails too, since find then gives npos, the largest value.
  EXPECT_LT(near.find("enx \"house\""), near.find("enx \"hut\"")) << near;
}

// ---- Many clients at once ----------------------------------------------------------

// Every answer of clients working at once equals the answer one client gets
// from a responder of its own in this process.
TEST_F(DictServe, ConcurrentClientsGetTheAnswersOfOneAlone) {
  std::vector<std::string> queries;
  for (const char *w : {"apple", "house", "hou", "h?use*", "haus", "long", "dots", "zzz", "café", "hose"}) {
    const std::string word = std::string("\"") + w + "\"";
    for (const char *db : {"ende", "deen", "*", "!"}) {
      queries.push_back(std::string("DEFINE ") + db + " " + word);
      for (const char *s : {"exact", "prefix", "wild", "lev", "fuzzy"})
        queries.push_back(std::string("MATCH ") + db + " " + s + " " + word);
    }
  }
  queries.push_back("SHOW DB");
  queries.push_back("SHOW INFO deen");
  tarvik::serve::ServerCounters counters;
  tarvik::serve::ResponderSettings settings;
  // The text the threaded server shows in its SHOW SERVER answer, so that both sides are set up
  // alike.
  settings.version = "test";
  tarvik::serve::Responder alone(*catalogue_, settings, counters);
  std::map<std::string, std::string> expected;
  for (const std::string &q : queries) {
    bool quit = false;
    // Each query has its entry before the first thread starts, so the lookup in the clients finds
    // its key and inserts nothing.
    expected[q] = alone.answer(q, quit);
  }

  servetest::ServerThread server(*catalogue_);
  constexpr int kClients = 16, kQueries = 150;
  // failed counts clients that gave up, at most once each, because a lost connection ends that
  // client's loop; wrong counts single answers. Both are read only after the joins.
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t)
    clients.emplace_back([&, t] {
      DictClient c;
      if (!c.connect("127.0.0.1", server.port())) return void(++failed);
      for (int i = 0; i < kQueries; ++i) {
        // Spreads the clients over the list so that different queries meet. There are 10 words * 4
        // databases * 6 commands + 2 = 242 queries. 31 shares no factor with 242, so a client's
        // 150 steps hit 150 different ones. 7919 % 242 is 175, which also shares none, so the 16
        // clients start at 16 different places.
        const std::string &q = queries[(size_t(t) * 7919 + size_t(i) * 31) % queries.size()];
        std::string a;
        if (!c.command(q, a)) return void(++failed);
        if (a != expected[q]) ++wrong;
      }
    });
  for (std::thread &t : clients) t.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(server.waitIdle());
}

// ---- The program and its signals ------------------------------------------------------

TEST_F(DictServe, ProgramStopsCleanlyOnSigterm) {
  servetest::ServeProgram program(*folder_);
  ASSERT_TRUE(program.listening()) << "the program said: " << program.said();
  DictClient c;
  connect(c, program.port());
  // A full exchange before the signal makes sure the server is already serving this connection
  // when the stop comes.
  EXPECT_EQ(statusCode(ask(c, "DEFINE ende house")), 150);
  program.signal(SIGTERM);
  std::string line;
  // The farewell is optional: the connection may close without a line, but if one comes it must be
  // the 421.
  if (c.readLine(line)) {
    EXPECT_EQ(statusCode(line), 421) << line;
  }
  EXPECT_TRUE(c.closedByServer(10000));
  const int status = program.wait();
  // Both parts are needed: a program killed by SIGTERM has no exit code, and WIFEXITED tells that
  // from an orderly end with status 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
