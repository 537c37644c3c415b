// tarvik sound info: what a base says about itself.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarvik/container.h"
#include "sound/SoundFormat.h"
#include "tarvik/errors.h"
#include "tools/tarvik/Cli.h"
#include "tools/tarvik/JsonOut.h"
#include "tools/tarvik/SoundBase.h"

namespace tarvik {

namespace {

namespace format = trv::sound::format;
namespace head = format::head;  // the fields no getter reports

// Pads to a fixed column so the values line up. resize also cuts, so a label must stay under 20
// characters with its colon: "words per resource:" has 19 and keeps just one space before its
// value.
std::string line(const char *label, const std::string &value) {
  std::string l = std::string(label) + ":";
  l.resize(20, ' ');
  return l + value + "\n";
}

std::string hex32(uint32_t v) {
  char buf[16];
  // The text takes ten characters and a terminating zero, so it fits buf; 0x1A2B gives
  // "0x00001A2B".
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// A four-byte code as its letters (first letter in the lowest byte).
std::string codeText(uint32_t code) {
  // Shifts give the same order on a host of either byte order: 0x6D726567 becomes 67 65 72 6D,
  // which reads "germ".
  const uint8_t bytes[4] = {uint8_t(code), uint8_t(code >> 8), uint8_t(code >> 16), uint8_t(code >> 24)};
  return printableBytes(bytes, 4);
}

// A header text through its getter; the getter's field is 64 bytes.
std::string headerText(GlobalContext *ctx, int (*getter)(GlobalContext *, const char **)) {
  const char *text = nullptr;
  // A getter that fails or hands back no text gives an empty value, so one absent header text does
  // not end the run.
  if (getter(ctx, &text) != 0 || text == nullptr) return "";
  // The length is bounded because a text that fills its whole field has no terminating zero to
  // stop at.
  return printableBytes(reinterpret_cast<const uint8_t *>(text), strnlen(text, format::kHeaderTextSize));
}

// The language codes of "LANG" 0, 1, ... up to the first that is missing,
// as the engine's name getters search them.
std::vector<uint32_t> localisedLanguages(GlobalContext *ctx) {
  std::vector<uint32_t> codes;
  // A gap ends the list: with resources 0, 1 and 3 only the codes of 0 and 1 are returned.
  for (int i = 0; i < 0x10000; ++i) {
    ResourceHandle res{};
    if (trvGetResource(&res, ctx->database, format::kLang, i) != 0) break;
    uint32_t code = 0;
    // The length is tested before each byte, so a resource that ends inside the code leaves the
    // missing high bytes zero instead of being read past its end.
    for (uint32_t k = 0; k < 4 && format::lang::kCode + k < res.length; ++k)
      code |= uint32_t(res.data[format::lang::kCode + k]) << (8 * k);
    // The code is already copied out here, and nothing reads res.data after the close. The break
    // above needs no close, since no resource was opened.
    trvCloseResource(&res);
    codes.push_back(code);
  }
  return codes;
}

// Collects the whole answer in memory and writes it once at the end, so an exception on the way
// leaves no partial answer on standard output.
int runInfo(const Args &args) {
  if (args.operands().size() != 1) throw UsageError(args.operands().empty() ? "missing BASE" : "too many operands");
  const bool asJson = args.has("json");
  SoundBase base(args.operands()[0]);
  GlobalContext *ctx = base.ctx();

  // Every field goes to both forms; only one is printed.
  std::string out;
  json j;
  // One label serves both forms: "sample rate" is printed as it stands and becomes the key
  // "sample_rate". Text and value are passed apart so that the text can carry a unit or a remark,
  // as in "22050 Hz", while the JSON value stays a bare 22050.
  const auto add = [&](const char *label, const std::string &text, const json &value) {
    out += line(label, text);
    std::string key(label);
    std::replace(key.begin(), key.end(), ' ', '_');
    j[key] = value;
  };
  const auto addText = [&](const char *label, const std::string &text) { add(label, text, text); };
  // A signed 64-bit parameter holds every 32-bit field, signed or unsigned, without changing its
  // value.
  const auto addNumber = [&](const char *label, int64_t n, const std::string &suffix = "") {
    add(label, std::to_string(n) + suffix, n);
  };
  addText("file", base.path().file());
  addText("identifier", base.path().id);
  addNumber("format version", base.header32(head::kVersion));
  addNumber("words", base.wordCount());
  // Bypasses add because the two forms differ: the text appends the Chinese remark to the code,
  // while JSON keeps the code alone and has a separate boolean.
  out += line("language", codeText(base.language()) + (base.chinese() ? " (Chinese syllables)" : ""));
  j["language"] = codeText(base.language());
  j["chinese"] = base.chinese();
  addNumber("sample rate", base.header16(head::kSampleRate), " Hz");
  const uint8_t quality = base.header8(head::kQuality);
  // A frame length of 0 marks a quality value that belongs to no class. The text then says so, and
  // "frame_bytes" below is 0.
  addNumber("quality", quality,
            format::frameLength(quality) != 0
                ? " (" + std::to_string(format::frameLength(quality)) + " bytes a frame)"
                : " (not a quality class)");
  j["frame_bytes"] = format::frameLength(quality);
  const uint8_t perWave = base.header8(head::kWordsPerWave);
  // Zero has its own meaning and is explained in the text; the JSON form keeps the plain number.
  add("words per resource", perWave == 0 ? "0 (one recording a resource)" : std::to_string(perWave), perWave);
  add("key word", hex32(base.header32(head::kKeyWord)), base.header32(head::kKeyWord));
  const uint32_t aux = base.header32(head::kAuxCode);
  // Zero stands for no code and becomes null in JSON. Otherwise the text shows letters and
  // hexadecimal, while JSON gets the letters only.
  add("aux code", aux == 0 ? "none" : codeText(aux) + " (" + hex32(aux) + ")",
      aux == 0 ? json(nullptr) : json(codeText(aux)));
  addNumber("header byte 16", base.header8(head::kHeaderByte16));
  addText("author", headerText(ctx, sSoundGetAuthor));
  addText("author web", headerText(ctx, sSoundGetAuthorWeb));
  addText("quality text", headerText(ctx, sSoundGetQualityText));
  addText("marketing name", headerText(ctx, sSoundGetMarketingName));
  addText("size name", headerText(ctx, sSoundGetSizeName));
  addText("quality name", headerText(ctx, sSoundGetQualityName));
  addText("language name", headerText(ctx, sSoundGetLanguageName));

  // The version record has three outcomes: its bytes, "none" (null in JSON) when the base has no
  // such resource, or the description of another error. None of them stops the report, so the
  // names below are still printed.
  uint8_t version[8] = {};
  const int code = sSoundGetSoundVersion(ctx, version);
  if (code == 0) {
    std::string hex;
    json bytes = json::array();
    for (const uint8_t b : version) {
      char buf[4];
      // The size is exact: an optional space, two digits and the terminating zero. hex is empty
      // only for the first byte, so 01 0A is joined as "01 0A" with no leading space.
      std::snprintf(buf, sizeof buf, "%s%02X", hex.empty() ? "" : " ", b);
      hex += buf;
      bytes.push_back(b);
    }
    add("version record", hex, bytes);
  } else if (code == kTrvErrNoResource) {
    add("version record", "none", nullptr);
  } else {
    add("version record", describeCode(code), describeCode(code));
  }

  const std::vector<uint32_t> languages = localisedLanguages(ctx);
  // The count goes to the text form only; in JSON the length of the array gives it.
  out += line("localised names", std::to_string(languages.size()));
  json names = json::array();
  for (const uint32_t lang : languages) {
    // Both buffers are zeroed anew for each language. The getters' results are not tested, so one
    // that writes nothing yields an empty name, not the name of the language before.
    uint16_t marketing[TRV_SOUND_NAME_UNITS] = {}, language[TRV_SOUND_NAME_UNITS] = {};
    sSoundGetUnicodeMarketingName(ctx, lang, nullptr, marketing);
    sSoundGetUnicodeLanguageName(ctx, lang, nullptr, language);
    out += "  " + codeText(lang) + "  \"" + printableUtf8(marketing) + "\"  \"" + printableUtf8(language) + "\"\n";
    names.push_back(json{{"language", codeText(lang)},
                         {"marketing_name", printableUtf8(marketing)},
                         {"language_name", printableUtf8(language)}});
  }
  j["localised_names"] = names;
  writeOut(asJson ? dumpLine(j) : out);
  return 0;
}

// The last field tells whether the option takes a value; --json is a mere switch, read with has().
constexpr OptionSpec kInfoOptions[] = {{"json", 'j', false}};

}  // namespace

// main.cpp lists the name and summary in the area's help, parses the arguments against
// kInfoOptions, and prints the long text for --help without calling runInfo.
const Command kInfoCommand{
    "info", "print a base's header, word count, version and names",
    "usage: tarvik sound info [--json] BASE\n"
    "\n"
    "Prints what the sound base BASE says about itself, one field a line\n"
    "(\"label:\" padded to 20 columns, then the value): file, identifier,\n"
    "format version, words, language, sample rate, quality (with its coded\n"
    "frame length), words per resource, key word, aux code, header byte 16,\n"
    "the seven header texts (author, author web, quality text, marketing\n"
    "name, size name, quality name, language name), the version record as\n"
    "eight hexadecimal bytes (\"none\" when the base has none) and the number\n"
    "of localised names, followed by one line per localised language:\n"
    "\n"
    "  germ  \"Englisches Beispiel\"  \"Englisch\"\n"
    "\n"
    "giving the language code, the marketing name and the language name in\n"
    "that language. Control characters in texts are shown as \"?\".\n"
    "\n"
    "options:\n"
    "  -j, --json   one JSON object: the labels as keys (spaces as \"_\"), numbers\n"
    "               as numbers, \"chinese\" and \"frame_bytes\" besides, the\n"
    "               version record as eight numbers (null when none) and\n"
    "               \"localised_names\" as [{\"language\", \"marketing_name\",\n"
    "               \"language_name\"}...]\n"
    "\n"
    "Exit status: 0, 1 when the base cannot be read, 2 for a bad command line,\n"
    "4 when the base is damaged.\n",
    kInfoOptions, runInfo};

}  // namespace tarvik
