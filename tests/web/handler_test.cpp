// The web handler without a socket: what it refuses, what it serves, and
// that its answers are those of `tarvik dict --json` and `tarvik sound say`.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/testsupport/TestSupport.h"
#include "tools/web/Web.h"

namespace {

using json = nlohmann::ordered_json;
using tarvik::web::Handler;
using tarvik::web::Request;
using tarvik::web::Response;
using tarvik::web::Shelf;

const std::string kData = TARVIK_WEB_DATA;
const std::string kShelf = kData + "shelf/";

// Loaded once and closed at exit: a shelf left open holds the sound bases'
// blocks in the engine's packed records, which the leak checker cannot see.
const Shelf &shelf() {
  static Shelf s;
  static const bool loaded = [] {
    EXPECT_TRUE(s.addFolder(kShelf).ok());
    EXPECT_TRUE(s.finish().ok());
    return true;
  }();
  (void)loaded;
  return s;
}

const Handler &handler() {
  static const Handler h(shelf());
  return h;
}

Response get(const std::string &target, std::vector<std::pair<std::string, std::string>> headers = {}) {
  return handler().handle({"GET", target, std::move(headers)});
}

json getJson(const std::string &target) {
  const Response r = get(target);
  EXPECT_EQ(r.status, 200) << target << ": " << r.body;
  EXPECT_EQ(r.contentType, "application/json; charset=utf-8") << target;
  return json::parse(r.body);
}

// What the command-line tool prints for the same question, parsed.
json cli(const std::vector<std::string> &args) {
  std::vector<std::string> all = {"dict"};
  all.insert(all.end(), args.begin(), args.end());
  const trvtest::ProgramRun r = trvtest::runProgram(TARVIK_PROGRAM, all);
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
  return json::parse(r.out);
}

std::string encoded(const std::string &text) {
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += char(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

TEST(WebHandler, RefusesWhatIsNotAPlainRequest) {
  struct Case {
    const char *name;
    Request request;
    int status;
  };
  const std::vector<std::pair<std::string, std::string>> many(65, {"X-A", "b"});
  const Case cases[] = {
      {"a parent folder", {"GET", "/../etc/passwd", {}}, 400},
      {"a parent folder inside", {"GET", "/api/../index.html", {}}, 400},
      {"encoded dots", {"GET", "/%2e%2e/etc/passwd", {}}, 400},
      {"an encoded slash", {"GET", "/api%2fdefine?q=house", {}}, 400},
      {"an empty segment", {"GET", "//etc/passwd", {}}, 400},
      {"a backslash", {"GET", "/a\\b", {}}, 400},
      {"no leading slash", {"GET", "index.html", {}}, 400},
      {"a file of the machine", {"GET", "/etc/passwd", {}}, 404},
      {"an unknown API", {"GET", "/api/nothing", {}}, 404},
      {"another method", {"POST", "/api/define?q=house", {}}, 405},
      {"too many headers", {"GET", "/", many}, 431},
      {"a target too long", {"GET", "/api/define?q=" + std::string(5000, 'a'), {}}, 414},
      {"a body", {"GET", "/api/define?q=house", {{"Content-Length", "12"}}}, 413},
      {"a byte that is not UTF-8", {"GET", "/api/define?q=%FF", {}}, 400},
      {"an overlong slash", {"GET", "/api/define?q=%C0%AF", {}}, 400},
      {"an encoded surrogate", {"GET", "/api/complete?q=%ED%A0%80", {}}, 400},
      {"a cut sequence", {"GET", "/api/match?q=h%C3", {}}, 400},
      {"a zero byte", {"GET", "/api/define?q=a%00b", {}}, 400},
      {"a control character", {"GET", "/api/define?q=a%0Ab", {}}, 400},
      {"bad UTF-8 in a name", {"GET", "/api/define?%FF=1&q=house", {}}, 400},
      {"a value too long", {"GET", "/api/define?q=" + std::string(1100, 'a'), {}}, 400},
      {"no word", {"GET", "/api/define", {}}, 400},
      {"an unknown strategy", {"GET", "/api/match?q=h*&s=nope", {}}, 400},
      {"a count of none", {"GET", "/api/complete?q=h&n=0", {}}, 400},
      {"a count that is no number", {"GET", "/api/complete?q=h&n=-1", {}}, 400},
      {"a sound base that is not there", {"GET", "/api/sound?base=xx&word=hello", {}}, 404},
      {"a word no base holds", {"GET", "/api/sound?lang=engl&word=home", {}}, 404},
      {"a language without a base", {"GET", "/api/sound?lang=germ&word=hello", {}}, 404},
  };
  for (const Case &c : cases) {
    const Response r = handler().handle(c.request);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    // The API answers in JSON, the rest with a page; no file of the machine is read.
    if (r.contentType.starts_with("application/json")) {
      EXPECT_TRUE(json::parse(r.body).contains("error")) << c.name;
    } else {
      EXPECT_EQ(r.contentType, "text/html; charset=utf-8") << c.name;
      EXPECT_EQ(r.body.find("root:"), std::string::npos) << c.name;
    }
  }
}

// A server on loopback answers only to its loopback names, so that a page of
// another site whose name is rebound to 127.0.0.1 cannot read the API.
TEST(WebHandler, OnLoopbackAnswersOnlyToLoopbackNames) {
  tarvik::web::HandlerOptions o;
  o.loopbackHostsOnly = true;
  const Handler local(shelf(), o);
  const struct {
    const char *host;
    int status;
  } cases[] = {{"127.0.0.1:8080", 200}, {"localhost", 200}, {"LocalHost:80", 200}, {"[::1]:8080", 200},
               {"127.1.2.3", 200},      {"evil.example:8080", 421}, {"10.0.0.1", 421},  {"[::2]", 421},
               {"127.0.0.1.evil.example", 421}};
  for (const auto &c : cases)
    EXPECT_EQ(local.handle({"GET", "/api/define?q=house", {{"Host", c.host}}}).status, c.status) << c.host;
  EXPECT_EQ(local.handle({"GET", "/api/define?q=house", {}}).status, 200) << "no Host field";
  EXPECT_EQ(handler().handle({"GET", "/api/define?q=house", {{"Host", "evil.example"}}}).status, 200)
      << "a server on every interface answers to any name";
  EXPECT_TRUE(tarvik::web::isLoopback("127.0.0.1") && tarvik::web::isLoopback("::1"));
  EXPECT_FALSE(tarvik::web::isLoopback("0.0.0.0") || tarvik::web::isLoopback("::"));
}

TEST(WebHandler, ServesThePageWithItsSafetyHeaders) {
  for (const char *path : {"/", "/index.html", "/app.js", "/style.css"}) {
    const Response r = get(path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_FALSE(r.body.empty()) << path;
    bool policy = false;
    for (const auto &[name, value] : r.headers)
      policy = policy || (name == "Content-Security-Policy" && value.find("script-src 'self'") != std::string::npos);
    EXPECT_TRUE(policy) << path;
  }
  EXPECT_NE(get("/").body.find("<script src=\"/app.js\""), std::string::npos);
  EXPECT_EQ(get("/?q=house").body, get("/").body);  // every query is the same page
  EXPECT_EQ(get("/app.js").contentType, "text/javascript; charset=utf-8");
  const Response head = handler().handle({"HEAD", "/", {}});
  EXPECT_EQ(head.status, 200);
}

// The answers of the API are those of the command-line tool over the same
// folder, object for object.
TEST(WebHandler, AnswersAsTheCommandLineTool) {
  for (const std::string word : {"house", "Hello", "hello!", "home", "script", "nothing", "good morning"}) {
    const json web = getJson("/api/define?q=" + encoded(word));
    EXPECT_EQ(web["articles"], cli({"lookup", "--json", "-d", kShelf, word})) << word;
    EXPECT_EQ(web["articles"].size(), web["about"].size()) << word;
  }
  struct MatchCase {
    const char *strategy, *query;
  };
  const MatchCase matches[] = {{"wild", "hou*"}, {"prefix", "ho"},   {"suffix", "work"}, {"substring", "ous"},
                               {"lev", "hause"}, {"fuzzy", "hosue"}, {"re", "^h.*e$"}, {"exact", "hello"}};
  for (const MatchCase &m : matches) {
    const json web = getJson(std::string("/api/match?s=") + m.strategy + "&q=" + encoded(m.query));
    EXPECT_EQ(web["matches"], cli({"match", "--json", "-d", kShelf, "-s", m.strategy, m.query})) << m.strategy;
    EXPECT_FALSE(web["matches"].empty()) << m.strategy;
  }
  const json completions = getJson("/api/complete?n=3&q=hou");
  EXPECT_EQ(completions["words"], cli({"match", "--json", "-d", kShelf, "-s", "prefix", "--count", "3", "hou"}));
  EXPECT_EQ(completions["words"].size(), 3u);
  EXPECT_TRUE(completions["truncated"].get<bool>());
  EXPECT_EQ(getJson("/api/complete?q=")["words"], json::array());
}

TEST(WebHandler, SuggestsWordsAndMarksSounds) {
  const json missing = getJson("/api/define?q=necesary");
  EXPECT_TRUE(missing["articles"].empty());
  ASSERT_FALSE(missing["suggestions"].empty());
  EXPECT_EQ(missing["suggestions"][0], "necessary");

  // house is in the sound base, home is not; both dictionaries' hello are.
  const json house = getJson("/api/define?q=house");
  ASSERT_FALSE(house["about"].empty());
  EXPECT_EQ(house["about"][0]["sound"], "/api/sound?lang=engl&word=house");
  EXPECT_EQ(house["about"][0]["reach"], "exact");
  EXPECT_TRUE(getJson("/api/define?q=home")["about"][0]["sound"].is_null());

  const json shelfInfo = getJson("/api/dictionaries");
  EXPECT_EQ(shelfInfo["dictionaries"].size(), 2u);
  EXPECT_EQ(shelfInfo["sounds"].size(), 1u);
  EXPECT_EQ(shelfInfo["sounds"][0]["language"], "engl");
  EXPECT_TRUE(shelfInfo["problems"].empty());
  EXPECT_EQ(shelfInfo["styles"]["12"], "link");
}

// The recording is the file `tarvik sound say` writes, byte for byte.
TEST(WebHandler, SoundIsTheRecordingSayWrites) {
  trvtest::TempDir tmp;
  for (const std::string word : {"hello", "house"}) {
    const trvtest::ProgramRun say =
        trvtest::runProgram(TARVIK_PROGRAM, {"sound", "say", kShelf + "engl.prc", word, "-o", tmp.path() + word + ".wav"});
    ASSERT_EQ(say.status, 0) << say.err;
    for (const std::string &target : {"/api/sound?lang=engl&word=" + word, "/api/sound?base=engl&word=" + word}) {
      const Response r = get(target);
      ASSERT_EQ(r.status, 200) << target << ": " << r.body;
      EXPECT_EQ(r.contentType, "audio/wav");
      EXPECT_EQ(r.body, trvtest::readFile(tmp.path() + word + ".wav")) << target;
    }
  }
  // As the base looks words up: case and marks aside.
  EXPECT_EQ(get("/api/sound?lang=engl&word=Hello%21").body, get("/api/sound?lang=engl&word=hello").body);
}

// A folder with damaged files: they are passed over and named, and the page
// says so; a recording that decodes to nothing is damage too.
TEST(WebHandler, NamesDamagedFiles) {
  Shelf damaged;
  ASSERT_TRUE(damaged.addFolder(kData + "damaged").ok());
  ASSERT_TRUE(damaged.finish().ok());
  ASSERT_EQ(damaged.problems().size(), 2u);
  for (const std::string &p : damaged.problems()) EXPECT_NE(p.find("damaged"), std::string::npos) << p;
  EXPECT_TRUE(damaged.catalogue().dictionaries().empty());
  EXPECT_TRUE(damaged.sounds().empty());
  const Handler h(damaged);
  const Response r = h.handle({"GET", "/api/dictionaries", {}});
  EXPECT_EQ(json::parse(r.body)["problems"].size(), 2u);
  EXPECT_FALSE(Shelf().addFolder(kData + "no such folder").ok());

  // A base whose recordings are lost opens, finds its words, and says it is
  // damaged when one is asked for, rather than sending silence.
  Shelf wiped;
  ASSERT_TRUE(wiped.addFolder(kData + "wiped").ok());
  ASSERT_TRUE(wiped.finish().ok());
  ASSERT_EQ(wiped.sounds().size(), 1u);
  const Response silent = Handler(wiped).handle({"GET", "/api/sound?lang=engl&word=hello", {}});
  EXPECT_EQ(silent.status, 500);
  EXPECT_EQ(json::parse(silent.body)["damaged"], true) << silent.body;
}

}  // namespace
