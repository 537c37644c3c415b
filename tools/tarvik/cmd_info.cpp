// tarvik sound info: what a base says about itself.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarvik/container.h"
#include "sound/SoundFormat.h"
#include "tarvik/errors.h"
#include "tools/tarvik/Cli.h"
#include "tools/tarvik/SoundBase.h"

namespace tarvik {

namespace {

namespace format = trv::sound::format;
namespace head = format::head;  // the fields no getter reports

std::string line(const char *label, const std::string &value) {
  std::string l = std::string(label) + ":";
  l.resize(20, ' ');
  return l + value + "\n";
}

std::string hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// A four-byte code as its letters (first letter in the lowest byte).
std::string codeText(uint32_t code) {
  const uint8_t bytes[4] = {uint8_t(code), uint8_t(code >> 8), uint8_t(code >> 16), uint8_t(code >> 24)};
  return printableBytes(bytes, 4);
}

// A header text through its getter; the getter's field is 64 bytes.
std::string headerText(GlobalContext *ctx, int (*getter)(GlobalContext *, const char **)) {
  const char *text = nullptr;
  if (getter(ctx, &text) != 0 || text == nullptr) return "";
  return printableBytes(reinterpret_cast<const uint8_t *>(text), strnlen(text, format::kHeaderTextSize));
}

// The language codes of "LANG" 0, 1, ... up to the first that is missing,
// as the engine's name getters search them.
std::vector<uint32_t> localisedLanguages(GlobalContext *ctx) {
  std::vector<uint32_t> codes;
  for (int i = 0; i < 0x10000; ++i) {
    ResourceHandle res{};
    if (trvGetResource(&res, ctx->database, format::kLang, i) != 0) break;
    uint32_t code = 0;
    for (uint32_t k = 0; k < 4 && format::lang::kCode + k < res.length; ++k)
      code |= uint32_t(res.data[format::lang::kCode + k]) << (8 * k);
    trvCloseResource(&res);
    codes.push_back(code);
  }
  return codes;
}

int runInfo(const Args &args) {
  if (args.operands().size() != 1) throw UsageError(args.operands().empty() ? "missing BASE" : "too many operands");
  SoundBase base(args.operands()[0]);
  GlobalContext *ctx = base.ctx();

  std::string out;
  out += line("file", base.path().file());
  out += line("identifier", base.path().id);
  out += line("format version", std::to_string(base.header32(head::kVersion)));
  out += line("words", std::to_string(base.wordCount()));
  out += line("language", codeText(base.language()) + (base.chinese() ? " (Chinese syllables)" : ""));
  out += line("sample rate", std::to_string(base.header16(head::kSampleRate)) + " Hz");
  const uint8_t quality = base.header8(head::kQuality);
  out += line("quality", std::to_string(quality) +
                             (format::frameLength(quality) != 0
                                  ? " (" + std::to_string(format::frameLength(quality)) + " bytes a frame)"
                                  : " (not a quality class)"));
  const uint8_t perWave = base.header8(head::kWordsPerWave);
  out += line("words per resource", perWave == 0 ? "0 (one recording a resource)" : std::to_string(perWave));
  out += line("key word", hex32(base.header32(head::kKeyWord)));
  const uint32_t aux = base.header32(head::kAuxCode);
  out += line("aux code", aux == 0 ? "none" : codeText(aux) + " (" + hex32(aux) + ")");
  out += line("header byte 16", std::to_string(base.header8(head::kHeaderByte16)));
  out += line("author", headerText(ctx, sSoundGetAuthor));
  out += line("author web", headerText(ctx, sSoundGetAuthorWeb));
  out += line("quality text", headerText(ctx, sSoundGetQualityText));
  out += line("marketing name", headerText(ctx, sSoundGetMarketingName));
  out += line("size name", headerText(ctx, sSoundGetSizeName));
  out += line("quality name", headerText(ctx, sSoundGetQualityName));
  out += line("language name", headerText(ctx, sSoundGetLanguageName));

  uint8_t version[8] = {};
  const int code = sSoundGetSoundVersion(ctx, version);
  if (code == 0) {
    std::string hex;
    for (const uint8_t b : version) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%s%02X", hex.empty() ? "" : " ", b);
      hex += buf;
    }
    out += line("version record", hex);
  } else {
    out += line("version record", code == kTrvErrNoResource ? "none" : describeCode(code));
  }

  const std::vector<uint32_t> languages = localisedLanguages(ctx);
  out += line("localised names", std::to_string(languages.size()));
  for (const uint32_t lang : languages) {
    uint16_t marketing[TRV_SOUND_NAME_UNITS] = {}, language[TRV_SOUND_NAME_UNITS] = {};
    sSoundGetUnicodeMarketingName(ctx, lang, nullptr, marketing);
    sSoundGetUnicodeLanguageName(ctx, lang, nullptr, language);
    out += "  " + codeText(lang) + "  \"" + printableUtf8(marketing) + "\"  \"" + printableUtf8(language) + "\"\n";
  }
  writeOut(out);
  return 0;
}

}  // namespace

const Command kInfoCommand{
    "info", "print a base's header, word count, version and names",
    "usage: tarvik sound info BASE\n"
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
    "Exit status: 0, 1 when the base cannot be read, 2 for a bad command line.\n",
    {}, runInfo};

}  // namespace tarvik
