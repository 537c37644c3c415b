// The pronunciation of Chinese words on the web page, on the whole of
// CC-CEDICT and its syllable base (the cedict tests' fixture, made in the
// normal build once scripts/setup.sh has fetched the data; elsewhere this
// skips): a word in characters is spoken by its reading, pinyin as it
// stands, byte for byte what `tarvik sound say --dict` writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/testsupport/TestSupport.h"
#include "tools/web/Web.h"

namespace {

using tarvik::web::Handler;
using tarvik::web::Shelf;

const std::string kData = TARVIK_CEDICT_DATA;

TEST(WebChinese, WordsInCharactersSpeakTheirReading) {
  if (trvtest::readFile(kData + "zhen.prc").empty() || trvtest::readFile(kData + "cmn.prc").empty())
    GTEST_SKIP() << "no CC-CEDICT data in " << kData << " (scripts/setup.sh fetches it; normal build only)";
  Shelf shelf;
  ASSERT_TRUE(shelf.addFolder(kData).ok());
  ASSERT_TRUE(shelf.finish().ok());
  const Handler h(shelf);
  const auto define = nlohmann::json::parse(h.handle({"GET", "/api/define?q=%E4%BD%A0%E5%A5%BD", {}}).body);
  ASSERT_FALSE(define["about"].empty());
  EXPECT_EQ(define["about"][0]["sound"], "/api/sound?lang=chin&word=%E4%BD%A0%E5%A5%BD");

  trvtest::TempDir tmp;
  const trvtest::ProgramRun say = trvtest::runProgram(
      TARVIK_PROGRAM, {"sound", "say", "--dict", kData + "zhen.prc", kData + "cmn.prc", "你好", "-o", tmp.path() + "w.wav"});
  ASSERT_EQ(say.status, 0) << say.err;
  const std::string expected = trvtest::readFile(tmp.path() + "w.wav");
  for (const char *target : {"/api/sound?lang=chin&word=%E4%BD%A0%E5%A5%BD", "/api/sound?lang=chin&word=ni3+hao3",
                             "/api/sound?base=cmn&word=n%C7%90+h%C7%8Eo"}) {
    const tarvik::web::Response r = h.handle({"GET", target, {}});
    ASSERT_EQ(r.status, 200) << target << ": " << r.body;
    EXPECT_EQ(r.body, expected) << target;
  }
}

}  // namespace
