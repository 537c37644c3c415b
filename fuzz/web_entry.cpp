// The web page's request handling: the input is a request as text — the
// method, a space, the target, then header lines "name: value" — handed to
// the handler over a small shelf (an English-German pair and a sound base
// of tones, made once), as the server hands it every request. Checks: a
// status of 200 to 599 with a content type; a JSON body that parses, with
// "error" in it when the status says one; a recording that is a whole WAV
// file.
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "fuzz/WebRequests.h"
#include "tools/dictc/DictCompiler.h"
#include "tools/soundbase/SoundBaseCompiler.h"
#include "tools/web/Web.h"

namespace trvfuzz {

namespace {

namespace dictc = trvtools::dictc;
using tarvik::web::Handler;
using tarvik::web::Request;
using tarvik::web::Response;
using tarvik::web::Shelf;

Request requestOf(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  Request request;
  const size_t space = text.find(' '), end = text.find('\n');
  request.method = std::string(text.substr(0, std::min(space, end)));
  if (space < end) request.target = std::string(text.substr(space + 1, end == std::string_view::npos ? end : end - space - 1));
  for (size_t at = end; at != std::string_view::npos && at < text.size();) {
    const size_t next = text.find('\n', at + 1);
    const std::string_view line = text.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    const size_t colon = line.find(':');
    request.headers.emplace_back(std::string(line.substr(0, colon)),
                                 colon == std::string_view::npos ? "" : std::string(line.substr(colon + 1)));
    at = next;
  }
  return request;
}

// The shelf and its handler, made once and closed at exit (the engine's
// records hold their blocks at addresses a leak checker cannot follow).
struct Served {
  Shelf shelf;
  std::unique_ptr<Handler> handler;
};

const Handler &handler() {
  static const std::unique_ptr<Served> served = [] {
    const KeptAllocations kept;
    dictc::DictSource en, de;
    en.id = "ende", en.language = "engl", en.unicode = true, en.fullName = "English - German";
    de.id = "deen", de.language = "germ", de.unicode = true, de.fullName = "German - English";
    en.styles = {dictc::DictStyle::coded(3), dictc::DictStyle::linkTo(12, dictc::LinkKind::kSameDict)};
    for (const char *w : {"house", "houseboat", "home", "hello", "Hello!", "script"})
      en.entries.push_back({w, {dictc::DictPiece{3, std::string(w) + " <b>&amp;</b>\n"}, {12, "home"}}, std::nullopt, ""});
    for (const char *w : {"Haus", "Heim", "Straße", "東京"})
      de.entries.push_back({w, {dictc::DictPiece{3, "house"}}, std::nullopt, ""});
    dictc::DictOptions o;
    o.wordList = true;
    dictc::DictBuild build;
    std::string error;
    const std::string folder = scratchFolder() + "shelf/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!dictc::compilePair(en, de, o, build, &error) || !dictc::writeDictionaries(folder, build, &error))
      fail(error.c_str(), __FILE__, __LINE__);
    std::vector<trvtools::SoundWord> words{{"hello", trvtools::makeTone(20 * 320, 440.0, 8000.0)},
                                           {"house", trvtools::makeTone(10 * 320, 330.0, 8000.0)}};
    if (!trvtools::writeSoundBase(folder, trvtools::identifier("engl"), words, {}, &error))
      fail(error.c_str(), __FILE__, __LINE__);
    auto made = std::make_unique<Served>();
    if (!made->shelf.addFolder(folder).ok() || !made->shelf.finish().ok()) fail("the shelf", __FILE__, __LINE__);
    made->handler = std::make_unique<Handler>(made->shelf);
    // The handler keeps a pool of sessions, each opening dictionaries as it
    // first needs them: every seed once opens what a request may keep.
    for (const char *r : kWebRequests)
      made->handler->handle(requestOf(reinterpret_cast<const uint8_t *>(r), std::strlen(r)));
    return made;
  }();
  return *served->handler;
}

}  // namespace

int fuzzOne(const uint8_t *data, size_t size) {
  const Request request = requestOf(data, size);
  const Response r = handler().handle(request);
  FUZZ_CHECK(r.status >= 200 && r.status <= 599);
  FUZZ_CHECK(!r.contentType.empty());
  if (r.contentType.rfind("application/json", 0) == 0 && !r.body.empty()) {
    const nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
    FUZZ_CHECK(!j.is_discarded());
    if (r.status >= 400) FUZZ_CHECK(j.is_object() && j.contains("error"));
  }
  if (r.contentType == "audio/wav" && r.status == 200) {
    FUZZ_CHECK(r.body.size() >= 44 && r.body.compare(0, 4, "RIFF") == 0 && r.body.compare(8, 4, "WAVE") == 0);
    const auto le32 = [&](size_t at) {
      return uint32_t(uint8_t(r.body[at])) | uint32_t(uint8_t(r.body[at + 1])) << 8 |
             uint32_t(uint8_t(r.body[at + 2])) << 16 | uint32_t(uint8_t(r.body[at + 3])) << 24;
    };
    FUZZ_CHECK(le32(40) == r.body.size() - 44);
  }
  return 0;
}

}  // namespace trvfuzz
